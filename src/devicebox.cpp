/*
 * Announces a combo box's popup before opening it.
 */
#include "devicebox.h"

void DeviceBox::showPopup()
{
    // Directly connected slots return before the list opens.
    emit aboutToShowPopup();
    QComboBox::showPopup();
}
