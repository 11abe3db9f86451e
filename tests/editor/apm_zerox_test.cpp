#include "editor/documents/apm_zerox.h"
#include "editor_fixture.h"

namespace
{

// A mono 16-bit document whose samples are +1000, except -1000 on the frames of the runs given.
class ZeroCrossings : public EditorTest
{
protected:
    RURWin* Document(int32_t frames, const std::vector<std::pair<int32_t, int32_t>>& negativeRuns)
    {
        const int16_t slot = RUR_CreateTempFile(int64_t(frames) * 2);
        EXPECT_GE(slot, 0);
        RURFile* f = &availRUR[slot];
        f->frames = frames;
        f->channels = 1;
        f->bits = 16;
        f->rate = 44100.0;
        std::vector<int16_t> samples(size_t(frames), 1000);
        for (const auto& [from, to] : negativeRuns)
            for (int32_t i = from; i < to; ++i)
                samples[size_t(i)] = -1000;
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, reinterpret_cast<Ptr>(samples.data())));
        return MakeDocument(f);
    }
};

TEST_F(ZeroCrossings, FindTheNearestOppositeSignWithinReach)
{
    // Negative on [5000, 5300) and on [20000, 22047); 2047 frames of reach either way.
    RURWin* w = Document(30000, {{5000, 5300}, {20000, 22047}});
    struct Case
    {
        int32_t frame, next, previous; // by hand from the runs above
    };
    const Case kCases[] = {
        {5100, 5300, 4999},    // inside the short negative run
        {4000, 5000, 4000},    // positive back to 1953: no crossing behind
        {5300, 5300, 5299},    // positive on to 7347: no crossing ahead
        {20000, 22047, 19999}, // the end of the long run lies exactly 2047 ahead
        {19999, 20000, 19999}, // positive back to 17952
        {29999, 29999, 29999}, // the last frame: nothing after it, positive back to 27952
        {1, 1, 1},             // 5000 is beyond reach, and nothing lies below frame 1
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(AWM_FindNextZeroX(w, c.frame), c.next);
        EXPECT_EQ(AWM_FindPreviousZeroX(w, c.frame), c.previous);
    }
    // A crossing 2048 frames ahead is out of reach; at 2047 it is found.
    RURWin* far = Document(10000, {{3048, 4000}});
    EXPECT_EQ(AWM_FindNextZeroX(far, 1000), 1000);
    EXPECT_EQ(AWM_FindNextZeroX(far, 1001), 3048);
    EXPECT_EQ(AWM_FindPreviousZeroX(far, 6046), 3999);
    EXPECT_EQ(AWM_FindPreviousZeroX(far, 6047), 6047);
    // Frame 0 is never a crossing found backwards.
    RURWin* first = Document(1000, {{0, 1}});
    EXPECT_EQ(AWM_FindPreviousZeroX(first, 500), 500);
}

TEST_F(ZeroCrossings, TheLTFormsSearchTheCurrentDocument)
{
    Document(10000, {{100, 200}});
    RURWin* other = Document(10000, {{300, 400}});
    currRURWin = int16_t(other - gafmWin);
    EXPECT_EQ(LTFindNextZeroX(250), 300);
    EXPECT_EQ(LTFindPreviousZeroX(350), 299);
    currRURWin = 0;
    EXPECT_EQ(LTFindNextZeroX(150), 200);
    EXPECT_EQ(LTFindPreviousZeroX(150), 99);
    currRURWin = -1;
    EXPECT_EQ(LTFindNextZeroX(150), 150);
}

} // namespace
