/*
 * Checks Listener against a fake PortAudio library whose devices and result codes the tests set
 * and whose calls they read back. The device list is made while a Listener is constructed, so a
 * test that needs other devices or a failing initialisation sets them up before that. Audio is
 * pushed in with FakePortAudio::deliver once a stream has been started, and comes out as the
 * audioHeard signal, which a Receiver records.
 */
#include "listener.h"

#include "capture.h"
#include "fakeportaudio.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <thread>
#include <vector>

using FakePortAudio::Device;
using FakePortAudio::callCount;
using FakePortAudio::state;

// Registers the type with Qt's meta-type system so that a data column can hold a device list.
Q_DECLARE_METATYPE(std::vector<Device>)

namespace {
// A device given by name alone counts as an input. default stands at index 1, so a Listener built
// on this list starts with current device 1.
const std::vector<Device> threeInputs = {{"USB microphone"}, {"default"}, {"Line in"}};

// Keeps a copy of every block it is given, and the thread it was given on.
class Receiver : public QObject
{
public:
    std::vector<std::vector<float>> blocks;
    std::vector<float> peaks;
    bool allOnGuiThread = true;

    // Connected by member pointer, so the class needs no Q_OBJECT. The flag is sticky and covers
    // the rate as well: a single block on another thread, or at a rate other than 22050, leaves it
    // false for good.
    void addAudio(const float *buffer, unsigned long frames, float sampleRate, float peak)
    {
        blocks.emplace_back(buffer, buffer + frames);
        peaks.push_back(peak);
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread()
                         && sampleRate == 22050.0f;
    }
};

// Joins name and library index, as in Mic@1, so a comparison also catches an index that was
// renumbered when output-only devices were left out.
QStringList deviceNames(const Listener &listener)
{
    QStringList names;
    for (const InputDevice &device : listener.devices)
        names << device.name + '@' + QString::number(device.index);
    return names;
}
}

class TestListener : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listsInputDevices_data();
    void listsInputDevices();
    void opensTheFixedStreamFormat();
    void setDeviceClampsAndReopens_data();
    void setDeviceClampsAndReopens();
    void failedOpenHoldsNoStream();
    void failedStartKeepsTheIdleStream();
    void failedInitialisationLeavesNoDevices();
    void destructorStopsThenTerminates();
    void fillsTheDeviceBox();
    void peakIsTheLargestSample_data();
    void peakIsTheLargestSample();
    void blocksCrossToTheGuiThreadIntactAndInOrder();
};

// Qt Test runs this before each test function and each data row, so every one of them begins with
// the same three inputs.
void TestListener::init()
{
    FakePortAudio::reset(threeInputs);
}

void TestListener::listsInputDevices_data()
{
    QTest::addColumn<std::vector<Device>>("library");
    QTest::addColumn<QStringList>("expected");
    // A position in the filtered list, not a library index: in the row without default, Mic is
    // library device 1 but position 0.
    QTest::addColumn<int>("current");
    QTest::newRow("output-only devices are skipped, default is chosen")
        << std::vector<Device>{{"Mic", 1}, {"Speakers", 0}, {"default", 2}}
        << QStringList{"Mic@0", "default@2"} << 1;
    QTest::newRow("without default the first input is chosen")
        << std::vector<Device>{{"Speakers", 0}, {"Mic", 1}, {"Line", 2}}
        << QStringList{"Mic@1", "Line@2"} << 0;
    QTest::newRow("the last of several defaults is chosen")
        << std::vector<Device>{{"default", 1}, {"Mic", 1}, {"default", 1}, {"Line", 1}}
        << QStringList{"default@0", "Mic@1", "default@2", "Line@3"} << 2;
    QTest::newRow("only the exact name default counts")
        << std::vector<Device>{{"Mic", 1}, {"Default", 1}, {"default ", 1}, {"sysdefault", 1}}
        << QStringList{"Mic@0", "Default@1", "default @2", "sysdefault@3"} << 0;
    QTest::newRow("negative channel counts are skipped")
        << std::vector<Device>{{"Broken", -1}, {"Mic", 1}} << QStringList{"Mic@1"} << 0;
    // The byte e9 is é in Latin-1 and would be invalid UTF-8 in this place. The literal is split
    // because a hex escape takes in every hex digit that follows, and the next letter, e, is one.
    QTest::newRow("names are Latin-1")
        << std::vector<Device>{{"Entr\xe9" "e", 1}} << QStringList{QString::fromUtf8("Entr\u00e9e@0")} << 0;
}

void TestListener::listsInputDevices()
{
    QFETCH(std::vector<Device>, library);
    QFETCH(QStringList, expected);
    QFETCH(int, current);
    FakePortAudio::reset(library);
    Listener listener;
    QCOMPARE(deviceNames(listener), expected);
    QCOMPARE(listener.currentDevice, current);
    // Construction lists the devices but opens nothing; a stream exists only after start.
    QCOMPARE(listener.stream, nullptr);
    QCOMPARE(callCount("OpenStream"), 0);
}

