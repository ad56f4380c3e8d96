// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CENTSBAR_H
#define CENTSBAR_H

#include <QWidget>

// A bar beside the reading that shows its sign at a glance: a centre mark,
// and a bar from it to the cents heard, on a scale of 50 cents either way
// (beyond that the bar stops at the end). Greyed while the reading is held;
// without one it is hidden, so a notice has the line's whole width. The line
// says the same in words, so screen readers pass it over.
class CentsBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr double reach = 50;   // cents from the centre to either end

    explicit CentsBar(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool shown = false;
    double cents = 0;
    bool old = false;

public slots:
    void showCents(double heard, bool held);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif
