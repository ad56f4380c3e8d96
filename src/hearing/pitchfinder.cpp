// SPDX-License-Identifier: GPL-3.0-or-later
#include "pitchfinder.h"

#include "pi.h"
#include "realfft.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr unsigned long largestWindow = 1 << 16;
constexpr double mostBlocksPerSecond = 1000;  // shorter blocks would run the transforms far too often
constexpr double silence = 1e-4;             // RMS below this is not heard (-80 dB of full scale)
constexpr double leastClarity = 0.8;         // below, the sound is too unlike itself to have a pitch
constexpr double leastBassClarity = 0.5;     // a deep string's partials, stretched far apart,
                                             // leave its sound less like itself one period later
constexpr int harmonicsWeighed = 8;
constexpr double leastFundamental = 1.0 / 40; // of the strongest partial: weaker is no fundamental at all
constexpr double leastUndertone = 1.0 / 20;  // of the strongest: a partial between the harmonics this loud
                                             // belongs to a lower fundamental
constexpr double strongPartial = 0.25;       // of the strongest: loud enough to refine the pitch from
constexpr double refinementReach = 0.03;     // the refined pitch may move this share at most
constexpr double highestByPeriod = 1000;     // Hz: above, the spectrum offers candidates too
constexpr double leastShare = 0.1;           // of the sound's amplitude, the strongest partial's at least
constexpr double leastLowerPartial = 1.0 / 100; // of the strongest: a partial below this tells of no lower octave
constexpr double resolvedBins = 5;           // of the history's spectrum: a weak partial this far from
                                             // its neighbours stands clear of their sidelobes
constexpr double lowestRate = 8000;          // Hz: telephone sound, the lowest rate sound cards commonly offer
constexpr double highestShare = 0.45;        // of the rate: above, a sound card's filter has begun to cut
constexpr double highestHiddenString = 600;  // Hz: a string above gives out its fundamental loud and clear
constexpr double deepestBass = 40;           // Hz: below, a string is heard by its partials, hardly by its fundamental
constexpr double stiffestString = 0.04;      // a piano's top strings' inharmonicity B at most

unsigned long powerOfTwoAtMost(double value)
{
    unsigned long power = 1;
    while (power * 2 <= value)
        power *= 2;
    return power;
}

unsigned long powerOfTwoAtLeast(double value)
{
    unsigned long power = 1;
    while (power < value)
        power *= 2;
    return power;
}

// The vertex of the parabola through (-1, a), (0, b), (1, c).
struct Vertex
{
    double offset;   // from the middle, -1/2 to 1/2
    double height;
};

Vertex vertex(double a, double b, double c)
{
    const double curve = a - 2 * b + c;
    const double offset = curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0;
    return {offset, b - 0.25 * (a - c) * offset};
}

double wrapped(double angle)
{
    return angle - 2 * pi * std::floor(angle / (2 * pi) + 0.5);
}
}

PitchFinder::PitchFinder() = default;
PitchFinder::~PitchFinder() = default;

void PitchFinder::forget()
{
    heard = 0;
    havePrevious = false;
}

void PitchFinder::lostBlock()
{
    forget();
}

// The history is a power of two near two blocks, long enough for two periods of
// the lowest pitch; the transform is twice as long, so the autocorrelation
// does not wrap, and a Hann window is exactly two of its bins wide.
void PitchFinder::prepare(unsigned long frames, double sampleRate)
{
    blockFrames = frames;
    rate = sampleRate;
    ceiling = std::min(highest, highestShare * sampleRate);
    const unsigned long length = std::min(largestWindow, std::max(powerOfTwoAtMost(2.0 * frames),
                                                                   powerOfTwoAtLeast(2 * sampleRate / lowest)));
    history.assign(length, 0.0f);
    fft = std::make_unique<RealFft>(int(2 * length));
    minLag = std::max(2, int(std::floor(sampleRate / ceiling)));
    maxLag = std::min(int(length) / 2, int(std::ceil(sampleRate / lowest)) + 1);
    normalised.assign(maxLag + 2, 0.0);
    forget();
}

