#include "editor/plugins/rur_vsthost.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_upcalls.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/plugins_services.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/aps_bounce.h"
#include "editor/processing/processing_upcalls.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/windows_upcalls.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

VSTInsertSlot gVSTPlugInW[kVSTSlots];
std::atomic<int32_t> gOurVSTBlockSize{0};
VstTimeInfo gVSTTime{};

namespace
{
constexpr int kChannels = 16;
constexpr int32_t kHostLockTimeout = 1000000; // microseconds
constexpr intptr_t kNubixLatency = VstFourCC('g', 'L', 'A', 'T');

// The chain's buffers: working input, effect output and the dry copy, 16 channels each.
float* gVSTAudioIn[kChannels];
float* gVSTAudioOut[kChannels];
float* gVSTAudioInCopy[kChannels];
std::thread::id gMainThread;

// MIDI messages waiting for the audio side: a bounded queue for many producers and one consumer,
// each cell with its sequence number (a cell is free for the producer whose position equals it, and
// full for the consumer when it equals that position + 1).
constexpr uint32_t kMIDIQueue = 256;
struct MIDICell
{
    std::atomic<uint32_t> sequence;
    uint8_t bytes[3];
    uint8_t length;
};
MIDICell gMIDIQueue[kMIDIQueue] = {};
std::atomic<uint32_t> gMIDIHead{0}; // the next position to fill
uint32_t gMIDITail = 0;             // the next position to deliver (audio side only)
struct MIDIQueueInit
{
    MIDIQueueInit()
    {
        for (uint32_t i = 0; i < kMIDIQueue; ++i)
            gMIDIQueue[i].sequence.store(i, std::memory_order_relaxed);
    }
} gMIDIQueueInit;

// The event records the effects receive: a ring reused only after 255 further messages, so an effect
// that keeps a pointer until its next block still sees valid data.
VstMidiEvent gVstEvent[kMIDIQueue];
uint32_t gVstEventQueueCount = 0;
struct
{
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[kMIDIQueue];
} gVstEvents;

bool IsNubix(int16_t index)
{
    if (!gVSTPlugIns || index < 0 || index >= gNumVSTPlugs)
        return false;
    const uint8_t* name = gVSTPlugIns[index].displayName;
    const uint8_t* space = static_cast<const uint8_t*>(std::memchr(name + 1, ' ', name[0]));
    return space && (name + 1 + name[0]) - (space + 1) == 5 && std::memcmp(space + 1, "Nubix", 5) == 0;
}

intptr_t Dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// The block size the inserts are told: the driver's buffer, else the Sound Manager engine's refill.
int32_t PlaybackBlockSize()
{
    if (gSoundOutputDevice == kOutputDeviceDriver)
        if (ASIODriverRecord* d = RUR_CurrentASIODriver(); d && d->bufferSize > 0)
            return d->bufferSize;
    const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
    return inc > 0 ? inc : PB_BUFFER_SIZE / 2;
}

// What the chain needs of one slot, in one small table rather than spread over the slot records
// (each some 2.7 KB long with the generic editor's controls), so that a block touches two cache
// lines for all five: the entry it calls, the effect, and the output channels to clear before the
// call. A replacing effect writes its own outputs, so only a channel of the pair it lacks is cleared
// (outputs to 2); the accumulating process adds onto its outputs, so all of them are cleared first
// (0 to at least 2) and it writes its own result rather than adding onto an earlier slot's.
// Written by TakeEntry only while the slot is out of the chain or under the plug-in lock.
struct ChainEntry
{
    AEffectProcessProc run;
    AEffect* effect;
    int32_t clearFrom;
    int32_t clearTo;
    bool oneOutput; // a mono effect: a stereo block's second channel passes it by
};
alignas(64) ChainEntry gChainEntries[kVSTSlots] = {};
// Bit s set: slot s runs (active, not bypassed, with an entry). Published by RUR_UpdateVSTChain.
std::atomic<uint32_t> gChainSlots{0};
// Bit s set: the chain has run slot s's effect since the effect was made (set by the audio side,
// cleared by the main thread when the slot gets a new effect or loses it).
std::atomic<uint32_t> gChainRan{0};

// The effect being loaded afresh for a new rate, not yet in its slot, and that rate: what the host
// callback answers it while it opens. Main thread.
AEffect* gFreshEffect = nullptr;
double gFreshRate = 0.0;

// The slot's effect is gone or new: it has run nothing yet.
void ForgetRuns(const VSTInsertSlot& s)
{
    gChainRan.fetch_and(~(1u << (&s - gVSTPlugInW)));
}

bool HasRun(const VSTInsertSlot& s)
{
    return (gChainRan.load() >> (&s - gVSTPlugInW)) & 1u;
}

// The effect was switched on after being told its rate: until it first processes, the rate it
// will work at is the one it was last told.
void NoteSwitchedOn(VSTInsertSlot& s)
{
    if (!HasRun(s))
        s.runRate = s.sampleRate.load();
}

// The failure path of an insertion: close what was opened, forget the effect, say why.
int16_t Fail(VSTInsertSlot& s, int32_t code, bool haveCode)
{
    // The editor goes (closed while the effect is still open) and the window is hidden.
    RUR_CloseVSTEditor(int16_t(&s - gVSTPlugInW));
    if (s.effect && s.effect->dispatcher)
        Dispatch(s.effect, effClose);
    s.effect = nullptr;
    s.run = nullptr;
    s.loaded = 0;
    s.active.store(0);
    gChainEntries[&s - gVSTPlugInW] = ChainEntry{};
    s.shown = 0;
    // What was sent belongs to the effect that is gone: the slot's next effect is told afresh.
    s.sampleRate = 0;
    s.blockSize = 0;
    s.runRate = 0;
    ForgetRuns(s);
    if (haveCode)
    {
        char text[96];
        std::snprintf(text, sizeof text, "VST Error #%ld, unable to open VST Plug-In.", long(code));
        ErrMessText(text, 0);
    }
    return 0;
}

// Takes the entry the chain calls, and the output count, from the slot's effect.
void TakeEntry(VSTInsertSlot& s)
{
    AEffect* e = s.effect;
    s.replacing = (e->flags & effFlagsCanReplacing) && e->processReplacing ? 1 : 0;
    s.run = s.replacing ? e->processReplacing : e->process;
    s.outputs = std::clamp(e->numOutputs, 0, kChannels);
    ChainEntry& entry = gChainEntries[&s - gVSTPlugInW];
    entry.run = s.run;
    entry.effect = e;
    entry.clearFrom = s.replacing ? s.outputs : 0;
    entry.clearTo = s.replacing ? 2 : std::max(s.outputs, 2);
    entry.oneOutput = s.outputs == 1;
    RUR_UpdateVSTChain();
}

void InstallChain(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    RUR_ProcessWithVSTPlugs(data, channels, frames, bits, nullptr, 0, 0);
}

} // namespace

