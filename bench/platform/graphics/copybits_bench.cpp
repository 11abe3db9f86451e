// CopyBits of a 1000x400 offscreen world into a window-sized port, per frame: the editor copies its
// waveform world to the window this way when it redraws meters and the play cursor at 60 Hz.

#include "platform/graphics/QuickDraw.h"

#include <benchmark/benchmark.h>

static void CopyBitsOffscreenWorld(benchmark::State& state)
{
    GWorldPtr world, window;
    Rect source{0, 0, 400, 1000}, target{0, 0, 450, 1050};
    NewGWorld(&world, 32, &source, nullptr, nullptr, 0);
    NewGWorld(&window, 32, &target, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    PaintRect(&source);
    SetGWorld(window, nullptr);
    Rect dst = source;
    OffsetRect(&dst, 20, 20);
    for (auto _ : state)
        CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(window), &source, &dst, srcCopy, nullptr);
    state.SetItemsProcessed(state.iterations());
    SetPort(nullptr);
    DisposeGWorld(world);
    DisposeGWorld(window);
}
BENCHMARK(CopyBitsOffscreenWorld)->Unit(benchmark::kMicrosecond);

// The same with a non-black foreground colour, which colourises every pixel.
static void CopyBitsColourised(benchmark::State& state)
{
    GWorldPtr world, window;
    Rect source{0, 0, 400, 1000};
    NewGWorld(&world, 32, &source, nullptr, nullptr, 0);
    NewGWorld(&window, 32, &source, nullptr, nullptr, 0);
    SetGWorld(window, nullptr);
    RGBColor wave{0, 0x8000, 0};
    RGBForeColor(&wave);
    for (auto _ : state)
        CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(window), &source, &source, srcCopy,
                 nullptr);
    SetPort(nullptr);
    DisposeGWorld(world);
    DisposeGWorld(window);
}
BENCHMARK(CopyBitsColourised)->Unit(benchmark::kMicrosecond);
