// SPDX-License-Identifier: GPL-3.0-or-later
#include "tunedinstrument.h"

#include <algorithm>
#include <cmath>

namespace {
// Freezes an instrument's current targets into a new instrument that no longer depends on the
// chosen temperament. The constructor fills two tables of the same shape, the transposed notes and
// their cents from equal temperament, and xml() turns them into a catalogue element. Rounding and
// writing share one number of decimals, and both steps ask the given Music, which must outlive the
// object.
constexpr int decimals = 3;   // a thousandth of a cent, well below what anyone hears
}

TunedInstrument::TunedInstrument(const Music &music, const Instrument &shown, int transpose)
    : music(music)
{
    instrument.name = QStringLiteral("%1, as tuned").arg(shown.name);
    auto taken = [&](const QString &name) {
        return std::any_of(music.instruments.begin(), music.instruments.end(),
                           [&](const Instrument &i) { return i.name == name; });
    };
    // The plain name is tried first, then numbers from 2: a second copy of Piano becomes "Piano,
    // as tuned 2".
    for (int copy = 2; taken(instrument.name); ++copy)
        instrument.name = QStringLiteral("%1, as tuned %2").arg(shown.name).arg(copy);
    const double scale = std::pow(10.0, decimals);
    for (int k = 0; k < shown.rows.size(); ++k) {
        QList<int> row;
        QList<double> offsets;
        for (int c = 0; c < shown.rows[k].size(); ++c) {
            // Transposing past either end gives the end note, so the index stays within the
            // frequency table.
            const int note = std::clamp(transpose + shown.rows[k][c], 0, int(music.frequencies.size()) - 1);
            row.append(note);
            // Rounded as written, so the copy kept in this run and the file agree.
            offsets.append(std::round(music.centsFromEqual(note, shown.offset(k, c)) * scale) / scale);
        }
        instrument.rows.append(row);
        instrument.offsets.append(offsets);
    }
}

QString TunedInstrument::xml() const
{
    QString text = QStringLiteral("  <instrument name=\"%1\">\n").arg(instrument.name.toHtmlEscaped());
    for (int k = 0; k < instrument.rows.size(); ++k) {
        text += QStringLiteral("    <tr>");
        for (int c = 0; c < instrument.rows[k].size(); ++c)
            text += QStringLiteral("<td cents=\"%1\">%2</td>")
                        .arg(QString::number(instrument.offset(k, c), 'f', decimals),
                             music.noteName(instrument.rows[k][c]));
        text += QStringLiteral("</tr>\n");
    }
    return text + QStringLiteral("  </instrument>\n");
}
