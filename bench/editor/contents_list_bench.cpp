// The "Contents" list at its fullest: 200 open documents of 1,999 plain markers each, every document
// row open, so the list holds 400,000 rows. Sorting by name and by time (each press flips the order),
// and scrolling: one page of rows drawn at an origin that moves through the whole list.

#include "editor/windows/HIContentsList.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/events/rur_databrowser.h"
#include "platform/toolbox/MacWindows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace
{

constexpr int kDocuments = 200, kMarkers = 1999;

class Contents
{
public:
    static Contents& Get()
    {
        static Contents c;
        return c;
    }
    HIContentsList* list = nullptr;

private:
    Contents()
    {
        setenv("ZEPH_BACKEND", "headless", 0);
        RUR_AQInit();
        RUR_SMInit();
        RUR_WinInit();
        for (int d = 0; d < kDocuments; ++d)
        {
            RURWin* w = &gafmWin[RUR_WinNewRecord(true)];
            w->editList->length = 44100 * 600;
            w->editList->rate = 44100.0;
            const std::string title = "Document " + std::to_string(d);
            w->title[0] = uint8_t(title.size());
            std::memcpy(w->title + 1, title.data(), title.size());
            // Positions and names in a scattered order, so that both sorts move rows.
            for (int m = 0; m < kMarkers; ++m)
            {
                const int k = (m * 7919 + d) % kMarkers;
                RUR_NewMarker(w, k * 1000, ("Marker " + std::to_string((k * 31) % kMarkers)).c_str(), false, false);
            }
        }
        const Rect bounds{60, 60, 660, 460};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &gRML);
        ShowWindow(gRML);
        gRMLMode = 1;
        AWM_UpdateRMLWindow(false, true, gRML, &gRMLBrowser, true, 0, false);
        gRMLMode = 1;
        list = HIContentsList_FromControl(gRMLBrowser);
        for (int d = 0; d < kDocuments; ++d)
            HIContentsList_OpenContainer(gRMLBrowser, CreateID(int16_t(d), -1));
    }
};

void BM_SortContentsList(benchmark::State& state)
{
    Contents& c = Contents::Get();
    const int32_t column = int32_t(state.range(0));
    for (auto _ : state)
        c.list->SetSelectedColumn(column);
    state.counters["rows"] = c.list->GetNumberDisplayedRows();
}
BENCHMARK(BM_SortContentsList)->Arg(0)->Arg(1)->ArgName("column")->Unit(benchmark::kMillisecond);

void BM_ScrollContentsList(benchmark::State& state)
{
    Contents& c = Contents::Get();
    const float height = float(c.list->GetNumberDisplayedRows()) * 16.0f;
    float y = 0;
    for (auto _ : state)
    {
        c.list->rowsList->ScrollTo(0, y);
        y += 16.0f * 23.0f + 5.0f;
        if (y > height)
            y = 0;
    }
    state.counters["rows"] = c.list->GetNumberDisplayedRows();
}
BENCHMARK(BM_ScrollContentsList)->Unit(benchmark::kMicrosecond);

} // namespace
