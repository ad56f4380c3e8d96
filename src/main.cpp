// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"
#include "tuner.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QSettings>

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
    // The choices are kept in the musician's config folder, strobe-tuner/strobe-tuner.conf.
    QApplication::setOrganizationName(QStringLiteral("strobe-tuner"));
    QApplication::setApplicationName(QStringLiteral("strobe-tuner"));
    QApplication::setWindowIcon(discIcon());
    QSettings settings;
    // Restored before the window starts listening, so only the chosen input is opened.
    Tuner tuner(Choices::load(settings));
    Choices::saveOnChange(tuner, settings);
    tuner.show();
    return application.exec();
}
