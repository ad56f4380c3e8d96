// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef READING_H
#define READING_H

#include "fakeportaudio.h"
#include "listener.h"
#include "music.h"
#include "statusline.h"
#include "strobe.h"
#include "tone.h"
#include "tuner.h"
#include "workingdirectory.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

constexpr int blocksToRead = 15;   // a second and a half: the finder's and the discs' second, and a refresh

// The line's reading taken apart: note, cents and the decimals they are given to, hertz.
struct Line
{
    explicit Line(const QString &text)
    {
        static const QRegularExpression shape(R"(^(\S+)   ([+-]?\d+(?:\.(\d))?) cents   (\d+\.\d\d) Hz$)");
        const QRegularExpressionMatch match = shape.match(text);
        valid = match.hasMatch();
        note = match.captured(1);
        cents = match.captured(2).toDouble();
        tenths = !match.captured(3).isEmpty();
        hertz = match.captured(4).toDouble();
    }
    bool valid;
    QString note;
    double cents;
    bool tenths;
    double hertz;
};

// A whole window on the shipped catalogue, fed by the stand-in for PortAudio,
// for the tests that read its line and its discs' descriptions. Their init()
// and cleanup() call setUp() and tearDown().
class TunerReading : public QObject
{
protected:
    void setUp();
    void tearDown();
    void open(double rate);   // a window on the shipped catalogue, listening at this rate
    void choose(const QString &instrument);
    void play(Tone &tone, int blocks);
    void restart();           // the input opened again: everything heard is forgotten
    QString descriptionOf(const QString &note) const;

    std::unique_ptr<WorkingDirectory> directory;
    std::unique_ptr<Tuner> tuner;
};

inline void TunerReading::setUp()
{
    directory = std::make_unique<WorkingDirectory>(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
}

inline void TunerReading::tearDown()
{
    tuner.reset();
    directory.reset();
}

// A device that opens only at `rate`, so the listener takes its blocks of the same duration.
inline void TunerReading::open(double rate)
{
    tuner.reset();
    FakePortAudio::reset({{"default", 1, 0.01, rate, {rate}}});
    tuner = std::make_unique<Tuner>();
    tuner->resize(1200, 800);
    tuner->show();
    // The line is read, not looked at: painting 88 discs a block would only slow the tests.
    tuner->setUpdatesEnabled(false);
    QVERIFY(tuner->listener->listening());
}

inline void TunerReading::choose(const QString &instrument)
{
    const QList<Instrument> &all = tuner->music->instruments;
    const auto found = std::find_if(all.begin(), all.end(), [&](const Instrument &i) { return i.name == instrument; });
    QVERIFY2(found != all.end(), qPrintable(instrument));
    tuner->setInstrument(int(found - all.begin()));
}

inline void TunerReading::play(Tone &tone, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        const std::vector<float> &block = tone.next();
        FakePortAudio::deliver(block.data(), block.size());
        QCoreApplication::processEvents();
    }
}

inline void TunerReading::restart()
{
    QVERIFY(tuner->listener->start());
}

inline QString TunerReading::descriptionOf(const QString &note) const
{
    for (Strobe *strobe : tuner->strobes) {
        if (strobe->isVisible() && strobe->noteName == note)
            return QAccessible::queryAccessibleInterface(strobe)->text(QAccessible::Description);
    }
    return QStringLiteral("no such disc");
}

#endif
