// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MISTAKES_H
#define MISTAKES_H

#include <QList>
#include <QString>
#include <QStringList>

// The mistakes found in the files the tuner read at start (the catalogue, the
// scales), kept so the window can tell someone who never sees a terminal.
// Each is also printed on standard error as it is found.
class Mistakes
{
public:
    // One mistake in `file` (a path), told in a line such as "path:12: what".
    void add(const QString &file, const QString &line);
    bool isEmpty() const { return files.isEmpty(); }
    // Briefly, per file in the order found: "instruments.xml: 2 mistakes", the
    // files apart as the line sets its parts apart.
    QString summary() const;
    QStringList lines() const;   // every line told, in order

private:
    struct File
    {
        QString path;
        QStringList lines;
    };
    QList<File> files;
};

#endif
