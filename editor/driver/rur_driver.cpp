/*
 * Takes a registered driver bundle from idle to running and back. Registration fills a table
 * entry; activation loads the bundle's functions into that entry, initialises the driver, reads
 * its channels and buffer size, creates buffers that call the installed play engine, and starts
 * it. A step that fails on the way leaves no driver current. The idle routine picks up the reset
 * and rate flags and a vanished device, and turns them into a deactivation, a restart or a changed
 * rate. The engine has to be installed before an activation, which copies its callbacks into the
 * entry.
 */
#include "editor/driver/rur_driver.h"

#include "editor/driver/driver_upcalls.h"
#include "editor/driver/rur_driver_rates.h"
#include "editor/driver/rur_driver_src.h"
#include "editor/common/rur_errors.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/common/rur_upcalls.h"
#include "editor/common/rur_utils.h"

#include <cstdio>
#include <cstring>

// Allocated whole by RUR_ASIODriversInit and null before it and after RUR_ASIODriversKill, so
// pointers into the table must not be kept past the kill.
ASIODriverRecord* gASIODrivers = nullptr;
int16_t gNumASIODrivers = 0;
// Index into gASIODrivers, -1 when no driver is current. Activation stores it before the driver is
// set up, so an index here does not yet mean a running driver.
std::atomic<int16_t> gCurrentASIODriver{-1};
// The driver that was current when the application last went to the background; -1 makes the
// return to the foreground start nothing.
int16_t gLastASIODriver = -1;
Ptr gASIOVSTRecBuffer = nullptr;
// Set to ask for a restart and consumed by RUR_ASIOIdle, so several requests between two idle
// calls give one restart.
std::atomic<uint8_t> gASIOResetRequest{0};
std::atomic<uint8_t> gAlertASIOSRChange{0};

extern uint8_t gASIOAvailable;

// Constant-initialised, so that it is empty before any installer runs.
static RURDriverEngine sEngine{};

// The struct is copied whole and only after every member passed, so a failed install leaves the
// earlier engine in place.
bool InstallDriverUpcalls(const DriverUpcalls::Playback& playback)
{
    const RURDriverEngine& engine = playback.engine;
    if (!UpcallCheck("the driver's upcalls from playback")
             .Need(engine.bufferSwitch, "engine.bufferSwitch")
             .Need(engine.sampleRateDidChange, "engine.sampleRateDidChange")
             .Need(engine.messageToHost, "engine.messageToHost")
             .Need(engine.startDeferredTask, "engine.startDeferredTask")
             .Need(engine.stopDeferredTask, "engine.stopDeferredTask")
             .Need(engine.installPlaybackHooks, "engine.installPlaybackHooks")
             .Passed())
        return false;
    sEngine = engine;
    return true;
}

namespace
{

const char kNoDriverMemory[] = "Zeph was unable to allocate enough memory to support ASIO drivers.  Try "
                               "increasing application size from the Finder and restarting Zeph.";
const char kDeviceMissing[] =
    "Zeph™ was unable to restore the CoreAudio device used the last time you launched Zeph.  Zeph will "
    "default to the system input and output device.  You can change this in the CoreAudio dialog.";

// The pointers are cleared after the delete, so a second call on the same record, as at the kill
// after a failed activation, does no harm.
void FreeRecordBuffers(ASIODriverRecord& r)
{
    delete[] r.inputTypes;
    delete[] r.outputTypes;
    delete[] r.bufferInfos;
    delete[] r.playSources;
    delete[] r.inputMap;
    r.inputTypes = r.outputTypes = nullptr;
    r.bufferInfos = nullptr;
    r.playSources = nullptr;
    r.inputMap = nullptr;
}

// Stops an initialised driver, disposes of its buffers if it made them and lets it exit.
void ShutDownDriver(ASIODriverRecord& r)
{
    // The order matters: the driver stops calling back before its buffers go, and exit comes last.
    // stop needs no test because HasRequiredEntryPoints refused a driver without it.
    r.entry.stop();
    if (r.buffersCreated && r.entry.disposeBuffers)
        r.entry.disposeBuffers();
    r.buffersCreated = 0;
    if (r.entry.exit)
        r.entry.exit();
}

// Takes down a driver that was initialised when a later step failed, so that none runs while no
// driver is current; then no driver is current.
int16_t FailActivation(ASIODriverRecord& r, bool initialised)
{
    // Before init has been called there is nothing to shut down, and the entry table may still
    // hold nulls, so early failures pass false.
    if (initialised)
        ShutDownDriver(r);
    // Failures that come before the deferred task was started also pass here, so the engine's stop
    // must bear a call without a start.
    if (sEngine.stopDeferredTask)
        sEngine.stopDeferredTask();
    r.active = 0;
    r.mode.store(kASIOModeIdle);
    gCurrentASIODriver.store(-1);
    return -1;
}

// The 16 entry points called without a test for their presence must all be there.
bool HasRequiredEntryPoints(const ASIOEntryPoints& e)
{
    // Reads the struct as an array of pointers. ASIOEntryPoints must therefore hold nothing but
    // pointers, in the order of kASIOEntryPointNames, which activation uses to fill it.
    const void* const* p = reinterpret_cast<const void* const*>(&e);
    for (int i = 0; i < kASIOEntryPointCount; ++i)
    {
        // These positions follow the order of the names; moving an entry means changing them too.
        // Each of the three is tested for null where it is called.
        const bool optional = i == 1 /*exit*/ || i == 16 /*disposeBuffers*/ || i == 18 /*outputReady*/;
        if (!optional && !p[i])
            return false;
    }
    return true;
}

} // namespace

