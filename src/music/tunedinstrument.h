// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TUNEDINSTRUMENT_H
#define TUNEDINSTRUMENT_H

#include "music.h"

// The targets an instrument shows, kept as an instrument of their own: the
// same table of notes (transposed as shown), each note's cents from equal
// temperament on it as the catalogue keeps them, so it gives the same targets
// in equal temperament, later or on another machine.
class TunedInstrument
{
public:
    TunedInstrument(const Music &music, const Instrument &shown, int transpose);

    Instrument instrument;   // named "<shown>, as tuned"
};

#endif
