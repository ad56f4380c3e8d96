// SPDX-License-Identifier: GPL-3.0-or-later
#include "listener.h"

#include "capture.h"
#include "fakeportaudio.h"
#include "pattern.h"
#include "streamcloser.h"
#include "strobe.h"
#include "tone.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

// Every allocation of the thread that counts passes here: through the
// sanitizers' hook where they own malloc, else through malloc itself, under
// which operator new and the toolkit's containers allocate.
namespace {
// Set only on the audio thread of audioCallbackAllocatesNothing, so what other threads allocate
// meanwhile does not count. Being thread_local with a constant initialiser, it can be read inside
// malloc without running any code that might allocate in turn.
thread_local bool counting = false;
// Only ever grows; nothing sets it back to 0. A test reads it before and after the stretch it
// watches and takes the difference.
std::atomic<int> allocations{0};
}
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizers' allocator interface, whose header GCC does not install.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                        void (*free_hook)(const volatile void *));
namespace {
// Takes the shape the hook requires and ignores both the address and the size: one request is one
// count, however large.
void countAllocation(const volatile void *, size_t)
{
    if (counting)
        ++allocations;
}
// The installer takes its hooks as a pair, so this one does nothing. Releases are not counted in
// either build: only requests for memory fail the allocation test.
void ignoreRelease(const volatile void *) {}
// The initialiser installs the hooks during static initialisation, so they are in place before the
// first test runs and no test has to ask for them.
const int hooked = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);
}
#else
extern "C" {
// The C library's own entry points. The replacements below must forward to these, since a call to
// malloc from within malloc would recurse without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *memory, size_t size);
// Defined in the executable, this takes the place of the C library's malloc for the whole process,
// shared libraries included. The memory still comes from the C library, so its own free, which is
// not replaced, can release it.
void *malloc(size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}
// Needs its own replacement, because the C library's calloc does not pass through the malloc
// above. Forwarding also leaves the zeroing and the check of count times size to the library.
void *calloc(size_t count, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(count, size);
}
// Counts the request even when the block could grow or shrink in place, so a container that
// extends its storage inside the callback is caught whether or not the memory moved.
void *realloc(void *memory, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(memory, size);
}
}
#endif

using FakePortAudio::Attempt;
using FakePortAudio::Device;
using FakePortAudio::callCount;
using FakePortAudio::state;

// The data tables keep each cell in a form that Qt handles through its metatype system; these
// declarations let whole vectors be columns and be fetched back by type.
Q_DECLARE_METATYPE(std::vector<Device>)
Q_DECLARE_METATYPE(std::vector<Attempt>)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {
// The entry named default stands in the middle, so a new Listener begins at position 1 and a move
// to either end shows. All three are inputs, so a position in the listener's list equals the
// library's index here.
const std::vector<Device> threeInputs = {{"USB microphone"}, {"default"}, {"Line in"}};

// Keeps a copy of every block it is given, and the thread it was given on.
class Receiver : public QObject
{
public:
    // The three vectors grow together, one entry for each call, so the same index in each
    // describes the same block.
    std::vector<std::vector<float>> blocks;
    std::vector<float> peaks;
    std::vector<float> rates;
    // Once false it stays false. It is also true when nothing has arrived, so it proves something
    // only together with a check of the number of blocks.
    bool allOnGuiThread = true;

    // Copies the samples, so the record stays valid after the sender reuses its buffer. The class
    // has no slots of its own: connecting by member pointer needs only a QObject, whose thread
    // decides where a queued call runs.
    void addAudio(const float *buffer, unsigned long frames, float sampleRate, float peak)
    {
        blocks.emplace_back(buffer, buffer + frames);
        peaks.push_back(peak);
        rates.push_back(sampleRate);
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
    }
};

// Joins each name with the library's index, not with its place in the list. With Speakers at 0
// skipped, the first entry reads Mic@1, so a mix-up of the two numberings shows in the comparison.
QStringList deviceNames(const Listener &listener)
{
    QStringList names;
    for (const InputDevice &device : listener.devices)
        names << device.name + '@' + QString::number(device.index);
    return names;
}
}

// QtTest runs each private slot as a test, once for each row of the slot of the same name ending
// in _data. The fake library holds the state that the tests share: a test sets its devices and
// results there, lets a Listener act, then reads which calls were made. Devices are read when a
// Listener is built, so a test that needs others must call reset before that.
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
    void blocksCarryTheirStreamAndPlace();
    void opensWhatTheDeviceOffers_data();
    void opensWhatTheDeviceOffers();
    void blocksCarryTheRateAndTheChannelMean_data();
    void blocksCarryTheRateAndTheChannelMean();
    void discTurnsAsFastAtTheDeviceRate_data();
    void discTurnsAsFastAtTheDeviceRate();
    void lostStreamIsNoticedUntilOneRunsAgain();
    void stoppedStreamsAreNotLost();
    void streamWithoutBlocksIsLost_data();
    void streamWithoutBlocksIsLost();
    void relistKeepsTheChoiceByName_data();
    void relistKeepsTheChoiceByName();
    void relistLeavesARunningStreamAlone();
    void relistClosesWhatItHolds_data();
    void relistClosesWhatItHolds();
    void audioCallbackAllocatesNothing_data();
    void audioCallbackAllocatesNothing();
    void fullRingDropsAndSaysSo();
    void hangingCloseHoldsNothingUp();
};

