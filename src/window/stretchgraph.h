// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRETCHGRAPH_H
#define STRETCHGRAPH_H

#include "stiffnesscurve.h"
#include "stretchedscale.h"

#include <QMap>
#include <QWidget>

// A picture of the stretch, over the 88 keys left to right: above, each key's
// target in cents from equal, a blue line; below, on a logarithmic scale, the
// stiffness of the keys measured, red dots, over the curve through them, a
// grey line; and the key now heard, a green stroke across both.
class StretchGraph : public QWidget
{
    Q_OBJECT

public:
    static constexpr double widestCents = 60;     // the upper panel's scale runs from -60 to +60
    static constexpr double lowestLogB = -5;      // the lower panel's, from B = 1e-5
    static constexpr double highestLogB = -1;     // to B = 0.1
    static constexpr int margin = 4;              // pixels around and between the panels

    explicit StretchGraph(QWidget *parent = nullptr);

    void showStretch(const StretchedScale::Cents &cents, const StiffnessCurve &curve, const QMap<int, double> &measured);
    void setHeardKey(int key);   // 0 for none

    // Where each panel draws, in the widget.
    QRectF centsPanel() const;
    QRectF stiffnessPanel() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double xOf(double key, const QRectF &panel) const;

    StretchedScale::Cents cents{};
    StretchedScale::Cents curveB{};   // the curve's B at each key
    QMap<int, double> measured;
    int heardKey = 0;
};

#endif
