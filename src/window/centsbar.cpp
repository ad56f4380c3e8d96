// SPDX-License-Identifier: GPL-3.0-or-later
#include "centsbar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// Draws how far a reading lies from its target as a bar growing out of a centre mark. showCents()
// stores the value, whether it is held and whether there is one at all, then asks for a repaint;
// paintEvent() works from those fields.
CentsBar::CentsBar(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip(QStringLiteral("Cents from the target: flat to the left, sharp to the right, 50 at either end"));
}

QSize CentsBar::sizeHint() const
{
    return {fontMetrics().height() * 12, fontMetrics().height()};
}

QSize CentsBar::minimumSizeHint() const
{
    return {fontMetrics().height() * 4, fontMetrics().height() / 2};
}

void CentsBar::showCents(double heard, bool held)
{
    // NaN equals nothing, so a non-finite reading gets past this test and hides the bar below.
    if (shown && heard == cents && held == old)
        return;
    shown = std::isfinite(heard);
    cents = heard;
    old = held;
    setVisible(shown);
    update();
}

void CentsBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int thickness = std::max(4, height() / 3);
    const QRect track(0, (height() - thickness) / 2, width(), thickness);
    painter.fillRect(track, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(track.adjusted(0, 0, -1, -1));
    const int centre = width() / 2;
    if (shown) {
        const double share = std::clamp(cents / reach, -1.0, 1.0);
        // One pixel less than half the width keeps the end inside: at 200 wide, 50 cents ends at
        // 100 + 99 = 199, the last column, and -50 at 1.
        const int end = centre + int(std::lround(share * (width() / 2 - 1)));
        const QColor colour = palette().color(old ? QPalette::PlaceholderText : QPalette::Highlight);
        painter.fillRect(QRect(QPoint(std::min(centre, end), track.top() + 1),
                               QPoint(std::max(centre, end), track.bottom() - 1)),
                         colour);
    }
    // The centre mark, over the whole height: in tune is where the bar vanishes.
    painter.fillRect(QRect(centre - 1, 0, 2, height()), palette().color(QPalette::WindowText));
}