PitchFinder::Pitch PitchFinder::addBlock(const float *samples, unsigned long frames, double sampleRate)
{
    if (!samples || frames == 0 || !(sampleRate >= lowestRate) || !std::isfinite(sampleRate)
        || frames > largestWindow || sampleRate / frames > mostBlocksPerSecond)
        return {};
    if (frames != blockFrames || sampleRate != rate)
        prepare(frames, sampleRate);

    const unsigned long length = history.size();
    const unsigned long kept = frames < length ? length - frames : 0;
    std::copy(history.end() - kept, history.end(), history.begin());
    const float *newest = samples + (frames - (length - kept));
    for (unsigned long i = kept; i < length; ++i) {
        const float sample = newest[i - kept];
        history[i] = std::isfinite(sample) ? sample : 0.0f;
    }
    heard = std::min(length + frames, heard + frames);
    if (heard < length)
        return {};
    // The refinement needs the spectrum of the history one block earlier too.
    Pitch pitch;
    pitch.judged = heard == length + frames;

    double mean = 0;
    for (float sample : history)
        mean += sample;
    mean /= double(length);
    double energy = 0;
    float *input = fft->input();
    for (unsigned long i = 0; i < length; ++i) {
        input[i] = float(history[i] - mean);
        energy += double(input[i]) * input[i];
    }
    const double rms = std::sqrt(energy / double(length));
    if (rms < silence) {
        havePrevious = false;
        return pitch;
    }
    // The windowed spectrum's peak for a sine carrying all of this energy.
    loudestPeak = rms * std::sqrt(2.0) * double(length) / 4;
    std::fill(input + length, input + fft->size(), 0.0f);

    current = 1 - current;
    fft->forward(current);
    Support support;
    for (const Candidate &candidate : periods()) {
        support = supported(rate / candidate.lag);
        pitch.clarity = candidate.clarity;
        if (support.found)
            break;
    }
    // High up, where a period is a handful of samples long, the strongest
    // spectral peak gives the candidates: it is the fundamental, or its 2nd
    // or 3rd partial.
    const double peak = support.found ? 0 : strongestPeak();
    for (int h = 1; h <= 3 && !support.found && peak / h >= highestByPeriod; ++h) {
        pitch.clarity = harmonicShare(peak / h);
        if (pitch.clarity >= leastClarity)
            support = supported(peak / h);
    }
    havePrevious = true;
    if (!support.found) {
        pitch.clarity = 0;
        return pitch;
    }
    pitch.found = true;
    pitch.frequency = support.frequency;
    pitch.lowerOctave = lowerOctaveSounds(support.frequency, support.strongest);
    return pitch;
}

// McLeod's method: n(lag) = 2 r(lag) / m(lag), r the autocorrelation and m the
// energy of the two overlapping parts, so a perfect repetition scores 1
// whatever the loudness. Every key maximum (the highest point between an
// upward and a downward zero crossing) that comes near 1 may be the period,
// or a multiple of it; shortest first.
PitchFinder::Periods PitchFinder::periods()
{
    fft->autocorrelate(current);
    const float *lags = fft->lags();
    const float *x = fft->input();
    const int length = int(history.size());
    const double scale = 1.0 / fft->size();
    double overlap = 0;
    for (int i = 0; i < length; ++i)
        overlap += 2.0 * x[i] * x[i];
    for (int tau = 0; tau <= maxLag + 1; ++tau) {
        if (tau > 0)
            overlap -= double(x[tau - 1]) * x[tau - 1] + double(x[length - tau]) * x[length - tau];
        normalised[tau] = overlap > 0 ? 2 * lags[tau] * scale / overlap : 0;
    }

    int tau = 1;
    while (tau <= maxLag && normalised[tau] > 0)   // the lobe around no lag at all
        ++tau;
    Periods found;
    while (tau <= maxLag && found.count < int(found.items.size())) {
        while (tau <= maxLag && normalised[tau] <= 0)
            ++tau;
        int top = tau;
        while (tau <= maxLag && normalised[tau] > 0) {
            if (normalised[tau] > normalised[top])
                top = tau;
            ++tau;
        }
        if (top < minLag || top >= maxLag || !(normalised[top] > 0))
            continue;
        // Where the parabola through its neighbours peaks: near the top of the
        // range the period is only a few lags long, and the nearest lag may
        // lie well below the peak.
        const Vertex peak = vertex(normalised[top - 1], normalised[top], normalised[top + 1]);
        if (peak.height >= (top > rate / deepestBass ? leastBassClarity : leastClarity))
            found.items[found.count++] = {top + peak.offset, std::min(peak.height, 1.0)};
    }
    return found;
}

