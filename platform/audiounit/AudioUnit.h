#pragma once
// Audio Units as the editor's insert slots use them, over LV2 plug-ins (lilv). Every installed LV2
// plug-in is a component of the Component Manager (platform/sound/Components.h): effects are 'aufx',
// instruments 'aumu', MIDI effects 'aumf'; its subtype and maker codes are hashes of its URI and maker,
// its name "Maker: Model" in Mac Roman (the plug-in's author, or its project's name, and its name;
// "Unknown" for either when missing). The generic view is one more component. An opened unit is a component
// instance: its audio ports are the render's buffers, its control input ports the parameters (ID = the port's
// index), its latency port the latency, its state and control values the class-info property list.
//
// Threads: AudioUnitRender and MusicDeviceMIDIEvent may run on the audio thread and never allocate or
// block there. Every other call is for the main thread, and the caller keeps the calls that change an
// initialised unit (Initialize, Uninitialize, Reset, setting the class info, the sample rate or the
// maximum frames) apart from its renders (the editor's plug-in lock). AudioUnitSetParameter and
// AudioUnitGetParameter may run beside a render: values reach the plug-in at the next render; so may
// getting the class info (LV2 lets a plug-in save its state beside its run), but not setting it.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFBase.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/cf/CFString.h"
#include "platform/sound/Components.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdint>
#include <string>
#include <vector>

typedef float Float32;
typedef double Float64;

typedef ComponentInstance AudioUnit;
typedef ComponentInstance MusicDeviceComponent;
typedef ComponentInstance AudioUnitCarbonView;

typedef uint32_t AudioUnitPropertyID;
typedef uint32_t AudioUnitScope;
typedef uint32_t AudioUnitElement;
typedef uint32_t AudioUnitParameterID;
typedef float AudioUnitParameterValue;
typedef uint32_t AudioUnitRenderActionFlags;

// Scopes.
constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

// Properties, with the data each one takes.
// The unit's state (class info): a CFPropertyListRef (a dictionary) that the getter returns retained
// and the caller releases; setting it restores the plug-in's state and every control port.
constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
// The sample rate, Float64 in Hz (global scope; set only while uninitialised).
constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
// The parameter IDs, an array of AudioUnitParameterID (global scope).
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
// One parameter's AudioUnitParameterInfo; the element is the parameter ID (global scope). The CF
// strings in it are retained for the caller, who releases them.
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
// The number of buses (uint32_t) in the input or output scope: 1 where the plug-in has audio ports
// on that side, else 0.
constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
// The latency, Float64 in seconds (global scope), from the plug-in's latency port as last run.
constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
// The channel configurations the unit renders, an array of AUChannelInfo (global scope): one entry,
// the plug-in's audio input and output port counts.
constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
// The most frames one render asks for, uint32_t (any scope; set only while uninitialised); 4096 at
// start.
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
// The names of an indexed parameter's values, a CFArrayRef of CFStrings (global scope, the element is
// the parameter ID), retained for the caller; kAudioUnitErr_InvalidProperty for a parameter without
// named values.
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
// The unit's own Carbon views, an array of ComponentDescription: one, the view of the plug-in's own
// interface, for a unit whose plug-in has one that can be embedded in an X11 window (see
// platform::audiounit::PluginInterface); kAudioUnitErr_InvalidProperty for the others (the editor shows
// them with the generic view).
constexpr AudioUnitPropertyID kAudioUnitProperty_GetUIComponentList = 18;
// Where the unit pulls its input, AURenderCallbackStruct (input scope, element 0).
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
// The host's tempo and transport callbacks, HostCallbackInfo (global scope); the unit keeps a copy
// of the size given, up to the whole record. A plug-in that follows the host's time is told it at the
// start of a render when the play state, tempo or meter changed or the position jumped: the callbacks
// are called from inside AudioUnitRender, on its thread.
constexpr AudioUnitPropertyID kAudioUnitProperty_HostCallbacks = 27;

// Results.
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_Initialized = -10849;
// An instance argument that is not an open unit (or view).
constexpr OSStatus badComponentInstance = int32_t(0x80008001);

