// Zeph's start-up on the headless screen, from the system set-up to the menu bar drawn and the GUI
// timer installed; one idle pass of the main loop (its deferred work, the GUI tasks and the 3-tick wait
// for an event); and MaintainMenus, which runs after every command and click.

#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_quit.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

void Environment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setenv("ZEPH_BACKEND", "headless", 0);
    setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
    static std::string config = std::filesystem::temp_directory_path() / "zeph-start-bench";
    std::filesystem::create_directories(config);
    // A preferences file of the version alone: the defaults, and not a first launch (whose offer of
    // the audio and MIDI set-up would wait for an answer).
    std::ofstream(config + "/Zeph 5.0 Preferences", std::ios::binary).write("\x02\x50", 2);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

void BM_StartToFirstDrawnWindow(benchmark::State& state)
{
    Environment();
    for (auto _ : state)
    {
        if (!ZephStartUp({}))
        {
            state.SkipWithError("start-up failed");
            break;
        }
        state.PauseTiming();
        RUR_QuitZeph();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstDrawnWindow)->Unit(benchmark::kMillisecond);

void BM_IdleMainLoopPass(benchmark::State& state)
{
    Environment();
    if (!ZephStartUp({}))
    {
        state.SkipWithError("start-up failed");
        return;
    }
    for (int i = 0; i < 12; ++i) // past the start-up countdown
        MainEvent();
    for (auto _ : state)
        benchmark::DoNotOptimize(MainEvent());
    RUR_QuitZeph();
}
BENCHMARK(BM_IdleMainLoopPass)->Unit(benchmark::kMillisecond);

void BM_MaintainMenus(benchmark::State& state)
{
    Environment();
    if (!ZephStartUp({}))
    {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state)
        MaintainMenus();
    RUR_QuitZeph();
}
BENCHMARK(BM_MaintainMenus)->Unit(benchmark::kMicrosecond);

} // namespace

