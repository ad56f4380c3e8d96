// SPDX-License-Identifier: GPL-3.0-or-later
#include "mistakes.h"

#include <QFileInfo>

#include <algorithm>

#include <cstdio>

// Lines are grouped by the exact path they came with, and printed and flushed before being stored.
// Files keep the order of their first mistake, so lines() gives one file's lines together even
// when they were told in between another's.
void Mistakes::add(const QString &file, const QString &line)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    std::fflush(stderr);
    auto same = std::find_if(files.begin(), files.end(), [&](const File &f) { return f.path == file; });
    if (same == files.end())
        files.append({file, {line}});
    else
        same->lines.append(line);
}

QString Mistakes::summary() const
{
    // Two lines for "a/x.scl" and one for "b/y.scl" give "x.scl: 2 mistakes   y.scl: 1 mistake".
    QStringList parts;
    for (const File &file : files)
        parts << QStringLiteral("%1: %2 %3")
                     .arg(QFileInfo(file.path).fileName())
                     .arg(file.lines.size())
                     .arg(file.lines.size() == 1 ? QStringLiteral("mistake") : QStringLiteral("mistakes"));
    return parts.join(QStringLiteral("   "));
}

QStringList Mistakes::lines() const
{
    QStringList all;
    for (const File &file : files)
        all += file.lines;
    return all;
}
