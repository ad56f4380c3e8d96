// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STATUSLINE_H
#define STATUSLINE_H

#include <QLabel>
#include <QString>

class HeardNote;
class Music;
struct HeardString;

// The one line below the discs. It says one thing at a time, the most pressing
// first: why the input is not heard, then that no instruments were found, then
// the note heard, how far off it is and its fundamental's frequency (or each
// string of a strum and how far off it is), and with nothing heard for a
// while, that it waits for a string. What is heard is
// judged elsewhere; the line only shows it.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(const Music *music, QWidget *parent = nullptr);

    void setNotice(const QString &text);        // why nothing is heard; empty while listening
    void setInstrumentShown(bool shown);         // without one, the line says where instruments come from
    QString line() const { return plain; }      // what the line says, without its markup
    bool isOld() const { return old; }          // shows a reading that is no longer heard

public slots:
    // A new input, or none: the reading shown so far is forgotten.
    void listenTo(const QString &device);
    void showHeard(const HeardNote &note, bool old, bool ask);
    // The strings of a strum, in grid order; the one at `furthest` is marked.
    void showStrum(const QList<HeardString> &strings, int furthest, bool old);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void display();
    void displayReading();
    void displayPlain(const QString &text);
    void announce(const QString &text);   // to screen readers, as the line's name

    const Music *music;
    QString device;
    QString notice;
    bool instrumentShown = true;
    QString reading;              // the reading to show, as rich text; empty for none
    QString readingPlain;
    bool old = false;             // the reading is held, no longer heard
    bool ask = false;             // nothing heard for a while
    QString plain;                // what is shown, without markup
};

#endif
