// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LEVELMETER_H
#define LEVELMETER_H

#include <QProgressBar>

// A thin meter of the input's level beside the input box: each block's peak
// on a scale of decibels below full scale, with the highest of the last
// second held as a mark, so a muted input tells at once from a quiet one.
// Its value, 0 (silence, or below the scale) to 100 (full scale), is what
// screen readers are told.
class LevelMeter : public QProgressBar
{
    Q_OBJECT

public:
    static constexpr double floorDecibels = -60;   // the scale's bottom, dB below full scale
    static constexpr double holdSeconds = 1;

    explicit LevelMeter(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int held() const { return holdValue; }

    // The meter's value for a peak, full scale being 1.
    static int valueOf(float peak);

public slots:
    // One block's peak, and how long the block lasts.
    void hear(float peak, double seconds);
    void clear();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int holdValue = 0;
    double heldFor = 0;   // seconds the held mark has stood
};

#endif
