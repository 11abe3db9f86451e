/*
 * Checks the ZAudioData base class: what it answers without a subclass, and how it keeps markers,
 * loops and regions. Lookups run through the markers in the order they were added and return 0
 * when nothing matches. Copying this information for saving appends new objects to the target and
 * leaves its own entries in place.
 */
#include "audio_test_files.h"
#include "tessel/audio/ZAudioData.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace
{

boost::shared_ptr<ZAudioMarker> Marker(short id, int64_t position)
{
    return boost::shared_ptr<ZAudioMarker>(new ZAudioMarker(id, ZString("m"), position, false, true, 3));
}

} // namespace

// Plain getters and Copy() answer with 0 or null, while calls that need real audio throw with code
// -1.
TEST(ZAudioData, BaseRefusesWhatSubclassesProvide)
{
    ZAudioData data;
    EXPECT_EQ(data.GetSampleRate(), 0.0f);
    EXPECT_EQ(data.GetNumChannels(), 0);
    EXPECT_EQ(data.Mode(), 0);
    EXPECT_EQ(data.Copy(1), nullptr);
    audio_test::ExpectZException([&] { data.GetTotalFrames(); }, -1,
                                 "Call to unimplemented ZAudioData::GetTotalFrames().");
    audio_test::ExpectZException([&] { data.ReadOnlyCopy(); }, -1,
                                 "Calling unimplemented ZAudioData::ReadOnlyCopy ");
    ZBuffer b(4, "b");
    audio_test::ExpectZException([&] { data.ReadBuffers(&b, 4, 0); }, -1,
                                 "Call to unimplemented ZAudioData::ReadBufferArray().");
}

TEST(ZAudioData, FindsMarkersInTheOrderAdded)
{
    ZAudioData data;
    EXPECT_EQ(data.GetIDOfMarkerAtFrame(100), 0);
    data.AddMarker(Marker(7, 300));
    data.AddMarker(Marker(8, 100));
    data.AddMarker(Marker(9, 100));
    data.AddMarker(Marker(8, 200));
    EXPECT_EQ(data.GetMarker(0)->GetPosition(), 300);
    // Markers 8 and 9 both sit at frame 100 and the first one added wins. In the same way, id 8 is
    // found at 100 and not at 200.
    EXPECT_EQ(data.GetIDOfMarkerAtFrame(100), 8);
    EXPECT_EQ(data.GetIDOfMarkerAtFrame(150), 0);
    EXPECT_EQ(data.GetPositionOfMarkerWithID(8), 100);
    EXPECT_EQ(data.GetPositionOfMarkerWithID(5), 0);

    // The list is a copy holding the same marker objects, so adding to it leaves the data's own
    // count at 4.
    ZVector<boost::shared_ptr<ZAudioMarker>> list = data.GetMarkerList();
    EXPECT_EQ(list.ItemAt(1), data.GetMarker(1));
    list.AddItem(Marker(1, 1));
    EXPECT_EQ(data.GetMarkerCount(), 4);
}

TEST(ZAudioData, CopiesLoopsMarkersAndRegionsForSaving)
{
    boost::shared_ptr<ZAudioData> source(new ZAudioData());
    source->AddLoop(boost::shared_ptr<ZAudioLoop>(new ZAudioLoop(1, ZString("loop"), 2, 1, 10, 20)));
    source->AddMarker(Marker(4, 50));
    source->AddRegion(boost::shared_ptr<ZAudioRegion>(new ZAudioRegion(5, ZString("r"), 11, 12, 30, 40)));
    ZAudioData target;
    target.AddMarker(Marker(1, 0));
    // The range neither filters nor shifts anything here: the marker at 50 and the loop at 10..20
    // lie outside 1000..2000 and arrive with their positions unchanged.
    target.AddRegionLoopMarkerInfoForSave(source, boost::shared_ptr<ZRange>(new ZRange(1000, 2000)));
    ASSERT_EQ(target.GetMarkerCount(), 2);
    EXPECT_EQ(target.GetMarker(1)->GetPosition(), 50);
    EXPECT_TRUE(target.GetMarker(1)->GetIsAnchored());
    EXPECT_NE(target.GetMarker(1), source->GetMarker(0));
    ASSERT_EQ(target.GetLoopCount(), 1);
    EXPECT_EQ(target.GetLoop(0)->GetEndFrame(), 20);
    EXPECT_TRUE(target.GetLoop(0)->GetName().IsEqual("loop"));
    ASSERT_EQ(target.GetRegionCount(), 1);
    EXPECT_EQ(target.GetRegion(0)->GetTimeStamp2(), 12);
}
