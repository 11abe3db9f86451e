// zeph-vst-probe LIBRARY: loads one VST 2 shared object, makes its effect through its entry and
// closes it again, then prints "ok" and exits 0; otherwise prints why it failed and exits 1. The
// editor runs it in a child process for every new file of its plug-in scan, so that a plug-in that
// crashes or hangs while it loads only takes this process down.

#include "platform/vst/vst2.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace
{

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

[[noreturn]] void Fail(const char* why)
{
    std::printf("%s\n", why);
    std::fflush(stdout);
    _exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        Fail("usage: zeph-vst-probe LIBRARY");
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        Fail("it does not load");
    void* entry = dlsym(library, "VSTPluginMain");
    if (!entry)
        entry = dlsym(library, "main");
    if (!entry)
        Fail("it has no VST 2 entry");
    AEffect* effect = reinterpret_cast<VstPluginMainProc>(entry)(&Host);
    if (!effect || effect->magic != kEffectMagic)
        Fail("it made no effect");
    if (effect->numInputs > 16 || effect->numOutputs > 16)
        Fail("it has more than 16 inputs or outputs");
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    std::printf("ok\n");
    std::fflush(stdout);
    // Without running the plug-in's static destructors: the verdict is given.
    _exit(0);
}
