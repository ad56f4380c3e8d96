// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakeportaudio.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace FakePortAudio {
namespace {
// The script and the record in one: tests set results and devices here, and the Pa_* functions
// read those and write back what they were called with. It has no lock of its own; the mutex below
// covers just the two hold flags.
State current;
// Backs the pointers that Pa_GetDeviceInfo() returns, which have to outlive the call.
std::vector<PaDeviceInfo> infos;
int streamToken;   // the address handed out as the stream
int outputToken;   // the address handed out as the output stream
std::mutex holding;
std::condition_variable released;
bool holdNext = false;   // the next close takes the hold
bool held = false;       // a close hangs

// A close that finds the hold armed takes it and sleeps until releaseClose() clears held;
// otherwise it returns at once.
void waitWhileHeld()
{
    std::unique_lock<std::mutex> lock(holding);
    if (!holdNext)
        return;
    // Disarmed as it is taken, so a second close on another thread goes through while the first
    // one hangs.
    holdNext = false;
    held = true;
    // The wait gives up the mutex, without which releaseClose() could not get in. The condition on
    // held sends a spurious wakeup back to sleep.
    released.wait(lock, [] { return !held; });
}
}

void holdNextClose()
{
    std::lock_guard<std::mutex> lock(holding);
    holdNext = true;
}

// Clears an armed hold that no close has taken as well as one in progress, so a test can call it
// in either case.
void releaseClose()
{
    {
        std::lock_guard<std::mutex> lock(holding);
        held = false;
        holdNext = false;
    }
    released.notify_all();
}

// reset() assigns into this same object, so a reference kept across a reset still refers to the
// live state.
State &state()
{
    return current;
}

void reset(std::vector<Device> devices)
{
    current = State();
    current.devices = std::move(devices);
}

// Runs the callback on the calling thread and returns its answer. A stream must have been opened
// first, as that is what sets the callback. The time info is null, so the callback may not read
// it.
int deliver(const float *samples, unsigned long frames, PaStreamCallbackFlags flags)
{
    return current.callback(samples, nullptr, frames, nullptr, flags, current.userData);
}

void finishByItself()
{
    // Joining means the callback has finished when this returns, so a test can check its effects
    // at once. A callback that waits for the calling thread would deadlock here.
    std::thread([] { current.finishedCallback(current.userData); }).join();
}

std::vector<float> request(unsigned long frames)
{
    // One interleaved buffer, zeroed beforehand, with the channel count last asked for: 256 frames
    // of 2 channels make 512 floats. Samples the callback leaves alone read as silence.
    std::vector<float> samples(frames * unsigned(current.lastOutput.channelCount));
    int result = paContinue;
    std::thread([&] {
        result = current.outputCallback(nullptr, samples.data(), frames, nullptr, 0, current.outputUserData);
        // A result other than paComplete leaves the stream running as far as the listener is told.
        // Both callbacks run on the same thread, one after the other.
        if (result == paComplete && current.outputFinishedCallback)
            current.outputFinishedCallback(current.outputUserData);
    }).join();
    return samples;
}

void finishOutputByItself()
{
    std::thread([] { current.outputFinishedCallback(current.outputUserData); }).join();
}

}

using FakePortAudio::current;

PaError Pa_Initialize()
{
    current.calls.push_back("Initialize");
    return current.initializeResult;
}

PaError Pa_Terminate()
{
    current.calls.push_back("Terminate");
    return paNoError;
}

PaDeviceIndex Pa_GetDefaultOutputDevice()
{
    return current.defaultOutput;
}

PaDeviceIndex Pa_GetDeviceCount()
{
    // The error takes the place of the count, as in the library, where error codes are negative.
    // It follows the scripted result, not whether Pa_Initialize() was called.
    if (current.initializeResult != paNoError)
        return paNotInitialized;
    return PaDeviceIndex(current.devices.size());
}

const PaDeviceInfo *Pa_GetDeviceInfo(PaDeviceIndex device)
{
    if (device < 0 || device >= PaDeviceIndex(current.devices.size()))
        return nullptr;
    // Resizing to an unchanged count moves nothing, so pointers handed out earlier stay valid
    // until the number of devices changes.
    FakePortAudio::infos.resize(current.devices.size());
    PaDeviceInfo &info = FakePortAudio::infos[device];
    // Filled anew on each call, so changes a test makes to a device show up, also through a
    // pointer obtained before.
    info = PaDeviceInfo{};
    // Points into the device's own string, so it is good only until the device list is replaced or
    // the name changed.
    info.name = current.devices[device].name.c_str();
    info.maxInputChannels = current.devices[device].inputChannels;
    info.maxOutputChannels = 2;
    info.defaultLowInputLatency = current.devices[device].lowInputLatency;
    info.defaultSampleRate = current.devices[device].defaultSampleRate;
    return &info;
}

