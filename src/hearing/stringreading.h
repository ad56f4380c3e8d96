// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRINGREADING_H
#define STRINGREADING_H

#include <QString>

// One string of a strum as the line lists it.
struct StringReading
{
    QString name;        // the disc's note name
    double cents = 0;    // of its fundamental from the disc's target; + when sharp
};

#endif
