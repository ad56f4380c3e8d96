// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRETCHEDSCALE_H
#define STRETCHEDSCALE_H

#include "stiffnesscurve.h"

#include <array>

// The targets of a piano tuned to itself, in cents from equal temperament,
// by an octave rule on its strings' partials: A4 on the reference; A3's 4th
// partial on A4's 2nd, the keys between spaced evenly in cents; above A4 each
// key's partial k on the partial 2k of the key an octave below (k = 2 up to
// C6, then 1); below A3 each key's partial 2k on the partial k of the key an
// octave above (k = 2 down to C3, then 3). So every octave beats not at all
// on the partials that sound loudest together in its register.
class StretchedScale
{
public:
    using Cents = std::array<double, StiffnessCurve::keyCount>;   // index: key - 1

    static Cents centsFromEqual(const StiffnessCurve &curve);
    // How far above each key's target a disc of that key runs, in cents: at
    // the target of the partial it is tuned on, divided by that partial's
    // number, so the pattern that partial draws stands still when the string
    // is on target.
    static Cents discShift(const StiffnessCurve &curve);
    // The partial a disc of the key is tuned on: the 4th up to B1, the 3rd
    // up to B2, the 2nd up to B5, and from C6 up the fundamental.
    static int discPartial(int key);
    // The n-th partial of a string whose fundamental is 1, of inharmonicity B.
    static double partial(int n, double stiffness);
    // Which partial of the key an octave above a key below A3 sounds with it,
    // and which partial of a key above A4 with the key an octave below: the
    // partial a disc of that key is best tuned on.
    static int octavePartial(int key);
};

#endif
