#pragma once
// Test control of the driver's dummy clock (the headless backend), exported by the driver bundle
// beside its entry points. A test looks these up by name in the bundle it loaded, sets the device up
// before ASIOInit, and either lets the clock thread switch at the buffer period or steps it by hand.
// Thread: main thread, except TamsinDummyStep and TamsinDummySendMessage, which run the host's
// callbacks on the calling thread.

#include "platform/asio/AudioDriver.h"

extern "C"
{

    constexpr int kTamsinMaxRatePairs = 128;

    struct TamsinDummySetup
    {
        int32_t inputs = 2;
        int32_t outputs = 2;
        ASIOSampleType outputType = kASIOInt32; // every output channel
        ASIOSampleType inputType = kASIOInt32;
        ASIOSampleType secondOutputType = -1; // the type of output channels 1, 3, ... when not -1
        int32_t minSize = 64, maxSize = 4096, preferredSize = 256;
        double rate = 44100.0;
        int32_t ratePairs = 1; // (minimum, maximum) pairs in rates
        double rates[2 * kTamsinMaxRatePairs] = {8000.0, 192000.0};
        int32_t clockSources = 1;
        int32_t currentClockSource = 0;
        ASIOError initResult = kASIOOK; // what ASIOInit answers (other than 0: with an error message)
        uint32_t failing = 0;           // bit i: entry point i of kASIOEntryPointNames answers an error
        ASIOError controlPanelResult = kASIOOK;
        ASIOBool directProcess = 1; // what the switches pass
        int32_t paced = 0;          // 1: a thread switches at the buffer period after ASIOStart
        int32_t panel = 0; // 1: the control panel is shown through the host's presenter, as under JACK
        // 1: the device's rate stays as set here, as a JACK server's does; another rate the host sets
        // is converted through the host's rate converter (TamsinSetRateConverter).
        int32_t fixedRate = 0;
    };

    typedef void (*TamsinDummyConfigureFn)(const TamsinDummySetup* setup);
    typedef int32_t (*TamsinDummyStepFn)(int32_t switches);
    typedef int32_t (*TamsinDummyCallsFn)(int32_t entryPoint);
    typedef int32_t (*TamsinDummyRunningFn)();
    typedef int32_t (*TamsinDummySendMessageFn)(int32_t selector, int32_t value);
    typedef void (*TamsinDummyChangeRateFn)(double rate);
    typedef int32_t (*TamsinDummyCycleFn)(int32_t frames, const float* const* in, float* const* out);
    typedef int32_t (*TamsinDummyDelayedCycleFn)(int32_t frames, uint32_t start, uint32_t end,
                                                 const float* const* in, float* const* out);

    // Takes effect at the next ASIOInit; the call counts start again from zero.
    void TamsinDummyConfigure(const TamsinDummySetup* setup);
    // Runs switches buffer switches on the calling thread (only while started and not paced); the number run.
    int32_t TamsinDummyStep(int32_t switches);
    // How often entry point i (index into kASIOEntryPointNames) was called since the last configuration.
    int32_t TamsinDummyCalls(int32_t entryPoint);
    // 1 from ASIOStart until ASIOStop or ASIOExit.
    int32_t TamsinDummyRunning();
    // Sends a message through the host's asioMessage on the calling thread; its answer (0 without callbacks).
    int32_t TamsinDummySendMessage(int32_t selector, int32_t value);
    // Changes the device's rate as if from outside and tells the host through sampleRateDidChange.
    void TamsinDummyChangeRate(double rate);
    // Runs one device cycle of `frames` frames (at most the buffer size) on the calling thread, as the
    // JACK process callback does: in[0..1] are what the device's two inputs received, out[0..1] get what
    // its two outputs play (either may be null). Only while started and not paced; 1 when it ran.
    int32_t TamsinDummyCycle(int32_t frames, const float* const* in, float* const* out);
    // The same cycle as the JACK process callback runs it, through the outputs' delay line: the server's
    // cycle (its frame time) is `start` as the run begins and `end` as it ends. out[0] and out[1] are
    // needed. Only while started and not paced; 1 when it ran.
    int32_t TamsinDummyDelayedCycle(int32_t frames, uint32_t start, uint32_t end, const float* const* in,
                                    float* const* out);

} // extern "C"