// Go by the accessor, not by the field's name. The value is a pair number: 3 means channels 6 and
// 7. Being a reference, it lets activation correct the stored preference.
int16_t& ASIOOutputPairPref()
{
    return ThePreferences().gASIOPrefs.inputChannel; // the record's field at offset 32
}
int16_t& ASIOInputPairPref()
{
    return ThePreferences().gASIOPrefs.outputChannel; // offset 34
}
// A position in the record's clockSources array, not the index the driver itself gives the source.
int16_t& ASIOClockSourcePref()
{
    return ThePreferences().gASIOPrefs.bufferIndex; // offset 36
}
double& ASIOOutputRatePref()
{
    return ThePreferences().gASIOPrefs.sampleRate; // offset 38
}
// When nonzero, RUR_ASIOActivateEvent leaves the driver alone as the application changes between
// background and foreground.
uint8_t& ASIOKeepActiveInBackgroundPref()
{
    return ThePreferences().gASIOPrefs.active; // offset 54
}

ASIODriverRecord* RUR_CurrentASIODriver()
{
    const int16_t i = gCurrentASIODriver.load(std::memory_order_acquire);
    if (!gASIODrivers || i < 0 || i >= gNumASIODrivers)
        return nullptr;
    return &gASIODrivers[i];
}

// A second call does nothing. Without memory the table stays null, which the other functions here
// test for before they touch an entry.
void RUR_ASIODriversInit()
{
    if (gASIODrivers)
        return;
    gASIODrivers = new (std::nothrow) ASIODriverRecord[kMaxASIODrivers];
    if (!gASIODrivers)
    {
        ErrMessText(kNoDriverMemory, 0);
        return;
    }
    gNumASIODrivers = 0;
    if (sEngine.installPlaybackHooks)
        sEngine.installPlaybackHooks();
    RUR_FindMachOASIODrivers();
}

void RUR_ASIODriversKill()
{
    if (!gASIODrivers)
        return;
    // The driver is shut down while its bundle is still held, since its entry points and the
    // buffers it was given are in use until then. With no current driver the index -1 returns at
    // once.
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
    for (int i = 0; i < gNumASIODrivers; ++i)
    {
        FreeRecordBuffers(gASIODrivers[i]);
        if (gASIODrivers[i].bundle)
            CFRelease(gASIODrivers[i].bundle);
    }
    delete[] gASIODrivers;
    gASIODrivers = nullptr;
    gNumASIODrivers = 0;
    ZephDisposePtr(gASIOVSTRecBuffer);
    gASIOVSTRecBuffer = nullptr;
}

// A null at one step makes the later ones null, and registration is then called with a null
// bundle. The URLs are released here; the bundle passes to the table.
void RUR_FindMachOASIODrivers()
{
    CFURLRef app = CFBundleCopyBundleURL(CFBundleGetMainBundle());
    CFURLRef plugIns = app ? CFURLCreateCopyAppendingPathComponent(nullptr, app, CFSTR("Contents"), true) : nullptr;
    CFURLRef folder =
        plugIns ? CFURLCreateCopyAppendingPathComponent(nullptr, plugIns, CFSTR("Plug-ins"), true) : nullptr;
    CFURLRef url = folder ? CFURLCreateCopyAppendingPathComponent(nullptr, folder, CFSTR("Tamsin"), true) : nullptr;
    CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    RUR_RegisterASIODriver(bundle);
    for (CFURLRef u : {url, folder, plugIns, app})
        if (u)
            CFRelease(u);
}

