// Small VST 2 effects for the plug-in host's tests, one per build, chosen by TEST_EFFECT:
// 1 aborts in its entry point, 2 never returns from it, 3 offers only the accumulating process
// (adding half its input onto each output), reports a latency of 7 frames, asks for MIDI as it opens
// and keeps the MIDI bytes it receives (TestEffectMIDI), the sample rates it is told while switched
// off (TestEffectRates) and how many effects its entry point made and how many of them were closed
// (TestEffectInstances).
// ZEPH_TEST_EFFECT_SHAPE, read at each entry, changes effect 3 for the host's refusals: "inputs17",
// "params31", "params31editor", "vario" (asks for variable I/O), "openfails" (effOpen answers -5),
// "resumefails" (switching on answers 1), "instrument" (category 2, does not ask for MIDI), "mono" (one
// input and one output), "ramp" (state that silence does not clear, as a parameter's glide from its
// switching on: the k-th frame since the effect was last switched on is added at min(1, k / 1024) of
// the half). 4 has no editor
// of its own and three parameters for the generic editor and the preset files: "Gain" (the output is the
// input times it; starts at 1), "Steps" (kept to quarters) and "Mix" (its unit " amount "); three programs;
// shapes "chunks" (its programs are chunks: the three values as native floats), "otherid" (another unique ID)
// and "resumefails" (switching on answers 1).

#include "platform/vst/vst2.h"

#include <cstdlib>
#include <unistd.h>

namespace
{

audioMasterCallback gHost = nullptr;
char gShape[32] = "";

bool Shape(const char* name)
{
    for (int i = 0;; ++i)
    {
        if (gShape[i] != name[i])
            return false;
        if (!name[i])
            return true;
    }
}
unsigned char gMIDI[4 * 1024];
float gParams[3] = {1.0f, 0.0f, 0.0f};
int32_t gProgram = 0;

void Copy(char* out, const char* text)
{
    int i = 0;
    for (; text[i] && i < 23; ++i)
        out[i] = text[i];
    out[i] = 0;
}

[[maybe_unused]] intptr_t ParamsDispatcher(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float)
{
    static const char* const kNames[3] = {"Gain", "Steps", "Mix"};
    static const char* const kPrograms[3] = {"Unity", "Half", "A program with a very long name"};
    char* text = static_cast<char*>(ptr);
    switch (opcode)
    {
    case effGetParamName:
        if (index >= 0 && index < 3)
            Copy(text, kNames[index]);
        return 0;
    case effGetParamLabel:
        Copy(text, index == 2 ? " amount " : index == 0 ? "x" : "");
        return 0;
    case effGetParamDisplay:
        if (index >= 0 && index < 3)
        {
            const int hundredths = int(gParams[index] * 100.0f + 0.5f);
            char d[8] = {' ',
                         char('0' + hundredths / 100),
                         '.',
                         char('0' + hundredths / 10 % 10),
                         char('0' + hundredths % 10),
                         0};
            Copy(text, d);
        }
        return 0;
    case effSetProgram:
        if (value >= 0 && value < 3)
            gProgram = int32_t(value);
        return 0;
    case effGetProgram:
        return gProgram;
    case effGetProgramName:
        Copy(text, kPrograms[gProgram]);
        return 0;
    case effGetChunk:
        *static_cast<void**>(ptr) = gParams;
        return sizeof gParams;
    case effSetChunk:
        if (value == sizeof gParams)
        {
            const auto* bytes = static_cast<const unsigned char*>(ptr);
            auto* out = reinterpret_cast<unsigned char*>(gParams);
            for (unsigned i = 0; i < sizeof gParams; ++i)
                out[i] = bytes[i];
        }
        return 0;
    case effGetPlugCategory:
        return 1;
    case effMainsChanged:
        return value == 1 && Shape("resumefails") ? 1 : 0;
    default:
        return 0;
    }
}

[[maybe_unused]] void SetParam(AEffect*, int32_t index, float value)
{
    if (index == 1)
        value = float(int(value * 4.0f)) / 4.0f; // quarters only
    if (index >= 0 && index < 3)
        gParams[index] = value;
}

[[maybe_unused]] float GetParam(AEffect*, int32_t index)
{
    return index >= 0 && index < 3 ? gParams[index] : 0.0f;
}

[[maybe_unused]] void Scale(AEffect*, float** inputs, float** outputs, int32_t frames)
{
    for (int c = 0; c < 2; ++c)
        for (int32_t k = 0; k < frames; ++k)
            outputs[c][k] = gParams[0] * inputs[c][k];
}
int gMIDIBytes = 0;
// The rate last told (effSetSampleRate), the rate in force since the last switch on (effMainsChanged
// 1), and the rate in force at the first process call after TestEffectRates last read them (-1: no
// call yet).
// As the protocol lets an effect do, a rate told while it is switched on is not taken.
float gToldRate = 0.0f, gRunningRate = 0.0f, gFirstProcessRate = -1.0f;
bool gSwitchedOn = false;
// Frames processed since the effect was last switched on ("ramp").
long gFramesOn = 0;
// Effects the entry point made, and effClose calls: a host that releases every effect it was given
// leaves the two equal.
int gMade = 0, gClosed = 0;

[[maybe_unused]] intptr_t Dispatcher(AEffect* effect, int32_t opcode, int32_t, intptr_t value, void* ptr,
                                     float opt)
{
    if (opcode == effSetSampleRate && !gSwitchedOn)
        gToldRate = opt;
    if (opcode == effMainsChanged && value == 1 && Shape("resumefails"))
        return 1;
    if (opcode == effMainsChanged)
    {
        gSwitchedOn = value == 1;
        gRunningRate = value == 1 ? gToldRate : 0.0f;
        gFramesOn = 0;
    }
    if (opcode == effClose)
    {
        gSwitchedOn = false;
        ++gClosed;
    }
    if (opcode == effOpen && Shape("openfails"))
        return -5;
    if (opcode == effOpen && gHost && !Shape("instrument"))
        gHost(effect, 6, 0, 0, nullptr, 0.0f); // audioMasterWantMidi
    if (opcode == 41)                          // effProcessVarIo
        return Shape("vario") ? 1 : 0;
    if (opcode == effGetPlugCategory)
        return Shape("instrument") ? 2 : 1;
    if (opcode == effProcessEvents && ptr)
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        for (int32_t i = 0; i < list->numEvents && gMIDIBytes + 4 <= int(sizeof gMIDI); ++i)
        {
            VstEvent* const* events = list->events; // the list runs past the two entries declared
            const auto* e = reinterpret_cast<const VstMidiEvent*>(events[i]);
            for (int b = 0; b < 4; ++b)
                gMIDI[gMIDIBytes++] = static_cast<unsigned char>(e->midiData[b]);
        }
    }
    return 0;
}

