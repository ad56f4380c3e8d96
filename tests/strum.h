// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRUM_H
#define STRUM_H

#include <QList>
#include <QRandomGenerator>

#include <cmath>
#include <vector>

// Strings plucked together, synthesized as stiff strings.
namespace Strum {

constexpr double twoPi = 6.283185307179586;

// The guitar's open strings at A4 = 440 Hz, worked out here: E2 A2 D3 G3 B3 E4.
inline QList<double> guitarTargets()
{
    QList<double> targets;
    for (int semitones : {-29, -24, -19, -14, -10, -5})
        targets.append(440 * std::pow(2, semitones / 12.0));
    return targets;
}

// Plucked stiff strings of the given targets and inharmonicities B: partials
// 1 to 8 at 1/n of the fundamental, the n-th at n f sqrt(1 + B n^2), dying
// away by 60 dB over three seconds, each from a phase of its own (partials at
// or above half the rate left out). `cents[i]` puts string i's fundamental,
// f sqrt(1 + B), that far from its target; NAN leaves it silent. Where
// `highest` is given, string i's partials above highest[i] sound at a
// fifth of their strength.
inline std::vector<float> strings(const QList<double> &targets, const QList<double> &stiffness,
                                  const QList<double> &cents, double seconds, double rate,
                                  const QList<int> &highest = {})
{
    std::vector<float> sound(std::size_t(seconds * rate), 0.0f);
    QRandomGenerator random(7);
    for (int i = 0; i < targets.size(); ++i) {
        if (std::isnan(cents[i]))
            continue;
        const double b = stiffness[i];
        const double f = targets[i] * std::pow(2, cents[i] / 1200) / std::sqrt(1 + b);
        for (int n = 1; n <= 8; ++n) {
            const double hertz = n * f * std::sqrt(1 + b * n * n);
            const double start = random.bounded(twoPi);
            if (hertz >= rate / 2)
                continue;
            const double strength = !highest.isEmpty() && n > highest[i] ? 0.02 : 0.1;
            for (std::size_t s = 0; s < sound.size(); ++s) {
                const double t = s / rate;
                sound[s] += float(strength / n * std::exp(-t * std::log(1000) / 3) * std::sin(twoPi * hertz * t + start));
            }
        }
    }
    return sound;
}

// The guitar's six strings, wound strings stiffer than plain ones.
inline std::vector<float> guitar(const QList<double> &cents, double seconds, double rate)
{
    return strings(guitarTargets(), {1e-4, 1e-4, 1e-4, 3e-5, 2.5e-5, 2e-5}, cents, seconds, rate);
}

}

#endif
