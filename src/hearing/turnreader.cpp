// SPDX-License-Identifier: GPL-3.0-or-later
#include "turnreader.h"

#include "pi.h"

#include <algorithm>
#include <cmath>

namespace {
using Pattern = std::array<float, TurnReader::sectorCount>;
using Wave = std::complex<float>;

constexpr float halvesAgree = 0.25f;   // cycles of the wave the halves may differ by from the whole block
constexpr float steadyTurns = 0.02f;   // turns per block a block may stray from the median and count as steady
constexpr float leastDepth = 0.15f;    // a shallower wave is too close to noise to follow
constexpr float leastSteadyShare = 0.75f;

// cos and sin of k (s + 1/2) / 24 turns, for waves of k = 1 to 4 lobes: the
// angle of sector s's middle.
struct WaveTable
{
    float cosine[TurnReader::waveCount][TurnReader::sectorCount];
    float sine[TurnReader::waveCount][TurnReader::sectorCount];
};

const WaveTable table = [] {
    WaveTable t{};
    for (int k = 0; k < TurnReader::waveCount; ++k) {
        for (int s = 0; s < TurnReader::sectorCount; ++s) {
            const double angle = 2 * pi * (k + 1) * (s + 0.5) / TurnReader::sectorCount;
            t.cosine[k][s] = float(std::cos(angle));
            t.sine[k][s] = float(std::sin(angle));
        }
    }
    return t;
}();

// Each sector's share of strong samples; false if a sector heard none.
bool shares(const int *above, const int *below, Pattern &levels)
{
    for (int s = 0; s < TurnReader::sectorCount; ++s) {
        const int heard = above[s] + below[s];
        if (heard <= 0)
            return false;
        levels[s] = float(above[s]) / float(heard);
    }
    return true;
}

Wave wave(const Pattern &levels, int k)
{
    float re = 0;
    float im = 0;
    for (int s = 0; s < TurnReader::sectorCount; ++s) {
        re += levels[s] * table.cosine[k][s];
        im += levels[s] * table.sine[k][s];
    }
    return {re, im};
}

// How far a wave turned from `from` to `to`, in its own cycles, -1/2 to 1/2.
float cyclesBetween(Wave from, Wave to)
{
    const float re = to.real() * from.real() + to.imag() * from.imag();
    const float im = to.imag() * from.real() - to.real() * from.imag();
    return float(std::atan2(im, re) / (2 * pi));
}
}

void TurnReader::forget()
{
    history.clear();
    havePrevious = false;
}

void TurnReader::addBlock(const Tallies &tallies, double blocksPerSecond)
{
    if (blocksPerSecond != rate) {
        forget();
        rate = blocksPerSecond;
    }
    Pattern whole;
    Pattern first;
    Pattern second;
    int secondAbove[sectorCount];
    int secondBelow[sectorCount];
    for (int s = 0; s < sectorCount; ++s) {
        secondAbove[s] = tallies.above[s] - tallies.firstAbove[s];
        secondBelow[s] = tallies.below[s] - tallies.firstBelow[s];
    }
    float total = 0;
    if (shares(tallies.above, tallies.below, whole)) {
        for (float level : whole)
            total += level;
    }
    // A block with no strong sample anywhere (silence, or a level below the
    // threshold) tells nothing of the turning: it is unheard, not still.
    if (!(total > 0) || !shares(tallies.firstAbove, tallies.firstBelow, first)
        || !shares(secondAbove, secondBelow, second)) {
        havePrevious = false;
        history.add(Turns());
        return;
    }

    std::array<Wave, waveCount> waves;
    Turns turns;
    for (int k = 0; k < waveCount; ++k) {
        waves[k] = wave(whole, k);
        if (!havePrevious || std::norm(previousWaves[k]) == 0 || std::norm(waves[k]) == 0)
            continue;
        const int lobes = k + 1;
        // The wave turns by `step` of its cycles per block, which is only known
        // to a whole cycle. Between the halves, half a block apart, it turns
        // half as far, known to a whole cycle too: the two agree only when the
        // block's step is the true one, not one a whole cycle off.
        const float step = cyclesBetween(previousWaves[k], waves[k]);
        const float halfStep = cyclesBetween(wave(first, k), wave(second, k));
        turns[k].turns = step / float(lobes);
        turns[k].depth = std::abs(waves[k]) / total;
        turns[k].trusted = std::abs(2 * halfStep - step) < halvesAgree;
    }
    previousWaves = waves;
    havePrevious = true;
    history.add(turns);
}

TurnReader::Reading TurnReader::reading(double noteFrequency, int lobes) const
{
    if (!(rate > 0 && std::isfinite(rate) && noteFrequency > 0 && std::isfinite(noteFrequency))
        || lobes < 1 || lobes > waveCount)
        return {};
    const int window = std::clamp(int(std::lround(rate)), 2, capacity);   // about a second
    if (history.size() < window)
        return {};
    const int k = lobes - 1;
    auto turnAt = [&](int age) -> const Turn & { return history[age][k]; };

    std::array<float, capacity> turns;
    int trusted = 0;
    for (int i = 0; i < window; ++i) {
        if (turnAt(i).trusted)
            turns[trusted++] = turnAt(i).turns;
    }
    if (trusted < leastSteadyShare * window)
        return {};
    // The median, so that a block jolted by a skip in the input cannot pull the mean.
    const float middle = median(turns.data(), trusted);

    int steady = 0;
    double turnSum = 0;
    double depthSum = 0;
    for (int i = 0; i < window; ++i) {
        const Turn &turn = turnAt(i);
        if (turn.trusted && std::abs(turn.turns - middle) <= steadyTurns && turn.depth >= leastDepth) {
            ++steady;
            turnSum += turn.turns;
            depthSum += turn.depth;
        }
    }
    const double steadyShare = double(steady) / window;
    if (steadyShare < leastSteadyShare)
        return {};

    Reading result;
    // A pattern turning towards higher sectors is flat: the oscillator outruns the signal.
    result.hertz = -turnSum / steady * rate;
    result.heard = noteFrequency + result.hertz;
    if (!(result.heard > 0))
        return {};
    result.cents = 1200 * std::log2(result.heard / noteFrequency);
    result.clarity = std::min(depthSum / steady, 1.0) * steadyShare;
    result.clear = true;
    return result;
}
