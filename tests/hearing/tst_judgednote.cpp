// SPDX-License-Identifier: GPL-3.0-or-later
#include "judgednote.h"

#include <QtTest>

#include <cmath>

namespace {
// Equal temperament at A4 = 440 Hz, worked out here.
double equal(int note)
{
    // Notes count semitones up from C0 as 0, so A4 is 57 and E2, 28, gives 440 * 2^(-29 / 12),
    // about 82.41 Hz. Dividing by 12.0 keeps the fraction that an int division would drop.
    return 440 * std::pow(2, (note - 57) / 12.0);
}

double moved(double hertz, double cents)
{
    return hertz * std::pow(2, cents / 1200);
}

// A disc of `note` tuned `offset` cents from equal; `reads`: the cents its
// wave of `lobes` lobes reads, or NAN for none.
DiscReading disc(int note, double offset = 0, double reads = NAN, int lobes = 1)
{
    DiscReading d;
    d.note = note;
    d.target = moved(equal(note), offset);
    // NAN compares equal to nothing, itself included, so the default has to be told by isnan().
    if (!std::isnan(reads)) {
        // waves counts from 0 and lobes from 1, so two lobes fill waves[1]; a lobes below 1 would
        // index before the start.
        TurnReader::Reading &wave = d.waves[lobes - 1];
        wave.clear = true;
        wave.cents = reads;
        wave.clarity = 0.8;
    }
    return d;
}

constexpr int e2 = 28, a2 = 33, g2 = 31, g3 = 43, e3 = 40, e4 = 52, a4 = 57, g4 = 55, c4 = 48;
}

Q_DECLARE_METATYPE(QList<DiscReading>)

class TestJudgedNote : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row of the slot named like it plus _data, so the two are
    // renamed together.
    void judges_data();
    void judges();
    void nothingToName_data();
    void nothingToName();
};

void TestJudgedNote::judges_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<bool>("lowerOctave");
    QTest::addColumn<QList<DiscReading>>("discs");
    QTest::addColumn<int>("note");
    QTest::addColumn<double>("cents");
    QTest::addColumn<double>("fundamental");
    QTest::addColumn<QList<int>>("vouching");

    const QList<DiscReading> guitar = {disc(e2), disc(a2), disc(38), disc(g3), disc(47), disc(e4)};
    QTest::newRow("100 Hz between the guitar's strings is G2, no disc")
        << 100.0 << false << guitar << g2 << 1200 * std::log2(100 / equal(g2)) << 100.0 << QList<int>{};
    // 442 Hz is four times 110.5 Hz, which is 7.85 cents above A2's 110 Hz: the four-lobed wave
    // reads the very cents of the note heard, yet A2 is not that note and must not vouch.
    QTest::newRow("442 Hz on the guitar is A4, though the A2 disc turns")
        << 442.0 << false << QList<DiscReading>{disc(e2), disc(a2, 0, 7.85, 4)} << a4 << 1200 * std::log2(442 / 440.0)
        << 442.0 << QList<int>{};
    QTest::newRow("G3 on a G4 ukulele is G3, never the disc above")
        << moved(equal(g3), 10) << false << QList<DiscReading>{disc(g4, 0, 10, 2), disc(c4)} << g3 << 10.0
        << moved(equal(g3), 10) << QList<int>{};
    // With lowerOctave set and an E2 disc present, note and hertz both drop an octave while the
    // cents stay at 5.
    QTest::newRow("E3 heard with E2's odd partials is the E2 string")
        << moved(equal(e3), 5) << true << guitar << e2 << 5.0 << moved(equal(e2), 5) << QList<int>{};
    QTest::newRow("E3 heard with E2's partials stays E3 without an E2 disc")
        << moved(equal(e3), 5) << true << QList<DiscReading>{disc(a2)} << e3 << 5.0 << moved(equal(e3), 5)
        << QList<int>{};
    // vouching holds indexes into discs, not notes: the A2 disc stands at 1 and reads 7.9 against
    // 7.85.
    QTest::newRow("the disc of the note vouches when it agrees")
        << moved(equal(a2), 7.85) << false << QList<DiscReading>{disc(e2, 0, 3), disc(a2, 0, 7.9)} << a2 << 7.85
        << moved(equal(a2), 7.85) << QList<int>{1};
    QTest::newRow("a weak fundamental's second partial vouches")
        << moved(equal(e2), 5) << false << QList<DiscReading>{disc(e2, 0, 5.1, 2)} << e2 << 5.0
        << moved(equal(e2), 5) << QList<int>{0};
    QTest::newRow("a disc two cents away does not vouch")
        << moved(equal(a2), 7.85) << false << QList<DiscReading>{disc(a2, 0, 9.9)} << a2 << 7.85
        << moved(equal(a2), 7.85) << QList<int>{};
    QTest::newRow("the note's own offset moves the target: played on it, in tune")
        << moved(equal(e2), -2) << false << QList<DiscReading>{disc(e2, -2, 0.0)} << e2 << 0.0
        << moved(equal(e2), -2) << QList<int>{0};
    // At 55 cents above A2 the nearest equal-tempered note is Bb2, 45 cents up. The A2 disc's
    // target, at 60, is only 5 away, so the note is A2 at 55 - 60 = -5 cents.
    QTest::newRow("an offset of 60 cents makes its disc the nearest")
        << moved(equal(a2), 55) << false << QList<DiscReading>{disc(a2, 60)} << a2 << -5.0
        << moved(equal(a2), 55) << QList<int>{};
}

void TestJudgedNote::judges()
{
    QFETCH(double, hertz);
    QFETCH(bool, lowerOctave);
    QFETCH(QList<DiscReading>, discs);
    QFETCH(int, note);
    QFETCH(double, cents);
    QFETCH(double, fundamental);
    QFETCH(QList<int>, vouching);
    const JudgedNote heard = JudgedNote::judge(hertz, lowerOctave, discs, equal, 22050 / 2048.0);
    QVERIFY(heard.clear);
    QCOMPARE(heard.note, note);
    QVERIFY2(std::abs(heard.cents - cents) < 1e-6, qPrintable(QString::number(heard.cents)));
    QVERIFY2(std::abs(heard.hertz - fundamental) < 1e-9, qPrintable(QString::number(heard.hertz)));
    QCOMPARE(heard.vouching, vouching);
    // A single vouching disc earns the decimal; without one the cents are shown whole.
    QCOMPARE(heard.decimals(), vouching.isEmpty() ? 0 : 1);
}

void TestJudgedNote::nothingToName_data()
{
    QTest::addColumn<double>("hertz");
    QTest::newRow("no pitch") << 0.0;
    QTest::newRow("not a number") << double(NAN);
    QTest::newRow("below C0") << 8.0;
    QTest::newRow("far above B9") << 40000.0;
}

void TestJudgedNote::nothingToName()
{
    QFETCH(double, hertz);
    // The A2 disc has a clear wave here, so the rows also show that a disc's reading alone never
    // names a note.
    QVERIFY(!JudgedNote::judge(hertz, false, {disc(a2, 0, 0.0)}, equal, 22050 / 2048.0).clear);
}

QTEST_GUILESS_MAIN(TestJudgedNote)
#include "tst_judgednote.moc"
