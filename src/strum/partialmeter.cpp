// SPDX-License-Identifier: GPL-3.0-or-later
#include "partialmeter.h"

#include "pi.h"

#include <algorithm>
#include <cmath>

namespace {
using Complex = std::complex<double>;

constexpr double scanStep = 2.5;           // cents between the frequencies looked at
constexpr double steadyRadians = 0.5;      // a partial whose phase strays further from a line is not used
constexpr double steadyCents = 0.5;        // a partial known less well than this is not used

double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

double hertzAt(double hertz, double cents)
{
    return hertz * std::exp2(cents / 1200);
}
}

PartialMeter::PartialMeter(double rate, int decimation) : rate(rate), decimation(decimation)
{
}

// How strongly the partial sounds at each frequency from scanCents flat to
// scanCents sharp of `hertz`, through a Hann window.
std::vector<double> PartialMeter::scan(const Baseband &z, double hertz) const
{
    const double outputRate = rate / decimation;
    const int points = int(std::lround(2 * scanCents / scanStep)) + 1;
    std::vector<double> heard(points, 0.0);
    const std::size_t count = z.size();
    if (count < 2)
        return heard;
    // Summed in groups whose rate still holds the scanned band three times over:
    // a low partial's band is narrow, and this saves most of the scan's work.
    const double band = hertzAt(hertz, scanCents) - hertz + 2;
    const std::size_t group = std::clamp<std::size_t>(std::size_t(outputRate / (3 * band)), 1, count / 16 + 1);
    const std::size_t groups = count / group;
    if (groups < 2)
        return heard;
    Baseband windowed(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        Complex sum = 0;
        for (std::size_t k = g * group; k < (g + 1) * group; ++k)
            sum += z[k];
        windowed[g] = (0.5 - 0.5 * std::cos(2 * pi * double(g) / double(groups - 1))) * sum;
    }
    // Four frequencies at a time, so that their oscillators turn side by side.
    constexpr int together = 4;
    for (int first = 0; first < points; first += together) {
        double turnRe[together], turnIm[together], re[together], im[together], sumRe[together], sumIm[together];
        for (int lane = 0; lane < together; ++lane) {
            const double offset = (hertzAt(hertz, -scanCents + (first + lane) * scanStep) - hertz) * double(group);
            turnRe[lane] = std::cos(2 * pi * offset / outputRate);
            turnIm[lane] = -std::sin(2 * pi * offset / outputRate);
            re[lane] = 1;
            im[lane] = sumRe[lane] = sumIm[lane] = 0;
        }
        for (std::size_t k = 0; k < groups; ++k) {
            const double zRe = windowed[k].real(), zIm = windowed[k].imag();
            for (int lane = 0; lane < together; ++lane) {
                sumRe[lane] += zRe * re[lane] - zIm * im[lane];
                sumIm[lane] += zRe * im[lane] + zIm * re[lane];
                const double nextRe = re[lane] * turnRe[lane] - im[lane] * turnIm[lane];
                im[lane] = re[lane] * turnIm[lane] + im[lane] * turnRe[lane];
                re[lane] = nextRe;
            }
        }
        for (int lane = 0; lane < together && first + lane < points; ++lane)
            heard[first + lane] = std::sqrt(sumRe[lane] * sumRe[lane] + sumIm[lane] * sumIm[lane]);
    }
    return heard;
}

// The outputs brought down by `offset` Hz more, then two running sums of
// `width`, which cancel whatever lies a multiple of the output rate / `width`
// away; nothing when there are too few.
PartialMeter::Baseband PartialMeter::smoothed(const Baseband &z, double offset, int width) const
{
    const Complex turn = std::polar(1.0, -2 * pi * offset / (rate / decimation));
    Baseband down(z.size());
    Complex oscillator = 1;
    for (std::size_t k = 0; k < z.size(); ++k) {
        down[k] = z[k] * oscillator;
        oscillator *= turn;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (down.size() < std::size_t(width))
            return {};
        Baseband summed(down.size() - width + 1);
        Complex sum = 0;
        for (int k = 0; k < width; ++k)
            sum += down[k];
        summed[0] = sum;
        for (std::size_t k = 1; k < summed.size(); ++k) {
            sum += down[k + width - 1] - down[k - 1];
            summed[k] = sum;
        }
        down.swap(summed);
    }
    return down;
}