// Takes over the caller's reference to the bundle: it is released here when there is no room,
// otherwise at RUR_ASIODriversKill. A null bundle still gets an entry, but that entry never
// answers and cannot be activated.
void RUR_RegisterASIODriver(CFBundleRef bundle)
{
    if (!gASIODrivers || gNumASIODrivers >= kMaxASIODrivers)
    {
        if (bundle)
            CFRelease(bundle);
        return;
    }
    ASIODriverRecord& r = gASIODrivers[gNumASIODrivers];
    r.bundle = bundle;
    const char name[] = "CoreAudio";
    // A Pascal string: the length byte 9, then the nine letters without a terminator.
    r.name[0] = uint8_t(sizeof name - 1);
    std::memcpy(r.name + 1, name, sizeof name - 1);
    r.active = 0;
    gASIOAvailable = 1;
    ++gNumASIODrivers;
}

// Loads the bundle's code but does not initialise the driver, so it can be asked before deciding
// to activate.
bool RUR_ASIODriverAnswers(int16_t index)
{
    if (!gASIODrivers || index < 0 || index >= gNumASIODrivers)
        return false;
    CFBundleRef bundle = gASIODrivers[index].bundle;
    if (!bundle || !CFBundleLoadExecutable(bundle))
        return false;
    auto answers = reinterpret_cast<ASIODeviceAnswersFn>(
        CFBundleGetFunctionPointerForName(bundle, CFSTR("ASIODeviceAnswers")));
    // A bundle that does not export the question counts as answering.
    return !answers || answers() != 0;
}

// Compares whole names byte by byte, so case matters; of equal names the last entry wins. -1 when
// none matches.
int16_t RUR_FindASIODriverNamed(const char* name)
{
    int16_t found = -1;
    const size_t length = name ? std::strlen(name) : 0;
    for (int16_t i = 0; gASIODrivers && i < gNumASIODrivers; ++i)
    {
        const uint8_t* n = gASIODrivers[i].name;
        if (n[0] == length && std::memcmp(n + 1, name, length) == 0)
            found = i;
    }
    return found;
}

