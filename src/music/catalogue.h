// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CATALOGUE_H
#define CATALOGUE_H

#include <QString>
#include <QStringList>

class Mistakes;

// Where the instrument catalogue is looked for, and which file was read.
// A candidate that is there but cannot be read, or is no regular file, is
// passed over with one line, and the search goes on.
class Catalogue
{
public:
    static constexpr char fileName[] = "instruments.xml";

    // The musician's own catalogue, in the config folder: where saved instruments go.
    static QString ownPath();

    // Fills `folders` and returns the first readable catalogue in them; empty
    // when there is none. Each candidate passed over goes to `mistakes`.
    QString find(Mistakes *mistakes);

    QStringList folders;   // where find() looked, in that order
    QString path;          // the file read; empty when none was found
};

#endif
