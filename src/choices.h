// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHOICES_H
#define CHOICES_H

class QSettings;
class Tuner;

// The musician's choices in the window, kept between runs: the input device,
// A4, the instrument, the transposition, the sensitivity, the temperament and
// its key. Kept by name where a position could shift; a choice that no longer
// exists, or a value that does not read, leaves the window's default.
class Choices
{
public:
    static void save(const Tuner &tuner, QSettings &settings);
    static void restore(Tuner &tuner, const QSettings &settings);
};

#endif
