// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRUMREADER_H
#define STRUMREADER_H

#include "partialband.h"
#include "partialmeter.h"

#include <QList>

#include <utility>
#include <vector>

// Reads every shown string of a strum at once, each from its own partials
// alone: each partial is brought down to zero hertz by its expected
// frequency, and how fast its phase then turns tells how far off it is. The
// partials that lie near another shown string's are left out, and a string
// whose clean partials do not agree with each other gives no reading rather
// than a wrong one. A string its clean partials cannot read is read with its
// low partials that a lower string's share too, each fitted together with
// the lower string's, whose frequency that string's reading foretells.
class StrumReader
{
public:
    static constexpr int partialCount = 8;   // partials looked at per string

    struct Reading
    {
        bool clear = false;    // without it the other fields mean nothing
        double cents = 0;      // of the fundamental from the target; + when sharp
        double hertz = 0;      // the fundamental heard
        double stretch = 0;    // inharmonicity B measured, or assumed where the partials cannot tell
        double stray = 0;      // cents its partials stray from the stiff string's law, as far as they tell
    };

    // The strings' targets in Hz, in the discs' order; strings of one target
    // (a course in unison) read the same. Anything heard so far is forgotten
    // when the targets or the rate change.
    void setStrings(const QList<double> &targets, double sampleRate);
    void forget();
    void addBlock(const float *samples, unsigned long frames);
    // One reading per string, from the sound since the last onset (a block
    // four times as loud as the one before), skipping its first 0.2 s and
    // reading at most the last second; nothing until 0.35 s of it are heard,
    // nor once the input falls silent or the strings are damped.
    QList<Reading> read() const;
    bool ready() const;   // read() may give a reading

    // Which partials (1 to partialCount) of each string lie clear of every
    // other string's first partialCount partials.
    QList<QList<int>> cleanPartials() const;

private:
    using Partial = PartialMeter::Partial;

    // A low partial near lower strings' partials, and those partials: string, partial number.
    struct Shared
    {
        PartialBand band;
        QList<std::pair<int, int>> lower;
    };

    using Baseband = PartialBand::Baseband;

    int decimation() const;
    PartialBand band(int n, double hertz, double gap) const;
    Reading fit(int string, QList<Partial> partials, QList<Partial> *kept = nullptr) const;
    void explainAway(QList<QList<Partial>> &heard, QList<Reading> &readings) const;
    void readShared(const QList<QList<Partial>> &heard, QList<Reading> &readings, double loudest,
                    std::size_t count) const;
    bool explained(int string, const Partial &partial, const QList<Reading> &readings) const;
    Reading readWith(int string, QList<Partial> partials, double loudest) const;

    QList<double> targets;
    QList<QList<PartialBand>> clean;
    QList<QList<Shared>> shared;
    double rate = 0;
    std::vector<float> carried;   // the samples of a step not yet complete
    int since = 0;                // samples heard since the last onset
    double lastPower = 0;         // the mean square of the block before
};

#endif
