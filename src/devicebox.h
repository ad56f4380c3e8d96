#ifndef DEVICEBOX_H
#define DEVICEBOX_H

#include <QComboBox>

// The input device box. It says when the musician opens its list, so the
// list can be read afresh first.
class DeviceBox : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void aboutToShowPopup();
};

#endif
