// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QByteArray>
#include <QString>

// Reads the tuner's own files safely: only a regular file (or a link to one)
// is read, and never more than its limit plus one byte. A FIFO, a device or a
// socket is refused before anything waits on it, so no file on disk can hang
// or swamp the tuner.
class RegularFile
{
public:
    // The file's bytes; false, with the reason in `why` in the musician's
    // words ("it is a folder"), when it cannot be read or holds more than
    // `limit` bytes.
    static bool read(const QString &path, qint64 limit, QByteArray &bytes, QString &why);
    // Why a file that is there could not be read as one of at most `limit`
    // bytes, without reading it; empty when it can, or when nothing is there.
    static QString whyUnfit(const QString &path, qint64 limit);
    // "it is larger than 64 KiB"
    static QString tooLarge(qint64 limit);
};

#endif
