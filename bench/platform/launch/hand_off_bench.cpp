// One poll of the hand-off listener with no second launch connecting: the event loop makes it every
// pass (20 times a second while the editor is idle) and from a timer in modal loops, so its cost is
// paid all the time. The socket lives in a private runtime folder of this run.

#include "platform/launch/hand_off.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

void BM_IdleHandOffPoll(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path runtime = fs::temp_directory_path() / ("zeph_hand_off_bench_" + std::to_string(getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        platform::launch::HandOffListener listener;
        std::string error;
        if (!listener.Listen("ZephHandOffBench", &error))
            state.SkipWithError(("cannot listen: " + error).c_str());
        else
            for (auto _ : state)
                benchmark::DoNotOptimize(listener.Poll());
    }
    fs::remove_all(runtime);
}
BENCHMARK(BM_IdleHandOffPoll)->Unit(benchmark::kMicrosecond);

} // namespace