// The spectrum of the history under a Hann window, at one bin: the history is
// half the transform, so it spreads each bin onto its second neighbours.
std::complex<float> PitchFinder::windowed(int which, int bin) const
{
    const std::complex<float> *x = fft->spectrum(which);
    return 0.5f * x[bin] - 0.25f * (x[bin - 2] + x[bin + 2]);
}

// The highest windowed peak within reach of `frequency`, or of anywhere up to
// `stretch` times it.
PitchFinder::Peak PitchFinder::peakNear(double frequency, double stretch) const
{
    const double binWidth = rate / fft->size();
    const double centre = frequency / binWidth;
    const int reach = std::max(3, int(std::ceil(centre * 0.02)));
    const int from = std::max(2, int(std::lround(centre)) - reach);
    const int to = std::min(fft->bins() - 3, int(std::lround(centre * stretch)) + reach);
    Peak peak;
    for (int bin = from; bin <= to; ++bin) {
        const double magnitude = std::abs(windowed(current, bin));
        if (magnitude > peak.magnitude)
            peak = {bin, magnitude};
    }
    return peak;
}

// The frequency of the highest windowed peak, from the bin and its neighbours.
double PitchFinder::strongestPeak() const
{
    // The peak's neighbours are windowed too, each reaching two bins further:
    // so the peak keeps three bins from either end of the spectrum.
    int top = 3;
    float highest = 0;
    for (int bin = 3; bin < fft->bins() - 3; ++bin) {
        const float here = std::norm(windowed(current, bin));
        if (here > highest) {
            highest = here;
            top = bin;
        }
    }
    const Vertex peak = vertex(std::abs(windowed(current, top - 1)), std::abs(windowed(current, top)),
                               std::abs(windowed(current, top + 1)));
    return (top + peak.offset) * rate / fft->size();
}

// How much of the sound lies in the partials of `frequency`, 0 to about 1: high
// up, where this is asked, those of a string as stiff as a piano's top
// strings may lie well above the harmonics.
double PitchFinder::harmonicShare(double frequency) const
{
    double sum = 0;
    for (int h = 1; h <= harmonicsWeighed && h * frequency < 0.5 * rate; ++h) {
        const double stretch = std::sqrt((1 + stiffestString * h * h) / (1 + stiffestString));
        const double magnitude = peakNear(h * frequency, stretch).magnitude;
        sum += magnitude * magnitude;
    }
    return std::min(1.0, sum / (loudestPeak * loudestPeak));
}

// Whether a partial of at least `least` stands right at `frequency`: a peak of
// its own, not the skirt of a neighbour's.
bool PitchFinder::sounds(double frequency, double least) const
{
    const double centre = frequency * fft->size() / rate;
    const int reach = std::max(1, int(std::ceil(centre * 0.01)));
    const int bin = int(std::lround(centre));
    if (bin - reach - 1 < 2 || bin + reach + 1 > fft->bins() - 3)
        return false;
    for (int b = bin - reach; b <= bin + reach; ++b) {
        const float here = std::abs(windowed(current, b));
        if (here >= least && here > std::abs(windowed(current, b - 1)) && here >= std::abs(windowed(current, b + 1)))
            return true;
    }
    return false;
}

