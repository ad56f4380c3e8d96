// SPDX-License-Identifier: GPL-3.0-or-later
#include "listener.h"

#include "blockring.h"
#include "livelisteners.h"
#include "portaudioerror.h"
#include "stallwatch.h"
#include "streamcloser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
constexpr char defaultDeviceName[] = "default";
constexpr char noDeviceText[] = "no input device";
constexpr double ringSeconds = 3;   // of blocks the GUI thread may fall behind before one is dropped
constexpr int fewestSlots = 8;

void ignoreAlsa(const char *, int, const char *, int, const char *, ...) {}
void ignoreJack(const char *) {}

// ALSA and JACK print their own complaints while PortAudio probes devices that
// are absent (no card 0, no JACK server). They say nothing the musician can act
// on, and the window tells what matters, so they are silenced for the whole run.
void silenceAudioLibraries()
{
    snd_lib_error_set_handler(ignoreAlsa);
    jack_set_error_function(ignoreJack);
    jack_set_info_function(ignoreJack);
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString cannotListenNotice(const QString &name, PaError err)
{
    return QStringLiteral("Cannot listen to %1: %2. Choose another input.")
        .arg(quoted(name), QString::fromLatin1(Pa_GetErrorText(err)));
}

QString lostNotice(const QString &name)
{
    return QStringLiteral("Lost the input %1. Choose it again once it is back.").arg(quoted(name));
}
}

Listener::Listener(QObject *parent)
    : QObject(parent)
    , stallWatch(new StallWatch(blocksDelivered, this))
{
    LiveListeners::arrive(this);
    qRegisterMetaType<AudioBlock>();
    connect(stallWatch, &StallWatch::stalled, this, &Listener::loseStream);
    // The callback only counts its blocks on an eventfd, which is one
    // non-blocking write, neither a lock nor an allocation; the GUI thread
    // wakes at once to take them, where a timer polling the ring would add
    // up to its period to every block's way.
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wake = new QSocketNotifier(qintptr(wakeFd), QSocketNotifier::Read, this);
    connect(wake, &QSocketNotifier::activated, this, &Listener::takeBlocks);
    silenceAudioLibraries();
    check(Pa_Initialize());
    listDevices(QString::fromLatin1(defaultDeviceName));
}

// A close still hanging on a stalled server keeps the library: terminating
// it would wait for that close. The process's end lets it go.
Listener::~Listener()
{
    stop();
    if (StreamCloser::shared().idle())
        check(Pa_Terminate());
    else
        StreamCloser::shared().terminateLater();
    LiveListeners::leave(this);
    delete wake;
    ::close(wakeFd);
}

// The chosen device is the last one named `preferred`, else the last named
// "default", else the first.
void Listener::listDevices(const QString &preferred)
{
    devices.clear();
    int preferredAt = -1;
    int defaultAt = -1;
    const int count = Pa_GetDeviceCount();   // an error code is negative: no devices then
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels <= 0)
            continue;
        const QString name = QString::fromLatin1(info->name ? info->name : "");
        if (name == preferred)
            preferredAt = devices.size();
        if (name == QLatin1String(defaultDeviceName))
            defaultAt = devices.size();
        devices.append({name, i});
    }
    currentDevice = preferredAt >= 0 ? preferredAt : std::max(defaultAt, 0);
}

bool Listener::relist()
{
    if (listening() || !StreamCloser::shared().idle())
        return false;
    const QString chosen = devices.isEmpty() ? QString() : devices[currentDevice].name;
    stop();
    // PortAudio reads the devices only when it starts, so it starts again.
    check(Pa_Terminate());
    check(Pa_Initialize());
    listDevices(chosen.isNull() ? QString::fromLatin1(defaultDeviceName) : chosen);
    return true;
}

void Listener::setStallLimit(int milliseconds)
{
    stallWatch->setLimit(milliseconds);
}

bool Listener::check(PaError err)
{
    return PortAudioError::check(err);
}

