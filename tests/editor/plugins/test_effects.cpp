// Small VST 2 effects for the plug-in host's tests, one per build, chosen by TEST_EFFECT:
// 1 aborts in its entry point, 2 never returns from it, 3 offers only the accumulating process
// (adding half its input onto each output) and reports a latency of 7 frames.

#include "platform/vst/vst2.h"

#include <cstdlib>
#include <unistd.h>

namespace
{

[[maybe_unused]] intptr_t Dispatcher(AEffect*, int32_t, int32_t, intptr_t, void*, float)
{
    return 0;
}

[[maybe_unused]] void Accumulate(AEffect*, float** inputs, float** outputs, int32_t frames)
{
    for (int c = 0; c < 2; ++c)
        for (int32_t k = 0; k < frames; ++k)
            outputs[c][k] += 0.5f * inputs[c][k];
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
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
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.initialDelay = 7;
    effect.uniqueID = VstFourCC('Z', 't', 'A', 'c');
    return &effect;
#endif
}
