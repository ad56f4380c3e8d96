// SPDX-License-Identifier: GPL-3.0-or-later
// Costs of one strobe: the analysis of a block per sample, and one repaint;
// of a piano's 88 discs per block, one by one or through the bank; of
// the pitch finder, per block; and of reading a guitar's six strings at once.
#include "strobe.h"

#include "discbank.h"
#include "discimage.h"
#include "pi.h"
#include "pitchfinder.h"
#include "stringstiffness.h"
#include "strumreader.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {
constexpr float rate = 22050;
constexpr int blockFrames = 2048;

std::vector<float> sineBlock(double hertz)
{
    std::vector<float> block(blockFrames);
    for (int i = 0; i < blockFrames; ++i)
        block[i] = float(0.7 * std::sin(2 * pi * hertz * i / rate));
    return block;
}

void addAudioPerSample(benchmark::State &state)
{
    Strobe strobe;
    strobe.setNoteFrequency(110);
    strobe.show();
    const std::vector<float> block = sineBlock(110.3);
    for (auto _ : state) {
        strobe.addAudio(block.data(), block.size(), rate, 0.7f);
        benchmark::DoNotOptimize(strobe.levels);
    }
    state.SetItemsProcessed(state.iterations() * blockFrames);
    state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * blockFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(addAudioPerSample);

// The 88 discs of a piano's keys, shown in one window, each handed one block
// in silence or on a tone; the figure is per block, for all of them.
constexpr int pianoKeys = 88;

struct Piano
{
    Piano()
    {
        for (int key = 0; key < pianoKeys; ++key) {
            discs.push_back(new Strobe(&window));
            discs.back()->setNoteFrequency(float(27.5 * std::pow(2.0, key / 12.0)));
        }
        window.show();
    }
    QWidget window;
    std::vector<Strobe *> discs;
};

void pianoOneByOne(benchmark::State &state, bool tone)
{
    Piano piano;
    const std::vector<float> block = tone ? sineBlock(110.3) : std::vector<float>(blockFrames, 0.0f);
    const float peak = tone ? 0.7f : 0.0f;
    for (auto _ : state) {
        for (Strobe *disc : piano.discs)
            disc->addAudio(block.data(), block.size(), rate, peak);
        benchmark::DoNotOptimize(piano.discs.back()->levels);
    }
}
BENCHMARK_CAPTURE(pianoOneByOne, silence, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pianoOneByOne, tone, true)->Unit(benchmark::kMicrosecond);

// The same through one walk of the bank, as the window's receiver does it.
void pianoThroughBank(benchmark::State &state, bool tone)
{
    Piano piano;
    const std::vector<float> block = tone ? sineBlock(110.3) : std::vector<float>(blockFrames, 0.0f);
    const float peak = tone ? 0.7f : 0.0f;
    DiscBank bank;
    for (auto _ : state) {
        bank.clear();
        for (Strobe *disc : piano.discs) {
            DiscBank::Disc start;
            disc->oscillator.startBlock(rate, peak, start);
            bank.add(start);
        }
        bank.analyse(block.data(), block.size());
        for (int i = 0; i < bank.size(); ++i)
            piano.discs[i]->oscillator.finishBlock(bank.tallies(i), bank.phase(i), block.size(), rate);
        benchmark::DoNotOptimize(piano.discs.back()->levels);
    }
}
BENCHMARK_CAPTURE(pianoThroughBank, silence, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pianoThroughBank, tone, true)->Unit(benchmark::kMicrosecond);

// One block through the pitch finder, at the block lengths the listener opens:
// 2048 frames at 22050 Hz, 4096 at 44100 Hz, 4458 at 48000 Hz. The tone has
// a weak fundamental, so every step runs: period, support and refinement.
void pitchFinderPerBlock(benchmark::State &state)
{
    const int frames = int(state.range(0));
    const double sampleRate = double(state.range(1));
    const double hertz = 82.6;
    const double amplitudes[] = {0.1, 1.0, 0.8, 0.6, 0.45, 0.3};
    std::vector<float> signal(frames * 64);
    for (size_t i = 0; i < signal.size(); ++i) {
        double value = 0;
        for (int p = 0; p < 6; ++p)
            value += amplitudes[p] * std::sin(2 * pi * (p + 1) * hertz * double(i) / sampleRate);
        signal[i] = float(0.5 * value);
    }
    PitchFinder finder;
    int block = 0;
    long found = 0;
    for (auto _ : state) {
        found += finder.addBlock(signal.data() + size_t(block) * frames, frames, sampleRate).found;
        block = (block + 1) % 64;   // the seam costs a block or two of no pitch
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(pitchFinderPerBlock)->Args({2048, 22050})->Args({4096, 44100})->Args({4458, 48000})
    ->Unit(benchmark::kMicrosecond);

// The six strings of a guitar strummed, each a few cents off, read by the
// strings' readers: taking a block, and reading all six, which the window
// does at its refreshes, once every three blocks at 22050 Hz.
// A faint high strum has B3 and E4 loud only in their partials 1 to 3,
// which lie by lower strings' partials: they are read by fitting both.
// One string alone is the A2 string, 4 cents sharp, as a musician tunes it.
enum class Strum { clean, faintHigh, oneString };

std::vector<float> strum(Strum kind = Strum::clean)
{
    const double cents[] = {12, -7, 4, -15, 9, -5};
    const int fromA4[] = {-29, -24, -19, -14, -10, -5};
    const bool faintHigh = kind == Strum::faintHigh;
    std::vector<float> sound(blockFrames * 32, 0.0f);
    for (int string = 0; string < 6; ++string) {
        if (kind == Strum::oneString && string != 1)
            continue;
        const double hertz = 440 * std::pow(2, fromA4[string] / 12.0 + cents[string] / 1200);
        for (int n = 1; n <= 8; ++n) {
            const double strength = faintHigh && string >= 4 && n > 3 ? 0.01 : 0.1;
            for (size_t i = 0; i < sound.size(); ++i)
                sound[i] += float(strength / n * std::sin(2 * pi * n * hertz * double(i) / rate));
        }
    }
    return sound;
}

StrumReader guitarReader()
{
    QList<double> targets;
    for (int semitones : {-29, -24, -19, -14, -10, -5})
        targets.append(440 * std::pow(2, semitones / 12.0));
    StrumReader reader;
    reader.setStrings(targets, rate);
    return reader;
}

void strumTakeBlock(benchmark::State &state)
{
    const std::vector<float> sound = strum();
    StrumReader reader = guitarReader();
    int block = 0;
    for (auto _ : state) {
        reader.addBlock(sound.data() + size_t(block) * blockFrames, blockFrames);
        block = (block + 1) % 32;
    }
}
BENCHMARK(strumTakeBlock)->Unit(benchmark::kMicrosecond);

void strumReadSixStrings(benchmark::State &state)
{
    const std::vector<float> sound = strum(Strum(state.range(0)));
    StrumReader reader = guitarReader();
    for (int block = 0; block < 12; ++block)
        reader.addBlock(sound.data() + size_t(block) * blockFrames, blockFrames);
    long read = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QList<StrumReader::Reading> readings = reader.read();
        read += std::count_if(readings.begin(), readings.end(), [](const StrumReader::Reading &r) { return r.clear; });
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["strings read"] = double(read) / double(state.iterations());
    // The window reads at each refresh, about 3.6 times a second.
    constexpr double readsPerSecond = rate / blockFrames / 3;
    state.counters["% of a core"] = 100 * readsPerSecond * spent.count() / double(state.iterations());
}
BENCHMARK(strumReadSixStrings)->Arg(int(Strum::clean))->Arg(int(Strum::faintHigh))->Arg(int(Strum::oneString))
    ->Unit(benchmark::kMicrosecond);

// Two patterns of sector levels, swapped on every repaint as live blocks do.
std::array<DiscImage::Levels, 2> patterns()
{
    std::array<DiscImage::Levels, 2> levels;
    for (int s = 0; s < DiscImage::sectorCount; ++s) {
        levels[0][s] = float(s) / DiscImage::sectorCount;
        levels[1][s] = 1 - levels[0][s];
    }
    return levels;
}

QImage canvas(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(239, 239, 239));
    return image;
}

// The disc drawn shape by shape: the picture's definition.
void plainDrawing(benchmark::State &state)
{
    const int side = int(state.range(0));
    const auto levels = patterns();
    QImage image = canvas(side);
    const QFont font;
    int frame = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        DiscShape::paint(painter, QSize(side, side), levels[++frame % 2], QStringLiteral("C#3"));
    }
}
BENCHMARK(plainDrawing)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same picture through the kept image: with the same label each time, as
// every repaint after a block draws it; with a new label each time, as after
// a change of note, when the image is built again; and laid over a plain
// background, as a disc in the window is, or over whatever the canvas holds.
void keptImage(benchmark::State &state, bool newLabels, bool overBackground)
{
    const int side = int(state.range(0));
    const auto levels = patterns();
    QImage image = canvas(side);
    const QFont font;
    DiscImage disc;
    const QString labels[] = {QStringLiteral("C#3"), QStringLiteral("Eb3")};
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        QPainter painter(&image);
        painter.setFont(font);
        disc.draw(painter, QSize(side, side), levels[frame % 2], labels[newLabels ? frame % 2 : 0],
                  overBackground ? QColor(239, 239, 239) : QColor(), QRegion(0, 0, side, side));
    }
}
BENCHMARK_CAPTURE(keptImage, repaint, false, true)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keptImage, repaintOverTransparency, false, false)
    ->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keptImage, rebuild, true, true)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);

