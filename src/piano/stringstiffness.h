// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STRINGSTIFFNESS_H
#define STRINGSTIFFNESS_H

#include <memory>
#include <vector>

class RealFft;

// Measures how stiff a string is, its inharmonicity B, from its partials:
// p_n = n f1 sqrt((1 + B n^2) / (1 + B)). Only while one note sounds alone
// and clearly, its pitch steady for the last second and a half, after which
// the attack is long past: then the partials are found one after another
// near where the estimate so far puts them, and (p_n / n)^2 is fitted against
// n^2, each partial weighted by how sharply it stands out, those far off the
// fit left out. Once per note.
class StringStiffness
{
public:
    struct Measurement
    {
        double fundamental = 0;   // Hz, the string's 1st partial as the fit puts it
        double stiffness = 0;     // B
        int partials = 0;         // how many the fit rests on
    };

    StringStiffness();
    ~StringStiffness();

    // Takes one block and the pitch the line hears now (Hz, 0 for none):
    // true when this block completed a measurement, which last() then holds.
    bool addBlock(const float *samples, unsigned long frames, double sampleRate, double heard);
    void forget();   // the next measurement needs a new steady note
    const Measurement &last() const { return measurement; }

    // The fit on `count` samples of one string heard at about `heard` Hz;
    // partials == 0 when they do not show a stiff string.
    Measurement measure(const float *samples, int count, double sampleRate, double heard);

private:
    struct Partial
    {
        int number;
        double hertz;
        double weight;
    };
    struct Line
    {
        double level = 0;   // (p_n / n)^2 = level + slope n^2
        double slope = 0;
        bool ok = false;
        double at(int n) const;   // Hz of the n-th partial
    };
    static Line fit(const std::vector<Partial> &partials);
    double peakNear(double hertz, double reach, double floor, double &magnitude) const;

    std::unique_ptr<RealFft> fft;
    // The newest samples of the steady note, a ring: the oldest at `oldest`,
    // the rest after it, wrapping round to the start.
    std::vector<float> sound;
    std::vector<float> inOrder;     // the ring unrolled, oldest first, for the measurement
    unsigned long oldest = 0;       // 0 <= oldest < the ring's length
    std::vector<float> magnitudes;  // of the last spectrum
    double rate = 0;
    double steadyHertz = 0;         // the pitch held since the note became steady
    double steadySeconds = 0;
    unsigned long collected = 0;    // samples of sound that belong to the steady note
    bool measured = false;          // this note has been measured
    Measurement measurement;
};

#endif
