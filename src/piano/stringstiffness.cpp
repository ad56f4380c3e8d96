// SPDX-License-Identifier: GPL-3.0-or-later
#include "stringstiffness.h"

#include "pi.h"
#include "realfft.h"
#include "recent.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int soundLength = 1 << 15;     // samples measured: 1.5 s at 22050 Hz
constexpr double steadyNeeded = 1.5;     // seconds of one steady pitch, besides the half second it takes to hear it
constexpr double sameNoteCents = 30;
constexpr double highestShare = 0.45;    // of the rate: above, a sound card's filter has begun to cut
constexpr int mostPartials = 64;
constexpr double clearAboveFloor = 30;   // times the spectrum's median, about 30 dB: a partial stands this clear
constexpr double leastOfStrongest = 1e-3;
constexpr double reachShare = 0.25;      // of the fundamental: where the next partial is looked for
constexpr int leastPartials = 3;
constexpr double widestResidual = 1;     // cents: where the typical partial strays further, the
                                         // partials are no one stiff string's (two strings beating, say)
constexpr double leastStiffness = 1e-6;
constexpr double mostStiffness = 0.2;
constexpr double centsPerLog = 1200 / 0.69314718055994530942;
}

double StringStiffness::Line::at(int n) const
{
    return n * std::sqrt(std::max(0.0, level + slope * n * n));
}

StringStiffness::StringStiffness() = default;
StringStiffness::~StringStiffness() = default;

void StringStiffness::forget()
{
    steadyHertz = 0;
    steadySeconds = 0;
    collected = 0;
    measured = false;
}

bool StringStiffness::addBlock(const float *samples, unsigned long frames, double sampleRate, double heard)
{
    if (!samples || frames == 0 || !(sampleRate > 0) || frames > soundLength) {
        forget();
        return false;
    }
    if (sampleRate != rate) {
        forget();
        rate = sampleRate;
    }
    const bool same = heard > 0 && steadyHertz > 0 && std::abs(std::log(heard / steadyHertz)) * centsPerLog <= sameNoteCents;
    if (!same) {
        forget();
        steadyHertz = heard > 0 ? heard : 0;
        return false;
    }
    steadySeconds += frames / sampleRate;
    sound.resize(soundLength);
    const unsigned long first = std::min<unsigned long>(frames, soundLength - oldest);
    std::copy(samples, samples + first, sound.begin() + oldest);
    std::copy(samples + first, samples + frames, sound.begin());
    oldest = (oldest + frames) % soundLength;
    collected = std::min<unsigned long>(soundLength, collected + frames);
    if (measured || collected < soundLength || steadySeconds < steadyNeeded)
        return false;
    measured = true;
    inOrder.resize(soundLength);
    std::copy(sound.begin() + oldest, sound.end(), inOrder.begin());
    std::copy(sound.begin(), sound.begin() + oldest, inOrder.end() - oldest);
    measurement = measure(inOrder.data(), soundLength, sampleRate, steadyHertz);
    return measurement.partials > 0;
}

