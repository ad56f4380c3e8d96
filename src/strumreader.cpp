// SPDX-License-Identifier: GPL-3.0-or-later
#include "strumreader.h"

#include "jointfit.h"
#include "pi.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
using Complex = std::complex<double>;

constexpr double historySeconds = 1.0;     // the longest stretch read
constexpr double glideSeconds = 0.2;       // after an onset, while a plucked string's pitch still glides
constexpr double shortestSeconds = 0.35;   // less than this after the glide reads too coarsely
constexpr double onsetRise = 4;            // a block this many times the power of the one before starts a note
constexpr double silentPower = 1e-10;
constexpr double dampedFall = 100;         // a block this many times weaker than the one before: strings damped
constexpr double basebandRate = 700;       // Hz, about, of a partial brought down to zero
constexpr double collideCents = 60;        // partials of two strings nearer than this are left out
constexpr double scanCents = 55;           // how far off a string is looked for
constexpr double scanStep = 2.5;           // cents between the frequencies looked at
constexpr double quietShare = 0.02;        // a partial below this share of the loudest one heard is not used
constexpr double strongShare = 0.1;        // a string whose partials all lie below this share is not read
constexpr double steadyRadians = 0.5;      // a partial whose phase strays further from a line is not used
constexpr double steadyCents = 0.5;        // a partial known less well than this is not used
constexpr double modelCents = 0.5;         // what a string's partials stray from the stiff string's law
constexpr double agreeCents = 3.0;         // ... and what they may stray before one is left out
constexpr double surestCents = 1.5;        // a reading known less well than this is not given
constexpr double widestCents = 50;         // further off, the sound is another note
constexpr double explainedCents = 5;       // a partial this near a lower string's is taken to be that string's
constexpr int explainedHighest = 32;      // the highest partial of a lower string that may take a higher one's
constexpr int sharedHighest = 4;           // partials above this, shared with a lower string, are not read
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
    clean.clear();
    shared.clear();
    for (int i = 0; i < targets.size(); ++i) {
        QList<PartialBand> partials;
        QList<Shared> sharing;
        for (int n = 1; n <= partialCount && targets[i] > 0 && n * targets[i] < 0.45 * rate; ++n) {
            const double hertz = n * targets[i];
            double gap = targets[i];
            double gapBeside = targets[i];   // to the nearest partial it is not fitted together with
            QList<std::pair<int, int>> lower;
            bool collides = false, higher = false;
            for (int j = 0; j < targets.size(); ++j) {
                // A course in unison sounds as one string.
                if (j == i || !(targets[j] > 0) || std::abs(centsBetween(targets[i], targets[j])) < 1)
                    continue;
                for (int m = 1; m <= partialCount; ++m) {
                    const bool near = std::abs(centsBetween(m * targets[j], hertz)) < collideCents;
                    collides = collides || near;
                    gap = std::min(gap, std::abs(m * targets[j] - hertz));
                    if (near && targets[j] < targets[i])
                        lower.append({j, m});
                    higher = higher || (near && targets[j] > targets[i]);
                    if (!near)
                        gapBeside = std::min(gapBeside, std::abs(m * targets[j] - hertz));
                }
            }
            if (!collides)
                partials.append(band(n, hertz, gap));
            else if (!higher && n <= sharedHighest)
                sharing.append({band(n, hertz, gapBeside), lower});
        }
        clean.append(partials);
        shared.append(sharing);
    }
    forget();
}

PartialBand StrumReader::band(int n, double hertz, double gap) const
{
    const int step = decimation();
    return PartialBand(n, hertz, gap, step, rate, std::size_t(rate * historySeconds / step));
}

QList<QList<int>> StrumReader::cleanPartials() const
{
    QList<QList<int>> numbers;
    for (const QList<PartialBand> &partials : clean) {
        QList<int> ns;
        for (const PartialBand &partial : partials)
            ns.append(partial.number());
        numbers.append(ns);
    }
    return numbers;
}

void StrumReader::forget()
{
    for (QList<PartialBand> &partials : clean) {
        for (PartialBand &band : partials)
            band.forget();
    }
    for (QList<Shared> &sharing : shared) {
        for (Shared &partial : sharing)
            partial.band.forget();
    }
    carried.clear();
    since = 0;
    lastPower = 0;
}