void RUR_UpdateVSTChain()
{
    uint32_t slots = 0;
    for (int i = 0; i < kVSTSlots; ++i)
    {
        const VSTInsertSlot& s = gVSTPlugInW[i];
        if (s.active.load() && !s.bypass.load() && s.run && gChainEntries[i].run)
            slots |= 1u << i;
    }
    gChainSlots.store(slots, std::memory_order_release);
}

namespace
{

// The rate the inserts run at now: the playing document's (while the playlist plays, its first
// event's document's), else the front document's, else 44100.
double InsertRate()
{
    double numerator = 0, denominator = 0, tempo = 0, rate = 0;
    RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
    return rate;
}

} // namespace

bool RUR_InitVSTPlugs()
{
    gMainThread = std::this_thread::get_id();
    // The Audio Units' plug-ins are read on a thread of their own while the VST plug-ins are scanned.
    platform::audiounit::BeginScan();
    // Zeroed here, on the main thread, so that every page is resident before the audio thread's first
    // pass writes to it.
    for (float** set : {gVSTAudioIn, gVSTAudioOut, gVSTAudioInCopy})
        for (int c = 0; c < kChannels; ++c)
            if (!set[c])
            {
                set[c] = new (std::nothrow) float[kVSTMaxBlock]();
                if (!set[c])
                    return false;
            }
    gInsertChain.store(&InstallChain);
    gInsertPreparation.store(&RUR_PrepareVSTForPlayback);
    return true;
}

bool RUR_NubixIsActive()
{
    for (const VSTInsertSlot& s : gVSTPlugInW)
        if (s.active.load() && IsNubix(s.plugIndex))
            return true;
    return false;
}

int16_t RUR_OpenNubix()
{
    for (int16_t s = 0; s < kVSTSlots; ++s)
    {
        VSTInsertSlot& slot = gVSTPlugInW[s];
        if (slot.active.load() && IsNubix(slot.plugIndex))
        {
            slot.shown = 0;
            return RUR_InstantiateVSTPlug(slot.plugIndex, s) == 1 ? s : int16_t(-1);
        }
    }
    int16_t nubix = 0;
    while (nubix < gNumVSTPlugs && !IsNubix(nubix))
        ++nubix;
    // The Plug-ins menu's item stays offered; when it cannot do anything it says why.
    if (nubix >= gNumVSTPlugs)
    {
        ErrMessText("Zeph™ cannot open Nubix: no Nubix VST plug-in is installed.", 0);
        return -1;
    }
    for (int16_t s = 0; s < kVSTSlots; ++s)
        if (!gVSTPlugInW[s].active.load() && !gAUWin[s].active.load())
            return RUR_InstantiateVSTPlug(nubix, s) == 1 ? s : int16_t(-1);
    ErrMessText("Zeph™ cannot open Nubix: all five insert slots are in use.  Remove a plug-in from one of "
                "them and try again.",
                0);
    return -1;
}

