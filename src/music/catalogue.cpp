// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue.h"

#include "cataloguefile.h"
#include "configurationfolder.h"
#include "mistakes.h"
#include "regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Where the catalogue may lie, in the order it is looked for: the working
// directory, the user's own in the configuration folder, and the one
// installed beside the program (share/ next to its bin/).
QStringList foldersToSearch()
{
    QStringList folders = {QDir::currentPath(), ConfigurationFolder::path()};
    if (QCoreApplication::instance())
        folders << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/strobe-tuner"));
    folders.removeDuplicates();
    return folders;
}

// Why a catalogue that is there cannot be read; empty when it can.
QString whyUnreadable(const QFileInfo &info)
{
    const QString why = RegularFile::whyUnfit(info.filePath(), CatalogueFile::largestFile);
    if (!why.isEmpty())
        return why;
    QFile file(info.filePath());   // a regular file: opening it cannot wait
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read: %1").arg(file.errorString());
    return QString();
}
}

QString Catalogue::ownPath()
{
    return ConfigurationFolder::path() + QLatin1Char('/') + QLatin1String(fileName);
}

QString Catalogue::find(Mistakes *mistakes)
{
    folders = foldersToSearch();
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo info(QDir(folder).filePath(QLatin1String(fileName)));
        if (!info.exists() && !info.isSymLink())
            continue;
        const QString why = whyUnreadable(info);
        if (why.isEmpty())
            return info.filePath();
        mistakes->add(info.filePath(), QStringLiteral("Passing over the catalogue \"%1\": %2.")
                                           .arg(QDir::toNativeSeparators(info.filePath()), why));
    }
    return QString();
}
