// For test hosts that load a plug-in bundle: the plug-in activates its font and lays out text, and
// fontconfig keeps its font and pattern caches for the life of the process and never frees them. The
// leak checker only reads the suppressions of the program itself, not of a loaded bundle, so the host
// program carries them.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
