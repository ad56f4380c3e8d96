// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PERCENTSLIDER_H
#define PERCENTSLIDER_H

#include <QSlider>

// A horizontal slider whose value is a percentage: its tooltip shows "N %",
// and screen readers read that as its description.
class PercentSlider : public QSlider
{
    Q_OBJECT

public:
    explicit PercentSlider(QWidget *parent = nullptr);

private:
    void describe(int percent);
};

#endif
