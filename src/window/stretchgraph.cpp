// SPDX-License-Identifier: GPL-3.0-or-later
#include "stretchgraph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Draws two panels over the piano's keys from the values showStretch() stores and the key
// setHeardKey() names. Those two only keep the data and ask for a repaint; paintEvent() does the
// drawing. The panels follow the widget's size at each paint, and values beyond a scale are drawn
// at its edge.
constexpr int graphHeight = 120;
const QColor targetsColour(0, 0, 255);
const QColor measuredColour(255, 0, 0);
const QColor curveColour(128, 128, 128);
const QColor heardColour(0, 160, 0);
const QColor axisColour(200, 200, 200);
}

StretchGraph::StretchGraph(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(graphHeight);
    setAccessibleName(QStringLiteral("stretch of the piano's tuning"));
}

void StretchGraph::showStretch(const StretchedScale::Cents &targets, const StiffnessCurve &curve,
                               const QMap<int, double> &keys)
{
    cents = targets;
    // Keys count from 1 and the array from 0. The curve is sampled here, so painting need not
    // evaluate it.
    for (int key = 1; key <= StiffnessCurve::keyCount; ++key)
        curveB[key - 1] = curve.at(key);
    measured = keys;
    update();
}

void StretchGraph::setHeardKey(int key)
{
    if (key == heardKey)
        return;
    heardKey = key;
    update();
}

QRectF StretchGraph::centsPanel() const
{
    // Three margins leave two equal panels: at a height of 120, (120 - 12) / 2 is 54.
    const double half = (height() - 3.0 * margin) / 2;
    return QRectF(margin, margin, width() - 2.0 * margin, half);
}

QRectF StretchGraph::stiffnessPanel() const
{
    const QRectF above = centsPanel();
    return QRectF(margin, above.bottom() + margin, above.width(), above.height());
}

double StretchGraph::xOf(double key, const QRectF &panel) const
{
    // Key 1 falls on the left edge and the last key on the right. As key is a double, the division
    // keeps its fraction.
    return panel.left() + (key - 1) / (StiffnessCurve::keyCount - 1) * panel.width();
}

void StretchGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF top = centsPanel();
    const QRectF bottom = stiffnessPanel();
    auto yOfCents = [&top](double c) {
        // The top is +60, so 30 cents lies at (60 - 30) / 120, a quarter of the way down.
        return top.top() + (widestCents - std::clamp(c, -widestCents, widestCents)) / (2 * widestCents) * top.height();
    };
    auto yOfB = [&bottom](double b) {
        // A B of 0.001 is -3, halfway down; a B of 0 gives minus infinity, which is drawn at the
        // bottom.
        const double log = std::clamp(std::log10(b), lowestLogB, highestLogB);
        return bottom.top() + (highestLogB - log) / (highestLogB - lowestLogB) * bottom.height();
    };
    painter.setPen(axisColour);
    painter.drawRect(top);
    painter.drawRect(bottom);
    painter.drawLine(QPointF(top.left(), yOfCents(0)), QPointF(top.right(), yOfCents(0)));

    QPainterPath targets;
    QPainterPath stiffness;
    for (int key = 1; key <= StiffnessCurve::keyCount; ++key) {
        const QPointF target(xOf(key, top), yOfCents(cents[key - 1]));
        const QPointF onCurve(xOf(key, bottom), yOfB(curveB[key - 1]));
        if (key == 1) {
            targets.moveTo(target);
            stiffness.moveTo(onCurve);
        } else {
            targets.lineTo(target);
            stiffness.lineTo(onCurve);
        }
    }
    painter.setPen(curveColour);
    painter.drawPath(stiffness);
    painter.setPen(targetsColour);
    painter.drawPath(targets);
    painter.setPen(Qt::NoPen);
    // The brush is set only after the paths are drawn, as drawPath() would fill them with it.
    painter.setBrush(measuredColour);
    for (auto it = measured.begin(); it != measured.end(); ++it)
        painter.drawEllipse(QPointF(xOf(it.key(), bottom), yOfB(it.value())), 2.5, 2.5);
    if (heardKey >= 1 && heardKey <= StiffnessCurve::keyCount) {
        painter.setPen(heardColour);
        painter.drawLine(QPointF(xOf(heardKey, top), top.top()), QPointF(xOf(heardKey, bottom), bottom.bottom()));
    }
}
