#include "fakeportaudio.h"

#include <vector>

namespace FakePortAudio {
namespace {
State current;
std::vector<PaDeviceInfo> infos;
int streamToken;   // the address handed out as the stream
}

State &state()
{
    return current;
}

void reset(std::vector<Device> devices)
{
    current = State();
    current.devices = std::move(devices);
}

int deliver(const float *samples, unsigned long frames)
{
    return current.callback(samples, nullptr, frames, nullptr, 0, current.userData);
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

PaDeviceIndex Pa_GetDeviceCount()
{
    if (current.initializeResult != paNoError)
        return paNotInitialized;
    return PaDeviceIndex(current.devices.size());
}

const PaDeviceInfo *Pa_GetDeviceInfo(PaDeviceIndex device)
{
    if (device < 0 || device >= PaDeviceIndex(current.devices.size()))
        return nullptr;
    FakePortAudio::infos.resize(current.devices.size());
    PaDeviceInfo &info = FakePortAudio::infos[device];
    info = PaDeviceInfo{};
    info.name = current.devices[device].name.c_str();
    info.maxInputChannels = current.devices[device].inputChannels;
    info.maxOutputChannels = 2;
    info.defaultLowInputLatency = current.devices[device].lowInputLatency;
    info.defaultSampleRate = 44100;
    return &info;
}

PaError Pa_OpenStream(PaStream **stream, const PaStreamParameters *inputParameters,
                      const PaStreamParameters *outputParameters, double sampleRate,
                      unsigned long framesPerBuffer, PaStreamFlags streamFlags,
                      PaStreamCallback *streamCallback, void *userData)
{
    current.calls.push_back("OpenStream");
    current.lastInput = *inputParameters;
    current.lastOutputWasNull = outputParameters == nullptr;
    current.lastSampleRate = sampleRate;
    current.lastFramesPerBuffer = framesPerBuffer;
    current.lastFlags = streamFlags;
    if (current.openResult != paNoError)
        return current.openResult;
    current.callback = streamCallback;
    current.userData = userData;
    current.streamOpen = true;
    *stream = &FakePortAudio::streamToken;
    return paNoError;
}

PaError Pa_StartStream(PaStream *)
{
    current.calls.push_back("StartStream");
    return current.startResult;
}

PaError Pa_StopStream(PaStream *)
{
    current.calls.push_back("StopStream");
    return paNoError;
}

PaError Pa_CloseStream(PaStream *)
{
    current.calls.push_back("CloseStream");
    current.streamOpen = false;
    return paNoError;
}

const char *Pa_GetErrorText(PaError errorCode)
{
    switch (errorCode) {
    case paInvalidDevice: return "Invalid device";
    case paNotInitialized: return "PortAudio not initialized";
    case paDeviceUnavailable: return "Device unavailable";
    default: return "Unanticipated host error";
    }
}