[[maybe_unused]] void Accumulate(AEffect*, float** inputs, float** outputs, int32_t frames)
{
    if (gFirstProcessRate < 0.0f)
        gFirstProcessRate = gRunningRate;
    const bool ramp = Shape("ramp");
    for (int c = 0; c < (Shape("mono") ? 1 : 2); ++c)
        for (int32_t k = 0; k < frames; ++k)
        {
            const float g = ramp && gFramesOn + k < 1024 ? float(gFramesOn + k) / 1024.0f : 1.0f;
            outputs[c][k] += 0.5f * g * inputs[c][k];
        }
    gFramesOn += frames;
}

} // namespace

// Copies the MIDI bytes received so far (four a message) into out and forgets them; their count.
extern "C" __attribute__((visibility("default"))) int TestEffectMIDI(unsigned char* out, int capacity)
{
    const int n = gMIDIBytes < capacity ? gMIDIBytes : capacity;
    for (int i = 0; i < n; ++i)
        out[i] = gMIDI[i];
    gMIDIBytes = 0;
    return n;
}

// The rate last told and the rate in force at the first process call since the last reading (-1
// when there was none); the reading starts both records afresh.
extern "C" __attribute__((visibility("default"))) void TestEffectRates(float* told, float* atFirstProcess)
{
    *told = gToldRate;
    *atFirstProcess = gFirstProcessRate;
    gToldRate = gRunningRate = 0.0f;
    gFirstProcessRate = -1.0f;
}

// The effects made so far and the effClose calls received.
extern "C" __attribute__((visibility("default"))) void TestEffectInstances(int* made, int* closed)
{
    *made = gMade;
    *closed = gClosed;
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    gHost = host;
    const char* shape = std::getenv("ZEPH_TEST_EFFECT_SHAPE");
    int n = 0;
    for (; shape && shape[n] && n < int(sizeof gShape) - 1; ++n)
        gShape[n] = shape[n];
    gShape[n] = 0;
#if TEST_EFFECT == 1
    std::abort();
#elif TEST_EFFECT == 2
    for (;;)
        pause();
#elif TEST_EFFECT == 4
    static AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = &ParamsDispatcher;
    effect.setParameter = &SetParam;
    effect.getParameter = &GetParam;
    effect.processReplacing = &Scale;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.numParams = 3;
    effect.numPrograms = 3;
    effect.flags = effFlagsCanReplacing | (Shape("chunks") ? effFlagsProgramChunks : 0);
    effect.uniqueID = Shape("otherid") ? VstFourCC('Z', 't', 'O', 't') : VstFourCC('Z', 't', 'P', 'm');
    gParams[0] = 1.0f;
    gParams[1] = gParams[2] = 0.0f;
    gProgram = 0;
    return &effect;
#else
    ++gMade;
    static AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = &Dispatcher;
    effect.process = &Accumulate;
    effect.numInputs = Shape("inputs17") ? 17 : Shape("mono") ? 1 : 2;
    effect.numOutputs = Shape("mono") ? 1 : 2;
    effect.numParams = Shape("params31") || Shape("params31editor") ? 31 : 0;
    effect.flags = Shape("params31editor") ? effFlagsHasEditor : 0;
    effect.initialDelay = 7;
    effect.uniqueID = VstFourCC('Z', 't', 'A', 'c');
    return &effect;
#endif
}
