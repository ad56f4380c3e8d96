// SPDX-License-Identifier: GPL-3.0-or-later
#include "referencetone.h"

#include "fakeportaudio.h"
#include "pi.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <vector>

using FakePortAudio::Device;
using FakePortAudio::callCount;
using FakePortAudio::request;
using FakePortAudio::state;

namespace {
// The frequency of a steady tone from its first and last rising zero
// crossing, each placed between samples by linear interpolation.
double crossingFrequency(const std::vector<float> &samples, double rate)
{
    // Each entry is a fractional sample index, so the frequency below is not bound to whole
    // samples.
    std::vector<double> rises;
    // A sample of -0.1 at index 4 followed by 0.3 at index 5 gives 4 + (-0.1) / (-0.4) = 4.25. The
    // divisor cannot be zero, since one sample is below zero and the next is not.
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rises.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    // One crossing bounds no whole period. The 0 returned then fails the callers' comparisons with
    // the wanted pitch.
    if (rises.size() < 2)
        return 0;
    // There is one period fewer than there are crossings: rises at 10, 210 and 410 at 48000 Hz
    // make 2 * 48000 / 400 = 240 Hz.
    return double(rises.size() - 1) * rate / (rises.back() - rises.front());
}

// Neighbouring entries must belong to one channel: interleaved stereo would compare left with
// right. Fewer than two samples give 0.
float largestStep(const std::vector<float> &samples)
{
    float largest = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

// `from` counts samples, not frames, which differ on two channels. A `from` at or past the end
// gives 0, the same as silence.
float peakOf(const std::vector<float> &samples, size_t from = 0)
{
    float peak = 0;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// `frames` frames asked for in blocks of `block`, appended to `into`.
void requestFrames(std::vector<float> &into, unsigned long frames, unsigned long block)
{
    // The last block is cut to what is left: 96000 frames in blocks of 512 are 187 full blocks and
    // one of 256. `block` must not be zero, or the loop would not end.
    for (unsigned long done = 0; done < frames; done += block) {
        const std::vector<float> samples = request(std::min(block, frames - done));
        into.insert(into.end(), samples.begin(), samples.end());
    }
}
}

// The reference tone on a stand-in for the sound library: the samples it
// writes, and how it tells what goes wrong.
class TestReferenceTone : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void samplesAreASteadySine_data();
    void samplesAreASteadySine();
    void retuningKeepsThePhase();
    void stopFadesOutAndLetsGo();
    void monoRefusedPlaysOnBothChannels();
    void failuresAreTold_data();
    void failuresAreTold();
    void tooHighIsTold_data();
    void tooHighIsTold();
    void lostOutputIsTold_data();
    void lostOutputIsTold();
    void playWithinTheFadeOfAStop_data();
    void playWithinTheFadeOfAStop();
};

void TestReferenceTone::init()
{
    // Qt Test runs init() before every test function and every data row, so devices, forced
    // results and call counts do not carry over from one case to the next.
    FakePortAudio::reset({{"Microphone", 1}, {"Speakers", 0, 0.01, 48000}});
    // Index 1 is "Speakers", the name the expected notices quote.
    state().defaultOutput = 1;
}

void TestReferenceTone::samplesAreASteadySine_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<double>("rate");
    QTest::addColumn<unsigned long>("block");
    // Pitches are counted in semitones from A4: -24 gives 440 / 4 = 110 Hz. Rates that blocks do
    // not divide evenly and blocks of odd length put the block borders at changing places in the
    // wave.
    QTest::newRow("A2 110 Hz at 48000 Hz in blocks of 512") << 440 * std::pow(2.0, -24 / 12.0) << 48000.0 << 512ul;
    QTest::newRow("A4 440 Hz at 44100 Hz in odd blocks of 441") << 440.0 << 44100.0 << 441ul;
    QTest::newRow("E2 82.41 Hz at 22050 Hz in blocks of 64") << 440 * std::pow(2.0, -29 / 12.0) << 22050.0 << 64ul;
    QTest::newRow("C8 4186.01 Hz at 48000 Hz in odd blocks of 37") << 440 * std::pow(2.0, 39 / 12.0) << 48000.0 << 37ul;
}

