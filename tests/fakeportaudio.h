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
    std::string name;
    int inputChannels = 1;
    double lowInputLatency = 0.01;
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
    void *userData = nullptr;
    bool streamOpen = false;
};

// Reset before each test; the listener reads and writes it through the Pa_* calls.
State &state();
void reset(std::vector<Device> devices = {});

inline int callCount(const std::string &name)
{
    return int(std::count(state().calls.begin(), state().calls.end(), name));
}

// Calls the stream callback the way the library's thread would.
int deliver(const float *samples, unsigned long frames);

}

#endif
