// SPDX-License-Identifier: GPL-3.0-or-later
#include "tunedinstrument.h"

#include "cataloguefile.h"

#include <algorithm>

// Freezes the current tuning into plain notes and offsets. Each new offset already holds the
// temperament's cents and the shown offset together: -4 and 1.5 become -2.5, which equal
// temperament, adding 0, gives back. The stretched temperament's disc shift is not included.
TunedInstrument::TunedInstrument(const Music &music, const Instrument &shown, int transpose)
{
    instrument.name = QStringLiteral("%1, as tuned").arg(shown.name);
    for (int k = 0; k < shown.rows.size(); ++k) {
        QList<int> row;
        QList<double> offsets;
        for (int c = 0; c < shown.rows[k].size(); ++c) {
            const int note = std::clamp(transpose + shown.rows[k][c], 0, int(music.frequencies.size()) - 1);
            row.append(note);
            // As written, so the copy kept in this run and the file agree.
            offsets.append(CatalogueFile::asWritten(music.centsFromEqual(note, shown.offset(k, c))));
        }
        instrument.rows.append(row);
        instrument.offsets.append(offsets);
    }
}