void StrumReader::addBlock(const float *samples, unsigned long frames)
{
    if (!(rate > 0) || frames == 0)
        return;
    double power = 0;
    for (unsigned long i = 0; i < frames; ++i)
        power += double(samples[i]) * samples[i];
    power /= double(frames);
    if (!std::isfinite(power))
        power = 0;
    // A string damped, or the input fallen silent, ends what is read until the next onset.
    if ((power > silentPower && power > onsetRise * lastPower) || power <= silentPower || power * dampedFall < lastPower)
        since = 0;
    lastPower = power;
    since = int(std::min<double>(double(since) + frames, rate * 60));
    const std::size_t step = std::size_t(decimation());
    unsigned long at = 0;
    while (at < frames) {
        const float *whole = samples + at;
        if (!carried.empty() || frames - at < step) {
            const std::size_t taken = std::min<std::size_t>(step - carried.size(), frames - at);
            carried.insert(carried.end(), samples + at, samples + at + taken);
            at += taken;
            if (carried.size() < step)
                break;
            whole = carried.data();
        } else {
            at += step;
        }
        for (QList<PartialBand> &partials : clean) {
            for (PartialBand &band : partials)
                band.bringDown(whole);
        }
        for (QList<Shared> &sharing : shared) {
            for (Shared &partial : sharing)
                partial.band.bringDown(whole);
        }
        carried.clear();
    }
}

int StrumReader::decimation() const
{
    return std::max(1, int(std::lround(rate / basebandRate)));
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
    // Summed in groups whose rate still holds the scanned band four times over:
    // a low partial's band is narrow, and this saves most of the scan's work.
    const double band = hertzAt(hertz, scanCents) - hertz + 2;
    const std::size_t group = std::clamp<std::size_t>(std::size_t(outputRate / (4 * band)), 1, count / 16 + 1);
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
StrumReader::Baseband StrumReader::smoothed(const Baseband &z, double offset, int width) const
{
    const Complex turn = std::polar(1.0, -2 * pi * offset / (rate / decimation()));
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
    const int width = std::clamp(int(std::ceil(outputRate / std::max(gap, 1.0))), 1, std::max(1, int(z.size() / 4)));
    const Baseband down = smoothed(z, centre - hertz, width);
    const std::size_t count = down.size();
    if (count < 8)
        return partial;
    // The line through the unwrapped phase, each point weighted by its strength.
    std::vector<double> phase(count), strength(count);
    double weights = 0, meanTime = 0, meanPhase = 0;
    for (std::size_t k = 0; k < count; ++k) {
        phase[k] = std::arg(down[k]);
        if (k > 0)
            phase[k] -= 2 * pi * std::round((phase[k] - phase[k - 1]) / (2 * pi));
        strength[k] = std::sqrt(std::norm(down[k]));   // std::abs guards against overflow, at a cost
        const double weight = strength[k];
        weights += weight;
        meanTime += weight * double(k);
        meanPhase += weight * phase[k];
    }
    if (!(weights > 0))
        return partial;
    meanTime /= weights;
    meanPhase /= weights;
    double spreadTime = 0, together = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double weight = strength[k];
        spreadTime += weight * (double(k) - meanTime) * (double(k) - meanTime);
        together += weight * (double(k) - meanTime) * (phase[k] - meanPhase);
    }
    const double slope = together / spreadTime;   // radians per output
    double strayed = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double off = phase[k] - meanPhase - slope * (double(k) - meanTime);
        strayed += strength[k] * off * off;
    }
    const double residual = std::sqrt(strayed / weights);
    const double heard = centre + slope * outputRate / (2 * pi);
    // Outputs `width` apart are about independent.
    const double slopeDoubt = std::max(residual, 1e-3) / std::sqrt(spreadTime / weights)
        / std::sqrt(std::max(1.0, double(count) / width));
    partial.cents = centsBetween(hertz, heard);
    partial.spread = 1200 / 0.69314718055994530942 * slopeDoubt * outputRate / (2 * pi) / heard;
    // A sinusoid of amplitude a gives a / 2 per unit weight of both smoothings.
    partial.amplitude = 2 * weights / double(count) / (double(width) * width * step * step);
    // A phase that ran off to another partial in the band reads far from the peak it started at.
    partial.used = residual < steadyRadians && std::abs(partial.cents - cents) <= 2 * scanStep
        && partial.spread <= steadyCents;
    return partial;
}

