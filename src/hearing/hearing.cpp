// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing.h"

#include "audioblock.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double refreshesPerSecond = 4;   // more often is too fast to read
constexpr double holdSeconds = 2;          // a reading no longer heard stays, greyed, this long
constexpr double promptSeconds = 2;        // with no pitch for this long, the line asks for one
constexpr int mostStrings = 12;            // more discs than a 12-string's are no strummed instrument

int blocksIn(double seconds, double blocksPerSecond)
{
    return std::isfinite(blocksPerSecond) && blocksPerSecond > 0 ? int(std::ceil(seconds * blocksPerSecond)) : 1;
}
}

Hearing::Hearing(JudgedNote::TargetOf targetOf, QObject *parent)
    : QObject(parent)
    , targetOf(std::move(targetOf))
{
}

// A disc put away, or given another note, reads nothing until it vouches anew;
// one only retuned keeps its words until the next refresh.
void Hearing::setDiscs(const QList<DiscOscillator *> &shown, const QList<ShownDisc> &shownTuned)
{
    const auto sameNote = [&](int i) {
        return i < shownTuned.size() && i < tuned.size() && shownTuned[i].note == tuned[i].note;
    };
    QList<int> kept;
    for (int i : std::as_const(described)) {
        if (i < shown.size() && shown[i] == discs[i] && sameNote(i))
            kept.append(i);
        else
            discs[i]->describe({});
    }
    described = kept;
    // A held reading keeps only the discs that still stand where they stood.
    QList<int> stillVouching;
    QList<TurnReader::Reading> stillVouched;
    for (int at = 0; at < last.vouching.size(); ++at) {
        const int i = last.vouching[at];
        if (i < shown.size() && i < discs.size() && shown[i] == discs[i] && sameNote(i)) {
            stillVouching.append(i);
            stillVouched.append(last.vouched[at]);
        }
    }
    last.vouching = stillVouching;
    last.vouched = stillVouched;
    bool sameNotes = shownTuned.size() == tuned.size();
    for (int i = 0; sameNotes && i < tuned.size(); ++i)
        sameNotes = sameNote(i);
    if (shown != discs || !sameNotes)
        strings.clear();
    discs = shown;
    tuned = shownTuned;
    QList<double> fundamentals;
    for (const DiscReading &disc : namedDiscs())
        fundamentals.append(disc.target);
    if (fundamentals != stringTargets) {
        stringTargets = fundamentals;
        stringsRate = 0;   // handed on with the next block
    }
    mark(last.vouching);
}

void Hearing::setDeaf(bool on)
{
    if (on == deaf)
        return;
    deaf = on;
    forget();
    emit heard(JudgedNote(), false, false);
}

// Whether another input is opened or the one held was lost, nothing of the
// old one stays on the discs.
void Hearing::listenTo(int newStream)
{
    stream = newStream;
    started = false;
    forget();
    for (DiscOscillator *disc : std::as_const(discs))
        disc->blank();
}

void Hearing::forget()
{
    pitchHistory.forget();
    stiffness.forget();
    blocksSinceRefresh = 0;
    blocksSincePitch = 0;
    blocksSinceReading = 0;
    last = JudgedNote();
    strum.forget();
    strings.clear();
    blocksSinceStrum = 0;
    strumRead = readSkipped = false;
    described.clear();
    for (DiscOscillator *disc : std::as_const(discs))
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
    const bool strumFirstReadable = hearStrings(block, lost);
    if (lost) {
        pitchHistory.lostBlock();
        stiffness.forget();   // a gap in the sound would smear its partials
    }
    blocksPerSecond = double(block.sampleRate) / double(frames);
    const bool found = pitchHistory.addBlock(block.samples.constData(), frames, block.sampleRate);
    if (stiffness.addBlock(block.samples.constData(), frames, block.sampleRate, pitchHistory.frequency())) {
        const JudgedNote measured = JudgedNote::name(stiffness.last().fundamental, false, namedDiscs(), targetOf);
        if (measured.clear)
            emit stringMeasured(measured.note, stiffness.last().stiffness);
    }
    blocksSincePitch = found ? 0 : blocksSincePitch + 1;
    ++blocksSinceReading;
    // A strum is shown as soon as it can be read, not at the next refresh.
    if (strumFirstReadable) {
        readStrings();
        if (blocksSinceStrum == 0)
            blocksSinceRefresh = blocksIn(1 / refreshesPerSecond, blocksPerSecond);
    }
    if (++blocksSinceRefresh < blocksIn(1 / refreshesPerSecond, blocksPerSecond))
        return;
    blocksSinceRefresh = 0;
    refresh();
}

