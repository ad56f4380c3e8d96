// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INSTRUMENT_H
#define INSTRUMENT_H

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

// One instrument of the catalogue: a table of note numbers, one row per string group.
struct Instrument
{
    QString name;
    QList<QList<int>> rows;
    // Cents each note's target lies from its pitch in the temperament, same
    // shape as rows where the file gave any; a note without an entry is 0.
    QList<QList<double>> offsets;
    // The notes whose text is no note name, by cell (x the column, y the row),
    // with the text as written; their place in rows holds what that text parses to.
    QHash<QPoint, QString> unreadable;

    double offset(int row, int column) const;
};

#endif