bool StrumReader::ready() const
{
    return since - glideSeconds * rate >= shortestSeconds * rate;
}

QList<StrumReader::Reading> StrumReader::read() const
{
    QList<Reading> readings(targets.size());
    if (!ready())
        return readings;
    const std::size_t count = std::size_t((since - glideSeconds * rate) / decimation()) - 1;
    QList<QList<Partial>> heard;
    double loudest = 0;
    for (int i = 0; i < targets.size(); ++i) {
        // Where the string's clean partials, together, are loudest.
        QList<Baseband> bands;
        QList<std::vector<double>> scans;
        std::vector<double> together;
        for (const PartialBand &partial : clean[i]) {
            bands.append(partial.recent(count));
            scans.append(scan(bands.last(), partial.number() * targets[i]));
            together.resize(scans.last().size(), 0.0);
            for (std::size_t p = 0; p < together.size(); ++p)
                together[p] += scans.last()[p];
        }
        const int at = int(std::max_element(together.begin(), together.end()) - together.begin());
        QList<Partial> partials;
        for (int c = 0; c < clean[i].size(); ++c) {
            const PartialBand &band = clean[i][c];
            Partial partial = measure(bands[c], scans[c], band.number() * targets[i], at, band.gap());
            partial.n = band.number();
            loudest = std::max(loudest, partial.amplitude);
            partials.append(partial);
        }
        heard.append(partials);
    }
    for (int i = 0; i < targets.size(); ++i) {
        double strongest = 0;
        for (Partial &partial : heard[i]) {
            partial.used = partial.used && partial.amplitude >= quietShare * loudest && partial.amplitude > 0;
            strongest = std::max(strongest, partial.used ? partial.amplitude : 0.0);
        }
        // Far up, a lower string's partials lie near a higher string's too (D3's
        // 9th by E4's 4th): heard alone, they are faint beside its strongest.
        if (strongest >= strongShare * loudest)
            readings[i] = fit(i, heard[i]);
    }
    explainAway(heard, readings);
    readShared(heard, readings, loudest, count);
    return readings;
}

// Lowest first, so that a string read this way foretells its partials for
// the strings above it. A shared partial is read only where every lower
// string beside it is read.
void StrumReader::readShared(const QList<QList<Partial>> &heard, QList<Reading> &readings, double loudest,
                             std::size_t count) const
{
    QList<int> order(targets.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return targets[a] < targets[b]; });
    for (int i : order) {
        if (readings[i].clear || shared[i].isEmpty())
            continue;
        QList<Partial> partials = heard[i];
        double found = NAN;   // cents of the first shared partial found
        for (const Shared &sharing : shared[i]) {
            const double centre = sharing.band.number() * targets[i];
            std::vector<JointFit::Known> known;
            for (const auto &[j, m] : sharing.lower) {
                const Reading &lower = readings[j];
                if (!lower.clear)
                    break;
                const double hertz = hertzAt(m * targets[j], lower.cents + stretchCents * lower.stretch * (m * m - 1));
                known.push_back({hertz - centre, hertzAt(hertz, lower.stray) - hertz});
            }
            if (known.size() < std::size_t(sharing.lower.size()))
                continue;
            // Once one partial is found, the next is looked for only near it.
            const double cents = std::isnan(found) ? 0 : found;
            const double within = std::isnan(found) ? scanCents : 2 * agreeCents;
            Partial partial = measureShared(sharing.band.recent(count), centre, known, sharing.band.gap(),
                                            cents, within);
            if (partial.used && std::isnan(found))
                found = partial.cents;
            partial.n = sharing.band.number();
            partial.shared = true;
            partial.used = partial.used && partial.amplitude >= quietShare * loudest;
            partials.append(partial);
        }
        // Far up a lower string's series, partials lie on this one's all along
        // (B3's on E2's every third): those a lower string read accounts for are not its own.
        for (Partial &partial : partials)
            partial.used = partial.used && (partial.shared || !explained(i, partial, readings));
        readings[i] = readWith(i, partials, loudest);
    }
}

