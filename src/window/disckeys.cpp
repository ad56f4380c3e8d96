// SPDX-License-Identifier: GPL-3.0-or-later
#include "disckeys.h"

#include "strobe.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

DiscKeys::DiscKeys(QScrollArea *area, QObject *parent)
    : QObject(parent)
    , area(area)
{
}

void DiscKeys::setDiscs(const QList<Strobe *> &shown, const QList<ShownDisc> &tuned)
{
    for (Strobe *disc : shown)
        disc->installEventFilter(this);   // once: installing again only moves it to the front
    discs = shown;
    QList<QPoint> cells;
    for (const ShownDisc &disc : tuned)
        cells.append(disc.cell);
    walk = GridWalk(cells);
}

bool DiscKeys::eventFilter(QObject *watched, QEvent *event)
{
    const int at = int(discs.indexOf(watched));
    if (at < 0)
        return false;
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit chosen(discs[at]);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        // With a modifier held, the key means something else to someone else.
        if ((press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return keyPressed(at, press->key());
    }
    return false;
}

bool DiscKeys::keyPressed(int at, int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit chosen(discs[at]);
        return true;
    // At the grid's edge the key is still taken, so the area does not scroll away from the focus.
    case Qt::Key_Left: moveFocus(at, GridWalk::Left); return true;
    case Qt::Key_Right: moveFocus(at, GridWalk::Right); return true;
    case Qt::Key_Up: moveFocus(at, GridWalk::Up); return true;
    case Qt::Key_Down: moveFocus(at, GridWalk::Down); return true;
    default: return false;
    }
}

void DiscKeys::showDisc(int position)
{
    if (position >= 0 && position < discs.size())
        area->ensureWidgetVisible(discs[position], 0, 0);
}

void DiscKeys::moveFocus(int from, GridWalk::Direction direction)
{
    const int to = walk.step(from, direction);
    if (to == from || to >= discs.size())
        return;
    Strobe *disc = discs[to];
    // The focus moved by keyboard, which is when the style's rule is to show it.
    disc->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    disc->setFocus(Qt::OtherFocusReason);
    area->ensureWidgetVisible(disc);
}