void TestListener::opensTheFixedStreamFormat()
{
    // Mic is library device 1 but first in the listener's list, so the check for device 1 shows
    // that start passes the library index and not the position. Its latency of 0.0125 has to come
    // back as the suggested one.
    FakePortAudio::reset({{"Speakers", 0}, {"Mic", 1, 0.0125}});
    Listener listener;
    QVERIFY(listener.start());
    QVERIFY(listener.stream);
    const FakePortAudio::State &library = state();
    QCOMPARE(library.lastInput.device, 1);
    QCOMPARE(library.lastInput.channelCount, 1);
    QCOMPARE(library.lastInput.sampleFormat, paFloat32);
    QCOMPARE(library.lastInput.suggestedLatency, 0.0125);
    QCOMPARE(library.lastInput.hostApiSpecificStreamInfo, nullptr);
    QVERIFY(library.lastOutputWasNull);
    QCOMPARE(library.lastSampleRate, 22050.0);
    QCOMPARE(library.lastFramesPerBuffer, 2048ul);
    QCOMPARE(library.lastFlags, paNoFlag);
    QCOMPARE(library.userData, &listener);
    QCOMPARE(callCount("StartStream"), 1);

    // Starting again reopens: the old stream is stopped and closed first.
    state().calls.clear();
    QVERIFY(listener.start());
    QCOMPARE(state().calls, (std::vector<std::string>{"StopStream", "CloseStream", "OpenStream", "StartStream"}));
}

void TestListener::setDeviceClampsAndReopens_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("current");
    // How often setDevice opens a stream. With three inputs the valid positions are 0 to 2, so -3
    // becomes 0 and 99 becomes 2; position 1 is current from the start, so asking for it leaves
    // the stream alone.
    QTest::addColumn<int>("reopens");
    QTest::newRow("below range selects the first") << true << -3 << 0 << 1;
    QTest::newRow("above range selects the last") << true << 99 << 2 << 1;
    QTest::newRow("the current device does nothing") << true << 1 << 1 << 0;
    QTest::newRow("without a stream the choice is only recorded") << false << 2 << 2 << 0;
}

void TestListener::setDeviceClampsAndReopens()
{
    QFETCH(bool, started);
    QFETCH(int, requested);
    QFETCH(int, current);
    QFETCH(int, reopens);
    Listener listener;
    QCOMPARE(listener.currentDevice, 1);
    if (started)
        QVERIFY(listener.start());
    // Counted after the optional start, so the difference below holds only the opens that
    // setDevice caused.
    const int opened = callCount("OpenStream");
    listener.setDevice(requested);
    QCOMPARE(listener.currentDevice, current);
    QCOMPARE(callCount("OpenStream") - opened, reopens);
    // All three devices are inputs, so position and library index agree and can be compared
    // directly.
    if (reopens)
        QCOMPARE(state().lastInput.device, current);
}

void TestListener::failedOpenHoldsNoStream()
{
    state().openResult = paDeviceUnavailable;
    Listener listener;
    bool started = true;
    const QByteArray errors = captured(STDERR_FILENO, [&] { started = listener.start(); });
    QVERIFY(!started);
    QCOMPARE(errors, QByteArray("PortAudio error: Device unavailable\n"));
    QCOMPARE(listener.stream, nullptr);

    // With no stream held, the choice is recorded without another attempt, and the count stays at
    // the one open that failed.
    listener.setDevice(2);
    QCOMPARE(listener.currentDevice, 2);
    QCOMPARE(callCount("OpenStream"), 1);
}

void TestListener::failedStartKeepsTheIdleStream()
{
    state().startResult = paInvalidDevice;
    Listener listener;
    bool started = true;
    const QByteArray errors = captured(STDERR_FILENO, [&] { started = listener.start(); });
    QVERIFY(!started);
    QCOMPARE(errors, QByteArray("PortAudio error: Invalid device\n"));
    // Unlike a failed open, a failed start comes after the stream was opened, so the handle is
    // kept and stop still has to close it.
    QVERIFY(listener.stream);
    listener.stop();
    QCOMPARE(listener.stream, nullptr);
    QVERIFY(!state().streamOpen);
}

void TestListener::failedInitialisationLeavesNoDevices()
{
    state().initializeResult = paNotInitialized;
    // The listener lives and dies inside the capture, so the exact comparison at the end covers
    // its destructor too: one message from the failed initialisation and nothing more. A check
    // that fails in here leaves only the lambda.
    QByteArray errors = captured(STDERR_FILENO, [] {
        Listener listener;
        QVERIFY(listener.devices.isEmpty());
        QVERIFY(!listener.start());
        // An empty list has no position to clamp to, so both calls must pass without opening or
        // printing anything.
        listener.setDevice(0);
        listener.setDevice(5);
        QComboBox box;
        listener.fillDeviceBox(&box);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.itemText(0), "no input device");
        QVERIFY(!box.isEnabled());
    });
    QCOMPARE(callCount("OpenStream"), 0);
    QCOMPARE(errors, QByteArray("PortAudio error: PortAudio not initialized\n"));
}

