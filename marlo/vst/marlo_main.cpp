// The VST 2 entry of the Marlo bundle, under the three names hosts look for (main_macho,
// VSTPluginMain and main); the framework supplies the load and unload hooks (InitMachOLibrary,
// TerminateMachOLibrary), which the bundle exports beside them. Each entry call builds one
// independent plug-in application from the setup resource "numarlo_vst.xml" and wraps it in an
// effect object whose record goes to the host.

#include "marlo/vst/marlo_entry.h"

#define MARLO_EXPORT __attribute__((visibility("default")))

extern "C" MARLO_EXPORT AEffect* main_macho(audioMasterCallback host)
{
    return orvel::CreateMarloEffect(host);
}

extern "C" MARLO_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    return main_macho(host);
}

// Older Linux hosts look the entry up as "main"; C++ reserves that name, so the symbol is set here.
extern "C" MARLO_EXPORT AEffect* MarloMainEntry(audioMasterCallback host) __asm__("main");
extern "C" AEffect* MarloMainEntry(audioMasterCallback host)
{
    return main_macho(host);
}
