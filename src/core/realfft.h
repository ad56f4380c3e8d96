// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REALFFT_H
#define REALFFT_H

#include <complex>

struct fftwf_plan_s;

// FFTW's transforms of one size, real to half-complex and back, with their
// buffers. Planning is not thread-safe in FFTW: make and use these on one
// thread only (the tuner's GUI thread).
class RealFft
{
public:
    explicit RealFft(int size);   // size: even, at least 2
    ~RealFft();
    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    int size() const { return n; }
    int bins() const { return n / 2 + 1; }

    float *input() { return samples; }                    // size() samples
    std::complex<float> *spectrum(int which) { return which ? second : first; }   // bins() each
    // The forward transform of input() into spectrum(which).
    void forward(int which);
    // Sets lags() to the circular autocorrelation of what spectrum(which) was
    // made from, times size().
    void autocorrelate(int which);
    const float *lags() const { return output; }

private:
    int n;
    float *samples;
    std::complex<float> *first;
    std::complex<float> *second;
    std::complex<float> *power;
    float *output;
    fftwf_plan_s *forwardPlan;
    fftwf_plan_s *inversePlan;
};

#endif
