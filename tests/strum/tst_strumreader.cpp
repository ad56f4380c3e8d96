// SPDX-License-Identifier: GPL-3.0-or-later
#include "strumreader.h"

#include "sampled.h"
#include "strum.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr double rate = 22050;
constexpr unsigned long frames = 2048;
const QStringList names = {"E2", "A2", "D3", "G3", "B3", "E4"};

std::vector<float> strum(const QList<double> &cents, double seconds)
{
    return Strum::guitar(cents, seconds, rate);
}
}

class TestStrumReader : public QObject
{
    Q_OBJECT

private slots:
    void leavesOutPartialsNearAnotherString();
    void readsEveryStringOfAStrum_data();
    void readsEveryStringOfAStrum();
    void readsStringsHeardOnlyBesideLowerStrings_data();
    void readsStringsHeardOnlyBesideLowerStrings();
    void readsSampledStringsAsEachAlone();
    void oneNoteFarOffReadsOnOneStringAtMost();
    void readsAMandolinAt48000Hz();
};

// On the guitar in standard tuning: E4 is E2's 4th partial and A2's 3rd, B3
// lies 2 cents from E2's 3rd, strings a fourth apart meet at the lower's 4th
// and the upper's 3rd partial.
void TestStrumReader::leavesOutPartialsNearAnotherString()
{
    StrumReader reader;
    reader.setStrings(Strum::guitarTargets(), rate);
    const QList<QList<int>> clean = reader.cleanPartials();
    QCOMPARE(clean.size(), 6);
    QVERIFY(!clean[4].contains(1));   // B3 against E2's 3rd
    QVERIFY(!clean[5].contains(1));   // E4 against E2's 4th
    QVERIFY(!clean[0].contains(4));   // E2's 4th against A2's 3rd
    QVERIFY(!clean[1].contains(3));
    QVERIFY(clean[0].contains(1) && clean[0].contains(2) && clean[1].contains(1));
    // Alone, a string keeps all eight.
    reader.setStrings({110.0}, rate);
    QCOMPARE(reader.cleanPartials(), QList<QList<int>>{QList<int>({1, 2, 3, 4, 5, 6, 7, 8})});
}

void TestStrumReader::readsEveryStringOfAStrum_data()
{
    QTest::addColumn<QList<double>>("cents");   // of each string's fundamental, NAN for a silent string
    QTest::newRow("strum +12 -7 +4 -15 +9 -5") << QList<double>{12, -7, 4, -15, 9, -5};
    QTest::newRow("strum -28 +3 -2 +6 -4 +2") << QList<double>{-28, 3, -2, 6, -4, 2};
    QTest::newRow("strum +5 +8 +11 +14 +17 +20") << QList<double>{5, 8, 11, 14, 17, 20};
    QTest::newRow("strum +30 -30 +25 -25 +20 -20") << QList<double>{30, -30, 25, -25, 20, -20};
    QTest::newRow("A2 +5 with D3 -8") << QList<double>{NAN, 5, -8, NAN, NAN, NAN};
    QTest::newRow("E2 alone, 3 cents flat") << QList<double>{-3, NAN, NAN, NAN, NAN, NAN};
}

