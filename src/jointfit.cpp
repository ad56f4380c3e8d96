// SPDX-License-Identifier: GPL-3.0-or-later
#include "jointfit.h"

#include "partialsearch.h"
#include "pi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using Complex = std::complex<double>;

constexpr double fastestDecay = 30;      // 1/s: no string's partial dies faster
constexpr double fastestRise = 5;        // 1/s: nor grows faster
constexpr double cancelling = 2;         // partials fitted this much louder than the sound cancel each other
constexpr double explainsMore = 4;       // the sought partial must leave this much less unexplained
constexpr double quietEnergy = 1e-3;     // a partial making less of the sound than this is not looked for
constexpr double coarseStep = 0.25;      // of a cycle over the samples, between the frequencies first tried
constexpr double fineStep = 0.05;        // ... and then about the best of them
constexpr int mostSteps = 20;
constexpr double settledHertz = 1e-4;
constexpr double nudgeHertz = 1e-3;      // for the slopes of the misfit
constexpr double nudgeDecay = 1e-3;

// The partials' frequencies and decays, the known ones first, the sought one
// last; the frequencies of the first `freeFrom` are held, the others kept
// between their bounds.
struct Guess
{
    std::vector<double> hertz;
    std::vector<double> decay;   // 1/s, negative when dying away
    std::size_t freeFrom = 0;
    std::vector<double> lowest, highest;
};

// Solves a x = b by elimination with partial pivoting; false when a is singular.
template<typename T>
bool solve(std::vector<std::vector<T>> a, std::vector<T> b, std::vector<T> &x)
{
    const std::size_t size = b.size();
    double largest = 0;
    for (std::size_t i = 0; i < size; ++i)
        largest = std::max(largest, std::abs(a[i][i]));
    if (!(largest > 0))
        return false;
    for (std::size_t col = 0; col < size; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < size; ++row) {
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        }
        if (!(std::abs(a[pivot][col]) > 1e-12 * largest))
            return false;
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
    for (std::size_t row = size; row-- > 0;) {
        T sum = b[row];
        for (std::size_t k = row + 1; k < size; ++k)
            sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
    return true;
}

// The partials' amplitudes that fit the samples best, for given frequencies
// and decays: what is left over, as real and imaginary parts in turn, and
// each partial's mean magnitude. Empty when the partials cannot be told apart.
std::vector<double> misfit(const JointFit::Samples &samples, double rate, const Guess &guess,
                           std::vector<double> *magnitudes = nullptr)
{
    const std::size_t count = samples.size(), partials = guess.hertz.size();
    // Time counted from the middle, so that a decay weighs alike on both ends.
    const double start = -0.5 * double(count - 1) / rate;
    std::vector<std::vector<Complex>> basis(partials, std::vector<Complex>(count));
    for (std::size_t p = 0; p < partials; ++p) {
        const Complex s(guess.decay[p], 2 * pi * guess.hertz[p]);
        const Complex turn = std::exp(s / rate);
        Complex value = std::exp(s * start);
        for (std::size_t k = 0; k < count; ++k) {
            basis[p][k] = value;
            value *= turn;
        }
    }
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
        magnitudes->assign(partials, 0.0);
        for (std::size_t p = 0; p < partials; ++p) {
            for (std::size_t k = 0; k < count; ++k)
                (*magnitudes)[p] += std::abs(amplitudes[p] * basis[p][k]) / double(count);
        }
    }
    return left;
}

double squared(const std::vector<double> &left)
{
    if (left.empty())
        return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (double value : left)
        sum += value * value;
    return sum;
}

// The frequencies not held and every decay are the parameters refined.
std::vector<double> parameters(const Guess &guess)
{
    std::vector<double> p(guess.hertz.begin() + std::ptrdiff_t(guess.freeFrom), guess.hertz.end());
    p.insert(p.end(), guess.decay.begin(), guess.decay.end());
    return p;
}

Guess withParameters(Guess guess, const std::vector<double> &p)
{
    const std::size_t free = guess.hertz.size() - guess.freeFrom;
    for (std::size_t i = 0; i < free; ++i) {
        const std::size_t at = guess.freeFrom + i;
        guess.hertz[at] = std::clamp(p[i], guess.lowest[at], guess.highest[at]);
    }
    for (std::size_t i = free; i < p.size(); ++i)
        guess.decay[i - free] = std::clamp(p[i], -fastestDecay, fastestRise);
    return guess;
}

std::size_t freeCount(const Guess &guess)
{
    return guess.hertz.size() - guess.freeFrom;
}

