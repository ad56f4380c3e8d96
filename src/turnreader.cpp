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
    count = 0;
    newest = -1;
    havePrevious = false;
}

void TurnReader::keep(const Turn &turn)
{
    newest = (newest + 1) % capacity;
    history[newest] = turn;
    count = std::min(count + 1, capacity);
}

void TurnReader::addBlock(const int *above, const int *below, const int *firstAbove, const int *firstBelow,
                          double blocksPerSecond)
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
        secondAbove[s] = above[s] - firstAbove[s];
        secondBelow[s] = below[s] - firstBelow[s];
    }
    if (!shares(above, below, whole) || !shares(firstAbove, firstBelow, first)
        || !shares(secondAbove, secondBelow, second)) {
        havePrevious = false;
        keep(Turn());
        return;
    }

    std::array<Wave, waveCount> waves;
    int strongest = 0;
    for (int k = 0; k < waveCount; ++k) {
        waves[k] = wave(whole, k);
        if (std::norm(waves[k]) > std::norm(waves[strongest]))
            strongest = k;
    }
    float total = 0;
    for (float level : whole)
        total += level;

    Turn turn;
    if (havePrevious && total > 0) {
        const int lobes = strongest + 1;
        // The wave turns by `step` of its cycles per block, which is only known
        // to a whole cycle. Between the halves, half a block apart, it turns
        // half as far, known to a whole cycle too: the two agree only when the
        // block's step is the true one, not one a whole cycle off.
        const float step = cyclesBetween(previousWaves[strongest], waves[strongest]);
        const float halfStep = cyclesBetween(wave(first, strongest), wave(second, strongest));
        turn.turns = step / float(lobes);
        turn.depth = std::abs(waves[strongest]) / total;
        turn.trusted = std::abs(2 * halfStep - step) < halvesAgree;
    }
    previousWaves = waves;
    havePrevious = true;
    keep(turn);
}

TurnReader::Reading TurnReader::reading(double noteFrequency) const
{
    if (!(rate > 0 && std::isfinite(rate) && noteFrequency > 0 && std::isfinite(noteFrequency)))
        return {};
    const int window = std::clamp(int(std::lround(rate)), 2, capacity);   // about a second
    if (count < window)
        return {};

    std::array<float, capacity> turns;
    int trusted = 0;
    for (int i = 0; i < window; ++i) {
        const Turn &turn = history[(newest - i + capacity) % capacity];
        if (turn.trusted)
            turns[trusted++] = turn.turns;
    }
    if (trusted < leastSteadyShare * window)
        return {};
    // The median, so that a block jolted by a skip in the input cannot pull the mean.
    std::nth_element(turns.begin(), turns.begin() + trusted / 2, turns.begin() + trusted);
    const float median = turns[trusted / 2];

    int steady = 0;
    double turnSum = 0;
    double depthSum = 0;
    for (int i = 0; i < window; ++i) {
        const Turn &turn = history[(newest - i + capacity) % capacity];
        if (turn.trusted && std::abs(turn.turns - median) <= steadyTurns && turn.depth >= leastDepth) {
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
    result.clarity = depthSum / steady * steadyShare;
    result.clear = true;
    return result;
}