int16_t RUR_InstantiateVSTPlug(int16_t index, int16_t slot)
{
    if (slot < 0 || slot >= kVSTSlots || !gVSTPlugIns || index >= gNumVSTPlugs)
        return 0;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    if (s.active.load() && s.plugIndex != index)
        RUR_DeInstantiateVSTPlug(slot);
    if (s.active.load())
    {
        // The plug-in already fills the slot: its window comes back, the other editors sleep.
        if (s.window && s.shown && IsWindowVisible(s.window))
            return 1;
        RUR_ShowVSTWindow(slot);
        for (VSTInsertSlot& other : gVSTPlugInW)
            if (other.active.load() && other.ownEditor && other.effect)
                Dispatch(other.effect, effEditSleep);
        return s.ownEditor ? int16_t(Dispatch(s.effect, effEditTop) == 0 ? 1 : 0) : 1;
    }
    if (index < 0)
        return 0;
    if (IsNubix(index) && RUR_NubixIsActive())
    {
        ErrMessText("Zeph can not insert more than one copy of Nubix at a time.", 0);
        return 0;
    }
    VSTPlugInRecord& record = gVSTPlugIns[index];
    if (!s.loaded || s.plugIndex != index)
    {
        s.effect = nullptr;
        if (!record.handle)
            record.handle = dlopen(record.library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        void* entry = record.handle ? dlsym(record.handle, "VSTPluginMain") : nullptr;
        if (record.handle && !entry)
            entry = dlsym(record.handle, "main");
        AEffect* effect = entry ? reinterpret_cast<VstPluginMainProc>(entry)(&hostCallback) : nullptr;
        if (effect && effect->magic != kEffectMagic)
            effect = nullptr;
        // An effect refused here was made by the entry point all the same: it is closed, which
        // releases it, as it is never used (it was not opened, so it is not switched off first).
        if (effect && (effect->numInputs > kChannels || effect->numOutputs > kChannels))
        {
            if (effect->dispatcher)
                Dispatch(effect, effClose);
            ErrMessText("Zeph™ does not support VST plug-ins requiring more than 16 inputs or outputs.", 0);
            return 0;
        }
        if (!effect)
        {
            ErrMessText(
                "An error occurred while instantiating this VST plug-in (empty result).  Zeph™ is unable to "
                "use this VST plug-in.",
                0);
            return 0;
        }
        if (effect->numParams > 30 && !(effect->flags & effFlagsHasEditor))
        {
            if (effect->dispatcher)
                Dispatch(effect, effClose);
            ErrMessText(
                "An error occurred while instantiating this VST plug-in (too many controls).  Zeph™ is "
                "unable to use this VST plug-in.",
                0);
            return 0;
        }
        s.effect = effect;
        s.loaded = 1;
        // A new effect has been told nothing yet.
        s.sampleRate = 0;
        s.blockSize = 0;
        s.runRate = 0;
        ForgetRuns(s);
    }
    s.plugIndex = index;
    // Cleared before the effect opens: an effect that asks for MIDI while it opens keeps its wish.
    s.wantsMIDI.store(0);
    // Effects of this platform commonly answer effOpen with 1 for "handled": only a negative answer
    // is an error.
    if (const intptr_t r = Dispatch(s.effect, effOpen); r < 0)
        return Fail(s, int32_t(r), true);
    RUR_ReplaceVSTWindow(slot);
    s.refused = 0;
    if (Dispatch(s.effect, effProcessVarIo) == 1)
    {
        s.refused = 1;
        if (s.window)
            HideWindow(s.window);
        ErrMessText("Zeph™ does not support VST VariableIO plug-ins.", 0);
        return Fail(s, 0, false);
    }
    if (s.window)
    {
        int32_t code = 0;
        bool haveCode = false;
        if (!RUR_OpenVSTEditor(slot, &code, &haveCode))
            return Fail(s, code, haveCode);
    }
    s.shown = 1;
    if (Dispatch(s.effect, effGetPlugCategory) == 2)
        s.wantsMIDI.store(1); // an instrument receives MIDI without asking
    // The block size: twice the driver's (or the engine's) block is sent, the block itself kept.
    const int32_t block = PlaybackBlockSize();
    gOurVSTBlockSize.store(block);
    Dispatch(s.effect, effSetBlockSize, 0, 2 * intptr_t(block));
    s.blockSize = block;
    intptr_t result = 0;
    if (RUR_AQCount() > 0)
    {
        // Playing: this slot is prepared with the others at the playing rate (of the playing
        // document, or of the playlist's first event's document), then switched on.
        const double rate = InsertRate();
        s.sampleRate = int32_t(rate);
        result = Dispatch(s.effect, effSetSampleRate, 0, 0, nullptr, float(rate));
        RUR_PrepareVSTForPlayback(rate);
        result = Dispatch(s.effect, effMainsChanged, 0, 1);
    }
    else
    {
        // Nothing plays: the effect learns a rate before it is switched on, that of the front
        // document (unless its editor told it that already), so that it never processes at a rate of
        // its own choosing; a preparation for another rate tells it that rate.
        const double rate = InsertRate();
        if (int32_t(rate) != s.sampleRate)
        {
            Dispatch(s.effect, effSetSampleRate, 0, 0, nullptr, float(rate));
            s.sampleRate = int32_t(rate);
        }
        result = Dispatch(s.effect, effMainsChanged, 0, 1);
    }
    if (result != 0)
        return Fail(s, int32_t(result), true);
    NoteSwitchedOn(s);
    TakeEntry(s);
    s.bypass.store(0);
    s.active.store(1, std::memory_order_release);
    RUR_UpdateInsertsActive();
    return 1;
}

int16_t RUR_DeInstantiateVSTPlug(int16_t slot)
{
    if (slot < 0 || slot >= kVSTSlots)
        return 0;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    if (!s.active.load())
        return 0;
    // Out of the chain at once; the lock then waits for a pass that may still run it.
    const uint8_t bypassed = s.bypass.load();
    s.active.store(0);
    s.bypass.store(0);
    RUR_UpdateInsertsActive();
    if (ZS_AcquireWithTimeout(0, kHostLockTimeout) == 1)
    {
        // The effect stays open with its editor: the slot takes it back as it was, so that it is
        // still shown as inserted and a later removal (or another insertion) closes it.
        s.bypass.store(bypassed);
        s.active.store(1, std::memory_order_release);
        RUR_UpdateInsertsActive();
        ErrMessText("Processor overload.", 0);
        return 0;
    }
    RUR_CloseVSTEditor(slot);
    Dispatch(s.effect, effMainsChanged, 0, 0);
    Dispatch(s.effect, effClose);
    s.effect = nullptr;
    s.run = nullptr;
    gChainEntries[slot] = ChainEntry{};
    s.loaded = 0;
    s.shown = 0;
    s.sampleRate = 0;
    s.blockSize = 0;
    s.runRate = 0;
    ForgetRuns(s);
    ZS_Release(0);
    return 1;
}

void RUR_ResetAllPlugIns()
{
    if (ZS_AcquireWithTimeout(0, kHostLockTimeout) == 1)
    {
        ErrMessText("Processor overload.", 0);
        return;
    }
    for (VSTInsertSlot& s : gVSTPlugInW)
        if (s.active.load())
        {
            Dispatch(s.effect, effMainsChanged, 0, 0);
            Dispatch(s.effect, effMainsChanged, 0, 1);
        }
    APM_ResetAUs();
    ZS_Release(0);
}

void RUR_QuitVST()
{
    for (int16_t slot = 0; slot < kVSTSlots; ++slot)
        RUR_DeInstantiateVSTPlug(slot);
    APM_FreeAU();
    RUR_DisposeVSTWindows();
    gInsertsActive.store(0);
    gInsertChain.store(nullptr);
    gInsertPreparation.store(nullptr);
    // A pass that took the chain before it was withdrawn still holds the lock: its end is waited for
    // (at most a second) before the buffers go; only a lock taken here is given back.
    const bool locked = ZS_AcquireWithTimeout(0, kHostLockTimeout) == 0;
    for (float** set : {gVSTAudioIn, gVSTAudioOut, gVSTAudioInCopy})
        for (int c = 0; c < kChannels; ++c)
        {
            delete[] set[c];
            set[c] = nullptr;
        }
    if (locked)
        ZS_Release(0);
    RUR_FreeVSTTable();
}

namespace
{
// The rate the effect was last told: that of its slot, or the one it is being loaded afresh at;
// otherwise (an effect not yet told one, or none) fallback, by default the rate RUR_GetBPMInfo gives.
double EffectRate(const AEffect* effect, double fallback = 0.0)
{
    if (effect)
    {
        if (std::this_thread::get_id() == gMainThread && effect == gFreshEffect)
            return gFreshRate;
        // An effect not yet active is being inserted: it is told the rate RUR_GetBPMInfo gives.
        for (const VSTInsertSlot& s : gVSTPlugInW)
            if (s.active.load(std::memory_order_acquire) && s.effect == effect)
                if (const int32_t rate = s.sampleRate.load(std::memory_order_relaxed); rate > 0)
                    return rate;
    }
    if (fallback > 0.0)
        return fallback;
    double numerator = 0, denominator = 0, tempo = 0, rate = 0;
    RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
    return rate;
}

} // namespace

intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    (void)value;
    (void)opt;
    switch (opcode)
    {
    case audioMasterAutomate:
        // A parameter changed in the plug-in: the preset bar of its slot shows the program again. The
        // windows belong to the main thread; a call from another thread draws nothing.
        if (effect && std::this_thread::get_id() == gMainThread)
            for (int16_t slot = 0; slot < kVSTSlots; ++slot)
                if (gVSTPlugInW[slot].active.load() && gVSTPlugInW[slot].effect == effect &&
                    effect->uniqueID != VstFourCC('C', 'r', 'x', '3'))
                    RUR_UpdatePresetWindow(slot);
        return 0;
    case audioMasterVersion:
        return 2;
    case audioMasterCurrentId:
        return 0;
    case audioMasterIdle:
        // The idle pump and the editors' idle belong to the main thread; a call from any other
        // thread (a plug-in's own worker, the audio side) does no idle work.
        if (std::this_thread::get_id() == gMainThread)
        {
            RUR_TaskManager();
            for (VSTInsertSlot& s : gVSTPlugInW)
                if (s.active.load() && s.shown && s.effect && (s.effect->flags & effFlagsHasEditor))
                    Dispatch(s.effect, effEditIdle);
        }
        return 1;
    case audioMasterPinConnected:
        return index <= 1 ? 0 : 1;
    case audioMasterWantMidi:
        for (VSTInsertSlot& s : gVSTPlugInW)
            if (effect && s.effect == effect)
                s.wantsMIDI.store(1);
        return 1;
    case audioMasterGetSampleRate:
        return intptr_t(std::lround(EffectRate(effect)));
    case audioMasterGetTime:
    {
        double numerator, denominator, tempo, rate;
        RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
        VstTimeInfo& t = gVSTTime;
        t = VstTimeInfo{};
        t.samplePos = RUR_AQPosition();
        t.ppqPos = 1.0;
        t.nanoSeconds = double(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
        t.timeSigNumerator = int32_t(numerator);
        t.timeSigDenominator = int32_t(denominator);
        t.tempo = tempo;
        t.sampleRate = EffectRate(effect, rate);
        bool cycle = false;
        // The loop of the playing document, else of the front one, in beats.
        int32_t start = 0, end = 0;
        bool loopPlays = false;
        if (tempo > 0 && RUR_GetPluginLoop(&start, &end, &loopPlays))
        {
            const double framesPerBeat = rate / (tempo / 60.0);
            t.cycleStartPos = start / framesPerBeat;
            t.cycleEndPos = end / framesPerBeat;
            cycle = loopPlays;
        }
        t.smpteFrameRate = 1;
        if (ASIODriverRecord* d = RUR_CurrentASIODriver())
            t.samplesToNextClock = d->bufferSize;
        t.flags = 0xB400 + (RUR_AQCount() > 0 ? 2 : 0) + (cycle ? 4 : 0);
        return reinterpret_cast<intptr_t>(&gVSTTime);
    }
    case audioMasterIOChanged:
        return 0;
    case audioMasterGetVendorString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "ORVEL");
        return 1;
    case audioMasterGetProductString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "Zeph");
        return 1;
    case audioMasterGetVendorVersion:
        return 5000;
    case audioMasterCanDo:
    {
        if (!ptr)
            return 0;
        static const char* const kCan[] = {"audioMasterGetVendorString",
                                           "audioMasterGetProductString",
                                           "audioMasterGetVendorVersion",
                                           "audioMasterIdle",
                                           "audioMasterVersion",
                                           "reportConnectionChanges",
                                           "supplyIdle",
                                           "sendVstMidiEvent",
                                           "sendVstTimeInfo",
                                           "sendVstEvents",
                                           "audioMasterPinConnected",
                                           "audioMasterIOChanged",
                                           "audioMasterCurrentId"};
        const char* query = static_cast<const char*>(ptr);
        for (const char* c : kCan)
            if (std::strstr(query, c))
                return 1;
        return 0;
    }
    default:
        return 0;
    }
}

