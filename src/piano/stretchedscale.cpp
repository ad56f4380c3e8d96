// SPDX-License-Identifier: GPL-3.0-or-later
#include "stretchedscale.h"

#include <cmath>

namespace {
constexpr int a3 = 37;
constexpr int a4 = 49;
constexpr int c3 = 28;
constexpr int c6 = 64;
constexpr int c2 = 16;
constexpr int octave = 12;
constexpr double centsPerOctave = 1200;
}

double StretchedScale::partial(int n, double stiffness)
{
    // Dividing by 1 + B makes partial 1 exactly 1. With B = 0 partial n is n; with B = 0.001 the
    // 2nd is about 2.003.
    return n * std::sqrt((1 + stiffness * n * n) / (1 + stiffness));
}

int StretchedScale::octavePartial(int key)
{
    if (key > a4)
        return key <= c6 ? 2 : 1;
    return key >= c3 ? 2 : 3;
}

int StretchedScale::discPartial(int key)
{
    if (key < c2)
        return 4;
    if (key < c3)
        return 3;
    return key < c6 ? 2 : 1;
}

StretchedScale::Cents StretchedScale::discShift(const StiffnessCurve &curve)
{
    Cents cents{};
    for (int key = 1; key <= StiffnessCurve::keyCount; ++key) {
        const int n = discPartial(key);
        // Dividing by n leaves only the stretch: about 2.6 cents for n = 2 and B = 0.001, and 0
        // from C6 up, where n is 1.
        cents[key - 1] = centsPerOctave * std::log2(partial(n, curve.at(key)) / n);
    }
    return cents;
}

StretchedScale::Cents StretchedScale::centsFromEqual(const StiffnessCurve &curve)
{
    std::array<double, StiffnessCurve::keyCount + 1> ratio{};   // fundamental over A4's, index = key
    auto b = [&curve](int key) { return curve.at(key); };
    ratio[a4] = 1;
    // Without stiffness this is 2 / 4, a plain octave below A4.
    ratio[a3] = partial(2, b(a4)) / partial(4, b(a3));
    // The exponent falls from 11/12 to 1/12, so equal steps in cents join A3 to A4.
    for (int key = a3 + 1; key < a4; ++key)
        ratio[key] = std::pow(ratio[a3], double(a4 - key) / (a4 - a3));
    // Upward order matters: key 50 reads key 38 from the octave filled above, key 62 reads key 50
    // from this loop.
    for (int key = a4 + 1; key <= StiffnessCurve::keyCount; ++key) {
        const int k = octavePartial(key);
        ratio[key] = ratio[key - octave] * partial(2 * k, b(key - octave)) / partial(k, b(key));
    }
    // Downward for the same reason: key 24 needs key 36 done.
    for (int key = a3 - 1; key >= 1; --key) {
        const int k = octavePartial(key);
        ratio[key] = ratio[key + octave] * partial(k, b(key + octave)) / partial(2 * k, b(key));
    }
    Cents cents{};
    // A ratio of 0.5 at A3 gives -1 + 1 = 0 cents.
    for (int key = 1; key <= StiffnessCurve::keyCount; ++key)
        cents[key - 1] = centsPerOctave * (std::log2(ratio[key]) - double(key - a4) / octave);
    return cents;
}
