// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STREAMCLOSER_H
#define STREAMCLOSER_H

#include <memory>

// Stops and closes the library's streams off the GUI thread, each on a
// thread of its own, for the input and the reference tone alike: a stalled
// sound server holds a close until it answers again, and neither the window
// nor the close of a healthy stream may wait for it meanwhile. A close that
// answers at once is waited for, so what follows finds the library as
// before. The library may be terminated only while idle().
class StreamCloser
{
public:
    // How long a caller waits for a close: a lost stream's briefly, so the
    // window goes on; a healthy one's as long as it may take (the server
    // ends a stream that has not yet started in about two seconds).
    static constexpr int lostGrace = 100;       // milliseconds
    static constexpr int stoppedGrace = 3000;   // milliseconds

    // The one closer of the program, so that no close is outstanding, for
    // either owner, when the library is terminated.
    static StreamCloser &shared();

    StreamCloser();
    ~StreamCloser();
    StreamCloser(const StreamCloser &) = delete;
    StreamCloser &operator=(const StreamCloser &) = delete;

    // Hands `stream` over, stopped first when asked; true once it is closed
    // within `grace` milliseconds, false when it is still being closed.
    bool close(void *stream, bool stopFirst, int grace);
    bool idle() const;
    bool waitIdle(int milliseconds);   // true once idle, false when the wait ran out
    // An owner that could not terminate the library, as a close was
    // outstanding, leaves it to the closer, which does it at the program's
    // end once no close is.
    void terminateLater() { ++owedTerminations; }

private:
    struct Work;

    std::shared_ptr<Work> work;   // shared with the closing threads, which may outlive this object when a close hangs at exit
    int owedTerminations = 0;     // of the library; the GUI thread's alone
};

#endif