// For a record that is not active this does the whole setup; for an active one it only starts the
// driver again and renews the record buffer and the input rates. Returns 0, or -1 with no driver
// current, except that a bad index returns -1 and changes nothing.
int16_t RUR_ActivateASIODriver(int16_t index)
{
    if (!gASIODrivers || index < 0 || index >= gNumASIODrivers)
        return -1;
    ASIODriverRecord& r = gASIODrivers[index];
    if (sEngine.installPlaybackHooks)
        sEngine.installPlaybackHooks();
    bool initialised = false;
    if (!r.active)
    {
        // From here on each failure has to leave through FailActivation, which sets the current
        // driver back to -1.
        gCurrentASIODriver.store(index);
        // Deactivation leaves the arrays of the previous run in the record; they are released
        // here, before new ones are made for what may be other channel counts.
        FreeRecordBuffers(r);
        r.recordFlag = 0;
        r.mode.store(kASIOModeIdle);
        r.inputsUsed = 0;
        r.clockSourceCount = 0;
        r.buffersCreated = 0;
        r.outputReady = 0;
        r.callbacks = ASIOCallbacks{};
        r.entry = ASIOEntryPoints{};
        r.rate.store(0.0);
        r.failure[0] = 0;

        if (!r.bundle || !CFBundleLoadExecutable(r.bundle))
            return FailActivation(r, false);
        void** slots = reinterpret_cast<void**>(&r.entry);
        for (int i = 0; i < kASIOEntryPointCount; ++i)
        {
            CFStringRef name = CFStringCreateWithCString(nullptr, kASIOEntryPointNames[i], kCFStringEncodingASCII);
            slots[i] = CFBundleGetFunctionPointerForName(r.bundle, name);
            CFRelease(name);
        }
        // A name the bundle lacks left a null in its slot, so this test must come before the first
        // call through the table.
        if (!HasRequiredEntryPoints(r.entry))
            return FailActivation(r, false);
        // A device whose rate is fixed (a JACK server's) plays material of another rate through the
        // editor's converter.
        if (auto lend = reinterpret_cast<TamsinSetRateConverterFn>(
                CFBundleGetFunctionPointerForName(r.bundle, CFSTR("TamsinSetRateConverter"))))
            lend(&RUR_DriverRateConverter());

        ASIODriverInfo info{};
        info.asioVersion = -1;
        info.sysRef = nullptr;
        ASIOError result = r.entry.init(&info);
        // With gNoUserPrefs set, whatever init returned is taken as success: no message appears,
        // and the calls that follow decide whether the driver can be used.
        if (ThePreferences().gNoUserPrefs)
            result = kASIOOK;
        // A missing device is not a failure: the person is told, the choices go back to the first
        // pair and source, and the setup goes on with what the driver offers instead.
        const bool deviceMissing = result == kASIONotPresent;
        if (deviceMissing)
        {
            ErrMessText(kDeviceMissing, 0);
            ASIOOutputPairPref() = 0;
            ASIOInputPairPref() = 0;
            ASIOClockSourcePref() = 0;
        }
        else if (result != kASIOOK)
        {
            // The driver filled this text, so its end is forced before it is read as a string. The
            // copy in the record is what RUR_ASIODriverToldWhy looks at.
            info.errorMessage[sizeof info.errorMessage - 1] = 0;
            std::snprintf(r.failure, sizeof r.failure, "%s", info.errorMessage);
            if (r.failure[0])
                ErrMessText(r.failure, 0);
            // A driver that failed to initialise may still hold what it opened.
            return FailActivation(r, r.entry.exit != nullptr);
        }
        initialised = true;
        r.failure[0] = 0;
        info.name[sizeof info.name - 1] = 0;
        std::snprintf(r.deviceName, sizeof r.deviceName, "%s", info.name);

        r.inputsUsed = 2;
        int32_t inputs = 0, outputs = 0;
        if (r.entry.getChannels(&inputs, &outputs) != kASIOOK)
            return FailActivation(r, initialised);
        // Raised to 2 so that pair 0 exists on both sides and the four buffer entries below fit in
        // the array, even with a one-channel device.
        r.inputCount = std::max(inputs, 2);
        r.outputCount = std::max(outputs, 2);

        int32_t minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
        if (r.entry.getBufferSize(&minSize, &maxSize, &preferred, &granularity) != kASIOOK)
            return FailActivation(r, initialised);
        // A preferred size above 2048 gives way to the smallest one: with a minimum of 256, a
        // preferred 4096 becomes 256, while 2048 is kept.
        r.bufferSize = preferred > 2048 ? minSize : preferred;
        if (r.bufferSize <= 0)
            return FailActivation(r, initialised);

        r.bufferInfos = new (std::nothrow) ASIOBufferInfo[size_t(r.inputCount + r.outputCount)]();
        r.inputTypes = new (std::nothrow) int32_t[size_t(r.inputCount)]();
        r.outputTypes = new (std::nothrow) int32_t[size_t(r.outputCount)]();
        // What was allocated stays in the record on failure; the next activation or the kill
        // releases it.
        if (!r.bufferInfos || !r.inputTypes || !r.outputTypes)
            return FailActivation(r, initialised);
        // createBuffers is handed the address of this struct, which is why it sits in the record
        // and not on the stack.
        r.callbacks.bufferSwitch = sEngine.bufferSwitch;
        r.callbacks.sampleRateDidChange = sEngine.sampleRateDidChange;
        r.callbacks.asioMessage = sEngine.messageToHost;
        r.callbacks.bufferSwitchTimeInfo = nullptr;

        // Channels past what the driver reports (the counts were raised to 2) take the type of the
        // last reported one.
        auto typeOf = [&](int32_t channel, bool isInput, int32_t reported, int32_t* out) -> bool
        {
            ASIOChannelInfo ci{};
            // With one reported input, channel 1 asks about min(1, 0) = 0. With none reported, the
            // inner max keeps the number from becoming -1.
            ci.channel = std::min(channel, std::max(reported - 1, 0));
            ci.isInput = isInput;
            if (r.entry.getChannelInfo(&ci) != kASIOOK)
                return false;
            // One channel of another type refuses the whole driver, even if that channel would not
            // be played.
            if (ci.type != 0 && ci.type != 1 && ci.type != 2 && ci.type != 27)
                return false;
            *out = ci.type;
            return true;
        };
        for (int32_t c = 0; c < r.inputCount; ++c)
            if (!typeOf(c, true, inputs, &r.inputTypes[c]))
                return FailActivation(r, initialised);
        for (int32_t c = 0; c < r.outputCount; ++c)
            if (!typeOf(c, false, outputs, &r.outputTypes[c]))
                return FailActivation(r, initialised);
        // Both channels of an output pair must share a type. Six outputs compare 0 with 1, 2 with
        // 3 and 4 with 5; the last of an odd count is not compared.
        for (int32_t i = 0; i < r.outputCount / 2; ++i)
            if (r.outputTypes[2 * i] != r.outputTypes[2 * i + 1])
                return FailActivation(r, initialised);

        // One play source for each output pair, so eight outputs give four.
        r.playSources = new (std::nothrow) std::atomic<Ptr>[size_t(std::max(r.outputCount / 2, 1))]();
        r.inputMap = new (std::nothrow) int32_t[size_t(r.inputCount)]();
        if (!r.playSources || !r.inputMap)
            return FailActivation(r, initialised);

        // Started ahead of the buffers, so the task is there when the first switch arrives.
        if (sEngine.startDeferredTask)
            sEngine.startDeferredTask();
        r.outputReady = r.entry.outputReady ? uint8_t(r.entry.outputReady() == kASIOOK) : 0;

        int16_t& p = ASIOOutputPairPref();
        // Pair p needs 2p + 2 outputs. With eight, pair 3 needs exactly 8 and stays, while pair 4
        // needs 10 and becomes 0, in the preferences as well.
        if (p < 0 || r.outputCount < 2 * p + 2)
            p = 0;
        const int16_t q = ASIOInputPairPref();
        // Outputs come first, then inputs; output pair 1 means channels 2 and 3. createBuffers
        // gets 2 + 2 = 4 entries.
        r.bufferInfos[0] = ASIOBufferInfo{0, 2 * p, {nullptr, nullptr}};
        r.bufferInfos[1] = ASIOBufferInfo{0, 2 * p + 1, {nullptr, nullptr}};
        r.outputBuffers = 2;
        r.bufferInfos[2] = ASIOBufferInfo{1, 2 * q, {nullptr, nullptr}};
        r.bufferInfos[3] = ASIOBufferInfo{1, 2 * q + 1, {nullptr, nullptr}};
        if (r.entry.createBuffers(r.bufferInfos, r.outputBuffers + r.inputsUsed, r.bufferSize, &r.callbacks) !=
            kASIOOK)
            return FailActivation(r, initialised);
        // Set only after success, because ShutDownDriver disposes of buffers on the strength of
        // this flag.
        r.buffersCreated = 1;

        // The count goes in as the room in the array and comes back as the number of sources; the
        // clamp below keeps later indexing inside the array.
        r.clockSourceCount = kMaxASIOClockSources;
        if (r.entry.getClockSources(r.clockSources, &r.clockSourceCount) != kASIOOK)
            r.clockSourceCount = 0;
        r.clockSourceCount = std::clamp(r.clockSourceCount, 0, kMaxASIOClockSources);
        if (r.clockSourceCount > 0)
        {
            // A preference outside the driver's sources (as the dialog stores it from an empty menu)
            // takes the first source.
            int16_t& c = ASIOClockSourcePref();
            if (c < 0 || c >= r.clockSourceCount)
                c = 0;
            r.entry.setClockSource(r.clockSources[c].index);
            // After a missing device the preference follows the source the driver marked as
            // current in the list.
            if (deviceMissing)
                for (int32_t i = 0; i < r.clockSourceCount; ++i)
                    if (r.clockSources[i].isCurrentSource)
                        c = int16_t(i);
        }
    }
    else
        initialised = true;

    r.active = 1;
    r.mode.store(kASIOModeIdle);
    if (r.entry.start() != kASIOOK)
        return FailActivation(r, initialised);

    ZephDisposePtr(gASIOVSTRecBuffer);
    // Eight bytes for each frame, cleared: a buffer of 512 frames takes 4096 bytes. It is made
    // anew because the buffer size can differ between activations.
    gASIOVSTRecBuffer = ZephNewPtrClear(Size(r.bufferSize) * 8);
    if (!gASIOVSTRecBuffer)
    {
        ErrMessText("Out of memory.", 0);
        return FailActivation(r, initialised);
    }
    const ASIODriverRecord* current = RUR_CurrentASIODriver();
    BuildInputSampleRates(current ? current->entry.getInputSampleRates : nullptr);
    return 0;
}

