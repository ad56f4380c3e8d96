// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PITCHFINDER_H
#define PITCHFINDER_H

#include <array>
#include <complex>
#include <memory>
#include <vector>

class RealFft;

// Finds the fundamental of what is heard, block after block, over the last
// two blocks or so: McLeod's normalised square difference, computed through
// an FFT, picks the period, and the phase advance of a strong partial's
// spectral peak from one block to the next refines it. From 26 Hz (below A0)
// up to 4400 Hz (a little above C8), or to 0.45 of the sample rate where that
// is lower, since a sound card's filter cuts in above; rates from 8000 Hz.
// A piano's deepest strings are read by their partials where their
// fundamental hardly sounds, and its stiffest top strings with their partials
// far sharp of the harmonics.
// Nothing for silence, noise, or a sound whose period has no partial at its
// own fundamental's place nor any other clear support (two strings a fifth
// apart, say).
class PitchFinder
{
public:
    static constexpr double lowest = 26;     // Hz
    static constexpr double highest = 4400;  // Hz, at rates of 9778 Hz and up

    struct Pitch
    {
        bool found = false;    // without it the other fields mean nothing
        double frequency = 0;  // Hz, the fundamental
        double clarity = 0;    // 0 to 1: how alike the sound is to itself one period later
        // The finder heard enough unbroken sound to tell whether there was a
        // pitch: false while it fills its history afresh, and for blocks it
        // cannot take.
        bool judged = false;
        // A partial at half the frequency, or at an odd multiple of that half,
        // sounds too, if too weakly for the finder to take the lower octave:
        // the string may be an octave below, heard by its 2nd partial.
        bool lowerOctave = false;
    };

    PitchFinder();
    ~PitchFinder();

    Pitch addBlock(const float *samples, unsigned long frames, double sampleRate);
    void forget();      // the next pitch needs a new history of blocks
    // The next block does not follow the last one (a block was lost, or the
    // input overflowed): a history spanning the gap would jump in phase, so
    // the finder starts afresh.
    void lostBlock();

private:
    struct Candidate
    {
        double lag;       // samples
        double clarity;
    };
    // The periods McLeod's method offers, shortest first.
    struct Periods
    {
        std::array<Candidate, 16> items;
        int count = 0;
        const Candidate *begin() const { return items.data(); }
        const Candidate *end() const { return items.data() + count; }
    };
    struct Peak
    {
        int bin = -1;            // -1: none within reach
        double magnitude = 0;    // of the windowed spectrum
    };
    struct Support
    {
        bool found = false;      // without it the other fields mean nothing
        double frequency = 0;    // Hz, refined from a partial's phase advance
        double strongest = 0;    // the strongest partial's windowed peak
    };

    void prepare(unsigned long frames, double sampleRate);
    Periods periods();
    Support supported(double frequency) const;
    static bool partialsCarry(const Peak *peaks, double strongest, double frequency);
    std::complex<float> windowed(int which, int bin) const;
    Peak peakNear(double frequency, double stretch = 1) const;
    bool sounds(double frequency, double least) const;
    double strongestPeak() const;
    double harmonicShare(double frequency) const;
    bool lowerOctaveSounds(double frequency, double strongest) const;

    std::unique_ptr<RealFft> fft;
    std::vector<float> history;     // the newest samples, oldest first
    std::vector<double> normalised; // McLeod's n(lag)
    unsigned long blockFrames = 0;
    double rate = 0;
    double ceiling = 0;             // Hz, the highest pitch read at this rate
    int minLag = 0;
    int maxLag = 0;
    double loudestPeak = 0;         // the windowed spectrum's peak, were the history one sine
    unsigned long heard = 0;        // samples taken since the last gap, up to the history's length and a block
    int current = 0;                // which of the FFT's two spectra holds this block's
    bool havePrevious = false;      // the other spectrum holds the history one block earlier
};

#endif
