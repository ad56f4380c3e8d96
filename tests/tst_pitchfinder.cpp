// SPDX-License-Identifier: GPL-3.0-or-later
#include "pitchfinder.h"

#include "tone.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

namespace {
// A low string heard through a small speaker: the fundamental a tenth of the strongest partial.
const QList<double> weakFundamental = {0.1, 1.0, 0.8, 0.6, 0.45, 0.3};
const QList<double> sine = {0.8};
const QList<double> piano = {1.0, 0.5, 0.33, 0.25, 0.2, 0.17};

// Positive when the second pitch is the higher: from 110 to 110.5 Hz is about 7.85 cents, and an
// octave up is 1200.
double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

// The pitches found in the blocks after the first `settle`.
QList<PitchFinder::Pitch> listen(PitchFinder &finder, Tone &tone, int blocks, int settle = 2)
{
    QList<PitchFinder::Pitch> found;
    for (int b = 0; b < blocks; ++b) {
        // The tone keeps its phases between calls, so successive blocks join without a jump. The
        // reference is to the tone's own buffer, which the following call overwrites.
        const std::vector<float> &block = tone.next();
        const PitchFinder::Pitch pitch = finder.addBlock(block.data(), block.size(), tone.rate());
        // Earlier blocks still reach the finder, but their results are dropped: 12 blocks with the
        // default settle give 10 pitches, and a settle of 0 keeps them all.
        if (b >= settle)
            found.append(pitch);
    }
    return found;
}
}

// Feeds synthetic sound to PitchFinder block by block and checks that it finds a fundamental to
// within half a cent or better, and reports nothing for sounds without one pitch in its range. A
// finder carries state from block to block, so each test builds its own.
class TestPitchFinder : public QObject
{
    Q_OBJECT

private slots:
    void findsTheFundamental_data();
    void findsTheFundamental();
    void findsNothing_data();
    void findsNothing();
    void startsAfreshAfterForgetting();
};

void TestPitchFinder::findsTheFundamental_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<double>("stretch");
    QTest::addColumn<double>("rate");
    // Goes together with the rate so that a block lasts about 92.9 ms in every row: 2048 / 22050,
    // 4096 / 44100 or 4458 / 48000.
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("tolerance");   // cents
    QTest::newRow("A0 of the piano, weak fundamental") << 27.5 << weakFundamental << 0.0 << 22050.0 << 2048 << 0.5;
    QTest::newRow("B0 of a five-string bass, weak fundamental")
        << 30.8677 << weakFundamental << 0.0 << 22050.0 << 2048 << 0.3;
    // Multiplying by 2^(c / 1200) moves a pitch by c cents, here from 82.4069 to about 80.11 Hz.
    // The divisor is written 1200.0 because -49 / 1200 in integers would be 0.
    QTest::newRow("E2 49 cents flat, weak fundamental") << 82.4069 * std::pow(2, -49 / 1200.0) << weakFundamental
                                                          << 0.0 << 22050.0 << 2048 << 0.2;
    QTest::newRow("A2 half a hertz sharp") << 110.5 << sine << 0.0 << 22050.0 << 2048 << 0.2;
    QTest::newRow("E5 43 cents sharp, the violin's wrong-sign band") << 676.0 << weakFundamental << 0.0 << 22050.0
                                                                      << 2048 << 0.2;
    QTest::newRow("C8 3 cents sharp") << 4186.009 * std::pow(2, 3 / 1200.0) << sine << 0.0 << 22050.0 << 2048 << 0.5;
    // The second partial, near 8276 Hz, is still below half the sample rate, 11025 Hz, so Tone
    // does sound it.
    QTest::newRow("C8 20 cents flat, two partials") << 4186.009 * std::pow(2, -20 / 1200.0) << QList<double>{0.8, 0.3}
                                                    << 0.0 << 22050.0 << 2048 << 0.5;
    QTest::newRow("A4 of a stiff piano string") << 438.6 << piano << 4e-4 << 22050.0 << 2048 << 0.2;
    QTest::newRow("E2 at 44100 Hz in 4096 frames") << 82.6 << weakFundamental << 0.0 << 44100.0 << 4096 << 0.2;
    QTest::newRow("E2 at 48000 Hz in 4458 frames") << 82.6 << weakFundamental << 0.0 << 48000.0 << 4458 << 0.2;
    QTest::newRow("C8 at 48000 Hz in 4458 frames") << 4180.0 << sine << 0.0 << 48000.0 << 4458 << 0.5;
}

