// Compositing the full 1440x900 screen with five windows, per frame: what the live backend does before
// each present.

#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/display.h"

#include <benchmark/benchmark.h>

static void CompositeFiveWindows(benchmark::State& state)
{
    WindowRef windows[5];
    for (int i = 0; i < 5; ++i)
    {
        Rect r{int16_t(60 + i * 60), int16_t(40 + i * 120), int16_t(560 + i * 60), int16_t(840 + i * 120)};
        CreateNewWindow(i == 4 ? kFloatingWindowClass : kDocumentWindowClass, kWindowStandardDocumentAttributes, &r,
                        &windows[i]);
        ShowWindow(windows[i]);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::toolbox::CompositeScreen());
    state.SetItemsProcessed(state.iterations());
    for (WindowRef w : windows)
        DisposeWindow(w);
}
BENCHMARK(CompositeFiveWindows)->Unit(benchmark::kMicrosecond);
