/*
 * Runs the undo memos on bare elements, which the memos change in place and the tests read back
 * after each step. One call, Apply, serves as do, undo and redo, because it trades the element's
 * present state for the one the memo holds. The selection memo also has a live-tracking phase,
 * which its first Apply ends.
 */
#include "tessel/audiomemos/ZAudioMemos.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"

#include <gtest/gtest.h>
#include <vector>

using namespace orvel;

namespace
{

typedef boost::shared_ptr<ZElement> ElementPtr;

ElementPtr Position(const char* name, long long p)
{
    ElementPtr e(new ZElement(name, ZPOS, nullptr));
    e->SetZPos(p);
    return e;
}

// Reads the flags back in index order; flag starts false afresh for each value, so nothing carries
// over from the one before.
std::vector<bool> Flags(const ElementPtr& channels)
{
    std::vector<bool> flags;
    for (long i = 0; i < channels->CountDiscreteValues(); i++)
    {
        bool flag = false;
        channels->GetDiscreteData<bool>(i, flag);
        flags.push_back(flag);
    }
    return flags;
}

ZVector<bool> Vector(std::initializer_list<bool> flags)
{
    ZVector<bool> v;
    for (bool f : flags)
        v.AddItem(f);
    return v;
}

} // namespace

TEST(ZAudioMemos, PositionMemosAlternate)
{
    ElementPtr playhead = Position("PlayInfoPosition", 100);
    ZPlayheadPositionMemo memo(playhead, 500);
    memo.Apply();
    EXPECT_EQ(playhead->GetZPos(), 500);
    memo.Apply();
    EXPECT_EQ(playhead->GetZPos(), 100);
    memo.Apply();
    EXPECT_EQ(playhead->GetZPos(), 500);

    ElementPtr end = Position("PlayInfoEndPosition", 7);
    ZEndMarkerPositionMemo endMemo(end, 9);
    endMemo.Apply();
    EXPECT_EQ(end->GetZPos(), 9);
}

TEST(ZAudioMemos, SelectionTracksLiveThenUndoesAndRedoes)
{
    ElementPtr start = Position("SelectionInfoBegin", 10);
    ElementPtr end = Position("SelectionInfoEnd", 20);
    ElementPtr channels(new ZElement("SelectionInfoChannels", ZDISCRETE, nullptr));
    channels->AddDiscreteValue<bool>(boost::shared_ptr<ZString>(new ZString("Channel")), true);
    channels->AddDiscreteValue<bool>(boost::shared_ptr<ZString>(new ZString("Channel")), true);

    ZSelectAudioMemo memo(start, end, channels);
    EXPECT_TRUE(memo.LiveTrack(100, 200, Vector({true, false})));
    // The second update replaces the first, yet undo below returns to 10 and 20, not 100 and 200:
    // the memo keeps the state from before tracking began.
    EXPECT_TRUE(memo.LiveTrack(100, 300, Vector({false, true})));
    EXPECT_EQ(end->GetZPos(), 300);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{false, true}));

    memo.Apply(); // mouse-up: puts the tracked selection in place and arms the memo
    EXPECT_EQ(start->GetZPos(), 100);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{false, true}));
    // A refused update must leave both saved states alone, as the undo and redo below confirm.
    EXPECT_FALSE(memo.LiveTrack(0, 1, Vector({true})));

    memo.Apply(); // undo
    EXPECT_EQ(start->GetZPos(), 10);
    EXPECT_EQ(end->GetZPos(), 20);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{true, true}));
    // Restoring flags must keep the channel's label.
    EXPECT_TRUE(channels->GetDiscreteString(0)->IsEqual("Channel"));

    memo.Apply(); // redo
    EXPECT_EQ(end->GetZPos(), 300);
    EXPECT_EQ(Flags(channels), (std::vector<bool>{false, true}));
}
