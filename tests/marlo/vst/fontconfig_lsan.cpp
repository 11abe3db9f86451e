// For the test programs that load the plug-in: fontconfig keeps its configuration and caches for the
// life of the process once the plug-in has activated its editor font. The text layer tells the leak
// checker so, but inside the plug-in its symbols are hidden, where the checker does not look; the
// program that loads the plug-in says it instead. Every other leak is still reported.

#include "platform/base/sanitizers.h"

#if defined(ZEPH_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
