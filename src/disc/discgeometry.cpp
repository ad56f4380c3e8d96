// SPDX-License-Identifier: GPL-3.0-or-later
#include "discgeometry.h"

#include "pi.h"
#include "sharerender.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr float sectorDegrees = 360.0f / DiscGeometry::sectorCount;
constexpr int fullWeight = 65535;   // a 16-bit share covering the whole pixel

// The sector whose angle holds the pixel centre (dx, dy), and the neighbour
// across the nearer edge. Sector i spans (23 - i) * 15 to (24 - i) * 15 degrees
// clockwise from three o'clock.
std::pair<int, int> sectorsAt(double dx, double dy)
{
    double degrees = std::atan2(dy, dx) * 180 / pi;
    if (degrees < 0)
        degrees += 360;
    const double position = degrees / sectorDegrees;
    const int step = std::min(int(position), DiscGeometry::sectorCount - 1);
    const int sector = DiscGeometry::sectorCount - 1 - step;
    const int neighbour = position - step < 0.5 ? sector + 1 : sector - 1;
    return {sector, (neighbour + DiscGeometry::sectorCount) % DiscGeometry::sectorCount};
}

// Each channel of a premultiplied colour times alpha / 255, rounded as the
// paint engine does when it lays a pixel over another.
QRgb scaled(QRgb colour, uint alpha)
{
    quint32 redBlue = (colour & 0xff00ff) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 alphaGreen = ((colour >> 8) & 0xff00ff) * alpha;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// The disc's cover of a pixel in 8 bits, from the 16 of a render.
int cover(const QRgba64 &rendered)
{
    return qAlpha(QRgba64::fromRgba64(0, 0, 0, rendered.alpha()).toArgb32());
}

// The fixed part of a pixel: black at the disc's cover, over the background.
QRgb fixedPixel(int cover, QRgb beneath)
{
    return qRgba(0, 0, 0, cover) + scaled(beneath, 255 - cover);
}

// A pixel the label changed, where no sector shows through: the label (in
// its ink) and the rings as rendered, over the background. With black ink
// this is fixedPixel().
QRgb labelPixel(const QRgba64 &rendered, QRgb beneath)
{
    const QRgb over = rendered.toArgb32();
    return over + scaled(beneath, 255 - qAlpha(over));
}

// The device pixels that a square of whole widget pixels touches at `scale`.
QRect touched(const QRect &square, qreal scale)
{
    return QRect(QPoint(int(std::floor(square.left() * scale)), int(std::floor(square.top() * scale))),
                 QPoint(int(std::ceil((square.right() + 1) * scale)), int(std::ceil((square.bottom() + 1) * scale))));
}

// Groups the items by key, keeping their order within a group, and returns
// where each group starts; the last entry is the end.
template<typename Item>
std::array<int, DiscGeometry::sectorCount + 1> groupBy(std::vector<Item> &items, const std::vector<int> &keys)
{
    std::array<int, DiscGeometry::sectorCount + 1> starts{};
    for (int key : keys)
        ++starts[key + 1];
    for (int k = 0; k < DiscGeometry::sectorCount; ++k)
        starts[k + 1] += starts[k];
    std::array<int, DiscGeometry::sectorCount + 1> next = starts;
    std::vector<Item> grouped(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        grouped[next[keys[i]]++] = items[i];
    items.swap(grouped);
    return starts;
}
}

std::shared_ptr<const DiscGeometry> DiscGeometry::shared(QSize size, qreal scale, const QColor &background)
{
    // Weak, so a resize of the window forgets the old size once the last disc
    // leaves it: only the few sizes on show are ever kept.
    static std::vector<std::weak_ptr<const DiscGeometry>> kept;
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const auto &entry) { return entry.expired(); }),
               kept.end());
    for (const auto &entry : kept) {
        auto geometry = entry.lock();
        if (geometry->size == size && geometry->scale == scale && geometry->background == background)
            return geometry;
    }
    auto geometry = std::make_shared<const DiscGeometry>(size, scale, background, QFont(), QString());
    kept.push_back(geometry);
    return geometry;
}

