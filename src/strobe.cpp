#include "strobe.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int minimumSide = 64;

// Scratch tallies for one addAudio call. Every strobe lives on the GUI thread
// and analyses one block at a time, so all of them can share these.
int aboveCounts[Strobe::sectorCount];
int belowCounts[Strobe::sectorCount];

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

Strobe::Strobe(QWidget *parent)
    : QWidget(parent)
{
    levels.fill(0.5f);
    setMinimumSize(minimumSide, minimumSide);
}

void Strobe::setNoteFrequency(float frequency)
{
    if (frequency == noteFrequency)
        return;
    noteFrequency = frequency;
    update();
}

void Strobe::setNoteName(const QString &name)
{
    if (name == noteName)
        return;
    noteName = name;
    update();
}

void Strobe::setContrast(float newContrast)
{
    // Written so that NaN, which compares false, becomes 0: every positive
    // sample then counts as strong and the disc still shows the pitch, where
    // 1 would leave it dark.
    newContrast = newContrast >= 0 ? std::min(newContrast, 1.0f) : 0.0f;
    if (newContrast == contrast)
        return;
    contrast = newContrast;
}

void Strobe::addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak)
{
    if (!isVisible())
        return;
    std::fill(std::begin(aboveCounts), std::end(aboveCounts), 0);
    std::fill(std::begin(belowCounts), std::end(belowCounts), 0);
    const float threshold = peak * contrast;
    const float step = cycleStep(sampleRate, noteFrequency);
    // With 0 <= phase < 1 and 0 <= step < 1 the phase stays in range, and so
    // does the sector; a phase set from outside is brought back first.
    if (!(phase >= 0 && phase < 1))
        phase = 0;
    for (unsigned long i = 0; i < framesPerBuffer; ++i) {
        const int sector = int(phase * sectorCount);
        if (buffer[i] > threshold)   // NaN never compares greater, so it counts as weak
            ++aboveCounts[sector];
        else
            ++belowCounts[sector];
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    for (int s = 0; s < sectorCount; ++s) {
        const int heard = aboveCounts[s] + belowCounts[s];
        // A sector the oscillator never reached in this block keeps its level:
        // no information is not darkness.
        if (heard > 0)
            levels[s] = float(aboveCounts[s]) / float(heard);
    }
    update();
}

void Strobe::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    disc.draw(painter, size(), levels, noteName);
}
