// SPDX-License-Identifier: GPL-3.0-or-later
#include "jointfit.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr double rate = 50;   // samples per second, one second of them

// Partials each {hertz, amplitude}, all dying away by 2 per second.
JointFit::Samples sound(const QList<QPointF> &partials)
{
    JointFit::Samples samples(static_cast<std::size_t>(rate));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double t = double(k) / rate;
        for (const QPointF &partial : partials)
            samples[k] += std::polar(partial.y() * std::exp(-2 * t), 6.283185307179586 * partial.x() * t + 1.0);
    }
    return samples;
}
}

class TestJointFit : public QObject
{
    Q_OBJECT

private slots:
    void tellsAPartialFromAKnownOneBesideIt_data();
    void tellsAPartialFromAKnownOneBesideIt();
};

void TestJointFit::tellsAPartialFromAKnownOneBesideIt_data()
{
    QTest::addColumn<QList<QPointF>>("partials");   // the known one first
    QTest::addColumn<bool>("determined");
    QTest::addColumn<double>("hertz");              // of the sought one
    QTest::newRow("0.4 Hz below the known one") << QList<QPointF>{{0.3, 1.0}, {-0.1, 0.8}} << true << -0.1;
    QTest::newRow("0.25 Hz above, half as loud") << QList<QPointF>{{0.3, 1.0}, {0.55, 0.5}} << true << 0.55;
    QTest::newRow("exactly on the known one") << QList<QPointF>{{0.3, 1.0}, {0.3, 0.8}} << false << 0.0;
    QTest::newRow("the known one alone") << QList<QPointF>{{0.3, 1.0}} << false << 0.0;
}

// Where the sought partial lies a fraction of a hertz from the known one it is
// found to a hundredth of a hertz; where nothing tells them apart, the fit says so.
void TestJointFit::tellsAPartialFromAKnownOneBesideIt()
{
    QFETCH(QList<QPointF>, partials);
    QFETCH(bool, determined);
    QFETCH(double, hertz);
    const JointFit::Partial found = JointFit::fit(sound(partials), rate, 1, {{0.3, 0.01}}, 0, 2, 0.05);
    QCOMPARE(found.determined, determined);
    if (determined)
        QVERIFY2(std::abs(found.hertz - hertz) <= 0.01, qPrintable(QString::number(found.hertz)));
}

QTEST_GUILESS_MAIN(TestJointFit)
#include "tst_jointfit.moc"
