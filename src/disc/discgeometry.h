// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCGEOMETRY_H
#define DISCGEOMETRY_H

#include "discshape.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <array>
#include <memory>
#include <vector>

class QFont;
class QString;

// Where a disc's sectors lie in its picture, for one size, scale and
// background: which pixels each sector fills wholly, and which it shares. It
// never changes once built, so every disc drawn alike can hold the same one.
class DiscGeometry
{
public:
    static constexpr int sectorCount = DiscShape::sectorCount;

    struct Run        // consecutive pixels wholly inside one sector
    {
        int offset;
        int length;
    };
    // The pixels shared by sectors b and b + 1 (mod 24), or with a line, field
    // by field, so a refill can work several out at once. Each array holds
    // `padding` entries more than there are pixels, all zero.
    struct Edges
    {
        static constexpr int padding = 3;
        std::vector<int> offsets;
        std::vector<quint32> weights;   // the even sector's share in the low 16 bits, the odd one's above; 65535 = the whole pixel
        std::vector<quint32> covers;    // the pixel's cover by the disc, 255 = opaque
        std::vector<QRgb> under;        // the background's part of the pixel
    };

    // The geometry of an unlabelled disc, shared with every disc that uses it
    // now; one that no disc holds any more is forgotten.
    static std::shared_ptr<const DiscGeometry> shared(QSize size, qreal scale, const QColor &background);

    // A geometry with `name` drawn in, for a label that reaches the sectors.
    // The label is black: the shares are read from the render's red and green.
    DiscGeometry(QSize size, qreal scale, const QColor &background, const QFont &font, const QString &name);

    // An image of the picture's size, scale and format over `pixels`, which
    // grow to hold it and otherwise keep their memory: a disc resized to a
    // size it had, or a smaller one, takes no new memory for it.
    QImage canvas(std::vector<QRgb> &pixels) const;

    // Lays into a canvas the picture without the sectors' greys, with the
    // label drawn over the ring's inner circle. False when the label touches
    // a pixel a sector shows through, which this geometry does not account for.
    bool picture(QImage &canvas, const QFont &font, const QString &name, const QColor &ink = Qt::black) const;

    // The runs of sector s are runs[runStarts[s]] up to runs[runStarts[s + 1]];
    // the edges between sectors b and b + 1 likewise through edgeStarts.
    std::vector<Run> runs;
    std::array<int, sectorCount + 1> runStarts;
    Edges edges;
    std::array<int, sectorCount + 1> edgeStarts;
    QRect area;          // where the picture goes, in device pixels of the widget

private:
    QSize size;
    qreal scale;
    QColor background;   // invalid: the picture is the disc alone, over transparency
    QRgb beneath = 0;    // the background as laid under each pixel, 0 when none
    QImage fixed;        // the rings over the background, unlabelled; sectors' pixels wait for a refill
    QRect labelBox;      // the ring's inner square in the picture, and a pixel or two around: the label's clip
    QImage labelBase;    // that square at 16 bits a channel, before a label
    std::vector<bool> shownThrough;   // the label box's pixels a sector shares, row by row
};

#endif
