// Small VST 2 effects for the plug-in host's tests, one per build, chosen by TEST_EFFECT:
// 1 aborts in its entry point, 2 never returns from it, 3 offers only the accumulating process
// (adding half its input onto each output), reports a latency of 7 frames, asks for MIDI as it opens
// and keeps the MIDI bytes it receives (TestEffectMIDI). ZEPH_TEST_EFFECT_SHAPE, read at each entry,
// changes effect 3 for the host's refusals: "inputs17", "params31", "params31editor", "vario" (asks
// for variable I/O), "openfails" (effOpen answers -5), "instrument" (category 2, does not ask for MIDI).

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
int gMIDIBytes = 0;

[[maybe_unused]] intptr_t Dispatcher(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float)
{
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
            const auto* e = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
            for (int b = 0; b < 4; ++b)
                gMIDI[gMIDIBytes++] = static_cast<unsigned char>(e->midiData[b]);
        }
    }
    return 0;
}

[[maybe_unused]] void Accumulate(AEffect*, float** inputs, float** outputs, int32_t frames)
{
    for (int c = 0; c < 2; ++c)
        for (int32_t k = 0; k < frames; ++k)
            outputs[c][k] += 0.5f * inputs[c][k];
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
#else
    static AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = &Dispatcher;
    effect.process = &Accumulate;
    effect.numInputs = Shape("inputs17") ? 17 : 2;
    effect.numOutputs = 2;
    effect.numParams = Shape("params31") || Shape("params31editor") ? 31 : 0;
    effect.flags = Shape("params31editor") ? effFlagsHasEditor : 0;
    effect.initialDelay = 7;
    effect.uniqueID = VstFourCC('Z', 't', 'A', 'c');
    return &effect;
#endif
}
