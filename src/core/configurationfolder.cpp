// SPDX-License-Identifier: GPL-3.0-or-later
#include "configurationfolder.h"

#include <QStandardPaths>

// Appends the tuner's folder name to Qt's generic configuration location, creating nothing.
QString ConfigurationFolder::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/strobe-tuner");
}
