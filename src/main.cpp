// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuner.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>

namespace {
// The disc icon at every size the build drew, for the window manager to pick from.
QIcon discIcon()
{
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        icon.addFile(files.next());
    return icon;
}
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The title bar shows this name; the window keeps no title of its own.
    QApplication::setApplicationDisplayName(QStringLiteral("Strobe Tuner"));
    QApplication::setWindowIcon(discIcon());
    Tuner tuner;
    tuner.show();
    return application.exec();
}
