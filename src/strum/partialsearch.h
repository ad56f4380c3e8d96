// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PARTIALSEARCH_H
#define PARTIALSEARCH_H

#include <complex>
#include <vector>

// How well one more partial, at a frequency tried, fits samples beside known
// partials: the known partials' part of the samples is taken out once, and
// so is their part of each partial tried, so a frequency costs only its own sums.
class PartialSearch
{
public:
    using Samples = std::vector<std::complex<double>>;

    // Samples at `rate`; the known partials at `hertz`, dying away at `decay`
    // (1/s, negative when dying), and each partial tried at `triedDecay`.
    PartialSearch(const Samples &samples, double rate, const std::vector<double> &hertz,
                  const std::vector<double> &decay, double triedDecay);

    double leftover() const { return leftSquared; }   // of the samples less the known partials, squared
    double misfitAt(double hertz) const;               // squared, with a partial at `hertz` fitted too

private:
    Samples wave(double hertz, double speed) const;
    static void takeOut(Samples &values, const Samples &unit);

    double rate, triedDecay, start;
    Samples left;                 // the samples less the known partials' part
    double leftSquared = 0;
    std::vector<Samples> units;   // the known partials made orthonormal
};

#endif
