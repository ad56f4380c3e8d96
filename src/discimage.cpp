// SPDX-License-Identifier: GPL-3.0-or-later
#include "discimage.h"

#include "pi.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
constexpr float sectorDegrees = 360.0f / DiscImage::sectorCount;
constexpr int margin = 3;           // pixels around the outer ring that antialiasing may touch
constexpr int fullWeight = 65535;   // a 16-bit share covering the whole pixel

int outerRadius(QSize size)
{
    return std::min(size.width(), size.height()) / 2 - 2;
}

// Half the side of the square around the disc's centre that the image covers.
int halfSide(QSize size)
{
    return std::max(outerRadius(size), 0) + margin;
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

DiscImage::Levels everyOther(int parity)
{
    DiscImage::Levels levels;
    for (int s = 0; s < DiscImage::sectorCount; ++s)
        levels[s] = s % 2 == parity ? 1.0f : 0.0f;
    return levels;
}

// The sector whose angle holds the pixel centre (dx, dy), and the neighbour
// across the nearer edge. Sector i spans (23 - i) * 15 to (24 - i) * 15 degrees
// clockwise from three o'clock.
std::pair<int, int> sectorsAt(double dx, double dy)
{
    double degrees = std::atan2(dy, dx) * 180 / pi;
    if (degrees < 0)
        degrees += 360;
    const double position = degrees / sectorDegrees;
    const int step = std::min(int(position), DiscImage::sectorCount - 1);
    const int sector = DiscImage::sectorCount - 1 - step;
    const int neighbour = position - step < 0.5 ? sector + 1 : sector - 1;
    return {sector, (neighbour + DiscImage::sectorCount) % DiscImage::sectorCount};
}
}

void DiscImage::paint(QPainter &painter, QSize size, const Levels &levels, const QString &name)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2, size.height() / 2);

    const int outer = outerRadius(size);
    const int inner = outer / 2;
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
        const int grey = DiscImage::grey(levels[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(grey, grey, grey));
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

    // The label's family is the one font matching actually chose for the
    // painter's font; everything left unset comes from that font.
    QFont label(painter.fontInfo().family());
    label.setPixelSize(std::max(1, 3 * inner / 4));
    label.setWeight(QFont::Bold);
    painter.setFont(label.resolve(painter.font()));
    painter.drawText(innerSquare, Qt::AlignCenter, name);
}

int DiscImage::grey(float level)
{
    return int(std::floor(level * 255));
}

QRect DiscImage::bounds(QSize size)
{
    // One pixel more on each side: at a fractional scale the image's edges
    // are rounded outwards to whole device pixels.
    const int half = halfSide(size) + 1;
    const QPoint centre(size.width() / 2, size.height() / 2);
    return QRect(centre - QPoint(half, half), centre + QPoint(half, half)) & QRect(QPoint(), size);
}

void DiscImage::draw(QPainter &painter, QSize size, const Levels &levels, const QString &name,
                     const QColor &background, const QRegion &region)
{
    // The kept image maps pixel for pixel onto the device only under a plain
    // scale, as a widget's own painter has; anything else gets the plain drawing.
    const QColor behind = background.isValid() && background.alpha() == 255 ? background : QColor();
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    if (toDevice.type() > QTransform::TxScale || toDevice.m22() != scale || scale <= 0) {
        if (behind.isValid())
            painter.fillRect(region.boundingRect(), behind);
        paint(painter, size, levels, name);
        return;
    }
    if (size != builtSize || scale != builtScale || name != builtName || painter.font() != builtFont
        || behind != builtBackground)
        rebuild(size, scale, painter.font(), name, behind);
    std::array<int, sectorCount> greys;
    std::transform(levels.begin(), levels.end(), greys.begin(), grey);
    if (greys != shownGreys)
        refill(greys);
    const QPointF corner = QPointF(area.topLeft()) / scale;
    if (behind.isValid()) {
        // What the image leaves uncovered, in whole pixels of the widget.
        const QRect covered(QPoint(int(std::ceil(corner.x())), int(std::ceil(corner.y()))),
                            QPoint(int(std::floor((area.right() + 1) / scale)) - 1,
                                   int(std::floor((area.bottom() + 1) / scale)) - 1));
        for (const QRect &rest : region - covered)
            painter.fillRect(rest, behind);
    }
    painter.drawImage(corner, image);
}