// One partial, looked for near scan point `at`: brought down to zero by the
// frequency it peaks at there, smoothed so that the nearest other partial
// cancels, and read from the slope of its unwrapped phase.
PartialMeter::Partial PartialMeter::measure(const Baseband &z, const std::vector<double> &scanned, double hertz,
                                            int at, double gap) const
{
    Partial partial;
    const int points = int(scanned.size());
    int peak = std::clamp(at, 0, points - 1);
    for (int p = std::max(0, at - 2); p <= std::min(points - 1, at + 2); ++p) {
        if (scanned[p] > scanned[peak])
            peak = p;
    }
    double cents = -scanCents + peak * scanStep;
    if (peak > 0 && peak < points - 1) {
        const double before = scanned[peak - 1], here = scanned[peak], after = scanned[peak + 1];
        const double bend = before - 2 * here + after;
        if (bend < 0)
            cents += scanStep * 0.5 * (before - after) / bend;
    }
    const double step = decimation;
    const double outputRate = rate / step;
    const double centre = hertzAt(hertz, cents);
    const int width = std::clamp(int(std::ceil(outputRate / std::max(gap, 1.0))), 1, std::max(1, int(z.size() / 4)));
    const Baseband down = smoothed(z, centre - hertz, width);
    const std::size_t count = down.size();
    if (count < 8)
        return partial;
    // Smoothed over `width`, the outputs change little from one to the next:
    // the line is fitted through every `stride`-th, whose phase still turns
    // by less than a quarter turn between them.
    const std::size_t stride = std::max(1, width / 4);
    const std::size_t taken = (count - 1) / stride + 1;
    // The line through the unwrapped phase, each point weighted by its strength.
    std::vector<double> phase(taken), strength(taken);
    double weights = 0, meanTime = 0, meanPhase = 0;
    for (std::size_t j = 0; j < taken; ++j) {
        const Complex &output = down[j * stride];
        phase[j] = std::arg(output);
        if (j > 0)
            phase[j] -= 2 * pi * std::round((phase[j] - phase[j - 1]) / (2 * pi));
        strength[j] = std::sqrt(std::norm(output));   // std::abs guards against overflow, at a cost
        const double weight = strength[j];
        weights += weight;
        meanTime += weight * double(j * stride);
        meanPhase += weight * phase[j];
    }
    if (!(weights > 0))
        return partial;
    meanTime /= weights;
    meanPhase /= weights;
    double spreadTime = 0, together = 0;
    for (std::size_t j = 0; j < taken; ++j) {
        const double weight = strength[j], time = double(j * stride) - meanTime;
        spreadTime += weight * time * time;
        together += weight * time * (phase[j] - meanPhase);
    }
    const double slope = together / spreadTime;   // radians per output
    double strayed = 0;
    for (std::size_t j = 0; j < taken; ++j) {
        const double off = phase[j] - meanPhase - slope * (double(j * stride) - meanTime);
        strayed += strength[j] * off * off;
    }
    const double residual = std::sqrt(strayed / weights);
    const double heard = centre + slope * outputRate / (2 * pi);
    // Outputs `width` apart are about independent.
    const double slopeDoubt = std::max(residual, 1e-3) / std::sqrt(spreadTime / weights)
        / std::sqrt(std::max(1.0, double(count) / width));
    partial.cents = centsBetween(hertz, heard);
    partial.spread = 1200 / 0.69314718055994530942 * slopeDoubt * outputRate / (2 * pi) / heard;
    // A sinusoid of amplitude a gives a / 2 per unit weight of both smoothings.
    partial.amplitude = 2 * weights / double(taken) / (double(width) * width * step * step);
    // A phase that ran off to another partial in the band reads far from the peak it started at.
    partial.used = residual < steadyRadians && std::abs(partial.cents - cents) <= 2 * scanStep
        && partial.spread <= steadyCents;
    return partial;
}

// A partial at `centre` fitted together with the lower strings' partials
// beside it, each where that string's reading puts it; looked for
// `withinCents` either side of `cents`.
PartialMeter::Partial PartialMeter::measureShared(const Baseband &z, double centre,
                                                  const std::vector<JointFit::Known> &known, double gap,
                                                  double cents, double withinCents) const
{
    Partial partial;
    const double guess = hertzAt(centre, cents) - centre;
    const double within = hertzAt(centre, std::abs(cents) + withinCents) - hertzAt(centre, std::abs(cents));
    double furthest = std::abs(guess) + within;
    for (const JointFit::Known &other : known)
        furthest = std::max(furthest, std::abs(other.hertz));
    const double step = decimation;
    const double outputRate = rate / step;
    const int width = std::clamp(int(std::ceil(outputRate / std::max(gap, 1.0))), 1, std::max(1, int(z.size() / 4)));
    const Baseband down = smoothed(z, 0, width);
    // Every output is not needed: enough that the partials fitted turn slowly between them.
    const int stride = std::clamp(int(outputRate / (4 * (furthest + 1))), 1, std::max(1, width / 2));
    JointFit::Samples samples;
    for (std::size_t k = 0; k < down.size(); k += std::size_t(stride))
        samples.push_back(down[k]);
    const JointFit::Partial fitted = JointFit::fit(samples, outputRate / stride, double(width) / stride, known,
                                                   guess, within, hertzAt(centre, steadyCents) - centre);
    if (!fitted.determined)
        return partial;
    const double heard = centre + fitted.hertz;
    partial.cents = centsBetween(centre, heard);
    partial.spread = 1200 / 0.69314718055994530942 * fitted.doubt / heard;
    partial.amplitude = 2 * fitted.amplitude / (double(width) * width * step * step);
    partial.used = partial.spread <= steadyCents;
    return partial;
}
