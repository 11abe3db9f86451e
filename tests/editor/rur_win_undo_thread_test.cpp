#include "edit_fixture.h"
#include "editor/shell/rur_dispatch.h"

#include <thread>

using UndoThreadTest = EditTest;

TEST_F(UndoThreadTest, ASnapshotFromAWorkerThreadRacesNoUndo)
{
    RURWin* w = MakeMarkedDocument();
    RURWinToUpdate = -1;
    constexpr int kSteps = 40;
    std::thread worker(
        [w]
        {
            for (int i = 0; i < kSteps; ++i)
                RUR_WinMakeUndoable(w, "Change Gain", i, 10, true);
        });
    // Meanwhile the main thread undoes and redoes the same document.
    for (int i = 0; i < kSteps; ++i)
    {
        RUR_WinUndo(w);
        RUR_WinRedo(w);
    }
    worker.join();
    // The worker touched no window state: its window work waits for the main thread.
    EXPECT_EQ(RURWinToUpdate, -1);
    RUR_ServePostedUndoWork();
    EXPECT_EQ(RURWinToUpdate, currRURWin);
    // Every chain link is consistent both ways, and the worker's snapshots are all in it or were cut
    // off as redo branches by later ones; the newest is the worker's last.
    int32_t n = 0;
    for (RURWin* s = RUR_GetFirstEdit(w); s; s = s->undoNewest, ++n)
    {
        if (s->undoNewest)
        {
            ASSERT_EQ(s->undoNewest->undoOlder, s);
        }
    }
    EXPECT_EQ(n, RUR_UndoChainLength(w));
    EXPECT_GE(n, 2);
    while (w->undoNewest->undoNewest)
        RUR_WinRedo(w);
    EXPECT_EQ(w->undoNewest->undoStart, kSteps - 1);
}
