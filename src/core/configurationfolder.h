// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGURATIONFOLDER_H
#define CONFIGURATIONFOLDER_H

#include <QString>

// The musician's own folder for the tuner's files, in the config folder:
// ~/.config/strobe-tuner, or under $XDG_CONFIG_HOME.
class ConfigurationFolder
{
public:
    static QString path();
};

#endif
