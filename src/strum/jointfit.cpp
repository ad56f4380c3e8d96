// SPDX-License-Identifier: GPL-3.0-or-later
#include "jointfit.h"

#include "dyingsinusoids.h"
#include "partialsearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using Complex = std::complex<double>;

constexpr double cancelling = 2;         // partials fitted this much louder than the sound cancel each other
constexpr double explainsMore = 4;       // the sought partial must leave this much less unexplained
constexpr double quietEnergy = 1e-3;     // a partial making less of the sound than this is not looked for
constexpr double coarseStep = 0.25;      // of a cycle over the samples, between the frequencies first tried
constexpr double fineStep = 0.05;        // ... and then about the best of them

// The known partials first, the sought one last; the frequencies of the
// known ones are held while the sought one is searched for.
using Guess = DyingSinusoids;
constexpr double fastestDecay = DyingSinusoids::fastestDecay;
constexpr double fastestRise = DyingSinusoids::fastestRise;
constexpr double nudgeHertz = DyingSinusoids::nudgeHertz;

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
    const DyingSinusoids::Matrix columns = best.slopes(samples, rate, left);
    if (columns.empty())
        return NAN;
    const DyingSinusoids::Matrix a = DyingSinusoids::normal(columns);
    std::vector<double> unit(a.size(), 0.0), inverse;
    unit[0] = 1;
    if (!DyingSinusoids::solve(a, unit, inverse))
        return NAN;
    const std::size_t unknowns = 2 * best.hertz.size() + columns.size();
    double sum = DyingSinusoids::squared(left) / double(left.size() - unknowns) * inverse[0] * std::max(1.0, correlated);
    for (std::size_t j = 0; j < known.size(); ++j) {
        Guess moved = best;
        moved.hertz[j] += nudgeHertz;
        std::vector<double> shift = moved.misfit(samples, rate);
        if (shift.size() != left.size())
            return NAN;
        for (std::size_t k = 0; k < shift.size(); ++k)
            shift[k] = (shift[k] - left[k]) / nudgeHertz;
        std::vector<double> follows;
        if (!DyingSinusoids::solve(a, DyingSinusoids::across(columns, shift), follows))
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
    alone.refine(samples, rate, cost * explainsMore);
    return DyingSinusoids::squared(alone.misfit(samples, rate)) < cost * explainsMore;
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
    if (std::isnan(best.hertz.back()) || !best.refine(samples, rate))
        return partial;
    std::vector<double> magnitudes;
    const std::vector<double> left = best.misfit(samples, rate, &magnitudes);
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
    partial.determined = partial.doubt <= largestDoubt && !explainedWithout(samples, rate, best, DyingSinusoids::squared(left));
    return partial;
}
