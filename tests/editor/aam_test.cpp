/*
 * Builds a mono 16-bit document over a 3000-frame signal and checks how its edit list maps
 * document frames to source samples through overlaps, loops and silence. Tests lay edits first,
 * then read through AAM_GetSample, which gives a pointer and the run of frames it covers. Others
 * check that the edit array stays packed as edits come and go, and that a second thread can walk
 * it between changes.
 */
#include "editor/documents/rur_callbacks.h"
#include "editor_fixture.h"

#include <atomic>
#include <thread>

class EditLists : public EditorTest
{
protected:
    RURFile* mFile = nullptr;
    RURWin* mDoc = nullptr;

    void SetUp() override
    {
        EditorTest::SetUp();
        mFile = MakeSignal(16, 1, 3000);
        mDoc = MakeDocument(nullptr);
        mDoc->editList->channels = 1;
        mDoc->editList->rate = 44100;
        mDoc->bits = 16;
    }

    // The source range gets the document range's length: Add(400, 600, 2000) reads source frames
    // 2000 to 2200. The list's length only grows here, so an edit laid inside the document leaves
    // it alone.
    void Add(int32_t docStart, int32_t docEnd, int32_t srcStart)
    {
        const AAMEdit e{mFile, docStart, docEnd, srcStart, srcStart + (docEnd - docStart)};
        ASSERT_EQ(AAM_AddEdit(mDoc->editList, &e, 0), 1);
        mDoc->editList->length = std::max(mDoc->editList->length, docEnd);
    }

    // Returns the run, which may be shorter than count. The value stays untouched when no pointer
    // comes back; loop -1 reads without a loop, 0 names the first one.
    int32_t Read(int32_t frame, int32_t count, int32_t* value, int32_t loop = -1)
    {
        Ptr p = nullptr;
        const int32_t run =
            AAM_GetSample(mDoc, frame, 0, mDoc->editList, 0, 0, loop, count, &p, nullptr, false);
        if (p)
            *value = Get(p, 2);
        return run;
    }
};

TEST_F(EditLists, OneEditMapsFramesAndGivesSilenceBeyondIt)
{
    Add(0, 1000, 0);
    int32_t v = 0;
    EXPECT_EQ(Read(999, 100, &v), 1);
    EXPECT_EQ(v, Value(999, 0, 16));
    EXPECT_EQ(Read(1200, 100, &v), 1);
    EXPECT_EQ(v, 0);
}

TEST_F(EditLists, ALaterEditLiesOverTheEarlierOne)
{
    Add(0, 1000, 0);
    Add(400, 600, 2000);
    struct Case
    {
        int32_t frame;
        int32_t maxRun;
        int32_t source;
    };
    // The later edit covers the middle of the earlier one without shifting it: frame 599 reads
    // 2000 + 199 = 2199, and frame 600 falls back to source 600. A run has to stop where the
    // covering edit starts or ends.
    const Case cases[] = {{0, 400, 0}, {399, 1, 399}, {400, 200, 2000}, {599, 1, 2199}, {600, 400, 600}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        int32_t v = 0;
        const int32_t run = Read(c.frame, 5000, &v);
        EXPECT_LE(run, c.maxRun);
        EXPECT_GE(run, 1);
        EXPECT_EQ(v, Value(c.source, 0, 16));
    }
}

TEST_F(EditLists, LoopReadsWrapAtTheLoopEnd)
{
    Add(0, 3000, 0);
    RUR_MakeLoop(mDoc, 1000, 1500);
    int32_t v = 0;
    // Frame 1700 lies 700 past the loop's start; 700 mod 500 = 200, so it reads frame 1200, with
    // 300 frames left before 1500.
    const int32_t run = Read(1700, 1000, &v, 0);
    EXPECT_LE(run, 300);
    EXPECT_EQ(v, Value(1200, 0, 16));
    EXPECT_EQ(Read(1499, 1000, &v, 0), 1);
}

