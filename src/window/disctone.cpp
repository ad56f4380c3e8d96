// SPDX-License-Identifier: GPL-3.0-or-later
#include "disctone.h"

#include "hearing.h"
#include "referencetone.h"
#include "statusline.h"
#include "strobe.h"

#include <QShortcut>

// Plays one disc's target as a tone and keeps the hearing and the status line in step with it.
// Choosing a disc starts, moves or stops the tone; a new set of discs retunes or ends it. show()
// then reads the tone's state and passes it on.
DiscTone::DiscTone(Hearing *hearing, StatusLine *status, QWidget *window)
    : QObject(window), tone(new ReferenceTone(this)), hearing(hearing), status(status),
      stopKey(new QShortcut(QKeySequence(Qt::Key_Escape), window))
{
    // Off until show() finds a tone playing or a notice standing, so Escape is otherwise left to
    // the window.
    stopKey->setEnabled(false);
    connect(stopKey, &QShortcut::activated, tone, &ReferenceTone::stop);
    connect(tone, &ReferenceTone::changed, this, &DiscTone::show);
}

void DiscTone::toggle(Strobe *chosen)
{
    if (tone->playing() && chosen == disc) {
        tone->stop();
        return;
    }
    disc = chosen;
    note = chosen->noteName;
    tone->play(targetOf(chosen));
    show();   // a tone moved to another disc plays on, unannounced
}

void DiscTone::setDiscs(const QList<Strobe *> &shown, const QList<ShownDisc> &tuned)
{
    discs = shown;
    targets.clear();
    for (const ShownDisc &disc : tuned)
        targets.append(disc.target);
    if (!tone->playing())
        return;
    // The strobes are reused for other notes, so the same pointer is not enough: its name must
    // still be the one chosen.
    if (discs.contains(disc) && disc->noteName == note) {
        tone->play(targetOf(disc));
        show();
    } else {
        tone->stop();
    }
}

// A stretched piano's disc runs at a partial's target over its number; the
// tone plays the note's own target.
double DiscTone::targetOf(Strobe *shown) const
{
    const qsizetype at = discs.indexOf(shown);
    // targets runs parallel to discs; a disc outside the list falls back on the frequency it is
    // drawn at.
    return at >= 0 ? targets[at] : double(shown->noteFrequency);
}

void DiscTone::show()
{
    const bool playing = tone->playing();
    hearing->setDeaf(playing);
    status->setTone(playing ? QStringLiteral("Playing %1, %2 Hz: Esc stops it")
                                  .arg(note, QString::number(tone->hertz(), 'f', 2))
                            : tone->notice);
    stopKey->setEnabled(playing || !tone->notice.isEmpty());
}
