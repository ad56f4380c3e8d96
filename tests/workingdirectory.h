// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WORKINGDIRECTORY_H
#define WORKINGDIRECTORY_H

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline QString fixture(const QString &name)
{
    return QStringLiteral(TUNER_SOURCE_DIR "/tests/fixtures/") + name;
}

// A fresh working directory whose "instruments.xml" is a copy of the given file
// (or absent for an empty name); the previous directory comes back on destruction.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString &catalogue)
        : previous(QDir::currentPath())
    {
        if (!catalogue.isEmpty())
            QFile::copy(catalogue, directory.filePath("instruments.xml"));
        QDir::setCurrent(directory.path());
    }
    ~WorkingDirectory() { QDir::setCurrent(previous); }

    QString path() const { return directory.path(); }

private:
    QTemporaryDir directory;
    QString previous;
};

#endif
