// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a note name: the parser must read them safely and always give a
// note of the table, and its name must read back as the same note.
#include "music.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Music music;
    const std::string text(reinterpret_cast<const char *>(data), size);   // ends in NUL
    const int note = music.noteNumber(text.c_str());
    if (note < 0 || note >= music.frequencies.size())
        std::abort();
    if (music.noteNumber(music.noteName(note).toLatin1().constData()) != note)
        std::abort();
    return 0;
}
