// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the instrument file: reading must neither crash nor hang, every
// note read must lie inside the frequency table, every note's offset must be
// a number of cents within the octave the format allows, and every instrument
// read, saved into a catalogue of its own, must read back as it was. One Music serves every input, as
// building one reads the scales; each input starts it with no instruments and
// no mistakes, so what one input left cannot pile up or change the next.
#include "cataloguefile.h"
#include "music.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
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
    music.mistakes = Mistakes();
    music.readConfiguration(path.constData());
    for (const Instrument &instrument : music.instruments) {
        if (instrument.offsets.size() != instrument.rows.size())
            std::abort();
        for (int r = 0; r < instrument.rows.size(); ++r) {
            if (instrument.offsets[r].size() != instrument.rows[r].size())
                std::abort();
            for (int note : instrument.rows[r])
                if (note < 0 || note >= music.frequencies.size())
                    std::abort();
            for (double cents : instrument.offsets[r])
                if (!(std::abs(cents) <= CatalogueFile::widestCents))
                    std::abort();
        }
        QByteArray saved;
        QString why;
        if (!CatalogueFile::withInstrument({}, instrument, saved, why))
            std::abort();
        QXmlStreamReader xml(saved);
        QList<Instrument> back;
        CatalogueFile().read(xml, back);
        if (back.size() != 1 || back[0].name != instrument.name || back[0].rows != instrument.rows)
            std::abort();
        for (int r = 0; r < instrument.rows.size(); ++r)
            for (int c = 0; c < instrument.rows[r].size(); ++c)
                if (!(std::abs(back[0].offset(r, c) - instrument.offset(r, c)) <= 0.0005 + 1e-9))
                    std::abort();
    }
    return 0;
}
