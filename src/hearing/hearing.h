// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HEARING_H
#define HEARING_H

#include "discbank.h"
#include "discoscillator.h"
#include "judgednote.h"
#include "pitchhistory.h"
#include "showndisc.h"
#include "stringreading.h"
#include "stringstiffness.h"
#include "strumreader.h"

#include <QList>
#include <QObject>
#include <QStringList>

struct AudioBlock;


// The window's one receiver of audio. Each block goes to the shown discs,
// analysed for all of them at once and finished in grid order, then to the
// pitch finder; a few times a second what is heard is judged from both, the
// discs that vouch for it describe their reading to screen readers, and
// heard() tells the line. While more than one of the shown strings sounds,
// each disc describes its own string instead and strummed() tells the line.
// Blocks of an earlier input are dropped; a block lost on the way makes the
// finder and the strings' readers start afresh.
class Hearing : public QObject
{
    Q_OBJECT

public:
    explicit Hearing(JudgedNote::TargetOf targetOf, QObject *parent = nullptr);

    // The oscillators of the discs shown, in grid order, and what each one
    // stands for: its note, its target in Hz (which a disc tuned on a higher
    // partial does not run at), and the name it shows, for the strings of a
    // strum on the line.
    void setDiscs(const QList<DiscOscillator *> &shown, const QList<ShownDisc> &tuned);
    // While the tuner plays a tone of its own, the input hears that tone: the
    // discs still take every block, but nothing is read from them. What is
    // heard before and after is forgotten; the moment of the tone still on its
    // way back to the input once it stops is too short to be read.
    void setDeaf(bool deaf);

public slots:
    void addBlock(const AudioBlock &block);
    // A new input (or none) from now on: blocks of streams before `stream`
    // are dropped, everything heard so far is forgotten, and the discs show
    // no pattern until a block comes.
    void listenTo(int stream);

signals:
    // At each refresh: what is heard, or the last reading while it is held
    // (`old`), or nothing; `ask` once no pitch has been heard for a while.
    void heard(const JudgedNote &note, bool old, bool ask);
    // Another disc, at `position` among those shown, is now marked as the one
    // the reading comes from.
    void marked(int position);
    // At each refresh while strings of a strum are read, or held (`old`): the
    // strings read, in grid order, and the position among them of the one
    // furthest off.
    void strummed(const QList<StringReading> &strings, int furthest, bool old);
    // One note sounded alone and steadily long enough to measure how stiff
    // its string is: its inharmonicity B.
    void stringMeasured(int note, double stiffness);

private:
    void forget();
    void hearOnDiscs(const AudioBlock &block);
    bool hearStrings(const AudioBlock &block, bool lost);
    QList<DiscReading> namedDiscs() const;
    bool anotherNoteBegun(const QList<DiscReading> &named) const;
    void refresh();
    void describe(const JudgedNote &note);
    void mark(const QList<int> &positions);
    void readStrings();
    bool showStrum();   // false when no strum is read or held

    JudgedNote::TargetOf targetOf;
    PitchHistory pitchHistory;
    StringStiffness stiffness;
    QList<DiscOscillator *> discs;
    QList<ShownDisc> tuned;        // each shown disc's note, name and target, in the order of discs
    QList<int> described;          // positions in discs of those describing a reading
    DiscBank bank;
    QList<double> stringTargets;   // the shown strings' targets, as the strings' readers have them
    float stringsRate = 0;         // frames per second they were handed on at; 0: not yet
    QList<DiscOscillator *> taking;   // the shown discs that take the block, in the bank's order
    int stream = 0;                // the stream whose blocks are taken
    quint64 nextIndex = 0;         // the block expected next in it
    bool started = false;          // a block of the stream has come
    double blocksPerSecond = 0;
    int blocksSinceRefresh = 0;
    int blocksSinceReading = 0;    // since the last clear reading
    int blocksSincePitch = 0;      // since the finder last found a pitch
    JudgedNote last;                // the last clear reading
    QList<DiscOscillator *> markedDiscs;   // those that vouch for the reading shown
    bool deaf = false;             // the tuner's own tone is playing
    StrumReader strum;
    QList<StrumReader::Reading> strings;   // the last strum read, one per disc
    int blocksSinceStrum = 0;      // since more than one string was last read
    bool strumReady = false;       // the strings' readers could read after the block before
    bool strumRead = false;        // their last reading found more than one string
    bool readSkipped = false;      // the refresh before left their reading out
};

#endif