// QtTest calls this before each test and before each row of a data table. Expectations such as one
// OpenStream call in all depend on that fresh start.
void TestListener::init()
{
    FakePortAudio::reset(threeInputs);
}

// The column current is a position in the filtered list. In the first row the default device has
// library index 2, but with Speakers left out it stands at position 1.
void TestListener::listsInputDevices_data()
{
    QTest::addColumn<std::vector<Device>>("library");
    QTest::addColumn<QStringList>("expected");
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
    // The literal is split after the escape because a hexadecimal escape takes in every hex digit
    // that follows: written in one piece, the final e would become part of the number.
    QTest::newRow("names are Latin-1")
        << std::vector<Device>{{"Entr\xe9" "e", 1}} << QStringList{QString::fromUtf8("Entr\u00e9e@0")} << 0;
}

// Building a Listener is enough to fill the list and make the choice; the last two checks hold it
// to opening no stream before start is called.
void TestListener::listsInputDevices()
{
    QFETCH(std::vector<Device>, library);
    QFETCH(QStringList, expected);
    QFETCH(int, current);
    FakePortAudio::reset(library);
    Listener listener;
    QCOMPARE(deviceNames(listener), expected);
    QCOMPARE(listener.currentDevice, current);
    QCOMPARE(listener.stream, nullptr);
    QCOMPARE(callCount("OpenStream"), 0);
}

// Speakers takes library index 0, so the microphone is position 0 in the list but device 1 to the
// library. The expected 1 shows that the index is passed on, not the position.
void TestListener::opensTheFixedStreamFormat()
{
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
    // The record was cleared just before, so the comparison covers the restart alone. Order
    // matters: a device that allows one stream at a time would refuse the new one while the old is
    // still open.
    QVERIFY(listener.start());
    QCOMPARE(state().calls, (std::vector<std::string>{"StopStream", "CloseStream", "OpenStream", "StartStream"}));
}

// Position 1 is current at the start and the valid range is 0 to 2, so -3 becomes 0 and 99 becomes
// 2. The column reopens counts the OpenStream calls that setDevice itself causes.
void TestListener::setDeviceClampsAndReopens_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("current");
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
    // Taken after start, which already made a call of its own in the started rows; only the
    // difference belongs to setDevice.
    const int opened = callCount("OpenStream");
    listener.setDevice(requested);
    QCOMPARE(listener.currentDevice, current);
    QCOMPARE(callCount("OpenStream") - opened, reopens);
    if (reopens)
        QCOMPARE(state().lastInput.device, current);
}

// An unavailable device is tried once and not again with another rate or channel count, unlike the
// refusals in opensWhatTheDeviceOffers. The single error line and the single OpenStream call both
// depend on that.
void TestListener::failedOpenHoldsNoStream()
{
    state().openResult = paDeviceUnavailable;
    Listener listener;
    // Begins as true, so the check below passes only if start really ran and returned false.
    bool started = true;
    const QByteArray errors = captured(STDERR_FILENO, [&] { started = listener.start(); });
    QVERIFY(!started);
    QCOMPARE(errors, QByteArray("PortAudio error: Device unavailable\n"));
    QCOMPARE(listener.stream, nullptr);

    // With no stream held, a new choice is recorded without an attempt to open it, so the count of
    // opens stays at 1.
    listener.setDevice(2);
    QCOMPARE(listener.currentDevice, 2);
    QCOMPARE(callCount("OpenStream"), 1);
}

// Here the open succeeds and only the start fails, so the library does hold a stream. The listener
// must keep its pointer, or stop would have nothing to close and the stream would leak.
void TestListener::failedStartKeepsTheIdleStream()
{
    state().startResult = paInvalidDevice;
    Listener listener;
    bool started = true;
    const QByteArray errors = captured(STDERR_FILENO, [&] { started = listener.start(); });
    QVERIFY(!started);
    QCOMPARE(errors, QByteArray("PortAudio error: Invalid device\n"));
    QVERIFY(listener.stream);
    listener.stop();
    QCOMPARE(listener.stream, nullptr);
    QVERIFY(!state().streamOpen);
}

