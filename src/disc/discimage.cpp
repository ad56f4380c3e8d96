// SPDX-License-Identifier: GPL-3.0-or-later
#include "discimage.h"

#include "discgeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr uint fullWeight = 65535;   // a 16-bit share covering the whole pixel

// Pixels four at a time: an edge pixel's loads and sums fill vector
// registers side by side with three others', and a run is filled with
// 16-byte stores rather than one store a pixel.
constexpr int lanes = DiscGeometry::Edges::padding + 1;
typedef quint32 Words __attribute__((vector_size(lanes * sizeof(quint32))));

Words load(const quint32 *from)
{
    Words words;
    std::memcpy(&words, from, sizeof words);
    return words;
}

// The edge pixels first up to last, in the greys of the even and odd sector
// that share them.
void refillEdges(QRgb *pixels, const DiscGeometry::Edges &edges, int first, int last, uint evenGrey, uint oddGrey)
{
    const int *offsets = edges.offsets.data();
    const quint32 *weights = edges.weights.data();
    const quint32 *covers = edges.covers.data();
    const quint32 *under = edges.under.data();
    for (int i = first; i < last; i += lanes) {
        const Words weight = load(weights + i);
        const Words cover = load(covers + i);
        const Words sum = (weight & 0xffffu) * evenGrey + (weight >> 16) * oddGrey + fullWeight / 2;
        // sum / 65535, exact for every sum below 2^32 - 65536, far above the
        // 65535 * 255 + 32767 a pixel can reach.
        const Words share = (sum + (sum >> 16) + 1) >> 16;
        const Words grey = share < cover ? share : cover;
        // qRgba(grey, grey, grey, cover): grey <= cover <= 255, no channel overflows.
        const Words pixel = (cover << 24) + grey * 0x010101u + load(under + i);
        if (last - i >= lanes) {
            pixels[offsets[i]] = pixel[0];
            pixels[offsets[i + 1]] = pixel[1];
            pixels[offsets[i + 2]] = pixel[2];
            pixels[offsets[i + 3]] = pixel[3];
        } else {
            for (int k = 0; k < last - i; ++k)
                pixels[offsets[i + k]] = pixel[k];
        }
    }
}

// A run of pixels in one colour, four at a time; a run of four or more ends
// with four that may overlap those before.
void fillRun(QRgb *pixels, int length, QRgb colour)
{
    if (length < lanes) {
        std::fill_n(pixels, length, colour);
        return;
    }
    const Words four = {colour, colour, colour, colour};
    for (int i = 0; i < length - lanes; i += lanes)
        std::memcpy(pixels + i, &four, sizeof four);
    std::memcpy(pixels + length - lanes, &four, sizeof four);
}
}

QRect DiscImage::changing(QSize size) const
{
    if (!shape || size != builtSize)
        return DiscShape::bounds(size);
    const QRect area = placed;
    const QRect touched(QPoint(int(std::floor(area.left() / builtScale)), int(std::floor(area.top() / builtScale))),
                        QPoint(int(std::ceil((area.right() + 1) / builtScale)) - 1,
                               int(std::ceil((area.bottom() + 1) / builtScale)) - 1));
    return touched & QRect(QPoint(), size);
}

