// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include "regularfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
// QSettings rebuilds a value written as @Variant(...) from its bytes, with
// whatever length they claim: a few bytes can ask for gigabytes. The tuner
// writes only text and numbers, so such a value, or an escape that could
// spell one (\x40, \100), is taken for a damaged file.
bool holdsStoredObject(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;   // a group's name, which is never rebuilt
        const QByteArray value = line.mid(equals + 1);   // keys use \ between their parts
        if (value.contains("Variant("))
            return true;
        for (qsizetype at = value.indexOf('\\'); at >= 0 && at + 1 < value.size(); at = value.indexOf('\\', at + 2)) {
            const char next = value[at + 1];
            if (next == 'x' || next == 'X' || (next >= '0' && next <= '7'))
                return true;
        }
    }
    return false;
}
}

std::unique_ptr<QSettings> SettingsFile::open(const QString &path, QString &why)
{
    why = RegularFile::whyUnfit(path, largestFile);
    if (!why.isEmpty())
        return nullptr;
    QByteArray text;
    if (QFileInfo::exists(path)) {
        if (!RegularFile::read(path, largestFile, text, why))
            return nullptr;
        if (holdsStoredObject(text)) {
            why = QStringLiteral("it holds a stored object, which the tuner never writes");
            return nullptr;
        }
    }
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
