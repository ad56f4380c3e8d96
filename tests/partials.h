// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PARTIALS_H
#define PARTIALS_H

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The partials of a stretch of a recorded note as one spectrum sees them, worked out
// here with a plain zero-padded FFT rather than by the tuner's own finder:
// what a reading of the note may fairly be compared with.
namespace Partials {

struct Peak
{
    int n = 0;
    double hertz = 0;
    double magnitude = 0;
};

// Partial n is looked for within four tenths of a partial's spacing of n
// times `nominal`, up to 0.45 of the rate; its frequency is the Hann-windowed
// spectrum's peak, refined by a parabola through the log magnitudes. Only
// partials within 30 dB of the strongest are kept.
inline std::vector<Peak> peaksOf(const std::vector<float> &sound, std::size_t from, std::size_t to, double rate,
                                 double nominal, int highestPartial = 24)
{
    to = std::min(to, sound.size());
    const std::size_t length = to - std::min(from, to);
    if (length < 16)
        return {};
    std::size_t padded = 1;
    while (padded < 8 * length)
        padded *= 2;
    float *in = fftwf_alloc_real(padded);
    fftwf_complex *out = fftwf_alloc_complex(padded / 2 + 1);
    for (std::size_t i = 0; i < padded; ++i)
        in[i] = i < length ? float(sound[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(length)))) : 0.0f;
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(padded), in, out, FFTW_ESTIMATE);
    fftwf_execute(plan);
    const auto magnitude = [out](std::size_t bin) { return std::hypot(double(out[bin][0]), double(out[bin][1])); };
    const double binHertz = rate / double(padded);
    std::vector<Peak> peaks;
    double strongest = 0;
    for (int n = 1; n <= highestPartial && (n + 0.4) * nominal < 0.45 * rate; ++n) {
        const std::size_t first = std::size_t((n - 0.4) * nominal / binHertz);
        const std::size_t last = std::size_t((n + 0.4) * nominal / binHertz);
        std::size_t best = std::max<std::size_t>(first, 1);
        for (std::size_t bin = best; bin <= last; ++bin) {
            if (magnitude(bin) > magnitude(best))
                best = bin;
        }
        const double left = std::log(magnitude(best - 1)), middle = std::log(magnitude(best)),
                     right = std::log(magnitude(best + 1));
        const double shift = 0.5 * (left - right) / (left - 2 * middle + right);
        peaks.push_back({n, (double(best) + shift) * binHertz, magnitude(best)});
        strongest = std::max(strongest, magnitude(best));
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    peaks.erase(std::remove_if(peaks.begin(), peaks.end(),
                               [strongest](const Peak &peak) { return peak.magnitude < strongest / std::pow(10, 1.5); }),
                peaks.end());
    return peaks;
}

struct Spread
{
    double lowest = 0;    // cents from `nominal` of the flattest partial's frequency over its number
    double highest = 0;   // and of the sharpest
};

inline Spread spreadOf(const std::vector<float> &sound, std::size_t from, std::size_t to, double rate, double nominal)
{
    Spread spread{1e9, -1e9};
    for (const Peak &peak : peaksOf(sound, from, to, rate, nominal)) {
        const double cents = 1200 * std::log2(peak.hertz / peak.n / nominal);
        spread.lowest = std::min(spread.lowest, cents);
        spread.highest = std::max(spread.highest, cents);
    }
    return spread;
}

// A stiff string's partial n lies at n f sqrt(1 + B n^2): (p_n / n)^2 is a
// straight line in n^2 whose slope over its intercept is B. Least squares,
// every partial kept weighing alike.
inline double stiffnessOf(const std::vector<float> &sound, std::size_t from, std::size_t to, double rate,
                          double nominal)
{
    double count = 0, x = 0, y = 0, xx = 0, xy = 0;
    for (const Peak &peak : peaksOf(sound, from, to, rate, nominal)) {
        const double square = double(peak.n) * peak.n, value = std::pow(peak.hertz / peak.n, 2);
        count += 1;
        x += square;
        y += value;
        xx += square * square;
        xy += square * value;
    }
    const double slope = (count * xy - x * y) / (count * xx - x * x);
    const double intercept = (y - slope * x) / count;
    return slope / intercept;
}

}

#endif
