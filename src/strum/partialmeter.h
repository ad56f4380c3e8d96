// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PARTIALMETER_H
#define PARTIALMETER_H

#include "jointfit.h"
#include "partialband.h"

#include <vector>

// Measures one partial of a string from its band brought down to zero hertz:
// where near its expected frequency it sounds, and how fast its phase turns
// there; or, where lower strings' partials share the band, fitted together
// with them.
class PartialMeter
{
public:
    using Baseband = PartialBand::Baseband;

    static constexpr double scanCents = 55;   // how far off a partial is looked for

    struct Partial
    {
        int n = 0;
        bool used = false;
        double cents = 0;       // from n times the target
        double spread = 0;      // its cents' standard deviation
        double amplitude = 0;
        bool shared = false;    // fitted together with lower strings' partials
    };

    // Bands of outputs at `rate` / `decimation`.
    PartialMeter(double rate, int decimation);

    // How strongly the partial sounds at each frequency from scanCents flat
    // to scanCents sharp of `hertz`.
    std::vector<double> scan(const Baseband &z, double hertz) const;
    Partial measure(const Baseband &z, const std::vector<double> &scanned, double hertz, int at, double gap) const;
    Partial measureShared(const Baseband &z, double centre, const std::vector<JointFit::Known> &known, double gap,
                          double cents, double withinCents) const;

private:
    Baseband smoothed(const Baseband &z, double offset, int width) const;

    double rate;
    int decimation;
};

#endif