namespace {
// The request is recorded before it is judged, so a test can see what a refused open asked for. A
// refusal leaves *stream and the stored callback as they were.
PaError openOutput(PaStream **stream, const PaStreamParameters *outputParameters, double sampleRate,
                   PaStreamCallback *streamCallback, void *userData)
{
    current.calls.push_back("OpenOutput");
    current.lastOutput = *outputParameters;
    current.lastOutputRate = sampleRate;
    if (current.outputOpenResult != paNoError)
        return current.outputOpenResult;
    const auto &counts = current.outputChannelCounts;
    // With counts of {1}, a request for 2 channels is refused, and the caller may try again with
    // another count.
    if (!counts.empty() && std::find(counts.begin(), counts.end(), outputParameters->channelCount) == counts.end())
        return paInvalidChannelCount;
    current.outputCallback = streamCallback;
    current.outputUserData = userData;
    current.outputOpen = true;
    *stream = &FakePortAudio::outputToken;
    return paNoError;
}
}

PaError Pa_OpenStream(PaStream **stream, const PaStreamParameters *inputParameters,
                      const PaStreamParameters *outputParameters, double sampleRate,
                      unsigned long framesPerBuffer, PaStreamFlags streamFlags,
                      PaStreamCallback *streamCallback, void *userData)
{
    // A missing input is what marks an output stream; a request with both directions is handled as
    // input, with lastOutputWasNull false.
    if (!inputParameters)
        return openOutput(stream, outputParameters, sampleRate, streamCallback, userData);
    current.calls.push_back("OpenStream");
    current.lastInput = *inputParameters;
    current.lastOutputWasNull = outputParameters == nullptr;
    current.lastSampleRate = sampleRate;
    current.lastFramesPerBuffer = framesPerBuffer;
    current.lastFlags = streamFlags;
    // Logged ahead of all the checks, so the list shows each combination tried, in order,
    // including refused ones.
    current.attempts.push_back({inputParameters->device, inputParameters->channelCount, sampleRate,
                                framesPerBuffer});
    if (current.openResult != paNoError)
        return current.openResult;
    // Like the library, the channel count is checked before the rate.
    const FakePortAudio::Device &device = current.devices.at(inputParameters->device);
    const auto &counts = device.channelCounts;
    // The device's maximum holds even when its list is empty: 2 channels on a 1-channel device
    // fail whatever the list says.
    if (inputParameters->channelCount > device.inputChannels
        || (!counts.empty() && std::find(counts.begin(), counts.end(), inputParameters->channelCount) == counts.end()))
        return paInvalidChannelCount;
    const auto &rates = device.rates;
    // Rates are compared exactly, so with rates of {48000} a stream at 44100 is refused.
    if (!rates.empty() && std::find(rates.begin(), rates.end(), sampleRate) == rates.end())
        return paInvalidSampleRate;
    current.callback = streamCallback;
    current.userData = userData;
    current.streamOpen = true;
    *stream = &FakePortAudio::streamToken;
    return paNoError;
}

PaError Pa_StartStream(PaStream *stream)
{
    // The token's address tells the streams apart; any other pointer counts as the input.
    if (stream == &FakePortAudio::outputToken) {
        current.calls.push_back("StartOutput");
        return current.outputStartResult;
    }
    current.calls.push_back("StartStream");
    return current.startResult;
}

PaError Pa_SetStreamFinishedCallback(PaStream *stream, PaStreamFinishedCallback *streamFinishedCallback)
{
    if (stream == &FakePortAudio::outputToken)
        current.outputFinishedCallback = streamFinishedCallback;
    else
        current.finishedCallback = streamFinishedCallback;
    return paNoError;
}

// Like the library, stopping a stream also tells its finished callback.
PaError Pa_StopStream(PaStream *)
{
    // Logged before the callback runs, which happens on the stopping thread and is over when this
    // returns.
    current.calls.push_back("StopStream");
    if (current.finishedCallback)
        current.finishedCallback(current.userData);
    return paNoError;
}

PaError Pa_CloseStream(PaStream *stream)
{
    // Waiting comes before any change, so during a hang the call is not yet logged and the stream
    // still counts as open.
    FakePortAudio::waitWhileHeld();
    if (stream == &FakePortAudio::outputToken) {
        current.calls.push_back("CloseOutput");
        current.outputOpen = false;
        current.outputFinishedCallback = nullptr;
        return paNoError;
    }
    current.calls.push_back("CloseStream");
    current.streamOpen = false;
    // Once closed, a later stop has nobody to tell. The stream callback itself stays set.
    current.finishedCallback = nullptr;
    return paNoError;
}

const char *Pa_GetErrorText(PaError errorCode)
{
    switch (errorCode) {
    case paInvalidDevice: return "Invalid device";
    case paNotInitialized: return "PortAudio not initialized";
    case paDeviceUnavailable: return "Device unavailable";
    case paInvalidSampleRate: return "Invalid sample rate";
    case paInvalidChannelCount: return "Invalid number of channels";
    default: return "Unanticipated host error";
    }
}
