// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QString>

#include <memory>

class QSettings;

// The tuner's settings files (the choices, the pianos' measurements), taken
// through QSettings only when they are regular files of a sensible size, so a
// FIFO or a device in their place cannot hang the tuner, and written back as
// QSettings does: whole, beside the file, then renamed over it.
class SettingsFile
{
public:
    static constexpr qint64 largestFile = 1024 * 1024;   // bytes; far beyond any choices or measurements

    // Settings on the file at `path`, or null, with the reason in `why`,
    // when something is there that cannot be taken as one.
    static std::unique_ptr<QSettings> open(const QString &path, QString &why);
    // The choices' file, as QSettings names it for this application.
    static QString choicesPath();
    // Writes the settings out now; false, with the reason in `why`, when the
    // file was not written.
    static bool write(QSettings &settings, QString &why);
};

#endif
