// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what the program computes from fixed synthesized sounds, one value a
// line, every number to the last bit: the pitch finder's readings, a strum's,
// the stiffness measured, the stretch tables, and discs' levels and pixels.
// The same build prints the same text, so two builds' outputs compared with
// cmp show whether a change altered anything.
#include "pitchfinder.h"
#include "pitchhistory.h"
#include "stiffnesscurve.h"
#include "stretchedscale.h"
#include "stringstiffness.h"
#include "strobe.h"
#include "strumreader.h"

#include "strum.h"
#include "tone.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>

#include <cmath>
#include <cstdio>

namespace {
// Besides setting the synthesis rate, this bounds falling() to partials below 11025 Hz and makes
// the stiffness runs three seconds of sound, 3 * rate samples.
constexpr double rate = 22050;

// Seventeen significant digits tell any two doubles apart, so a difference in the last bit changes
// the text. Flags and counts go through here as well and print as whole numbers.
void print(double value)
{
    std::printf("%.17g\n", value);
}

void title(const char *text)
{
    std::printf("# %s\n", text);
}

// Note n at A4 = 440 Hz, A4 being 57 (A0 is 9, C8 is 96).
double hertzOf(int note)
{
    // The divisor 12.0 keeps the division out of integers: note 58 must give 1/12, not 0. Note 45
    // gives 440 * 2^-1 = 220 Hz.
    return 440 * std::pow(2, (note - 57) / 12.0);
}

// A string's partials at 1/n, up to the top of the input's band.
QList<double> falling(double hertz)
{
    QList<double> partials;
    // A partial at or above half the rate would fold back as a false lower tone, so the loop stops
    // short of it. A0 at 27.5 Hz reaches the cap of 24 partials, while a note at 4186 Hz keeps
    // two, since its third would lie at 12558 Hz.
    for (int n = 1; n * hertz < rate / 2 && n <= 24; ++n)
        partials << 1.0 / n;
    return partials;
}

void pitches()
{
    title("pitch finder");
    for (unsigned long frames : {2048ul, 4096ul}) {
        // Steps of five semitones give 18 notes, 9 to 94, and pass through all twelve pitch
        // classes, since 5 and 12 share no factor.
        for (int note = 9; note <= 96; note += 5) {
            for (int kind = 0; kind < 2; ++kind) {
                const double hertz = hertzOf(note);
                Tone tone = kind == 0 ? Tone(hertz, {0.8}, rate, frames)
                                      : Tone(hertz, falling(hertz), rate, frames).stretched(4e-4);
                std::printf("# note %d %s, %lu frames\n", note, kind == 0 ? "sine" : "stiff string", frames);
                // A new finder for each sound keeps one note's blocks from influencing the next
                // note's readings.
                PitchFinder finder;
                for (int block = 0; block < 6; ++block) {
                    const std::vector<float> &samples = tone.next();
                    const PitchFinder::Pitch pitch = finder.addBlock(samples.data(), samples.size(), rate);
                    // All fields are printed even when nothing was found, so each block takes five
                    // lines and two outputs stay aligned.
                    print(pitch.found);
                    print(pitch.frequency);
                    print(pitch.clarity);
                    print(pitch.judged);
                    print(pitch.lowerOctave);
                }
            }
        }
    }
}

void strum()
{
    title("strum reader");
    constexpr unsigned long frames = 2048;
    const std::vector<float> sound = Strum::guitar({12, -7, 4, -15, 9, -5}, 3, rate);
    StrumReader reader;
    reader.setStrings(Strum::guitarTargets(), rate);
    // Whole blocks are read and a shorter tail is dropped. Adding to the left side avoids the
    // unsigned wraparound that sound.size() - frames would give for a sound shorter than one
    // block.
    for (std::size_t at = 0; at + frames <= sound.size(); at += frames) {
        reader.addBlock(sound.data() + at, frames);
        // The readings follow whether or not the reader is ready, so the way they build up is
        // compared too.
        print(reader.ready());
        for (const StrumReader::Reading &reading : reader.read()) {
            print(reading.clear);
            print(reading.cents);
            print(reading.hertz);
            print(reading.stretch);
            print(reading.stray);
        }
    }
}

void stiffness()
{
    title("string stiffness");
    const std::pair<int, double> strings[] = {{9, 1e-4}, {24, 2e-4}, {48, 1e-4}, {57, 1e-3}, {72, 1e-2}, {88, 3e-2}};
    // 1500 frames do not divide the 32768 samples measured.
    for (unsigned long frames : {2048ul, 1500ul}) {
        for (const auto &[note, b] : strings) {
            std::printf("# note %d, B %g, %lu frames\n", note, b, frames);
            const double hertz = hertzOf(note);
            Tone tone = Tone(hertz, falling(hertz), rate, frames).stretched(b);
            PitchHistory pitch;
            StringStiffness measurer;
            // The limit is 66150 samples, which gives 33 blocks of 2048 or 45 of 1500. The last
            // block may run past it.
            for (unsigned long block = 0; block * frames < 3 * rate; ++block) {
                const std::vector<float> &samples = tone.next();
                // The history takes the block first, so the frequency passed to the measurer
                // already accounts for it.
                pitch.addBlock(samples.data(), samples.size(), rate);
                if (measurer.addBlock(samples.data(), samples.size(), rate, pitch.frequency())) {
                    // The block index shows when a measurement came out, so one that arrives
                    // earlier or later with equal values still changes the text.
                    print(block);
                    print(measurer.last().fundamental);
                    print(measurer.last().stiffness);
                    print(measurer.last().partials);
                }
            }
        }
    }
}

void stretch()
{
    title("stretch tables");
    const QList<QMap<int, double>> maps = {
        {},
        {{20, 1.2e-3}, {40, 3.4e-4}, {64, 2.5e-3}},
        {{5, 4e-3}, {16, 9e-4}, {26, 3e-4}, {40, 4e-4}, {52, 9e-4}, {76, 8e-3}, {88, 2.4e-2}},
        {{30, 5e-4}, {50, 1e-3}, {70, 4e-3}, {99, 1.0}},
    };
    for (const QMap<int, double> &measured : maps) {
        std::printf("# %lld keys measured\n", qlonglong(measured.size()));
        const StiffnessCurve curve(measured);
        print(curve.isTypical());
        print(curve.bassBreak());
        const StretchedScale::Cents cents = StretchedScale::centsFromEqual(curve);
        const StretchedScale::Cents shift = StretchedScale::discShift(curve);
        // Keys count from 1 but the two tables from 0, so key 1 reads cents[0].
        for (int key = 1; key <= StiffnessCurve::keyCount; ++key) {
            print(curve.at(key));
            print(cents[key - 1]);
            print(shift[key - 1]);
        }
    }
}

void discs()
{
    title("discs");
    // Each pair is the disc's note and the tone played: in tune, about 9.4 cents sharp, about 11.8
    // cents flat, and an octave above.
    const std::pair<float, double> discs[] = {{110, 110}, {110, 110.6}, {440, 437}, {82.41f, 164.82}};
    for (const auto &[note, heard] : discs) {
        std::printf("# disc %g on %g Hz\n", double(note), heard);
        Strobe strobe;
        strobe.setNoteFrequency(note);
        strobe.setNoteName("A2");
        // A hidden disc takes no audio, so it has to be shown before the blocks are fed.
        strobe.show();
        Tone tone(heard, {0.8, 0.3});
        for (int block = 0; block < 5; ++block) {
            const std::vector<float> &samples = tone.next();
            strobe.addAudio(samples.data(), samples.size(), float(rate), tone.peak());
        }
        for (float level : strobe.levels)
            print(level);
        // No audio comes between the two sizes, so both pictures are drawn from the levels just
        // printed.
        for (const QSize size : {QSize(64, 64), QSize(200, 160)}) {
            strobe.resize(size);
            const QImage image = strobe.grab().toImage();
            std::printf("%dx%d format %d\n", image.width(), image.height(), int(image.format()));
            // The bytes depend on the pixel format, which is why the format is printed ahead of
            // their hash.
            const QByteArray bits(reinterpret_cast<const char *>(image.constBits()), qsizetype(image.sizeInBytes()));
            std::printf("%s\n", QCryptographicHash::hash(bits, QCryptographicHash::Sha256).toHex().constData());
        }
    }
}
}

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    // With the offscreen plugin the widgets render without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pitches();
    strum();
    stiffness();
    stretch();
    discs();
    return 0;
}