bool StrumReader::explained(int string, const Partial &partial, const QList<Reading> &readings) const
{
    const double hertz = hertzAt(partial.n * targets[string], partial.cents);
    for (int j = 0; j < targets.size(); ++j) {
        if (!readings[j].clear || !(targets[j] < targets[string])
            || std::abs(centsBetween(targets[j], targets[string])) < 1)
            continue;
        for (int m = 1; m <= explainedHighest; ++m) {
            const double stretched = hertzAt(m * targets[j],
                                             readings[j].cents + stretchCents * readings[j].stretch * (m * m - 1));
            if (std::abs(centsBetween(stretched, hertz)) < explainedCents)
                return true;
        }
    }
    return false;
}

// A partial fitted together with others is trusted only beside another that
// agrees with it, shared or clean.
StrumReader::Reading StrumReader::readWith(int string, QList<Partial> partials, double loudest) const
{
    QList<Partial> kept;
    const Reading reading = fit(string, partials, &kept);
    int shared = 0, clean = 0;
    double strongest = 0;
    for (const Partial &partial : kept) {
        if (!partial.used)
            continue;
        (partial.shared ? shared : clean) += 1;
        strongest = std::max(strongest, partial.amplitude);
    }
    if (!reading.clear || strongest < strongShare * loudest || (shared < 2 && (shared < 1 || clean < 1)))
        return {};
    return reading;
}

// A partial at `centre` fitted together with the lower strings' partials
// beside it, each where that string's reading puts it; looked for
// `withinCents` either side of `cents`.
StrumReader::Partial StrumReader::measureShared(const Baseband &z, double centre,
                                                const std::vector<JointFit::Known> &known, double gap,
                                                double cents, double withinCents) const
{
    Partial partial;
    const double guess = hertzAt(centre, cents) - centre;
    const double within = hertzAt(centre, std::abs(cents) + withinCents) - hertzAt(centre, std::abs(cents));
    double furthest = std::abs(guess) + within;
    for (const JointFit::Known &other : known)
        furthest = std::max(furthest, std::abs(other.hertz));
    const double step = decimation();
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

// A string far off can sound just where a higher string's partials lie (B1
// 49 cents sharp puts its 3rd and 6th partials on G3 49 cents flat), and
// then both read. The partials of a higher string that a lower string read
// accounts for are not its own; without two others it has no reading.
void StrumReader::explainAway(QList<QList<Partial>> &heard, QList<Reading> &readings) const
{
    QList<int> order(targets.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return targets[a] < targets[b]; });
    for (int at = 0; at < order.size(); ++at) {
        const int i = order[at];
        if (!readings[i].clear)
            continue;
        bool explained = false;
        for (Partial &partial : heard[i]) {
            if (!partial.used)
                continue;
            const double hertz = hertzAt(partial.n * targets[i], partial.cents);
            for (int below = 0; below < at && partial.used; ++below) {
                const Reading &lower = readings[order[below]];
                if (!lower.clear || std::abs(centsBetween(targets[order[below]], targets[i])) < 1)
                    continue;
                for (int m = 1; m <= partialCount; ++m) {
                    const double stretched = hertzAt(m * targets[order[below]],
                                                     lower.cents + stretchCents * lower.stretch * (m * m - 1));
                    if (std::abs(centsBetween(stretched, hertz)) < explainedCents) {
                        partial.used = false;
                        explained = true;
                    }
                }
            }
        }
        if (explained)
            readings[i] = fit(i, heard[i]);
    }
}

// A stiff string's partials: the n-th runs c1 + k (n^2 - 1) cents from n
// times the target, k = stretchCents B. Both are fitted to the partials used,
// k drawn towards a typical string's where they leave it open; a partial
// that strays is left out and the rest fitted again. At least two partials
// must agree.
StrumReader::Reading StrumReader::fit(int string, QList<Partial> partials, QList<Partial> *kept) const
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
        // Two partials always fit the law; from three on, how far they stray from it shows.
        double strayed = 0;
        for (const Partial &p : partials) {
            const double off = p.cents - c1 - k * (double(p.n) * p.n - 1);
            strayed += p.used ? off * off : 0.0;
        }
        reading.stray = used > 2 ? std::max(modelCents, std::sqrt(strayed / (used - 2))) : agreeCents;
        if (kept)
            *kept = partials;
        return reading;
    }
}
