// SPDX-License-Identifier: GPL-3.0-or-later
#include "referencetone.h"

#include "pi.h"
#include "portaudioerror.h"
#include "stallwatch.h"
#include "streamcloser.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double fallbackRate = 44100;   // for a device that names no rate of its own

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}
}

ReferenceTone::ReferenceTone(QObject *parent)
    : QObject(parent)
    , stallWatch(new StallWatch(requests, this))
{
    connect(stallWatch, &StallWatch::stalled, this, &ReferenceTone::lose);
}

ReferenceTone::~ReferenceTone()
{
    close(StreamCloser::lostGrace);
    if (libraryHeld)
        StreamCloser::shared().terminateLater();
}

void ReferenceTone::setStallLimit(int milliseconds)
{
    stallWatch->setLimit(milliseconds);
}

bool ReferenceTone::play(float hertz)
{
    if (!(hertz > 0) || !std::isfinite(hertz))
        return false;
    if (stream && course.load() != ended) {
        if (!reaches(hertz))
            return false;
        wanted = hertz;
        if (course.exchange(sounding) != ended) {
            if (!asked) {
                // Stopped within the fade: the stream plays on, and is watched again.
                asked = true;
                stallWatch->start();
                notice.clear();
                emit changed();
            }
            return true;
        }
        // It fell silent and ended between the look and the exchange.
    }
    close(StreamCloser::stoppedGrace);   // one that has faded out and ended, but is not closed yet
    wanted = hertz;
    if (!open())
        return false;
    asked = true;
    notice.clear();
    emit changed();
    return true;
}

void ReferenceTone::stop()
{
    if (!asked && notice.isEmpty())
        return;
    asked = false;
    fadeOut();
    stallWatch->stop();
    notice.clear();
    emit changed();
}

void ReferenceTone::fadeOut()
{
    int playing = sounding;
    course.compare_exchange_strong(playing, fadingOut);
}

// A sine at or above half the output's rate would sound as another, lower
// pitch; a tone playing then fades out, and its stream ends.
bool ReferenceTone::reaches(float hertz)
{
    if (double(hertz) < rate / 2)
        return true;
    asked = false;
    fadeOut();
    stallWatch->stop();
    notice = QStringLiteral("Cannot play %1 Hz: the output reaches only %2 Hz.")
                 .arg(QString::number(hertz, 'f', 2), QString::number(rate / 2));
    emit changed();
    return false;
}

// Mono first; a device that will not take one channel gets the sine on two.
bool ReferenceTone::open()
{
    if (!libraryHeld) {
        // PortAudio counts its initialisations: this one is the tone's own,
        // held only while a stream is, so the input can still read the
        // devices afresh by terminating and initialising the library.
        if (!PortAudioError::check(Pa_Initialize())) {
            fail(QStringLiteral("Cannot play the reference tone: the sound system did not start."));
            return false;
        }
        libraryHeld = true;
    }
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo *info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) {
        fail(QStringLiteral("No output device found for the reference tone."));
        return false;
    }
    deviceName = QString::fromLatin1(info->name ? info->name : "");
    rate = info->defaultSampleRate > 0 ? info->defaultSampleRate : fallbackRate;
    if (!reaches(wanted)) {
        close(StreamCloser::stoppedGrace);
        return false;
    }
    phase = 0;
    gain = 0;
    course = sounding;
    PaStreamParameters output{};
    output.device = device;
    output.sampleFormat = paFloat32;
    // A steady tone has no use for a short latency, and a long one rides out a busy machine.
    output.suggestedLatency = info->defaultHighOutputLatency;
    ++streamSerial;
    PaError err = paInvalidChannelCount;
    for (int count : {1, 2}) {
        channels = count;
        output.channelCount = count;
        err = Pa_OpenStream(&stream, nullptr, &output, rate, paFramesPerBufferUnspecified, paNoFlag,
                            audioCallback, this);
        if (err != paInvalidChannelCount)
            break;
        PortAudioError::check(err);
    }
    if (err == paNoError) {
        PortAudioError::check(Pa_SetStreamFinishedCallback(stream, streamFinished));
        err = Pa_StartStream(stream);
    } else {
        stream = nullptr;
    }
    if (!PortAudioError::check(err)) {
        fail(QStringLiteral("Cannot play the reference tone on %1: %2.")
                 .arg(quoted(deviceName), QString::fromLatin1(Pa_GetErrorText(err))));
        return false;
    }
    stallWatch->start();
    return true;
}

// The stream is closed off this thread: a stalled server holds the close
// until it answers. The library is let go only once no close is outstanding,
// as terminating it would wait for one; else at a later close.
void ReferenceTone::close(int grace)
{
    stallWatch->stop();
    if (stream) {
        StreamCloser::shared().close(stream, false, grace);
        stream = nullptr;
        ++streamSerial;
    }
    course = ended;
    if (libraryHeld && StreamCloser::shared().idle()) {
        PortAudioError::check(Pa_Terminate());
        libraryHeld = false;
    }
}

void ReferenceTone::fail(const QString &text)
{
    close(StreamCloser::lostGrace);
    const bool wasAsked = asked;
    asked = false;
    if (text == notice && !wasAsked)
        return;
    notice = text;
    emit changed();
}

void ReferenceTone::lose()
{
    fail(QStringLiteral("Lost the output %1: the reference tone stopped.").arg(quoted(deviceName)));
}

// Runs on the library's thread once a stream has played out, or was cut
// off; the GUI thread is told which stream that was, and judges.
void ReferenceTone::streamFinished(void *userData)
{
    auto *tone = static_cast<ReferenceTone *>(userData);
    const int serial = tone->streamSerial.load();
    QMetaObject::invokeMethod(tone, [tone, serial] { tone->streamEnded(serial); }, Qt::QueuedConnection);
}

void ReferenceTone::streamEnded(int serial)
{
    if (serial != streamSerial || !stream)
        return;   // closed already, or an older stream
    if (asked && course.load() != ended)
        lose();
    else if (!asked)
        close(StreamCloser::stoppedGrace);
}

int ReferenceTone::audioCallback(const void *, void *output, unsigned long frameCount,
                                 const PaStreamCallbackTimeInfo *, unsigned long, void *userData)
{
    auto *tone = static_cast<ReferenceTone *>(userData);
    auto *out = static_cast<float *>(output);
    const double step = double(tone->wanted.load()) / tone->rate;   // cycles per frame
    const float target = tone->course.load() == sounding ? level : 0.0f;
    const float fadeStep = level / float(fadeSeconds * tone->rate);
    double phase = tone->phase;
    float gain = tone->gain;
    for (unsigned long i = 0; i < frameCount; ++i) {
        gain = gain < target ? std::min(gain + fadeStep, target) : std::max(gain - fadeStep, target);
        const float sample = gain * float(std::sin(2 * pi * phase));
        for (int c = 0; c < tone->channels; ++c)
            out[i * tone->channels + c] = sample;
        phase += step;
        phase -= std::floor(phase);
    }
    tone->phase = phase;
    tone->gain = gain;
    ++tone->requests;
    int fading = fadingOut;
    if (target == 0 && gain == 0 && tone->course.compare_exchange_strong(fading, ended))
        return paComplete;
    return paContinue;
}
