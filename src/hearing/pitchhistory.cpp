// SPDX-License-Identifier: GPL-3.0-or-later
#include "pitchhistory.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr double sameNoteCents = 30;   // pitches this close to the second's median are one note
constexpr double shortLived = 1500;    // Hz: a piano's strings above die away within half a second
constexpr double centsPerLog = 1200 / 0.69314718055994530942;
}

bool PitchHistory::addBlock(const float *samples, unsigned long frames, double sampleRate)
{
    const double rate = sampleRate / double(frames);
    if (rate != blocksPerSecond) {
        blocksPerSecond = rate;
        pitches.clear();
    }
    const PitchFinder::Pitch pitch = finder.addBlock(samples, frames, sampleRate);
    if (pitch.judged)
        pitches.add(pitch);
    current = judge();
    return pitch.found;
}

void PitchHistory::forget()
{
    finder.forget();
    pitches.clear();
    current = judge();
}

void PitchHistory::lostBlock()
{
    finder.lostBlock();
}

double PitchHistory::frequency() const
{
    return heard().frequency;
}

bool PitchHistory::lowerOctave() const
{
    return heard().lowerOctave;
}

double PitchHistory::newest() const
{
    if (pitches.size() < 2 || !pitches[0].found || !pitches[1].found)
        return 0;
    const double apart = std::abs(std::log(pitches[0].frequency / pitches[1].frequency)) * centsPerLog;
    return apart <= sameNoteCents ? pitches[0].frequency : 0;
}

// The pitches of the last second that lie near their median, so a new string
// plucked or a skip in the input cannot pull it, averaged in cents. None
// unless they fill at least half the second (a third, high up) and the
// sound goes on: one of the last two blocks has a pitch.
PitchHistory::Heard PitchHistory::judge() const
{
    const int window = std::isfinite(blocksPerSecond) && blocksPerSecond > 0
        ? std::clamp(int(std::ceil(blocksPerSecond)), 2, capacity) : capacity;
    // Half a second of pitch is enough, whether or not a whole second has
    // been heard; and high up, where a piano's note dies within half a
    // second, a third of one.
    const int kept = std::min(window, int(pitches.size()));
    if (kept < 2 || !(pitches[0].found || pitches[1].found))
        return {};
    std::array<double, capacity> logs;
    int found = 0;
    for (int age = 0; age < kept; ++age) {
        if (pitches[age].found)
            logs[found++] = std::log(pitches[age].frequency);
    }
    if (3 * found < window)
        return {};
    const double middle = median(logs.data(), found);
    const int least = std::exp(middle) > shortLived ? (window + 2) / 3 : (window + 1) / 2;
    double sum = 0;
    int near = 0;
    int lower = 0;
    for (int age = 0; age < kept; ++age) {
        const PitchFinder::Pitch &pitch = pitches[age];
        const double log = pitch.found ? std::log(pitch.frequency) : 0;
        if (pitch.found && std::abs(log - middle) * centsPerLog <= sameNoteCents) {
            sum += log;
            ++near;
            lower += pitch.lowerOctave;
        }
    }
    if (near < least)
        return {};
    return {std::exp(sum / near), 2 * lower > near};
}
