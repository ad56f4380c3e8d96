// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCFIXTURES_H
#define DISCFIXTURES_H

#include <QEvent>
#include <QObject>

// The rate and block length the disc tests feed their discs at.
constexpr float rate = 22050;
constexpr unsigned long blockFrames = 2048;

// Counts the paint events of the widget it is installed on.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

#endif
