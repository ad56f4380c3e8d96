// SPDX-License-Identifier: GPL-3.0-or-later
#include "notename.h"

#include <algorithm>

namespace {
int pitchOfLetter(char letter)
{
    switch (letter) {
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return 0;   // C, and anything that is not a note letter
    }
}
}

const QStringList &NoteName::pitchClasses()
{
    static const QStringList names = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return names;
}

int NoteName::number(const char *text)
{
    int pitch = 0;
    int octave = 4;
    if (text[0] == '\0')
        return 48;
    pitch = pitchOfLetter(text[0]);
    const char *next = text + 1;
    if (*next == '#') {
        ++pitch;
        ++next;
    } else if (*next == 'b') {
        --pitch;
        ++next;
    }
    if (*next >= '0' && *next <= '9')
        octave = *next - '0';
    // Accidentals wrap inside the octave number: Cb4 is the B of octave 4, B#4 is C4.
    return (pitch + semitonesPerOctave) % semitonesPerOctave
         + (octave + octaveCount) % octaveCount * semitonesPerOctave;
}

QString NoteName::of(int note)
{
    note = std::max(note, 0);
    return QStringLiteral("%1%2").arg(pitchClasses()[note % semitonesPerOctave]).arg(note / semitonesPerOctave);
}
