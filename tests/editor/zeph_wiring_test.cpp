// The editor's wiring: the hooks through which the lower layers reach the higher ones are installed by
// the layers' wiring functions, which the program's start-up calls, and by nothing before that. This
// program runs from the plain test main (it links the shell, not the whole-editor test main), so
// nothing has wired the layers when the test starts.

#include "editor/common/apm_progress.h"
#include "editor/common/rur_task.h"
#include "editor/playlist/aps_display.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_window_events.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// One hook of each layer that offers a way to read it back: whether it is installed now.
struct InstalledHook
{
    std::string layer;
    std::function<bool()> installed;
};

std::vector<InstalledHook> ReadableHooks()
{
    return {
        {"playback (the idle work)", [] { return RUR_IdleWork() != nullptr; }},
        {"windows (the playlist window's routines)", [] { return APS_WindowRoutines().create != nullptr; }},
        {"events (the windows' handlers)", [] { return RUR_WindowEvents().installWindowHandler != nullptr; }},
        {"shell (the progress hooks)", [] { return APM_ProgressHooks().transport != nullptr; }},
    };
}

TEST(ZephWiring, TheHooksAreInstalledByTheWiringAndByNothingBefore)
{
    for (const InstalledHook& hook : ReadableHooks())
        EXPECT_FALSE(hook.installed()) << hook.layer << " was installed before the wiring ran";
    InstallZephServices();
    for (const InstalledHook& hook : ReadableHooks())
        EXPECT_TRUE(hook.installed()) << hook.layer << " was not installed by the wiring";
}

} // namespace
