// Drawing a two-hour stereo 24-bit document (48 kHz, 345,600,000 frames) in a window 1,920 pixels
// wide: a full redraw (scales, centre line and ruler included) and a scroll forward by one column, at
// 1, 8, 255, 256 and 1,000,000 frames per column. Goal: each under 16 ms, one 60 Hz frame.
//
// The document is an edit list that plays one 30-second take over and over, so the samples need only
// that take on disk; zoomed out the drawing reads the window's overview copy of the whole two hours,
// built (once, before timing) from the take's overview. At 1,000,000 frames per column the
// span is longer than the document, so the view holds the whole document (186,206 frames per column)
// and a scroll cannot move it.

#include "bench_scratch_drive.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/windows/rur_draw.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "platform/toolbox/MacWindows.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRate = 48000;
constexpr int32_t kTakeFrames = kRate * 30;
constexpr int32_t kDocumentFrames = kRate * 7200;
constexpr int16_t kWidth = 1920, kHeight = 700;

int32_t Sample(int64_t frame, int channel)
{
    const int64_t top = (1 << 23) - 1;
    return int32_t((frame * 7919 + channel * 104729) % (2 * top) - top);
}

class Material
{
public:
    static Material& Get()
    {
        static Material material;
        return material;
    }
    RURWin* Window() { return mWindow; }
    int32_t Columns() const { return kWidth - 64; }
    ~Material() { std::filesystem::remove_all(mFolder); }

private:
    Material()
    {
        char pattern[] = "/tmp/zeph-draw-bench-XXXXXX";
        mFolder = mkdtemp(pattern);
        RUR_AQInit();
        RUR_SMInit();
        RUR_WinInit();
        bench::UseFolderAsScratchDrive(mFolder);
        gSoundOutputDevice = 0;

        // The take: 30 seconds of stereo 24-bit samples.
        const int16_t slot = RUR_CreateTempFile(int64_t(kTakeFrames) * 2 * 3);
        RURFile* f = &availRUR[slot];
        f->frames = kTakeFrames;
        f->channels = 2;
        f->bits = 24;
        f->rate = kRate;
        constexpr int32_t kBlock = 65536;
        std::vector<int32_t> words(size_t(kBlock) * 2);
        for (int32_t at = 0; at < kTakeFrames; at += kBlock)
        {
            const int32_t n = std::min(kBlock, kTakeFrames - at);
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    words[size_t(2 * i + c)] = Sample(at + i, c);
            RUR_WriteRURSamps(f, at, n, reinterpret_cast<Ptr>(words.data()));
        }

        // The document: the take 240 times in a row.
        const int16_t index = RUR_WinNewRecord(false);
        RURWin* w = &gafmWin[index];
        w->editList->length = kDocumentFrames;
        w->editList->channels = 2;
        w->editList->rate = kRate;
        w->bits = 24;
        w->rate = kRate;
        for (int32_t at = 0; at < kDocumentFrames; at += kTakeFrames)
        {
            const AAMEdit edit{f, at, at + kTakeFrames, 0, kTakeFrames};
            AAM_AddEdit(w->editList, &edit, 0);
        }

        // The take's overview, as opening it builds it, and from it the window's overview copy of the
        // whole two hours.
        f->overviewHolder = reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(sizeof(RUROverviewHolder)));
        f->overviewHolder->overview = ZephNewPtrClear(Size((int64_t(kTakeFrames) * 2 + 255) / 256) * 16 + 256);
        RUR_RecalculateRedux(w, f, true);
        int32_t lo = 0, hi = 0;
        RUR_GetReduxPointRanged(w, 0, 256, 0, &lo, &hi);

        // The window and its two images.
        Rect content{40, 0, int16_t(40 + kHeight), kWidth};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window);
        ShowWindow(w->window);
        Rect port;
        GetWindowPortBounds(w->window, &port);
        w->contentRect = port;
        NewGWorld(&w->offscreen, 32, &port, nullptr, nullptr, 0);
        NewGWorld(&w->offscreen2, 32, &port, nullptr, nullptr, 0);
        w->waveColorIndex = 6;
        w->backColorIndex = 0;
        w->loopColorIndex = 5;
        w->markerColorIndex = 2;
        w->regionColorIndex = 10;
        w->selStart = 1000;
        w->selEnd = 2000000;
        w->selChannel = 2;
        mWindow = w;
    }

    std::string mFolder;
    RURWin* mWindow = nullptr;
};

void Draw(RURWin* w, int64_t start, int64_t end)
{
    Rect port;
    GetWindowPortBounds(w->window, &port);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, 2, nullptr);
}

// The view of F frames per column that starts an hour in.
int64_t ViewStart()
{
    return int64_t(kRate) * 3600;
}

void FullRedraw(benchmark::State& state)
{
    Material& m = Material::Get();
    RURWin* w = m.Window();
    const int64_t F = state.range(0);
    const int64_t span = F * m.Columns();
    for (auto _ : state)
    {
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        w->wholeShown = 0;
        Draw(w, ViewStart(), ViewStart() + span);
    }
    state.counters["frames_per_column"] = double(int64_t(w->viewEnd) - w->viewStart) / m.Columns();
}

// The same with the overview strip shown and due for repainting (after an edit): a second pass over
// the whole document at its own zoom.
void FullRedrawWithOverviewStrip(benchmark::State& state)
{
    Material& m = Material::Get();
    RURWin* w = m.Window();
    const int64_t F = state.range(0);
    const int64_t span = F * m.Columns();
    w->showOverview = 1;
    for (auto _ : state)
    {
        w->redrawMode = -1;
        w->redrawOverview = 1;
        w->drawnStart = w->drawnEnd = -1;
        w->wholeShown = 0;
        Draw(w, ViewStart(), ViewStart() + span);
    }
    w->showOverview = 0;
}

void ScrollOneColumn(benchmark::State& state)
{
    Material& m = Material::Get();
    RURWin* w = m.Window();
    const int64_t F = state.range(0);
    const int64_t span = F * m.Columns();
    w->redrawMode = -1;
    w->drawnStart = w->drawnEnd = -1;
    w->wholeShown = 0;
    int64_t start = ViewStart();
    Draw(w, start, start + span);
    for (auto _ : state)
    {
        start += F;
        if (start + span > kDocumentFrames)
        {
            // Back to the hour mark (not timed): a jump repaints everything.
            state.PauseTiming();
            start = ViewStart();
            w->drawnStart = w->drawnEnd = -1;
            Draw(w, start, start + span);
            state.ResumeTiming();
            start += F;
        }
        Draw(w, start, start + span);
    }
    state.counters["frames_per_column"] = double(int64_t(w->viewEnd) - w->viewStart) / m.Columns();
}

} // namespace

BENCHMARK(FullRedraw)->Arg(1)->Arg(8)->Arg(255)->Arg(256)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRedrawWithOverviewStrip)->Arg(256)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollOneColumn)->Arg(1)->Arg(8)->Arg(255)->Arg(256)->Arg(1000000)->Unit(benchmark::kMillisecond);
