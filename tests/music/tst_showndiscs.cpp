// SPDX-License-Identifier: GPL-3.0-or-later
#include "showndiscs.h"

#include "music.h"
#include "workingdirectory.h"

#include <QtTest>

#include <cmath>

namespace {
// The equal-tempered pitch of note n at A4 = 440 Hz, moved by `cents`.
double equal(int n, double cents = 0)
{
    return 440 * std::pow(2.0, (n - 57) / 12.0 + cents / 1200);
}
}

class TestShownDiscs : public QObject
{
    Q_OBJECT

private slots:
    void everyCellInGridOrder_data();
    void everyCellInGridOrder();
    void stretchedDiscsRunOnALowPartial();
};

void TestShownDiscs::everyCellInGridOrder_data()
{
    QTest::addColumn<int>("transpose");
    QTest::addColumn<QStringList>("expected");   // "column,row name note cents readable"
    QTest::addColumn<QList<double>>("targets");  // Hz
    // E2 is note 28, A2 33, C3 36, C4 48, E3 40, A3 45, C5 60, B9 119 (the last of the table).
    QTest::newRow("as written: A2's own -2 cents, H3 read as C3 and marked, B9 the top")
        << 0 << QStringList{"0,0 E2 28 0 1", "1,0 A2 33 -2 1", "0,1 C3 36 0 0", "1,1 B9 119 0 1", "2,1 C4 48 0 1"}
        << QList<double>{equal(28), equal(33, -2), equal(36), equal(119), equal(48)};
    QTest::newRow("an octave up, B9 kept at the top of the table")
        << 12 << QStringList{"0,0 E3 40 0 1", "1,0 A3 45 -2 1", "0,1 C4 48 0 0", "1,1 B9 119 0 1", "2,1 C5 60 0 1"}
        << QList<double>{equal(40), equal(45, -2), equal(48), equal(119), equal(60)};
}

void TestShownDiscs::everyCellInGridOrder()
{
    QFETCH(int, transpose);
    QFETCH(QStringList, expected);
    QFETCH(QList<double>, targets);
    WorkingDirectory directory(fixture("shown-discs.xml"));
    Music music(QStringList{});
    QCOMPARE(music.instruments.size(), 1);
    QStringList shown;
    const QList<ShownDisc> discs = shownDiscs(music, music.instruments[0], transpose);
    for (int i = 0; i < discs.size(); ++i) {
        const ShownDisc &disc = discs[i];
        shown << QString("%1,%2 %3 %4 %5 %6")
                     .arg(disc.cell.x()).arg(disc.cell.y()).arg(disc.name).arg(disc.note)
                     .arg(disc.centsFromEqual).arg(disc.readable);
        const double off = 1200 * std::log2(disc.target / targets.value(i));
        QVERIFY2(std::abs(off) < 0.001, qPrintable(QString("%1: %2 cents").arg(disc.name).arg(off)));
        QCOMPARE(disc.partial, 1);
        QCOMPARE(double(disc.discFrequency), double(float(disc.target)));   // equal runs each disc on its target
        if (!disc.readable)
            QCOMPARE(disc.written, QString("H3"));
    }
    QCOMPARE(shown, expected);
}

// Stretched, a disc runs on the partial its register sounds loudest: the 3rd
// from C2 (E2 and A2), the 2nd from C3 up to B5 (C3, C4), the 1st from C6 (B9).
void TestShownDiscs::stretchedDiscsRunOnALowPartial()
{
    WorkingDirectory directory(fixture("shown-discs.xml"));
    Music music(QStringList{});
    for (int i = 0; i < music.tuning.temperaments.size(); ++i)
        if (music.tuning.temperaments[i].stretched)
            music.setTemperament(i);
    QVERIFY(music.tuning.isStretched());
    QList<int> partials;
    for (const ShownDisc &disc : shownDiscs(music, music.instruments[0], 0))
        partials << disc.partial;
    QCOMPARE(partials, QList<int>({3, 3, 2, 1, 2}));
}

QTEST_GUILESS_MAIN(TestShownDiscs)
#include "tst_showndiscs.moc"
