// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SHARERENDER_H
#define SHARERENDER_H

#include <QImage>
#include <QPointF>
#include <QRgba64>
#include <QSize>

#include <vector>

class QFont;
class QString;

// A disc drawn with its even sectors in red and its odd ones in green, at 16
// bits a channel: each pixel's shares of the sectors it lies in, known far
// more finely than the 8-bit picture they recombine into. The image and its
// memory are kept from one render to the next.
class ShareRender
{
public:
    // The disc of a widget of `size`, labelled `name` in `font`, into an image
    // of `area` device pixels at `scale` whose corner lies at `corner` in the
    // widget; the image holds it until the next call.
    const QImage &draw(QSize size, qreal scale, QSize area, QPointF corner, const QFont &font, const QString &name);

private:
    std::vector<QRgba64> memory;   // as large as the largest render so far
    QImage image;
};

#endif
