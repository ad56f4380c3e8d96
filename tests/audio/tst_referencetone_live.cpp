// SPDX-License-Identifier: GPL-3.0-or-later
// The reference tone on the real audio library: a double-click on a disc of
// the window plays into the private PulseAudio server that audio/with-pulse.sh
// runs, and what its null sink carries is recorded from the sink's monitor,
// which is also the window's input.
#include "referencetone.h"

#include "statusline.h"
#include "strobe.h"
#include "tuner.h"
#include "workingdirectory.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr int recordRate = 22050;   // the null sink's own rate

// Records what the null sink carries while the event loop runs for `milliseconds`.
std::vector<float> recordSink(int milliseconds, QStringList *linesSeen = nullptr, const StatusLine *line = nullptr)
{
    const QString sink = qEnvironmentVariable("TUNER_PULSE_SINK", QStringLiteral("nullsink"));
    QProcess recorder;
    recorder.start(QStringLiteral("pacat"),
                   {QStringLiteral("--record"), QStringLiteral("--raw"), QStringLiteral("--device=") + sink + ".monitor",
                    QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(recordRate),
                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted(5000))
        return {};
    for (int waited = 0; waited < milliseconds; waited += 250) {
        QTest::qWait(250);
        if (linesSeen)
            *linesSeen << line->line();
    }
    recorder.terminate();
    recorder.waitForFinished(5000);
    const QByteArray bytes = recorder.readAllStandardOutput();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The frequency of a steady tone from the spans between its rising zero
// crossings (placed between samples by linear interpolation). A span far from
// the median is where the player or the server skipped on a busy machine,
// and is left out, so such a seam does not pull the measure.
double steadyFrequency(const std::vector<float> &samples, int *spansLeftOut)
{
    std::vector<double> rises;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rises.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    if (rises.size() < 3)
        return 0;
    std::vector<double> spans;
    for (size_t i = 1; i < rises.size(); ++i)
        spans.push_back(rises[i] - rises[i - 1]);
    std::vector<double> sorted = spans;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double total = 0;
    int kept = 0;
    for (double span : spans) {
        if (std::abs(span - median) < median * 0.01) {
            total += span;
            ++kept;
        }
    }
    *spansLeftOut = int(spans.size()) - kept;
    return kept * double(recordRate) / total;
}

float peakOf(const std::vector<float> &samples)
{
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}
}

class TestReferenceToneLive : public QObject
{
    Q_OBJECT

private slots:
    void doubleClickPlaysTheTargetAndEscapeStopsIt();
};

void TestReferenceToneLive::doubleClickPlaysTheTargetAndEscapeStopsIt()
{
    WorkingDirectory directory(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    Tuner tuner;
    tuner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tuner));
    Strobe *a2 = tuner.strobes[1];
    QCOMPARE(a2->noteName, "A2");
    const double expected = 440 * std::pow(2.0, -24 / 12.0);

    // How long the window waits for the sound server, for the report.
    QElapsedTimer held;
    held.start();
    QTest::mouseDClick(a2, Qt::LeftButton);
    qInfo("the double-click held the window %lld ms", held.elapsed());
    QVERIFY2(tuner.tone->playing(), qPrintable(tuner.tone->notice));
    QTest::qWait(500);   // the fade in, and the server starting the stream
    // The window hears its own tone through the sink's monitor: the line keeps saying it plays.
    QStringList lines;
    const std::vector<float> playing = recordSink(5000, &lines, tuner.status);
    QVERIFY2(playing.size() > size_t(recordRate * 3), qPrintable(QString::number(playing.size())));
    lines.removeDuplicates();
    QCOMPARE(lines, QStringList{"Playing A2, 110.00 Hz: Esc stops it"});
    // The first half second of the recording may still hold the server's start.
    const std::vector<float> steady(playing.begin() + recordRate / 2, playing.end());
    int leftOut = 0;
    const double hertz = steadyFrequency(steady, &leftOut);
    qInfo("the sink carried %.4f Hz at peak %.3f over %.1f s; %d spans left out", hertz, double(peakOf(steady)),
          double(steady.size()) / recordRate, leftOut);
    QVERIFY2(std::abs(hertz - expected) <= 0.01, qPrintable(QString::number(hertz, 'f', 4)));
    QVERIFY(std::abs(peakOf(steady) - ReferenceTone::level) < 0.02f);
    QVERIFY(leftOut < 10);

    held.start();
    QTest::keyClick(&tuner, Qt::Key_Escape);
    qInfo("Escape held the window %lld ms", held.elapsed());
    QVERIFY(!tuner.tone->playing());
    QVERIFY(!tuner.status->line().startsWith("Playing"));
    QTest::qWait(500);   // the fade out, and what the server still held
    const std::vector<float> stopped = recordSink(1000);
    QVERIFY(stopped.size() > size_t(recordRate / 2));
    qInfo("after Escape the sink's peak is %g", double(peakOf(stopped)));
    QCOMPARE(peakOf(stopped), 0.0f);
}

QTEST_MAIN(TestReferenceToneLive)
#include "tst_referencetone_live.moc"
