// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument.h"

double Instrument::offset(int row, int column) const
{
    // The row bounds come first because the column test itself indexes offsets[row].
    if (row < 0 || row >= offsets.size() || column < 0 || column >= offsets[row].size())
        return 0;
    return offsets[row][column];
}
