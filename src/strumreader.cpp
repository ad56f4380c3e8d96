// SPDX-License-Identifier: GPL-3.0-or-later
#include "strumreader.h"

#include "pi.h"

#include <algorithm>
#include <cmath>

namespace {
using Complex = std::complex<double>;

constexpr double historySeconds = 1.0;     // the longest stretch read
constexpr double glideSeconds = 0.2;       // after an onset, while a plucked string's pitch still glides
constexpr double shortestSeconds = 0.35;   // less than this after the glide reads too coarsely
constexpr double onsetRise = 4;            // a block this many times the power of the one before starts a note
constexpr double silentPower = 1e-10;
constexpr double basebandRate = 700;       // Hz, about, of a partial brought down to zero
constexpr double collideCents = 60;        // partials of two strings nearer than this are left out
constexpr double scanCents = 55;           // how far off a string is looked for
constexpr double scanStep = 2.5;           // cents between the frequencies looked at
constexpr double quietShare = 0.02;        // a partial below this share of the loudest one heard is not used
constexpr double steadyRadians = 0.5;      // a partial whose phase strays further from a line is not used
constexpr double steadyCents = 0.5;        // a partial known less well than this is not used
constexpr double modelCents = 0.5;         // what a string's partials stray from the stiff string's law
constexpr double agreeCents = 3.0;         // ... and what they may stray before one is left out
constexpr double surestCents = 1.5;        // a reading known less well than this is not given
constexpr double widestCents = 50;
// Partials of a stiff string run sharp by about stretchCents B (n^2 - 1) cents.
constexpr double stretchCents = 1200 / (2 * 0.69314718055994530942);
// Where the partials cannot tell a string's inharmonicity, it is taken to lie
// between a plain and a wound string's.
constexpr double typicalStretch = 5e-5;
constexpr double stretchDoubt = 7e-5;
constexpr double stiffest = 5e-4;

double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

double hertzAt(double hertz, double cents)
{
    return hertz * std::exp2(cents / 1200);
}
}

void StrumReader::setStrings(const QList<double> &newTargets, double sampleRate)
{
    if (newTargets == targets && sampleRate == rate)
        return;
    targets = newTargets;
    rate = sampleRate;
    history.assign(rate > 0 ? std::size_t(rate * historySeconds) : 0, 0.0f);
    forget();
    clean.clear();
    for (int i = 0; i < targets.size(); ++i) {
        QList<Clean> partials;
        for (int n = 1; n <= partialCount && targets[i] > 0 && n * targets[i] < 0.45 * rate; ++n) {
            const double hertz = n * targets[i];
            Clean partial{n, targets[i]};
            for (int j = 0; j < targets.size(); ++j) {
                // A course in unison sounds as one string.
                if (j == i || !(targets[j] > 0) || std::abs(centsBetween(targets[i], targets[j])) < 1)
                    continue;
                for (int m = 1; m <= partialCount; ++m) {
                    if (std::abs(centsBetween(m * targets[j], hertz)) < collideCents)
                        partial.n = 0;
                    partial.gap = std::min(partial.gap, std::abs(m * targets[j] - hertz));
                }
            }
            if (partial.n > 0)
                partials.append(partial);
        }
        clean.append(partials);
    }
}

QList<QList<int>> StrumReader::cleanPartials() const
{
    QList<QList<int>> numbers;
    for (const QList<Clean> &partials : clean) {
        QList<int> ns;
        for (const Clean &partial : partials)
            ns.append(partial.n);
        numbers.append(ns);
    }
    return numbers;
}

void StrumReader::forget()
{
    std::fill(history.begin(), history.end(), 0.0f);
    since = 0;
    lastPower = 0;
}

void StrumReader::addBlock(const float *samples, unsigned long frames)
{
    if (history.empty() || frames == 0)
        return;
    double power = 0;
    for (unsigned long i = 0; i < frames; ++i)
        power += double(samples[i]) * samples[i];
    power /= double(frames);
    if (!std::isfinite(power))
        power = 0;
    if (power > silentPower && power > onsetRise * lastPower)
        since = 0;
    lastPower = power;
    since = int(std::min<double>(double(since) + frames, rate * 60));
    const std::size_t kept = std::min<std::size_t>(frames, history.size());
    std::move(history.begin() + kept, history.end(), history.begin());
    std::copy(samples + (frames - kept), samples + frames, history.end() - kept);
}