// From one second after the strum to its end, every string that sounds reads
// its own fundamental, within a cent (E2 to G3) or two (B3, E4), the right
// way off; a string that does not sound gives no reading.
void TestStrumReader::readsEveryStringOfAStrum()
{
    QFETCH(QList<double>, cents);
    const std::vector<float> sound = strum(cents, 3);
    StrumReader reader;
    reader.setStrings(Strum::guitarTargets(), rate);
    QList<double> worst(6, 0.0);
    int reads = 0;
    for (std::size_t at = 0; at + frames <= sound.size(); at += frames) {
        reader.addBlock(sound.data() + at, frames);
        const QList<StrumReader::Reading> readings = reader.read();
        const double seconds = double(at + frames) / rate;
        for (int i = 0; i < 6; ++i) {
            // Soon after the strum, a reading comes within 0.7 s, or not at all, never a wrong one.
            if (seconds < 1 && readings[i].clear)
                QVERIFY2(!std::isnan(cents[i]) && std::abs(readings[i].cents - cents[i]) <= 2, qPrintable(names[i]));
            if (seconds > 0.7 && seconds < 1 && !std::isnan(cents[i]))
                QVERIFY2(readings[i].clear, qPrintable(names[i] + " not read 0.7 s after the strum"));
        }
        if (seconds < 1)
            continue;
        ++reads;
        for (int i = 0; i < 6; ++i) {
            const QString what = QString("%1 at %2 s: %3 cents read, %4 played")
                                     .arg(names[i]).arg((at + frames) / rate, 0, 'f', 2)
                                     .arg(readings[i].clear ? QString::number(readings[i].cents) : "none")
                                     .arg(cents[i]);
            if (std::isnan(cents[i])) {
                QVERIFY2(!readings[i].clear, qPrintable(what));
                continue;
            }
            QVERIFY2(readings[i].clear, qPrintable(what));
            QVERIFY2(std::abs(readings[i].cents - cents[i]) <= (i < 4 ? 1.0 : 2.0), qPrintable(what));
            QVERIFY2(std::abs(cents[i]) < 3 || (readings[i].cents > 0) == (cents[i] > 0), qPrintable(what));
            worst[i] = std::max(worst[i], std::abs(readings[i].cents - cents[i]));
        }
    }
    qInfo("%d reads; worst cents off E2 %.2f A2 %.2f D3 %.2f G3 %.2f B3 %.2f E4 %.2f", reads, worst[0], worst[1],
          worst[2], worst[3], worst[4], worst[5]);
}

void TestStrumReader::readsStringsHeardOnlyBesideLowerStrings_data()
{
    QTest::addColumn<QList<double>>("cents");       // of each string's fundamental, NAN for a silent string
    QTest::addColumn<QList<double>>("stiffness");   // each string's B
    QTest::addColumn<QList<int>>("highest");        // each string's highest partial sounding
    QTest::addColumn<QList<double>>("expected");    // cents read, NAN for no reading
    const QList<double> stiff = {1e-4, 1e-4, 1e-4, 3e-5, 2.5e-5, 2e-5};
    const QList<int> low = {8, 8, 8, 8, 3, 3};
    // B3's 1st partial 0.38 Hz below E2's 3rd; E4's 3rd 0.8 Hz above B3's 4th.
    QTest::newRow("all in tune, B3 and E4 strong in partials 1 to 3 only")
        << QList<double>{0, 0, 0, 0, 0, 0} << stiff << low << QList<double>{0, 0, 0, 0, 0, 0};
    QTest::newRow("strum +5 -3 +2 -4 +3 -6, B3 and E4 strong in partials 1 to 3 only")
        << QList<double>{5, -3, 2, -4, 3, -6} << stiff << low << QList<double>{5, -3, 2, -4, 3, -6};
    // B3's 1st partial 0.52 Hz below E2's 3rd, its 2nd 1.9 Hz below E2's 6th.
    QTest::newRow("B3 +1 strong in partials 1 and 2 only, over E2 +2")
        << QList<double>{2, NAN, NAN, NAN, 1, NAN} << stiff << QList<int>{8, 8, 8, 8, 2, 8}
        << QList<double>{2, NAN, NAN, NAN, 1, NAN};
    // Limp strings in tune: E4's partials lie exactly on E2's 4th and 8th, where nothing tells them apart.
    QTest::newRow("E4 exactly on E2's partials")
        << QList<double>{0, NAN, NAN, NAN, NAN, 0} << QList<double>{0, 0, 0, 0, 0, 0}
        << QList<int>{8, 8, 8, 8, 8, 2} << QList<double>{0, NAN, NAN, NAN, NAN, NAN};
}

