// SPDX-License-Identifier: GPL-3.0-or-later
#include "discbank.h"

#include <QtTest>

#include <limits>

namespace {
// A sector's count in a block: {sector, strong samples, weak samples}.
using Counts = QList<QList<int>>;

// Leaves out sectors that got no sample and lists the rest in rising order, so a row's expected
// counts name just the sectors its samples fall in.
Counts countsOf(const int *above, const int *below)
{
    Counts counts;
    for (int s = 0; s < TurnReader::sectorCount; ++s) {
        if (above[s] + below[s] > 0)
            counts.append({s, above[s], below[s]});
    }
    return counts;
}

// Discs beside the one under test, so that it lands in other lanes of other groups.
constexpr DiscBank::Disc decoy{0.9f, 0.5f, -1.0f};
}

// Each row runs one disc through one block and checks three results: the tallies of the block's
// first half, those of the whole block, and the phase left for the next block.
class TestDiscBank : public QObject
{
    Q_OBJECT

private slots:
    void countsEachHalfAndEndsWhereTheOscillatorIs_data();
    void countsEachHalfAndEndsWhereTheOscillatorIs();
};

void TestDiscBank::countsEachHalfAndEndsWhereTheOscillatorIs_data()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("phase");
    QTest::addColumn<float>("step");
    QTest::addColumn<float>("threshold");
    QTest::addColumn<QList<float>>("samples");
    QTest::addColumn<Counts>("firstHalf");
    QTest::addColumn<Counts>("whole");
    QTest::addColumn<float>("endPhase");
    // The phases run 0, 0.25, 0.5, 0.75 and 0 again, in sectors 0, 6, 12, 18 and 0. The first half
    // is 5 / 2 = 2 samples, and one more step leaves 0.25.
    QTest::newRow("quarter steps wrap at 1 exactly; an odd block's first half is the shorter")
        << 0.0f << 0.25f << 0.5f << QList<float>{1, 0, 1, 0, 1}
        << Counts{{0, 1, 0}, {6, 0, 1}} << Counts{{0, 2, 0}, {6, 0, 1}, {12, 1, 0}, {18, 0, 1}} << 0.25f;
    QTest::newRow("a sample at the threshold is weak")
        << 0.0f << 0.5f << 0.5f << QList<float>{0.5f, 0.6f}
        << Counts{{0, 0, 1}} << Counts{{0, 0, 1}, {12, 1, 0}} << 0.0f;
    // Comparisons with NaN are false, so weak has to mean "not above the threshold"; a test for
    // "at or below" would count these samples nowhere.
    QTest::newRow("samples that are not numbers are weak")
        << 0.5f << 0.125f << 1.0f << QList<float>{nan, 2, nan}
        << Counts{{12, 0, 1}} << Counts{{12, 0, 1}, {15, 1, 0}, {18, 0, 1}} << 0.875f;
    // The phase alternates between 0.75 and 0.25, since 1.25 wraps to 0.25, so sectors 18 and 6
    // get two samples each.
    QTest::newRow("a threshold that is not a number makes every sample weak")
        << 0.75f << 0.5f << nan << QList<float>{1, 1, 1, 1}
        << Counts{{6, 0, 1}, {18, 0, 1}} << Counts{{6, 0, 2}, {18, 0, 2}} << 0.75f;
    // 0.99 of a turn is 23.76 of 24 sectors, which falls in the last one, number 23. The first
    // half is 3 / 2 = 1 sample.
    QTest::newRow("a disc at rest counts in one sector")
        << 0.99f << 0.0f << 0.0f << QList<float>{0.3f, -1, 0.3f}
        << Counts{{23, 1, 0}} << Counts{{23, 2, 1}} << 0.99f;
    QTest::newRow("a block of one sample has an empty first half")
        << 0.5f << 0.25f << 0.0f << QList<float>{1} << Counts{} << Counts{{12, 1, 0}} << 0.75f;
    QTest::newRow("an empty block counts nothing and leaves the phase")
        << 0.3f << 0.25f << 0.0f << QList<float>{} << Counts{} << Counts{} << 0.3f;
}

void TestDiscBank::countsEachHalfAndEndsWhereTheOscillatorIs()
{
    QFETCH(float, phase);
    QFETCH(float, step);
    QFETCH(float, threshold);
    QFETCH(QList<float>, samples);
    QFETCH(Counts, firstHalf);
    QFETCH(Counts, whole);
    QFETCH(float, endPhase);
    // First in the bank, then in the fourth lane of the second group of eight.
    for (const int place : {0, 11}) {
        DiscBank bank;
        for (int i = 0; i < place; ++i)
            bank.add(decoy);
        // add() returns the disc's index, which tallies() and phase() take afterwards.
        QCOMPARE(bank.add({phase, step, threshold}), place);
        bank.add(decoy);
        // One pass covers the decoys too, so counts that leaked from a neighbouring lane would
        // spoil the comparison.
        bank.analyse(samples.constData(), static_cast<unsigned long>(samples.size()));
        const TurnReader::Tallies &tallies = bank.tallies(place);
        QCOMPARE(countsOf(tallies.firstAbove, tallies.firstBelow), firstHalf);
        QCOMPARE(countsOf(tallies.above, tallies.below), whole);
        // Compared with == because QCOMPARE allows floats a small difference, and the end phase
        // must match exactly.
        QVERIFY2(bank.phase(place) == endPhase, qPrintable(QString::number(bank.phase(place))));
    }
}

QTEST_GUILESS_MAIN(TestDiscBank)
#include "tst_discbank.moc"
