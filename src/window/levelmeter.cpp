// SPDX-License-Identifier: GPL-3.0-or-later
#include "levelmeter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Turns each block's peak into a value on a decibel scale, holds the highest as a mark, and paints
// both. Time is counted in the durations handed to hear(), not by a clock, so the mark ages only
// while blocks arrive.
constexpr int fullScale = 100;
}

LevelMeter::LevelMeter(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, fullScale);
    setValue(0);
    setTextVisible(false);
    setAccessibleName(QStringLiteral("input level"));
    setToolTip(QStringLiteral("The input's level: each block's peak, from %1 dB to full scale, "
                              "the highest of the last second marked").arg(floorDecibels));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LevelMeter::sizeHint() const
{
    return {fontMetrics().height() * 6, std::max(6, fontMetrics().height() / 3)};
}

QSize LevelMeter::minimumSizeHint() const
{
    return sizeHint();
}

int LevelMeter::valueOf(float peak)
{
    // Written as a negation so that NaN, like zero and negative peaks, gives 0 and does not reach
    // the logarithm.
    if (!(peak > 0))
        return 0;
    const double decibels = 20 * std::log10(double(peak));
    // A peak of 0.1 is -20 dB: (-20 + 60) / 60 is 0.667, which gives 67. A peak above 1 stays at
    // 100.
    return int(std::lround(std::clamp((decibels - floorDecibels) / -floorDecibels, 0.0, 1.0) * fullScale));
}

void LevelMeter::hear(float peak, double seconds)
{
    const int level = valueOf(peak);
    heldFor += seconds;
    // An equal peak renews the mark; once the hold time is over the present level replaces it,
    // even a lower one.
    if (level >= holdValue || heldFor > holdSeconds) {
        holdValue = level;
        heldFor = 0;
    }
    setValue(level);
    // Asked for outright, as the held mark can change while the value stays the same.
    update();
}

void LevelMeter::clear()
{
    holdValue = 0;
    heldFor = 0;
    setValue(0);
    update();
}

// Drawn plainly, whatever the style: a trough, the level in the highlight
// colour, and the held mark in the text colour.
void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box = rect();
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    const QRect inside = box.adjusted(1, 1, -1, -1);
    const int lit = inside.width() * value() / fullScale;
    painter.fillRect(QRect(inside.topLeft(), QSize(lit, inside.height())), palette().color(QPalette::Highlight));
    if (holdValue > 0) {
        // Stops two pixels short of the right edge, so a mark at 100 still shows whole.
        const int x = inside.left() + std::min(inside.width() - 2, inside.width() * holdValue / fullScale);
        painter.fillRect(QRect(x, inside.top(), 2, inside.height()), palette().color(QPalette::WindowText));
    }
}
