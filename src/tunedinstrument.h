// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TUNEDINSTRUMENT_H
#define TUNEDINSTRUMENT_H

#include "music.h"

#include <QString>

// The targets an instrument shows, kept as an instrument of their own: the
// same table of notes (transposed as shown), each note's cents from equal
// temperament written on it, so it gives the same targets in equal
// temperament, later or on another machine.
class TunedInstrument
{
public:
    TunedInstrument(const Music &music, const Instrument &shown, int transpose);

    // As it goes into a catalogue, one <instrument> element.
    QString xml() const;

    Instrument instrument;   // named "<shown>, as tuned", numbered where that name is taken

private:
    const Music &music;
};

#endif