void TestPitchFinder::findsTheFundamental()
{
    QFETCH(double, hertz);
    QFETCH(QList<double>, partials);
    QFETCH(double, stretch);
    QFETCH(double, rate);
    QFETCH(int, frames);
    QFETCH(double, tolerance);
    PitchFinder finder;
    Tone tone(hertz, partials, rate, frames);
    tone.stretched(stretch);
    // With a stretch of 4e-4 this is about 0.35 cents above hertz, more than that row's tolerance
    // of 0.2, so hertz itself would be the wrong value to measure from.
    const double fundamental = hertz * std::sqrt(1 + stretch);   // a stiff string's first partial is stretched too
    double worst = 0;
    for (const PitchFinder::Pitch &pitch : listen(finder, tone, 12)) {
        QVERIFY(pitch.found);
        QVERIFY(pitch.clarity > 0.8 && pitch.clarity <= 1);
        worst = std::max(worst, std::abs(centsBetween(fundamental, pitch.frequency)));
    }
    // Printed when the test passes too, which shows how much of the tolerance is left.
    qInfo("at most %.3f cents off", worst);
    QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
}

void TestPitchFinder::findsNothing_data()
{
    // Only a name; findsNothing makes the samples that belong to it.
    QTest::addColumn<QString>("sound");
    QTest::newRow("silence") << "silence";
    QTest::newRow("white noise") << "noise";
    QTest::newRow("A2 and E3 together, a fifth apart") << "fifth";
    QTest::newRow("a note above the range") << "high";
    QTest::newRow("not a number") << "nan";
}

void TestPitchFinder::findsNothing()
{
    QFETCH(QString, sound);
    PitchFinder finder;
    // 110 and 164.814 Hz are close to 2 and 3 times 55 Hz, so their sum nearly repeats 55 times a
    // second, and a search for repetition could be drawn to that pitch. 6000 Hz is below half the
    // sample rate, so the high tone really sounds.
    Tone a2(110, {0.6, 0.3, 0.2}), e3(164.814, {0.6, 0.3, 0.2}), high(6000, sine);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    std::vector<float> block(2048);
    for (int b = 0; b < 20; ++b) {
        // For the fifth and the high note this only writes zeros, which are replaced below. For
        // nan the odd samples are NaN and the even ones 0.5.
        for (unsigned i = 0; i < block.size(); ++i) {
            if (sound == "noise")
                block[i] = float(random.bounded(2.0) - 1.0);
            else if (sound == "nan")
                block[i] = i % 2 ? NAN : 0.5f;
            else
                block[i] = 0;
        }
        if (sound == "fifth") {
            const std::vector<float> &low = a2.next();
            const std::vector<float> &upper = e3.next();
            for (unsigned i = 0; i < block.size(); ++i)
                block[i] = low[i] + upper[i];
        } else if (sound == "high") {
            block = high.next();
        }
        const PitchFinder::Pitch pitch = finder.addBlock(block.data(), block.size(), 22050);
        // Checked in each of the 20 blocks, so a pitch reported even once fails the row.
        QVERIFY2(!pitch.found, qPrintable(QString("%1 Hz in block %2").arg(pitch.frequency).arg(b)));
    }
}

// A window of two blocks, and one block before it to refine the pitch from.
void TestPitchFinder::startsAfreshAfterForgetting()
{
    PitchFinder finder;
    Tone tone(220, sine);
    const QList<PitchFinder::Pitch> first = listen(finder, tone, 3, 0);
    QVERIFY(!first[0].found && !first[1].found && first[2].found);
    finder.forget();
    // The tone goes on without a break, so the two blocks without a pitch come from forget and not
    // from a change in the sound.
    const QList<PitchFinder::Pitch> again = listen(finder, tone, 3, 0);
    QVERIFY(!again[0].found && !again[1].found && again[2].found);
}

// No widgets are used, so an application without a GUI is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestPitchFinder)
#include "tst_pitchfinder.moc"
