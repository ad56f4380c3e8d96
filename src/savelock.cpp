// SPDX-License-Identifier: GPL-3.0-or-later
#include "savelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
constexpr int waitMilliseconds = 2000;   // for another tuner's save under way

void removeLeftovers(const QFileInfo &file)
{
    // The name is escaped so its dots match only dots. Exactly six letters or digits must follow:
    // "stiffness.ini.Ab12Cd" goes, while "stiffness.ini.lock", the lock held meanwhile, stays.
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir folder = file.absoluteDir();
    const auto entries = QDir::Files | QDir::Hidden | QDir::NoSymLinks;
    for (const QFileInfo &entry : folder.entryInfoList({file.fileName() + QStringLiteral(".*")}, entries)) {
        if (leftover.match(entry.fileName()).hasMatch())
            QFile::remove(entry.filePath());
    }
}
}

SaveLock::SaveLock(const QString &path)
    : lock(path + QStringLiteral(".lock"))
{
    // Leftovers are removed only with the lock held, since another tuner's save under way may have
    // such a file in use. If the wait runs out, nothing is removed and whyNot() gives the reason.
    if (lock.tryLock(waitMilliseconds))
        removeLeftovers(QFileInfo(path));
}

QString SaveLock::whyNot() const
{
    switch (lock.error()) {
    // An empty answer means the lock was obtained.
    case QLockFile::NoError: return QString();
    case QLockFile::LockFailedError: return QStringLiteral("another program is saving it");
    case QLockFile::PermissionError: return QStringLiteral("its folder cannot be written");
    case QLockFile::UnknownError: break;
    }
    return QStringLiteral("it cannot be locked for saving");
}
