// SPDX-License-Identifier: GPL-3.0-or-later
#include "listener.h"

#include "stallwatch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMetaMethod>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr char defaultDeviceName[] = "default";
constexpr char noDeviceText[] = "no input device";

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
    qRegisterMetaType<AudioBlock>();
    connect(stallWatch, &StallWatch::stalled, this, &Listener::loseStream);
    silenceAudioLibraries();
    check(Pa_Initialize());
    listDevices(QString::fromLatin1(defaultDeviceName));
}

Listener::~Listener()
{
    stop();
    check(Pa_Terminate());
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
    if (listening())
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
    if (err == paNoError)
        return true;
    std::fprintf(stderr, "PortAudio error: %s\n", Pa_GetErrorText(err));
    std::fflush(stderr);
    return false;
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
    check(Pa_StopStream(stream));
    check(Pa_CloseStream(stream));
    stream = nullptr;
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

namespace {
// The next format to try after `refusal`, or false when there is none. A
// refused rate moves to the device's own rate, with blocks of the same
// duration; a refused channel count moves to two channels, then to all of
// the device's channels. Anything else the device refuses ends the search.
bool fallBack(StreamFormat &format, PaError refusal, const PaDeviceInfo *info)
{
    constexpr double firstRate = Listener::preferredRate;
    if (!info)
        return false;
    if (refusal == paInvalidSampleRate && format.rate == firstRate
        && info->defaultSampleRate > 0 && info->defaultSampleRate != firstRate) {
        format.rate = info->defaultSampleRate;
        format.frames = std::lround(Listener::preferredFrames * format.rate / firstRate);
        return true;
    }
    if (refusal == paInvalidChannelCount && format.channels < info->maxInputChannels) {
        format.channels = format.channels < 2 ? 2 : info->maxInputChannels;
        return true;
    }
    return false;
}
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
        if (!fallBack(wanted, err, Pa_GetDeviceInfo(device.index)))
            return err;
        err = open(wanted);
    }
    format = wanted;
    check(Pa_SetStreamFinishedCallback(stream, streamFinished));
    blocksInStream = 0;
    err = Pa_StartStream(stream);
    check(err);
    return err;
}

// Runs on the library's thread when a stream ends, also when we stop it: the
// GUI thread is told which stream that was, and judges.
void Listener::streamFinished(void *userData)
{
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

// Closing a stream that still runs discards it, as an abort would.
void Listener::loseStream()
{
    running = false;
    stallWatch->stop();
    check(Pa_CloseStream(stream));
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
    auto *listener = static_cast<Listener *>(userData);
    const auto *samples = static_cast<const float *>(input);
    const int channels = listener->format.channels;
    const float share = 1.0f / float(channels);
    // The library's buffer is valid only during this call, while every receiver
    // on the GUI thread runs later. So the block is copied once, into the
    // implicitly shared list that blockHeard carries: each queued delivery
    // holds the list, so it lives until the last one has run. Receivers of
    // audioHeard see only its data; for them an empty call holding the list
    // is posted right after the emission, and as the GUI thread handles its
    // posted events in order, the copy outlives every queued addAudio of the
    // block (or, if the application quits first, goes with the undelivered
    // events).
    AudioBlock block;
    block.samples.resize(qsizetype(frameCount));
    float *copy = block.samples.data();
    float peak = 0;
    for (unsigned long i = 0; i < frameCount; ++i) {
        float sample = 0;
        if (samples) {
            // Several channels are heard as their mean, so an instrument on
            // any input of the interface reaches the discs.
            for (int c = 0; c < channels; ++c)
                sample += samples[i * channels + c];
            sample *= share;
        }
        copy[i] = sample;
        if (sample > peak)   // NaN never compares greater, so it never becomes the peak
            peak = sample;
    }
    block.sampleRate = float(listener->format.rate);
    block.peak = peak;
    block.stream = listener->streamSerial.load();
    block.index = listener->blocksInStream++;
    block.afterLoss = (statusFlags & paInputOverflow) != 0;
    if (listener->rawReceivers.load() > 0) {
        emit listener->audioHeard(block.samples.constData(), frameCount, block.sampleRate, peak);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [kept = block.samples] {}, Qt::QueuedConnection);
    }
    emit listener->blockHeard(block);
    ++listener->blocksDelivered;
    return paContinue;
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
