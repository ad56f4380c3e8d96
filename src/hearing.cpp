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

void Hearing::setDiscs(const QList<Strobe *> &shown, const QList<int> &shownNotes)
{
    for (Strobe *disc : std::as_const(discs)) {
        if (!shown.contains(disc))
            disc->updateDescription({});   // a disc put away reads nothing
    }
    discs = shown;
    notes = shownNotes;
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

void Hearing::refresh()
{
    QList<DiscReading> readings;
    readings.reserve(discs.size());
    for (int i = 0; i < discs.size(); ++i) {
        DiscReading reading;
        reading.note = notes.value(i);
        reading.target = discs[i]->noteFrequency;
        for (int lobes = 1; lobes <= TurnReader::waveCount; ++lobes)
            reading.waves[lobes - 1] = discs[i]->reading(lobes);
        readings.append(reading);
    }
    const HeardNote now = HeardNote::judge(heardPitch.frequency(), heardPitch.lowerOctave(), readings, targetOf,
                                           blocksPerSecond);
    describe(now);
    if (now.clear) {
        last = now;
        blocksSinceReading = 0;
    }
    const bool held = last.clear && blocksSinceReading <= blocksIn(holdSeconds, blocksPerSecond);
    emit heard(held ? last : HeardNote(), held && blocksSinceReading > 0,
               blocksSincePitch > blocksIn(promptSeconds, blocksPerSecond));
}

// Only the discs that vouch for the reading describe one; every other says it has none.
void Hearing::describe(const HeardNote &note)
{
    for (int i = 0; i < discs.size(); ++i) {
        const int at = note.vouching.indexOf(i);
        discs[i]->updateDescription(at >= 0 ? note.vouched[at] : TurnReader::Reading());
    }
}
