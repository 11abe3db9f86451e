#pragma once
// The progress display's hooks for a test: a full set that does what no hook at all would (no Transport,
// so no bar and no Command-period; nothing drawn; no play queued; no batch run), whose members a test
// replaces with its own, and the install of a set as the shell's, the rest of the shell's interface as
// it is installed.

#include "editor/common/apm_progress.h"
#include "editor/common/common_upcalls.h"

inline APMProgressHooks QuietProgressHooks()
{
    return {[] { return WindowRef(nullptr); },
            [](Boolean) {},
            [](const char*) {},
            [] {},
            [] { return Boolean(false); },
            [](const EventRecord&) {},
            [] {},
            [] { return int16_t(0); }};
}

// True when installed (every member of hooks set).
inline bool InstallProgressHooks(const APMProgressHooks& hooks)
{
    CommonUpcalls::Shell shell = TheCommonUpcalls().shell;
    shell.progress = hooks;
    return InstallCommonUpcalls(shell);
}
