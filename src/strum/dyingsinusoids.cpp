// SPDX-License-Identifier: GPL-3.0-or-later
#include "dyingsinusoids.h"

#include "pi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using Complex = std::complex<double>;

// Counts accepted steps only. Tries refused within a step are bounded by the limit on the damping
// instead.
constexpr int mostSteps = 20;
constexpr double settledHertz = 1e-4;
}

// Solves a x = b by elimination with partial pivoting; false when a is singular.
template<typename T>
bool DyingSinusoids::solve(std::vector<std::vector<T>> a, std::vector<T> b, std::vector<T> &x)
{
    const std::size_t size = b.size();
    double largest = 0;
    // The matrices solved here are sums of products of columns, where no entry outweighs the
    // largest on the diagonal, so the diagonal alone gives the scale for the singularity test.
    for (std::size_t i = 0; i < size; ++i)
        largest = std::max(largest, std::abs(a[i][i]));
    // Also ends an empty system, and one whose diagonal is all zero or NaN.
    if (!(largest > 0))
        return false;
    for (std::size_t col = 0; col < size; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < size; ++row) {
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        }
        // Relative to the matrix's own scale: with a largest diagonal of 500, a pivot of 5e-10 or
        // less counts as zero. Negated so that a NaN pivot is refused too.
        if (!(std::abs(a[pivot][col]) > 1e-12 * largest))
            return false;
        // Both sides swap together, so each equation stays whole; the unknowns keep their order.
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (std::size_t row = col + 1; row < size; ++row) {
            const T factor = a[row][col] / a[col][col];
            for (std::size_t k = col; k < size; ++k)
                a[row][k] -= factor * a[col][k];
            b[row] -= factor * b[col];
        }
    }
    x.assign(size, T(0));
    // From the last row up, since each row needs the unknowns after it. The test comes before the
    // decrement because an unsigned index can't go below zero.
    for (std::size_t row = size; row-- > 0;) {
        T sum = b[row];
        for (std::size_t k = row + 1; k < size; ++k)
            sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
    return true;
}

// The template's body is in this file alone, so other files can link only to the types named here.
template bool DyingSinusoids::solve(std::vector<std::vector<double>>, std::vector<double>, std::vector<double> &);
template bool DyingSinusoids::solve(std::vector<std::vector<Complex>>, std::vector<Complex>, std::vector<Complex> &);

// The partials' amplitudes that fit the samples best, for given frequencies
// and decays: what is left over, as real and imaginary parts in turn, and
// each partial's mean magnitude. Empty when the partials cannot be told apart.
std::vector<double> DyingSinusoids::misfit(const Samples &samples, double rate, std::vector<double> *magnitudes) const
{
    const std::size_t count = samples.size(), partials = hertz.size();
    // Time counted from the middle, so that a decay weighs alike on both ends.
    const double start = -0.5 * double(count - 1) / rate;
    std::vector<std::vector<Complex>> basis(partials, std::vector<Complex>(count));
    for (std::size_t p = 0; p < partials; ++p) {
        const Complex s(decay[p], 2 * pi * hertz[p]);
        // One sample's decay and rotation as a single factor, so the exponential is worked out
        // once per partial. A decay of -2 at 100 samples a second shrinks the magnitude by
        // exp(-0.02), about 0.98, each sample.
        const Complex turn = std::exp(s / rate);
        Complex value = std::exp(s * start);
        for (std::size_t k = 0; k < count; ++k) {
            basis[p][k] = value;
            value *= turn;
        }
    }
    // The normal equations of the linear fit: each partial against each other, then against the
    // samples. The conjugate on the left keeps the diagonal real and positive.
    std::vector<std::vector<Complex>> gram(partials, std::vector<Complex>(partials));
    std::vector<Complex> projected(partials), amplitudes;
    for (std::size_t a = 0; a < partials; ++a) {
        for (std::size_t b = 0; b < partials; ++b) {
            Complex sum = 0;
            for (std::size_t k = 0; k < count; ++k)
                sum += std::conj(basis[a][k]) * basis[b][k];
            gram[a][b] = sum;
        }
        Complex sum = 0;
        for (std::size_t k = 0; k < count; ++k)
            sum += std::conj(basis[a][k]) * samples[k];
        projected[a] = sum;
    }
    // Two partials of equal frequency and decay give equal rows, so the second pivot vanishes and
    // the result is empty. No samples end here as well.
    if (!solve(gram, projected, amplitudes))
        return {};
    std::vector<double> left(2 * count);
    for (std::size_t k = 0; k < count; ++k) {
        Complex fitted = 0;
        for (std::size_t p = 0; p < partials; ++p)
            fitted += amplitudes[p] * basis[p][k];
        left[2 * k] = samples[k].real() - fitted.real();
        left[2 * k + 1] = samples[k].imag() - fitted.imag();
    }
    if (magnitudes) {
        // A dying partial has no single magnitude, so it is averaged over the samples.
        magnitudes->assign(partials, 0.0);
        for (std::size_t p = 0; p < partials; ++p) {
            for (std::size_t k = 0; k < count; ++k)
                (*magnitudes)[p] += std::abs(amplitudes[p] * basis[p][k]) / double(count);
        }
    }
    return left;
}

