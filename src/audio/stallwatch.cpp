// SPDX-License-Identifier: GPL-3.0-or-later
#include "stallwatch.h"

#include <QTimer>

#include <algorithm>

namespace {
// Eight looks per limit bound how late a stall is noticed: at the default 2000 ms a look comes
// every 250 ms.
constexpr int looksPerLimit = 8;
constexpr int firstCallLimits = 3;
}

StallWatch::StallWatch(const std::atomic<unsigned> &calls, QObject *parent)
    : QObject(parent), calls(calls), timer(new QTimer(this))
{
    timer->setInterval(limit / looksPerLimit);
    connect(timer, &QTimer::timeout, this, &StallWatch::look);
}

void StallWatch::setLimit(int milliseconds)
{
    // The floor of 8 keeps the interval at 1 ms or more; a limit of 5 would divide to 0.
    limit = std::max(milliseconds, looksPerLimit);
    timer->setInterval(limit / looksPerLimit);
}

void StallWatch::start()
{
    seen = calls.load();
    called = false;
    sinceCall.start();
    timer->start();
}

void StallWatch::stop()
{
    timer->stop();
}

void StallWatch::look()
{
    const unsigned now = calls.load();
    // Tested for any difference, not for growth, so a wrapped counter still counts as a call.
    if (now != seen) {
        seen = now;
        called = true;
        sinceCall.start();
    } else if (sinceCall.elapsed() >= limit * (called ? 1 : firstCallLimits)) {
        timer->stop();
        emit stalled();
    }
}
