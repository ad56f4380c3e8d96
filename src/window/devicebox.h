// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEVICEBOX_H
#define DEVICEBOX_H

#include <QComboBox>

class Listener;

// The input device box: lists the listener's devices and hands the musician's
// choice to it. With nothing playing, the list is read afresh each time it is
// opened, so a device plugged in later, or a sound server that came back, can
// be chosen.
class DeviceBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DeviceBox(Listener *listener, QWidget *parent = nullptr);

    void showPopup() override;

private:
    Listener *listener;
};

#endif