// ---- The insert chain ----

namespace
{
// The block's samples and the chain's float channels, one loop per format and channel count so that
// no sample waits on a test of the format and the compiler can vectorise each loop.
// 16-bit: s / 32767 in single precision. 24-bit (three bytes, least significant first) and 32-bit:
// the sample as the top bits of a 32-bit value times 2^-31, which float(v) x 2^-31 gives exactly (a
// 24-bit value is exact in a float; a 32-bit one is rounded once, as the double product rounded to
// float would be). 16- and 24-bit come back as the inverse of their read, x times the same full
// scale (32767, 2^23) in double precision rounded to the nearest word and held to the width's range,
// so that a block no effect changes comes back sample for sample: a truncated product falls one step
// short whenever the float lies just below the word, and the read of the most negative word lies a
// little below -1. 32-bit comes back as truncate(x x 2147483647) in double precision.
//
// x times scale rounded to the nearest whole number (halves away from zero), held to [low, high]; a
// NaN gives low.
inline int32_t RoundedWord(float x, double scale, double low, double high)
{
    const double y = double(x) * scale;
    const double held = y >= low ? (y <= high ? y : high) : low;
    return int32_t(held + (held >= 0.0 ? 0.5 : -0.5));
}
struct Format16
{
    static constexpr int kBytes = 2;
    static float Read(const uint8_t* p)
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 32767.0f;
    }
    static void Write(uint8_t* p, float x)
    {
        const int16_t v = int16_t(RoundedWord(x, 32767.0, -32768.0, 32767.0));
        std::memcpy(p, &v, 2);
    }
};
struct Format24
{
    static constexpr int kBytes = 3;
    static float Read(const uint8_t* p)
    {
        const int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24));
        return float(v) * 0x1p-31f;
    }
    static void Write(uint8_t* p, float x)
    {
        const uint32_t v = uint32_t(RoundedWord(x, 8388608.0, -8388608.0, 8388607.0));
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
};
struct Format32
{
    static constexpr int kBytes = 4;
    static float Read(const uint8_t* p)
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(v) * 0x1p-31f;
    }
    static void Write(uint8_t* p, float x)
    {
        const int32_t v = int32_t(double(x) * 2147483647.0);
        std::memcpy(p, &v, 4);
    }
};

// The channels and the block never overlap (restrict lets the loops be vectorised).
template <typename F>
void ReadBlock(const uint8_t* __restrict data, int channels, int32_t frames, float* __restrict l,
               float* __restrict r)
{
    if (channels == 2)
        for (int32_t k = 0; k < frames; ++k)
        {
            l[k] = F::Read(data + size_t(k) * 2 * F::kBytes);
            r[k] = F::Read(data + size_t(k) * 2 * F::kBytes + F::kBytes);
        }
    else
    {
        for (int32_t k = 0; k < frames; ++k)
            l[k] = F::Read(data + size_t(k) * F::kBytes);
        std::fill(r, r + frames, 0.0f);
    }
}

