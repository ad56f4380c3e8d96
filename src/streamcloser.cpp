// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamcloser.h"

#include "listener.h"

#include <portaudio.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

struct StreamCloser::Work
{
    struct Job
    {
        void *stream;
        bool stopFirst;
    };

    std::mutex mutex;
    std::condition_variable wake;     // the thread waits here for a job, or for the end
    std::condition_variable closed;   // callers wait here for a job done
    std::deque<Job> jobs;
    unsigned long long handed = 0;    // jobs ever handed over
    unsigned long long done = 0;      // jobs ever done; done <= handed
    bool quit = false;
};

StreamCloser &StreamCloser::shared()
{
    static StreamCloser closer;
    return closer;
}

StreamCloser::StreamCloser()
    : work(std::make_shared<Work>())
{
}

// A close that still hangs when the program ends is left to the end of the
// process: waiting for it would hang the exit, as it would have hung the window.
StreamCloser::~StreamCloser()
{
    if (!thread.joinable())
        return;
    const bool settled = waitIdle(lostGrace);
    for (; settled && owedTerminations > 0; --owedTerminations)
        Listener::check(Pa_Terminate());
    {
        std::lock_guard<std::mutex> lock(work->mutex);
        work->quit = true;
    }
    work->wake.notify_all();
    if (settled)
        thread.join();
    else
        thread.detach();
}

bool StreamCloser::close(void *stream, bool stopFirst, int grace)
{
    if (!thread.joinable())
        thread = std::thread(run, work);
    std::unique_lock<std::mutex> lock(work->mutex);
    work->jobs.push_back({stream, stopFirst});
    const unsigned long long ticket = ++work->handed;
    work->wake.notify_one();
    return work->closed.wait_for(lock, std::chrono::milliseconds(grace),
                                 [&] { return work->done >= ticket; });
}

bool StreamCloser::idle() const
{
    std::lock_guard<std::mutex> lock(work->mutex);
    return work->done == work->handed;
}

bool StreamCloser::waitIdle(int milliseconds)
{
    std::unique_lock<std::mutex> lock(work->mutex);
    return work->closed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return work->done == work->handed; });
}

void StreamCloser::run(std::shared_ptr<Work> work)
{
    std::unique_lock<std::mutex> lock(work->mutex);
    for (;;) {
        work->wake.wait(lock, [&] { return work->quit || !work->jobs.empty(); });
        if (work->jobs.empty())
            return;
        const Work::Job job = work->jobs.front();
        work->jobs.pop_front();
        lock.unlock();
        if (job.stopFirst)
            Listener::check(Pa_StopStream(job.stream));
        // Closing a stream that still runs discards it, as an abort would.
        Listener::check(Pa_CloseStream(job.stream));
        lock.lock();
        ++work->done;
        work->closed.notify_all();
    }
}
