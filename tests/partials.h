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

struct Spread
{
    double lowest = 0;    // cents from `nominal` of the flattest partial's frequency over its number
    double highest = 0;   // and of the sharpest
    int counted = 0;      // partials within 30 dB of the strongest
};

// Partial n is looked for within four tenths of a partial's spacing of n
// times `nominal`, up to 0.45 of the rate; its frequency is the Hann-windowed
// spectrum's peak, refined by a parabola through the log magnitudes.
inline Spread spreadOf(const std::vector<float> &sound, std::size_t from, std::size_t to, double rate,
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
    struct Peak { double cents, magnitude; };
    std::vector<Peak> peaks;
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
        const double hertz = (double(best) + shift) * binHertz;
        peaks.push_back({1200 * std::log2(hertz / n / nominal), magnitude(best)});
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    double strongest = 0;
    for (const Peak &peak : peaks)
        strongest = std::max(strongest, peak.magnitude);
    Spread spread{1e9, -1e9, 0};
    for (const Peak &peak : peaks) {
        if (peak.magnitude < strongest / std::pow(10, 30 / 20.0))
            continue;
        spread.lowest = std::min(spread.lowest, peak.cents);
        spread.highest = std::max(spread.highest, peak.cents);
        ++spread.counted;
    }
    return spread;
}

}

#endif
