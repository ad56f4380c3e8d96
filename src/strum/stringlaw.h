// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRINGLAW_H
#define STRINGLAW_H

#include "partialmeter.h"

#include <QList>

// A stiff string's law fitted to the partials measured of it: the n-th
// partial runs c1 + k (n^2 - 1) cents from n times the target, with
// k = stretchCents B. Where the partials leave k open it is drawn towards a
// typical string's; a partial that strays is left out and the rest fitted
// again, and at least two partials must agree.
class StringLaw
{
public:
    using Partial = PartialMeter::Partial;

    // Partials of a stiff string run sharp by about stretchCents B (n^2 - 1) cents.
    static constexpr double stretchCents = 1200 / (2 * 0.69314718055994530942);
    static constexpr double agreeCents = 3.0;   // what a partial may stray from the law before it is left out

    struct Fit
    {
        bool clear = false;   // without it the other fields mean nothing
        double cents = 0;     // of the fundamental from the target
        double stretch = 0;   // B, measured or assumed
        double stray = 0;     // cents the partials used stray from the law, at least what is assumed
    };

    // `kept`, when given, receives the partials with those left out marked unused.
    static Fit fit(QList<Partial> partials, QList<Partial> *kept = nullptr);
};

#endif
