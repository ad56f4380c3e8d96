// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PATTERN_H
#define PATTERN_H

#include "strobe.h"
#include "pi.h"

#include <cmath>

// Where the lit pattern of a disc points, in sectors (-12 to 12), as the
// circular mean of its levels.
inline double patternPosition(const Strobe &strobe)
{
    double x = 0;
    double y = 0;
    for (int s = 0; s < Strobe::sectorCount; ++s) {
        const double angle = 2 * pi * (s + 0.5) / Strobe::sectorCount;
        x += strobe.levels[s] * std::cos(angle);
        y += strobe.levels[s] * std::sin(angle);
    }
    return std::atan2(y, x) / (2 * pi) * Strobe::sectorCount;
}

// The shortest way from one pattern position to another, in sectors.
inline double sectorsMoved(double from, double to)
{
    return std::remainder(to - from, double(Strobe::sectorCount));
}

#endif
