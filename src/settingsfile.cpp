// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include "regularfile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

std::unique_ptr<QSettings> SettingsFile::open(const QString &path, QString &why)
{
    why = RegularFile::whyUnfit(path, largestFile);
    if (!why.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Where a default QSettings keeps them on this system, worked out without
// opening one, as that would read whatever lies there.
QString SettingsFile::choicesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
         + QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName()
         + QStringLiteral(".conf");
}

bool SettingsFile::write(QSettings &settings, QString &why)
{
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return true;
    case QSettings::AccessError:
        why = QStringLiteral("it cannot be written");
        return false;
    case QSettings::FormatError:
        why = QStringLiteral("it is not a settings file");
        return false;
    }
    return false;
}