// After a failed initialisation the list is empty, so setDevice has no valid position to clamp to,
// and both 0 and 5 must pass without effect. The error is told once, at construction; the later
// calls add no line to it.
void TestListener::failedInitialisationLeavesNoDevices()
{
    state().initializeResult = paNotInitialized;
    QByteArray errors = captured(STDERR_FILENO, [] {
        Listener listener;
        QVERIFY(listener.devices.isEmpty());
        QVERIFY(!listener.start());
        listener.setDevice(0);
        listener.setDevice(5);
        QComboBox box;
        listener.fillDeviceBox(&box);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.itemText(0), "no input device");
    });
    QCOMPARE(callCount("OpenStream"), 0);
    QCOMPARE(errors, QByteArray("PortAudio error: PortAudio not initialized\n"));
}

// The inner block ends the listener's life while the record can still be read. Terminate has to
// come last, once the stream is closed.
void TestListener::destructorStopsThenTerminates()
{
    {
        Listener listener;
        QVERIFY(listener.start());
        state().calls.clear();
    }
    QCOMPARE(state().calls, (std::vector<std::string>{"StopStream", "CloseStream", "Terminate"}));
}

void TestListener::fillsTheDeviceBox()
{
    Listener listener;
    QComboBox box;
    // Qt emits activated when the user picks an entry, not when code sets the index. The spy makes
    // sure that filling the box is not taken for a choice, which would reopen a device.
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

// The peak is the largest signed sample with 0 as its floor, not the largest magnitude: in the
// first row -0.9 loses to 0.25. A comparison with not a number is false, so such a sample never
// replaces the peak.
void TestListener::peakIsTheLargestSample_data()
{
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
    // Delivered on the receiver's own thread, the block has arrived by the time the call returns,
    // so the checks need no event loop. The result paContinue is what keeps a PortAudio stream
    // running.
    QCOMPARE(FakePortAudio::deliver(block.data(), block.size()), int(paContinue));
    QCOMPARE(receiver.peaks, std::vector<float>{peak});
    QCOMPARE(receiver.blocks.front().size(), block.size());
}

void TestListener::blocksCrossToTheGuiThreadIntactAndInOrder()
{
    // All 40 blocks arrive while this thread waits in join, so the queue between the threads must
    // hold them all: 40 times 2048 frames at 22050 Hz is about 3.7 s. A smaller queue would fail
    // this test.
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
            std::fill(buffer.begin(), buffer.end(), float(block));
            FakePortAudio::deliver(buffer.data(), buffer.size());
        }
        // A receiver that was handed the buffer itself, not a copy, would now find -1 where its
        // block number should be.
        std::fill(buffer.begin(), buffer.end(), -1.0f);
    });
    // Joining first settles the order: the audio thread is done, yet this thread's event loop has
    // not turned, so a block already received could only have been handed over on the audio
    // thread.
    audio.join();
    QCOMPARE(first.blocks.size(), size_t(0));   // nothing runs on the audio thread

    // Waits on the second receiver because slots run in the order they were connected: when it has
    // the last block, the first has it too.
    QTRY_COMPARE(second.blocks.size(), size_t(blockCount));
    for (const Receiver *receiver : {&first, &second}) {
        QVERIFY(receiver->allOnGuiThread);
        QCOMPARE(receiver->blocks.size(), size_t(blockCount));
        for (int block = 0; block < blockCount; ++block) {
            const std::vector<float> &samples = receiver->blocks[block];
            QCOMPARE(samples.size(), size_t(2048));
            QVERIFY(std::all_of(samples.begin(), samples.end(), [&](float s) { return s == float(block); }));
            QCOMPARE(receiver->peaks[block], float(block));
            QCOMPARE(receiver->rates[block], 22050.0f);
        }
    }
}

// What the receiver needs to drop blocks of an earlier input and to notice a
// lost one: each block's stream, its place in it, and the library's flag.
void TestListener::blocksCarryTheirStreamAndPlace()
{
    // The serial is read after start, as each new stream gets a higher one. The three blocks
    // before the restart must carry this number, the fourth the new one.
    Listener listener;
    QVERIFY(listener.start());
    const int first = listener.serial();
    std::vector<AudioBlock> heard;
    connect(&listener, &Listener::blockHeard, this, [&](const AudioBlock &block) { heard.push_back(block); });
    const std::vector<float> samples(64, 0.25f);
    std::thread audio([&] {
        // Only the middle block carries the overflow flag, and only that block may be marked
        // afterLoss. The mark must not stick to the one after it.
        for (PaStreamCallbackFlags flags : {0ul, paInputOverflow, 0ul})
            FakePortAudio::deliver(samples.data(), samples.size(), flags);
    });
    audio.join();
    QTRY_COMPARE(heard.size(), size_t(3));
    QVERIFY(listener.start());
    QVERIFY(listener.serial() > first);
    FakePortAudio::deliver(samples.data(), samples.size());
    QTRY_COMPARE(heard.size(), size_t(4));
    const std::vector<int> streams = {heard[0].stream, heard[1].stream, heard[2].stream, heard[3].stream};
    QCOMPARE(streams, (std::vector<int>{first, first, first, listener.serial()}));
    const std::vector<quint64> places = {heard[0].index, heard[1].index, heard[2].index, heard[3].index};
    // The place counts within one stream, so it begins again at 0 after the restart. A gap in it
    // can be read as a loss only between blocks of the same stream.
    QCOMPARE(places, (std::vector<quint64>{0, 1, 2, 0}));
    const std::vector<bool> losses = {heard[0].afterLoss, heard[1].afterLoss, heard[2].afterLoss, heard[3].afterLoss};
    QCOMPARE(losses, (std::vector<bool>{false, true, false, false}));
    QCOMPARE(heard[0].samples, QList<float>(64, 0.25f));
    QCOMPARE(heard[0].peak, 0.25f);
}

