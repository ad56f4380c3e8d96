// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing.h"

#include "audioblock.h"
#include "disc/discfixtures.h"
#include "showndisc.h"
#include "strobe.h"
#include "tone.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameReading(const TurnReader::Reading &a, const TurnReader::Reading &b)
{
    return a.clear == b.clear && sameBits(a.hertz, b.hertz) && sameBits(a.cents, b.cents)
        && sameBits(a.heard, b.heard) && sameBits(a.clarity, b.clarity);
}
}

class TestHearing : public QObject
{
    Q_OBJECT

private slots:
    void bankMatchesDiscsOneByOne_data();
    void bankMatchesDiscsOneByOne();
};

void TestHearing::bankMatchesDiscsOneByOne_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<int>("notANumberEvery");   // samples; 0 for none
    QTest::newRow("silence") << 440.0 << 0.0 << 0;
    QTest::newRow("a tone between two keys") << 233.5 << 0.8 << 0;
    QTest::newRow("a low tone with samples that are not numbers") << 55.2 << 0.6 << 97;
}

// The window's receiver walks the block once for all its discs; every disc
// must end each block exactly as if it had been handed the block alone.
void TestHearing::bankMatchesDiscsOneByOne()
{
    QFETCH(double, hertz);
    QFETCH(double, amplitude);
    QFETCH(int, notANumberEvery);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Setting
    {
        float note;
        float phase;
        bool hidden;
    };
    std::vector<Setting> settings;
    for (int key = 0; key < 88; ++key)
        settings.push_back({float(27.5 * std::pow(2.0, key / 12.0)), 0.0f, false});
    settings.push_back({0.0f, 0.3f, false});             // stands still
    settings.push_back({rate, 0.7f, false});             // a whole cycle per sample: stands still too
    settings.push_back({3 * rate + 440, 0.0f, false});   // above the sample rate: aliases
    settings.push_back({rate / 4, 0.0f, false});         // a quarter cycle per sample lands on 1 exactly
    settings.push_back({880.0f, nan, false});            // a phase set from outside, brought back
    settings.push_back({1.5f, 2.0f, false});             // likewise, and slow enough to miss sectors
    settings.push_back({330.0f, 0.5f, true});            // hidden: takes no block

    QWidget bankWindow;
    QWidget plainWindow;
    QList<Strobe *> banked;
    QList<Strobe *> plain;
    QList<ShownDisc> tuned;   // each disc on its own frequency
    for (size_t i = 0; i < settings.size(); ++i) {
        for (QWidget *window : {&bankWindow, &plainWindow}) {
            auto *disc = new Strobe(window);
            disc->setNoteFrequency(settings[i].note);
            disc->setContrast(0.25f * float(i % 4));   // a different threshold in neighbouring lanes
            disc->phase = settings[i].phase;
            disc->setHidden(settings[i].hidden);
            disc->setUpdatesEnabled(false);
            (window == &bankWindow ? banked : plain).append(disc);
        }
        ShownDisc disc;
        disc.note = int(i);
        disc.target = double(banked.last()->noteFrequency);
        tuned.append(disc);
    }
    bankWindow.show();
    plainWindow.show();
    Hearing hearing([](int) { return 440.0; });
    QList<DiscOscillator *> bankedOscillators;
    for (Strobe *disc : std::as_const(banked))
        bankedOscillators.append(&disc->oscillator);
    hearing.setDiscs(bankedOscillators, tuned);

    Tone source(hertz, {amplitude}, rate, blockFrames);
    for (int index = 0; index < 14; ++index) {
        AudioBlock block;
        const std::vector<float> &samples = source.next();
        block.samples = QList<float>(samples.begin(), samples.end());
        for (int i = notANumberEvery; notANumberEvery > 0 && i < block.samples.size(); i += notANumberEvery)
            block.samples[i] = nan;
        block.sampleRate = rate;
        block.peak = source.peak();
        block.index = quint64(index);
        hearing.addBlock(block);
        for (Strobe *disc : std::as_const(plain))
            disc->addAudio(block.samples.constData(), block.samples.size(), rate, block.peak);
        for (int d = 0; d < banked.size(); ++d) {
            QVERIFY2(std::memcmp(&banked[d]->phase, &plain[d]->phase, sizeof(float)) == 0,
                     qPrintable(QString("disc %1 after block %2: phase %3, alone %4").arg(d).arg(index)
                                    .arg(banked[d]->phase).arg(plain[d]->phase)));
            QVERIFY2(std::memcmp(banked[d]->levels.data(), plain[d]->levels.data(), sizeof(DiscImage::Levels)) == 0,
                     qPrintable(QString("disc %1 after block %2: levels differ").arg(d).arg(index)));
        }
    }
    int clear = 0;
    for (int d = 0; d < banked.size(); ++d) {
        for (int lobes = 1; lobes <= TurnReader::waveCount; ++lobes) {
            QVERIFY2(sameReading(banked[d]->reading(lobes), plain[d]->reading(lobes)),
                     qPrintable(QString("disc %1, %2 lobes").arg(d).arg(lobes)));
            clear += banked[d]->reading(lobes).clear;
        }
    }
    // Silence reads nothing; a tone must give readings, or they were never compared.
    QCOMPARE(clear > 0, amplitude > 0);
    QCOMPARE(banked.back()->phase, 0.5f);   // the hidden disc was handed nothing
}

QTEST_MAIN(TestHearing)
#include "tst_hearing.moc"