// A period is taken only if the spectrum has a partial at its fundamental,
// however weak beside the strongest (a period made by two notes together has
// none there; in the deepest bass, strong 2nd and 3rd partials stand in for
// it), nothing loud between its harmonics (then it is a harmonic of a
// lower note, heard an octave or a twelfth too high; up where every string
// gives out its fundamental loud and clear, only a strong partial there is a
// lower note's), and its partials carry a fair share of the sound. The
// lowest strong partial's phase advance since the block before then gives
// the pitch far more finely than the period's length in samples, which near
// the top of the range is only five or six; a pitch it cannot refine is not
// given.
PitchFinder::Support PitchFinder::supported(double frequency) const
{
    Peak peaks[harmonicsWeighed + 1] = {};
    double strongest = 0;
    for (int h = 1; h <= harmonicsWeighed && h * frequency < highestShare * rate; ++h) {
        peaks[h] = peakNear(h * frequency);
        strongest = std::max(strongest, peaks[h].magnitude);
    }
    if (!havePrevious || frequency > ceiling || strongest < leastShare * loudestPeak
        || (peaks[1].magnitude < leastFundamental * strongest && !partialsCarry(peaks, strongest, frequency)))
        return {};
    for (double between : {0.5, 1.5, 1.0 / 3, 2.0 / 3}) {
        const double undertone = between * frequency;
        if (undertone >= lowest && sounds(undertone, (undertone > highestHiddenString ? strongPartial : leastUndertone)
                                                         * strongest))
            return {};
    }
    for (int h = 1; h <= harmonicsWeighed; ++h) {
        const int bin = peaks[h].bin;
        if (bin <= 0 || peaks[h].magnitude < strongPartial * strongest)
            continue;
        const double hop = double(blockFrames);
        const double size = fft->size();
        const double advance = std::arg(windowed(current, bin)) - std::arg(windowed(1 - current, bin));
        const double expected = 2 * pi * bin * hop / size;
        const double partial = (bin + wrapped(advance - expected) * size / (2 * pi * hop)) * rate / size;
        const double refined = partial / h;
        if (std::abs(refined - frequency) > refinementReach * frequency)
            return {};
        return {true, refined, strongest};
    }
    return {};
}

// A piano's lowest strings sound through a soundboard far too small to give
// out their fundamental: there the 2nd and 3rd partials, both strong, carry
// the pitch in its place.
bool PitchFinder::partialsCarry(const Peak *peaks, double strongest, double frequency)
{
    return frequency < deepestBass && peaks[2].magnitude >= strongPartial * strongest
        && peaks[3].magnitude >= strongPartial * strongest;
}

// Whether a partial at least `leastLowerPartial` of the strongest stands at
// half `frequency` or an odd multiple of that half, where the spectrum holds
// it: what a string an octave lower adds to the partials it shares. Only for
// a lower octave inside the range, and half a partial's spacing at least
// `resolvedBins` wide, beyond which the Hann window's sidelobes of the
// partials on either side stay below the least partial. Not for a lower
// octave so high that its string would have been heard by its fundamental:
// what sounds there is the hammer's knock or a neighbour's ring.
bool PitchFinder::lowerOctaveSounds(double frequency, double strongest) const
{
    if (frequency / 2 < std::max(lowest, resolvedBins * rate / double(history.size()))
        || frequency / 2 > highestHiddenString)
        return false;
    for (double multiple : {0.5, 1.5, 2.5}) {
        const double partial = multiple * frequency;
        if (partial >= lowest && partial < highestShare * rate && sounds(partial, leastLowerPartial * strongest))
            return true;
    }
    return false;
}