// An attempt lists device, channels, rate and frames in a block. A Device ends with the rates and
// the channel counts it accepts, an empty list accepting anything. The listener first changes what
// was refused: channels go from 1 to 2 to all the device has, and the rate goes to the device's
// own.
void TestListener::opensWhatTheDeviceOffers_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<std::vector<Attempt>>("attempts");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<QString>("notice");
    const QByteArray badRate = "PortAudio error: Invalid sample rate\n";
    const QByteArray badChannels = "PortAudio error: Invalid number of channels\n";
    QTest::newRow("takes 22050 Hz mono when offered")
        << Device{"Mic", 2, 0.01, 48000}
        << std::vector<Attempt>{{0, 1, 22050, 2048}} << QByteArray() << QString();
    // The block keeps its length in time, not in frames: 2048 times 48000 / 22050 is 4458.2, which
    // gives 4458 frames, again about 93 ms.
    QTest::newRow("a refused rate moves to the device's rate with blocks as long")
        << Device{"Mic", 1, 0.01, 48000, {48000}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}, {0, 1, 48000, 4458}} << badRate << QString();
    QTest::newRow("44100 Hz takes blocks of 4096")
        << Device{"Mic", 1, 0.01, 44100, {44100}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}, {0, 1, 44100, 4096}} << badRate << QString();
    QTest::newRow("a refused mono moves to two channels")
        << Device{"Mic", 2, 0.01, 48000, {}, {2}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}, {0, 2, 22050, 2048}} << badChannels << QString();
    QTest::newRow("a refused pair moves to every channel")
        << Device{"Interface", 4, 0.01, 48000, {}, {4}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}, {0, 2, 22050, 2048}, {0, 4, 22050, 2048}}
        << badChannels + badChannels << QString();
    QTest::newRow("refusing both moves channels, then rate")
        << Device{"hw:1,0", 2, 0.01, 48000, {48000}, {2}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}, {0, 2, 22050, 2048}, {0, 2, 48000, 4458}}
        << badChannels + badRate << QString();
    // The device accepts 96000 Hz alone, a rate that is never tried. With two channels in all, the
    // pair is already every channel, so no third count follows. The notice quotes the last
    // refusal.
    QTest::newRow("refusing everything leaves a notice")
        << Device{"hw:1,0", 2, 0.01, 48000, {96000}, {2}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}, {0, 2, 22050, 2048}, {0, 2, 48000, 4458}}
        << badChannels + badRate + badRate
        << "Cannot listen to \"hw:1,0\": Invalid sample rate. Choose another input.";
    QTest::newRow("a mono device refusing mono has nothing else to try")
        << Device{"Odd", 1, 0.01, 22050, {}, {2}}
        << std::vector<Attempt>{{0, 1, 22050, 2048}} << badChannels
        << "Cannot listen to \"Odd\": Invalid number of channels. Choose another input.";
}

// The notice decides the other expectations: an empty one means that the stream was opened and
// started and no signal was sent; otherwise there is exactly one signal, no stream and no call to
// start.
void TestListener::opensWhatTheDeviceOffers()
{
    QFETCH(Device, device);
    QFETCH(std::vector<Attempt>, attempts);
    QFETCH(QByteArray, errors);
    QFETCH(QString, notice);
    FakePortAudio::reset({device});
    Listener listener;
    QSignalSpy notices(&listener, &Listener::noticeChanged);
    bool started = false;
    QCOMPARE(captured(STDERR_FILENO, [&] { started = listener.start(); }), errors);
    QCOMPARE(state().attempts, attempts);
    QCOMPARE(listener.notice, notice);
    QCOMPARE(notices.count(), notice.isEmpty() ? 0 : 1);
    QCOMPARE(started, notice.isEmpty());
    QCOMPARE(listener.listening(), started);
    QCOMPARE(bool(listener.stream), started);
    QCOMPARE(callCount("StartStream"), started ? 1 : 0);
}

