// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCIMAGE_H
#define DISCIMAGE_H

#include "discshape.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class DiscGeometry;
class QPainter;

// A strobe disc's picture as DiscShape draws it, kept rendered for one size,
// scale, font and label.
// Between audio blocks only the sector greys change, so a repaint refills the
// pixels of the sectors whose grey changed and leaves the rest alone. Where
// the sectors lie is worked out once for all discs of one size.
class DiscImage
{
public:
    DiscImage() = default;
    // The image lies in memory of the disc's own, so a copy would show the
    // other disc's pixels; a move takes the memory along.
    DiscImage(const DiscImage &) = delete;
    DiscImage &operator=(const DiscImage &) = delete;
    DiscImage(DiscImage &&) = default;
    DiscImage &operator=(DiscImage &&) = default;

    static constexpr int sectorCount = DiscShape::sectorCount;
    using Levels = DiscShape::Levels;

    // The same picture through the kept image, rebuilt only when the size,
    // scale, font, label, its ink or background differ from the last call. With a
    // valid, opaque `background` the image holds the disc already laid over
    // it, and `region` (the part of the widget to paint) is covered wholly,
    // so nothing needs painting beneath; otherwise the disc is laid over what
    // the painter's device holds.
    void draw(QPainter &painter, QSize size, const Levels &levels, const QString &name,
              const QColor &background = QColor(), const QRegion &region = QRegion(),
              const QColor &ink = Qt::black);

    // The pixels of a widget of `size` that the kept image touches: all that
    // new levels change, once drawn at that size; before, bounds().
    QRect changing(QSize size) const;

    // Where the sectors lie in the kept image: shared by the discs drawn at
    // one size, scale and background, whatever their labels. Null before the
    // first draw().
    const DiscGeometry *geometry() const { return shape.get(); }

private:
    void rebuild(QSize size, qreal scale, const QFont &font, const QString &name, const QColor &background,
                 const QColor &ink);
    void refill(const std::array<int, sectorCount> &greys);
    bool moveTo(QSize size);

    std::shared_ptr<const DiscGeometry> shape;
    std::vector<QRgb> imageMemory;   // where the image lies, kept through resizes
    QImage image;        // device pixels, covers the disc's square: premultiplied, or opaque over the background
    QRect placed;        // where the image goes, in device pixels of the widget
    QSize builtSize;
    qreal builtScale = 0;
    QFont builtFont;
    QString builtName;
    QColor builtInk;
    QColor builtBackground;   // invalid: the image is the disc alone, over transparency
    std::array<int, sectorCount> shownGreys;   // the greys the image holds now, -1 unknown
};

#endif