template <typename F>
void WriteBlock(uint8_t* __restrict data, int channels, int32_t frames, const float* __restrict l,
                const float* __restrict r)
{
    if (channels == 2)
        for (int32_t k = 0; k < frames; ++k)
        {
            F::Write(data + size_t(k) * 2 * F::kBytes, l[k]);
            F::Write(data + size_t(k) * 2 * F::kBytes + F::kBytes, r[k]);
        }
    else
        for (int32_t k = 0; k < frames; ++k)
            F::Write(data + size_t(k) * F::kBytes, l[k]);
}

// Where the processor has AVX2 the conversions run eight samples at a time (a second copy of each,
// chosen once as the program loads). Not under the thread sanitizer: the loader runs the choosing
// resolvers before the sanitizer's runtime is set up, and every program linking them crashes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZEPH_CONVERSION_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZEPH_CONVERSION_CLONES
#endif

void Read32StereoAVX2(const uint8_t* __restrict data, int32_t frames, float* __restrict l,
                      float* __restrict r);
extern const bool kHaveAVX2;

ZEPH_CONVERSION_CLONES
void ToFloat(const uint8_t* data, int channels, int32_t frames, int bits, float* l, float* r)
{
    if (bits == 32 && channels == 2 && kHaveAVX2)
        Read32StereoAVX2(data, frames, l, r);
    else if (bits == 16)
        ReadBlock<Format16>(data, channels, frames, l, r);
    else if (bits == 24)
        ReadBlock<Format24>(data, channels, frames, l, r);
    else
        ReadBlock<Format32>(data, channels, frames, l, r);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// 32-bit stereo, the audio driver's usual block, with AVX2: the same conversions as Format32, the
// reader eight frames at a time, the writer four, clipping to [-1, 1] (a NaN to -1) as it converts.
__attribute__((target("avx2"))) void Read32StereoAVX2(const uint8_t* __restrict data, int32_t frames,
                                                      float* __restrict l, float* __restrict r)
{
    const __m256 scale = _mm256_set1_ps(0x1p-31f);
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int32_t k = 0;
    for (; k + 4 <= frames; k += 4)
    {
        const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + size_t(k) * 8));
        const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(pairs, split)), scale);
        _mm_storeu_ps(l + k, _mm256_castps256_ps128(x));
        _mm_storeu_ps(r + k, _mm256_extractf128_ps(x, 1));
    }
    for (; k < frames; ++k)
    {
        l[k] = Format32::Read(data + size_t(k) * 8);
        r[k] = Format32::Read(data + size_t(k) * 8 + 4);
    }
}

// Four clipped samples to 32-bit: truncate(x × 2147483647) in double precision.
__attribute__((target("avx2"), always_inline)) inline __m128i Convert4(__m128 x, __m256d scale)
{
    return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(x), scale));
}

__attribute__((target("avx2"))) void Write32StereoAVX2(uint8_t* __restrict data, int32_t frames,
                                                       const float* __restrict l, const float* __restrict r)
{
    const __m256d scale = _mm256_set1_pd(2147483647.0);
    const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f);
    const __m256 low8 = _mm256_set1_ps(-1.0f), high8 = _mm256_set1_ps(1.0f);
    int32_t k = 0;
    // Eight frames at a time: both channels clipped eight samples at once and interleaved as floats
    // (in-lane, so the pairs come out by halves: frames 0-1 and 4-5, then 2-3 and 6-7), each four
    // samples then widened, scaled in double precision, truncated and stored in their place.
    for (; k + 8 <= frames; k += 8)
    {
        const __m256 lf = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(l + k), low8), high8);
        const __m256 rf = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(r + k), low8), high8);
        const __m256 a = _mm256_unpacklo_ps(lf, rf); // frames 0, 1 | 4, 5
        const __m256 b = _mm256_unpackhi_ps(lf, rf); // frames 2, 3 | 6, 7
        uint8_t* out = data + size_t(k) * 8;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Convert4(_mm256_castps256_ps128(a), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), Convert4(_mm256_castps256_ps128(b), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), Convert4(_mm256_extractf128_ps(a, 1), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), Convert4(_mm256_extractf128_ps(b, 1), scale));
    }
    for (; k + 4 <= frames; k += 4)
    {
        const __m128 lf = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(l + k), low), high);
        const __m128 rf = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(r + k), low), high);
        const __m128i a = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(lf), scale));
        const __m128i b = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(rf), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + size_t(k) * 8), _mm_unpacklo_epi32(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + size_t(k) * 8 + 16), _mm_unpackhi_epi32(a, b));
    }
    for (; k < frames; ++k)
    {
        Format32::Write(data + size_t(k) * 8, std::clamp(l[k], -1.0f, 1.0f));
        Format32::Write(data + size_t(k) * 8 + 4, std::clamp(r[k], -1.0f, 1.0f));
    }
}
const bool kHaveAVX2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool kHaveAVX2 = false;
void Read32StereoAVX2(const uint8_t*, int32_t, float*, float*) {}
void Write32StereoAVX2(uint8_t*, int32_t, const float*, const float*) {}
#endif

ZEPH_CONVERSION_CLONES
void FromFloat(uint8_t* data, int channels, int32_t frames, int bits, const float* l, const float* r)
{
    if (bits == 32 && channels == 2 && kHaveAVX2)
        Write32StereoAVX2(data, frames, l, r);
    else if (bits == 16)
        WriteBlock<Format16>(data, channels, frames, l, r);
    else if (bits == 24)
        WriteBlock<Format24>(data, channels, frames, l, r);
    else
        WriteBlock<Format32>(data, channels, frames, l, r);
}
// The marking is this file's own: the sources compiled after it in the same unit never see it.
#undef ZEPH_CONVERSION_CLONES

// Clips a channel to [floor, 1], four samples at a time with the processor's maximum and minimum where
// it has them (a NaN comes out as the floor there).
void Clip(float* x, size_t n, float floor)
{
    size_t k = 0;
#if defined(__SSE__)
    const __m128 low = _mm_set1_ps(floor), high = _mm_set1_ps(1.0f);
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(x + k, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(x + k), low), high));
#endif
    for (; k < n; ++k)
        x[k] = std::clamp(x[k], floor, 1.0f);
}

