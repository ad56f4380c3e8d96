// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CENTS_H
#define CENTS_H

#include <QString>

// A deviation in cents as the musician reads it, on the status line and in
// the discs' descriptions alike: rounded to the precision it is known to,
// and rounded before its sign is chosen, so a hair below zero reads as zero.
class Cents
{
public:
    Cents(double cents, int decimals);   // decimals: 0 for whole cents, 1 for tenths

    // "+7.9", "-17", "0.0"; `minus` may be the true minus sign, U+2212, where no parser reads it.
    QString signedText(QChar minus = QLatin1Char('-')) const;
    bool isZero() const { return rounded == 0; }
    QString words() const;        // "7.9 cents sharp", "17 cents flat", "in tune"

private:
    double rounded;
    int decimals;
};

#endif
