// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef JOINTFIT_H
#define JOINTFIT_H

#include <complex>
#include <vector>

// Tells one partial from others of known frequency that sound within a
// fraction of a hertz of it, where no filter could part them in the time
// there is: all of them are fitted at once, each a sinusoid dying away at a
// rate of its own, and the sought one's frequency is what fits best. Where
// the others' frequencies, or the sound itself, leave it open, it says so.
class JointFit
{
public:
    using Samples = std::vector<std::complex<double>>;

    struct Known
    {
        double hertz = 0;   // from zero, as the samples were brought down
        double doubt = 0;   // Hz it may be off
    };
    struct Partial
    {
        bool determined = false;   // without it the other fields mean nothing
        double hertz = 0;          // from zero
        double doubt = 0;          // Hz, its standard deviation
        double amplitude = 0;      // its mean magnitude over the samples
    };

    // Samples at `rate`, `correlated` of them in a row about dependent; the
    // sought partial is looked for `within` Hz either side of `guess`, and
    // is determined only where known to `largestDoubt` Hz.
    static Partial fit(const Samples &samples, double rate, double correlated, const std::vector<Known> &known,
                       double guess, double within, double largestDoubt);
};

#endif