// True when the last activation failed in init with a text that was shown, so a caller can avoid a
// second message. The next activation clears it.
bool RUR_ASIODriverToldWhy(int16_t index)
{
    return gASIODrivers && index >= 0 && index < gNumASIODrivers && gASIODrivers[index].failure[0] != 0;
}

// The driver is stopped before the deferred task, so no switch can be deferred to a task that has
// ended. An inactive driver is only taken off as the current one, and the record keeps its arrays.
void RUR_DeactivateASIODriver(int16_t index)
{
    if (!gASIODrivers || index < 0 || index >= gNumASIODrivers)
        return;
    ASIODriverRecord& r = gASIODrivers[index];
    if (r.active)
    {
        ShutDownDriver(r);
        r.active = 0;
        r.mode.store(kASIOModeIdle);
        if (sEngine.stopDeferredTask)
            sEngine.stopDeferredTask();
    }
    if (index == gCurrentASIODriver.load())
        gCurrentASIODriver.store(-1);
}

void RUR_ASIOActivateEvent(uint8_t activate)
{
    if (ASIOKeepActiveInBackgroundPref())
        return;
    if (!activate)
    {
        // Stored even when it is -1, so a driver from an earlier switch is not started on return.
        gLastASIODriver = gCurrentASIODriver.load();
        RUR_DeactivateASIODriver(gLastASIODriver);
    }
    else if (gLastASIODriver != -1)
        RUR_ActivateASIODriver(gLastASIODriver);
}

