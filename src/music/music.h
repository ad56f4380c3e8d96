// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MUSIC_H
#define MUSIC_H

#include "catalogue.h"
#include "cataloguefile.h"
#include "instrument.h"
#include "mistakes.h"
#include "tuning.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QXmlStreamReader;

// The tuner's musical vocabulary: note names, the 120 equal-tempered note
// frequencies derived from A4, the instruments read from "instruments.xml",
// and the tuning the discs follow. Every change of the reference, the
// temperament or its key emits scaleChanged().
// Mistakes in the file, and scales left out, are told on standard error, one
// line each, and kept in `mistakes`; whatever could be read is kept all the same.
// The musician's own instruments, saved from the window, are read beside a
// catalogue found elsewhere: one of a name already listed takes its place.
class Music : public QObject
{
    Q_OBJECT

    Catalogue catalogue;   // first, as catalogueFolders and cataloguePath refer to it
    CatalogueFile catalogueFile{&mistakes};   // keeps only the address, so it may come first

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
    // cents attribute is kept for the instrument being read, a bad value
    // reported under it and taken as 0, as is each text that is no note name.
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
    bool readFile(const QString &path);
    void readOwnBeside();
};

#endif
