// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SHOWNDISC_H
#define SHOWNDISC_H

#include <QPoint>
#include <QString>

// One disc of the panel as the window shows it.
struct ShownDisc
{
    QPoint cell;                // x the column, y the row of the instrument's table
    int note = 0;               // transposed, within the frequency table
    QString name;               // "E2"
    float discFrequency = 0;    // Hz its oscillator runs at
    double target = 0;          // Hz the note is tuned to
    int partial = 1;            // the partial the disc is tuned on; in the stretched temperament a low one
    double centsFromEqual = 0;  // of its target
    bool readable = true;       // false: the cell's text is no note name, and it hears nothing
    QString written;            // the cell's text, for one that is not readable
};

#endif
