// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCAREA_H
#define DISCAREA_H

#include <QScrollArea>

// The scrolling area around the grid of discs. It asks for the room the grid
// needs, up to what a laptop screen leaves beside the controls; a grid that
// needs more scrolls.
class DiscArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit DiscArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    static constexpr QSize largest{1240, 440};   // pixels, the scroll bars included

private:
    QSize fitted(QSize grid) const;
};

#endif
