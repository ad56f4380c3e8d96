// SPDX-License-Identifier: GPL-3.0-or-later
#include "partialband.h"

#include "pi.h"

#include <algorithm>
#include <cmath>

PartialBand::PartialBand(int n, double hertz, double gap, int step, double rate, std::size_t kept)
    : n(n), hertzGap(gap)
{
    turnRe = std::cos(2 * pi * hertz * step / rate);
    turnIm = -std::sin(2 * pi * hertz * step / rate);
    for (int r = 0; r < step; ++r) {
        const double re = std::cos(2 * pi * hertz * r / rate), im = -std::sin(2 * pi * hertz * r / rate);
        riseRe.push_back(float(re * (r + 1)));
        riseIm.push_back(float(im * (r + 1)));
        fallRe.push_back(float(re * (step - r - 1)));
        fallIm.push_back(float(im * (step - r - 1)));
    }
    outputs.resize(kept);
}

void PartialBand::forget()
{
    re = 1;
    im = 0;
    earlierRe = earlierIm = 0;
    primed = false;
    finished = 0;
}

// One step of samples, four dot products with the weighted oscillator, each
// summed in four independent parts so the sums need not wait on each other;
// then turned by where the oscillator stands.
void PartialBand::bringDown(const float *step)
{
    const std::size_t length = riseRe.size();
    float sums[4][4] = {};
    std::size_t r = 0;
    for (; r + 4 <= length; r += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const float x = step[r + lane];
            sums[0][lane] += x * riseRe[r + lane];
            sums[1][lane] += x * riseIm[r + lane];
            sums[2][lane] += x * fallRe[r + lane];
            sums[3][lane] += x * fallIm[r + lane];
        }
    }
    for (; r < length; ++r) {
        sums[0][0] += step[r] * riseRe[r];
        sums[1][0] += step[r] * riseIm[r];
        sums[2][0] += step[r] * fallRe[r];
        sums[3][0] += step[r] * fallIm[r];
    }
    double total[4];
    for (int i = 0; i < 4; ++i)
        total[i] = double(sums[i][0]) + sums[i][1] + sums[i][2] + sums[i][3];
    // Each sum is over the step's own oscillator, starting at one: turn it to where the oscillator stands.
    const double riseNowRe = total[0] * re - total[1] * im, riseNowIm = total[0] * im + total[1] * re;
    const double fallNowRe = total[2] * re - total[3] * im, fallNowIm = total[2] * im + total[3] * re;
    // The step before, rising, and this one, falling, make an output.
    if (primed && !outputs.empty()) {
        outputs[finished % outputs.size()] = {earlierRe + fallNowRe, earlierIm + fallNowIm};
        ++finished;
    }
    primed = true;
    earlierRe = riseNowRe;
    earlierIm = riseNowIm;
    const double nextRe = re * turnRe - im * turnIm;
    im = re * turnIm + im * turnRe;
    re = nextRe;
    const double size = std::sqrt(re * re + im * im);   // rounding would otherwise grow or shrink it
    re /= size;
    im /= size;
}

PartialBand::Baseband PartialBand::recent(std::size_t count) const
{
    count = std::min({count, finished, outputs.size()});
    Baseband z(count);
    for (std::size_t k = 0; k < count; ++k)
        z[k] = outputs[(finished - count + k) % outputs.size()];
    return z;
}
