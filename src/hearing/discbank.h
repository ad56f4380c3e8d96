// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCBANK_H
#define DISCBANK_H

#include "turnreader.h"

#include <vector>

// One block's analysis for all the shown discs at once. The oscillators of
// eight discs step side by side in vector lanes, each lane doing the float
// operations of a disc's own loop in the same order, so every tally and every
// phase comes out bit for bit as if each disc had walked the block alone.
class DiscBank
{
public:
    // Where one disc's oscillator starts the block, and what counts as strong.
    struct Disc
    {
        float phase = 0;       // 0 <= phase < 1
        float step = 0;        // share of a cycle that passes per sample, 0 <= step < 1
        float threshold = 0;   // a sample above it is strong; NaN never is
    };

    // Empties the bank for the next block; its memory stays for the blocks after.
    void clear();
    // Room for `count` discs, so that blocks for no more of them allocate nothing.
    void reserve(int count);
    // Returns the disc's place in the bank.
    int add(const Disc &disc);
    int size() const;
    void analyse(const float *samples, unsigned long count);
    // After analyse(): the disc's tallies, and its phase at the end of the block.
    const TurnReader::Tallies &tallies(int disc) const;
    float phase(int disc) const;

private:
    void analyseLanes(int first, const float *samples, unsigned long count);

    std::vector<Disc> discs;
    std::vector<TurnReader::Tallies> heard;
    std::vector<float> endPhases;
};

#endif
