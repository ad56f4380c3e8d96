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
void Hearing::setDiscs(const QList<Strobe *> &shown, const QList<int> &shownNotes, const QList<double> &shownTargets)
{
    QList<int> kept;
    for (int i : std::as_const(described)) {
        if (i < shown.size() && shown[i] == discs[i] && shownNotes.value(i) == notes.value(i))
            kept.append(i);
        else
            discs[i]->updateDescription({});
    }
    described = kept;
    discs = shown;
    notes = shownNotes;
    targets = shownTargets;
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
    stiffness.forget();
    blocksSinceRefresh = 0;
    blocksSincePitch = 0;
    blocksSinceReading = 0;
    last = HeardNote();
    described.clear();
    for (Strobe *disc : std::as_const(discs))
        disc->forgetReading();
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
    if (lost) {
        heardPitch.lostBlock();
        stiffness.forget();   // a gap in the sound would smear its partials
    }
    blocksPerSecond = double(block.sampleRate) / double(frames);
    const bool found = heardPitch.addBlock(block.samples.constData(), frames, block.sampleRate);
    if (stiffness.addBlock(block.samples.constData(), frames, block.sampleRate, heardPitch.frequency())) {
        const HeardNote measured = HeardNote::name(stiffness.last().fundamental, false, namedDiscs(), targetOf);
        if (measured.clear)
            emit stringMeasured(measured.note, stiffness.last().stiffness);
    }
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

// Each shown disc's note and target, enough to name what is heard.
QList<DiscReading> Hearing::namedDiscs() const
{
    QList<DiscReading> readings;
    readings.reserve(discs.size());
    for (int i = 0; i < discs.size(); ++i) {
        DiscReading reading;
        reading.note = notes.value(i);
        reading.target = i < targets.size() ? targets[i] : double(discs[i]->noteFrequency);
        readings.append(reading);
    }
    return readings;
}

// Every disc gives its note and target; only the named note's discs are
// asked how their waves turn, since no other disc can vouch.
void Hearing::refresh()
{
    QList<DiscReading> readings = namedDiscs();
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
    emit heard(held ? last : HeardNote(), held && blocksSinceReading > 0,
               blocksSincePitch > blocksIn(promptSeconds, blocksPerSecond));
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
