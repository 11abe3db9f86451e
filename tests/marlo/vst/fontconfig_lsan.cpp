// For the test programs that load the plug-in: fontconfig keeps its configuration and caches for
// the life of the process once the plug-in has activated its editor font (it is not shut down at
// exit, since the text layer's font map still holds them then). Those blocks are the library's; the
// leak checker is told so, and still reports every other leak.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
