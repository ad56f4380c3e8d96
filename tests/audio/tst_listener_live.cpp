// SPDX-License-Identifier: GPL-3.0-or-later
// The Listener on the real PortAudio library, recording through ALSA from the
// private PulseAudio server that audio/with-pulse.sh runs, while a SineSource
// plays a known tone into that server's null sink.

#include "listener.h"

#include "audio/sinesource.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Where a tone rises through zero, placed between samples by linear
// interpolation.
std::vector<double> risingCrossings(const std::vector<float> &samples)
{
    std::vector<double> rises;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rises.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    return rises;
}

// The frequency of a steady tone, from its first and last rising crossing.
double toneFrequency(const std::vector<float> &samples)
{
    const std::vector<double> rises = risingCrossings(samples);
    if (rises.size() < 2)
        return 0;
    return double(rises.size() - 1) * Listener::preferredRate / (rises.back() - rises.front());
}

// The server's indices of the recording streams now open.
QStringList recordingStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                         QStringLiteral("source-outputs")});
    pactl.waitForFinished(5000);
    QStringList indices;
    for (const QString &line : QString::fromLocal8Bit(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        indices << line.section('\t', 0, 0);
    return indices;
}

QStringList deviceNames(const Listener &listener)
{
    QStringList names;
    for (const InputDevice &device : listener.devices)
        names << device.name;
    return names;
}

struct Block
{
    std::vector<float> samples;
    float sampleRate;
    float peak;
    bool onGuiThread;
    qint64 heardAt;   // milliseconds since the Recorder was made
};

// Copies every block the Listener delivers, on the thread it is delivered on.
class Recorder : public QObject
{
public:
    explicit Recorder(Listener &listener)
    {
        clock.start();
        connect(&listener, &Listener::audioHeard, this,
                [this](const float *buffer, unsigned long frames, float sampleRate, float peak) {
                    blocks.push_back({std::vector<float>(buffer, buffer + frames), sampleRate, peak,
                                      QThread::currentThread() == qApp->thread(), clock.elapsed()});
                });
    }

    // Waits for `run` blocks in a row, from position `from` on, that hold the
    // tone and nothing else: each block at its strength and frequency, and
    // each period as long as the tone's, also across the joins, so no block
    // was lost, repeated, reordered or torn apart on the way. A glitch of the
    // busy machine (the player or the server running late) spoils one run,
    // not the next. Returns what was wrong with the last run tried, or
    // nothing once a clean run was found.
    QString waitForCleanTone(double hertz, float amplitude, int from = 0, int run = 8)
    {
        const double period = Listener::preferredRate / hertz;
        QString trouble = QStringLiteral("no blocks");
        QElapsedTimer waited;
        waited.start();
        for (;; ++from) {
            while (int(blocks.size()) < from + run) {
                if (waited.elapsed() > 8000)
                    return trouble;
                QTest::qWait(20);
            }
            trouble.clear();
            std::vector<float> joined;
            for (int i = from; i < from + run && trouble.isEmpty(); ++i) {
                const Block &block = blocks[i];
                const double heard = toneFrequency(block.samples);
                if (qAbs(block.peak - amplitude) > 0.03f * amplitude || qAbs(heard - hertz) > 0.005 * hertz)
                    trouble = QStringLiteral("block %1 peaks at %2 and sounds %3 Hz").arg(i).arg(block.peak).arg(heard);
                joined.insert(joined.end(), block.samples.begin(), block.samples.end());
            }
            const std::vector<double> rises = risingCrossings(joined);
            for (size_t i = 1; i < rises.size() && trouble.isEmpty(); ++i)
                if (qAbs(rises[i] - rises[i - 1] - period) > 0.05 * period)
                    trouble = QStringLiteral("a period in blocks %1 to %2 lasts %3 samples, not %4")
                                  .arg(from).arg(from + run - 1).arg(rises[i] - rises[i - 1]).arg(period);
            if (trouble.isEmpty())
                return trouble;
        }
    }

    std::vector<Block> blocks;
    QElapsedTimer clock;
};
}

class TestListenerLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choosesTheDefaultDevice();
    void blocksArriveOnTheGuiThreadAtTheCardsPace();
    void blocksHoldThePlayedTone_data();
    void blocksHoldThePlayedTone();
    void switchingDeviceReopensTheStream();
    void destroyingStopsPromptlyAndForGood();

private:
    SineSource tone;
};

void TestListenerLive::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("TUNER_PULSE_SINK"))
        QSKIP("needs the private PulseAudio server: run through tests/audio/with-pulse.sh");
}

