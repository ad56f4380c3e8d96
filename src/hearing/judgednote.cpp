// SPDX-License-Identifier: GPL-3.0-or-later
#include "judgednote.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int a4 = 57;
constexpr int semitones = 12;
constexpr int reach = 3;                // semitones a target may lie from its equal-tempered note
constexpr double widestCents = 50.5;    // further from every target, the sound is between notes
constexpr double agreeCents = 1.5;      // a disc must read within this of the finder
constexpr double aliasShare = 0.4;      // ... and within this share of a block's turn
constexpr double centsPerLog = 1200 / 0.69314718055994530942;

double centsBetween(double target, double heard)
{
    return std::log(heard / target) * centsPerLog;
}

// The first shown disc of the note, or -1.
int discOf(const QList<DiscReading> &discs, int note)
{
    for (int i = 0; i < discs.size(); ++i)
        if (discs[i].note == note)
            return i;
    return -1;
}

double targetOf(int note, const QList<DiscReading> &discs, const JudgedNote::TargetOf &temperament)
{
    const int disc = discOf(discs, note);
    return disc >= 0 ? discs[disc].target : temperament(note);
}
}

JudgedNote JudgedNote::judge(double frequency, bool lowerOctave, const QList<DiscReading> &discs,
                           const TargetOf &targetOf, double blocksPerSecond)
{
    JudgedNote heard = name(frequency, lowerOctave, discs, targetOf);
    heard.vouch(discs, blocksPerSecond);
    return heard;
}

JudgedNote JudgedNote::name(double frequency, bool lowerOctave, const QList<DiscReading> &discs,
                          const TargetOf &targetOf)
{
    JudgedNote heard;
    const double a = targetOf(a4);
    if (!(frequency > 0) || !std::isfinite(frequency) || !(a > 0))
        return {};
    // The nearest equal-tempered note, then its neighbours, which a
    // temperament or a note's own offset may have moved nearer.
    const double fromA = std::round(semitones * std::log2(frequency / a));
    if (!(std::abs(fromA) <= noteCount))
        return {};
    const int equal = a4 + int(fromA);
    double nearest = HUGE_VAL;
    for (int note = std::max(0, equal - reach); note <= std::min(noteCount - 1, equal + reach); ++note) {
        const double cents = centsBetween(::targetOf(note, discs, targetOf), frequency);
        if (std::abs(cents) < std::abs(nearest)) {
            nearest = cents;
            heard.note = note;
        }
    }
    if (!(std::abs(nearest) <= widestCents))
        return {};
    heard.hertz = frequency;
    if (lowerOctave && heard.note >= semitones && discOf(discs, heard.note - semitones) >= 0) {
        heard.note -= semitones;
        heard.hertz = frequency / 2;
    }
    heard.cents = centsBetween(::targetOf(heard.note, discs, targetOf), heard.hertz);
    heard.clear = true;
    return heard;
}

// A disc of the note vouches when a wave that one of the note's partials
// makes on it turns steadily and agrees with the finder. A disc tells its
// turning only to within one turn per block, and one a turn off reads a wrong
// number with full confidence: so the agreement must be far closer than that.
// The finder's reading is then given to the tenth.
void JudgedNote::vouch(const QList<DiscReading> &discs, double blocksPerSecond)
{
    if (!clear)
        return;
    for (int i = 0; i < discs.size(); ++i) {
        const DiscReading &disc = discs[i];
        if (disc.note != note || !(disc.target > 0))
            continue;
        const double expected = centsBetween(disc.target, hertz);
        TurnReader::Reading agreed;
        for (int lobes = 1; lobes <= TurnReader::waveCount; ++lobes) {
            const TurnReader::Reading &own = disc.waves[lobes - 1];
            const double oneTurnOff = centsPerLog * blocksPerSecond / (lobes * disc.target);
            if (own.clear && own.clarity > agreed.clarity
                && std::abs(own.cents - expected) <= std::min(agreeCents, aliasShare * oneTurnOff))
                agreed = own;
        }
        if (!agreed.clear)
            continue;
        vouching.append(i);
        vouched.append(agreed);
    }
}