// How the misfit changes with each parameter, one column each.
std::vector<std::vector<double>> slopes(const JointFit::Samples &samples, double rate, const Guess &guess,
                                        const std::vector<double> &left)
{
    const std::vector<double> p = parameters(guess);
    std::vector<std::vector<double>> columns;
    for (std::size_t j = 0; j < p.size(); ++j) {
        std::vector<double> moved = p;
        const double nudge = j < freeCount(guess) ? nudgeHertz : nudgeDecay;
        moved[j] += nudge;
        std::vector<double> column = misfit(samples, rate, withParameters(guess, moved));
        if (column.size() != left.size())
            return {};
        for (std::size_t k = 0; k < column.size(); ++k)
            column[k] = (column[k] - left[k]) / nudge;
        columns.push_back(column);
    }
    return columns;
}

std::vector<std::vector<double>> normal(const std::vector<std::vector<double>> &columns)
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

std::vector<double> across(const std::vector<std::vector<double>> &columns, const std::vector<double> &v)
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
bool refine(const JointFit::Samples &samples, double rate, Guess &guess, double enough = 0)
{
    double damping = 1e-3;
    std::vector<double> left = misfit(samples, rate, guess);
    double cost = squared(left);
    for (int step = 0; step < mostSteps && std::isfinite(cost); ++step) {
        if (cost <= enough)
            return true;
        const std::vector<std::vector<double>> columns = slopes(samples, rate, guess, left);
        if (columns.empty())
            return false;
        std::vector<std::vector<double>> a = normal(columns);
        std::vector<double> downhill = across(columns, left);
        for (double &value : downhill)
            value = -value;
        for (;;) {
            std::vector<std::vector<double>> damped = a;
            for (std::size_t i = 0; i < a.size(); ++i)
                damped[i][i] += damping * a[i][i];
            std::vector<double> change;
            if (!solve(damped, downhill, change))
                return false;
            std::vector<double> p = parameters(guess);
            for (std::size_t i = 0; i < p.size(); ++i)
                p[i] += change[i];
            const Guess tried = withParameters(guess, p);
            std::vector<double> triedLeft = misfit(samples, rate, tried);
            const double triedCost = squared(triedLeft);
            if (triedCost <= cost) {
                guess = tried;
                left.swap(triedLeft);
                cost = triedCost;
                damping = std::max(damping / 10, 1e-9);
                bool settled = true;
                for (std::size_t i = 0; i < freeCount(guess); ++i)
                    settled = settled && std::abs(change[i]) < settledHertz;
                if (settled)
                    return true;
                break;
            }
            damping *= 10;
            if (damping > 1e9)
                return true;   // no step lowers the misfit: it lies at the bottom
        }
    }
    return false;
}
}