// Hands the queued MIDI messages to every active slot that wants MIDI, in one list, before the block.
// At most one queue's worth a block: a sender that refills the queue while it is read leaves the rest
// for the next block, rather than running past the list and overwriting events it still holds.
void DeliverMIDI()
{
    int32_t n = 0;
    while (n < int32_t(kMIDIQueue))
    {
        MIDICell& cell = gMIDIQueue[gMIDITail % kMIDIQueue];
        if (cell.sequence.load(std::memory_order_acquire) != gMIDITail + 1)
            break;
        VstMidiEvent& e = gVstEvent[gVstEventQueueCount];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = int32_t(sizeof(VstMidiEvent));
        e.midiData[0] = char(cell.bytes[0]);
        e.midiData[1] = char(cell.bytes[1]);
        if (cell.length == 3)
            e.midiData[2] = char(cell.bytes[2]);
        gVstEvents.events[n++] = reinterpret_cast<VstEvent*>(&e);
        // The Audio Units take the same message; their layer queues it for their next render.
        APM_SendAUMIDI(cell.bytes[0], cell.bytes[1], cell.length == 3 ? cell.bytes[2] : 0, cell.length);
        gVstEventQueueCount = (gVstEventQueueCount + 1) % kMIDIQueue;
        cell.sequence.store(gMIDITail + kMIDIQueue, std::memory_order_release);
        ++gMIDITail;
    }
    if (n == 0)
        return;
    gVstEvents.numEvents = n;
    gVstEvents.reserved = 0;
    for (const VSTInsertSlot& s : gVSTPlugInW)
        if (s.active.load(std::memory_order_acquire) && s.wantsMIDI.load(std::memory_order_relaxed))
            s.effect->dispatcher(s.effect, effProcessEvents, 0, 0, &gVstEvents, 0.0f);
}

} // namespace

void RUR_SendVSTMIDI(uint8_t status, uint8_t data1, uint8_t data2, int16_t length)
{
    if (length != 2 && length != 3)
        return;
    uint32_t position = gMIDIHead.load(std::memory_order_relaxed);
    for (;;)
    {
        MIDICell& cell = gMIDIQueue[position % kMIDIQueue];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence == position)
        {
            if (gMIDIHead.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.bytes[0] = status;
                cell.bytes[1] = data1;
                cell.bytes[2] = data2;
                cell.length = uint8_t(length);
                cell.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        }
        else if (int32_t(sequence - position) < 0)
            return; // full: dropped
        else
            position = gMIDIHead.load(std::memory_order_relaxed);
    }
}

void RUR_SendVSTMIDIPacket(const uint8_t* bytes, int32_t length)
{
    uint8_t status = 0;
    for (int32_t i = 0; i < length;)
    {
        const uint8_t b = bytes[i];
        if (b >= 0xF8)
        {
            ++i; // real-time bytes stand alone, even inside another message
            continue;
        }
        if (b >= 0xF0)
        {
            // System common and exclusive: skipped up to the next status byte; they end running status.
            status = 0;
            ++i;
            while (i < length && bytes[i] < 0x80)
                ++i;
            continue;
        }
        if (b & 0x80)
        {
            status = b;
            ++i;
        }
        if (!status)
        {
            ++i; // data without a status
            continue;
        }
        const int16_t size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
        if (i + size - 1 > length)
            break; // cut short
        if (bytes[i] >= 0x80 || (size == 3 && bytes[i + 1] >= 0x80))
        {
            status = 0; // a status byte where data belongs: the message is dropped
            continue;
        }
        RUR_SendVSTMIDI(status, bytes[i], size == 3 ? bytes[i + 1] : 0, size);
        i += size - 1;
    }
}

void RUR_ProcessWithVSTPlugs(Ptr buffer, int16_t channels, int32_t frames, int16_t bits,
                             const Envelope* envelope, int32_t position, int32_t total)
{
    if (!buffer || frames <= 0 || frames > kVSTMaxBlock || (channels != 1 && channels != 2) ||
        (bits != 16 && bits != 24 && bits != 32) || !gVSTAudioIn[0])
        return;
    float* in0 = gVSTAudioIn[0];
    float* in1 = gVSTAudioIn[1];
    const size_t n = size_t(frames);
    const int32_t block = gOurVSTBlockSize.load(std::memory_order_relaxed);
    if (block != 0 && frames != block)
    {
        std::fill(in0, in0 + 32768, 0.0f);
        std::fill(in1, in1 + 32768, 0.0f);
    }
    uint8_t* data = reinterpret_cast<uint8_t*>(buffer);
    ToFloat(data, channels, frames, bits, in0, in1);
    if (ThePlayback().preview.gGAPBEngine.load(std::memory_order_relaxed))
        if (APERealTimeProc preview = ThePlayback().preview.gGARTCallBack.load(std::memory_order_acquire))
            preview(gVSTAudioIn, frames);
    const bool stereo = channels == 2;
    if (envelope)
    {
        std::copy(in0, in0 + n, gVSTAudioInCopy[0]);
        std::copy(in1, in1 + n, gVSTAudioInCopy[1]);
    }
    DeliverMIDI();
    // The slots run over two pairs of channel buffers in turn: each reads the pair the one before it
    // wrote, so the result is fed forward without a copy. Channels 2 to 15 stay the spare buffers.
    // The effects are handed gVSTAudioIn and gVSTAudioOut themselves; their first two pointers are
    // swapped between slots and put back at the end of the block.
    float** ins = gVSTAudioIn;
    float** outs = gVSTAudioOut;
    float* const out0Buffer = outs[0];
    float* const out1Buffer = outs[1];
    float* result[2] = {in0, in1}; // the input itself when no slot runs
    bool first = true;
    // The slots that run: the effects as published on every change, and the Audio Units that are open
    // and not bypassed; each slot's effect first, then its unit.
    const int32_t sampleTime = ThePlayback().soundOut.SamplesPlayed.load(std::memory_order_relaxed);
    uint32_t units = 0;
    for (int16_t j = 0; j < kVSTSlots; ++j)
        if (gAUWin[j].active.load(std::memory_order_acquire) &&
            !gAUWin[j].bypass.load(std::memory_order_relaxed))
            units |= 1u << j;
    const uint32_t effects = gChainSlots.load(std::memory_order_acquire);
    if ((gChainRan.load(std::memory_order_relaxed) & effects) != effects)
        gChainRan.fetch_or(effects, std::memory_order_relaxed);
    for (uint32_t slots = effects | units; slots; slots &= slots - 1)
    {
        const int16_t j = int16_t(__builtin_ctz(slots));
        if (effects & (1u << j))
        {
            const ChainEntry& s = gChainEntries[j];
            if (!first)
            {
                std::swap(ins[0], outs[0]);
                std::swap(ins[1], outs[1]);
                if (!stereo)
                    std::fill(ins[1], ins[1] + n, 0.0f); // a mono block's second input is silent
            }
            first = false;
            for (int c = s.clearFrom; c < s.clearTo; ++c)
                std::fill(outs[c], outs[c] + n, 0.0f);
            s.run(s.effect, ins, outs, frames);
            // An effect with one output on a stereo block processes the first channel; the second is
            // left as it was before the effect, as for a one-channel Audio Unit, not silenced.
            if (stereo && s.oneOutput)
                std::copy(ins[1], ins[1] + n, outs[1]);
            result[0] = outs[0];
            result[1] = outs[1];
        }
        // The slot's Audio Unit renders in place over the pair the slot before it wrote; the pairs
        // then change places so that its result is the output pair, as a VST effect's is.
        if (units & (1u << j))
        {
            if (!first)
            {
                std::swap(ins[0], outs[0]);
                std::swap(ins[1], outs[1]);
                if (!stereo)
                    std::fill(ins[1], ins[1] + n, 0.0f);
            }
            first = false;
            APM_ProcessAU(j, frames, sampleTime, 2, ins);
            std::swap(ins[0], outs[0]);
            std::swap(ins[1], outs[1]);
            if (!stereo)
                std::fill(outs[1], outs[1] + n, 0.0f);
            result[0] = outs[0];
            result[1] = outs[1];
        }
    }
    ins[0] = in0;
    ins[1] = in1;
    outs[0] = out0Buffer;
    outs[1] = out1Buffer;
    float* out0 = result[0];
    float* out1 = result[1];
    // Clipping comes before the wet/dry blend and the master volume; without either, the AVX2 writer
    // of 32-bit stereo clips as it converts. The floor is the read of the width's most negative word
    // (-32768 / 32767 at 16 bits, -1 otherwise), so that word comes back as itself.
    // With no slot run the processed signal is the dry one, and the blend is left out: a weighted sum
    // of a sample with itself is not always that sample again in single precision, and a bounce with
    // every insert bypassed must give the document back as it was.
    const float volume = ThePreferences().gMasterVolume;
    const bool blend = envelope && total > 0 && (effects | units) != 0;
    if (blend || volume != 1.0f || !(bits == 32 && stereo && kHaveAVX2))
    {
        const float floor = bits == 16 ? -32768.0f / 32767.0f : -1.0f;
        Clip(out0, n, floor);
        if (stereo)
            Clip(out1, n, floor);
    }
    if (blend)
        for (size_t k = 0; k < n; ++k)
        {
            const float w =
                GetEnvelopeMeasurement(envelope, float(double(position + int32_t(k)) / double(total)));
            out0[k] = w * out0[k] + (1.0f - w) * gVSTAudioInCopy[0][k];
            if (stereo)
                out1[k] = w * out1[k] + (1.0f - w) * gVSTAudioInCopy[1][k];
        }
    if (volume != 1.0f)
        for (size_t k = 0; k < n; ++k)
        {
            out0[k] *= volume;
            out1[k] *= volume;
        }
    FromFloat(data, channels, frames, bits, out0, out1);
}

