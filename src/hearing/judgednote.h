// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef JUDGEDNOTE_H
#define JUDGEDNOTE_H

#include "turnreader.h"

#include <QList>

#include <array>
#include <functional>

// One shown disc as the reading sees it.
struct DiscReading
{
    int note = 0;        // note number, 0 (C0) to 119 (B9)
    double target = 0;   // Hz its oscillator runs at
    std::array<TurnReader::Reading, TurnReader::waveCount> waves{};   // its reading of the waves of 1 to 4 lobes
};

// What is heard, as the line names it: the note, how far the sound is from
// that note's target, the Hz of its fundamental, and which discs of that note
// vouch for the reading. A note with a disc is measured against that disc's
// own target; any other note against its target in the temperament. The note
// is the nearest to the pitch found, or, when the sound itself shows the
// string an octave lower and that note has a disc, the lower one; never a
// disc above.
class JudgedNote
{
public:
    using TargetOf = std::function<double(int note)>;   // Hz of a note's target without a disc of its own

    static constexpr int noteCount = 120;

    // `frequency`: the fundamental the pitch finder hears, 0 for none;
    // `lowerOctave`: the sound shows partials of the fundamental an octave down.
    static JudgedNote judge(double frequency, bool lowerOctave, const QList<DiscReading> &discs,
                           const TargetOf &targetOf, double blocksPerSecond);
    // judge() in two steps, so a caller can read the waves of the named
    // note's discs alone: name() needs only each disc's note and target.
    static JudgedNote name(double frequency, bool lowerOctave, const QList<DiscReading> &discs,
                          const TargetOf &targetOf);
    void vouch(const QList<DiscReading> &discs, double blocksPerSecond);

    int decimals() const { return vouching.isEmpty() ? 0 : 1; }   // tenths once a disc vouches

    bool clear = false;      // without it the other fields mean nothing
    int note = 0;            // note number
    double cents = 0;        // from the note's target; + when sharp
    double hertz = 0;        // the note's fundamental as heard
    QList<int> vouching;     // positions in the discs of those that vouch, in grid order
    QList<TurnReader::Reading> vouched;   // what each of those reads, same order
};

#endif