namespace
{

// The driver whose device went away while it was current (its JACK server stopped), to be activated
// again when a device answers; -1 when none.
int16_t sLostDriver = -1;

bool DeviceLost(const ASIODriverRecord& r)
{
    if (!r.active || !r.bundle)
        return false;
    // The function is optional: a driver that does not export it never counts as lost.
    auto lost = reinterpret_cast<TamsinDeviceLostFn>(
        CFBundleGetFunctionPointerForName(r.bundle, CFSTR("TamsinDeviceLost")));
    return lost && lost() != 0;
}

} // namespace

int16_t RUR_ASIOLostDriver()
{
    return sLostDriver;
}

// Does nothing while another driver is current. The device is asked first, so one that is still
// away causes no activation attempt and none of its messages; after a failure the driver stays
// noted for the next try.
bool RUR_ASIOReconnectLostDriver()
{
    const int16_t lost = sLostDriver;
    if (lost < 0 || gCurrentASIODriver.load() >= 0 || !RUR_ASIODriverAnswers(lost))
        return false;
    if (RUR_ActivateASIODriver(lost) != 0)
        return false;
    sLostDriver = -1;
    return true;
}

// The lost device is handled first. That leaves no driver current, so a reset request waiting at
// the same time is consumed without a restart.
void RUR_ASIOIdle()
{
    // A device that went away (its server stopped) is let go and the person told; the next Play or
    // the driver dialog takes up a server that runs again.
    if (const int16_t current = gCurrentASIODriver.load(); current >= 0 && gASIODrivers &&
                                                           current < gNumASIODrivers &&
                                                           DeviceLost(gASIODrivers[current]))
    {
        const bool jack = std::strcmp(gASIODrivers[current].deviceName, "JACK") == 0;
        RUR_DeactivateASIODriver(current);
        sLostDriver = current;
        ErrMessText(jack ? "The JACK server stopped.  Sound is silent until a JACK server runs again; Zeph™ "
                           "connects to it at the next Play, or when you choose the audio driver again."
                         : "The audio device went away.  Sound is silent until it is back; Zeph™ connects to "
                           "it at the next Play, or when you choose the audio driver again.",
                    0);
    }
    // Reading and clearing are one step, so a request that arrives during the restart is kept for
    // the next idle call.
    if (gASIOResetRequest.exchange(0))
    {
        const int16_t current = gCurrentASIODriver.load();
        if (current >= 0)
        {
            // Without this the record would still be active, and activation would skip the setup
            // that reads the driver's sizes and channels again. The output pair survives the
            // restart; clock source and input pair return to 0.
            RUR_DeactivateASIODriver(current);
            ASIOClockSourcePref() = 0;
            ASIOInputPairPref() = 0;
            RUR_ActivateASIODriver(current);
        }
    }
    // The exchange stands first, so the flag is cleared even when there is no driver to act on.
    if (gAlertASIOSRChange.exchange(0) && gASIODrivers && gNumASIODrivers > 0)
        gASIODrivers[0].rate.store(123.0); // matches no material: the next start sets the rate again
}