int StrumReader::decimation() const
{
    return std::max(1, int(std::lround(rate / basebandRate)));
}

// The window brought down by `hertz`, each output a triangle-weighted sum of
// two decimation steps of samples: its nulls at the outputs' rate and beyond
// keep far partials from folding onto the one read.
StrumReader::Baseband StrumReader::baseband(const std::vector<float> &window, double hertz) const
{
    const int step = decimation();
    const std::size_t outputs = window.size() / step;
    Baseband z(outputs + 1);
    const Complex turn = std::polar(1.0, -2 * pi * hertz / rate);
    Complex oscillator = 1;
    for (std::size_t s = 0; s < window.size(); ++s) {
        const Complex mixed = double(window[s]) * oscillator;
        const std::size_t k = s / step;
        const int r = int(s % step);
        z[k] += mixed * double(r + 1);
        if (k > 0)
            z[k - 1] += mixed * double(step - r - 1);
        oscillator *= turn;
        if (r == 0)
            oscillator /= std::abs(oscillator);   // rounding would otherwise grow or shrink it
    }
    z.resize(outputs > 1 ? outputs - 1 : 0);   // the last outputs lack their later half
    return z;
}

// How strongly the partial sounds at each frequency from scanCents flat to
// scanCents sharp of `hertz`, through a Hann window.
std::vector<double> StrumReader::scan(const Baseband &z, double hertz) const
{
    const double outputRate = rate / decimation();
    const int points = int(std::lround(2 * scanCents / scanStep)) + 1;
    std::vector<double> heard(points, 0.0);
    const std::size_t count = z.size();
    if (count < 2)
        return heard;
    Baseband windowed(count);
    for (std::size_t k = 0; k < count; ++k)
        windowed[k] = (0.5 - 0.5 * std::cos(2 * pi * double(k) / double(count - 1))) * z[k];
    for (int p = 0; p < points; ++p) {
        const double offset = hertzAt(hertz, -scanCents + p * scanStep) - hertz;
        const Complex turn = std::polar(1.0, -2 * pi * offset / outputRate);
        Complex oscillator = 1;
        Complex sum = 0;
        for (std::size_t k = 0; k < count; ++k) {
            sum += windowed[k] * oscillator;
            oscillator *= turn;
        }
        heard[p] = std::abs(sum);
    }
    return heard;
}

