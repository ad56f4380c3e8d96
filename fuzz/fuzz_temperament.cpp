// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a Scala file: reading must neither crash nor hang, and a scale
// it takes must have deviations of at most a semitone and end on the octave
// it checked.
#include "temperament.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Temperament temperament;
    QString why;
    const bool taken = temperament.read(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), why);
    if (taken == !why.isEmpty())
        std::abort();
    if (taken) {
        if (temperament.deviations[0] != 0)
            std::abort();
        for (double cents : temperament.deviations)
            if (!(std::abs(cents) <= 100))   // NaN fails too
                std::abort();
    }
    for (int note = 0; note < 120; ++note)
        if (!std::isfinite(temperament.centsFromEqual(note, note % 12)))
            std::abort();
    return 0;
}