// The picture is linear in the sector greys: every pixel is its fixed part (the
// rings, separators and label, all black, over transparency) plus each
// sector's grey times that sector's share of the pixel. Sectors are far wider
// than a pixel, so no pixel is shared by two sectors of the same parity, and
// two renderings tell every share: only the even sectors white, and only the
// odd ones. Their coverage, and so the fixed part, is the same in both.
void DiscImage::rebuild(QSize size, qreal scale, const QFont &font, const QString &name, const QColor &background)
{
    builtSize = size;
    builtScale = scale;
    builtFont = font;
    builtName = name;
    builtBackground = background;
    shownGreys.fill(-1);
    runs.clear();
    edges.clear();

    const QPoint centre(size.width() / 2, size.height() / 2);
    // The image's corner sits on a whole device pixel, so it is copied onto the
    // device pixel for pixel at any scale.
    const int half = halfSide(size);
    area = QRect(QPoint(int(std::floor((centre.x() - half) * scale)), int(std::floor((centre.y() - half) * scale))),
                 QPoint(int(std::ceil((centre.x() + half) * scale)), int(std::ceil((centre.y() + half) * scale))));
    const QPointF corner = QPointF(area.topLeft()) / scale;

    // Rendered with 16 bits a channel, so each share is known far more finely
    // than the 8-bit picture it recombines into.
    auto render = [&](const Levels &levels) {
        QImage picture(area.size(), QImage::Format_RGBA64_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setFont(font);
        painter.translate(-corner);
        paint(painter, size, levels, name);
        return picture;
    };
    const QImage even = render(everyOther(0));
    const QImage odd = render(everyOther(1));
    // Over a known background every pixel is opaque, and the image is copied
    // onto the device without blending.
    image = QImage(area.size(), background.isValid() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    beneath = background.isValid() ? background.rgba() : 0;

    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *evenLine = reinterpret_cast<const QRgba64 *>(even.constScanLine(y));
        const auto *oddLine = reinterpret_cast<const QRgba64 *>(odd.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = evenLine[x].alpha();
            const QRgb fixed = QRgba64::fromRgba64(0, 0, 0, alpha).toArgb32();
            line[x] = fixed + scaled(beneath, 255 - qAlpha(fixed));
            const int offset = y * width + x;
            const int evenWeight = evenLine[x].red();
            const int oddWeight = oddLine[x].red();
            if (evenWeight == 0 && oddWeight == 0)
                continue;
            const bool whole = alpha == fullWeight && evenWeight + oddWeight == fullWeight
                               && (evenWeight == 0 || oddWeight == 0);
            // A whole pixel right after a whole pixel of the same parity lies in
            // the same sector: a sector of the other parity would need edge
            // pixels between them. That spares most of the angles.
            const bool extendsRun = whole && !runs.empty() && runs.back().offset + runs.back().length == offset
                                    && (runs.back().sector % 2 == 0) == (evenWeight == fullWeight);
            if (extendsRun) {
                ++runs.back().length;
                continue;
            }
            const auto [sector, neighbour] = sectorsAt((x + 0.5) / scale + corner.x() - centre.x(),
                                                       (y + 0.5) / scale + corner.y() - centre.y());
            const int evenSector = sector % 2 == 0 ? sector : neighbour;
            const int oddSector = sector % 2 == 0 ? neighbour : sector;
            if (whole) {
                runs.push_back({offset, 1, evenWeight == fullWeight ? evenSector : oddSector});
            } else {
                edges.push_back({offset, quint8(evenSector), quint8(oddSector),
                                 quint16(evenWeight), quint16(oddWeight), quint8(qAlpha(fixed))});
            }
        }
    }
}

void DiscImage::refill(const std::array<int, sectorCount> &greys)
{
    shownGreys = greys;
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    std::array<QRgb, sectorCount> opaque;
    for (int s = 0; s < sectorCount; ++s)
        opaque[s] = qRgb(greys[s], greys[s], greys[s]);
    for (const Run &run : runs)
        std::fill_n(pixels + run.offset, run.length, opaque[run.sector]);
    for (const Edge &edge : edges) {
        const qint64 sum = qint64(edge.evenWeight) * greys[edge.evenSector]
                         + qint64(edge.oddWeight) * greys[edge.oddSector];
        const int grey = std::min(int((sum + fullWeight / 2) / fullWeight), int(edge.alpha));
        pixels[edge.offset] = qRgba(grey, grey, grey, edge.alpha) + scaled(beneath, 255 - edge.alpha);
    }
}