// One buffer of a buffer list: non-interleaved, one channel of Float32 samples per buffer here.
struct AudioBuffer
{
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

// A count of buffers followed by that many buffers (the record is allocated for as many as it holds).
struct AudioBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

struct SMPTETime
{
    int16_t mSubframes;
    int16_t mSubframeDivisor;
    uint32_t mCounter;
    uint32_t mType;
    uint32_t mFlags;
    int16_t mHours;
    int16_t mMinutes;
    int16_t mSeconds;
    int16_t mFrames;
};

// Which fields of a time stamp hold a value.
constexpr uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kAudioTimeStampHostTimeValid = 1u << 1;
constexpr uint32_t kAudioTimeStampRateScalarValid = 1u << 2;
constexpr uint32_t kAudioTimeStampWordClockTimeValid = 1u << 3;
constexpr uint32_t kAudioTimeStampSMPTETimeValid = 1u << 4;

struct AudioTimeStamp
{
    Float64 mSampleTime;
    uint64_t mHostTime;
    Float64 mRateScalar;
    uint64_t mWordClockTime;
    SMPTETime mSMPTETime;
    uint32_t mFlags;
    uint32_t mReserved;
};

// The unit's input: called from inside AudioUnitRender (on the render's thread) to fill ioData with
// inNumberFrames frames of input bus inBusNumber.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                     uint32_t inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct
{
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// The host's musical time and transport, for units that follow the song. Any out pointer may be null.
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData,
                                                        uint32_t* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        uint32_t* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);

struct HostCallbackInfo
{
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
};

// One channel configuration: input and output channel counts.
struct AUChannelInfo
{
    int16_t inChannels;
    int16_t outChannels;
};

// What a parameter's value means.
typedef uint32_t AudioUnitParameterUnit;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Indexed = 1;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Boolean = 2;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Percent = 3;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Seconds = 4;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Hertz = 8;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Decibels = 13;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Milliseconds = 24;
// A unit of the plug-in's own, named by the info's unitName.
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_CustomUnit = 26;

// Parameter flags.
constexpr uint32_t kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22;
constexpr uint32_t kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
constexpr uint32_t kAudioUnitParameterFlag_IsReadable = 1u << 30;
constexpr uint32_t kAudioUnitParameterFlag_IsWritable = 1u << 31;

struct AudioUnitParameterInfo
{
    char name[52];        // the port's name in UTF-8, cut to fit, null-terminated
    CFStringRef unitName; // with kAudioUnitParameterUnit_CustomUnit, the unit's symbol (retained), else null
    uint32_t clumpID;
    CFStringRef cfNameString; // the port's whole name (retained, kAudioUnitParameterFlag_HasCFNameString)
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    uint32_t flags;
};

// A parameter of a unit, for the listeners below.
struct AudioUnitParameter
{
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// The component calls of a unit.
OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, uint32_t* outDataSize, Boolean* outWritable);
// *ioDataSize: the room at outData on entry, the bytes written on return.
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, uint32_t* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, uint32_t inDataSize);
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
// The value is kept within the parameter's range. inBufferOffsetInFrames is not used: the value takes
// effect from the start of the next render.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               uint32_t inBufferOffsetInFrames);
// Renders inNumberFrames frames (at most the maximum frames per slice) of output bus 0 into ioData:
// pulls the input through the render callback into the unit's own buffers, runs the plug-in and
// writes its outputs into ioData's buffers (a buffer with a null mData is given the unit's own
// memory). An output buffer the plug-in has no port for gets that channel's input unchanged.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber,
                         uint32_t inNumberFrames, AudioBufferList* ioData);
// Clears the unit's running state (delay lines, reverb tails) by deactivating and activating the
// plug-in; its parameters stay.
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

// Property listeners: told when a property of the unit changes by itself. The latency's listeners
// are told from inside AudioUnitRender (on the render's thread, so a listener must not block or
// allocate) when the plug-in's latency port gives a different value after a run. The supported
// channel counts of an LV2 plug-in never change (its ports are fixed), so their listeners are never
// told. At most 8 listeners per unit: kAudioUnitErr_CannotDoInCurrentContext beyond. Adding and
// removing must not run beside a render (the editor's plug-in lock keeps them apart).
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData);
// Removes every listener with this property, procedure and user data.
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData);

// Sends one MIDI message (a status byte and up to two data bytes) to a unit with a MIDI input; it is
// delivered at the start of the next render (the offset is kept within that render). Audio thread
// safe. kAudioUnitErr_InvalidProperty for a unit without MIDI input; kAudioUnitErr_InvalidPropertyValue
// for a message that is not passed (system exclusive, a data byte as status) or when the queue of
// 1024 messages is full.
OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, uint32_t inStatus, uint32_t inData1,
                              uint32_t inData2, uint32_t inOffsetSampleFrame);

// Parameter listeners (main thread): a listener hears of changes to the parameters it was added
// for, from AUParameterListenerNotify.
typedef struct AUListenerRecord* AUParameterListenerRef;
typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject, const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
// The parameter ID that stands for every parameter of a unit, scope and element.
constexpr AudioUnitParameterID kAUParameterListener_AnyParameter = 0xFFFFFFFF;
OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inRefCon,
                          AUParameterListenerRef* outListener);
OSStatus AUListenerDispose(AUParameterListenerRef inListener);
OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter);
// Tells every listener (but inSendingListener) added for this parameter, or for any parameter of its
// unit, scope and element, of its current value. kAUParameterListener_AnyParameter as the ID tells
// every listener of that unit, scope and element, each with its own parameter's value.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter);