// B3 and E4 heard loud only at partials that lie within a hertz or so of
// lower strings' partials read from 1 s on, in three refreshes of four at
// least, within two cents, and never a wrong number; where a partial lies
// exactly on a lower string's, its string gives no reading.
void TestStrumReader::readsStringsHeardOnlyBesideLowerStrings()
{
    QFETCH(QList<double>, cents);
    QFETCH(QList<double>, stiffness);
    QFETCH(QList<int>, highest);
    QFETCH(QList<double>, expected);
    const std::vector<float> sound = Strum::strings(Strum::guitarTargets(), stiffness, cents, 3, rate, highest);
    StrumReader reader;
    reader.setStrings(Strum::guitarTargets(), rate);
    QList<double> worst(6, 0.0);
    QList<int> read(6, 0);
    int refreshes = 0;
    for (std::size_t at = 0; at + frames <= sound.size(); at += frames) {
        reader.addBlock(sound.data() + at, frames);
        const QList<StrumReader::Reading> readings = reader.read();
        const double seconds = double(at + frames) / rate;
        refreshes += seconds >= 1 ? 1 : 0;
        for (int i = 0; i < 6; ++i) {
            const QString what = QString("%1 at %2 s: %3 cents read, %4 expected")
                                     .arg(names[i]).arg(seconds, 0, 'f', 2)
                                     .arg(readings[i].clear ? QString::number(readings[i].cents) : "none")
                                     .arg(expected[i]);
            if (std::isnan(expected[i])) {
                QVERIFY2(!readings[i].clear, qPrintable(what));
                continue;
            }
            QVERIFY2(readings[i].clear || seconds < 1 || i >= 4, qPrintable(what));
            if (!readings[i].clear)
                continue;
            const double tolerance = i < 4 && seconds >= 1 ? 1.0 : 2.0;
            QVERIFY2(std::abs(readings[i].cents - expected[i]) <= tolerance, qPrintable(what));
            if (seconds >= 1) {
                worst[i] = std::max(worst[i], std::abs(readings[i].cents - expected[i]));
                ++read[i];
            }
        }
    }
    qInfo("%d refreshes from 1 s; read (times, worst cents off) E2 %d %.2f A2 %d %.2f D3 %d %.2f G3 %d %.2f "
          "B3 %d %.2f E4 %d %.2f", refreshes, read[0], worst[0], read[1], worst[1], read[2], worst[2], read[3],
          worst[3], read[4], worst[4], read[5], worst[5]);
    // B3 and E4 may miss a refresh where a fit is left open, but not more than one in four.
    for (int i = 4; i < 6; ++i) {
        QVERIFY2(std::isnan(expected[i]) || 4 * read[i] >= 3 * refreshes,
                 qPrintable(QString("%1 read in %2 refreshes of %3").arg(names[i]).arg(read[i]).arg(refreshes)));
    }
}

// Six strings of a General MIDI steel guitar, each rendered alone and bent a
// few cents, then mixed: from one second on, E2 to G3 read within two cents
// of what the same string reads alone, at least for the next second; B3 and
// E4, and all strings as they fade, the same or nothing.
void TestStrumReader::readsSampledStringsAsEachAlone()
{
    const QList<int> keys = {40, 45, 50, 55, 59, 64};
    const QList<double> bends = {6, -4, 3, -7, 5, -3};
    constexpr double seconds = 3;
    QList<std::vector<float>> alone;
    std::vector<float> mixed;
    for (int i = 0; i < 6; ++i) {
        alone.append(Sampled::render(25, keys[i], seconds, int(rate), bends[i]));
        QVERIFY2(!alone.last().empty(), "FluidSynth and its General MIDI sound font render nothing");
        mixed.resize(std::max(mixed.size(), alone.last().size()), 0.0f);
        for (std::size_t s = 0; s < alone.last().size(); ++s)
            mixed[s] += alone.last()[s];
    }
    QList<StrumReader> readers(7);
    for (StrumReader &reader : readers)
        reader.setStrings(Strum::guitarTargets(), rate);
    QList<double> worst(6, 0.0);
    QList<int> read(6, 0);
    int reads = 0;
    for (std::size_t at = 0; at + frames <= std::size_t(seconds * rate); at += frames) {
        for (int i = 0; i < 6; ++i)
            readers[i].addBlock(alone[i].data() + at, frames);
        readers[6].addBlock(mixed.data() + at, frames);
        if (double(at + frames) / rate < 1)
            continue;
        ++reads;
        const QList<StrumReader::Reading> together = readers[6].read();
        for (int i = 0; i < 6; ++i) {
            const QList<StrumReader::Reading> alone = readers[i].read();
            const StrumReader::Reading own = alone[i];
            // A string alone is one string: no other reads, so the window reads it as ever.
            for (int other = 0; other < 6; ++other) {
                QVERIFY2(other == i || !alone[other].clear,
                         qPrintable(QString("%1 alone reads on %2: %3").arg(names[i], names[other])
                                        .arg(alone[other].cents)));
            }
            const QString what = QString("%1 at %2 s: %3 cents together, %4 alone")
                                     .arg(names[i]).arg((at + frames) / rate, 0, 'f', 2)
                                     .arg(together[i].clear ? QString::number(together[i].cents) : "none",
                                          own.clear ? QString::number(own.cents) : "none");
            // The low strings read at least while they ring loudest.
            const bool ringing = double(at + frames) / rate <= 2;
            QVERIFY2(own.clear || i >= 4 || !ringing, qPrintable(what));
            QVERIFY2(together[i].clear || i >= 4 || !ringing, qPrintable(what));
            if (!together[i].clear)
                continue;
            QVERIFY2(own.clear && std::abs(together[i].cents - own.cents) <= 2, qPrintable(what));
            worst[i] = std::max(worst[i], std::abs(together[i].cents - own.cents));
            ++read[i];
        }
    }
    qInfo("%d reads; read together (times, worst cents from alone) E2 %d %.2f A2 %d %.2f D3 %d %.2f G3 %d %.2f "
          "B3 %d %.2f E4 %d %.2f", reads, read[0], worst[0], read[1], worst[1], read[2], worst[2], read[3],
          worst[3], read[4], worst[4], read[5], worst[5]);
}

