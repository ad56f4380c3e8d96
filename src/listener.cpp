#include "listener.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
constexpr char defaultDeviceName[] = "default";
constexpr char noDeviceText[] = "no input device";
}

Listener::Listener(QObject *parent)
    : QObject(parent)
{
    check(Pa_Initialize());
    const int count = Pa_GetDeviceCount();   // an error code is negative: no devices then
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels <= 0)
            continue;
        const QString name = QString::fromLatin1(info->name ? info->name : "");
        if (name == QLatin1String(defaultDeviceName))
            currentDevice = devices.size();
        devices.append({name, i});
    }
}

Listener::~Listener()
{
    stop();
    check(Pa_Terminate());
}

bool Listener::check(PaError err)
{
    if (err == paNoError)
        return true;
    std::fprintf(stderr, "PortAudio error: %s\n", Pa_GetErrorText(err));
    std::fflush(stderr);
    return false;
}

void Listener::stop()
{
    if (!stream)
        return;
    check(Pa_StopStream(stream));
    check(Pa_CloseStream(stream));
    stream = nullptr;
}

bool Listener::start()
{
    stop();
    if (devices.isEmpty())
        return false;
    PaStreamParameters input{};
    input.device = devices[currentDevice].index;
    input.channelCount = 1;
    input.sampleFormat = paFloat32;
    const PaDeviceInfo *info = Pa_GetDeviceInfo(input.device);
    input.suggestedLatency = info ? info->defaultLowInputLatency : 0;
    input.hostApiSpecificStreamInfo = nullptr;
    if (!check(Pa_OpenStream(&stream, &input, nullptr, sampleRate, framesPerBuffer,
                             paNoFlag, audioCallback, this))) {
        stream = nullptr;
        return false;
    }
    return check(Pa_StartStream(stream));
}

void Listener::setDevice(int index)
{
    if (devices.isEmpty())
        return;
    index = std::clamp(index, 0, int(devices.size()) - 1);
    if (index == currentDevice)
        return;
    currentDevice = index;
    if (stream)
        start();
}

void Listener::fillDeviceBox(QComboBox *box) const
{
    if (devices.isEmpty()) {
        box->addItem(QString::fromLatin1(noDeviceText));
        box->setEnabled(false);
        return;
    }
    for (const InputDevice &device : devices)
        box->addItem(device.name);
    box->setCurrentIndex(currentDevice);
}

int Listener::audioCallback(const void *input, void *, unsigned long frameCount,
                            const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *userData)
{
    auto *listener = static_cast<Listener *>(userData);
    const auto *samples = static_cast<const float *>(input);
    // The library's buffer is valid only during this call, while every receiver
    // on the GUI thread runs later. So the block is copied once, and the copy is
    // owned by an empty call posted to the GUI thread right after the emission:
    // that thread handles its posted events in order, so the copy is released
    // only after every queued addAudio of this block has run (or, if the
    // application quits first, together with the undelivered events).
    std::shared_ptr<float[]> block(new float[frameCount]);
    float peak = 0;
    for (unsigned long i = 0; i < frameCount; ++i) {
        const float sample = samples ? samples[i] : 0.0f;
        block[i] = sample;
        if (sample > peak)   // NaN never compares greater, so it never becomes the peak
            peak = sample;
    }
    emit listener->audioHeard(block.get(), frameCount, float(sampleRate), peak);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [block] {}, Qt::QueuedConnection);
    return paContinue;
}
