// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TURNREADER_H
#define TURNREADER_H

#include "recent.h"

#include <array>
#include <complex>

// Reads a disc's turning from its sector tallies, block after block: for each
// of the pattern's first four waves (k lobes, made by the partial k times the
// disc's note), how far it turned since the block before, which over about a
// second gives how far that partial is from k times the note. It gives no
// reading rather than a wrong one.
class TurnReader
{
public:
    static constexpr int sectorCount = 24;
    static constexpr int waveCount = 4;   // waves of 1 to 4 lobes

    // One block's count of strong and weak samples per sector, for the whole
    // block and for its first half.
    struct Tallies
    {
        int above[sectorCount];
        int below[sectorCount];
        int firstAbove[sectorCount];
        int firstBelow[sectorCount];
    };

    struct Reading
    {
        bool clear = false;    // without it the other fields mean nothing
        double hertz = 0;      // how far the heard partial, divided by the lobes, is from the note; + when sharp
        double cents = 0;
        double heard = 0;      // Hz, the note plus the difference
        double clarity = 0;    // 0 to 1: the wave's depth, times the share of steady blocks
    };

    // Forgets every block: the next reading needs a new second of them.
    void forget();
    void addBlock(const Tallies &tallies, double blocksPerSecond);
    // The reading of the wave of `lobes` lobes (1 to 4) over about the last second.
    Reading reading(double noteFrequency, int lobes) const;

private:
    struct Turn
    {
        float turns = 0;        // turns of the pattern since the block before, + towards higher sectors
        float depth = 0;        // the wave's amplitude as a share of the mean level, 0 to 1
        bool trusted = false;   // every sector heard, both blocks lit, and the block's halves agree
    };
    using Turns = std::array<Turn, waveCount>;   // one block's turn of each wave
    static constexpr int capacity = 32;          // blocks kept: a second at up to 32 blocks a second

    Recent<Turns, capacity> history;
    std::array<std::complex<float>, waveCount> previousWaves{};
    bool havePrevious = false;
    double rate = 0;                 // blocks per second of the blocks kept
};

#endif
