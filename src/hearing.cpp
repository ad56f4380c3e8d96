// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing.h"

#include "listener.h"
#include "strobe.h"

#include <cmath>

namespace {
constexpr double refreshesPerSecond = 4;   // more often is too fast to read
constexpr double holdSeconds = 2;          // a reading no longer heard stays, greyed, this long
constexpr double promptSeconds = 2;        // with no pitch for this long, the line asks for one

int blocksIn(double seconds, double blocksPerSecond)
{
    return std::isfinite(blocksPerSecond) && blocksPerSecond > 0 ? int(std::ceil(seconds * blocksPerSecond)) : 1;
}
}

Hearing::Hearing(HeardNote::TargetOf targetOf, QObject *parent)
    : QObject(parent)
    , targetOf(std::move(targetOf))
{
}

// A disc put away, or given another note, reads nothing until it vouches anew;
// one only retuned keeps its words until the next refresh.
void Hearing::setDiscs(const QList<Strobe *> &shown, const QList<int> &shownNotes)
{
    QList<int> kept;
    for (int i : std::as_const(described)) {
        if (i < shown.size() && shown[i] == discs[i] && shownNotes.value(i) == notes.value(i))
            kept.append(i);
        else
            discs[i]->updateDescription({});
    }
    described = kept;
    // A held reading keeps only the discs that still stand where they stood.
    QList<int> stillVouching;
    QList<TurnReader::Reading> stillVouched;
    for (int at = 0; at < last.vouching.size(); ++at) {
        const int i = last.vouching[at];
        if (i < shown.size() && i < discs.size() && shown[i] == discs[i] && shownNotes.value(i) == notes.value(i)) {
            stillVouching.append(i);
            stillVouched.append(last.vouched[at]);
        }
    }
    last.vouching = stillVouching;
    last.vouched = stillVouched;
    discs = shown;
    notes = shownNotes;
    mark(last.vouching);
}

void Hearing::setDeaf(bool on)
{
    if (on == deaf)
        return;
    deaf = on;
    forget();
    emit heard(HeardNote(), false, false);
}

void Hearing::listenTo(int newStream)
{
    stream = newStream;
    started = false;
    forget();
}

void Hearing::forget()
{
    heardPitch.forget();
    blocksSinceRefresh = 0;
    blocksSincePitch = 0;
    blocksSinceReading = 0;
    last = HeardNote();
    described.clear();
    for (Strobe *disc : std::as_const(discs))
        disc->forgetReading();
    mark({});
}

// The line is refreshed every few blocks rather than on a timer: the blocks
// are the tuner's clock, and without them there is nothing new to read.
void Hearing::addBlock(const AudioBlock &block)
{
    if (block.stream < stream)
        return;   // heard before the input changed
    if (block.stream > stream)
        listenTo(block.stream);
    const bool lost = block.afterLoss || (started && block.index != nextIndex);
    started = true;
    nextIndex = block.index + 1;
    const auto frames = static_cast<unsigned long>(block.samples.size());
    hearOnDiscs(block);
    if (deaf)
        return;
    if (lost)
        heardPitch.lostBlock();
    blocksPerSecond = double(block.sampleRate) / double(frames);
    const bool found = heardPitch.addBlock(block.samples.constData(), frames, block.sampleRate);
    blocksSincePitch = found ? 0 : blocksSincePitch + 1;
    ++blocksSinceReading;
    if (++blocksSinceRefresh < blocksIn(1 / refreshesPerSecond, blocksPerSecond))
        return;
    blocksSinceRefresh = 0;
    refresh();
}

// What each disc's addAudio would do, with one walk through the block for all.
void Hearing::hearOnDiscs(const AudioBlock &block)
{
    bank.clear();
    taking.clear();
    for (Strobe *disc : std::as_const(discs)) {
        DiscBank::Disc start;
        if (disc->startBlock(block.sampleRate, block.peak, start)) {
            bank.add(start);
            taking.append(disc);
        }
    }
    const auto frames = static_cast<unsigned long>(block.samples.size());
    bank.analyse(block.samples.constData(), frames);
    for (int i = 0; i < taking.size(); ++i)
        taking[i]->finishBlock(bank.tallies(i), bank.phase(i), frames, block.sampleRate);
}

// Every disc gives its note and target; only the named note's discs are
// asked how their waves turn, since no other disc can vouch.
void Hearing::refresh()
{
    QList<DiscReading> readings;
    readings.reserve(discs.size());
    for (int i = 0; i < discs.size(); ++i) {
        DiscReading reading;
        reading.note = notes.value(i);
        reading.target = discs[i]->noteFrequency;
        readings.append(reading);
    }
    const HeardPitch::Heard pitch = heardPitch.heard();
    HeardNote now = HeardNote::name(pitch.frequency, pitch.lowerOctave, readings, targetOf);
    for (int i = 0; i < readings.size(); ++i) {
        if (now.clear && readings[i].note == now.note) {
            for (int lobes = 1; lobes <= TurnReader::waveCount; ++lobes)
                readings[i].waves[lobes - 1] = discs[i]->reading(lobes);
        }
    }
    now.vouch(readings, blocksPerSecond);
    describe(now);
    if (now.clear) {
        last = now;
        blocksSinceReading = 0;
    }
    const bool held = last.clear && blocksSinceReading <= blocksIn(holdSeconds, blocksPerSecond);
    mark(held ? last.vouching : QList<int>());
    emit heard(held ? last : HeardNote(), held && blocksSinceReading > 0,
               blocksSincePitch > blocksIn(promptSeconds, blocksPerSecond));
}

// The discs that vouch for the reading on the line carry a mark as long as
// it is shown, greyed or not.
void Hearing::mark(const QList<int> &positions)
{
    QList<Strobe *> now;
    for (int i : positions)
        now.append(discs[i]);
    if (now == markedDiscs)
        return;
    for (Strobe *disc : std::as_const(markedDiscs))
        disc->setMarked(false);
    for (Strobe *disc : std::as_const(now))
        disc->setMarked(true);
    markedDiscs = now;
    if (!now.isEmpty())
        emit marked(now.first());
}

// Only the discs that vouch for the reading describe one; every other says it
// has none, which all but those that described one before already say.
void Hearing::describe(const HeardNote &note)
{
    for (int i : std::as_const(described)) {
        if (!note.vouching.contains(i))
            discs[i]->updateDescription({});
    }
    for (int at = 0; at < note.vouching.size(); ++at)
        discs[note.vouching[at]]->updateDescription(note.vouched[at]);
    described = note.vouching;
}