void TestReferenceTone::samplesAreASteadySine()
{
    QFETCH(double, hertz);
    QFETCH(double, rate);
    QFETCH(unsigned long, block);
    // The rate has to be in place before play(), as the stream is expected to open at the device's
    // default rate.
    state().devices[1].defaultSampleRate = rate;
    ReferenceTone tone;
    // play() gets the pitch as a float, so the checks below compare with float(hertz) too.
    // Otherwise the rounding would count as an error of pitch.
    QVERIFY(tone.play(float(hertz)));
    QVERIFY(tone.playing());
    QCOMPARE(state().lastOutput.channelCount, 1);
    QCOMPARE(state().lastOutput.sampleFormat, paFloat32);
    QCOMPARE(state().lastOutputRate, rate);

    std::vector<float> samples;
    requestFrames(samples, (unsigned long)(rate * 2), block);
    // At 48000 Hz the fade is 960 frames, at 22050 Hz 441. Rounding up keeps the last of the fade
    // out of the steady part.
    const size_t fade = size_t(std::ceil(0.02 * rate));
    // It rises from silence: over the first quarter of the fade, to a quarter of its peak.
    const std::vector<float> rising(samples.begin(), samples.begin() + long(fade / 4));
    // A quarter of the way through an even fade to 0.25 the level is 0.0625; the rest of the limit
    // is room for rounding.
    QVERIFY2(peakOf(rising) <= 0.0626f, qPrintable(QString::number(peakOf(rising))));
    const std::vector<float> steady(samples.begin() + long(fade), samples.end());
    QVERIFY2(std::abs(crossingFrequency(steady, rate) - float(hertz)) < 0.001,
             qPrintable(QString::number(crossingFrequency(steady, rate), 'f', 4)));
    QVERIFY2(std::abs(peakOf(steady) - 0.25f) < 0.001f, qPrintable(QString::number(peakOf(steady))));
    // No seam where one block meets the next: no step is larger than the
    // sine's steepest, 2 pi f / rate times its peak.
    const float steepest = float(2 * pi * float(hertz) / rate * 0.25);
    // The whole recording is measured, fade included. At 110 Hz and 48000 Hz the limit would be
    // about 0.0036 a sample, far below the jump a restarted block could make.
    QVERIFY2(largestStep(samples) <= steepest * 1.001f,
             qPrintable(QString("%1 > %2").arg(largestStep(samples)).arg(steepest)));
}

void TestReferenceTone::retuningKeepsThePhase()
{
    ReferenceTone tone;
    QVERIFY(tone.play(110));
    std::vector<float> samples;
    // 4800 frames are well past the 960 of the fade, so the tone is at its full level when it is
    // retuned.
    requestFrames(samples, 4800, 480);
    // The spy starts after the first play(), so it counts only what the retuning signals.
    QSignalSpy changed(&tone, &ReferenceTone::changed);
    QVERIFY(tone.play(220));
    QCOMPARE(changed.count(), 0);   // still playing, on the same stream
    QCOMPARE(callCount("OpenOutput"), 1);
    const size_t before = samples.size();
    requestFrames(samples, 48000, 480);
    // The limit is that of the higher pitch, about 0.0072 a sample, which also covers the 110 Hz
    // stretch with its steps half as steep.
    const float steepest = float(2 * pi * 220 / 48000.0 * 0.25);
    QVERIFY2(largestStep(samples) <= steepest * 1.001f, qPrintable(QString::number(largestStep(samples))));
    // No fade is skipped here: the tone is expected to go on at its level, so the new pitch is
    // measured from the first sample after the retuning.
    const std::vector<float> after(samples.begin() + long(before), samples.end());
    QVERIFY(std::abs(crossingFrequency(after, 48000) - 220) < 0.001);
    QCOMPARE(tone.hertz(), 220.0f);
}

