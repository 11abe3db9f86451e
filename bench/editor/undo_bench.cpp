// 1,000 undoable edits on a document holding the fullest tables a document can have (1,999 markers:
// 999 regions' starts and ends and one loose marker; 999 regions) and an edit list of 200 edits. Each
// edit moves the loose marker and records a snapshot, as a marker drag does. Reported: the time of the
// 1,000 edits, the snapshots the chain keeps, and the heap the chain holds afterwards, with the
// history capped as shipped (200 steps) and without a cap. A second benchmark times undoing and
// redoing through the chain.

#include "editor/documents/aam.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <string>

namespace
{

class Document
{
public:
    static Document& Get()
    {
        static Document d;
        return d;
    }
    RURWin* w = nullptr;
    int16_t loose = 0;

private:
    RURFile file{};

    Document()
    {
        setenv("ZEPH_BACKEND", "headless", 0);
        RUR_WinInit();
        w = &gafmWin[RUR_WinNewRecord(true)];
        w->editList->length = 44100 * 600;
        w->editList->rate = 44100.0;
        w->editList->channels = 2;
        w->bits = 16;
        file.frames = w->editList->length;
        // Undo never reads audio: the edits only have to name a file.
        for (int32_t i = 0; i < 200; ++i)
        {
            const int32_t step = w->editList->length / 200;
            const AAMEdit edit{&file, i * step, (i + 1) * step, i * step, (i + 1) * step};
            AAM_AddEdit(w->editList, &edit, 0);
        }
        for (int i = 0; i < 999; ++i)
            RUR_NewRegion(w, i * 20000, i * 20000 + 10000, 0, 0, ("Region " + std::to_string(i)).c_str(), false,
                          false);
        loose = RUR_NewMarker(w, 5, "loose", false, true);
        RUR_SortRegions(w);
    }
};

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void BM_ThousandUndoableEdits(benchmark::State& state)
{
    Document& d = Document::Get();
    RURWin* w = d.w;
    gUndoStepLimit = int32_t(state.range(0));
    const int16_t index = FindMarker(w, d.loose);
    size_t held = 0;
    int32_t kept = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        RUR_WinDisposeUndoChain(w);
        const size_t before = HeapInUse();
        RUR_WinMakeUndoable(w, "to Original", 0, 0, 0);
        state.ResumeTiming();
        for (int32_t i = 0; i < 1000; ++i)
        {
            w->markers[index].position = 5 + i;
            RUR_WinMakeUndoable(w, "Move Marker", 5 + i, 0, 0);
        }
        state.PauseTiming();
        held = HeapInUse() - before;
        kept = RUR_UndoChainLength(w);
        state.ResumeTiming();
    }
    state.counters["snapshots_kept"] = kept;
    state.counters["chain_MB"] = double(held) / (1024.0 * 1024.0);
    state.counters["KB_per_snapshot"] = kept ? double(held) / kept / 1024.0 : 0.0;
    RUR_WinDisposeUndoChain(w);
}
BENCHMARK(BM_ThousandUndoableEdits)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedoThroughTheChain(benchmark::State& state)
{
    Document& d = Document::Get();
    RURWin* w = d.w;
    gUndoStepLimit = 200;
    RUR_WinDisposeUndoChain(w);
    RUR_WinMakeUndoable(w, "to Original", 0, 0, 0);
    const int16_t index = FindMarker(w, d.loose);
    for (int32_t i = 0; i < 199; ++i)
    {
        w->markers[index].position = 5 + i;
        RUR_WinMakeUndoable(w, "Move Marker", 5 + i, 0, 0);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < 199; ++i)
            RUR_WinUndo(w);
        for (int i = 0; i < 199; ++i)
            RUR_WinRedo(w);
    }
    state.SetItemsProcessed(state.iterations() * 398);
    RUR_WinDisposeUndoChain(w);
}
BENCHMARK(BM_UndoThenRedoThroughTheChain)->Unit(benchmark::kMillisecond);

} // namespace
