// SPDX-License-Identifier: GPL-3.0-or-later
#include "heardpitch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr double sameNoteCents = 30;   // pitches this close to the second's median are one note
constexpr double centsPerLog = 1200 / 0.69314718055994530942;
}

bool HeardPitch::addBlock(const float *samples, unsigned long frames, double sampleRate)
{
    const double rate = sampleRate / double(frames);
    if (rate != blocksPerSecond) {
        blocksPerSecond = rate;
        pitches.clear();
    }
    const PitchFinder::Pitch pitch = finder.addBlock(samples, frames, sampleRate);
    if (pitch.judged)
        pitches.add(pitch);
    return pitch.found;
}

void HeardPitch::forget()
{
    finder.forget();
    pitches.clear();
}

void HeardPitch::lostBlock()
{
    finder.lostBlock();
}

double HeardPitch::frequency() const
{
    return heard().frequency;
}

bool HeardPitch::lowerOctave() const
{
    return heard().lowerOctave;
}

// The pitches of the last second that lie near their median, so a new string
// plucked or a skip in the input cannot pull it, averaged in cents. None
// unless they fill at least half the second and the sound goes on: one of
// the last two blocks has a pitch.
HeardPitch::Heard HeardPitch::heard() const
{
    const int window = std::isfinite(blocksPerSecond) && blocksPerSecond > 0
        ? std::clamp(int(std::ceil(blocksPerSecond)), 2, capacity) : capacity;
    if (pitches.size() < window || !(pitches[0].found || pitches[1].found))
        return {};
    std::array<double, capacity> logs;
    int found = 0;
    for (int age = 0; age < window; ++age) {
        if (pitches[age].found)
            logs[found++] = std::log(pitches[age].frequency);
    }
    if (2 * found < window)
        return {};
    const double middle = median(logs.data(), found);
    double sum = 0;
    int near = 0;
    int lower = 0;
    for (int age = 0; age < window; ++age) {
        const PitchFinder::Pitch &pitch = pitches[age];
        const double log = pitch.found ? std::log(pitch.frequency) : 0;
        if (pitch.found && std::abs(log - middle) * centsPerLog <= sameNoteCents) {
            sum += log;
            ++near;
            lower += pitch.lowerOctave;
        }
    }
    if (2 * near < window)
        return {};
    return {std::exp(sum / near), 2 * lower > near};
}
