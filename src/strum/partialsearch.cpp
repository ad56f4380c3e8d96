// SPDX-License-Identifier: GPL-3.0-or-later
#include "partialsearch.h"

#include "pi.h"

#include <cmath>

// Least squares by projection: the constructor makes the known partials orthonormal one after
// another (Gram-Schmidt) and keeps in `left` what the samples hold outside them. misfitAt() then
// needs only dot products against `units` and `left`, and changes neither, so frequencies can be
// tried in any order. wave() takes its length from `left`, which must therefore hold the samples
// before the first basis is built.
PartialSearch::PartialSearch(const Samples &samples, double rate, const std::vector<double> &hertz,
                             const std::vector<double> &decay, double triedDecay)
    : rate(rate), triedDecay(triedDecay), start(samples.empty() ? 0.0 : -0.5 * double(samples.size() - 1) / rate),
      left(samples)
{
    for (std::size_t p = 0; p < hertz.size() && p < decay.size(); ++p) {
        Samples basis = wave(hertz[p], decay[p]);
        for (const Samples &unit : units)
            takeOut(basis, unit);
        double size = 0;
        for (const std::complex<double> &value : basis)
            size += std::norm(value);
        // Also true of NaN; dividing by such a size would spoil every later projection.
        if (!(size > 0))
            continue;
        for (std::complex<double> &value : basis)
            value /= std::sqrt(size);
        units.push_back(basis);
    }
    for (const Samples &unit : units)
        takeOut(left, unit);
    for (const std::complex<double> &value : left)
        leftSquared += std::norm(value);
}

double PartialSearch::misfitAt(double hertz) const
{
    const Samples tried = wave(hertz, triedDecay);
    std::complex<double> along = 0;
    double size = 0;
    for (std::size_t k = 0; k < tried.size(); ++k) {
        along += std::conj(tried[k]) * left[k];
        size += std::norm(tried[k]);
    }
    // `left` is already orthogonal to the units, so only the tried wave's size needs correcting,
    // not `along`.
    for (const Samples &unit : units) {
        std::complex<double> shared = 0;
        for (std::size_t k = 0; k < tried.size(); ++k)
            shared += std::conj(unit[k]) * tried[k];
        size -= std::norm(shared);
    }
    // A partial all of whose sound the known ones already make adds nothing.
    if (!(size > 1e-9 * double(tried.size())))
        return leftSquared;
    // The best amplitude is along / size: with leftSquared 10, along 6 and size 4, 10 - 36 / 4
    // leaves 1.
    return leftSquared - std::norm(along) / size;
}

// Time counted from the middle of the samples, as the joint fit counts it.
PartialSearch::Samples PartialSearch::wave(double hertz, double speed) const
{
    const std::complex<double> s(speed, 2 * pi * hertz);
    const std::complex<double> turn = std::exp(s / rate);
    Samples values(left.size());
    // Five samples at rate 100 run from -0.02 s to 0.02 s.
    std::complex<double> value = std::exp(s * start);
    for (std::complex<double> &v : values) {
        v = value;
        value *= turn;
    }
    return values;
}

// `unit` must have length one, as the projection is not divided by its size.
void PartialSearch::takeOut(Samples &values, const Samples &unit)
{
    std::complex<double> along = 0;
    for (std::size_t k = 0; k < values.size(); ++k)
        along += std::conj(unit[k]) * values[k];
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] -= along * unit[k];
}
