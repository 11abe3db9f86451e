#pragma once
// The audio driver bundle's interface: the records and the nineteen entry points that Zeph binds by
// name from the bundle "Tamsin" (Contents/Plug-ins/Tamsin inside the application). The driver runs
// over a JACK server live (one client named "Zeph" with two output and two input ports, connected at
// its first start to the server's physical playback and capture ports unless someone connected them
// otherwise, and closed before the process ends; the buffer switch is called from JACK's process
// callback) and over a dummy clock headless (a thread that calls the buffer switch
// once per buffer period; tests can step it by hand instead, dummy_control.h).
//
// Samples in the buffers are in this processor's byte order. Sample types: 0 16-bit, 1 packed 24-bit,
// 2 32-bit, 27 24-bit in the low three bytes of a 32-bit word (top byte zero).
// Thread: the entry points are called from the host's main thread; the callbacks come on the
// driver's own audio thread (or, for a dummy stepped by hand, on the thread that steps it).

#include <cstdint>

extern "C"
{

    typedef int32_t ASIOError;
    typedef int32_t ASIOBool;
    typedef double ASIOSampleRate;
    typedef int32_t ASIOSampleType;

    enum : ASIOError
    {
        kASIOOK = 0,
        kASIONotPresent = -1000, // the saved device is missing (ASIOInit: defaults used)
        kASIOHWMalfunction = -999,
        kASIOInvalidParameter = -998,
        kASIOInvalidMode = -997,
        kASIONoClock = -995, // the rate cannot be used
    };

    enum : ASIOSampleType
    {
        kASIOInt16 = 0,
        kASIOInt24 = 1,
        kASIOInt32 = 2,
        kASIOInt32LSB24 = 27,
    };

    struct ASIODriverInfo
    {
        int32_t asioVersion; // in: -1
        int32_t driverVersion;
        char name[32];
        char errorMessage[124];
        void* sysRef; // in: null
    };

    struct ASIOClockSource
    {
        int32_t index;
        int32_t associatedChannel;
        int32_t associatedGroup;
        ASIOBool isCurrentSource;
        char name[32];
    };

    struct ASIOChannelInfo
    {
        int32_t channel;  // in
        ASIOBool isInput; // in
        ASIOBool isActive;
        int32_t channelGroup;
        ASIOSampleType type;
        char name[32];
    };

    // One channel's two buffer halves; the driver fills buffers when the buffers are created.
    struct ASIOBufferInfo
    {
        ASIOBool isInput;
        int32_t channelNum;
        void* buffers[2];
    };

    struct ASIOCallbacks
    {
        // half 0 or 1: the half the host is to fill (outputs) and read (inputs) now. directProcess 0
        // asks the host to defer the work.
        void (*bufferSwitch)(int32_t half, ASIOBool directProcess);
        void (*sampleRateDidChange)(ASIOSampleRate rate);
        int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
        void* (*bufferSwitchTimeInfo)(void* params, int32_t half, ASIOBool directProcess); // not called
    };

    // Messages the driver sends through asioMessage.
    enum : int32_t
    {
        kASIOSelectorSupported = 1,
        kASIOEngineVersion = 2,
        kASIOResetRequest = 3,
    };

    typedef ASIOError (*ASIOInitFn)(ASIODriverInfo* info);
    typedef ASIOError (*ASIOExitFn)();
    typedef ASIOError (*ASIOStartFn)();
    typedef ASIOError (*ASIOStopFn)();
    typedef ASIOError (*ASIOGetChannelsFn)(int32_t* inputs, int32_t* outputs);
    typedef ASIOError (*ASIOGetLatenciesFn)(int32_t* input, int32_t* output);
    typedef ASIOError (*ASIOGetBufferSizeFn)(int32_t* minSize, int32_t* maxSize, int32_t* preferred,
                                             int32_t* granularity);
    typedef ASIOError (*ASIOCanSampleRateFn)(ASIOSampleRate rate);
    // Out: the driver's (minimum, maximum) rate pairs; result: the number of doubles.
    typedef int32_t (*ASIOGetInputSampleRatesFn)(const double** pairs);
    typedef ASIOError (*ASIOGetSampleRateFn)(ASIOSampleRate* rate);
    typedef ASIOError (*ASIOSetSampleRateFn)(ASIOSampleRate rate);
    // count: in the room (at most 32), out the number filled.
    typedef ASIOError (*ASIOGetClockSourcesFn)(ASIOClockSource* sources, int32_t* count);
    typedef ASIOError (*ASIOSetClockSourceFn)(int32_t index);
    // Frames played since the start, and the time stamp in nanoseconds. Under JACK the frames heard: a
    // block of the host's that waits in the driver's delay line (behind a late run's) is not yet counted.
    typedef ASIOError (*ASIOGetSamplePositionFn)(int64_t* frames, int64_t* nanoseconds);
    typedef ASIOError (*ASIOGetChannelInfoFn)(ASIOChannelInfo* info);
    typedef ASIOError (*ASIOCreateBuffersFn)(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                                             const ASIOCallbacks* callbacks);
    typedef ASIOError (*ASIODisposeBuffersFn)();
    typedef ASIOError (*ASIOControlPanelFn)();
    typedef ASIOError (*ASIOOutputReadyFn)();

    ASIOError ASIOInit(ASIODriverInfo* info);
    ASIOError ASIOExit();
    ASIOError ASIOStart();
    ASIOError ASIOStop();
    ASIOError ASIOGetChannels(int32_t* inputs, int32_t* outputs);
    ASIOError ASIOGetLatencies(int32_t* input, int32_t* output);
    ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity);
    ASIOError ASIOCanSampleRate(ASIOSampleRate rate);
    int32_t ASIOGetInputSampleRates(const double** pairs);
    ASIOError ASIOGetSampleRate(ASIOSampleRate* rate);
    ASIOError ASIOSetSampleRate(ASIOSampleRate rate);
    ASIOError ASIOGetClockSources(ASIOClockSource* sources, int32_t* count);
    ASIOError ASIOSetClockSource(int32_t index);
    ASIOError ASIOGetSamplePosition(int64_t* frames, int64_t* nanoseconds);
    ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
    ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                                const ASIOCallbacks* callbacks);
    ASIOError ASIODisposeBuffers();
    ASIOError ASIOControlPanel();
    ASIOError ASIOOutputReady();

    // Besides the entry points: whether the device ASIOInit would open answers now (1) or not (0), asked
    // before the host offers the driver as its output by default. Opens nothing that stays open. A
    // driver bundle without it is taken to answer whenever it loads.
    typedef int32_t (*ASIODeviceAnswersFn)();
    int32_t ASIODeviceAnswers();

    // 1 once the device went away while open (a JACK server that stopped: JACK's shutdown callback
    // noted it), 0 otherwise; cleared when the device is opened again. The host asks it from its main
    // thread's idle time: the callback itself only sets a flag.
    typedef int32_t (*TamsinDeviceLostFn)();
    int32_t TamsinDeviceLost();

    // The runs of JACK's process callback that were not the first to end in their server cycle (a
    // catch-up after a late run, or a run woken late) since the bundle loaded: *held those whose block
    // the driver kept waiting in its delay line, so that no block of the host's output went unheard;
    // *lost the blocks it could not keep (the line full, or waiting when the server's period changed),
    // which were never heard. Any thread.
    typedef void (*TamsinCatchUpsFn)(int64_t* held, int64_t* lost);
    void TamsinCatchUps(int64_t* held, int64_t* lost);

    // The driver's control panel. The driver knows the device's settings; the host, which owns the screen,
    // shows them: ASIOControlPanel hands the host's presenter what the panel shows and applies the buffer
    // size chosen in it. Without a presenter the panel cannot be shown and ASIOControlPanel answers
    // kASIONotPresent.
    constexpr int kTamsinPanelSizes = 16;
    constexpr int kTamsinPanelPorts = 4;
    struct TamsinPanelInfo
    {
        char device[32];    // "JACK", or "Dummy" for the headless test device
        double rate;        // the device's sample rate, Hz
        int32_t bufferSize; // frames per buffer now
        int32_t sizeCount;  // the buffer sizes that can be chosen, smallest first
        int32_t sizes[kTamsinPanelSizes];
        // One line per port of ours: its name and what it is connected to ("out_1: system:playback_1").
        char ports[kTamsinPanelPorts][160];
    };
    // Shows the panel (a modal dialog, main thread); 1 with the chosen size in *chosenSize when the person
    // confirmed it, 0 when cancelled.
    typedef int32_t (*TamsinPanelPresenterFn)(const TamsinPanelInfo* info, int32_t* chosenSize);
    typedef void (*TamsinSetPanelPresenterFn)(TamsinPanelPresenterFn presenter);
    void TamsinSetPanelPresenter(TamsinPanelPresenterFn presenter);

    // The rate converter the host lends the driver. A device whose rate is fixed (a JACK server's)
    // plays a host that set another rate (ASIOSetSampleRate: the material's) through it: the host's
    // buffers then run at the rate it set, the sample position counts its frames, and the device's
    // frames are converted to and from it, at the quality the host answers to message 38000 (1, fastest,
    // to 5, best). Without a converter such a device takes only its own rate.
    // make: on the host's main thread; one channel, ratio = output rate / input rate, blocks of at
    // most largestBlock inputs; null when it cannot be made. convert: on the audio thread, allocates
    // nothing and takes no lock; n inputs in, the number of outputs written (at most n x ratio + 2).
    // dispose: on the main thread.
    struct TamsinRateConverter
    {
        void* (*make)(int32_t quality, double ratio, int32_t largestBlock);
        int32_t (*convert)(void* converter, const float* in, float* out, int32_t n);
        void (*dispose)(void* converter);
    };
    typedef void (*TamsinSetRateConverterFn)(const TamsinRateConverter* converter);
    // Keeps a copy of *converter (null: none); main thread, before ASIOSetSampleRate.
    void TamsinSetRateConverter(const TamsinRateConverter* converter);

    // The message through which the driver asks the host's conversion quality (1 to 5).
    constexpr int32_t kTamsinSRCQualityMessage = 38000;
    // The message the host answers 0 to while a tape-style scrub runs: the rates it sets then follow the
    // mouse and are not converted (the conversion in place, if any, stays).
    constexpr int32_t kTamsinScrubMessage = 38001;

} // extern "C"

// The entry points' names, in the order of the host's table.
constexpr int kASIOEntryPointCount = 19;
inline constexpr const char* kASIOEntryPointNames[kASIOEntryPointCount] = {
    "ASIOInit",
    "ASIOExit",
    "ASIOStart",
    "ASIOStop",
    "ASIOGetChannels",
    "ASIOGetLatencies",
    "ASIOGetBufferSize",
    "ASIOCanSampleRate",
    "ASIOGetInputSampleRates",
    "ASIOGetSampleRate",
    "ASIOSetSampleRate",
    "ASIOGetClockSources",
    "ASIOSetClockSource",
    "ASIOGetSamplePosition",
    "ASIOGetChannelInfo",
    "ASIOCreateBuffers",
    "ASIODisposeBuffers",
    "ASIOControlPanel",
    "ASIOOutputReady",
};
