// SPDX-License-Identifier: GPL-3.0-or-later
#include "heardpitch.h"

#include <algorithm>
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
        count = 0;
    }
    const PitchFinder::Pitch pitch = finder.addBlock(samples, frames, sampleRate);
    newest = (newest + 1) % capacity;
    pitches[newest] = pitch;
    count = std::min(count + 1, capacity);
    return pitch.found;
}

void HeardPitch::forget()
{
    finder.forget();
    count = 0;
    newest = -1;
}

// The pitches of the last second that lie near their median, so a new string
// plucked or a skip in the input cannot pull it, averaged in cents. None
// unless they fill at least half the second and the sound goes on: one of
// the last two blocks has a pitch.
double HeardPitch::frequency() const
{
    const int window = std::isfinite(blocksPerSecond) && blocksPerSecond > 0
        ? std::clamp(int(std::ceil(blocksPerSecond)), 2, capacity) : capacity;
    if (count < window || !(pitches[newest].found || pitches[(newest - 1 + capacity) % capacity].found))
        return 0;
    std::array<double, capacity> logs;
    int found = 0;
    for (int i = 0; i < window; ++i) {
        const PitchFinder::Pitch &pitch = pitches[(newest - i + capacity) % capacity];
        if (pitch.found)
            logs[found++] = std::log(pitch.frequency);
    }
    if (2 * found < window)
        return 0;
    std::nth_element(logs.begin(), logs.begin() + found / 2, logs.begin() + found);
    const double median = logs[found / 2];
    double sum = 0;
    int near = 0;
    for (int i = 0; i < found; ++i) {
        if (std::abs(logs[i] - median) * centsPerLog <= sameNoteCents) {
            sum += logs[i];
            ++near;
        }
    }
    return 2 * near < window ? 0 : std::exp(sum / near);
}
