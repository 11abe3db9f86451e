#pragma once
// The audio driver host: the table of known drivers, the binding of a driver bundle's entry points by
// name, its activation (initialise, create buffers with Zeph's callbacks, choose the channel pairs and
// the clock source, start) and deactivation, the buffer switch and playback on the driver, and the
// requests the driver's callbacks leave for the main thread.
// Thread: activation, deactivation and the start and stop of playback on the main thread; the
// callbacks (ASIOBufferSwitch, ASIOMessageToHost, ASIOSampleRateDidChange) on the driver's audio
// thread, where they never allocate, block, touch files or show alerts.

#include "editor/common/rur_types.h"
#include "platform/asio/AudioDriver.h"
#include "platform/cf/CFBundle.h"

#include <atomic>

constexpr int kMaxASIODrivers = 30;
constexpr int kMaxASIOClockSources = 32;

// What the buffer switch does.
enum : int32_t
{
    kASIOModeIdle = 0,
    kASIOModePlaying = 1, // also the preview engine
    kASIOModeRecording = 3,
    kASIOModeRecordPaused = 4,
    kASIOModeScrubbing = 5,
};

// The bound entry points, in the order of kASIOEntryPointNames.
struct ASIOEntryPoints
{
    ASIOInitFn init;
    ASIOExitFn exit;
    ASIOStartFn start;
    ASIOStopFn stop;
    ASIOGetChannelsFn getChannels;
    ASIOGetLatenciesFn getLatencies;
    ASIOGetBufferSizeFn getBufferSize;
    ASIOCanSampleRateFn canSampleRate;
    ASIOGetInputSampleRatesFn getInputSampleRates;
    ASIOGetSampleRateFn getSampleRate;
    ASIOSetSampleRateFn setSampleRate;
    ASIOGetClockSourcesFn getClockSources;
    ASIOSetClockSourceFn setClockSource;
    ASIOGetSamplePositionFn getSamplePosition;
    ASIOGetChannelInfoFn getChannelInfo;
    ASIOCreateBuffersFn createBuffers;
    ASIODisposeBuffersFn disposeBuffers;
    ASIOControlPanelFn controlPanel;
    ASIOOutputReadyFn outputReady; // may be absent
};
static_assert(sizeof(ASIOEntryPoints) == kASIOEntryPointCount * sizeof(void*));

// One known driver. The fields the audio thread reads while the driver runs (mode, rate, the play
// source, the pending switches) are atomic; the rest change only on the main thread while the driver
// is stopped.
struct ASIODriverRecord
{
    CFBundleRef bundle = nullptr;
    Str255 name{};
    uint8_t active = 0;
    std::atomic<double> rate{0.0}; // the rate playback last set; 0 after activation
    std::atomic<int32_t> pendingSwitches{0};
    std::atomic<int32_t> mode{kASIOModeIdle};
    int32_t bufferSize = 0; // frames per half
    int32_t inputCount = 0, outputCount = 0;
    int32_t* inputTypes = nullptr;
    int32_t* outputTypes = nullptr;
    ASIOBufferInfo* bufferInfos = nullptr; // the outputs created, then the inputs
    std::atomic<Ptr>* playSources = nullptr; // one per output pair; only the first is used
    int32_t* inputMap = nullptr;
    int32_t recordBlock = 0, recordBlocks = 0;
    ASIOCallbacks callbacks{};
    uint8_t buffersCreated = 0;
    uint8_t outputReady = 0;
    int32_t outputBuffers = 0;
    int32_t inputsUsed = 0;
    uint8_t recordFlag = 0;
    ASIOClockSource clockSources[kMaxASIOClockSources]{};
    int32_t clockSourceCount = 0;
    int16_t dialogChoices[4]{};
    char deviceName[32]{}; // what the driver calls its device ("JACK"), as its initialisation said
    char failure[124]{};   // why its last activation failed, as the driver said ("No JACK server is running.")
    ASIOEntryPoints entry{};
};

extern ASIODriverRecord* gASIODrivers; // room for kMaxASIODrivers
extern int16_t gNumASIODrivers;
extern std::atomic<int16_t> gCurrentASIODriver; // -1 for none
extern int16_t gLastASIODriver;
extern Ptr gASIOVSTRecBuffer; // 8 bytes per frame of the buffer size

// The driver preference record's fields, by their place in the record (the file keeps it as it is).
int16_t& ASIOOutputPairPref();
int16_t& ASIOInputPairPref();
int16_t& ASIOClockSourcePref();
double& ASIOOutputRatePref(); // 100 or less: follow the material
uint8_t& ASIOKeepActiveInBackgroundPref();

// The current driver's record, or null when none is current.
ASIODriverRecord* RUR_CurrentASIODriver();

// The plug-in set-up's part: makes the table and registers the bundle inside the application; with
// no memory for the table says so and registers none. Main thread, once.
void RUR_ASIODriversInit();
// Deactivates the current driver and frees the table (quit).
void RUR_ASIODriversKill();
// Registers Contents/Plug-ins/Tamsin of the application bundle (without a bundle when absent:
// activating it then fails).
void RUR_FindMachOASIODrivers();
// Adds a record named "CoreAudio" for the bundle while fewer than kMaxASIODrivers are known.
void RUR_RegisterASIODriver(CFBundleRef bundle);
// Whether driver index can be offered as the output by default: its bundle loads and its device
// answers now (ASIODeviceAnswers; a bundle without that entry answers whenever it loads). A record
// without a bundle never answers. Main thread.
bool RUR_ASIODriverAnswers(int16_t index);
// The last record whose name equals the zero-terminated name, -1 for none.
int16_t RUR_FindASIODriverNamed(const char* name);
// 0 when the driver runs, -1 on failure, after which no driver is current and the driver has been
// taken down again (stopped, buffers disposed, exited) so that none runs unseen.
int16_t RUR_ActivateASIODriver(int16_t index);
// Stops, disposes of the buffers and exits; a negative index does nothing.
void RUR_DeactivateASIODriver(int16_t index);
// Whether the last activation of driver index failed with the driver's own reason ("No JACK server is
// running."), which the activation has already shown: the caller then adds no alert of its own.
bool RUR_ASIODriverToldWhy(int16_t index);
// Releases the driver when the application goes to the background (activate 0) and takes it back
// (1), unless the preference keeps it active.
void RUR_ASIOActivateEvent(uint8_t activate);
// The main loop's share of the driver's callbacks: the reset request (deactivate and activate again
// with the clock source and input pair at 0) and the rate-change notice.
// It also lets go of a driver whose device went away (a JACK server that stopped) and says so.
void RUR_ASIOIdle();
// The driver let go because its device went away, or -1.
int16_t RUR_ASIOLostDriver();
// Activates that driver again when its device answers (a JACK server runs again) and no driver is
// current; true when it did.
bool RUR_ASIOReconnectLostDriver();

// Flags the callbacks leave for the main thread.
extern std::atomic<uint8_t> gASIOResetRequest;
extern std::atomic<uint8_t> gAlertASIOSRChange;
