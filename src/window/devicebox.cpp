// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicebox.h"

#include "listener.h"

// Fills itself from the listener at once, and again before opening when relist() returns true; the
// listener must outlive the box.
DeviceBox::DeviceBox(Listener *listener, QWidget *parent)
    : QComboBox(parent)
    , listener(listener)
{
    listener->fillDeviceBox(this);
    connect(this, &QComboBox::activated, listener, &Listener::listenTo);
}

void DeviceBox::showPopup()
{
    if (listener->relist()) {
        clear();
        listener->fillDeviceBox(this);
    }
    QComboBox::showPopup();
}