// Frames are interleaved, one sample for each channel in turn. In the second row the pairs average
// to 0.25, -0.125, 0.25 and 0. The peak is taken after averaging, so the raw 1.0 in the last pair
// does not count.
void TestListener::blocksCarryTheRateAndTheChannelMean_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<std::vector<float>>("frames");
    QTest::addColumn<float>("rate");
    QTest::addColumn<std::vector<float>>("heard");
    QTest::addColumn<float>("peak");
    QTest::newRow("mono at 22050 Hz as it comes")
        << Device{"Mic"} << std::vector<float>{0.5f, -0.25f, 0.125f} << 22050.0f
        << std::vector<float>{0.5f, -0.25f, 0.125f} << 0.5f;
    QTest::newRow("two channels at 48000 Hz as their mean")
        << Device{"hw:1,0", 2, 0.01, 48000, {48000}, {2}}
        << std::vector<float>{0.5f, 0.0f, 0.0f, -0.25f, 0.25f, 0.25f, 1.0f, -1.0f} << 48000.0f
        << std::vector<float>{0.25f, -0.125f, 0.25f, 0.0f} << 0.25f;
    QTest::newRow("four channels: a signal on any one input is heard")
        << Device{"Interface", 4, 0.01, 44100, {}, {4}}
        << std::vector<float>{0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, -0.8f} << 22050.0f
        << std::vector<float>{0.2f, -0.2f} << 0.2f;
}

void TestListener::blocksCarryTheRateAndTheChannelMean()
{
    QFETCH(Device, device);
    QFETCH(std::vector<float>, frames);
    QFETCH(float, rate);
    QFETCH(std::vector<float>, heard);
    QFETCH(float, peak);
    FakePortAudio::reset({device});
    Listener listener;
    captured(STDERR_FILENO, [&] { QVERIFY(listener.start()); });
    Receiver receiver;
    connect(&listener, &Listener::audioHeard, &receiver, &Receiver::addAudio);
    // The length is in frames, not in samples. The mean has one value for each frame, so the size
    // of heard gives it: 8 samples on two channels are 4 frames.
    FakePortAudio::deliver(frames.data(), heard.size());
    QCOMPARE(receiver.blocks, std::vector<std::vector<float>>{heard});
    QCOMPARE(receiver.rates, std::vector<float>{rate});
    QCOMPARE(receiver.peaks, std::vector<float>{peak});
}

void TestListener::discTurnsAsFastAtTheDeviceRate_data()
{
    QTest::addColumn<Device>("device");
    QTest::newRow("22050 Hz") << Device{"Mic"};
    QTest::newRow("48000 Hz") << Device{"hw:1,0", 1, 0.01, 48000, {48000}};
    QTest::newRow("44100 Hz, two channels") << Device{"hw:2,0", 2, 0.01, 44100, {44100}, {2}};
}

// 441 Hz heard by an A4 disc turns it clockwise once a second, whatever rate
// and channels the device was opened with.
void TestListener::discTurnsAsFastAtTheDeviceRate()
{
    QFETCH(Device, device);
    FakePortAudio::reset({device});
    Listener listener;
    captured(STDERR_FILENO, [&] { QVERIFY(listener.start()); });
    // The last attempt is the one the device accepted, so it gives the rate, channels and block
    // length that the tone must be made in.
    const StreamFormat opened = state().attempts.empty() ? StreamFormat{} : StreamFormat{
        state().attempts.back().rate, state().attempts.back().channels, state().attempts.back().frames};
    Strobe disc;
    disc.setContrast(0.5f);
    disc.show();
    connect(&listener, &Listener::audioHeard, &disc, &Strobe::addAudio);

    constexpr int blocks = 20;
    Tone tone(441, {0.5}, opened.rate, opened.frames);
    // One block of interleaved frames, zeroed. The loop writes only channel 0 of each frame, so
    // with two channels the disc hears the tone at half its height, which must not change its
    // speed.
    std::vector<float> buffer(opened.frames * opened.channels);   // the tone on the first channel only
    double turns = 0;
    double last = 0;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<float> &block = tone.next();
        for (unsigned long i = 0; i < opened.frames; ++i)
            buffer[i * opened.channels] = block[i];
        FakePortAudio::deliver(buffer.data(), opened.frames);
        QCoreApplication::processEvents();
        const double position = patternPosition(disc);
        // The first block only gives the starting position, so 20 blocks make 19 steps. At 22050
        // Hz these last 19 times 2048 / 22050, about 1.76 s, in which the disc should make about
        // -1.76 turns.
        if (b > 0)
            turns += sectorsMoved(last, position) / Strobe::sectorCount;
        last = position;
    }
    // Clockwise is the way of falling sector numbers.
    const double turnsPerSecond = turns / ((blocks - 1) * opened.frames / opened.rate);
    // The expected speed is -1, so adding 1 leaves the error, which may be up to one hundredth of
    // a turn per second.
    QVERIFY2(std::abs(turnsPerSecond + 1) < 0.01, qPrintable(QString::number(turnsPerSecond)));
}

