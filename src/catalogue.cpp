// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {
// Where the catalogue may lie, in the order it is looked for: the working
// directory, the user's own in the configuration folder, and the one
// installed beside the program (share/ next to its bin/).
QStringList foldersToSearch()
{
    QStringList folders = {QDir::currentPath(), Catalogue::ownFolder()};
    if (QCoreApplication::instance())
        folders << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/strobe-tuner"));
    folders.removeDuplicates();
    return folders;
}

// Why a catalogue that is there cannot be read; empty when it can.
QString whyUnreadable(const QFileInfo &info)
{
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isFile())
        return QStringLiteral("it is not a file");
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read: %1").arg(file.errorString());
    return QString();
}
}

QString Catalogue::ownFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/strobe-tuner");
}

bool Catalogue::addToOwn(const QString &instrumentXml, const QString &readFrom, QString &why)
{
    const QString own = QDir(ownFolder()).filePath(QLatin1String(fileName));
    QByteArray text;
    QFile existing(QFile::exists(own) ? own : readFrom);
    if (!existing.fileName().isEmpty() && existing.open(QIODevice::ReadOnly))
        text = existing.readAll();
    // Inside the root element, before its end tag; a catalogue without one gets one.
    const qsizetype end = text.lastIndexOf("</");
    if (end < 0)
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<instruments>\n</instruments>\n";
    const qsizetype at = text.lastIndexOf("</");
    text.insert(at, instrumentXml.toUtf8());
    QFile file(own);
    if (!QDir().mkpath(ownFolder()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text) != text.size()) {
        why = file.errorString();
        return false;
    }
    return true;
}

QString Catalogue::find()
{
    folders = foldersToSearch();
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo info(QDir(folder).filePath(QLatin1String(fileName)));
        if (!info.exists())
            continue;
        const QString why = whyUnreadable(info);
        if (why.isEmpty())
            return info.filePath();
        std::fprintf(stderr, "Passing over the catalogue \"%s\": %s.\n",
                     qUtf8Printable(QDir::toNativeSeparators(info.filePath())), qUtf8Printable(why));
        std::fflush(stderr);
    }
    return QString();
}
