// One pass of a marker drag in a document window holding the fullest tables a document can have:
// 1,999 markers (999 regions' starts and ends and one loose marker) and 999 regions, made in reverse
// order. The pass moves a region's end, finds the marker and its partner by ID, and redraws the
// window, which sorts both tables again (the drag leaves them unsorted) and draws the flags in view.
// The goal is one 60 Hz frame (16 ms) a pass.

#include "editor/common/ext_controls.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/events/rur_tools.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kLength = 44100 * 60 * 20; // twenty minutes at 44.1 kHz

struct Saved
{
    std::vector<RURMarker> markers;
    std::vector<RURRegion> regions;
};

class Document
{
public:
    static Document& Get()
    {
        static Document d;
        return d;
    }

    RURWin* w = nullptr;
    int16_t draggedID = 0;
    Saved reversed; // the tables as made: both in reverse order

    // Puts the tables back in reverse order (the name pointers stay with their slots' records).
    void Reverse()
    {
        std::memcpy(w->markers, reversed.markers.data(), reversed.markers.size() * sizeof(RURMarker));
        std::memcpy(w->regions, reversed.regions.data(), reversed.regions.size() * sizeof(RURRegion));
        w->markersSorted = w->regionsSorted = 0;
    }

private:
    Document()
    {
        setenv("ZEPH_BACKEND", "headless", 0);
        RUR_AQInit();
        RUR_SMInit();
        RUR_WinInit();
        const int16_t index = RUR_WinNewRecord(false);
        w = &gafmWin[index];
        w->editList->length = kLength;
        w->editList->rate = 44100.0;
        w->editList->channels = 1;
        w->bits = 16;
        w->tool = 1;
        const Rect content{60, 40, 460, 40 + 1280};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window);
        ShowWindow(w->window);
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        NewGWorld(&w->offscreen, 32, &port, nullptr, nullptr, 0);
        NewGWorld(&w->offscreen2, 32, &port, nullptr, nullptr, 0);
        static ExtControlRange range{0, 0, 0};
        const Rect bar{int16_t(port.bottom - 15), 0, port.bottom, int16_t(port.right - 15)};
        CreateScrollBarControl(w->window, &bar, 0, 0, 0, 0, true, nullptr, &w->scrollBar);
        SetControlReference(w->scrollBar, long(&range));
        // Regions from the document's end backwards, 1,000 frames long, one every 2,500 frames.
        for (int i = 998; i >= 0; --i)
        {
            const std::string name = "Region " + std::to_string(i + 1);
            RUR_NewRegion(w, 10000 + i * 2500, 10000 + i * 2500 + 1000, 0, 0, name.c_str(), false, false);
        }
        RUR_NewMarker(w, 5000, "Marker", false, false);
        reversed.markers.assign(w->markers, w->markers + w->markerCount);
        reversed.regions.assign(w->regions, w->regions + w->regionCount);
        // The view holds the first 40 regions; the end of the first one (made last) is dragged.
        w->redrawMode = -1;
        RUR_DrawSamplesInWindow(w, w->window, &port, 0, 110000, 1, nullptr);
        draggedID = w->regions[w->regionCount - 1].endMarkerID;
    }
};

// Pointer positions over the waveform that alternate, so that every pass moves the marker.
Point PassPoint(int64_t pass)
{
    return Point{200, int16_t(pass % 2 ? 400 : 420)};
}

void BM_MarkerDragPassReverseOrder(benchmark::State& state)
{
    Document& d = Document::Get();
    MarkerDrag drag{0, -1, false, false};
    int64_t pass = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        d.Reverse();
        gMarkerInMotion = d.draggedID;
        state.ResumeTiming();
        AWM_MarkerDragPass(&drag, PassPoint(pass++));
    }
    gMarkerInMotion = -1;
    state.counters["markers"] = d.w->markerCount;
    state.counters["regions"] = d.w->regionCount;
}
BENCHMARK(BM_MarkerDragPassReverseOrder)->Unit(benchmark::kMillisecond);

// The same pass when the previous pass left the tables sorted but for the moved marker.
void BM_MarkerDragPassSorted(benchmark::State& state)
{
    Document& d = Document::Get();
    MarkerDrag drag{0, -1, false, false};
    d.Reverse();
    RUR_SortMarkers(d.w);
    RUR_SortRegions(d.w);
    gMarkerInMotion = d.draggedID;
    int64_t pass = 0;
    for (auto _ : state)
        AWM_MarkerDragPass(&drag, PassPoint(pass++));
    gMarkerInMotion = -1;
}
BENCHMARK(BM_MarkerDragPassSorted)->Unit(benchmark::kMillisecond);

// The two sorts alone on tables in reverse order.
void BM_SortTablesReverseOrder(benchmark::State& state)
{
    Document& d = Document::Get();
    for (auto _ : state)
    {
        state.PauseTiming();
        d.Reverse();
        state.ResumeTiming();
        RUR_SortMarkers(d.w);
        RUR_SortRegions(d.w);
    }
}
BENCHMARK(BM_SortTablesReverseOrder)->Unit(benchmark::kMicrosecond);

} // namespace
