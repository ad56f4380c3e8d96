// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISCOSCILLATOR_H
#define DISCOSCILLATOR_H

#include "discbank.h"
#include "turnreader.h"

#include <QObject>

#include <array>

// A disc's reference oscillator at the note's frequency, its cycle cut into
// 24 sectors, each lit by the share of strong samples heard while it passed
// through it, and the reading of how that pattern turns. It takes blocks only
// while its disc is shown; what it hears it only tells, it draws nothing.
class DiscOscillator : public QObject
{
    Q_OBJECT

public:
    static constexpr int sectorCount = TurnReader::sectorCount;
    using Levels = std::array<float, sectorCount>;   // 0 (dark) to 1 (bright)

    explicit DiscOscillator(QObject *parent = nullptr);

    Levels levels;              // brightness of each sector, 0 (dark) to 1 (bright)
    float noteFrequency = 440;  // Hz of the oscillator
    float phase = 0;            // position in the oscillator's cycle, 0 <= phase < 1
    float contrast = 0.75f;     // share of the block's peak a sample must exceed, 0 to 1
    bool marked = false;        // the line's reading comes from this disc

    // Whether the disc is shown, as its widget says; a disc not shown takes
    // no block and has no reading.
    void setShown(bool isShown);
    void setNoteFrequency(float frequency);
    // Clamped to 0 to 1; NaN becomes 0.
    void setContrast(float newContrast);
    void setMarked(bool isMarked);

    // One block walked for this disc alone, through a bank of one: the same
    // walk, bit for bit, as the bank's for many discs.
    void addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak);
    // A block analysed for many discs at once, by a DiscBank, goes in two steps
    // that together do what addAudio does. The first says where this disc's
    // oscillator starts, or false when the disc is hidden and takes no block;
    // the second takes the disc's tallies and the phase it ends at.
    bool startBlock(float sampleRate, float peak, DiscBank::Disc &start);
    void finishBlock(const TurnReader::Tallies &heard, float endPhase, unsigned long framesPerBuffer,
                     float sampleRate);

    // How far the partial `lobes` times the note is from it, read from the
    // turning of the pattern's wave of that many lobes over about the last
    // second; never clear while hidden.
    TurnReader::Reading reading(int lobes = 1) const;
    // The reading the tuner stands by for this disc, passed on to be described.
    void describe(const TurnReader::Reading &shown);
    // Drops the blocks read so far, quietly.
    void forgetTurning();
    // Drops them, and says there is no reading.
    void forgetReading();
    // Every sector at one grey, until blocks come again: a still pattern
    // without sound would read as a string in tune.
    void blank();

signals:
    // A block was taken; `before` holds the levels it replaced.
    void blockTaken(const DiscOscillator::Levels &before);
    void blanked();
    void markedChanged();
    void described(const TurnReader::Reading &shown);

private:
    TurnReader reader;
    bool shown = false;
};

#endif