// What each oscillator's addAudio would do, with one walk through the block for all.
void Hearing::hearOnDiscs(const AudioBlock &block)
{
    bank.clear();
    taking.clear();
    for (DiscOscillator *disc : std::as_const(discs)) {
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

// The strings' readers follow the shown discs and their targets, handed on
// when either or the rate changes. True when
// they could read after this block for the first time since a note began.
bool Hearing::hearStrings(const AudioBlock &block, bool lost)
{
    ++blocksSinceStrum;
    if (discs.size() > mostStrings)
        return false;
    if (block.sampleRate != stringsRate) {
        strum.setStrings(stringTargets, block.sampleRate);
        stringsRate = block.sampleRate;
    }
    if (lost)
        strum.forget();
    strum.addBlock(block.samples.constData(), static_cast<unsigned long>(block.samples.size()));
    const bool wasReady = strumReady;
    strumReady = strum.ready();
    return strumReady && !wasReady;
}

// The last two blocks agree on a pitch that is not the note of the reading
// held, nor the octave above it, by which a string named an octave down sounds.
bool Hearing::anotherNoteBegun(const QList<DiscReading> &named) const
{
    const JudgedNote sounding = JudgedNote::name(pitchHistory.newest(), false, named, targetOf);
    return sounding.clear && sounding.note != last.note && sounding.note != last.note + 12;
}

// Each shown disc's note and target, enough to name what is heard.
QList<DiscReading> Hearing::namedDiscs() const
{
    QList<DiscReading> readings;
    readings.reserve(discs.size());
    for (int i = 0; i < discs.size(); ++i) {
        DiscReading reading;
        reading.note = tuned.value(i).note;
        reading.target = i < tuned.size() ? tuned[i].target : double(discs[i]->noteFrequency);
        readings.append(reading);
    }
    return readings;
}

// Every disc gives its note and target; only the named note's discs are
// asked how their waves turn, since no other disc can vouch.
void Hearing::refresh()
{
    QList<DiscReading> readings = namedDiscs();
    const PitchHistory::Heard pitch = pitchHistory.heard();
    JudgedNote now = JudgedNote::name(pitch.frequency, pitch.lowerOctave, readings, targetOf);
    for (int i = 0; i < readings.size(); ++i) {
        if (now.clear && readings[i].note == now.note) {
            for (int lobes = 1; lobes <= TurnReader::waveCount; ++lobes)
                readings[i].waves[lobes - 1] = discs[i]->reading(lobes);
        }
    }
    now.vouch(readings, blocksPerSecond);
    if (now.clear) {
        last = now;
        blocksSinceReading = 0;
    } else if (last.clear && anotherNoteBegun(readings)) {
        last = JudgedNote();   // the note before, greyed, would be taken for this one
    }
    // While the strings' last reading found no strum, they are read at every
    // other refresh only: a strum's onset is read as soon as it can be all
    // the same, and one string alone, as a musician tunes it, costs half.
    if (strumRead || readSkipped)
        readStrings();
    else
        readSkipped = true;
    // A strum read wins over one note; a strum held gives way to a note heard.
    if ((blocksSinceStrum == 0 || !now.clear) && showStrum()) {
        mark({});   // no one disc vouches for a strum
        return;
    }
    describe(now);
    const bool held = last.clear && blocksSinceReading <= blocksIn(holdSeconds, blocksPerSecond);
    mark(held ? last.vouching : QList<int>());
    // A strum no longer held asks for a string at once, as a note does once
    // its hold is over.
    const bool strumOver = !strings.isEmpty() && blocksSinceStrum > blocksIn(holdSeconds, blocksPerSecond);
    emit heard(held ? last : JudgedNote(), held && blocksSinceReading > 0,
               strumOver || blocksSincePitch > blocksIn(promptSeconds, blocksPerSecond));
}

// The discs that vouch for the reading on the line carry a mark as long as
// it is shown, greyed or not.
void Hearing::mark(const QList<int> &positions)
{
    QList<DiscOscillator *> now;
    for (int i : positions)
        now.append(discs[i]);
    if (now == markedDiscs)
        return;
    for (DiscOscillator *disc : std::as_const(markedDiscs))
        disc->setMarked(false);
    for (DiscOscillator *disc : std::as_const(now))
        disc->setMarked(true);
    markedDiscs = now;
    if (!now.isEmpty())
        emit marked(positions.first());
}

// Only the discs that vouch for the reading describe one; every other says it
// has none, which all but those that described one before already say.
void Hearing::describe(const JudgedNote &note)
{
    for (int i : std::as_const(described)) {
        if (!note.vouching.contains(i))
            discs[i]->describe({});
    }
    for (int at = 0; at < note.vouching.size(); ++at)
        discs[note.vouching[at]]->describe(note.vouched[at]);
    described = note.vouching;
}

// More than one string read is a strum; a strum read before is kept, to be
// held, until one is read again or the input changes.
void Hearing::readStrings()
{
    if (discs.size() > mostStrings)
        return;
    const QList<StrumReader::Reading> read = strum.read();
    const auto count = std::count_if(read.begin(), read.end(), [](const StrumReader::Reading &r) { return r.clear; });
    readSkipped = false;
    strumRead = count >= 2;
    if (!strumRead)
        return;
    strings = read;
    blocksSinceStrum = 0;
}

// Each disc describes its own string, or that it has none; the line lists
// the strings read.
bool Hearing::showStrum()
{
    if (strings.size() != discs.size() || blocksSinceStrum > blocksIn(holdSeconds, blocksPerSecond))
        return false;
    QList<StringReading> stringReadings;
    int furthest = -1;
    described.clear();
    for (int i = 0; i < discs.size(); ++i) {
        TurnReader::Reading words;
        words.clear = strings[i].clear;
        words.cents = strings[i].cents;
        discs[i]->describe(words);
        if (!strings[i].clear)
            continue;
        described.append(i);
        if (furthest < 0 || std::abs(strings[i].cents) > std::abs(stringReadings[furthest].cents))
            furthest = int(stringReadings.size());
        stringReadings.append({tuned.value(i).name, strings[i].cents});
    }
    emit strummed(stringReadings, furthest, blocksSinceStrum > 0);
    return true;
}