// One partial, looked for near scan point `at`: brought down to zero by the
// frequency it peaks at there, smoothed so that the nearest other partial
// cancels, and read from the slope of its unwrapped phase.
StrumReader::Partial StrumReader::measure(const Baseband &z, const std::vector<double> &scanned, double hertz,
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
    const double step = decimation();
    const double outputRate = rate / step;
    const double centre = hertzAt(hertz, cents);
    const int width = std::clamp(int(std::ceil(outputRate / std::max(gap, 1.0))), 1, int(z.size() / 4));
    // Brought down by the peak's frequency, then two running sums of `width`.
    const Complex turn = std::polar(1.0, -2 * pi * (centre - hertz) / outputRate);
    Baseband down(z.size());
    Complex oscillator = 1;
    for (std::size_t k = 0; k < z.size(); ++k) {
        down[k] = z[k] * oscillator;
        oscillator *= turn;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (down.size() < std::size_t(width))
            return partial;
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
    const std::size_t count = down.size();
    if (count < 8)
        return partial;
    // The line through the unwrapped phase, each point weighted by its strength.
    std::vector<double> phase(count);
    double weights = 0, meanTime = 0, meanPhase = 0, amplitude = 0;
    for (std::size_t k = 0; k < count; ++k) {
        phase[k] = std::arg(down[k]);
        if (k > 0)
            phase[k] -= 2 * pi * std::round((phase[k] - phase[k - 1]) / (2 * pi));
        const double weight = std::abs(down[k]);
        weights += weight;
        meanTime += weight * double(k);
        meanPhase += weight * phase[k];
        amplitude += weight;
    }
    if (!(weights > 0))
        return partial;
    meanTime /= weights;
    meanPhase /= weights;
    double spreadTime = 0, together = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double weight = std::abs(down[k]);
        spreadTime += weight * (double(k) - meanTime) * (double(k) - meanTime);
        together += weight * (double(k) - meanTime) * (phase[k] - meanPhase);
    }
    const double slope = together / spreadTime;   // radians per output
    double strayed = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double off = phase[k] - meanPhase - slope * (double(k) - meanTime);
        strayed += std::abs(down[k]) * off * off;
    }
    const double residual = std::sqrt(strayed / weights);
    const double heard = centre + slope * outputRate / (2 * pi);
    // Outputs `width` apart are about independent.
    const double slopeDoubt = std::max(residual, 1e-3) / std::sqrt(spreadTime / weights)
        / std::sqrt(std::max(1.0, double(count) / width));
    partial.cents = centsBetween(hertz, heard);
    partial.spread = 1200 / 0.69314718055994530942 * slopeDoubt * outputRate / (2 * pi) / heard;
    // A sinusoid of amplitude a gives a / 2 per unit weight of both smoothings.
    partial.amplitude = 2 * amplitude / double(count) / (double(width) * width * step * step);
    // A phase that ran off to another partial in the band reads far from the peak it started at.
    partial.used = residual < steadyRadians && std::abs(partial.cents - cents) <= 2 * scanStep
        && partial.spread <= steadyCents;
    return partial;
}

QList<StrumReader::Reading> StrumReader::read() const
{
    QList<Reading> readings(targets.size());
    const std::size_t length = std::size_t(std::min<double>(since - glideSeconds * rate, double(history.size())));
    if (!(since - glideSeconds * rate >= shortestSeconds * rate) || length < 2)
        return readings;
    const std::vector<float> window(history.end() - length, history.end());
    QList<QList<Partial>> heard;
    double loudest = 0;
    for (int i = 0; i < targets.size(); ++i) {
        // Where the string's clean partials, together, are loudest.
        QList<Baseband> bands;
        QList<std::vector<double>> scans;
        std::vector<double> together;
        for (const Clean &partial : clean[i]) {
            bands.append(baseband(window, partial.n * targets[i]));
            scans.append(scan(bands.last(), partial.n * targets[i]));
            together.resize(scans.last().size(), 0.0);
            for (std::size_t p = 0; p < together.size(); ++p)
                together[p] += scans.last()[p];
        }
        const int at = int(std::max_element(together.begin(), together.end()) - together.begin());
        QList<Partial> partials;
        for (int c = 0; c < clean[i].size(); ++c) {
            Partial partial = measure(bands[c], scans[c], clean[i][c].n * targets[i], at, clean[i][c].gap);
            partial.n = clean[i][c].n;
            loudest = std::max(loudest, partial.amplitude);
            partials.append(partial);
        }
        heard.append(partials);
    }
    for (int i = 0; i < targets.size(); ++i) {
        for (Partial &partial : heard[i])
            partial.used = partial.used && partial.amplitude >= quietShare * loudest && partial.amplitude > 0;
        readings[i] = fit(i, heard[i]);
    }
    return readings;
}

// A stiff string's partials: the n-th runs c1 + k (n^2 - 1) cents from n
// times the target, k = stretchCents B. Both are fitted to the partials used,
// k drawn towards a typical string's where they leave it open; a partial
// that strays is left out and the rest fitted again. At least two partials
// must agree.
StrumReader::Reading StrumReader::fit(int string, QList<Partial> partials) const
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
        Reading reading;
        reading.clear = true;
        reading.cents = c1;
        reading.hertz = hertzAt(targets[string], c1);
        reading.stretch = k / stretchCents;
        reading.partials = used;
        return reading;
    }
}
