// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"
#include "settingsfile.h"
#include "tuner.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QSettings>
#include <QString>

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
    QString why;
    const auto settings = SettingsFile::open(SettingsFile::choicesPath(), why);
    // Restored before the window starts listening, so only the chosen input is opened.
    Tuner tuner(settings ? Choices::load(*settings) : Choices());
    if (settings)
        tuner.keepChoicesIn(*settings);
    else
        tuner.tellPassedOver(SettingsFile::choicesPath(), QStringLiteral("Passing over the saved choices \"%1\": %2; "
                                                                           "choices made now are not kept.")
                                                            .arg(SettingsFile::choicesPath(), why));
    tuner.show();
    return application.exec();
}
