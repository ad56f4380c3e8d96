// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamformat.h"

#include <cmath>

// Finds a format the device accepts after a refusal, and folds the interleaved channels of each
// block into one. Both work on the same `channels`, so a format changed by a fallback also sets
// how the input is read.
bool StreamFormat::fallBack(PaError refusal, const PaDeviceInfo *info)
{
    constexpr StreamFormat first;
    if (!info)
        return false;
    // A rate already moved off the default fails this test, so it changes once at most.
    if (refusal == paInvalidSampleRate && rate == first.rate && info->defaultSampleRate > 0
        && info->defaultSampleRate != first.rate) {
        rate = info->defaultSampleRate;
        // 2048 frames at 22050 become 4458 at 48000.
        frames = std::lround(first.frames * rate / first.rate);
        return true;
    }
    if (refusal == paInvalidChannelCount && channels < info->maxInputChannels) {
        // With eight inputs, 1 goes to 2, then 8, then no further.
        channels = channels < 2 ? 2 : info->maxInputChannels;
        return true;
    }
    return false;
}

float StreamFormat::mixDown(const float *input, unsigned long frameCount, float *mono) const
{
    const float share = 1.0f / float(channels);
    float peak = 0;
    for (unsigned long i = 0; i < frameCount; ++i) {
        float sample = 0;
        if (input) {
            for (int c = 0; c < channels; ++c)
                sample += input[i * channels + c];
            sample *= share;
        }
        mono[i] = sample;
        if (sample > peak)   // NaN never compares greater, so it never becomes the peak
            peak = sample;
    }
    return peak;
}
