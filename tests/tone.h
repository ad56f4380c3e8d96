// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TONE_H
#define TONE_H

#include "pi.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

// A synthesized tone, block after block: partials of the given amplitudes
// (the first is the fundamental), optionally stretched as a stiff string's
// are (the n-th at n f sqrt(1 + B n^2)) and optionally with a slow vibrato.
// Partials at or above half the sample rate are left out, as a sound card's
// filter leaves them out.
class Tone
{
public:
    Tone(double hertz, QList<double> partials, double sampleRate = 22050, unsigned long frames = 2048)
        : hertz(hertz), partials(partials), sampleRate(sampleRate), block(frames)
    {
        phases.assign(partials.size(), 0.0);
    }

    Tone &stretched(double inharmonicity) { stretch = inharmonicity; return *this; }
    Tone &vibrato(double cents, double seconds) { vibratoCents = cents; vibratoSeconds = seconds; return *this; }
    void glide(double hertzPerBlock) { hertz += hertzPerBlock; }

    const std::vector<float> &next()
    {
        for (float &sample : block) {
            const double swing = vibratoSeconds > 0
                ? std::pow(2.0, vibratoCents / 1200 * std::sin(2 * pi * time / vibratoSeconds)) : 1.0;
            double value = 0;
            for (int p = 0; p < partials.size(); ++p) {
                const int n = p + 1;
                const double step = n * hertz * swing * std::sqrt(1 + stretch * n * n) / sampleRate;
                if (step >= 0.5)
                    continue;
                value += partials[p] * std::sin(2 * pi * phases[p]);
                phases[p] = std::fmod(phases[p] + step, 1.0);
            }
            sample = float(value);
            time += 1 / sampleRate;
        }
        return block;
    }
    float peak() const
    {
        float highest = 0;
        for (float sample : block)
            highest = std::max(highest, sample);
        return highest;
    }
    double rate() const { return sampleRate; }

private:
    double hertz;
    QList<double> partials;
    double sampleRate;
    std::vector<float> block;
    std::vector<double> phases;   // of each partial, in cycles
    double stretch = 0;
    double vibratoCents = 0;
    double vibratoSeconds = 0;
    double time = 0;              // seconds since the tone began
};

#endif
