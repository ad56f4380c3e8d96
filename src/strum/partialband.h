// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PARTIALBAND_H
#define PARTIALBAND_H

#include <complex>
#include <cstddef>
#include <vector>

// One partial of a string brought down to zero hertz as the sound comes, a
// step of samples at a time: each output is a triangle-weighted sum over two
// steps, and the outputs of the last stretch kept are there to read.
class PartialBand
{
public:
    using Baseband = std::vector<std::complex<double>>;

    // Partial `n` at `hertz`, `gap` Hz from the nearest partial it is not
    // read against; steps of `step` samples at `rate`, `kept` outputs kept.
    PartialBand(int n, double hertz, double gap, int step, double rate, std::size_t kept);

    int number() const { return n; }
    double gap() const { return hertzGap; }
    void forget();
    void bringDown(const float *step);
    Baseband recent(std::size_t count) const;   // the last `count` outputs, oldest first

private:
    int n = 0;
    double hertzGap = 0;
    // The oscillator at the partial's frequency over one step, times the
    // rising and the falling weights: a step is brought down by four dot products.
    std::vector<float> riseRe, riseIm, fallRe, fallIm;
    double turnRe = 1, turnIm = 0;       // the oscillator's turn per step
    double re = 1, im = 0;               // the oscillator at the start of the next step
    double earlierRe = 0, earlierIm = 0; // the step before, with rising weights
    bool primed = false;                 // the step before is summed
    Baseband outputs;                    // a ring of the last outputs
    std::size_t finished = 0;            // outputs finished since the last forget()
};

#endif
