// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCIMAGE_H
#define DISCIMAGE_H

#include <QFont>
#include <QImage>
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

    // The same picture through the kept image, rebuilt only when the size,
    // scale, font or label differ from the last call.
    void draw(QPainter &painter, QSize size, const Levels &levels, const QString &name);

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

    void rebuild(QSize size, qreal scale, const QFont &font, const QString &name);
    void refill(const std::array<int, sectorCount> &greys);

    QImage image;        // premultiplied, device pixels, covers the disc's square
    QRect area;          // where the image goes, in device pixels of the widget
    QSize builtSize;
    qreal builtScale = 0;
    QFont builtFont;
    QString builtName;
    std::vector<Run> runs;
    std::vector<Edge> edges;
    std::array<int, sectorCount> shownGreys;   // the greys the image holds now, -1 unknown
};

#endif