namespace
{
// Loads the slot's plug-in afresh at rate and block and puts the new effect in place of the old one,
// which has processed at another rate: the new effect is opened, told the rate and block size and
// given the old one's state (its chunk where it keeps one, else its program and every parameter)
// before it is switched on, so it works out everything at the new rate. Its editor is opened again
// and the window left shown or hidden as it was. False, with the old effect left as it was, when the
// plug-in cannot be made again with the same shape or its state cannot be read.
bool LoadAfresh(VSTInsertSlot& s, double rate, int32_t block)
{
    if (!gVSTPlugIns || s.plugIndex < 0 || s.plugIndex >= gNumVSTPlugs || !s.effect)
        return false;
    void* handle = gVSTPlugIns[s.plugIndex].handle;
    void* entry = handle ? dlsym(handle, "VSTPluginMain") : nullptr;
    if (handle && !entry)
        entry = dlsym(handle, "main");
    if (!entry)
        return false;
    AEffect* old = s.effect;
    const bool chunks = (old->flags & effFlagsProgramChunks) != 0;
    std::vector<uint8_t> chunk;
    std::vector<float> parameters;
    if (chunks)
    {
        void* data = nullptr;
        const intptr_t size = Dispatch(old, effGetChunk, 0, 0, &data);
        if (!data || size <= 0)
            return false;
        chunk.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    else
        for (int32_t p = 0; p < old->numParams; ++p)
            parameters.push_back(old->getParameter(old, p));
    const intptr_t program = Dispatch(old, effGetProgram);

    gFreshRate = rate;
    AEffect* fresh = reinterpret_cast<VstPluginMainProc>(entry)(&hostCallback);
    gFreshEffect = fresh;
    const auto done = [](bool result)
    {
        gFreshEffect = nullptr;
        return result;
    };
    // Gives an effect the old one's state: its program, then its chunk or every parameter.
    const auto restoreState = [&](AEffect* effect)
    {
        Dispatch(effect, effSetProgram, 0, program);
        if (chunks)
            Dispatch(effect, effSetChunk, 0, intptr_t(chunk.size()), chunk.data());
        else
            for (int32_t p = 0; p < effect->numParams; ++p)
                effect->setParameter(effect, p, parameters[size_t(p)]);
    };
    if (!fresh || fresh->magic != kEffectMagic)
        return done(false);
    if (fresh == old)
    {
        // A plug-in that has one effect only hands the same one back, perhaps set back to its
        // defaults: it gets its state again and is prepared as it is.
        restoreState(old);
        return done(false);
    }
    if (fresh->numInputs != old->numInputs || fresh->numOutputs != old->numOutputs ||
        fresh->numParams != old->numParams || Dispatch(fresh, effOpen) < 0)
    {
        Dispatch(fresh, effClose);
        return done(false);
    }
    Dispatch(fresh, effSetSampleRate, 0, 0, nullptr, float(rate));
    Dispatch(fresh, effSetBlockSize, 0, block);
    restoreState(fresh);

    // The old effect's editor closes while the effect is still open; the slot leaves the chain until
    // the new effect is on.
    const int16_t slot = int16_t(&s - gVSTPlugInW);
    const bool shown = s.shown != 0;
    // The editor opened again on whichever effect the slot holds, its window left as it was: shown
    // or hidden, where it was on the screen and at its place among the other windows. ShowWindow brings
    // a window to the front and activates it, which is right only for the window that was in front; any
    // other is shown as a window that is never activated, which ShowWindow leaves where it stands, so
    // that the document in front (the one just bounced, perhaps) stays there and keeps the keyboard.
    const bool wasFront = s.window && FrontNonFloatingWindow() == s.window;
    const auto reopenEditor = [&]
    {
        if (!s.window)
            return;
        WindowAttributes attributes = 0;
        GetWindowAttributes(s.window, &attributes);
        const bool inPlace = !wasFront && !(attributes & kWindowNoActivatesAttribute);
        if (inPlace)
            ChangeWindowAttributes(s.window, kWindowNoActivatesAttribute, 0);
        int32_t code = 0;
        bool haveCode = false;
        RUR_OpenVSTEditor(slot, &code, &haveCode);
        if (inPlace)
            ChangeWindowAttributes(s.window, 0, kWindowNoActivatesAttribute);
        if (!shown)
            RUR_HideVSTWindow(slot);
    };
    RUR_CloseVSTEditor(slot);
    if (ZS_AcquireWithTimeout(0, kHostLockTimeout) == 1)
    {
        Dispatch(fresh, effClose);
        reopenEditor();
        return done(false);
    }
    Dispatch(old, effMainsChanged, 0, 0);
    s.effect = fresh;
    s.run = nullptr;
    gChainEntries[slot] = ChainEntry{};
    RUR_UpdateVSTChain();
    ForgetRuns(s);
    ZS_Release(0);
    Dispatch(old, effClose);
    reopenEditor();
    // The editor's opening told the effect the front document's rate: it is told the run's again.
    Dispatch(fresh, effSetSampleRate, 0, 0, nullptr, float(rate));
    s.sampleRate = int32_t(rate);
    s.blockSize = block;
    s.runRate = int32_t(rate);
    Dispatch(fresh, effMainsChanged, 0, 1);
    TakeEntry(s);
    return done(true);
}

} // namespace

void RUR_PrepareVSTForPlayback(double sampleRate)
{
    bool failed = false;
    const int32_t block = PlaybackBlockSize();
    gOurVSTBlockSize.store(block);
    static uint8_t gGaveVSTSMWarning = 0;
    for (VSTInsertSlot& s : gVSTPlugInW)
    {
        if (!s.active.load())
            continue;
        const uint8_t* product = gVSTPlugIns ? gVSTPlugIns[s.plugIndex].productName : nullptr;
        const bool autoTune = product && product[0] == 13 &&
                              (std::memcmp(product + 1, "Auto-Tune M/M", 13) == 0 ||
                               std::memcmp(product + 1, "Auto-Tune S/S", 13) == 0);
        const bool newRate = int32_t(sampleRate) != s.sampleRate, newBlock = block != s.blockSize;
        // Two effects keep running through a preparation unless their rate or block changes.
        if (autoTune && !newRate && !newBlock)
            continue;
        // An effect that has processed at another rate may not take a new one: it is loaded afresh.
        if (HasRun(s) && int32_t(sampleRate) != s.runRate && LoadAfresh(s, sampleRate, block))
            continue;
        if (ZS_AcquireWithTimeout(0, kHostLockTimeout) == 1)
        {
            ErrMessText("Processor overload.", 0);
            return;
        }
        // An effect takes a new rate or block size only while it is switched off (many read them only
        // as they are switched on): off, the rate and block size, then on again, which also clears
        // what the last run left in it.
        // Both are told every time, not only when they differ from what was last told: a rate told
        // while the effect was on (its editor opening for another document, for one) is recorded
        // but may not have been taken.
        Dispatch(s.effect, effMainsChanged, 0, 0);
        failed |= Dispatch(s.effect, effSetSampleRate, 0, 0, nullptr, float(sampleRate)) != 0;
        s.sampleRate = int32_t(sampleRate);
        failed |= Dispatch(s.effect, effSetBlockSize, 0, block) != 0;
        s.blockSize = block;
        TakeEntry(s);
        Dispatch(s.effect, effMainsChanged, 0, 1);
        NoteSwitchedOn(s);
        ZS_Release(0);
        if (failed && gSoundOutputDevice != kOutputDeviceDriver && !gGaveVSTSMWarning)
        {
            ErrMessText("While preparing for playback through the VST plug-ins, a plug-in returned an error. "
                        " The VST "
                        "plug-in probably requires a lower latency for your playback buffer size setting, "
                        "which can be "
                        "set in the Playback... dialog under the Preferences menu.",
                        0);
            gGaveVSTSMWarning = 1;
        }
    }
    if (!APM_AnyAUActive())
        return;
    if (ZS_AcquireWithTimeout(0, kHostLockTimeout) != 0)
    {
        ErrMessText("Processor overload.", 0);
        return;
    }
    APM_SetAUFormat(sampleRate);
    ZS_Release(0);
}

int32_t RUR_CalculatePluginLatency()
{
    int32_t latency = 0;
    for (int16_t j = 0; j < kVSTSlots; ++j)
    {
        // A bypassed slot passes its audio on undelayed: its latency is not made up for.
        const VSTInsertSlot& s = gVSTPlugInW[j];
        if (s.active.load() && s.effect)
        {
            if (!s.bypass.load())
                latency += IsNubix(s.plugIndex) ? int32_t(Dispatch(s.effect, int32_t(kNubixLatency)))
                                                : s.effect->initialDelay;
        }
        else if (gAUWin[j].active.load() && !gAUWin[j].bypass.load())
            latency += APM_ReportAULatency(j);
    }
    return latency;
}

void RUR_VSTStop() {}

namespace
{
// Notes from the MIDI keyboard window, the computer keyboard and MIDI input reach the inserts through
// the sink the keyboard window calls; the queue takes them without a lock from any thread.
void QueueForInserts(uint8_t status, uint8_t data1, uint8_t data2, int32_t count)
{
    RUR_SendVSTMIDI(status, data1, data2, int16_t(count));
}

// The playlist bounce's inserts: the block size last told, the preparation, and the chain on the main
// thread, holding the plug-in lock so that no audio-side pass shares the chain's buffers meanwhile.
int32_t BounceBlockSize()
{
    return gOurVSTBlockSize.load();
}

bool BounceProcess(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    const int32_t locked = ZS_AcquireWithTimeout(0, kHostLockTimeout);
    if (locked == 1)
        return false;
    RUR_ProcessWithVSTPlugs(data, channels, frames, bits, nullptr, 0, 0);
    if (locked == 0)
        ZS_Release(0);
    return true;
}

} // namespace

void RUR_InstallVSTHostHooks()
{
    const ProcessingUpcalls::Plugins processing{{&BounceBlockSize, &RUR_PrepareVSTForPlayback, &BounceProcess}};
    if (!InstallProcessingUpcalls(processing) || !InstallWindowsUpcalls(WindowsUpcalls::Plugins{&QueueForInserts}))
        RUR_RefuseToStart("plug-ins");
}
