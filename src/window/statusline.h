// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STATUSLINE_H
#define STATUSLINE_H

#include "stringreading.h"

#include <QLabel>
#include <QString>

class JudgedNote;
class Music;
class QTimer;

// The one line below the discs. It says one thing at a time, the most pressing
// first: for a few seconds, what became of a file the musician saved; why the
// input is not heard, then the reference tone playing or why
// it cannot, then that no instruments were found, then the note heard, how
// far off it is and its fundamental's frequency (or each string of a strum
// and how far off it is), and with nothing heard for a while, that it waits
// for a string. Until the first reading, mistakes in the files read at start
// are summed up after that (their lines in the tooltip). What is heard is
// judged elsewhere; the line only shows it.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(const Music *music, QWidget *parent = nullptr);

    void setNotice(const QString &text);        // why nothing is heard; empty while listening
    void setInstrumentShown(bool shown);         // without one, the line says where instruments come from
    // Mistakes found in the files read at start, briefly, and every line of them.
    void setMistakes(const QString &summary, const QStringList &lines);
    void setTone(const QString &text);          // the reference tone's words; empty while it rests
    // What became of a file saved: said for a few seconds, over everything else.
    void setFileNote(const QString &text);
    QString line() const { return plain; }      // what the line says, without its markup
    // The reading's note and cents are drawn `pixels` high (never smaller than
    // the line's other words), and the line is that high whatever it says.
    void setReadingSize(int pixels);
    int readingSize() const;   // as drawn: within the height the line has

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool isOld() const { return old; }          // shows a reading that is no longer heard

public slots:
    // A new input, or none: the reading shown so far is forgotten.
    void listenTo(const QString &device);
    void showHeard(const JudgedNote &note, bool old, bool ask);
    // The strings of a strum, in grid order; the one at `furthest` is marked.
    void showStrum(const QList<StringReading> &strings, int furthest, bool old);

signals:
    // The cents of the reading shown, and whether it is held; NaN when the
    // line shows no reading.
    void centsShown(double cents, bool old);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void display();
    void displayReading();
    QString prompt() const;
    QString readingText() const;
    int strumSize() const;
    void displayPlain(const QString &text, const QString &tip = QString());
    void announce(const QString &text);   // to screen readers, as the line's name

    const Music *music;
    QString device;
    QString notice;
    QString tone;
    QString fileNote;
    QTimer *fileNoteTimer;        // clears fileNote
    bool instrumentShown = true;
    QString readingName;          // the reading to show, in its parts
    QString readingCents;
    QString readingHertz;
    QString readingPlain;         // all of it as plain text; empty for none
    QString strumRich;            // a strum's strings, as rich text; empty for one note
    QString strumShown;           // the same as they show
    double centsHeard = 0;
    int readingPixels = 0;        // of the note and the cents, as asked
    int readingHeight = 0;        // of a line of them
    bool old = false;             // the reading is held, no longer heard
    bool ask = false;             // nothing heard for a while
    QString mistakes;             // briefly; empty once a reading was shown
    QString mistakeLines;
    QString plain;                // what is shown, without markup
};

#endif
