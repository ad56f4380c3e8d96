// SPDX-License-Identifier: GPL-3.0-or-later
#include "discshape.h"

#include "pi.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
constexpr float sectorDegrees = 360.0f / DiscShape::sectorCount;
constexpr int margin = 3;   // pixels around the outer ring that antialiasing may touch
}

void DiscShape::paint(QPainter &painter, QSize size, const Levels &levels, const QString &name, const QColor &ink)
{
    Colours colours;
    for (int s = 0; s < sectorCount; ++s) {
        const int grey = DiscShape::grey(levels[s]);
        colours[s] = QColor(grey, grey, grey);
    }
    paint(painter, size, colours, name, ink);
}

void DiscShape::paint(QPainter &painter, QSize size, const Colours &colours, const QString &name,
                      const QColor &ink)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2, size.height() / 2);

    const int outer = outerRadius(size);
    const int inner = innerRadius(size);
    const QRect outerSquare(-outer, -outer, 2 * outer, 2 * outer);
    const QRect innerSquare(-inner, -inner, 2 * inner, 2 * inner);
    QPen pen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    const float angle = float(pi / 12);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const QPolygonF sector({QPointF(inner * c, inner * s), QPointF(inner, 0),
                            QPointF(outer, 0), QPointF(outer * c, outer * s)});

    painter.save();
    for (int i = sectorCount - 1; i >= 0; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours[i]);
        painter.drawPolygon(sector);
        painter.setPen(pen);
        painter.drawLine(inner - 1, 0, outer - 1, 0);
        painter.rotate(sectorDegrees);
    }
    painter.restore();

    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawEllipse(outerSquare);
    painter.drawEllipse(innerSquare);

    if (!name.isEmpty())
        paintLabel(painter, size, name, ink);
}

void DiscShape::paintLabel(QPainter &painter, QSize size, const QString &name, const QColor &ink)
{
    const int inner = innerRadius(size);
    const QRect innerSquare(-inner, -inner, 2 * inner, 2 * inner);
    // The label's family is the one font matching actually chose for the
    // painter's font; everything left unset comes from that font.
    QFont label(painter.fontInfo().family());
    label.setPixelSize(std::max(1, 3 * inner / 4));
    label.setWeight(QFont::Bold);
    painter.setFont(label.resolve(painter.font()));
    painter.setPen(QPen(QBrush(ink), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Clipped to the inner square, so the label stays within the ring.
    painter.drawText(innerSquare, Qt::AlignCenter, name);
}

int DiscShape::grey(float level)
{
    return int(std::floor(level * 255));
}

QRect DiscShape::bounds(QSize size)
{
    // One pixel more on each side: at a fractional scale the image's edges
    // are rounded outwards to whole device pixels.
    return square(size).adjusted(-1, -1, 2, 2) & QRect(QPoint(), size);
}

QRect DiscShape::square(QSize size)
{
    const int half = std::max(outerRadius(size), 0) + margin;
    const QPoint centre(size.width() / 2, size.height() / 2);
    return QRect(centre - QPoint(half, half), centre + QPoint(half - 1, half - 1));
}

int DiscShape::innerRadius(QSize size)
{
    return outerRadius(size) / 2;
}

int DiscShape::outerRadius(QSize size)
{
    return std::min(size.width(), size.height()) / 2 - 2;
}