void DiscImage::draw(QPainter &painter, QSize size, const Levels &levels, const QString &name,
                     const QColor &background, const QRegion &region, const QColor &ink)
{
    // The kept image maps pixel for pixel onto the device only under a plain
    // scale, as a widget's own painter has; anything else gets the plain drawing.
    const QColor behind = background.isValid() && background.alpha() == 255 ? background : QColor();
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    if (toDevice.type() > QTransform::TxScale || toDevice.m22() != scale || scale <= 0) {
        if (behind.isValid())
            painter.fillRect(region.boundingRect(), behind);
        DiscShape::paint(painter, size, levels, name, ink);
        return;
    }
    if (scale != builtScale || name != builtName || painter.font() != builtFont || behind != builtBackground
        || ink != builtInk || (size != builtSize && !moveTo(size)))
        rebuild(size, scale, painter.font(), name, behind, ink);
    std::array<int, sectorCount> greys;
    std::transform(levels.begin(), levels.end(), greys.begin(), DiscShape::grey);
    if (greys != shownGreys)
        refill(greys);
    const QRect area = placed;
    const QPointF corner = QPointF(area.topLeft()) / scale;
    if (behind.isValid()) {
        // What the image leaves uncovered, in whole pixels of the widget.
        const QRect covered(QPoint(int(std::ceil(corner.x())), int(std::ceil(corner.y()))),
                            QPoint(int(std::floor((area.right() + 1) / scale)) - 1,
                                   int(std::floor((area.bottom() + 1) / scale)) - 1));
        // A repaint after new levels asks for no more than the image touches,
        // which at a whole-number scale it covers.
        if (!covered.contains(region.boundingRect())) {
            for (const QRect &rest : region - covered)
                painter.fillRect(rest, behind);
        }
    }
    painter.drawImage(corner, image);
}

// A widget resized along the side the disc does not fill, or by a pixel that
// halving drops, holds the same disc: the picture is moved, not drawn again.
// At a whole-number scale the disc's centre moves by whole device pixels and
// its picture is the same pixel for pixel; at any other the centre would fall
// elsewhere within a device pixel, and the picture is drawn anew.
bool DiscImage::moveTo(QSize size)
{
    if (!shape || builtScale != std::round(builtScale) || DiscShape::outerRadius(size) != DiscShape::outerRadius(builtSize))
        return false;
    const int scale = int(builtScale);
    placed.translate((size.width() / 2 - builtSize.width() / 2) * scale,
                     (size.height() / 2 - builtSize.height() / 2) * scale);
    builtSize = size;
    return true;
}

void DiscImage::rebuild(QSize size, qreal scale, const QFont &font, const QString &name, const QColor &background,
                        const QColor &ink)
{
    builtSize = size;
    builtScale = scale;
    builtFont = font;
    builtName = name;
    builtInk = ink;
    builtBackground = background;
    shownGreys.fill(-1);
    shape = DiscGeometry::shared(size, scale, background);
    image = shape->canvas(imageMemory);
    if (!shape->picture(image, font, name, ink)) {
        // A label too wide for the inner circle covers some sectors' pixels in
        // part: this disc's shares are its own, and its label black.
        shape = std::make_shared<const DiscGeometry>(size, scale, background, font, name);
        image = shape->canvas(imageMemory);
        shape->picture(image, font, QString());
    }
    placed = shape->area;
}

void DiscImage::refill(const std::array<int, sectorCount> &greys)
{
    std::array<bool, sectorCount> changed;
    for (int s = 0; s < sectorCount; ++s)
        changed[s] = greys[s] != shownGreys[s];
    shownGreys = greys;
    // The loops run over plain pointers: through the geometry's members the
    // bounds would be read again after every pixel written, as far as the
    // compiler knows the pixels may overlap them.
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const DiscGeometry::Run *runs = shape->runs.data();
    for (int s = 0; s < sectorCount; ++s) {
        if (!changed[s])
            continue;
        const QRgb opaque = qRgb(greys[s], greys[s], greys[s]);
        const DiscGeometry::Run *end = runs + shape->runStarts[s + 1];
        for (const DiscGeometry::Run *run = runs + shape->runStarts[s]; run != end; ++run)
            fillRun(pixels + run->offset, run->length, opaque);
    }
    for (int b = 0; b < sectorCount; ++b) {
        const int next = (b + 1) % sectorCount;
        if (!changed[b] && !changed[next])
            continue;
        const uint evenGrey = uint(b % 2 == 0 ? greys[b] : greys[next]);
        const uint oddGrey = uint(b % 2 == 0 ? greys[next] : greys[b]);
        refillEdges(pixels, shape->edges, shape->edgeStarts[b], shape->edgeStarts[b + 1], evenGrey, oddGrey);
    }
}