namespace {
// All the partials at the guessed frequencies, dying away alike at first, as
// fast as the sound as a whole; the known ones let move within twice their doubt.
Guess firstGuess(const JointFit::Samples &samples, double rate, const std::vector<JointFit::Known> &known,
                 double guess, double within)
{
    const std::size_t count = samples.size();
    double early = 0, late = 0;
    for (std::size_t k = 0; k < count / 4; ++k) {
        early += std::abs(samples[k]);
        late += std::abs(samples[count - 1 - k]);
    }
    const double decay = early > 0 && late > 0 ? std::log(late / early) / (0.75 * double(count) / rate) : 0.0;
    Guess first;
    for (const JointFit::Known &other : known) {
        first.hertz.push_back(other.hertz);
        first.lowest.push_back(other.hertz - 2 * other.doubt);
        first.highest.push_back(other.hertz + 2 * other.doubt);
    }
    first.hertz.push_back(guess);
    first.lowest.push_back(guess - within);
    first.highest.push_back(guess + within);
    first.decay.assign(first.hertz.size(), std::clamp(decay, -fastestDecay, fastestRise));
    first.freeFrom = known.size();
    return first;
}

// Where the sought partial, beside the known ones, fits best: looked for
// coarsely, then finely about the best; NAN where the known ones make all
// there is.
double bestPlace(const JointFit::Samples &samples, double rate, const Guess &guess, double within)
{
    const std::vector<double> knownHertz(guess.hertz.begin(), guess.hertz.end() - 1);
    const std::vector<double> knownDecay(guess.decay.begin(), guess.decay.end() - 1);
    const PartialSearch search(samples, rate, knownHertz, knownDecay, guess.decay.back());
    double total = 0;
    for (const Complex &sample : samples)
        total += std::norm(sample);
    if (!(search.leftover() > quietEnergy * total))
        return NAN;
    const double seconds = double(samples.size()) / rate, centre = guess.hertz.back();
    double lowest = std::numeric_limits<double>::infinity(), found = NAN;
    for (double hertz = centre - within; hertz <= centre + within; hertz += coarseStep / seconds) {
        const double cost = search.misfitAt(hertz);
        if (cost < lowest) {
            lowest = cost;
            found = hertz;
        }
    }
    const double coarse = found;
    for (double hertz = coarse - coarseStep / seconds; hertz <= coarse + coarseStep / seconds;
         hertz += fineStep / seconds) {
        const double cost = search.misfitAt(hertz);
        if (cost < lowest && std::abs(hertz - centre) <= within) {
            lowest = cost;
            found = hertz;
        }
    }
    return found;
}

// The sought frequency's variance: from what the fit leaves over, and from
// how far it follows each known frequency as that moves.
double variance(const JointFit::Samples &samples, double rate, double correlated,
                const std::vector<JointFit::Known> &known, const Guess &best, const std::vector<double> &left)
{
    const std::vector<std::vector<double>> columns = slopes(samples, rate, best, left);
    if (columns.empty())
        return NAN;
    const std::vector<std::vector<double>> a = normal(columns);
    std::vector<double> unit(a.size(), 0.0), inverse;
    unit[0] = 1;
    if (!solve(a, unit, inverse))
        return NAN;
    const std::size_t unknowns = 2 * best.hertz.size() + columns.size();
    double sum = squared(left) / double(left.size() - unknowns) * inverse[0] * std::max(1.0, correlated);
    for (std::size_t j = 0; j < known.size(); ++j) {
        Guess moved = best;
        moved.hertz[j] += nudgeHertz;
        std::vector<double> shift = misfit(samples, rate, moved);
        if (shift.size() != left.size())
            return NAN;
        for (std::size_t k = 0; k < shift.size(); ++k)
            shift[k] = (shift[k] - left[k]) / nudgeHertz;
        std::vector<double> follows;
        if (!solve(a, across(columns, shift), follows))
            return NAN;
        sum += follows[0] * follows[0] * known[j].doubt * known[j].doubt;
    }
    return sum;
}

// Whether the known partials alone, each let move within its doubt, fit
// nearly as well as with the sought one beside them: then the sound holds
// nothing more, or nothing tells it from them.
bool explainedWithout(const JointFit::Samples &samples, double rate, Guess alone, double cost)
{
    alone.hertz.pop_back();
    alone.decay.pop_back();
    alone.lowest.pop_back();
    alone.highest.pop_back();
    alone.freeFrom = 0;
    refine(samples, rate, alone, cost * explainsMore);
    return squared(misfit(samples, rate, alone)) < cost * explainsMore;
}
}

JointFit::Partial JointFit::fit(const Samples &samples, double rate, double correlated,
                                const std::vector<Known> &known, double guess, double within, double largestDoubt)
{
    Partial partial;
    const std::size_t unknowns = 2 * (known.size() + 1) + known.size() + 2;
    if (known.empty() || samples.size() < 8 || 2 * samples.size() <= unknowns + 2 || !(rate > 0) || !(within > 0))
        return partial;
    Guess best = firstGuess(samples, rate, known, guess, within);
    best.hertz.back() = bestPlace(samples, rate, best, within);
    if (std::isnan(best.hertz.back()) || !refine(samples, rate, best))
        return partial;
    std::vector<double> magnitudes;
    const std::vector<double> left = misfit(samples, rate, best, &magnitudes);
    if (left.empty())
        return partial;
    partial.hertz = best.hertz.back();
    partial.amplitude = magnitudes.back();
    // Partials fitted far louder than the sound cancel each other: no fit.
    double sound = 0, fitted = 0;
    for (const Complex &sample : samples)
        sound += std::abs(sample) / double(samples.size());
    for (double magnitude : magnitudes)
        fitted += magnitude;
    bool apart = true;
    for (const Known &other : known)
        apart = apart && std::abs(partial.hertz - other.hertz) > 2 * other.doubt;
    if (!apart || !(fitted <= cancelling * sound) || !(std::abs(partial.hertz - guess) <= within))
        return partial;
    partial.doubt = std::sqrt(variance(samples, rate, correlated, known, best, left));
    partial.determined = partial.doubt <= largestDoubt && !explainedWithout(samples, rate, best, squared(left));
    return partial;
}
