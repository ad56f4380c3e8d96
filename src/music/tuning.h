// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TUNING_H
#define TUNING_H

#include "stretchedscale.h"
#include "temperament.h"

#include <QList>
#include <QStringList>

// The temperaments on offer, the one chosen and the key it starts on: what
// moves each note's target away from equal temperament. A4 keeps the
// reference pitch in every temperament and key.
class Tuning
{
public:
    Tuning();

    // The shipped scales' folders beside the program: installed under share/,
    // and where the build copies them.
    static QStringList shippedFolders();

    // Offers equal temperament and the scales of `shipped`, of the folder
    // beside the catalogue (none for an empty path) and of the musician's own
    // folder, in that order, and last the piano stretched to itself. A scale
    // whose name is already offered takes the earlier one's place. Files left
    // out go to `mistakes` when given.
    void readFolders(const QStringList &shipped, const QString &cataloguePath, Mistakes *mistakes = nullptr);

    // Each clamps its argument into range; true when the choice changed.
    bool setTemperament(int index);
    bool setKey(int pitchClass);

    // Cents from equal temperament of a note's target, plus `offset`.
    // In the stretched temperament a note takes its piano key's target,
    // whatever the key box says; a note beyond the keyboard takes that of
    // the key at its end.
    double centsFromEqual(int note, double offset = 0) const;
    bool isStretched() const { return temperaments[temperament].stretched; }
    // Cents a disc of the note runs above its target: 0 but in the stretched temperament.
    double discShiftOf(int note) const;

    QList<Temperament> temperaments;   // equal first, then those read; never empty, each name once
    int temperament = 0;               // position in temperaments
    int key = 0;                       // pitch class the temperament's scale starts on
    QStringList folders;               // where the temperaments were read from, in that order
    StretchedScale::Cents stretch{};   // each piano key's target in the stretched temperament
    StretchedScale::Cents discShift{}; // how far above its target each key's disc runs, in it
};

#endif
