// SPDX-License-Identifier: GPL-3.0-or-later
#include "stiffnesscurve.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int keyOfC4 = 40;
constexpr double typicalAtC4 = 3.5e-4;
constexpr double keysPerDoubling = 8;
constexpr double typicalBreak = 26;
constexpr double bassKeysPerDoubling = 12;   // a typical bass rises more gently than the treble
constexpr double scatter = 0.05;             // of log B: how far one measurement strays from the curve
constexpr double breakStep = 0.25;           // keys between the breaks tried
// No piano string is stiffer, nor as limber; a line drawn on far beyond the
// keys measured stays within.
constexpr double leastStiffness = 1e-6;
constexpr double mostStiffness = 0.1;

// Solves the 3 x 3 system m x = v in place by elimination; false when singular.
bool solve(double m[3][3], double v[3], double x[3])
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        if (std::abs(m[pivot][col]) < 1e-12)
            return false;
        std::swap(m[col], m[pivot]);
        std::swap(v[col], v[pivot]);
        for (int row = 0; row < 3; ++row) {
            if (row == col)
                continue;
            const double factor = m[row][col] / m[col][col];
            for (int k = col; k < 3; ++k)
                m[row][k] -= factor * m[col][k];
            v[row] -= factor * v[col];
        }
    }
    for (int i = 0; i < 3; ++i)
        x[i] = v[i] / m[i][i];
    return true;
}
}

double StiffnessCurve::typical(double key)
{
    const double treble = std::log(typicalAtC4) + std::log(2.0) * (key - keyOfC4) / keysPerDoubling;
    const double bass = key < typicalBreak ? std::log(2.0) * (typicalBreak - key) / bassKeysPerDoubling
                                           + std::log(2.0) * (typicalBreak - key) / keysPerDoubling : 0;
    return std::exp(treble + bass);
}

StiffnessCurve::StiffnessCurve(const QMap<int, double> &measured)
{
    QMap<int, double> logs;
    for (auto it = measured.begin(); it != measured.end(); ++it) {
        if (it.key() >= 1 && it.key() <= keyCount && it.value() > 0 && std::isfinite(it.value()))
            logs.insert(it.key(), std::log(it.value()));
    }
    measuredCount = int(logs.size());
    if (isTypical())
        return;
    const double first = logs.firstKey();
    const double last = logs.lastKey();
    fit = fitLines(logs, last, false);
    Fit best;
    double bestBreak = 0;
    // A break needs two measured keys on either side of it: with only one,
    // any break would fit, and one just beside that key would send its
    // line anywhere.
    for (double at = first + breakStep; at < last; at += breakStep) {
        const Fit two = fitLines(logs, at, true);
        if (two.ok && (!best.ok || two.residue < best.residue)) {
            best = two;
            bestBreak = at;
        }
    }
    // Two lines only where they fit clearly better than one: each more
    // parameter has to explain more than a measurement's own scatter.
    if (best.ok && best.residue + scatter * scatter < fit.residue) {
        fit = best;
        hasBreak = true;
        breakKey = bestBreak;
    } else {
        breakKey = last;
    }
}

// Least squares of log B = level + slope d + bassSlope min(0, d), d = key - breakKey;
// one line has no bass slope.
StiffnessCurve::Fit StiffnessCurve::fitLines(const QMap<int, double> &logs, double breakKey, bool twoLines)
{
    double m[3][3] = {};
    double v[3] = {};
    int below = 0;
    int above = 0;
    for (auto it = logs.begin(); it != logs.end(); ++it) {
        const double x = it.key() - breakKey;
        const double row[3] = {1, x, twoLines ? std::min(0.0, x) : 0};
        below += x < 0;
        above += x > 0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += row[i] * row[j];
            v[i] += row[i] * it.value();
        }
    }
    Fit result;
    if (!twoLines) {
        m[2][2] = 1;   // no bass slope: its equation reads 0 = 0
    } else if (below < 2 || above < 2) {
        return result;
    }
    double x[3];
    if (!solve(m, v, x))
        return result;
    result = {x[0], x[1], x[2], 0, true};
    for (auto it = logs.begin(); it != logs.end(); ++it) {
        const double d = it.key() - breakKey;
        const double residual = it.value() - (x[0] + x[1] * d + x[2] * std::min(0.0, d));
        result.residue += residual * residual;
    }
    return result;
}

double StiffnessCurve::at(double key) const
{
    if (isTypical())
        return typical(key);
    const double d = key - breakKey;
    const double stiffness = std::exp(fit.level + fit.slope * d + (hasBreak ? fit.bassSlope * std::min(0.0, d) : 0));
    return std::clamp(stiffness, leastStiffness, mostStiffness);
}
