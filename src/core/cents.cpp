// SPDX-License-Identifier: GPL-3.0-or-later
#include "cents.h"

#include <cmath>

// Rounds the deviation once, on construction, and builds both texts from that value, so number,
// sign and wording agree. At one decimal, -7.94 reads "-7.9" or "7.9 cents flat", and -0.04 reads
// "0.0" or "in tune", as do NaN and infinity.
Cents::Cents(double cents, int decimals)
    : decimals(decimals)
{
    const double scale = std::pow(10.0, decimals);
    rounded = std::round(cents * scale) / scale;
    if (rounded == 0 || !std::isfinite(rounded))
        rounded = 0;   // never "-0.0"
}

QString Cents::signedText(QChar minus) const
{
    const QString digits = QString::number(std::abs(rounded), 'f', decimals);
    if (rounded == 0)
        return digits;
    return (rounded > 0 ? QLatin1Char('+') : minus) + digits;
}

QString Cents::words() const
{
    if (rounded == 0)
        return QStringLiteral("in tune");
    return QStringLiteral("%1 cents %2")
        .arg(QString::number(std::abs(rounded), 'f', decimals), rounded > 0 ? QStringLiteral("sharp")
                                                                             : QStringLiteral("flat"));
}
