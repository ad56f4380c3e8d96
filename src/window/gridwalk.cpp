// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridwalk.h"

#include <cstdlib>

int GridWalk::step(int from, Direction direction) const
{
    if (from < 0 || from >= cells.size())
        return from;
    switch (direction) {
    case Left: return alongRow(from, -1);
    case Right: return alongRow(from, 1);
    case Up: return acrossRows(from, -1);
    case Down: return acrossRows(from, 1);
    }
    return from;
}

// The nearest cell of the same row on the given side (-1 left, 1 right).
int GridWalk::alongRow(int from, int towards) const
{
    const QPoint here = cells[from];
    int best = from;
    for (int i = 0; i < cells.size(); ++i) {
        const int ahead = (cells[i].x() - here.x()) * towards;
        if (cells[i].y() == here.y() && ahead > 0
            && (best == from || ahead < (cells[best].x() - here.x()) * towards))
            best = i;
    }
    return best;
}

// In the nearest row with cells on the given side (-1 up, 1 down), the cell
// nearest in column.
int GridWalk::acrossRows(int from, int towards) const
{
    const QPoint here = cells[from];
    int best = from;
    for (int i = 0; i < cells.size(); ++i) {
        const int rowsAhead = (cells[i].y() - here.y()) * towards;
        if (rowsAhead <= 0)
            continue;
        if (best == from) {
            best = i;
            continue;
        }
        const int bestRowsAhead = (cells[best].y() - here.y()) * towards;
        const int offBy = std::abs(cells[i].x() - here.x());
        const int bestOffBy = std::abs(cells[best].x() - here.x());
        if (rowsAhead < bestRowsAhead
            || (rowsAhead == bestRowsAhead
                && (offBy < bestOffBy || (offBy == bestOffBy && cells[i].x() < cells[best].x()))))
            best = i;
    }
    return best;
}
