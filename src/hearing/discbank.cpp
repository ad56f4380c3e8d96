// SPDX-License-Identifier: GPL-3.0-or-later
#include "discbank.h"

#include <algorithm>

namespace {
// GCC's generic vectors of four, which become SSE registers on any x86-64
// (wider ones are split clumsily there); two of them side by side keep two
// independent chains of additions in flight.
typedef float Floats __attribute__((vector_size(4 * sizeof(float))));
typedef int Ints __attribute__((vector_size(4 * sizeof(int))));
constexpr int vectors = 2;
constexpr int lanes = 4 * vectors;
constexpr int sectors = TurnReader::sectorCount;
// Each lane's weak samples per sector, then its strong ones.
constexpr int countsPerLane = 2 * sectors;

struct Lanes
{
    Floats phase[vectors];
    Floats step[vectors];
    Floats threshold[vectors];
    int counts[lanes * countsPerLane];
};

// The same chain as a disc's walk alone, lane by lane: the sector is the
// truncated float product, and the phase wraps by one float subtraction.
void walk(Lanes &group, const float *samples, unsigned long count)
{
    const Ints laneStart[vectors] = {{0, countsPerLane, 2 * countsPerLane, 3 * countsPerLane},
                                     {4 * countsPerLane, 5 * countsPerLane, 6 * countsPerLane, 7 * countsPerLane}};
    // Locals, so they stay in registers rather than beside the counts in memory.
    Floats position[vectors] = {group.phase[0], group.phase[1]};
    const Floats step[vectors] = {group.step[0], group.step[1]};
    const Floats threshold[vectors] = {group.threshold[0], group.threshold[1]};
    int *counts = group.counts;
    for (unsigned long i = 0; i < count; ++i) {
        const Floats sample = {samples[i], samples[i], samples[i], samples[i]};
#pragma GCC unroll 2
        for (int v = 0; v < vectors; ++v) {
            const Ints sector = __builtin_convertvector(position[v] * float(sectors), Ints);
            const Ints strong = sample > threshold[v];   // all ones or zero; NaN is weak
            const Ints at = laneStart[v] + sector + (strong & sectors);
            ++counts[at[0]];
            ++counts[at[1]];
            ++counts[at[2]];
            ++counts[at[3]];
            position[v] += step[v];
            position[v] = position[v] >= 1.0f ? position[v] - 1.0f : position[v];
        }
    }
    group.phase[0] = position[0];
    group.phase[1] = position[1];
}
}

void DiscBank::clear()
{
    discs.clear();
}

void DiscBank::reserve(int count)
{
    const auto room = static_cast<size_t>(count);
    discs.reserve(room);
    heard.reserve(room);
    endPhases.reserve(room);
}

int DiscBank::add(const Disc &disc)
{
    discs.push_back(disc);
    return int(discs.size()) - 1;
}

int DiscBank::size() const
{
    return int(discs.size());
}

void DiscBank::analyse(const float *samples, unsigned long count)
{
    heard.resize(discs.size());
    endPhases.resize(discs.size());
    for (int first = 0; first < size(); first += lanes)
        analyseLanes(first, samples, count);
}

void DiscBank::analyseLanes(int first, const float *samples, unsigned long count)
{
    const int used = std::min(lanes, size() - first);
    Lanes group{};   // lanes past the last disc stand still at phase 0
    for (int lane = 0; lane < used; ++lane) {
        const Disc &disc = discs[first + lane];
        group.phase[lane / 4][lane % 4] = disc.phase;
        group.step[lane / 4][lane % 4] = disc.step;
        group.threshold[lane / 4][lane % 4] = disc.threshold;
    }
    const unsigned long half = count / 2;
    walk(group, samples, half);
    for (int lane = 0; lane < used; ++lane) {
        const int *counts = group.counts + lane * countsPerLane;
        TurnReader::Tallies &tallies = heard[first + lane];
        std::copy(counts, counts + sectors, tallies.firstBelow);
        std::copy(counts + sectors, counts + countsPerLane, tallies.firstAbove);
    }
    walk(group, samples + half, count - half);
    for (int lane = 0; lane < used; ++lane) {
        const int *counts = group.counts + lane * countsPerLane;
        TurnReader::Tallies &tallies = heard[first + lane];
        std::copy(counts, counts + sectors, tallies.below);
        std::copy(counts + sectors, counts + countsPerLane, tallies.above);
        endPhases[first + lane] = group.phase[lane / 4][lane % 4];
    }
}

const TurnReader::Tallies &DiscBank::tallies(int disc) const
{
    return heard[disc];
}

float DiscBank::phase(int disc) const
{
    return endPhases[disc];
}