// The picture is linear in the sector greys: every pixel is its fixed part (the
// rings, separators and label, all black, over transparency) plus each
// sector's grey times that sector's share of the pixel. Sectors are far wider
// than a pixel, so no pixel is shared by two sectors of the same parity, and
// one rendering tells every share, the even sectors' in red and the odd ones'
// in green.
DiscGeometry::DiscGeometry(QSize size, qreal scale, const QColor &background, const QFont &font,
                           const QString &name)
    : size(size), scale(scale), background(background)
{
    const QPoint centre(size.width() / 2, size.height() / 2);
    // The image's corner sits on a whole device pixel, so it is copied onto the
    // device pixel for pixel at any scale.
    area = touched(DiscShape::square(size), scale);
    const QPointF corner = QPointF(area.topLeft()) / scale;

    // Only the GUI thread builds geometries, so one render serves them all.
    static ShareRender render;
    const QImage &shares = render.draw(size, scale, area.size(), corner, font, name);
    // Over a known background every pixel is opaque, and the image is copied
    // onto the device without blending.
    fixed = QImage(area.size(), background.isValid() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    fixed.setDevicePixelRatio(scale);
    beneath = background.isValid() ? background.rgba() : 0;

    const int inner = DiscShape::innerRadius(size);
    // A pixel or two more around the inner square, for rounding its clip.
    labelBox = touched(QRect(centre - QPoint(inner, inner), QSize(2 * inner, 2 * inner)), scale)
                   .adjusted(-2, -2, 2, 2).translated(-area.topLeft()) & fixed.rect();
    labelBase = shares.copy(labelBox);
    shownThrough.assign(size_t(labelBox.width()) * labelBox.height(), false);

    struct Edge
    {
        int offset;
        QRgb under;
        quint16 evenWeight;
        quint16 oddWeight;
        quint8 cover;
    };
    std::vector<Edge> shared;
    std::vector<int> runSectors;
    std::vector<int> edgeBoundaries;
    const int width = fixed.width();
    for (int y = 0; y < fixed.height(); ++y) {
        const auto *sharesLine = reinterpret_cast<const QRgba64 *>(shares.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(fixed.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = sharesLine[x].alpha();
            const int covered = cover(sharesLine[x]);
            line[x] = fixedPixel(covered, beneath);
            const int offset = y * width + x;
            const int evenWeight = sharesLine[x].red();
            const int oddWeight = sharesLine[x].green();
            if (evenWeight == 0 && oddWeight == 0)
                continue;
            if (labelBox.contains(x, y))
                shownThrough[size_t(y - labelBox.top()) * labelBox.width() + x - labelBox.left()] = true;
            const bool whole = alpha == fullWeight && evenWeight + oddWeight == fullWeight
                               && (evenWeight == 0 || oddWeight == 0);
            // A whole pixel right after a whole pixel of the same parity lies in
            // the same sector: a sector of the other parity would need edge
            // pixels between them. That spares most of the angles.
            const bool extendsRun = whole && !runs.empty() && runs.back().offset + runs.back().length == offset
                                    && (runSectors.back() % 2 == 0) == (evenWeight == fullWeight);
            if (extendsRun) {
                ++runs.back().length;
                continue;
            }
            const auto [sector, neighbour] = sectorsAt((x + 0.5) / scale + corner.x() - centre.x(),
                                                       (y + 0.5) / scale + corner.y() - centre.y());
            const int evenSector = sector % 2 == 0 ? sector : neighbour;
            const int oddSector = sector % 2 == 0 ? neighbour : sector;
            if (whole) {
                runs.push_back({offset, 1});
                runSectors.push_back(evenWeight == fullWeight ? evenSector : oddSector);
            } else {
                shared.push_back({offset, scaled(beneath, 255 - covered), quint16(evenWeight), quint16(oddWeight),
                                  quint8(covered)});
                edgeBoundaries.push_back((evenSector + 1) % sectorCount == oddSector ? evenSector : oddSector);
            }
        }
    }
    // By sector, so a refill touches only the pixels of sectors whose grey changed.
    runStarts = groupBy(runs, runSectors);
    edgeStarts = groupBy(shared, edgeBoundaries);
    const size_t held = shared.size() + Edges::padding;
    edges.offsets.assign(held, 0);
    edges.weights.assign(held, 0);
    edges.covers.assign(held, 0);
    edges.under.assign(held, 0);
    for (size_t e = 0; e < shared.size(); ++e) {
        edges.offsets[e] = shared[e].offset;
        edges.weights[e] = shared[e].evenWeight | quint32(shared[e].oddWeight) << 16;
        edges.covers[e] = shared[e].cover;
        edges.under[e] = shared[e].under;
    }
}

QImage DiscGeometry::canvas(std::vector<QRgb> &pixels) const
{
    const size_t count = size_t(fixed.width()) * fixed.height();
    if (count > pixels.capacity()) {
        // Exactly as large, not twice as a vector grows: a window widened step
        // by step would otherwise hold every disc's picture twice over.
        std::vector<QRgb> larger;
        larger.reserve(count);
        pixels.swap(larger);
    }
    pixels.resize(count);
    QImage image(reinterpret_cast<uchar *>(pixels.data()), fixed.width(), fixed.height(),
                 qsizetype(fixed.width()) * qsizetype(sizeof(QRgb)), fixed.format());
    image.setDevicePixelRatio(scale);
    return image;
}

bool DiscGeometry::picture(QImage &image, const QFont &font, const QString &name, const QColor &ink) const
{
    std::copy_n(fixed.constBits(), fixed.sizeInBytes(), image.bits());
    if (name.isEmpty())
        return true;
    // The label drawn over what the render held under it, so its pixels come
    // out as in a render of the whole labelled disc: on an image of the whole
    // picture's size, by the render's own steps of transform, since a transform
    // moved to the box's corner could round a glyph or the label's clip to
    // another pixel at a fractional scale. The clip keeps the label inside the
    // box, so only the box need hold anything.
    // Kept from call to call: a fresh image of this size would be taken from
    // the system and given back for every disc of a resize, each page faulted
    // in anew. Only the GUI thread draws discs.
    static QImage labelled;
    if (labelled.size() != area.size())
        labelled = QImage(area.size(), QImage::Format_RGBA64_Premultiplied);
    for (int y = 0; y < labelBox.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgba64 *>(labelBase.constScanLine(y)), labelBox.width(),
                    reinterpret_cast<QRgba64 *>(labelled.scanLine(labelBox.top() + y)) + labelBox.left());
    labelled.setDevicePixelRatio(scale);
    {
        QPainter painter(&labelled);
        painter.setFont(font);
        painter.translate(-QPointF(area.topLeft()) / scale);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(size.width() / 2, size.height() / 2);
        DiscShape::paintLabel(painter, size, name, ink);
    }
    auto *lines = reinterpret_cast<QRgb *>(image.bits());
    for (int y = 0; y < labelBox.height(); ++y) {
        const auto *before = reinterpret_cast<const QRgba64 *>(labelBase.constScanLine(y));
        const auto *after = reinterpret_cast<const QRgba64 *>(labelled.constScanLine(labelBox.top() + y))
                            + labelBox.left();
        // Most rows of the box hold no part of the label.
        if (std::memcmp(before, after, sizeof(QRgba64) * size_t(labelBox.width())) == 0)
            continue;
        QRgb *line = lines + size_t(labelBox.top() + y) * size_t(image.width()) + labelBox.left();
        for (int x = 0; x < labelBox.width(); ++x) {
            if (after[x] == before[x])
                continue;
            if (shownThrough[size_t(y) * labelBox.width() + x])
                return false;
            line[x] = labelPixel(after[x], beneath);
        }
    }
    return true;
}
