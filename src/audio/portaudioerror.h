// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PORTAUDIOERROR_H
#define PORTAUDIOERROR_H

#include <portaudio.h>

// The one report of the library's errors, for every caller of the library:
// a "PortAudio error: " line on standard error, and false; nothing for none.
class PortAudioError
{
public:
    static bool check(PaError err);
};

#endif
