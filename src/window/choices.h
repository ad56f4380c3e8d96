// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHOICES_H
#define CHOICES_H

#include <QString>

#include <optional>

class QSettings;
class Temperament;

// The musician's choices in the window, kept between runs: the input device,
// A4, the instrument, the transposition, the sensitivity, the temperament and
// its key. Kept by name where a position could shift; a choice that no longer
// exists, or a value that does not read, leaves the window's default.
struct Choices
{
    QString device;                    // null: none chosen
    std::optional<double> reference;   // Hz of A4
    QString instrument;
    std::optional<double> transpose;   // semitones
    std::optional<double> sensitivity; // percent
    QString temperament;               // its file name, "equal" for the built-in one
    QString key;                       // the name of the scale's first pitch class

    static Choices load(const QSettings &settings);
    void save(QSettings &settings) const;
    // Saves and writes the file at once; false, with the reason in `why`,
    // when it was not written.
    bool save(QSettings &settings, QString &why) const;
    // A temperament as it is kept: its file name, "equal" for the built-in one.
    static QString nameOf(const Temperament &temperament);
};

#endif
