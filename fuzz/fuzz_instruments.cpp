// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the instrument file: reading must neither crash nor hang, and
// every note read must lie inside the frequency table.
#include "music.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Music music;
    static QTemporaryDir directory;
    static const QByteArray path = directory.filePath("instruments.xml").toLocal8Bit();

    FILE *file = std::fopen(path.constData(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    music.instruments.clear();
    music.readConfiguration(path.constData());
    for (const Instrument &instrument : music.instruments)
        for (const QList<int> &row : instrument.rows)
            for (int note : row)
                if (note < 0 || note >= music.frequencies.size())
                    std::abort();
    return 0;
}