StringStiffness::Measurement StringStiffness::measure(const float *samples, int count, double sampleRate,
                                                      double heard)
{
    if (!fft || fft->size() != 2 * count)
        fft = std::make_unique<RealFft>(2 * count);
    float *input = fft->input();
    for (int i = 0; i < count; ++i)
        input[i] = samples[i] * float(0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / count));
    std::fill(input + count, input + fft->size(), 0.0f);
    fft->forward(0);
    const std::complex<float> *spectrum = fft->spectrum(0);
    magnitudes.resize(fft->bins());
    for (int bin = 0; bin < fft->bins(); ++bin)
        magnitudes[bin] = std::abs(spectrum[bin]);
    rate = sampleRate;
    const double binWidth = sampleRate / fft->size();
    const int top = std::min(fft->bins() - 2, int(highestShare * sampleRate / binWidth));
    std::vector<float> sorted(magnitudes.begin() + 1, magnitudes.begin() + top);
    const double floor = std::max(1e-12, double(median(sorted.data(), int(sorted.size()))));

    std::vector<Partial> partials;
    Line line;
    double strongest = 0;
    for (int n = 1; n <= mostPartials; ++n) {
        const double expected = line.ok ? line.at(n) : n * heard;
        if (expected >= highestShare * sampleRate)
            break;
        double magnitude = 0;
        const double hertz = peakNear(expected, reachShare * heard, floor, magnitude);
        if (hertz <= 0 || magnitude < leastOfStrongest * strongest)
            continue;
        strongest = std::max(strongest, magnitude);
        // A peak's frequency is known to about a bin over its height above the floor.
        const double snr = magnitude / floor;
        const double y = (hertz / n) * (hertz / n);
        const double spread = 2 * y * binWidth / (hertz * snr);
        partials.push_back({n, hertz, 1 / (spread * spread)});
        const Line next = fit(partials);
        if (next.ok)
            line = next;
    }
    // Partials disturbed by a neighbour or by noise stray from the others: leave out
    // the worst while it strays far more than the rest.
    while (int(partials.size()) > leastPartials && line.ok) {
        std::vector<double> residuals;
        for (const Partial &p : partials)
            residuals.push_back(std::abs(std::log(p.hertz / line.at(p.number))) * centsPerLog);
        const auto worst = std::max_element(residuals.begin(), residuals.end()) - residuals.begin();
        std::vector<double> rest = residuals;
        const double typical = median(rest.data(), int(rest.size()));
        if (residuals[worst] <= std::max(0.05, 4 * typical))
            break;
        partials.erase(partials.begin() + worst);
        line = fit(partials);
    }
    if (int(partials.size()) < leastPartials || !line.ok || !(line.level > 0))
        return {};
    std::vector<double> residuals;
    for (const Partial &p : partials)
        residuals.push_back(std::abs(std::log(p.hertz / line.at(p.number))) * centsPerLog);
    const double typical = median(residuals.data(), int(residuals.size()));
    const double stiffness = line.slope / line.level;
    if (typical > widestResidual || !(stiffness >= leastStiffness && stiffness <= mostStiffness))
        return {};
    return {line.at(1), stiffness, int(partials.size())};
}

// The highest peak within `reach` of `hertz`, standing clear of the floor,
// placed between bins by the parabola through the logarithms of its top three,
// which for a Hann window puts a steady partial within a hundredth of a bin.
double StringStiffness::peakNear(double hertz, double reach, double floor, double &magnitude) const
{
    const double binWidth = rate / fft->size();
    const int from = std::max(1, int(std::floor((hertz - reach) / binWidth)));
    const int to = std::min(int(magnitudes.size()) - 2, int(std::ceil((hertz + reach) / binWidth)));
    int best = -1;
    for (int bin = from; bin <= to; ++bin) {
        if (best < 0 || magnitudes[bin] > magnitudes[best])
            best = bin;
    }
    if (best <= from || best >= to || magnitudes[best] < clearAboveFloor * floor)
        return 0;
    const double a = std::log(double(magnitudes[best - 1]));
    const double b = std::log(double(magnitudes[best]));
    const double c = std::log(double(magnitudes[best + 1]));
    const double curve = a - 2 * b + c;
    const double offset = curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0;
    magnitude = magnitudes[best];
    return (best + offset) * binWidth;
}

// Weighted least squares of (p_n / n)^2 against n^2. With one partial the
// slope stays what it was; a line needs two partials of different numbers.
StringStiffness::Line StringStiffness::fit(const std::vector<Partial> &partials)
{
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Partial &p : partials) {
        const double x = double(p.number) * p.number;
        const double y = (p.hertz / p.number) * (p.hertz / p.number);
        sw += p.weight;
        sx += p.weight * x;
        sy += p.weight * y;
        sxx += p.weight * x * x;
        sxy += p.weight * x * y;
    }
    const double determinant = sw * sxx - sx * sx;
    Line line;
    if (partials.size() < 2 || !(determinant > 1e-12 * sw * sxx))
        return line;
    line.slope = (sw * sxy - sx * sy) / determinant;
    line.level = (sy - line.slope * sx) / sw;
    line.ok = line.level > 0;
    return line;
}
