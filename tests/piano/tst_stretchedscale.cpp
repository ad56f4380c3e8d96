// SPDX-License-Identifier: GPL-3.0-or-later
#include "stretchedscale.h"

#include <QtTest>

#include <cmath>

namespace {
// The n-th partial of a stiff string whose fundamental is f, of inharmonicity B.
double partialHz(int n, double f, double b)
{
    return n * f * std::sqrt((1 + b * n * n) / (1 + b));
}

// A key's fundamental in A4's, from its cents from equal.
double fundamental(const StretchedScale::Cents &cents, int key)
{
    return std::pow(2, (key - 49) / 12.0 + cents[key - 1] / 1200);
}

double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

// A piano with a bass break at key 26, as typical as can be.
const StiffnessCurve measured({{1, 8e-4}, {13, 3e-4}, {25, 1.1e-4}, {37, 2.1e-4}, {49, 6e-4},
                               {61, 1.7e-3}, {73, 5e-3}, {85, 1.4e-2}});
}

class TestStretchedScale : public QObject
{
    Q_OBJECT

private slots:
    void octavesDoNotBeat_data();
    void octavesDoNotBeat();
    void tenorIsEvenAndA4Stays();
    void limberStringsAreEqual();
};

void TestStretchedScale::octavesDoNotBeat_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("octaveBelow");   // the key whose partial 2k the key's partial k meets
    QTest::addColumn<int>("k");
    QTest::newRow("A3's 4th partial on A4's 2nd") << 37 << 37 << 2;
    QTest::newRow("A#4's 2nd partial on A#3's 4th") << 50 << 38 << 2;
    QTest::newRow("C6's 2nd partial on C5's 4th") << 64 << 52 << 2;
    QTest::newRow("C#6's fundamental on C#5's 2nd partial") << 65 << 53 << 1;
    QTest::newRow("C8's fundamental on C7's 2nd partial") << 88 << 76 << 1;
    QTest::newRow("C3's 4th partial on C4's 2nd") << 40 << 28 << 2;
    QTest::newRow("B2's 6th partial on B3's 3rd") << 39 << 27 << 3;
    QTest::newRow("A0's 6th partial on A1's 3rd") << 13 << 1 << 3;
}

// The partials the rule lays on each other meet exactly: the octave does not beat.
void TestStretchedScale::octavesDoNotBeat()
{
    QFETCH(int, key);
    QFETCH(int, octaveBelow);
    QFETCH(int, k);
    const StretchedScale::Cents cents = StretchedScale::centsFromEqual(measured);
    const int upper = octaveBelow + 12;
    const double high = partialHz(k, fundamental(cents, upper), measured.at(upper));
    const double low = partialHz(2 * k, fundamental(cents, octaveBelow), measured.at(octaveBelow));
    QVERIFY2(std::abs(centsBetween(low, high)) < 1e-9, qPrintable(QString::number(centsBetween(low, high))));
    QVERIFY(key == upper || key == octaveBelow);
}

void TestStretchedScale::tenorIsEvenAndA4Stays()
{
    const StretchedScale::Cents cents = StretchedScale::centsFromEqual(measured);
    QCOMPARE(cents[48], 0.0);
    QVERIFY(cents[36] < 0);
    for (int key = 38; key < 49; ++key)
        QVERIFY(std::abs(cents[key - 1] - cents[36] * (49 - key) / 12.0) < 1e-9);
    // The stretch grows away from A4 both ways, octave by octave.
    for (int key = 61; key <= 88; ++key)
        QVERIFY2(cents[key - 1] > cents[key - 13], qPrintable(QString::number(key)));
    for (int key = 36; key >= 1; --key)
        QVERIFY2(cents[key - 1] < cents[key + 11], qPrintable(QString::number(key)));
}

// Strings as limber as any piano's can be, B = 1e-6, have all but harmonic
// partials: the rule gives equal temperament to within a fifth of a cent.
void TestStretchedScale::limberStringsAreEqual()
{
    const StretchedScale::Cents cents = StretchedScale::centsFromEqual(StiffnessCurve({{1, 1e-6}, {40, 1e-6}, {88, 1e-6}}));
    for (int key = 1; key <= 88; ++key)
        QVERIFY2(std::abs(cents[key - 1]) < 0.2, qPrintable(QString("key %1: %2").arg(key).arg(cents[key - 1])));
}

QTEST_GUILESS_MAIN(TestStretchedScale)
#include "tst_stretchedscale.moc"
