// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharerender.h"

#include "discshape.h"

#include <QPainter>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {
// Raised before each render is handed to the pool, and waited for first in
// the task: the pool's own locks order the hand-off already, but
// ThreadSanitizer cannot see into them, and this shows it that order.
std::atomic<bool> handedOver = false;

// Even sectors in red, odd ones in green: the two channels keep apart what
// each parity of sectors adds to a pixel, as two renders would.
DiscShape::Colours byParity()
{
    DiscShape::Colours colours;
    for (int s = 0; s < DiscShape::sectorCount; ++s)
        colours[s] = s % 2 == 0 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    return colours;
}
}

const QImage &ShareRender::draw(QSize size, qreal scale, QSize area, QPointF corner, const QFont &font,
                                const QString &name)
{
    // Given back after each render, the memory would be taken from the system
    // again and faulted in anew for the next.
    memory.resize(std::max(memory.size(), size_t(area.width()) * size_t(area.height())));
    image = QImage(reinterpret_cast<uchar *>(memory.data()), area.width(), area.height(),
                   qsizetype(area.width()) * qsizetype(sizeof(QRgba64)), QImage::Format_RGBA64_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    const auto render = [&] {
        QPainter painter(&image);
        if (!name.isEmpty())
            painter.setFont(font);
        painter.translate(-corner);
        DiscShape::paint(painter, size, byParity(), name);
    };
    // Qt splits every fill of more than a few dozen spans across its global
    // thread pool, unless it is drawn on one of that pool's own threads. For
    // a picture this small the hand-offs cost more than they share out: drawn
    // on a pool thread in one piece, the render takes half the time. Fonts
    // are left to the GUI thread: a disc with a label is drawn there.
    if (!name.isEmpty()) {
        render();
        return image;
    }
    std::promise<void> done;
    std::future<void> drawn = done.get_future();
    std::function<void()> task = [&] {
        while (!handedOver.load(std::memory_order_acquire))
            std::this_thread::yield();
        render();
        done.set_value();
    };
    handedOver.store(true, std::memory_order_release);
    QThreadPool::globalInstance()->start(std::move(task));
    drawn.wait();
    return image;
}
