// SPDX-License-Identifier: GPL-3.0-or-later
#include "livelisteners.h"

#include <thread>

namespace {
// Keeps the addresses of live listeners, each entry with a count of the callbacks inside it, so
// that leave() can wait until no callback still uses the listener.
std::atomic<const void *> listeners[LiveListeners::most];
std::atomic<int> visitors[LiveListeners::most];
}

void LiveListeners::arrive(const void *listener)
{
    for (auto &entry : listeners) {
        const void *empty = nullptr;
        if (entry.compare_exchange_strong(empty, listener))
            break;
    }
}

void LiveListeners::leave(const void *listener)
{
    for (int i = 0; i < most; ++i) {
        const void *self = listener;
        if (listeners[i].compare_exchange_strong(self, nullptr)) {
            while (visitors[i].load() > 0)
                std::this_thread::yield();
        }
    }
}

LiveListeners::Visit::Visit(const void *listener)
{
    for (int i = 0; i < most; ++i) {
        if (listeners[i].load() != listener)
            continue;
        ++visitors[i];
        // The second look is needed because leave() may have emptied the entry before the count
        // rose; otherwise leave() sees the count and waits.
        if (listeners[i].load() == listener) {
            entry = i;
            return;
        }
        --visitors[i];
    }
}

LiveListeners::Visit::~Visit()
{
    if (entry >= 0)
        --visitors[entry];
}
