// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STIFFNESSCURVE_H
#define STIFFNESSCURVE_H

#include <QMap>

// How stiff each string of a piano is, from the keys measured: the logarithm
// of the inharmonicity B against the key number, as two straight lines that
// meet at the bass break, placed where they fit the measurements best, or as
// one line where that fits as well. Until three keys are measured it is a
// typical piano's curve. Keys run from 1 (A0) to 88 (C8); A4 is 49.
class StiffnessCurve
{
public:
    static constexpr int keyCount = 88;
    static constexpr int leastMeasured = 3;

    // The piano key of a note number (A0 is note 9); outside 1 to 88 for
    // notes the piano lacks.
    static int keyOf(int note) { return note - 8; }
    // B of a typical piano: 3.5e-4 at C4, doubling every 8 keys up, and
    // rising again below the bass break at key 26.
    static double typical(double key);

    // key -> B, each B above 0; keys outside 1 to 88 are left out.
    explicit StiffnessCurve(const QMap<int, double> &measured = {});

    double at(double key) const;   // B
    bool isTypical() const { return measuredCount < leastMeasured; }
    // The key where the two lines meet, or 0 where one line fits as well.
    double bassBreak() const { return hasBreak ? breakKey : 0; }

private:
    struct Fit
    {
        double level = 0;      // log B at the break
        double slope = 0;      // of log B per key, above the break
        double bassSlope = 0;  // added below the break
        double residue = 0;    // sum of squared residuals in log B
        bool ok = false;
    };
    static Fit fitLines(const QMap<int, double> &logs, double breakKey, bool twoLines);

    int measuredCount = 0;
    bool hasBreak = false;
    double breakKey = 0;
    Fit fit;
};

#endif