void TestReferenceTone::stopFadesOutAndLetsGo()
{
    ReferenceTone tone;
    QVERIFY(tone.play(110));
    std::vector<float> samples;
    requestFrames(samples, 4800, 480);
    QSignalSpy changed(&tone, &ReferenceTone::changed);
    tone.stop();
    // The change is told at once, before a single sample of the fade is asked for: playing()
    // describes what was asked, not what still sounds.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tone.playing());
    const size_t stoppedAt = samples.size();
    requestFrames(samples, 4800, 480);
    // Within the fade, 960 frames at 48000 Hz, the tone falls silent without a jump.
    QVERIFY(peakOf(std::vector<float>(samples.begin() + long(stoppedAt) + 960, samples.end())) == 0);
    // The first half of the fade must still be heard. Without this check a tone cut to silence at
    // a zero crossing could pass.
    QVERIFY(peakOf(std::vector<float>(samples.begin() + long(stoppedAt), samples.begin() + long(stoppedAt) + 480)) > 0.1f);
    QVERIFY(largestStep(samples) <= float(2 * pi * 110 / 48000.0 * 0.25) * 1.001f);
    // Once the library says it has played out, the stream is closed and the library let go.
    QTRY_VERIFY(!state().outputOpen);
    // Equal counts mean that each start of the library has been matched by its end.
    QCOMPARE(callCount("Initialize"), callCount("Terminate"));
    // And a new tone opens afresh.
    QVERIFY(tone.play(220));
    // The count runs from init(), so 2 is the first stream plus the new one.
    QCOMPARE(callCount("OpenOutput"), 2);
}

void TestReferenceTone::monoRefusedPlaysOnBothChannels()
{
    state().outputChannelCounts = {2};
    ReferenceTone tone;
    QVERIFY(tone.play(440));
    QCOMPARE(state().lastOutput.channelCount, 2);
    const std::vector<float> frames = request(2400);
    // Samples are interleaved, left then right, so a step of 2 visits each frame once.
    for (size_t i = 0; i < frames.size(); i += 2)
        QCOMPARE(frames[i], frames[i + 1]);
    // Index 2000 is frame 1000 on two channels, just past the 960 frames of the fade.
    QVERIFY(peakOf(frames, 2000) > 0.24f);
}

void TestReferenceTone::failuresAreTold_data()
{
    QTest::addColumn<int>("defaultOutput");
    QTest::addColumn<PaError>("openResult");
    QTest::addColumn<PaError>("startResult");
    QTest::addColumn<QString>("notice");
    // With no device there is no name to quote, so this notice stands apart from the two below,
    // which give the device and the library's own error text.
    QTest::newRow("no output device") << int(paNoDevice) << PaError(paNoError) << PaError(paNoError)
                                      << "No output device found for the reference tone.";
    QTest::newRow("the device will not open") << 1 << PaError(paDeviceUnavailable) << PaError(paNoError)
                                              << "Cannot play the reference tone on \"Speakers\": Device unavailable.";
    QTest::newRow("the stream will not start") << 1 << PaError(paNoError) << PaError(paUnanticipatedHostError)
                                               << "Cannot play the reference tone on \"Speakers\": Unanticipated host error.";
}

void TestReferenceTone::failuresAreTold()
{
    QFETCH(int, defaultOutput);
    QFETCH(PaError, openResult);
    QFETCH(PaError, startResult);
    QFETCH(QString, notice);
    // All three settings must precede play(), which is where the failure has to arise.
    state().defaultOutput = defaultOutput;
    state().outputOpenResult = openResult;
    state().outputStartResult = startResult;
    ReferenceTone tone;
    QSignalSpy changed(&tone, &ReferenceTone::changed);
    QVERIFY(!tone.play(110));
    QVERIFY(!tone.playing());
    QCOMPARE(tone.notice, notice);
    QCOMPARE(changed.count(), 1);
    // This matters most when the start fails: by then a stream is open and has to be closed again.
    QVERIFY(!state().outputOpen);
    QCOMPARE(callCount("Initialize"), callCount("Terminate"));
    // Escape puts the notice away.
    tone.stop();
    // stop() signals here although nothing was playing, because clearing the notice is itself a
    // change to show.
    QCOMPARE(tone.notice, QString());
    QCOMPARE(changed.count(), 2);
}

void TestReferenceTone::tooHighIsTold_data()
{
    QTest::addColumn<bool>("playingBefore");
    QTest::newRow("from silence") << false;
    QTest::newRow("retuning a tone") << true;
}

