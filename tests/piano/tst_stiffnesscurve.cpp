// SPDX-License-Identifier: GPL-3.0-or-later
#include "stiffnesscurve.h"

#include <QtTest>

#include <cmath>

namespace {
// log B along two lines that meet at `bend`: `perKey` above it, `bassPerKey` below.
double twoLines(double key, double atBend, double bend, double perKey, double bassPerKey)
{
    const double d = key - bend;
    return atBend * std::exp(d > 0 ? perKey * d : bassPerKey * d);
}

QMap<int, double> sampled(const QList<int> &keys, const std::function<double(int)> &stiffness)
{
    QMap<int, double> measured;
    for (int key : keys)
        measured.insert(key, stiffness(key));
    return measured;
}
}

class TestStiffnessCurve : public QObject
{
    Q_OBJECT

private slots:
    void typicalUntilThreeKeys_data();
    void typicalUntilThreeKeys();
    void fitsOneOrTwoLines_data();
    void fitsOneOrTwoLines();
    void staysWithinAPianosStrings();
};

void TestStiffnessCurve::typicalUntilThreeKeys_data()
{
    QTest::addColumn<double>("key");
    QTest::addColumn<double>("expected");
    QTest::newRow("C4") << 40.0 << 3.5e-4;
    QTest::newRow("G#4, 8 keys up, twice") << 48.0 << 7e-4;
    QTest::newRow("C8, 48 keys up, 64 times") << 88.0 << 3.5e-4 * 64;
    QTest::newRow("C#2 at the break, 14 keys below C4") << 26.0 << 3.5e-4 / std::pow(2, 14 / 8.0);
}

// With two keys measured, the curve is still the typical one.
void TestStiffnessCurve::typicalUntilThreeKeys()
{
    QFETCH(double, key);
    QFETCH(double, expected);
    const StiffnessCurve curve({{49, 0.02}, {61, 0.03}});
    QVERIFY(curve.isTypical());
    QVERIFY2(std::abs(curve.at(key) / expected - 1) < 1e-9, qPrintable(QString::number(curve.at(key))));
    QVERIFY(curve.at(1) > curve.at(25) && curve.at(25) > curve.at(26));
}

void TestStiffnessCurve::fitsOneOrTwoLines_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<double>("bend");        // where the measurements' lines meet; 0: one line
    QTest::addColumn<double>("bassPerKey");  // of log B
    const QList<int> eachA = {1, 13, 25, 37, 49, 61, 73, 85};
    QTest::newRow("an A in each octave, break at key 20") << eachA << 20.0 << -0.06;
    QTest::newRow("an A in each octave, break at key 30.5") << eachA << 30.5 << -0.1;
    QTest::newRow("an A in each octave, one line") << eachA << 0.0 << 0.0;
    QTest::newRow("three keys on one line") << QList<int>{20, 49, 80} << 0.0 << 0.0;
    QTest::newRow("four keys, break at key 25") << QList<int>{10, 20, 49, 80} << 25.0 << -0.08;
}

// Measurements on two lines give back their break and every key between;
// on one line, no break.
void TestStiffnessCurve::fitsOneOrTwoLines()
{
    QFETCH(QList<int>, keys);
    QFETCH(double, bend);
    QFETCH(double, bassPerKey);
    const double perKey = std::log(2.0) / 8;
    auto truth = [&](double key) {
        return bend > 0 ? twoLines(key, 1e-4, bend, perKey, bassPerKey) : twoLines(key, 2e-5, 1, perKey, perKey);
    };
    const StiffnessCurve curve(sampled(keys, truth));
    QVERIFY(!curve.isTypical());
    QVERIFY2(std::abs(curve.bassBreak() - bend) <= 0.5, qPrintable(QString::number(curve.bassBreak())));
    for (int key = 1; key <= 88; ++key)
        QVERIFY2(std::abs(curve.at(key) / truth(key) - 1) < 0.01,
                 qPrintable(QString("key %1: %2, not %3").arg(key).arg(curve.at(key)).arg(truth(key))));
}

// Three treble keys rising steeply: drawn on to C8 and back to A0, the line
// stays between B = 1e-6 and 0.1.
void TestStiffnessCurve::staysWithinAPianosStrings()
{
    const StiffnessCurve steep({{60, 0.001}, {70, 0.01}, {80, 0.1}});
    QCOMPARE(steep.at(88), 0.1);
    QCOMPARE(steep.at(1), 1e-6);
}

QTEST_GUILESS_MAIN(TestStiffnessCurve)
#include "tst_stiffnesscurve.moc"
