// SPDX-License-Identifier: GPL-3.0-or-later
#include "strumreader.h"

#include "jointfit.h"
#include "stringlaw.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr double historySeconds = 1.0;     // the longest stretch read
constexpr double glideSeconds = 0.2;       // after an onset, while a plucked string's pitch still glides
constexpr double shortestSeconds = 0.35;   // less than this after the glide reads too coarsely
constexpr double onsetRise = 4;            // a block this many times the power of the one before starts a note
constexpr double silentPower = 1e-10;
constexpr double dampedFall = 100;         // a block this many times weaker than the one before: strings damped
constexpr double basebandRate = 700;       // Hz, about, of a partial brought down to zero
constexpr double collideCents = 60;        // partials of two strings nearer than this are left out
constexpr double scanCents = PartialMeter::scanCents;
constexpr double stretchCents = StringLaw::stretchCents;
constexpr double agreeCents = StringLaw::agreeCents;
constexpr double quietShare = 0.02;        // a partial below this share of the loudest one heard is not used
constexpr double strongShare = 0.1;        // a string whose partials all lie below this share is not read
constexpr double explainedCents = 5;       // a partial this near a lower string's is taken to be that string's
constexpr int explainedHighest = 32;       // the highest partial of a lower string that may take a higher one's
constexpr int sharedHighest = 4;           // partials above this, shared with a lower string, are not read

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
    const PartialMeter meter(rate, decimation());
    QList<QList<Partial>> heard;
    double loudest = 0;
    for (int i = 0; i < targets.size(); ++i) {
        // Where the string's clean partials, together, are loudest.
        QList<Baseband> bands;
        QList<std::vector<double>> scans;
        std::vector<double> together;
        for (const PartialBand &partial : clean[i]) {
            bands.append(partial.recent(count));
            scans.append(meter.scan(bands.last(), partial.number() * targets[i]));
            together.resize(scans.last().size(), 0.0);
            for (std::size_t p = 0; p < together.size(); ++p)
                together[p] += scans.last()[p];
        }
        const int at = int(std::max_element(together.begin(), together.end()) - together.begin());
        QList<Partial> partials;
        for (int c = 0; c < clean[i].size(); ++c) {
            const PartialBand &band = clean[i][c];
            Partial partial = meter.measure(bands[c], scans[c], band.number() * targets[i], at, band.gap());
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
    const PartialMeter meter(rate, decimation());
    for (int i : order) {
        if (readings[i].clear || shared[i].isEmpty())
            continue;
        // Far up a lower string's series, partials lie on this one's all along
        // (B3's on E2's every third): those a lower string read accounts for are not its own.
        QList<Partial> partials = heard[i];
        for (Partial &partial : partials)
            partial.used = partial.used && !explained(i, partial, readings);
        // Shared partials count only beside a clean one: without one, the
        // joint fits, the costliest part of a reading, are not run at all.
        if (std::none_of(partials.begin(), partials.end(), [](const Partial &partial) { return partial.used; }))
            continue;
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
            Partial partial = meter.measureShared(sharing.band.recent(count), centre, known, sharing.band.gap(),
                                                  cents, within);
            if (partial.used && std::isnan(found))
                found = partial.cents;
            partial.n = sharing.band.number();
            partial.shared = true;
            partial.used = partial.used && partial.amplitude >= quietShare * loudest;
            partials.append(partial);
        }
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

// Partials fitted together with others are trusted only beside a clean one
// that agrees with them: a lower string's partial that wavers (a vibrato)
// fits as two, and its partials shared with a higher string all agree.
StrumReader::Reading StrumReader::readWith(int string, QList<Partial> partials, double loudest) const
{
    QList<Partial> kept;
    const Reading reading = fit(string, partials, &kept);
    int fittedTogether = 0, alone = 0;
    double strongest = 0;
    for (const Partial &partial : kept) {
        if (!partial.used)
            continue;
        (partial.shared ? fittedTogether : alone) += 1;
        strongest = std::max(strongest, partial.amplitude);
    }
    const bool vouched = fittedTogether >= 1 && alone >= 1;
    if (!reading.clear || strongest < strongShare * loudest || !vouched)
        return {};
    return reading;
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

StrumReader::Reading StrumReader::fit(int string, QList<Partial> partials, QList<Partial> *kept) const
{
    const StringLaw::Fit law = StringLaw::fit(std::move(partials), kept);
    if (!law.clear)
        return {};
    Reading reading;
    reading.clear = true;
    reading.cents = law.cents;
    reading.hertz = hertzAt(targets[string], law.cents);
    reading.stretch = law.stretch;
    reading.stray = law.stray;
    return reading;
}