// The seven-string's B1 49 cents sharp, its fundamental weak: its 3rd and
// 6th partials fall on G3 49 cents flat, which they must not read.
void TestStrumReader::oneNoteFarOffReadsOnOneStringAtMost()
{
    QList<double> targets = {440 * std::pow(2, -34 / 12.0)};   // B1
    targets += Strum::guitarTargets();
    const double b1 = targets[0] * std::pow(2, 49 / 1200.0);
    const QList<double> partials = {0.1, 1.0, 0.8, 0.6, 0.45, 0.3};
    StrumReader reader;
    reader.setStrings(targets, rate);
    std::vector<float> block(frames);
    for (int b = 0; b < 25; ++b) {
        for (unsigned long s = 0; s < frames; ++s) {
            const double t = (b * frames + s) / rate;
            double value = 0;
            for (int n = 1; n <= partials.size(); ++n)
                value += partials[n - 1] * std::sin(6.283185307179586 * n * b1 * t);
            block[s] = float(value);
        }
        reader.addBlock(block.data(), frames);
        const QList<StrumReader::Reading> readings = reader.read();
        for (int i = 1; i < readings.size(); ++i)
            QVERIFY2(!readings[i].clear, qPrintable(QString("string %1 reads %2").arg(i).arg(readings[i].cents)));
    }
}

// The readers follow whatever strings are shown: a mandolin's four courses,
// at 48000 Hz in blocks of 4458 frames, which no decimation step divides.
void TestStrumReader::readsAMandolinAt48000Hz()
{
    constexpr double fast = 48000;
    constexpr unsigned long longBlock = 4458;
    QList<double> targets;
    for (int semitones : {-14, -7, 0, 7})   // G3 D4 A4 E5
        targets.append(440 * std::pow(2, semitones / 12.0));
    const QList<double> cents = {-9, 6, -4, 13};
    const std::vector<float> sound = Strum::strings(targets, {3e-5, 3e-5, 2e-5, 2e-5}, cents, 2.5, fast);
    StrumReader reader;
    reader.setStrings(targets, fast);
    int reads = 0;
    for (std::size_t at = 0; at + longBlock <= sound.size(); at += longBlock) {
        reader.addBlock(sound.data() + at, longBlock);
        if (double(at + longBlock) / fast < 1)
            continue;
        const QList<StrumReader::Reading> readings = reader.read();
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(readings[i].clear && std::abs(readings[i].cents - cents[i]) <= 1,
                     qPrintable(QString("course %1 reads %2").arg(i).arg(readings[i].cents)));
        }
        ++reads;
    }
    QVERIFY(reads >= 10);
}

QTEST_GUILESS_MAIN(TestStrumReader)
#include "tst_strumreader.moc"