void TestListener::destructorStopsThenTerminates()
{
    {
        Listener listener;
        QVERIFY(listener.start());
        // Cleared after start, so only the calls of the destructor remain once the scope ends.
        state().calls.clear();
    }
    QCOMPARE(state().calls, (std::vector<std::string>{"StopStream", "CloseStream", "Terminate"}));
}

void TestListener::fillsTheDeviceBox()
{
    Listener listener;
    QComboBox box;
    // activated reports a choice made by the user, so a count of 0 shows that filling the box and
    // selecting the current device is not taken for one.
    QSignalSpy activated(&box, &QComboBox::activated);
    listener.fillDeviceBox(&box);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(0), "USB microphone");
    QCOMPARE(box.itemText(2), "Line in");
    QCOMPARE(box.currentIndex(), 1);
    QVERIFY(box.isEnabled());
    QVERIFY(!box.itemData(0).isValid());
    QCOMPARE(activated.count(), 0);
}

void TestListener::peakIsTheLargestSample_data()
{
    // Comparisons such as less-than are false for NaN. The row below puts it first and last, so a
    // maximum that started from the first sample, or let NaN in later, would miss 0.5.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<std::vector<float>>("block");
    QTest::addColumn<float>("peak");
    QTest::newRow("largest sample") << std::vector<float>{0.1f, 0.25f, -0.9f, 0.2f} << 0.25f;
    QTest::newRow("only negative samples give 0") << std::vector<float>{-0.5f, -0.1f} << 0.0f;
    QTest::newRow("not a number never wins") << std::vector<float>{nan, 0.5f, nan} << 0.5f;
    QTest::newRow("zero frames still emit") << std::vector<float>{} << 0.0f;
}

void TestListener::peakIsTheLargestSample()
{
    QFETCH(std::vector<float>, block);
    QFETCH(float, peak);
    Listener listener;
    QVERIFY(listener.start());
    Receiver receiver;
    connect(&listener, &Listener::audioHeard, &receiver, &Receiver::addAudio);
    // deliver runs on the receiver's own thread, so the automatic connection calls the slot at
    // once and the peak can be read without an event loop.
    QCOMPARE(FakePortAudio::deliver(block.data(), block.size()), int(paContinue));
    QCOMPARE(receiver.peaks, std::vector<float>{peak});
    QCOMPARE(receiver.blocks.front().size(), block.size());
}

void TestListener::blocksCrossToTheGuiThreadIntactAndInOrder()
{
    constexpr int blockCount = 40;
    Listener listener;
    QVERIFY(listener.start());
    Receiver first;
    Receiver second;
    connect(&listener, &Listener::audioHeard, &first, &Receiver::addAudio);
    connect(&listener, &Listener::audioHeard, &second, &Receiver::addAudio);

    // The library's thread reuses one buffer: each block overwrites the last
    // as soon as the callback has returned.
    std::thread audio([] {
        std::vector<float> buffer(2048);
        for (int block = 0; block < blockCount; ++block) {
            // Each block is filled with its own number, so content and order can both be checked:
            // block 7 must hold 2048 samples of 7 and report a peak of 7.
            std::fill(buffer.begin(), buffer.end(), float(block));
            FakePortAudio::deliver(buffer.data(), buffer.size());
        }
        // Spoils the last block as well; otherwise the buffer would still hold 39, just what the
        // final block is expected to contain.
        std::fill(buffer.begin(), buffer.end(), -1.0f);
    });
    // After the join all deliveries are over, but this thread has not run its event loop since, so
    // the queued calls are still waiting.
    audio.join();
    QCOMPARE(first.blocks.size(), size_t(0));   // nothing runs on the audio thread

    // Waiting for the second receiver is enough: it was connected later, so for each block its
    // queued call comes after the first one's.
    QTRY_COMPARE(second.blocks.size(), size_t(blockCount));
    for (const Receiver *receiver : {&first, &second}) {
        QVERIFY(receiver->allOnGuiThread);
        QCOMPARE(receiver->blocks.size(), size_t(blockCount));
        for (int block = 0; block < blockCount; ++block) {
            const std::vector<float> &samples = receiver->blocks[block];
            QCOMPARE(samples.size(), size_t(2048));
            QVERIFY(std::all_of(samples.begin(), samples.end(), [&](float s) { return s == float(block); }));
            QCOMPARE(receiver->peaks[block], float(block));
        }
    }
}

QTEST_MAIN(TestListener)
#include "tst_listener.moc"
