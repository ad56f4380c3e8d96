// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CATALOGUE_H
#define CATALOGUE_H

#include <QString>
#include <QStringList>

// Where the instrument catalogue is looked for, and which file was read.
// A candidate that is there but cannot be read is passed over with one line
// on standard error, and the search goes on.
class Catalogue
{
public:
    static constexpr char fileName[] = "instruments.xml";

    // The musician's own folder for the tuner's files, in the config folder.
    static QString ownFolder();

    // Fills `folders` and returns the first readable catalogue in them; empty
    // when there is none.
    QString find();

    // Adds an instrument, written out as `instrumentXml`, at the end of the
    // musician's own catalogue; a catalogue not there yet starts as a copy of
    // `readFrom` (none for an empty path). False, with the reason in `why`,
    // when it cannot be written.
    static bool addToOwn(const QString &instrumentXml, const QString &readFrom, QString &why);

    QStringList folders;   // where find() looked, in that order
    QString path;          // the file read; empty when none was found
};

#endif
