// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCIMAGE_H
#define DISCIMAGE_H

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <array>
#include <vector>

class QPainter;

// A strobe disc's picture, kept rendered for one size, scale, font and label.
// Between audio blocks only the sector greys change, so a repaint refills the
// pixels that show them and leaves the rings, separators and label alone.
class DiscImage
{
public:
    static constexpr int sectorCount = 24;
    using Levels = std::array<float, sectorCount>;   // 0 (dark) to 1 (bright)

    // The disc drawn shape by shape, centred in a widget of `size`, in the
    // painter's font. It defines the picture; draw() reproduces it.
    static void paint(QPainter &painter, QSize size, const Levels &levels, const QString &name);

    // The grey a level is drawn in, 0 to 255.
    static int grey(float level);

    // Where the disc may touch a widget of `size`: a repaint of the picture
    // after new levels need not go beyond it.
    static QRect bounds(QSize size);

    // The same picture through the kept image, rebuilt only when the size,
    // scale, font, label or background differ from the last call. With a
    // valid, opaque `background` the image holds the disc already laid over
    // it, and `region` (the part of the widget to paint) is covered wholly,
    // so nothing needs painting beneath; otherwise the disc is laid over what
    // the painter's device holds.
    void draw(QPainter &painter, QSize size, const Levels &levels, const QString &name,
              const QColor &background = QColor(), const QRegion &region = QRegion());

private:
    struct Run        // consecutive pixels wholly inside one sector
    {
        int offset;
        int length;
        int sector;
    };
    struct Edge       // a pixel shared by an even and an odd sector, or with a line
    {
        int offset;
        quint8 evenSector;
        quint8 oddSector;
        quint16 evenWeight;   // 65535 = the whole pixel
        quint16 oddWeight;
        quint8 alpha;
    };

    void rebuild(QSize size, qreal scale, const QFont &font, const QString &name, const QColor &background);
    void refill(const std::array<int, sectorCount> &greys);

    QImage image;        // device pixels, covers the disc's square: premultiplied, or opaque over the background
    QRect area;          // where the image goes, in device pixels of the widget
    QSize builtSize;
    qreal builtScale = 0;
    QFont builtFont;
    QString builtName;
    QColor builtBackground;   // invalid: the image is the disc alone, over transparency
    QRgb beneath = 0;         // the background as laid under each pixel, 0 when none
    std::vector<Run> runs;
    std::vector<Edge> edges;
    std::array<int, sectorCount> shownGreys;   // the greys the image holds now, -1 unknown
};

#endif