bool Listener::listening() const
{
    return stream && running;
}

void Listener::stop()
{
    if (!stream)
        return;
    running = false;
    stallWatch->stop();
    StreamCloser::shared().close(stream, true, StreamCloser::stoppedGrace);
    stream = nullptr;
}

unsigned Listener::droppedBlocks() const
{
    return blocks ? blocks->dropped() : 0;
}

PaError Listener::open(const StreamFormat &wanted)
{
    const InputDevice &device = devices[currentDevice];
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device.index);
    PaStreamParameters input{};
    input.device = device.index;
    input.channelCount = wanted.channels;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info ? info->defaultLowInputLatency : 0;
    input.hostApiSpecificStreamInfo = nullptr;
    const PaError err = Pa_OpenStream(&stream, &input, nullptr, wanted.rate, wanted.frames,
                                      paNoFlag, audioCallback, this);
    if (err != paNoError)
        stream = nullptr;
    return err;
}

bool Listener::start()
{
    stop();
    ++streamSerial;
    emit inputChanged(devices.isEmpty() ? QString() : devices[currentDevice].name);
    if (devices.isEmpty()) {
        setNotice(QStringLiteral("No input device found. Connect one, then open the input device box."));
        return false;
    }
    const PaError err = openAndStart();
    if (err != paNoError) {
        setNotice(cannotListenNotice(devices[currentDevice].name, err));
        return false;
    }
    running = true;
    stallWatch->start();
    setNotice(QString());
    return true;
}

// Opens 22050 Hz mono first; only what the device refuses is changed, in the
// order fallBack() gives, and each refusal is reported on its own line.
// Returns the error that ended the attempt, or paNoError once the stream runs.
PaError Listener::openAndStart()
{
    const InputDevice &device = devices[currentDevice];
    StreamFormat wanted;
    PaError err = open(wanted);
    while (!check(err)) {
        if (!wanted.fallBack(err, Pa_GetDeviceInfo(device.index)))
            return err;
        err = open(wanted);
    }
    format = wanted;
    check(Pa_SetStreamFinishedCallback(stream, streamFinished));
    blocksInStream = 0;
    makeRing();
    err = Pa_StartStream(stream);
    check(err);
    return err;
}

// Runs on the library's thread when a stream ends, also when we stop it: the
// GUI thread is told which stream that was, and judges.
void Listener::streamFinished(void *userData)
{
    const LiveListeners::Visit visit(userData);
    if (!visit.alive())
        return;   // its listener is gone
    auto *listener = static_cast<Listener *>(userData);
    const int serial = listener->streamSerial.load();
    QMetaObject::invokeMethod(listener, [listener, serial] { listener->streamEnded(serial); },
                              Qt::QueuedConnection);
}

void Listener::streamEnded(int serial)
{
    if (!listening() || serial != streamSerial.load())
        return;   // stopped on purpose, or an older stream
    loseStream();
}

// The blocks of a stream about to start get a ring of their own, on this
// thread, sized for its blocks.
void Listener::makeRing()
{
    const int slotCount = std::max(fewestSlots, int(std::ceil(ringSeconds * format.rate / double(std::max(format.frames, 1ul)))));
    auto fresh = std::make_unique<BlockRing>(slotCount, format.frames);
    ring.store(fresh.get());
    if (blocks)
        retiredRings.push_back(std::move(blocks));
    blocks = std::move(fresh);
    if (StreamCloser::shared().idle())
        retiredRings.clear();
}

// The lost stream is closed off this thread: a stalled server holds the
// close until it answers, and the window goes on meanwhile.
void Listener::loseStream()
{
    running = false;
    stallWatch->stop();
    StreamCloser::shared().close(stream, false, StreamCloser::lostGrace);
    stream = nullptr;
    ++streamSerial;
    emit inputChanged(QString());
    setNotice(lostNotice(devices[currentDevice].name));
}