void TestListener::lostStreamIsNoticedUntilOneRunsAgain()
{
    Listener listener;
    QVERIFY(listener.start());
    QSignalSpy notices(&listener, &Listener::noticeChanged);
    state().calls.clear();
    FakePortAudio::finishByItself();
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(listener.notice, "Lost the input \"default\". Choose it again once it is back.");
    QVERIFY(!listener.listening());
    QCOMPARE(listener.stream, nullptr);
    // No StopStream is expected: the stream has already ended by itself and only has to be closed.
    QCOMPARE(state().calls, std::vector<std::string>{"CloseStream"});

    // Choosing the same entry again opens it, and the notice goes.
    listener.listenTo(1);
    // Position 1 was still the current device, for which setDevice does nothing; listenTo opens it
    // all the same.
    QVERIFY(listener.listening());
    QCOMPARE(listener.notice, QString());
    // The first signal told of the loss, the second of the notice being cleared.
    QCOMPARE(notices.count(), 2);
    QCOMPARE(state().lastInput.device, 1);
}

// Every stop also ends the stream in the library's eyes; none of them is a loss,
// not even when the end of an older stream is told after a new one started.
void TestListener::stoppedStreamsAreNotLost()
{
    // Two starts and a change of device leave two ended streams behind a running one. The waits
    // turn the event loop, so that a late report of an old stream's end would arrive and be
    // caught.
    Listener listener;
    QSignalSpy notices(&listener, &Listener::noticeChanged);
    QVERIFY(listener.start());
    QVERIFY(listener.start());
    listener.setDevice(0);
    QTest::qWait(50);
    QVERIFY(listener.listening());
    listener.stop();
    QTest::qWait(50);
    QCOMPARE(notices.count(), 0);
    QCOMPARE(listener.notice, QString());
}

void TestListener::streamWithoutBlocksIsLost_data()
{
    QTest::addColumn<bool>("startsCalling");
    QTest::addColumn<bool>("silenceFlows");
    QTest::addColumn<int>("lostAfter");   // ms, 0 for never
    QTest::newRow("a stream that stops calling back") << true << false << 400;
    QTest::newRow("a stream that never calls back: given longer to start") << false << false << 1200;
    QTest::newRow("silence is still a stream") << true << true << 0;
}

// A while without a block (here 400 ms, two seconds in the program), three
// times as long before the first; the stand-in's stream never calls back
// unless a test delivers.
void TestListener::streamWithoutBlocksIsLost()
{
    QFETCH(bool, startsCalling);
    QFETCH(bool, silenceFlows);
    QFETCH(int, lostAfter);
    Listener listener;
    // Set before start, so that the stream is watched with the short limit from its beginning.
    // Three times 400 gives the 1200 ms allowed before a first block.
    listener.setStallLimit(400);
    QVERIFY(listener.start());
    QSignalSpy notices(&listener, &Listener::noticeChanged);
    state().calls.clear();
    const std::vector<float> silence(2048, 0.0f);
    if (startsCalling) {
        FakePortAudio::deliver(silence.data(), silence.size());
        QTest::qWait(60);   // the stall watch looks every 50 ms
    }
    QElapsedTimer clock;
    clock.start();
    // Gives 100 ms of slack below the expected time: 300 ms for the row that stops calling back,
    // 1100 for the others. In that first row the block came about 60 ms before the clock started,
    // so the loss is due from about 340 on.
    const int notBefore = (lostAfter ? lostAfter : 1200) - 100;
    while (clock.elapsed() < notBefore) {
        if (silenceFlows)
            FakePortAudio::deliver(silence.data(), silence.size());
        QTest::qWait(20);
    }
    QCOMPARE(notices.count(), 0);   // not before its time
    // Ends as soon as a notice comes. The silent row never gets one and runs the full 1900 ms,
    // more than four stall limits, with a block about every 20 ms.
    while (clock.elapsed() < notBefore + 800 && notices.isEmpty()) {
        if (silenceFlows)
            FakePortAudio::deliver(silence.data(), silence.size());
        QTest::qWait(20);
    }
    const bool lost = lostAfter > 0;
    QCOMPARE(notices.count(), lost ? 1 : 0);
    QCOMPARE(listener.listening(), !lost);
    if (!lost)
        return;
    QCOMPARE(listener.notice, "Lost the input \"default\". Choose it again once it is back.");
    QCOMPARE(listener.stream, nullptr);
    QCOMPARE(state().calls, std::vector<std::string>{"CloseStream"});

    // Choosing it again opens it, and the notice goes.
    listener.listenTo(1);
    QVERIFY(listener.listening());
    QCOMPARE(listener.notice, QString());
}

