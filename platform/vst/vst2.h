#pragma once
// The VST 2 binary interface between a host and an effect, as 64-bit Linux hosts use it: the effect
// record the host holds, the dispatcher and host-callback opcodes our plug-in answers or sends, and
// the event and rectangle records it reads. Integer arguments and results that may carry a pointer
// are pointer-sized; everything else is 32-bit. Only what our code uses is declared.
// Thread: plain data; see AudioEffectX.h for which host thread calls what.

#include <cstdint>

struct AEffect;

// The host's entry point for calls from the effect.
typedef intptr_t (*audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                        void* ptr, float opt);

typedef intptr_t (*AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                          void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, int32_t index);

// The effect record. Field order and widths are the host's binary contract.
struct AEffect
{
    int32_t magic; // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating; hosts of this interface version rarely call it
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags; // effFlags*
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay; // latency in frames
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object; // the effect object behind the record
    void* user;   // the host's own
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// A four-character code, first character in the most significant byte.
constexpr int32_t VstFourCC(char a, char b, char c, char d)
{
    return int32_t((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
                   uint32_t(uint8_t(d)));
}

constexpr int32_t kEffectMagic = VstFourCC('V', 's', 't', 'P');
// The interface version the host and the effect report: 2.4.
constexpr int32_t kVstVersion = 2400;

enum VstAEffectFlags : int32_t
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    // Bit 3 once declared mono capability; hosts of version 2.4 ignore it.
    effFlagsCanMono = 1 << 3
};

// Dispatcher opcodes the effect answers.
enum VstDispatcherOpcode : int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetPlugCategory = 35,
    effSetBlockSizeAndSampleRate = 43,
    effGetVendorString = 47,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61
};

// Host-callback opcodes the effect sends.
enum VstHostOpcode : int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    // Asked by some effects of their host; our benchmark host answers them.
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44
};

enum VstPlugCategory : int32_t
{
    kPlugCategEffect = 1
};

// Texts written into host buffers: at most this many characters, then a terminating zero.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxVendorStrLen = 64;

enum VstEventType : int32_t
{
    kVstMidiType = 1
};

// An event of any type; the host's list points to records of the type's own layout.
struct VstEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent
{
    int32_t type; // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4]; // status, data 1, data 2, unused
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The host's list of events for the coming block: numEvents pointers follow the header.
struct VstEvents
{
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// A key of the editor's key-down and key-up calls: the character, the virtual key and the modifiers.
struct VstKeyCode
{
    int32_t character;
    uint8_t virt;
    uint8_t modifier;
};

struct ERect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// The entry points a plug-in's shared object exports, by these plain names.
typedef AEffect* (*VstPluginMainProc)(audioMasterCallback host);
