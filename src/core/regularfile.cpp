// SPDX-License-Identifier: GPL-3.0-or-later
#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString whyNotRegular(const struct stat &status, qint64 limit)
{
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a file");
    if (status.st_size > limit)
        return RegularFile::tooLarge(limit);
    return QString();
}

QString cannotRead(int error)
{
    return QStringLiteral("it cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}
}

QString RegularFile::tooLarge(qint64 limit)
{
    if (limit >= 1024 * 1024 && limit % (1024 * 1024) == 0)
        return QStringLiteral("it is larger than %1 MiB").arg(limit / (1024 * 1024));
    if (limit >= 1024 && limit % 1024 == 0)
        return QStringLiteral("it is larger than %1 KiB").arg(limit / 1024);
    return QStringLiteral("it is larger than %1 bytes").arg(limit);
}

QString RegularFile::whyUnfit(const QString &path, qint64 limit)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT ? QString() : cannotRead(errno);
    return whyNotRegular(status, limit);
}

bool RegularFile::read(const QString &path, qint64 limit, QByteArray &bytes, QString &why)
{
    bytes.clear();
    // Looked at before it is opened, as opening some devices already acts;
    // then opened without waiting, so a FIFO put there since cannot block,
    // and asked again of the open file, which cannot be swapped.
    why = whyUnfit(path, limit);
    if (!why.isEmpty())
        return false;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        why = errno == ENOENT ? QStringLiteral("it is not there") : cannotRead(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        why = cannotRead(errno);
        ::close(descriptor);
        return false;
    }
    why = whyNotRegular(status, limit);
    if (!why.isEmpty()) {
        ::close(descriptor);
        return false;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        why = QStringLiteral("it cannot be read: %1").arg(file.errorString());
        return false;
    }
    // One byte past the limit tells a file that grew since it was looked at.
    bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        why = QStringLiteral("it cannot be read: %1").arg(file.errorString());
        bytes.clear();
        return false;
    }
    if (bytes.size() > limit) {
        why = tooLarge(limit);
        bytes.clear();
        return false;
    }
    return true;
}