void TestListener::relistKeepsTheChoiceByName_data()
{
    QTest::addColumn<std::vector<Device>>("later");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the chosen device moved")
        << std::vector<Device>{{"Speakers", 0}, {"Line in"}, {"USB microphone"}, {"default"}} << "Line in";
    QTest::newRow("the chosen device is gone: default")
        << std::vector<Device>{{"default"}, {"USB microphone"}} << "default";
    QTest::newRow("no default either: the first")
        << std::vector<Device>{{"USB microphone"}, {"HDMI"}} << "USB microphone";
}

// PortAudio draws up its device list when it is initialised, so a fresh list takes Terminate and
// Initialize. The old position means nothing in the new list: Line in moves from position 2 to
// position 1, as Speakers is skipped.
void TestListener::relistKeepsTheChoiceByName()
{
    QFETCH(std::vector<Device>, later);
    QFETCH(QString, chosen);
    Listener listener;
    listener.setDevice(2);   // "Line in", without a stream
    state().devices = later;
    state().calls.clear();
    QVERIFY(listener.relist());
    QCOMPARE(state().calls, (std::vector<std::string>{"Terminate", "Initialize"}));
    QCOMPARE(listener.devices.size(), qsizetype(std::count_if(later.begin(), later.end(),
                                                              [](const Device &d) { return d.inputChannels > 0; })));
    QCOMPARE(listener.devices[listener.currentDevice].name, chosen);
}

// Terminating the library would end the running stream, so relist declines by returning false and
// makes no call at all. The newly added device stays out of the list, which keeps its three
// entries.
void TestListener::relistLeavesARunningStreamAlone()
{
    Listener listener;
    QVERIFY(listener.start());
    state().devices.push_back({"USB interface"});
    state().calls.clear();
    QVERIFY(!listener.relist());
    QVERIFY(state().calls.empty());
    QCOMPARE(listener.devices.size(), 3);
    QVERIFY(listener.listening());
}

void TestListener::relistClosesWhatItHolds_data()
{
    QTest::addColumn<PaError>("startResult");
    QTest::addColumn<bool>("lostFirst");
    QTest::addColumn<std::vector<std::string>>("calls");
    const std::vector<std::string> restart = {"Terminate", "Initialize"};
    QTest::newRow("an idle stream after a failed start is closed first")
        << PaError(paInvalidDevice) << false
        << std::vector<std::string>{"StopStream", "CloseStream", "Terminate", "Initialize"};
    QTest::newRow("a lost stream is already closed") << PaError(paNoError) << true << restart;
}

// The library must hold no stream when it is terminated.
void TestListener::relistClosesWhatItHolds()
{
    QFETCH(PaError, startResult);
    QFETCH(bool, lostFirst);
    QFETCH(std::vector<std::string>, calls);
    state().startResult = startResult;
    Listener listener;
    // The result is left unchecked because the start fails in one row and succeeds in the other.
    // Capturing keeps the expected error out of the test's own output.
    captured(STDERR_FILENO, [&] { listener.start(); });
    if (lostFirst) {
        FakePortAudio::finishByItself();
        // The loss is handled in the event loop, so the notice is awaited before the record is
        // cleared; otherwise the close of the lost stream would be counted among relist's calls.
        QTRY_VERIFY(!listener.notice.isEmpty());
    }
    state().calls.clear();
    QVERIFY(listener.relist());
    QCOMPARE(state().calls, calls);
    QVERIFY(!state().streamOpen);
    QCOMPARE(listener.stream, nullptr);
}

void TestListener::audioCallbackAllocatesNothing_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<int>("blocks");
    QTest::newRow("mono, as the ring holds") << Device{"Mic"} << 20;
    QTest::newRow("two channels") << Device{"hw:1,0", 2, 0.01, 22050, {}, {2}} << 20;
    QTest::newRow("more than the ring holds: the rest dropped") << Device{"Mic"} << 200;
}

// The program's own path: no receiver of audioHeard, the blocks reaching the
// GUI thread through blockHeard.
void TestListener::audioCallbackAllocatesNothing()
{
    QFETCH(Device, device);
    QFETCH(int, blocks);
    FakePortAudio::reset({device});
    Listener listener;
    captured(STDERR_FILENO, [&] { QVERIFY(listener.start()); });
    int heard = 0;
    connect(&listener, &Listener::blockHeard, this, [&] { ++heard; });
    // Built before counting begins, and holding 2048 frames of interleaved samples: 4096 values
    // for two channels.
    const std::vector<float> buffer(2048 * size_t(device.inputChannels), 0.25f);
    // A negative start cannot be mistaken for a count, so the test fails if the thread never
    // stored its result.
    int counted = -1;
    std::thread audio([&] {
        counting = true;
        // Only the deliveries lie between this reading and the next. The fake's own deliver runs
        // on the counting thread too, so it must not allocate either.
        const int before = allocations;
        for (int b = 0; b < blocks; ++b)
            FakePortAudio::deliver(buffer.data(), 2048);
        counted = allocations - before;
        counting = false;
    });
    audio.join();
    QCOMPARE(counted, 0);
    // Rules out an empty success: a callback that did nothing would allocate nothing as well.
    QTRY_VERIFY(heard > 0);
}

