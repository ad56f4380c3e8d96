// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NOTENAME_H
#define NOTENAME_H

#include <QString>
#include <QStringList>

// Note names and numbers: pitch class + 12 × octave, C0 = 0, A4 = 57, B9 = 119.
// Every text reads as some note, so a misspelt name never fails.
class NoteName
{
public:
    static constexpr int octaveCount = 10;
    static constexpr int semitonesPerOctave = 12;
    static constexpr int noteCount = octaveCount * semitonesPerOctave;

    static const QStringList &pitchClasses();   // index = pitch class, 0 is C
    // A letter, an optional # or b, an octave digit; an empty text is C4.
    static int number(const char *text);
    static QString of(int note);                // "A4"; a negative note is C0
};

#endif
