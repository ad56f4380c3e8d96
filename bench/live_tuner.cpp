// SPDX-License-Identifier: GPL-3.0-or-later
// The tuner's window on live input, measured from inside: after a warm-up it
// counts the blocks heard and the repaints of every shown disc, then prints
// those rates with the process's CPU use and peak memory, and quits.
//   live_tuner [SECONDS]   (30 by default), run where "instruments.xml" is
#include "listener.h"
#include "strobe.h"
#include "tuner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {
constexpr int warmUpMilliseconds = 5000;

class PaintCounter : public QObject
{
public:
    std::map<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    Tuner tuner;
    tuner.show();

    PaintCounter counter;
    int discs = 0;
    for (Strobe *strobe : std::as_const(tuner.strobes)) {
        if (!strobe->isHidden()) {
            strobe->installEventFilter(&counter);
            ++discs;
        }
    }
    // Blocks that reach the window hard on the heels of the one before share
    // its repaint: the disc can only move as often as the blocks come apart.
    int blocks = 0;
    int bunched = 0;
    QElapsedTimer sinceBlock;
    QObject::connect(tuner.listener, &Listener::blockHeard, &counter, [&] {
        ++blocks;
        bunched += sinceBlock.isValid() && sinceBlock.elapsed() < 20;
        sinceBlock.start();
    });

    QElapsedTimer wall;
    double cpuAtStart = 0;
    QTimer::singleShot(warmUpMilliseconds, &counter, [&] {
        counter.paints.clear();
        blocks = 0;
        bunched = 0;
        cpuAtStart = cpuSeconds();
        wall.start();
    });
    QTimer::singleShot(warmUpMilliseconds + seconds * 1000, &counter, [&] {
        const double elapsed = wall.nsecsElapsed() / 1e9;
        int fewest = counter.paints.empty() ? 0 : counter.paints.begin()->second;
        long total = 0;
        for (const auto &[disc, paints] : counter.paints) {
            fewest = std::min(fewest, paints);
            total += paints;
        }
        if (int(counter.paints.size()) < discs)
            fewest = 0;
        std::printf("discs shown:               %d\n", discs);
        std::printf("blocks heard per second:   %.2f, %d of %d within 20 ms of the one before\n",
                    blocks / elapsed, bunched, blocks);
        std::printf("repaints per disc per s:   %.2f on average, %.2f for the least repainted\n",
                    discs ? total / elapsed / discs : 0.0, fewest / elapsed);
        std::printf("CPU, share of one core:    %.2f %%\n", (cpuSeconds() - cpuAtStart) / elapsed * 100);
        std::printf("peak resident memory:      %.1f MB\n", peakKilobytes() / 1024.0);
        application.quit();
    });
    return application.exec();
}
