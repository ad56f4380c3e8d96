// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MUSIC_H
#define MUSIC_H

#include "catalogue.h"
#include "mistakes.h"
#include "tuning.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QXmlStreamReader;

// One instrument of the catalogue: a table of note numbers, one row per string group.
struct Instrument
{
    QString name;
    QList<QList<int>> rows;
    // Cents each note's target lies from its pitch in the temperament, same
    // shape as rows where the file gave any; a note without an entry is 0.
    QList<QList<double>> offsets;
    // The notes whose text is no note name, by cell (x the column, y the row),
    // with the text as written; their place in rows holds what that text parses to.
    QHash<QPoint, QString> unreadable;

    double offset(int row, int column) const;
};

// The tuner's musical vocabulary: note names, the 120 equal-tempered note
// frequencies derived from A4, the instruments read from "instruments.xml",
// and the tuning the discs follow. Every change of the reference, the
// temperament or its key emits scaleChanged().
// Mistakes in the file, and scales left out, are told on standard error, one
// line each, and kept in `mistakes`; whatever could be read is kept all the same.
class Music : public QObject
{
    Q_OBJECT

    Catalogue catalogue;   // first, as catalogueFolders and cataloguePath refer to it

public:
    explicit Music(QObject *parent = nullptr);
    // The same, offering the scales in `shippedTemperaments` as the shipped
    // ones in place of those beside the program.
    explicit Music(const QStringList &shippedTemperaments, QObject *parent = nullptr);

    int noteNumber(const char *text) const;
    QString noteName(int note) const;
    void computeScale();

    void readConfiguration(const char *fileName);
    void readConfiguration();
    Instrument readInstrument(QXmlStreamReader &xml);
    // A row's notes, each written text trimmed of blanks first; each note's
    // cents attribute goes to rowOffsets, a bad value reported under the
    // instrument being read and taken as 0; the columns of texts that are no
    // note name go to rowUnreadable.
    QList<int> readRow(QXmlStreamReader &xml);
    void fillInstrumentBox(QComboBox *box) const;

    // Cents from equal temperament of a note's target in the chosen
    // temperament and key, plus `offset`.
    double centsFromEqual(int note, double offset = 0) const;
    // The frequency a disc for the note is tuned to, in Hz.
    float targetFrequency(int note, double offset = 0) const;
    // The frequency a disc for the note runs at: its target, or in the
    // stretched temperament its tuning partial's target over that partial's number.
    float discFrequency(int note, double offset = 0) const;

    QStringList noteNames;           // index = pitch class, 0 is C
    QList<float> frequencies;        // Hz, index = note number 0 (C0) to 119 (B9)
    QList<Instrument> instruments;   // in file order
    float referenceFrequency = 440;  // Hz of A4, at least 1
    Tuning tuning;                   // the temperaments, the chosen one and its key
    Mistakes mistakes;               // in the catalogue and the scales read
    const QStringList &catalogueFolders = catalogue.folders;   // where readConfiguration() looked, in order
    const QString &cataloguePath = catalogue.path;   // the catalogue read; empty when none was found

public slots:
    void setReferenceFrequency(double frequency);
    void setTemperament(int index);
    void setKey(int pitchClass);
    // New targets for the stretched temperament, one per piano key, and
    // how far above each its disc runs.
    void setStretch(const StretchedScale::Cents &cents, const StretchedScale::Cents &discShift = {});

signals:
    void scaleChanged();

private:
    void readFile(const QString &path);
    double readOffset(const QString &text, const QString &where, int note);
    void reportMistake(const QString &where, const QString &what);

    QString instrumentBeingRead;   // its name, for the messages about its rows
    QList<double> rowOffsets;      // cents of each note of the row read last
    QHash<int, QString> rowUnreadable;   // column and text of each note of it that is no note name
    QString fileBeingRead;         // its path, for the mistakes found in it
};

#endif