double DyingSinusoids::squared(const std::vector<double> &left)
{
    // An impossible fit costs more than any possible one, so refine never steps onto it.
    if (left.empty())
        return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (double value : left)
        sum += value * value;
    return sum;
}

// The frequencies not held and every decay are the parameters refined.
std::vector<double> DyingSinusoids::parameters() const
{
    // withParameters and slopes rely on this order. With three partials and freeFrom 2 it is
    // hertz[2], decay[0], decay[1], decay[2].
    std::vector<double> p(hertz.begin() + std::ptrdiff_t(freeFrom), hertz.end());
    p.insert(p.end(), decay.begin(), decay.end());
    return p;
}

DyingSinusoids DyingSinusoids::withParameters(const std::vector<double> &p) const
{
    DyingSinusoids guess = *this;
    const std::size_t free = guess.hertz.size() - guess.freeFrom;
    for (std::size_t i = 0; i < free; ++i) {
        const std::size_t at = guess.freeFrom + i;
        // Needs bounds for every free frequency, the lowest not above the highest. A step too far
        // is cut short at the bound.
        guess.hertz[at] = std::clamp(p[i], guess.lowest[at], guess.highest[at]);
    }
    for (std::size_t i = free; i < p.size(); ++i)
        guess.decay[i - free] = std::clamp(p[i], -fastestDecay, fastestRise);
    return guess;
}

std::size_t DyingSinusoids::freeCount() const
{
    return hertz.size() - freeFrom;
}

// How the misfit changes with each parameter, one column each.
DyingSinusoids::Matrix DyingSinusoids::slopes(const Samples &samples, double rate, const std::vector<double> &left) const
{
    const std::vector<double> p = parameters();
    std::vector<std::vector<double>> columns;
    for (std::size_t j = 0; j < p.size(); ++j) {
        std::vector<double> moved = p;
        // A forward difference. The amplitudes are solved anew for the nudged guess, so each
        // column already includes their adjustment.
        const double nudge = j < freeCount() ? nudgeHertz : nudgeDecay;
        moved[j] += nudge;
        std::vector<double> column = withParameters(moved).misfit(samples, rate);
        if (column.size() != left.size())
            return {};
        for (std::size_t k = 0; k < column.size(); ++k)
            column[k] = (column[k] - left[k]) / nudge;
        columns.push_back(column);
    }
    return columns;
}

DyingSinusoids::Matrix DyingSinusoids::normal(const Matrix &columns)
{
    std::vector<std::vector<double>> a(columns.size(), std::vector<double>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < columns[i].size(); ++k)
                sum += columns[i][k] * columns[j][k];
            a[i][j] = sum;
        }
    }
    return a;
}

std::vector<double> DyingSinusoids::across(const Matrix &columns, const std::vector<double> &v)
{
    std::vector<double> out(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < v.size(); ++k)
            sum += columns[i][k] * v[k];
        out[i] = sum;
    }
    return out;
}

// Levenberg and Marquardt's damped steps down the misfit, until they settle
// or the squared misfit falls to `enough`; false when neither comes.
bool DyingSinusoids::refine(const Samples &samples, double rate, double enough)
{
    // Accepted steps change this object itself, and they stay even when the result is false.
    DyingSinusoids &guess = *this;
    double damping = 1e-3;
    std::vector<double> left = guess.misfit(samples, rate);
    double cost = squared(left);
    for (int step = 0; step < mostSteps && std::isfinite(cost); ++step) {
        if (cost <= enough)
            return true;
        const Matrix columns = guess.slopes(samples, rate, left);
        if (columns.empty())
            return false;
        // Built once per accepted step; refused tries change only the damping and reuse it.
        Matrix a = normal(columns);
        std::vector<double> downhill = across(columns, left);
        for (double &value : downhill)
            value = -value;
        for (;;) {
            Matrix damped = a;
            // In proportion to each parameter's own diagonal, so frequencies and decays need no
            // common scale. More damping gives a shorter step.
            for (std::size_t i = 0; i < a.size(); ++i)
                damped[i][i] += damping * a[i][i];
            std::vector<double> change;
            if (!solve(damped, downhill, change))
                return false;
            std::vector<double> p = guess.parameters();
            for (std::size_t i = 0; i < p.size(); ++i)
                p[i] += change[i];
            const DyingSinusoids tried = guess.withParameters(p);
            std::vector<double> triedLeft = tried.misfit(samples, rate);
            const double triedCost = squared(triedLeft);
            // A NaN cost compares false and is refused like a worse one.
            if (triedCost <= cost) {
                guess = tried;
                left.swap(triedLeft);
                cost = triedCost;
                damping = std::max(damping / 10, 1e-9);
                // Only the free frequencies decide; decays may still be moving. With none free,
                // the first accepted step settles it.
                bool settled = true;
                for (std::size_t i = 0; i < guess.freeCount(); ++i)
                    settled = settled && std::abs(change[i]) < settledHertz;
                if (settled)
                    return true;
                break;
            }
            // From 1e-3 it takes about a dozen refusals in a row to pass the limit.
            damping *= 10;
            if (damping > 1e9)
                return true;   // no step lowers the misfit: it lies at the bottom
        }
    }
    return false;
}