void Listener::setNotice(const QString &text)
{
    if (text == notice)
        return;
    notice = text;
    emit noticeChanged(notice);
}

int Listener::clampedDevice(int index) const
{
    return std::clamp(index, 0, int(devices.size()) - 1);
}

void Listener::setDevice(int index)
{
    if (devices.isEmpty())
        return;
    index = clampedDevice(index);
    if (index == currentDevice)
        return;
    currentDevice = index;
    if (stream)
        start();
}

// The musician's choice in the device box: while a stream runs it is the same
// as setDevice; otherwise the choice is opened at once, even when it is the
// device already chosen, so a device that came back can be taken up again.
void Listener::listenTo(int index)
{
    if (listening()) {
        setDevice(index);
        return;
    }
    if (!devices.isEmpty())
        currentDevice = clampedDevice(index);
    start();
}

void Listener::fillDeviceBox(QComboBox *box) const
{
    if (devices.isEmpty()) {
        box->addItem(QString::fromLatin1(noDeviceText));
        return;
    }
    for (const InputDevice &device : devices)
        box->addItem(device.name);
    box->setCurrentIndex(currentDevice);
}

int Listener::audioCallback(const void *input, void *, unsigned long frameCount,
                            const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags statusFlags, void *userData)
{
    const LiveListeners::Visit visit(userData);
    if (!visit.alive())
        return paAbort;   // its listener is gone
    auto *listener = static_cast<Listener *>(userData);
    const auto *samples = static_cast<const float *>(input);
    const float rate = float(listener->format.rate);
    const quint64 index = listener->blocksInStream++;
    BlockRing *ring = listener->ring.load();
    BlockRing::Slot *slot = ring ? ring->claim(frameCount) : nullptr;
    // The library's buffer is valid only during this call. The program's
    // path copies it into a slot of the ring, allocated before the stream
    // started, which the GUI thread copies out before it frees the slot.
    // Receivers of audioHeard get a copy of their own, in an implicitly
    // shared list: it is the only allocation here, made only while one is
    // connected. Only its data is emitted, so an empty call holding the
    // list is posted right after the emission; as the GUI thread handles its
    // posted events in order, the copy outlives every queued addAudio of the
    // block (or, if the application quits first, goes with the undelivered
    // events).
    if (listener->rawReceivers.load() > 0) {
        QList<float> copy(qsizetype(frameCount), 0.0f);
        const float peak = listener->format.mixDown(samples, frameCount, copy.data());
        if (slot) {
            std::copy(copy.cbegin(), copy.cend(), slot->samples.begin());
            slot->peak = peak;
        }
        emit listener->audioHeard(copy.constData(), frameCount, rate, peak);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [kept = copy] {}, Qt::QueuedConnection);
    } else if (slot) {
        slot->peak = listener->format.mixDown(samples, frameCount, slot->samples.data());
    }
    if (slot) {
        slot->stream = listener->streamSerial.load();
        slot->index = index;
        slot->afterLoss = ring->takeLoss() || (statusFlags & paInputOverflow) != 0;
        ring->publish(slot);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(listener->wakeFd, &one, sizeof one);
    }
    ++listener->blocksDelivered;
    return paContinue;
}

// Runs on the GUI thread whenever the callback has counted blocks: takes
// every block published so far, in order.
void Listener::takeBlocks()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
    BlockRing *const taking = blocks.get();
    while (taking == blocks.get()) {   // a receiver may open another input
        BlockRing::Slot *slot = taking->oldest();
        if (!slot)
            break;
        const AudioBlock block = slot->block(float(format.rate));
        taking->release(slot);
        emit blockHeard(block);
    }
}

// Connections are made and undone on the GUI thread while the callback may
// run: it learns through this count whether audioHeard has any receiver.
void Listener::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Listener::audioHeard))
        ++rawReceivers;
}

void Listener::disconnectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Listener::audioHeard))
        --rawReceivers;
}
