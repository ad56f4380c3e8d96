// SPDX-License-Identifier: GPL-3.0-or-later
#include "portaudioerror.h"

#include <cstdio>

// Turns a library result into a yes or no, flushing the error line at once.
bool PortAudioError::check(PaError err)
{
    if (err == paNoError)
        return true;
    std::fprintf(stderr, "PortAudio error: %s\n", Pa_GetErrorText(err));
    std::fflush(stderr);
    return false;
}
