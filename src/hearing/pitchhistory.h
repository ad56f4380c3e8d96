// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PITCHHISTORY_H
#define PITCHHISTORY_H

#include "pitchfinder.h"
#include "recent.h"

// The pitch heard over about the last second: each block's pitch from the
// finder, kept for a second, and their mean once they agree. Only blocks the
// finder judged are kept, so the second it refills its history after a gap
// neither thins the pitches kept nor counts as silence.
class PitchHistory
{
public:
    // Finds the block's pitch and keeps it; true if the block had one.
    bool addBlock(const float *samples, unsigned long frames, double sampleRate);
    void forget();
    // The next block does not follow the last one; the pitches kept stay.
    void lostBlock();
    // Hz, or 0 while the last second holds no steady pitch.
    double frequency() const;
    // Most of the pitches behind frequency() showed a partial of the octave
    // below, too weak for the finder to take: the string may be that octave.
    bool lowerOctave() const;
    // Both at once, worked out once a block.
    struct Heard
    {
        double frequency = 0;   // Hz, or 0 for none
        bool lowerOctave = false;
    };
    Heard heard() const { return current; }
    // Hz of the pitch the last two blocks agree on, within the cents of one
    // note, or 0: what sounds now, before a second of it is heard.
    double newest() const;

private:
    static constexpr int capacity = 32;   // blocks kept: a second at up to 32 a second

    Heard judge() const;   // from the pitches kept: one pass over the second

    PitchFinder finder;
    Recent<PitchFinder::Pitch, capacity> pitches;
    double blocksPerSecond = 0;
    Heard current;   // judge() since the pitches kept last changed
};

#endif