void TestListenerLive::choosesTheDefaultDevice()
{
    Listener listener;
    const QStringList names = deviceNames(listener);
    qInfo() << "input devices:" << names;
    QVERIFY(names.contains(QStringLiteral("default")));
    QCOMPARE(listener.devices[listener.currentDevice].name, QStringLiteral("default"));
    QVERIFY(!listener.stream);
    QVERIFY(listener.start());
    QVERIFY(listener.stream);
    QCOMPARE(recordingStreams().size(), 1);
}

void TestListenerLive::blocksArriveOnTheGuiThreadAtTheCardsPace()
{
    Listener listener;
    Recorder recorder(listener);
    QVERIFY(listener.start());
    // The first block may take the server two seconds or more: after a player
    // leaves, its null sink renders long stretches until a client asks for less.
    QTRY_VERIFY2_WITH_TIMEOUT(!recorder.blocks.empty(), qPrintable(listener.notice), 15000);
    qInfo("the first block came after %lld ms", recorder.blocks.front().heardAt);
    QTest::qWait(3000);

    const std::vector<Block> &blocks = recorder.blocks;
    for (const Block &block : blocks) {
        QVERIFY(block.onGuiThread);
        QCOMPARE(block.samples.size(), size_t(Listener::preferredFrames));
        QCOMPARE(block.sampleRate, 22050.0f);
    }
    // 22050 / 2048 is 10.77 blocks a second; the scheduler may bunch them.
    const double seconds = (blocks.back().heardAt - blocks.front().heardAt) / 1000.0;
    const double rate = double(blocks.size() - 1) / seconds;
    qInfo("%zu blocks in %.2f s: %.2f a second", blocks.size() - 1, seconds, rate);
    QVERIFY2(rate > 8 && rate < 14, qPrintable(QString::number(rate)));
}

void TestListenerLive::blocksHoldThePlayedTone_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<float>("amplitude");
    QTest::newRow("low E, quiet") << 82.41 << 0.2f;
    QTest::newRow("between A3 and A#3") << 220.5 << 0.5f;
    QTest::newRow("high E, loud") << 1318.51 << 0.9f;
}

void TestListenerLive::blocksHoldThePlayedTone()
{
    QFETCH(double, hertz);
    QFETCH(float, amplitude);
    QVERIFY(tone.start(hertz, amplitude));
    Listener listener;
    Recorder recorder(listener);
    QVERIFY(listener.start());
    const QString trouble = recorder.waitForCleanTone(hertz, amplitude);
    QVERIFY2(trouble.isEmpty(), qPrintable(trouble));
}

void TestListenerLive::switchingDeviceReopensTheStream()
{
    Listener listener;
    const int other = int(deviceNames(listener).indexOf(QStringLiteral("tuner_monitor")));
    if (other < 0)
        QSKIP("the server offers only one input device");
    QVERIFY(tone.start(220.5, 0.5f));
    Recorder recorder(listener);
    QVERIFY(listener.start());
    // The first block may take the server two seconds or more: after a player
    // leaves, its null sink renders long stretches until a client asks for less.
    QTRY_VERIFY2_WITH_TIMEOUT(!recorder.blocks.empty(), qPrintable(listener.notice), 15000);
    qInfo("the first block came after %lld ms", recorder.blocks.front().heardAt);
    const QStringList before = recordingStreams();
    QCOMPARE(before.size(), 1);

    listener.setDevice(other);
    QCOMPARE(listener.currentDevice, other);
    QVERIFY(listener.stream);
    const QStringList after = recordingStreams();
    QCOMPARE(after.size(), 1);
    QVERIFY2(after != before, "the server still records for the old stream");
    const QString trouble = recorder.waitForCleanTone(220.5, 0.5f, int(recorder.blocks.size()), 5);
    QVERIFY2(trouble.isEmpty(), qPrintable(trouble));
}

void TestListenerLive::destroyingStopsPromptlyAndForGood()
{
    auto listener = std::make_unique<Listener>();
    Recorder recorder(*listener);
    QVERIFY(listener->start());
    QTRY_VERIFY(recorder.blocks.size() >= 3);

    QElapsedTimer timer;
    timer.start();
    listener.reset();
    const qint64 took = timer.elapsed();
    qInfo("destroying took %lld ms", took);
    QVERIFY2(took < 2000, qPrintable(QString::number(took)));
    QVERIFY(recordingStreams().isEmpty());

    // A block the library handed over before the end may still be waiting in
    // the event queue (Qt delivers queued calls of a deleted sender); let
    // those through, and from then on nothing may come.
    const size_t whenGone = recorder.blocks.size();
    QCoreApplication::sendPostedEvents();
    const size_t heard = recorder.blocks.size();
    qInfo("%zu block(s) delivered after the Listener was gone", heard - whenGone);
    QTest::qWait(600);
    QCOMPARE(recorder.blocks.size(), heard);
}

QTEST_MAIN(TestListenerLive)
#include "tst_listener_live.moc"
