// SPDX-License-Identifier: GPL-3.0-or-later
#include "stringstiffness.h"

#include "pitchhistory.h"
#include "tone.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <functional>

// Makes the next block of a sound.
using Sound = std::function<std::vector<float>()>;
// Lets a Sound travel as a test data column through addColumn and QFETCH. The macro has to stand
// at global scope, so it cannot move into the unnamed namespace below.
Q_DECLARE_METATYPE(Sound)

namespace {
constexpr double rate = 22050;

// A string's partials at 1/n, up to the top of the input's band.
QList<double> falling(double hertz)
{
    QList<double> partials;
    // Counts by the unstretched multiples n * hertz: A4 gets 25 partials, since 25 * 440 = 11000
    // lies below 11025 and 26 * 440 does not.
    for (int n = 1; n * hertz < rate / 2; ++n)
        partials << 1.0 / n;
    return partials;
}

// Equal-tempered, counted from A4: note(-48) is four octaves down, 27.5 Hz.
double note(int semitones)
{
    return 440 * std::pow(2, semitones / 12.0);
}

struct Heard
{
    int measurements = 0;
    // Means something only once measurements is above 0.
    StringStiffness::Measurement last;
};

// Blocks of the sound for `seconds`, through the line's pitch into the measurer.
Heard listen(const Sound &sound, double seconds)
{
    PitchHistory pitch;
    StringStiffness stiffness;
    Heard heard;
    // Time is counted in blocks of 2048 samples and rounded up: 3 s are 66150 samples, so 33
    // blocks.
    for (int b = 0; b * 2048 < seconds * rate; ++b) {
        const std::vector<float> block = sound();
        // The pitch takes the block first, so that the frequency handed to the measurer already
        // accounts for it.
        pitch.addBlock(block.data(), block.size(), rate);
        if (stiffness.addBlock(block.data(), block.size(), rate, pitch.frequency())) {
            ++heard.measurements;
            heard.last = stiffness.last();
        }
    }
    return heard;
}

Sound string(double hertz, double stiffness)
{
    // The closure owns its tone and moves it on at each call, hence mutable; a copied Sound
    // carries on by itself from where it was copied.
    return [tone = Tone(hertz, falling(hertz)).stretched(stiffness)]() mutable { return tone.next(); };
}
}

class TestStringStiffness : public QObject
{
    Q_OBJECT

private slots:
    void measuresOneString_data();
    void measuresOneString();
    void measuresNothing_data();
    void measuresNothing();
};

void TestStringStiffness::measuresOneString_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<double>("stiffness");
    QTest::newRow("A0, B 1e-4") << note(-48) << 1e-4;
    QTest::newRow("A0, B 1e-3") << note(-48) << 1e-3;
    QTest::newRow("C2, B 2e-4") << note(-33) << 2e-4;
    QTest::newRow("C4, B 1e-4") << note(-9) << 1e-4;
    QTest::newRow("A4, B 1e-3") << note(0) << 1e-3;
    QTest::newRow("C6, B 1e-2") << note(15) << 1e-2;
    QTest::newRow("E7, three partials, B 1e-4") << note(31) << 1e-4;
    QTest::newRow("E7, three partials, B 3e-2") << note(31) << 3e-2;
}

// A synthesized stiff string, 3 s: measured once, B within 3 %.
void TestStringStiffness::measuresOneString()
{
    QFETCH(double, hertz);
    QFETCH(double, stiffness);
    const Heard heard = listen(string(hertz, stiffness), 3);
    // Comes before any use of heard.last: a failure returns here, so an unfilled measurement is
    // never judged.
    QCOMPARE(heard.measurements, 1);
    qInfo("B %.4g from %d partials, %.2f %% off", heard.last.stiffness, heard.last.partials,
          100 * (heard.last.stiffness / stiffness - 1));
    QVERIFY2(std::abs(heard.last.stiffness / stiffness - 1) <= 0.03, qPrintable(QString::number(heard.last.stiffness)));
    // The tone's 1st partial lies at f sqrt(1 + B).
    QVERIFY(std::abs(1200 * std::log2(heard.last.fundamental / (hertz * std::sqrt(1 + stiffness)))) < 0.1);
}

void TestStringStiffness::measuresNothing_data()
{
    QTest::addColumn<Sound>("sound");
    // The fixed seed gives the same noise on every run.
    QTest::newRow("white noise") << Sound([random = QRandomGenerator(3)]() mutable {
        std::vector<float> block(2048);
        for (float &sample : block)
            sample = float(random.bounded(0.6) - 0.3);
        return block;
    });
    // A fifth apart, so partials nearly coincide: three times 110 Hz is 330 Hz, twice E3 about
    // 329.6 Hz.
    QTest::newRow("A2 and E3 together") << Sound([a2 = string(note(-24), 5e-4), e3 = string(note(-17), 5e-4)]() mutable {
        std::vector<float> both = a2();
        const std::vector<float> other = e3();
        for (size_t i = 0; i < both.size(); ++i)
            both[i] = 0.5f * (both[i] + other[i]);
        return both;
    });
    QTest::newRow("A3 for one second, then silence") << Sound([a3 = string(note(-12), 5e-4), blocks = 0]() mutable {
        std::vector<float> block = a3();
        // Blocks 0 to 10 sound, as 10 * 2048 = 20480 is below 22050; from block 11 on, about 1.02
        // s, all is silence.
        if (blocks++ * 2048 >= rate)
            std::fill(block.begin(), block.end(), 0.0f);
        return block;
    });
}

void TestStringStiffness::measuresNothing()
{
    QFETCH(Sound, sound);
    // Four seconds are 44 blocks, which leaves the A3 row 33 silent ones.
    QCOMPARE(listen(sound, 4).measurements, 0);
}

QTEST_GUILESS_MAIN(TestStringStiffness)
#include "tst_stringstiffness.moc"
