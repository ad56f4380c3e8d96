// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STALLWATCH_H
#define STALLWATCH_H

#include <QElapsedTimer>
#include <QObject>

#include <atomic>

class QTimer;

// Looks, from the GUI thread, at how often a running stream's callback has
// run. A stream whose callback has not run for the limit has stalled: seen
// when the sound server goes away and the library never says the stream
// ended. Its first callback may take three times as long, as a busy server
// may take a while to start a stream.
class StallWatch : public QObject
{
    Q_OBJECT

public:
    // `calls` is counted up by the stream's callback, and may wrap.
    StallWatch(const std::atomic<unsigned> &calls, QObject *parent);

    void setLimit(int milliseconds);
    void start();   // a stream has just started
    void stop();

signals:
    void stalled();   // once; the watch has stopped

private:
    void look();

    const std::atomic<unsigned> &calls;
    QTimer *timer;
    int limit = 2000;          // milliseconds
    unsigned seen = 0;         // calls at the last look
    bool called = false;       // the callback has run since start()
    QElapsedTimer sinceCall;   // since a look last saw a new call
};

#endif