// At 48000 Hz the output plays up to 24000 Hz; above, a sine would alias.
void TestReferenceTone::tooHighIsTold()
{
    QFETCH(bool, playingBefore);
    ReferenceTone tone;
    if (playingBefore) {
        QVERIFY(tone.play(110));
        // The old tone gets past its fade in, so its fade out below starts from the full level.
        request(4800);
    }
    QSignalSpy changed(&tone, &ReferenceTone::changed);
    QVERIFY(!tone.play(30000));
    // A refused pitch also ends the tone that was playing; it does not go on at the old pitch.
    QVERIFY(!tone.playing());
    QCOMPARE(tone.notice, "Cannot play 30000.00 Hz: the output reaches only 24000 Hz.");
    QCOMPARE(changed.count(), 1);
    if (playingBefore) {
        // The tone there was fades out at its own pitch.
        std::vector<float> samples;
        requestFrames(samples, 4800, 480);
        QVERIFY(largestStep(samples) <= float(2 * pi * 110 / 48000.0 * 0.25) * 1.001f);
        // The fade out takes 960 frames, as after stop().
        QVERIFY(peakOf(samples, 960) == 0);
    }
    QTRY_VERIFY(!state().outputOpen);
    QCOMPARE(callCount("Initialize"), callCount("Terminate"));
    // Just under the limit of 48000 / 2 a tone is accepted, and the refusal before it does not
    // stand in the way.
    QVERIFY(tone.play(23999));
}

void TestReferenceTone::lostOutputIsTold_data()
{
    QTest::addColumn<bool>("libraryTells");
    QTest::addColumn<int>("stallLimit");   // milliseconds
    // Ten minutes is far longer than the test waits, so the notice can come only from the
    // library's own message.
    QTest::newRow("the library ends the stream") << true << 600000;
    // Here the test simply makes no more requests, and the short limit has to notice it.
    QTest::newRow("the stream stops asking for samples") << false << 100;
}

void TestReferenceTone::lostOutputIsTold()
{
    QFETCH(bool, libraryTells);
    QFETCH(int, stallLimit);
    ReferenceTone tone;
    tone.setStallLimit(stallLimit);
    QVERIFY(tone.play(110));
    request(480);
    QSignalSpy changed(&tone, &ReferenceTone::changed);
    if (libraryTells)
        FakePortAudio::finishOutputByItself();
    // The macro keeps the event loop running while it waits, so a loss noticed outside play() can
    // be delivered.
    QTRY_COMPARE(tone.notice, "Lost the output \"Speakers\": the reference tone stopped.");
    QVERIFY(!tone.playing());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!state().outputOpen);
    QCOMPARE(callCount("Initialize"), callCount("Terminate"));
}

void TestReferenceTone::playWithinTheFadeOfAStop_data()
{
    QTest::addColumn<int>("framesAfterStop");   // at 48000 Hz the fade takes 960
    QTest::addColumn<int>("opened");            // output streams opened in all
    // 480 frames are half of the fade, so the first stream is still sounding and is taken up
    // again.
    QTest::newRow("still fading: the stream plays on") << 480 << 1;
    // 4800 frames run past the fade's end, so the old stream has nothing more to play and a second
    // must be opened.
    QTest::newRow("faded out and ended: another opens") << 4800 << 2;
}

// Stopped, then played again before the stream is let go: the tone sounds,
// and a stream that then stops asking for samples is still found lost.
void TestReferenceTone::playWithinTheFadeOfAStop()
{
    QFETCH(int, framesAfterStop);
    QFETCH(int, opened);
    ReferenceTone tone;
    tone.setStallLimit(200);
    QVERIFY(tone.play(110));
    request(4800);
    tone.stop();
    std::vector<float> fading;
    requestFrames(fading, unsigned(framesAfterStop), 480);
    // The test does not wait between the stop and this call, so the old stream has not yet been
    // let go.
    QVERIFY(tone.play(220));
    QVERIFY(tone.playing());
    QCOMPARE(callCount("OpenOutput"), opened);
    std::vector<float> again;
    requestFrames(again, 4800, 480);
    // The first 960 frames are left out because the level may still be rising in them.
    QVERIFY(peakOf(std::vector<float>(again.begin() + 960, again.end())) > 0.24f);
    // The requests have ended, so the 200 ms limit must run out. The stop before must not have
    // left the new tone unwatched.
    QTRY_COMPARE_WITH_TIMEOUT(tone.notice, "Lost the output \"Speakers\": the reference tone stopped.", 3000);
    QVERIFY(!tone.playing());
}

QTEST_MAIN(TestReferenceTone)
#include "tst_referencetone.moc"
