// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CATALOGUEFILE_H
#define CATALOGUEFILE_H

#include "instrument.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class Mistakes;
class QXmlStreamReader;

// The instrument catalogue's file format, read and written in one place, so
// what the tuner writes it reads back: a note's cents as written (three
// decimals, -1200 to 1200) read back exactly, its name unchanged. Mistakes
// found while reading go to `mistakes` when given; whatever could be read is
// kept all the same.
class CatalogueFile
{
public:
    static constexpr qint64 largestFile = 4 * 1024 * 1024;   // bytes; hundreds of pianos, far beyond any catalogue
    static constexpr double widestCents = 1200;   // an octave either way of the note
    static constexpr int centsDecimals = 3;       // a thousandth of a cent, well below what anyone hears

    explicit CatalogueFile(Mistakes *mistakes = nullptr);

    // Appends every instrument of the file to `into`; false, with the reason
    // in `why`, when the file cannot be read.
    bool read(const QString &path, QList<Instrument> &into, QString &why);
    void read(QXmlStreamReader &xml, QList<Instrument> &into);
    // Called on an <instrument> start tag; returns at its end tag.
    Instrument readInstrument(QXmlStreamReader &xml);
    // A row's notes, each written text trimmed of blanks first; each note's
    // cents go to the row's offsets, a bad value told and taken as 0.
    QList<int> readRow(QXmlStreamReader &xml);

    // The cents as the file keeps them.
    static double asWritten(double cents);
    // Puts `instrument` into the catalogue at `path` as the root element's
    // last child, or in place of the one of the same name; every other byte
    // of the file stays as it was, in the file's own encoding. A catalogue
    // not there yet starts as a copy of `startFrom` (none for an empty path).
    // The file is replaced whole or not at all. False, with the reason in
    // `why`, when it cannot be: a file there that cannot be read, or is no
    // well-formed XML, is never written over.
    static bool save(const QString &path, const Instrument &instrument, const QString &startFrom, QString &why);
    // The same on the catalogue's text; false, with `why`, when it cannot take the instrument.
    static bool withInstrument(const QByteArray &text, const Instrument &instrument, QByteArray &edited,
                               QString &why);

private:
    double readOffset(const QString &text, const QString &where, int note);
    void reportMistake(const QString &where, const QString &what);
    QString fileNameOf(const QXmlStreamReader &xml) const;

    Mistakes *mistakes;
    QString pathBeingRead;               // for a reader that is given no file
    QString fileBeingRead;               // its path, for the mistakes found in it
    QString instrumentBeingRead;         // its name, for the messages about its rows
    QList<double> rowOffsets;            // cents of each note of the row read last
    QHash<int, QString> rowUnreadable;   // column and text of each note of it that is no note name
};

#endif
