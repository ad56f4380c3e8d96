// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HEARDPITCH_H
#define HEARDPITCH_H

#include "pitchfinder.h"

#include <array>

// The pitch heard over about the last second: each block's pitch from the
// finder, kept for a second, and their mean once they agree.
class HeardPitch
{
public:
    // Finds the block's pitch and keeps it; true if the block had one.
    bool addBlock(const float *samples, unsigned long frames, double sampleRate);
    void forget();
    void lostBlock() { finder.forget(); }
    bool lowerOctave() const { return false; }
    // Hz, or 0 while the last second holds no steady pitch.
    double frequency() const;

private:
    static constexpr int capacity = 32;   // blocks kept: a second at up to 32 a second

    PitchFinder finder;
    std::array<PitchFinder::Pitch, capacity> pitches{};
    int newest = -1;
    int count = 0;                        // blocks kept, up to capacity
    double blocksPerSecond = 0;
};

#endif
