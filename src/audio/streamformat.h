// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STREAMFORMAT_H
#define STREAMFORMAT_H

#include <portaudio.h>

// What an input stream is opened with; by default, what the tuner asks for first.
struct StreamFormat
{
    double rate = 22050;           // frames per second
    int channels = 1;              // interleaved; the listener hears their mean
    unsigned long frames = 2048;   // per block

    // Moves to the next format to try after `refusal`; false when there is
    // none. A refused rate moves to the device's own rate, with blocks of the
    // same duration; a refused channel count moves to two channels, then to
    // all of the device's channels. Anything else the device refuses ends
    // the search.
    bool fallBack(PaError refusal, const PaDeviceInfo *info);
    // The frames of `input` (none: silence) as their channels' mean, so an
    // instrument on any input of the interface reaches the discs. Returns
    // the block's peak. Allocates nothing: the audio callback runs it.
    float mixDown(const float *input, unsigned long frameCount, float *mono) const;
};

#endif
