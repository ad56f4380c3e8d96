// SPDX-License-Identifier: GPL-3.0-or-later
#include "showndiscs.h"

#include "music.h"
#include "stiffnesscurve.h"
#include "stretchedscale.h"

#include <algorithm>

// Walks the instrument's table and asks the music for each disc's name, target and running
// frequency, all from one clamped note and the cell's own offset. The result is a snapshot: it has
// to be built again after the tuning, the instrument or the transposition changes.
QList<ShownDisc> shownDiscs(const Music &music, const Instrument &instrument, int transpose)
{
    QList<ShownDisc> discs;
    const long long highestNote = music.frequencies.size() - 1;
    const bool stretched = music.tuning.isStretched();
    for (int k = 0; k < instrument.rows.size(); ++k) {
        for (int c = 0; c < instrument.rows[k].size(); ++c) {
            ShownDisc disc;
            disc.cell = QPoint(c, k);
            // Added as long long so an extreme transpose cannot overflow before the clamp: note
            // 118 moved up by 5 is 123, held at 119.
            disc.note = int(std::clamp(static_cast<long long>(transpose) + instrument.rows[k][c], 0LL, highestNote));
            disc.name = music.noteName(disc.note);
            const double offset = instrument.offset(k, c);
            disc.discFrequency = music.discFrequency(disc.note, offset);
            disc.target = music.targetFrequency(disc.note, offset);
            // Clamped as Tuning clamps it, so the partial belongs to the same piano key as the
            // target.
            if (stretched)
                disc.partial = StretchedScale::discPartial(
                    std::clamp(StiffnessCurve::keyOf(disc.note), 1, StiffnessCurve::keyCount));
            disc.centsFromEqual = music.centsFromEqual(disc.note, offset);
            disc.readable = !instrument.unreadable.contains(disc.cell);
            disc.written = instrument.unreadable.value(disc.cell);
            discs.append(disc);
        }
    }
    return discs;
}