TEST_F(EditLists, ALostOrShortLoopHandsBackSilenceForTheCount)
{
    Add(0, 3000, 0);
    RUR_MakeLoop(mDoc, 1000, 1100); // 100 frames: too short to play
    // 200 frames of 2 bytes fill these 400 bytes exactly; the nonzero fill shows that the last
    // byte was cleared.
    std::vector<char> async(400, 0x33);
    Ptr p = nullptr;
    loop_error = 0;
    EXPECT_EQ(AAM_GetSample(mDoc, 1000, 0, mDoc->editList, 0, 0, 0, 200, &p, async.data(), true), 200);
    EXPECT_EQ(loop_error.load(), 1);
    EXPECT_EQ(p, gBluff);
    EXPECT_EQ(async[399], 0);
    // The same loop read synchronously is used normally.
    int32_t v = 0;
    EXPECT_EQ(Read(1050, 1000, &v, 0), 50);
    EXPECT_EQ(v, Value(1050, 0, 16));

    // The loop's end marker goes away (an undo): the read is flagged and silent.
    RUR_DeleteMarker(mDoc, FindMarker(mDoc, mDoc->loops[0].endMarkerID));
    loop_undo_error = 0;
    p = nullptr;
    EXPECT_EQ(AAM_GetSample(mDoc, 1000, 0, mDoc->editList, 0, 0, 0, 64, &p, nullptr, false), 64);
    EXPECT_EQ(p, gBluff);
    EXPECT_EQ(loop_undo_error.load(), 1);
}

TEST_F(EditLists, AddingByIndexAndDeletingKeepTheArrayPacked)
{
    Add(0, 10, 0);
    Add(10, 20, 0);
    Add(20, 30, 0);
    const AAMEdit fourth{mFile, 30, 40, 0, 10};
    // Index 0 appends, so this edit lands at 3; index 1 below inserts there and moves the rest up,
    // whatever their docStart.
    AAM_AddEdit(mDoc->editList, &fourth, 0);
    EXPECT_EQ(AAM_Edits(mDoc->editList)[3].docStart, 30);
    const AAMEdit second{mFile, 50, 60, 0, 10};
    AAM_AddEdit(mDoc->editList, &second, 1);
    ASSERT_EQ(mDoc->editList->editCount, 5);
    EXPECT_EQ(AAM_Edits(mDoc->editList)[1].docStart, 50);
    EXPECT_EQ(AAM_Edits(mDoc->editList)[2].docStart, 10);
    AAM_DeleteEdit(mDoc->editList, 1, false);
    EXPECT_EQ(mDoc->editList->editCount, 4);
    EXPECT_EQ(AAM_Edits(mDoc->editList)[1].docStart, 10);
    EXPECT_EQ(GetHandleSize(mDoc->editList->edits), Size(4 * sizeof(AAMEdit)));
    EXPECT_NE(mFile->dataRef, 0) << "deleting without close keeps the file open";
}

TEST(SkewValues, MovesARangeToStartAtZeroKeepingItsLength)
{
    int32_t s = -50, e = 100;
    EXPECT_EQ(RUR_SkewValues(&s, &e), 0);
    EXPECT_EQ(e, 150);
    s = 10, e = 100;
    RUR_SkewValues(&s, &e);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(e, 100);
}

// A buffer callback walks the edit list at interrupt time while the main thread inserts and
// deletes; the hand-off keeps them apart (ThreadSanitizer checks every access).
TEST_F(EditLists, ChangesNeverOverlapAnInterruptTimeWalk)
{
    Add(0, 3000, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::thread interrupt(
        [&]
        {
            while (!stop.load())
            {
                // A refused entry is retried without a leave; a successful one is paired with
                // RUR_InterruptLeave.
                if (!RUR_InterruptEnter())
                    continue;
                int64_t sum = 0;
                AAMEditList* list = mDoc->editList;
                for (int16_t i = 0; i < list->editCount; ++i)
                    sum += AAM_Edits(list)[i].docEnd - AAM_Edits(list)[i].docStart;
                EXPECT_GE(sum, 0);
                walks.fetch_add(1);
                RUR_InterruptLeave();
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        // Each pass deletes the ten frames it inserted, which brings the length back to 3000.
        RUR_Insertion(mDoc, 100 + i, 10);
        mDoc->selStart = 100 + i;
        mDoc->selEnd = 110 + i;
        CCP_Delete(mDoc, false, false);
    }
    // Without this wait the changes could finish before the thread had walked the list at all.
    while (walks.load() < 10)
        std::this_thread::yield();
    stop = true;
    interrupt.join();
    EXPECT_EQ(mDoc->editList->length, 3000);
}
