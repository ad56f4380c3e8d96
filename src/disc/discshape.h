// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCSHAPE_H
#define DISCSHAPE_H

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

class QPainter;

// A strobe disc as it is drawn, shape by shape: its ring of sectors, its
// circles and its label, centred in a widget. The picture every faster
// drawing reproduces, and where it lies.
class DiscShape
{
public:
    static constexpr int sectorCount = 24;
    using Levels = std::array<float, sectorCount>;   // 0 (dark) to 1 (bright)

    // The disc drawn shape by shape, centred in a widget of `size`, in the
    // painter's font, the label in `ink`. It defines the picture; draw()
    // reproduces it.
    static void paint(QPainter &painter, QSize size, const Levels &levels, const QString &name,
                      const QColor &ink = Qt::black);

    // The same with each sector in a colour of its own, as the geometry tells
    // the sectors apart; paint() gives each its level's grey.
    using Colours = std::array<QColor, sectorCount>;
    static void paint(QPainter &painter, QSize size, const Colours &colours, const QString &name,
                      const QColor &ink = Qt::black);

    // The label as paint() draws it, the painter's origin at the disc's centre:
    // inside the inner circle's square, cut off at its sides.
    static void paintLabel(QPainter &painter, QSize size, const QString &name, const QColor &ink = Qt::black);

    // The grey a level is drawn in, 0 to 255.
    static int grey(float level);

    // Where the disc may touch a widget of `size`: a repaint of the picture
    // after new levels need not go beyond it.
    static QRect bounds(QSize size);

    // The square about the disc's centre that the disc, antialiasing and all,
    // may touch; and the radius of the ring's inner circle, the label's room.
    static QRect square(QSize size);
    static int innerRadius(QSize size);
    // The ring's outer radius, in pixels.
    static int outerRadius(QSize size);
};

#endif