// The Carbon view of a unit. The generic view ('auvw', 'gnrc', 'appl') is a component of the list
// (FindNextComponent finds it, OpenAComponent opens it); what it draws is the editor's: the editor
// installs the hooks below, and AudioUnitCarbonViewCreate calls them.
struct Float32Point
{
    Float32 x;
    Float32 y;
};

typedef uint32_t AudioUnitCarbonViewEventID;
typedef void (*AudioUnitCarbonViewEventListener)(void* inUserData, AudioUnitCarbonView inView,
                                                 const AudioUnitParameter* inParameter,
                                                 AudioUnitCarbonViewEventID inEvent,
                                                 const void* inEventParam);

// Creates the view's control for inUnit inside inParentControl of inWindow at inLocation with
// inSize, into *outControl. Without installed hooks: kAudioUnitErr_CannotDoInCurrentContext.
OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit, WindowRef inWindow,
                                   ControlRef inParentControl, const Float32Point* inLocation,
                                   const Float32Point* inSize, ControlRef* outControl);
// Keeps the listener the view tells of the user's gestures (platform::audiounit::ViewEventListener
// gives it to the editor's view).
OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView inView,
                                             AudioUnitCarbonViewEventListener inCallback, void* inUserData);

namespace platform::audiounit
{

// What the editor's generic view does: build its control for a unit in a window, and forget a view
// when the view component is closed. Main thread.
struct GenericViewHooks
{
    OSStatus (*create)(AudioUnitCarbonView view, AudioUnit unit, WindowRef window, ControlRef parent,
                       const Float32Point* location, const Float32Point* size, ControlRef* outControl);
    void (*dispose)(AudioUnitCarbonView view);
};
// Installed by the editor from a namespace-scope initialiser; null removes them.
void SetGenericViewHooks(const GenericViewHooks* hooks);

// A unit's own interface (its LV2 UI, loaded through suil, which embeds X11 interfaces and those it can
// wrap into X11). A unit that has one lists the view that shows it (kAudioUnitProperty_GetUIComponentList);
// AudioUnitCarbonViewCreate on that view opens it in an X11 child over the window's content. What the
// interface writes to a control input becomes that parameter's value for the next render; the unit's
// control values that change otherwise (a preset restored, a parameter set by the host and told to
// the parameter listeners, the plug-in's control outputs) reach the interface as port events, told to
// it with its idle routine from a timer of the main event loop. Atom messages go both ways the same
// way: what the interface writes to an atom input reaches the plug-in in the next render, and what the
// plug-in writes to its atom outputs reaches the interface as event-transfer port events (the render
// only queues them, without locks or allocation; a message as large as the port can hold fits). What
// the interface wrote as it opened (its requests for the plug-in's state and displays) is sent again to
// every new instance of the plug-in the unit makes while the interface is open (a reset, a new sample
// rate), which answers it as the first did. A plug-in run as two instances for a pair of channels has
// the first channel's interface: its control outputs are the first instance's, and the second
// instance's atom messages reach it too, before the first's of the same render. Main thread.
struct PluginInterface;
// Opens the unit's own interface inside the X11 window parent (0 gives it no parent), in window's
// native child when window is given; null with *outError set when the unit has none
// (kAudioUnitErr_InvalidProperty) or it cannot be opened.
PluginInterface* OpenPluginInterface(AudioUnit unit, uintptr_t parent, WindowRef window, OSStatus* outError);
void ClosePluginInterface(PluginInterface* pluginInterface);
// Tells every open interface of the values that changed and runs its idle routine (the event loop's
// timer calls it; tests call it directly).
void IdlePluginInterfaces();

// The listener last given to a view (null when none) and its user data.
AudioUnitCarbonViewEventListener ViewEventListener(AudioUnitCarbonView view, void** userData);

// Starts the scan of the installed plug-ins on a thread of its own, so that it runs while the program
// starts up. The first scan reads every plug-in's description (seconds with a few hundred plug-ins);
// what it finds is kept per bundle in a cache file ($XDG_CACHE_HOME, else ~/.cache, in Zeph/), and
// later scans read again only the bundles whose files changed. The first search, or any call here that
// needs the list, waits for it. Calling it again does nothing. Main thread. A search for other
// component types (the sound compressors) never scans.
void BeginScan();

// True once the scan has ended (on BeginScan's thread or in a call that waited for it), so that the
// list and ScanProblems answer without waiting. Never starts the scan and never waits. Any thread.
bool ScanFinished();

// The problems the scan met, one line per damaged bundle and per plug-in it left out (with the
// reason, such as a feature we do not provide), for the editor to show once. Scans first when no
// search has yet. Main thread.
std::vector<std::string> ScanProblems();
// Those of them met in bundles read again because they are new or changed since the cache was
// written: a problem already met in an unchanged bundle is not in it. Main thread.
std::vector<std::string> NewScanProblems();

} // namespace platform::audiounit
