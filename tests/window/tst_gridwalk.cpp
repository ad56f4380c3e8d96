// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridwalk.h"

#include <QtTest>

namespace {
// The cells of rows of the given lengths, row by row from column 0.
QList<QPoint> rowsOf(const QList<int> &lengths)
{
    QList<QPoint> cells;
    // A length of 0 adds no cell but still uses up its row number, so {6, 0, 4} gives cells in
    // rows 0 and 2 only.
    for (int row = 0; row < lengths.size(); ++row)
        for (int column = 0; column < lengths[row]; ++column)
            cells.append(QPoint(column, row));
    return cells;
}
}

// Each data row builds a grid from its row lengths, takes one step from a position and compares
// the position reached. Positions count cells row by row: with rows of 6 and 4, the second row
// holds 6 to 9.
class TestGridWalk : public QObject
{
    Q_OBJECT

private slots:
    void arrowsLeadToTheNeighbour_data();
    void arrowsLeadToTheNeighbour();
};

void TestGridWalk::arrowsLeadToTheNeighbour_data()
{
    QTest::addColumn<QList<int>>("rows");   // the length of each row
    QTest::addColumn<int>("from");
    // Carried as an int and cast back to GridWalk::Direction in the test.
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("expected");
    const QList<int> guitar{6};
    const QList<int> sixThenFour{6, 4};
    const QList<int> sixNoneFour{6, 0, 4};
    QTest::newRow("right to the next disc in the row") << guitar << 0 << int(GridWalk::Right) << 1;
    QTest::newRow("left to the one before") << guitar << 3 << int(GridWalk::Left) << 2;
    QTest::newRow("right at the row's end stays") << guitar << 5 << int(GridWalk::Right) << 5;
    // Position 6 opens the second row; going back by index alone would wrongly give 5, the end of
    // the first.
    QTest::newRow("left at the row's start stays") << sixThenFour << 6 << int(GridWalk::Left) << 6;
    QTest::newRow("up in a single row stays") << guitar << 2 << int(GridWalk::Up) << 2;
    QTest::newRow("down to the same column") << sixThenFour << 2 << int(GridWalk::Down) << 8;
    QTest::newRow("up to the same column") << sixThenFour << 9 << int(GridWalk::Up) << 3;
    // Column 5 has no cell in the row of four, so the step ends at column 3, position 6 + 3 = 9.
    QTest::newRow("down into a shorter row lands on its last disc") << sixThenFour << 5 << int(GridWalk::Down) << 9;
    QTest::newRow("down to the next row, not beyond") << QList<int>{2, 2, 2} << 0 << int(GridWalk::Down) << 2;
    QTest::newRow("up to the row before, not beyond") << QList<int>{2, 2, 2} << 5 << int(GridWalk::Up) << 3;
    QTest::newRow("down from the last row stays") << sixThenFour << 7 << int(GridWalk::Down) << 7;
    // Column 1 of the row of four is position 6 + 1 = 7.
    QTest::newRow("down skips an empty row") << sixNoneFour << 1 << int(GridWalk::Down) << 7;
    QTest::newRow("up skips an empty row") << sixNoneFour << 8 << int(GridWalk::Up) << 2;
    // Six cells end at position 5, so 6 is one past the last and must come back unchanged.
    QTest::newRow("no such position stays") << guitar << 6 << int(GridWalk::Left) << 6;
}

void TestGridWalk::arrowsLeadToTheNeighbour()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, from);
    QFETCH(int, direction);
    QFETCH(int, expected);
    QCOMPARE(GridWalk(rowsOf(rows)).step(from, GridWalk::Direction(direction)), expected);
}

QTEST_MAIN(TestGridWalk)
#include "tst_gridwalk.moc"
