// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TEMPERAMENT_H
#define TEMPERAMENT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

class Mistakes;

// A twelve-note temperament: how far each degree of the scale lies from equal
// temperament, in cents, degree 0 being the note the scale starts on (the key).
// Read from Scala (.scl) files; equal temperament is the one built in.
class Temperament
{
public:
    static constexpr int degreeCount = 12;

    QString name;                                 // the file's description line, or its file name
    QString fileName;                             // e.g. "werckmeister3.scl"; empty for equal
    std::array<double, degreeCount> deviations{}; // cents from equal, index = degree above the key
    bool stretched = false;                       // each note's target from the piano's own strings, not by degree

    static Temperament equal();
    // A piano's octaves stretched to its strings' measured stiffness.
    static Temperament stretchedToPiano();
    // Reads a Scala text; false, with the reason in `why`, when it is not a
    // twelve-note scale of rising pitches, each within 100 cents of its
    // equal-tempered place, ending on the octave, in at most 64 KiB. A UTF-8
    // byte-order mark at the start is skipped.
    bool read(const QByteArray &text, QString &why);
    // Every acceptable *.scl file in the folder, by file name; each one left out
    // gets one line on standard error, and goes to `mistakes` when given.
    static QList<Temperament> readFolder(const QString &folder, Mistakes *mistakes = nullptr);

    // Cents from equal temperament of the note's target in this temperament,
    // the scale starting on pitch class `key` and shifted so that A is at 0;
    // a pure function of its arguments.
    double centsFromEqual(int note, int key) const;
};

// The frequency a disc is tuned to: the equal-tempered frequency of its note,
// moved by the temperament's deviation and the note's own offset in cents.
float targetFrequency(float equalFrequency, double centsFromEqual);

#endif
