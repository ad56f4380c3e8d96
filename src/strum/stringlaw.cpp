// SPDX-License-Identifier: GPL-3.0-or-later
#include "stringlaw.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double modelCents = 0.5;    // what a string's partials stray from the law
constexpr double surestCents = 1.5;   // a reading known less well than this is not given
constexpr double widestCents = 50;    // further off, the sound is another note
// Where the partials cannot tell a string's inharmonicity, it is taken to lie
// between a plain and a wound string's.
constexpr double typicalStretch = 5e-5;
constexpr double stretchDoubt = 7e-5;
constexpr double stiffest = 5e-4;
}

StringLaw::Fit StringLaw::fit(QList<Partial> partials, QList<Partial> *kept)
{
    const double typical = stretchCents * typicalStretch;
    const double doubt = stretchCents * stretchDoubt;
    for (;;) {
        double a00 = 0, a01 = 0, a11 = 1 / (doubt * doubt), b0 = 0, b1 = typical / (doubt * doubt);
        int used = 0;
        double loudest = 0;
        for (const Partial &p : partials)
            loudest = std::max(loudest, p.used ? p.amplitude : 0.0);
        for (const Partial &p : partials) {
            if (!p.used)
                continue;
            const double m = double(p.n) * p.n - 1;
            // A real string's weaker partials stray further from the law.
            const double share = p.amplitude / loudest;
            const double w = share * share / (p.spread * p.spread + modelCents * modelCents);
            a00 += w;
            a01 += w * m;
            a11 += w * m * m;
            b0 += w * p.cents;
            b1 += w * m * p.cents;
            ++used;
        }
        if (used < 2)
            return {};
        const double det = a00 * a11 - a01 * a01;
        double c1 = (a11 * b0 - a01 * b1) / det;
        double k = (a00 * b1 - a01 * b0) / det;
        double sure = std::sqrt(a11 / det);
        if (k < 0) {
            // No string's partials run flat: what looks so is the partials' own scatter.
            k = 0;
            c1 = b0 / a00;
            sure = std::sqrt(1 / a00);
        }
        int worst = -1;
        double worstOff = 2;
        for (int p = 0; p < partials.size(); ++p) {
            if (!partials[p].used)
                continue;
            const double m = double(partials[p].n) * partials[p].n - 1;
            const double off = std::abs(partials[p].cents - c1 - k * m)
                / std::hypot(partials[p].spread, agreeCents);
            if (off > worstOff) {
                worstOff = off;
                worst = p;
            }
        }
        if (worst >= 0) {
            partials[worst].used = false;
            continue;
        }
        if (!(sure <= surestCents) || !(std::abs(c1) <= widestCents) || !(k <= stretchCents * stiffest))
            return {};
        Fit reading;
        reading.clear = true;
        reading.cents = c1;
        reading.stretch = k / stretchCents;
        // Two partials always fit the law; from three on, how far they stray from it shows.
        double strayed = 0;
        for (const Partial &p : partials) {
            const double off = p.cents - c1 - k * (double(p.n) * p.n - 1);
            strayed += p.used ? off * off : 0.0;
        }
        reading.stray = used > 2 ? std::max(modelCents, std::sqrt(strayed / (used - 2))) : agreeCents;
        if (kept)
            *kept = partials;
        return reading;
    }
}
