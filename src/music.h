// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MUSIC_H
#define MUSIC_H

#include "temperament.h"

#include <QList>
#include <QObject>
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

    double offset(int row, int column) const;
};

// The tuner's musical vocabulary: note names, the 120 equal-tempered note
// frequencies derived from A4, the instruments read from "instruments.xml",
// and the temperament the discs are tuned to. Every change of the reference,
// the temperament or its key emits scaleChanged().
// Mistakes in the file are told on standard error, one line each; whatever
// could be read is kept all the same.
class Music : public QObject
{
    Q_OBJECT

public:
    explicit Music(QObject *parent = nullptr);

    int noteNumber(const char *text) const;
    QString noteName(int note) const;
    void computeScale();

    void readConfiguration(const char *fileName);
    void readConfiguration();
    Instrument readInstrument(QXmlStreamReader &xml);
    QList<int> readRow(QXmlStreamReader &xml);
    // The same, also gathering each note's cents attribute into offsets;
    // a bad value is reported under the instrument's name and read as 0.
    QList<int> readRow(QXmlStreamReader &xml, QList<double> &offsets, const QString &instrumentName);
    void fillInstrumentBox(QComboBox *box) const;

    void readTemperaments(const QStringList &folders);
    // Cents from equal temperament of a note's target: the chosen
    // temperament's deviation for its degree above the key, plus `offset`.
    double centsFromEqual(int note, double offset = 0) const;
    // The frequency a disc for the note is tuned to, in Hz.
    float targetFrequency(int note, double offset = 0) const;

    QStringList noteNames;           // index = pitch class, 0 is C
    QList<float> frequencies;        // Hz, index = note number 0 (C0) to 119 (B9)
    QList<Instrument> instruments;   // in file order
    float referenceFrequency = 440;  // Hz of A4, at least 1
    bool configurationOpened = false; // the instrument file was there to read
    QStringList catalogueFolders;     // where readConfiguration() looked, in that order
    QString cataloguePath;            // the file read; empty when none was found
    QList<Temperament> temperaments;  // equal first, then those read, never empty
    int temperament = 0;              // position in temperaments
    int key = 0;                      // pitch class the temperament's scale starts on

public slots:
    void setReferenceFrequency(double frequency);
    void setTemperament(int index);
    void setKey(int pitchClass);

signals:
    void scaleChanged();

private:
    void readFile(const QString &path);
    double readOffset(const QString &text, const QString &where, const QString &instrumentName, int note) const;
};

#endif