// A resize of the piano's window: every one of its 88 discs, each with its
// own label, drawn once at the new size, as the repaint after a resize does.
// The size swaps between two, `grown` apart, so each step is a new size.
void resizeSteps(benchmark::State &state, QSize grown)
{
    constexpr int keys = 88;
    const int side = int(state.range(0));
    const auto levels = patterns();
    QImage image = canvas(side + 2);
    const QFont font;
    std::vector<DiscImage> discs(keys);
    std::vector<QString> labels;
    const char *const names[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    for (int key = 0; key < keys; ++key)
        labels.push_back(QString("%1%2").arg(names[(key + 9) % 12]).arg((key + 9) / 12));
    int step = 0;
    for (auto _ : state) {
        ++step;
        const QSize size = QSize(side, side) + step % 2 * grown;
        QPainter painter(&image);
        painter.setFont(font);
        for (int key = 0; key < keys; ++key)
            discs[key].draw(painter, size, levels[0], labels[key], QColor(239, 239, 239),
                            QRegion(QRect(QPoint(), size)));
    }
}
// Each step a new disc radius.
void pianoResize(benchmark::State &state)
{
    resizeSteps(state, QSize(2, 2));
}
BENCHMARK(pianoResize)->Arg(64)->Arg(100)->Unit(benchmark::kMillisecond);

// The window widened a pixel while the cells' height bounds the discs: each
// step a new size, the same radius.
void pianoWiden(benchmark::State &state)
{
    resizeSteps(state, QSize(1, 0));
}
BENCHMARK(pianoWiden)->Arg(64)->Arg(100)->Unit(benchmark::kMillisecond);

// One disc repainted while its pattern turns as on a steady tone: a lit third
// with soft edges, moved by a fifth of a sector a block, so only the sectors at
// its edges change grey; and two patterns swapped, so every sector changes.
// The painter stays open, as the cost here is the disc's own.
void discRefill(benchmark::State &state, bool turning)
{
    const int side = int(state.range(0));
    const auto swapped = patterns();
    constexpr int frames = 120;   // one whole turn
    std::vector<DiscImage::Levels> turns(frames);
    for (int frame = 0; frame < frames; ++frame) {
        for (int s = 0; s < DiscImage::sectorCount; ++s) {
            const float from = float(frame) * DiscImage::sectorCount / frames;
            const float along = std::fmod(s - from + 2 * DiscImage::sectorCount, float(DiscImage::sectorCount));
            turns[frame][s] = std::clamp(std::min(along, 8 - along) + 0.5f, 0.0f, 1.0f);
        }
    }
    QImage image = canvas(side);
    DiscImage disc;
    QPainter painter(&image);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        const DiscImage::Levels &levels = turning ? turns[frame % frames] : swapped[frame % 2];
        disc.draw(painter, QSize(side, side), levels, QStringLiteral("C#3"), QColor(239, 239, 239),
                  QRegion(0, 0, side, side));
    }
}
BENCHMARK_CAPTURE(discRefill, turning, true)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(discRefill, everySector, false)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);

