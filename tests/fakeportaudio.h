// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FAKEPORTAUDIO_H
#define FAKEPORTAUDIO_H

#include <portaudio.h>

#include <string>
#include <algorithm>
#include <vector>

// A scripted stand-in for the PortAudio calls the listener makes, linked into
// the unit tests in place of the real library.
namespace FakePortAudio {

struct Device
{
    Device(std::string name = {}, int inputChannels = 1, double lowInputLatency = 0.01,
           double defaultSampleRate = 44100, std::vector<double> rates = {},
           std::vector<int> channelCounts = {})
        : name(std::move(name)), inputChannels(inputChannels), lowInputLatency(lowInputLatency),
          defaultSampleRate(defaultSampleRate), rates(std::move(rates)), channelCounts(std::move(channelCounts))
    {
    }

    std::string name;
    int inputChannels;
    double lowInputLatency;
    double defaultSampleRate;
    std::vector<double> rates;        // the rates a stream opens at; empty: any
    std::vector<int> channelCounts;   // the channel counts it opens with; empty: any up to inputChannels
};

// One call of Pa_OpenStream, whatever it answered.
struct Attempt
{
    int device;
    int channels;
    double rate;
    unsigned long frames;
    bool operator==(const Attempt &other) const
    {
        return device == other.device && channels == other.channels && rate == other.rate
               && frames == other.frames;
    }
};

struct State
{
    std::vector<Device> devices;
    PaError initializeResult = paNoError;
    PaError openResult = paNoError;
    PaError startResult = paNoError;

    // What the listener did: the calls that change the library's state, in order.
    std::vector<std::string> calls;
    PaStreamParameters lastInput{};
    bool lastOutputWasNull = false;
    double lastSampleRate = 0;
    unsigned long lastFramesPerBuffer = 0;
    PaStreamFlags lastFlags = ~0ul;
    PaStreamCallback *callback = nullptr;
    PaStreamFinishedCallback *finishedCallback = nullptr;
    void *userData = nullptr;
    bool streamOpen = false;
    std::vector<Attempt> attempts;

    // The output: the default device, and the stream opened on it.
    PaDeviceIndex defaultOutput = paNoDevice;
    PaError outputOpenResult = paNoError;
    PaError outputStartResult = paNoError;
    std::vector<int> outputChannelCounts;   // the channel counts an output opens with; empty: any
    PaStreamParameters lastOutput{};
    double lastOutputRate = 0;
    PaStreamCallback *outputCallback = nullptr;
    PaStreamFinishedCallback *outputFinishedCallback = nullptr;
    void *outputUserData = nullptr;
    bool outputOpen = false;
};

// Reset before each test; the listener reads and writes it through the Pa_* calls.
State &state();
void reset(std::vector<Device> devices = {});

inline int callCount(const std::string &name)
{
    return int(std::count(state().calls.begin(), state().calls.end(), name));
}

// Calls the stream callback the way the library's thread would; `flags` as
// the library sets them, paInputOverflow after input it had to drop.
int deliver(const float *samples, unsigned long frames, PaStreamCallbackFlags flags = 0);

// Asks the output stream's callback for `frames` frames, as the library's
// thread would, and returns what it wrote; once the callback says it is
// complete, the finished callback is told, as the library does when the
// stream has played out.
std::vector<float> request(unsigned long frames);

// The stream ends by itself, as when its device goes away: the library's
// thread calls the finished callback.
void finishByItself();
void finishOutputByItself();

// The next Pa_CloseStream hangs, as one does on a stalled sound server,
// until releaseClose(); while it hangs it has changed nothing yet.
void holdNextClose();
void releaseClose();

}

#endif
