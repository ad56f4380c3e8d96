// SPDX-License-Identifier: GPL-3.0-or-later
#include "discoscillator.h"

#include <algorithm>
#include <cmath>

namespace {
// Every oscillator lives on the GUI thread and walks one block at a time, so
// those that walk a block alone share one bank, its room made before any block.
DiscBank lone = [] {
    DiscBank bank;
    bank.reserve(1);
    return bank;
}();

// The share of an oscillator cycle that passes per sample, always in 0 <= step < 1.
// A note at or above the sample rate aliases to its remainder, and a nonsensical
// frequency or rate stands still, so the sector index can never leave 0..23.
float cycleStep(float sampleRate, float noteFrequency)
{
    const double step = 1.0 / (double(sampleRate) / double(noteFrequency));
    if (!std::isfinite(step))
        return 0;
    const float wrapped = float(step - std::floor(step));
    return wrapped < 1.0f ? wrapped : 0.0f;
}
}

DiscOscillator::DiscOscillator(QObject *parent)
    : QObject(parent)
{
    levels.fill(0.5f);
}

void DiscOscillator::setShown(bool isShown)
{
    shown = isShown;
}

void DiscOscillator::setNoteFrequency(float frequency)
{
    if (frequency == noteFrequency)
        return;
    noteFrequency = frequency;
    reader.forget();
}

void DiscOscillator::setContrast(float newContrast)
{
    // Written so that NaN, which compares false, becomes 0: every positive
    // sample then counts as strong and the disc still shows the pitch, where
    // 1 would leave it dark.
    newContrast = newContrast >= 0 ? std::min(newContrast, 1.0f) : 0.0f;
    if (newContrast == contrast)
        return;
    contrast = newContrast;
    reader.forget();   // the pattern takes a new shape
}

void DiscOscillator::setMarked(bool isMarked)
{
    if (isMarked == marked)
        return;
    marked = isMarked;
    emit markedChanged();
}

void DiscOscillator::addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak)
{
    DiscBank::Disc start;
    if (!startBlock(sampleRate, peak, start))
        return;
    lone.clear();
    lone.add(start);
    lone.analyse(buffer, framesPerBuffer);
    finishBlock(lone.tallies(0), lone.phase(0), framesPerBuffer, sampleRate);
}

bool DiscOscillator::startBlock(float sampleRate, float peak, DiscBank::Disc &start)
{
    if (!shown) {
        reader.forget();
        return false;
    }
    // With 0 <= phase < 1 and 0 <= step < 1 the phase stays in range, and so
    // does the sector; a phase set from outside is brought back first.
    if (!(phase >= 0 && phase < 1))
        phase = 0;
    start.phase = phase;
    start.step = cycleStep(sampleRate, noteFrequency);
    start.threshold = peak * contrast;
    return true;
}

void DiscOscillator::finishBlock(const TurnReader::Tallies &heard, float endPhase, unsigned long framesPerBuffer,
                                 float sampleRate)
{
    phase = endPhase;
    const Levels before = levels;
    for (int s = 0; s < sectorCount; ++s) {
        const int count = heard.above[s] + heard.below[s];
        // A sector the oscillator never reached in this block keeps its level:
        // no information is not darkness.
        if (count > 0)
            levels[s] = float(heard.above[s]) / float(count);
    }
    reader.addBlock(heard, double(sampleRate) / double(framesPerBuffer));
    emit blockTaken(before);
}

TurnReader::Reading DiscOscillator::reading(int lobes) const
{
    if (!shown)
        return {};
    return reader.reading(noteFrequency, lobes);
}

void DiscOscillator::describe(const TurnReader::Reading &shownReading)
{
    emit described(shownReading);
}

void DiscOscillator::forgetTurning()
{
    reader.forget();
}

void DiscOscillator::forgetReading()
{
    reader.forget();
    emit described({});
}

void DiscOscillator::blank()
{
    if (std::all_of(levels.begin(), levels.end(), [](float level) { return level == 0.5f; }))
        return;
    levels.fill(0.5f);
    emit blanked();
}
