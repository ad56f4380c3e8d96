// SPDX-License-Identifier: GPL-3.0-or-later
#include "percentslider.h"

#include <QAccessible>

// Rewrites the tooltip at each change of value and then notifies screen readers; the constructor
// calls describe() itself, as no change has been signalled yet.
PercentSlider::PercentSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    connect(this, &QSlider::valueChanged, this, &PercentSlider::describe);
    describe(value());
}

void PercentSlider::describe(int percent)
{
    setToolTip(QStringLiteral("%1 %").arg(percent));
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}
