// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCTONE_H
#define DISCTONE_H

#include "showndisc.h"

#include <QList>
#include <QObject>
#include <QString>

class Hearing;
class QShortcut;
class QWidget;
class ReferenceTone;
class StatusLine;
class Strobe;

// The reference tone of the disc the musician chose. It plays that disc's
// note target, follows it when the reference, the temperament or the key
// retune it, and stops when the disc is given another note or put away.
// While it plays, the line says so in place of a reading and nothing is
// read, as what the input hears then is the tone, not the instrument.
class DiscTone : public QObject
{
    Q_OBJECT

public:
    DiscTone(Hearing *hearing, StatusLine *status, QWidget *window);

    // Plays the disc's target, or stops the tone when it already plays it.
    void toggle(Strobe *disc);
    // The discs shown and their note targets, in the same order.
    void setDiscs(const QList<Strobe *> &discs, const QList<ShownDisc> &tuned);

    ReferenceTone *tone;

private:
    double targetOf(Strobe *disc) const;
    void show();

    Hearing *hearing;
    StatusLine *status;
    QShortcut *stopKey;        // Escape, while a tone plays or says why it cannot
    Strobe *disc = nullptr;    // whose target the tone plays
    QString note;              // the note it had when chosen
    QList<Strobe *> discs;
    QList<double> targets;
};

#endif
