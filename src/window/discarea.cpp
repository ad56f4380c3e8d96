// SPDX-License-Identifier: GPL-3.0-or-later
#include "discarea.h"

#include <QEvent>
#include <QScrollBar>

DiscArea::DiscArea(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The discs take the focus themselves, and the area follows the one that
    // has it; as a stop of its own it would be a nameless one.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setWidget(new QWidget);
}

QSize DiscArea::sizeHint() const
{
    return fitted(widget()->sizeHint());
}

QSize DiscArea::minimumSizeHint() const
{
    return fitted(widget()->minimumSizeHint());
}

// A grid too wide for the area brings a scroll bar below it, which takes
// height, and one too high a scroll bar beside it, which takes width.
QSize DiscArea::fitted(QSize grid) const
{
    QSize area = grid.expandedTo(QSize(0, 0));
    if (area.width() > largest.width())
        area.rheight() += horizontalScrollBar()->sizeHint().height();
    if (area.height() > largest.height())
        area.rwidth() += verticalScrollBar()->sizeHint().width();
    return area.boundedTo(largest);
}

// The grid's needs change with the instrument; the window learns of it here.
bool DiscArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