// A whole widget repaint, with the toolkit's own work around paintEvent; the
// strobe is its own window here, so its disc lies over the window's colour.
void widgetRepaint(benchmark::State &state)
{
    const int side = int(state.range(0));
    const auto levels = patterns();
    QImage image = canvas(side);
    Strobe strobe;
    strobe.resize(side, side);
    strobe.setNoteName("C#3");
    int frame = 0;
    for (auto _ : state) {
        strobe.levels = levels[++frame % 2];
        strobe.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
}
BENCHMARK(widgetRepaint)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);

// Measuring a string's stiffness, per block of a steady note three seconds
// long: keeping its sound, and once, the spectrum and the fit. An A2 with
// partials up to the top of the band, as stiff as a piano's.
void stiffnessPerBlock(benchmark::State &state)
{
    constexpr double hertz = 110;
    constexpr double stiffness = 3e-4;
    constexpr int blocks = 33;
    std::vector<std::vector<float>> sound(blocks, std::vector<float>(blockFrames));
    std::vector<double> phases(int(rate / 2 / hertz), 0.0);
    for (auto &block : sound) {
        for (float &sample : block) {
            double value = 0;
            for (size_t p = 0; p < phases.size(); ++p) {
                const int n = int(p) + 1;
                const double step = n * hertz * std::sqrt(1 + stiffness * n * n) / rate;
                if (step < 0.5)
                    value += 0.3 / n * std::sin(2 * pi * phases[p]);
                phases[p] = std::fmod(phases[p] + step, 1.0);
            }
            sample = float(value);
        }
    }
    StringStiffness measurer;
    int measured = 0;
    for (auto _ : state) {
        measurer.forget();
        for (const auto &block : sound)
            measured += measurer.addBlock(block.data(), blockFrames, rate, hertz);
    }
    state.counters["measured"] = double(measured) / double(state.iterations());
    state.counters["perBlock"] = benchmark::Counter(double(blocks), benchmark::Counter::kIsIterationInvariantRate
                                                                        | benchmark::Counter::kInvert);
}
BENCHMARK(stiffnessPerBlock)->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
