// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include "regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {
constexpr int leftoverWaitMilliseconds = 100;   // for another tuner's write under way
}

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

void SettingsFile::removeLeftovers(const QString &path)
{
    const QFileInfo file(path);
    // The lock QSettings takes while it writes: held, a write is under way.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(leftoverWaitMilliseconds))
        return;
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir folder = file.absoluteDir();
    for (const QFileInfo &entry : folder.entryInfoList({file.fileName() + QStringLiteral(".??????")}, QDir::Files)) {
        if (leftover.match(entry.fileName()).hasMatch() && !entry.isSymLink())
            QFile::remove(entry.filePath());
    }
}
