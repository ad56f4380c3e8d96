// SPDX-License-Identifier: GPL-3.0-or-later
#include "savelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
constexpr int waitMilliseconds = 6000;   // for another tuner's save under way
// A save takes well under a second; a lock older than this was left by one
// killed before it could write its name in it, which no other sign shows.
constexpr int staleMilliseconds = 5000;

void removeLeftovers(const QFileInfo &file)
{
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
    lock.setStaleLockTime(staleMilliseconds);
    if (lock.tryLock(waitMilliseconds))
        removeLeftovers(QFileInfo(path));
}

QString SaveLock::whyNot() const
{
    switch (lock.error()) {
    case QLockFile::NoError: return QString();
    case QLockFile::LockFailedError: return QStringLiteral("another program is saving it");
    case QLockFile::PermissionError: return QStringLiteral("its folder cannot be written");
    case QLockFile::UnknownError: break;
    }
    return QStringLiteral("it cannot be locked for saving");
}

bool SaveLock::refused() const
{
    return lock.error() == QLockFile::LockFailedError || lock.error() == QLockFile::PermissionError;
}
