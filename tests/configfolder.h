// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGFOLDER_H
#define CONFIGFOLDER_H

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// A fresh configuration folder (XDG_CONFIG_HOME) for as long as it lives.
class ConfigFolder
{
public:
    ConfigFolder() : previous(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit()); }
    ~ConfigFolder() { qputenv("XDG_CONFIG_HOME", previous); }

    // The tuner's own folder in it, made on the way.
    QString own(const QString &name = QString()) const
    {
        const QString path = folder.filePath("strobe-tuner");
        QDir().mkpath(path);
        return name.isEmpty() ? path : path + '/' + name;
    }

private:
    QTemporaryDir folder;
    QByteArray previous;
};

#endif
