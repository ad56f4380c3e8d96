// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCKEYS_H
#define DISCKEYS_H

#include "gridwalk.h"
#include "showndisc.h"

#include <QList>
#include <QObject>
#include <QPoint>

class QScrollArea;
class Strobe;

// The discs' keys and double-click, watched on the discs themselves: the
// arrow keys move the focus from disc to disc through the grid, scrolling the
// disc reached into view; Enter, Return and a double-click choose a disc.
class DiscKeys : public QObject
{
    Q_OBJECT

public:
    explicit DiscKeys(QScrollArea *area, QObject *parent = nullptr);

    // The discs shown, in grid order, and the cell (column, row) of each.
    void setDiscs(const QList<Strobe *> &shown, const QList<ShownDisc> &tuned);

public slots:
    // Scrolls the disc at `position` among those shown into view, as when the
    // reading comes from it.
    void showDisc(int position);

signals:
    void chosen(Strobe *disc);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPressed(int at, int key);
    void moveFocus(int from, GridWalk::Direction direction);

    QScrollArea *area;
    QList<Strobe *> discs;
    GridWalk walk{{}};
};

#endif
