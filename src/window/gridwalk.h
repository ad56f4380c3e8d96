// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GRIDWALK_H
#define GRIDWALK_H

#include <QList>
#include <QPoint>

// Where an arrow key leads in a grid of discs whose rows may differ in
// length, or hold none: left and right to the neighbour in the same row, up
// and down to the nearest row that has discs, at the nearest column there
// (the lower one of two as near). At an edge the focus stays where it is.
class GridWalk
{
public:
    enum Direction { Left, Right, Up, Down };

    explicit GridWalk(QList<QPoint> cells) : cells(std::move(cells)) {}

    // The position in the cells reached from position `from`; `from` itself
    // at an edge, or when it is not a position at all.
    int step(int from, Direction direction) const;

private:
    int alongRow(int from, int towards) const;
    int acrossRows(int from, int towards) const;

    QList<QPoint> cells;   // each disc's (column, row), in the discs' order
};

#endif
