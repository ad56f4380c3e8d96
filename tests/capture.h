// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CAPTURE_H
#define CAPTURE_H

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// Everything the program writes to the file descriptor `fd` (standard output
// or standard error) while `action` runs.
inline QByteArray captured(int fd, const std::function<void()> &action)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "<cannot capture>";
    std::fflush(nullptr);
    const int saved = dup(fd);
    dup2(capture.handle(), fd);
    action();
    std::fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    capture.seek(0);
    return capture.readAll();
}

#endif
