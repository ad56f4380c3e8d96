// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamcloser.h"

#include "portaudioerror.h"

#include <portaudio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct StreamCloser::Work
{
    std::mutex mutex;
    std::condition_variable closed;   // callers wait here for a close done
    int outstanding = 0;              // closes handed over and not yet done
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
    if (owedTerminations > 0 && waitIdle(lostGrace)) {
        for (; owedTerminations > 0; --owedTerminations)
            PortAudioError::check(Pa_Terminate());
    }
}

bool StreamCloser::close(void *stream, bool stopFirst, int grace)
{
    auto finished = std::make_shared<bool>(false);   // guarded by work->mutex
    {
        std::lock_guard<std::mutex> lock(work->mutex);
        ++work->outstanding;
    }
    // Detached: the thread holds what it needs, and nothing waits for a
    // close longer than its grace.
    std::thread([work = work, finished, stream, stopFirst] {
        if (stopFirst)
            PortAudioError::check(Pa_StopStream(stream));
        // Closing a stream that still runs discards it, as an abort would.
        PortAudioError::check(Pa_CloseStream(stream));
        std::lock_guard<std::mutex> lock(work->mutex);
        *finished = true;
        --work->outstanding;
        work->closed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(work->mutex);
    return work->closed.wait_for(lock, std::chrono::milliseconds(grace), [&] { return *finished; });
}

bool StreamCloser::idle() const
{
    std::lock_guard<std::mutex> lock(work->mutex);
    return work->outstanding == 0;
}

bool StreamCloser::waitIdle(int milliseconds)
{
    std::unique_lock<std::mutex> lock(work->mutex);
    return work->closed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return work->outstanding == 0; });
}
