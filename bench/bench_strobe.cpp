// Costs of one strobe: the analysis of a block per sample, and one repaint.
#include "strobe.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {
constexpr float rate = 22050;
constexpr int blockFrames = 2048;

std::vector<float> sineBlock(double hertz)
{
    std::vector<float> block(blockFrames);
    for (int i = 0; i < blockFrames; ++i)
        block[i] = float(0.7 * std::sin(2 * M_PI * hertz * i / rate));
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

void repaint(benchmark::State &state)
{
    const int side = int(state.range(0));
    Strobe strobe;
    strobe.resize(side, side);
    strobe.setNoteName("C#3");
    for (int s = 0; s < Strobe::sectorCount; ++s)
        strobe.levels[s] = float(s) / Strobe::sectorCount;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        strobe.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(repaint)->Arg(64)->Arg(120)->Arg(200)->Unit(benchmark::kMicrosecond);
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
