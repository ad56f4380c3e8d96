// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STATUSLINE_H
#define STATUSLINE_H

#include "heardpitch.h"

#include <QLabel>
#include <QList>
#include <QString>


class Music;
class Strobe;

// The one line below the discs. It says one thing at a time, the most pressing
// first: why the input is not heard, then that no instruments were found, then
// the note heard, how far off it is and its frequency. The note comes from a
// pitch finder, for any pitch from A0 to C8; a disc of that note, or an octave
// of it, that reads the same deviation vouches for its tenths of a cent, and only
// such discs describe a reading to screen readers.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(const Music *music, QWidget *parent = nullptr);

    void setNotice(const QString &text);        // why nothing is heard; empty while listening
    void setInstrumentShown(bool shown);         // without one, the line says where instruments come from
    void setDiscs(const QList<Strobe *> &shown);
    QString line() const { return plain; }      // what the line says, without its markup
    bool isOld() const { return !isEnabled(); } // shows a reading that is no longer heard

public slots:
    void addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak);
    // A new input, or none: everything heard so far is forgotten.
    void listenTo(const QString &device);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Heard
    {
        bool clear = false;
        int note = 0;          // the nearest note
        double cents = 0;      // of the fundamental from that note
        double frequency = 0;  // Hz, the fundamental
    };

    void refresh();
    Heard heardNote() const;
    QString readingFor(const Heard &heard);
    void forget();
    void display();
    void displayReading(bool old);
    void displayPlain(const QString &text);
    void announce(const QString &text);   // to screen readers, as the line's name

    const Music *music;
    HeardPitch heardPitch;
    double blocksPerSecond = 0;
    int blocksSinceRefresh = 0;
    int blocksSinceReading = 0;   // since the last clear reading
    int blocksSincePitch = 0;     // since the finder last found a pitch
    QList<Strobe *> discs;
    QString device;
    QString notice;
    bool instrumentShown = true;
    QString reading;              // the last clear reading, as rich text
    QString readingPlain;
    QString plain;                // what is shown, without markup
};

#endif