// The GUI thread falls behind by far more than the ring holds: what fits is
// kept, in order, the rest dropped and counted, and the next block says so.
void TestListener::fullRingDropsAndSaysSo()
{
    constexpr int delivered = 200;   // 18.6 s of 2048-frame blocks at 22050 Hz
    Listener listener;
    QVERIFY(listener.start());
    std::vector<AudioBlock> heard;
    connect(&listener, &Listener::blockHeard, this, [&](const AudioBlock &block) { heard.push_back(block); });
    const std::vector<float> samples(2048, 0.25f);
    std::thread audio([&] {
        for (int b = 0; b < delivered; ++b)
            FakePortAudio::deliver(samples.data(), samples.size());
    });
    audio.join();
    QTRY_VERIFY(!heard.empty());
    // The queue may be handed over in more than one turn of the event loop; the wait lets the rest
    // arrive before the blocks are counted.
    QTest::qWait(50);
    const int kept = int(heard.size());
    // Two seconds are 2 times 22050 / 2048, or 21.5 blocks, rounded up to 22. Only this lower
    // bound is fixed, so the ring may grow as long as it holds fewer than 200 blocks.
    QVERIFY2(kept >= int(std::ceil(2 * 22050.0 / 2048)), qPrintable(QString::number(kept)));   // two seconds at least
    QVERIFY(kept < delivered);
    QCOMPARE(int(listener.droppedBlocks()), delivered - kept);
    // Places 0 to kept - 1 without a gap show that the newest blocks are dropped and the oldest
    // kept. None is marked, because the loss lies after them.
    for (int b = 0; b < kept; ++b) {
        QCOMPARE(heard[b].index, quint64(b));
        QVERIFY(!heard[b].afterLoss);
    }
    // The queue has been emptied, so this block fits. Dropped blocks take a place too: it is
    // number 200, and the jump from kept - 1 shows how much is missing.
    FakePortAudio::deliver(samples.data(), samples.size());
    QTRY_COMPARE(int(heard.size()), kept + 1);
    QVERIFY(heard.back().afterLoss);
    QCOMPARE(heard.back().index, quint64(delivered));
    QCOMPARE(heard.back().samples, QList<float>(2048, 0.25f));
}

// A stalled server holds the close of the stream it stalls: the window still
// says so at once, takes up another input, and lets the listener go,
// without terminating the library under the hanging close.
void TestListener::hangingCloseHoldsNothingUp()
{
    // The clock and both times are declared outside the inner block, because the second time
    // includes the destructor that runs at its end.
    QElapsedTimer clock;
    qint64 noticed = 0;
    qint64 destroyed = 0;
    {
        Listener listener;
        listener.setStallLimit(200);
        QVERIFY(listener.start());
        // One block ends the longer wait that applies before the first, so the loss is due after
        // about 200 ms and not 600. The buffer is null, so the callback must also cope without
        // samples.
        FakePortAudio::deliver(nullptr, 64);
        // Applies to the close that the loss brings on, so it has to be set before the stall is
        // noticed.
        FakePortAudio::holdNextClose();
        clock.start();
        QTRY_COMPARE(listener.notice, "Lost the input \"default\". Choose it again once it is back.");
        noticed = clock.restart();
        QVERIFY(!listener.listening());
        listener.listenTo(2);
        QVERIFY(listener.listening());
        QCOMPARE(state().lastInput.device, 2);
        QVERIFY(!listener.relist());   // the library cannot start afresh under the close
        // Started again as the last step, so that only the listener's destruction is timed.
        clock.restart();
    }
    destroyed = clock.elapsed();
    QCOMPARE(callCount("Terminate"), 0);
    FakePortAudio::releaseClose();
    // The closer is shared and outlives the listener, so a close can still be under way here. It
    // must finish before the calls are counted: one close for the stalled stream, one for the
    // stream opened on device 2.
    QVERIFY(StreamCloser::shared().waitIdle(5000));
    QCOMPARE(callCount("CloseStream"), 2);
    // The stall limit and a close's grace, with room for a loaded machine.
    QVERIFY2(noticed < 1000, qPrintable(QString::number(noticed)));
    // The hanging close was released only after this time was taken, so a destructor that waited
    // for it would never have returned.
    QVERIFY2(destroyed < 1000, qPrintable(QString::number(destroyed)));
}

// Supplies a main with a widgets application, which the combo boxes and the strobe need. Its
// thread is the one that Receiver compares against.
QTEST_MAIN(TestListener)
#include "tst_listener.moc"
