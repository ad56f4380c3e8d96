// SPDX-License-Identifier: GPL-3.0-or-later
#include "realfft.h"

#include <fftw3.h>

RealFft::RealFft(int size)
    : n(size)
{
    samples = fftwf_alloc_real(n);
    output = fftwf_alloc_real(n);
    first = reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(bins()));
    second = reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(bins()));
    power = reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(bins()));
    // Estimated, not measured: a plan is made whenever the block length
    // changes, and that must not stall the window.
    forwardPlan = fftwf_plan_dft_r2c_1d(n, samples, reinterpret_cast<fftwf_complex *>(first), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex *>(power), output, FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    fftwf_destroy_plan(inversePlan);
    fftwf_destroy_plan(forwardPlan);
    fftwf_free(power);
    fftwf_free(second);
    fftwf_free(first);
    fftwf_free(output);
    fftwf_free(samples);
}

void RealFft::forward(int which)
{
    // Both spectra come from fftwf_malloc, so they share the alignment the plan was made for.
    fftwf_execute_dft_r2c(forwardPlan, samples, reinterpret_cast<fftwf_complex *>(spectrum(which)));
}

void RealFft::autocorrelate(int which)
{
    const std::complex<float> *from = spectrum(which);
    for (int k = 0; k < bins(); ++k)
        power[k] = std::norm(from[k]);
    // c2r overwrites its input, which is why the power has a buffer of its own.
    fftwf_execute(inversePlan);
}
