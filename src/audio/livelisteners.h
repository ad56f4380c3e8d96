// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LIVELISTENERS_H
#define LIVELISTENERS_H

#include <atomic>

// The listeners alive, for the callbacks of a stream whose close outlives
// its listener on a stalled server: once the server answers, the library may
// still call them with the address of a listener long gone. A callback counts
// itself inside its listener's entry before it looks; a listener leaving
// empties its entry, then waits for those inside, which never wait. No lock,
// no allocation: the callbacks may use it.
class LiveListeners
{
public:
    static constexpr int most = 16;   // one is all the program makes

    // A listener coming and going, on the GUI thread.
    static void arrive(const void *listener);
    static void leave(const void *listener);

    // A callback going in, on the library's thread: true while the listener is
    // alive, and then it stays so until the callback goes out again.
    class Visit
    {
    public:
        explicit Visit(const void *listener);
        ~Visit();
        Visit(const Visit &) = delete;
        Visit &operator=(const Visit &) = delete;
        bool alive() const { return entry >= 0; }

    private:
        int entry = -1;
    };
};

#endif
