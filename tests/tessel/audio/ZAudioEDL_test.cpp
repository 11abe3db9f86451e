/*
 * Checks ZAudioEDL, a list of edits that each place a range of some source at a range of the list.
 * Reading mixes the edits by layer, with crossfade zones outside an edit's edges, and cut, copy,
 * paste and split build new lists while the original stays as it was. The fixture builds small
 * lists over a ramp source whose value at any frame can be computed, so a sample read back tells
 * which source frame was played. Expected layouts are written as spans in layer order, top first,
 * and the end of each range is excluded.
 */
#include "audio_test_files.h"
#include "tests/tessel/support/audio_test_source.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/audio/ZRawData.h"
#include "tessel/audio/ZRedux.h"
#include "tessel/audio/ZUniqueId.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace orvel;
using audio_test::RampData;

namespace
{

typedef boost::shared_ptr<ZRange> RangePtr;
typedef boost::shared_ptr<ZAudioEDL> ListPtr;
typedef boost::shared_ptr<ZAudioEdit> EditPtr;

RangePtr R(int64_t start, int64_t end)
{
    return RangePtr(new ZRange(start, end));
}

// Destination and source ranges of one edit: {ds, de, ss, se}.
struct Span
{
    int64_t ds, de, ss, se;
    bool operator==(const Span&) const = default;
};

// Lets a failed comparison print the ranges instead of raw bytes. It has to sit in the same
// namespace as Span for gtest to find it.
std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << "[" << s.ds << ", " << s.de << ") over [" << s.ss << ", " << s.se << ")";
}

// The edits of a list in layer order, top first.
std::vector<Span> Layers(const ListPtr& list)
{
    std::vector<Span> spans;
    for (long i = 0; i < list->CountEdits(); i++)
    {
        EditPtr e = list->EditAtLayer(i);
        spans.push_back({e->GetDestRange()->Start(), e->GetDestRange()->End(), e->GetSourceRange()->Start(),
                         e->GetSourceRange()->End()});
    }
    return spans;
}

// Lists made here have one channel and, unless a test passes another source, play mSource. V()
// gives the sample expected from a source frame.
class EDLTest : public ::testing::Test
{
protected:
    // An edit of mSource placing source [ss, se) at ds, with no crossfades unless asked.
    EditPtr Edit(int64_t ds, int64_t ss, int64_t se, bool blend = false,
                 boost::shared_ptr<ZAudioData> source = boost::shared_ptr<ZAudioData>())
    {
        ZVector<long> map;
        map.AddItem(0);
        // The destination length is derived from the source length, so the two ranges always
        // match: Edit(1000, 3000, 3500) covers list frames 1000 to 1499.
        EditPtr e(new ZAudioEdit(source ? source : mSource, boost::shared_ptr<ZRedux>(),
                                 R(ds, ds + (se - ss)), R(ss, se), map));
        // New edits may blend by default, so both edges are set explicitly; otherwise the exact
        // sample checks would meet crossfades.
        e->SetLeftBlending(blend);
        e->SetRightBlending(blend);
        return e;
    }
    // Edits are appended, so the first one given is the top layer. The frame count is updated once
    // all edits are in place and reaches the furthest destination end.
    ListPtr List(std::vector<EditPtr> edits)
    {
        ListPtr list(new ZAudioEDL());
        list->SetNumChannels(1);
        for (const EditPtr& e : edits)
            list->AppendEdit(e);
        list->UpdateFrameCount();
        return list;
    }
    // A position of -1 goes on from the list's current position. The samples are copied out
    // because the buffer ends with the call.
    std::vector<float> Read(const ListPtr& list, int64_t position, unsigned long frames)
    {
        ZBuffer b(frames, "b");
        ZBuffer* outs[] = {&b};
        list->ReadBufferArray(outs, 1, frames, position);
        return std::vector<float>(b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(),
                                  b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + frames);
    }
    float V(int64_t frame) const { return mSource->Value(frame, 0); }

    boost::shared_ptr<RampData> mSource{new RampData(10000, 1)};
};

} // namespace

TEST_F(EDLTest, RangeConstructorPlaysTheSourceRangeAtTheDestination)
{
    // File frames G..G+L-1 played as list frames 0..L-1.
    const int64_t G = 700, L = 300;
    ListPtr list(new ZAudioEDL(mSource, R(0, L), R(G, G + L)));
    EXPECT_EQ(list->GetTotalFrames(), L);
    EXPECT_EQ(list->GetNumChannels(), 1);
    EXPECT_FLOAT_EQ(list->GetSampleRate(), 44100.0f);
    std::vector<float> got = Read(list, 0, L);
    for (int64_t f = 0; f < L; f++)
        ASSERT_EQ(got[size_t(f)], V(G + f)) << f;

    // The frame count reaches the destination's end.
    ListPtr later(new ZAudioEDL(mSource, R(100, 100 + L), R(G, G + L)));
    EXPECT_EQ(later->GetTotalFrames(), 100 + L);
    EXPECT_EQ(Read(later, 100, 1)[0], V(G));
}

TEST_F(EDLTest, WholeSourceListAndBookkeeping)
{
    ListPtr list(new ZAudioEDL(mSource));
    EXPECT_EQ(list->GetTotalFrames(), 10000);
    EXPECT_EQ(Layers(list), (std::vector<Span>{{0, 10000, 0, 10000}}));
    // Positions are held between 0 and the last frame, so 20000 becomes 9999. An empty list has no
    // last frame, which makes its position -1.
    list->SetPosition(-5);
    EXPECT_EQ(list->GetPosition(), 0);
    list->SetPosition(20000);
    EXPECT_EQ(list->GetPosition(), 9999);
    ZAudioEDL empty;
    empty.SetPosition(3);
    EXPECT_EQ(empty.GetPosition(), -1);
    EXPECT_EQ(empty.GetReduxReduceBy(), 256);

    // The copy takes its mode from the argument and shares the unique id, but starts in LAYERED
    // whatever the mix mode of the original.
    list->SetMixMode(ZAudioEDL::SUM);
    std::unique_ptr<ZAudioData> copy(list->Copy(3));
    ZAudioEDL* c = dynamic_cast<ZAudioEDL*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Mode(), 3);
    EXPECT_EQ(c->GetMixMode(), ZAudioEDL::LAYERED);
    EXPECT_EQ(c->GetUniqueId(), list->GetUniqueId());
    EXPECT_FALSE(ZAudioEDL().GetUniqueId()->IsEquivalent(*list->GetUniqueId()));

    audio_test::ExpectZException([&] { list->Close(); }, -1,
                                 "Unimplemented.  Why are you calling ZAudioEDL::Close() ?");
    ZBuffer b(4, "b");
    audio_test::ExpectZException([&] { list->WriteBuffers(&b, 4); }, -1,
                                 "Calling ZAudioEDL::WriteBufferArray().  An EDL cannot be written!");
    audio_test::ExpectZException([&] { list->Open(1, false); }, -1,
                                 "Call to unimplemented ZAudioData::Open().");
    // The refused calls above leave the list's length untouched.
    EXPECT_EQ(list->GetTotalFrames(), 10000);
}

TEST_F(EDLTest, LayerOrderFollowsAppendAndPrepend)
{
    EditPtr a = Edit(0, 0, 10), b = Edit(10, 0, 10), c = Edit(20, 0, 10), d = Edit(30, 0, 10);
    ListPtr list = List({a, b, c});
    // Prepending puts d above a, b and c, but start order goes by destination, where d at frame 30
    // is still the last.
    list->PrependEdit(d);
    EXPECT_EQ(list->EditAtLayer(0), d);
    EXPECT_EQ(list->EditAtLayer(1), a);
    EXPECT_EQ(list->EditAtLayer(3), c);
    EXPECT_EQ(list->EditInStartOrder(3), d);
}

TEST_F(EDLTest, ReadsAcrossEditsOfTwoRawFiles)
{
    // File A rises from 0 and file B falls from -1, so the sign of a sample tells which file it
    // came from.
    audio_test::TempFile fileA(audio_test::Samples16(8000, 1, [](int64_t i, long) { return int(i); }));
    audio_test::TempFile fileB(audio_test::Samples16(8000, 1, [](int64_t i, long) { return -int(i) - 1; }));
    boost::shared_ptr<ZAudioData> a(new ZRawData(fileA.Path(), 44100, 1, 2, 1));
    boost::shared_ptr<ZAudioData> b(new ZRawData(fileB.Path(), 44100, 1, 2, 1));
    ListPtr list = List({Edit(0, 5000, 6000, false, a), Edit(1000, 200, 1200, false, b)});
    ASSERT_EQ(list->GetTotalFrames(), 2000);
    list->SetPosition(0);
    std::vector<float> all;
    // Seven reads of 300 frames go 100 past the end at 2000. The fourth covers 900 to 1199 and
    // crosses the seam between the files.
    for (int k = 0; k < 7; k++)
    {
        std::vector<float> chunk = Read(list, -1, 300);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    for (int f = 0; f < 2100; f++)
    {
        // List frame 1000 is frame 200 of the second file, stored as -201. Frames from 2000 on are
        // silence.
        const float expected = f < 1000   ? audio_test::Level16(5000 + f)
                               : f < 2000 ? audio_test::Level16(-(200 + f - 1000) - 1)
                                          : 0.0f;
        ASSERT_EQ(all[size_t(f)], expected) << f;
    }
    // Reading moves the position past the end, although SetPosition() would hold it at the last
    // frame.
    EXPECT_EQ(list->GetPosition(), 2100);
}

TEST_F(EDLTest, BlendedEdgesFollowTheCrossfade)
{
    // B on top at [1000, 1500) over source [3000, 3500): its zones fade from and back into A.
    boost::shared_ptr<RampData> other(new RampData(10000, 1, 50000.0f));
    EditPtr b = Edit(1000, 3000, 3500, true, other);
    ListPtr list = List({b, Edit(0, 0, 3000)});
    std::vector<float> got = Read(list, 0, 3000);
    // The zones lie outside the edit. The left one covers list frames 488 to 999 and plays source
    // frames 2488 to 2999, which come before the edit's own start; the right one covers 1500 to
    // 2011 and plays 3500 to 4011.
    for (int j = 0; j < 512; j++)
    {
        const float t = float(j) / 512.0f;
        const int f = 488 + j;
        // At j = 0 this is A alone, and B's gain rises as the square root of t. The tolerance is
        // relative to the level, since the samples are large.
        const float in = other->Value(3000 - 512 + j, 0) * std::sqrt(t) + V(f) * std::sqrt(1.0f - t);
        ASSERT_NEAR(got[size_t(f)], in, in * 1e-5f) << f;
        const int g = 1500 + j;
        const float out = other->Value(3500 + j, 0) * std::sqrt(1.0f - t) + V(g) * std::sqrt(t);
        ASSERT_NEAR(got[size_t(g)], out, out * 1e-5f) << g;
    }
    // The body plays B alone and exactly from its first frame, and the frames just outside the
    // zones, 487 and 2012, are A untouched.
    EXPECT_EQ(got[1000], other->Value(3000, 0));
    EXPECT_EQ(got[487], V(487));
    EXPECT_EQ(got[2012], V(2012));

    // Sum mode ignores the zones and adds the overlap.
    list->SetMixMode(ZAudioEDL::SUM);
    // Frame 600 lies in the left zone, where B now adds nothing. At 1200 B is 200 frames into its
    // body, which is source frame 3200.
    got = Read(list, 0, 3000);
    EXPECT_EQ(got[600], V(600));
    EXPECT_EQ(got[1200], V(1200) + other->Value(3200, 0));
    list->SetMixMode(ZAudioEDL::SILENT);
    EXPECT_EQ(Read(list, 0, 10)[5], 0.0f);
}

// An unsupported mode throws with code -2 before the position moves, so a caller can change the
// mode and read again from frame 10.
TEST_F(EDLTest, RefusesUndefinedMixModes)
{
    ListPtr list = List({Edit(0, 0, 100)});
    list->SetPosition(10);
    list->SetMixMode(ZAudioEDL::BYONSET);
    ZBuffer b(8, "b");
    audio_test::ExpectZException([&] { list->ReadBuffers(&b, 8, -1); }, -2,
                                 "Implement ZAudioEDL BYONSET mixdown\n");
    list->SetMixMode(ZAudioEDL::ZEDLMixType(7));
    audio_test::ExpectZException([&] { list->ReadBuffers(&b, 8, -1); }, -2,
                                 "Undefined ZAudioEDL mixdown mode\n");
    EXPECT_EQ(list->GetPosition(), 10);
}

// Splitting gives two new lists, the parts inside the range and those outside. Both keep their
// original destinations, so an inside part at [100, 200) makes a list of 200 frames, not 100.
// Source ranges are trimmed by the same amounts: cutting an edit over source 5000 at list frame
// 100 starts the inside part at 5100.
TEST_F(EDLTest, SplitsAtARange)
{
    struct Case
    {
        const char* what;
        Span edit;
        int64_t rs, re;
        std::vector<Span> inside, outside;
        int64_t insideFrames;
    };
    // Ranges exclude their end, so an edit that only touches the range stays outside whole. A
    // zero-length range takes nothing but still splits an edit it falls within, in two at 300; at
    // the edit's very start it leaves it whole.
    const Case cases[] = {
        {"spanning",
         {0, 1000, 5000, 6000},
         100,
         200,
         {{100, 200, 5100, 5200}},
         {{0, 100, 5000, 5100}, {200, 1000, 5200, 6000}},
         200},
        {"equal", {100, 200, 0, 100}, 100, 200, {{100, 200, 0, 100}}, {}, 200},
        {"head inside", {150, 300, 0, 150}, 100, 200, {{150, 200, 0, 50}}, {{200, 300, 50, 150}}, 200},
        {"tail inside",
         {0, 150, 1000, 1150},
         100,
         200,
         {{100, 150, 1100, 1150}},
         {{0, 100, 1000, 1100}},
         150},
        {"zero length inside",
         {0, 1000, 5000, 6000},
         300,
         300,
         {},
         {{0, 300, 5000, 5300}, {300, 1000, 5300, 6000}},
         0},
        {"zero length at start", {0, 1000, 5000, 6000}, 0, 0, {}, {{0, 1000, 5000, 6000}}, 0},
        {"one frame inside",
         {0, 1000, 5000, 6000},
         100,
         101,
         {{100, 101, 5100, 5101}},
         {{0, 100, 5000, 5100}, {101, 1000, 5101, 6000}},
         101},
        {"ends at the range", {0, 100, 0, 100}, 100, 200, {}, {{0, 100, 0, 100}}, 0},
        {"starts at its end", {200, 300, 0, 100}, 100, 200, {}, {{200, 300, 0, 100}}, 0},
    };
    for (const Case& c : cases)
    {
        ListPtr list = List({Edit(c.edit.ds, c.edit.ss, c.edit.se)});
        ListPtr inside, outside;
        list->GetIntersectingAndDivergentEDLs(R(c.rs, c.re), inside, outside);
        EXPECT_EQ(Layers(inside), c.inside) << c.what;
        EXPECT_EQ(Layers(outside), c.outside) << c.what;
        EXPECT_EQ(inside->GetTotalFrames(), c.insideFrames) << c.what;
        EXPECT_EQ(Layers(list), (std::vector<Span>{c.edit})) << c.what << ": the list is unchanged";
    }
}

TEST_F(EDLTest, CutCopyAndPaste)
{
    ListPtr list = List({Edit(0, 5000, 6000)});
    ListPtr copy, remainder, cut, result;

    // Clips start at their own frame 0.
    list->CCPCopy(R(100, 200), copy);
    EXPECT_EQ(Layers(copy), (std::vector<Span>{{0, 100, 5100, 5200}}));
    EXPECT_EQ(copy->GetTotalFrames(), 100);

    // Cutting closes the gap: the part after the range moves from 200 to 100 and the length drops
    // by 100.
    list->CCPCut(R(100, 200), remainder, cut);
    EXPECT_EQ(Layers(cut), Layers(copy));
    EXPECT_EQ(Layers(remainder), (std::vector<Span>{{0, 100, 5000, 5100}, {100, 900, 5200, 6000}}));
    EXPECT_EQ(remainder->GetTotalFrames(), 900);

    ListPtr clip = List({Edit(0, 0, 50)});
    // Pasting at an empty range inserts. The edit is split at 100, its second part moves right by
    // the clip's 50 frames, and the clip becomes the top layer.
    list->CCPPaste(R(100, 100), clip, result);
    EXPECT_EQ(Layers(result),
              (std::vector<Span>{{100, 150, 0, 50}, {0, 100, 5000, 5100}, {150, 1050, 5100, 6000}}));
    EXPECT_EQ(result->GetTotalFrames(), 1050);

    // Here 100 frames are replaced by 50, so the later part moves left by the difference, from 200
    // to 150.
    list->CCPPaste(R(100, 200), clip, result);
    EXPECT_EQ(Layers(result),
              (std::vector<Span>{{100, 150, 0, 50}, {0, 100, 5000, 5100}, {150, 950, 5200, 6000}}));
    EXPECT_EQ(result->GetTotalFrames(), 950);

    // The copied part pasted at 500 lands there, with no leading silence.
    list->CCPPaste(R(500, 500), copy, result);
    EXPECT_EQ(Layers(result),
              (std::vector<Span>{{500, 600, 5100, 5200}, {0, 500, 5000, 5500}, {600, 1100, 5500, 6000}}));
    // Samples on both sides of the seams show the order played: source 5499, then the clip from
    // 5100, then 5500 again at 600.
    std::vector<float> got = Read(result, 0, 1100);
    EXPECT_EQ(got[499], V(5499));
    EXPECT_EQ(got[500], V(5100));
    EXPECT_EQ(got[600], V(5500));

    EXPECT_EQ(Layers(list), (std::vector<Span>{{0, 1000, 5000, 6000}})) << "the list is unchanged";
}

TEST_F(EDLTest, OneFrameCutAndPasteWorkLikeAnyLength)
{
    ListPtr list = List({Edit(0, 5000, 6000), Edit(2000, 0, 100)});
    ListPtr remainder, cut, result;
    // A one-frame range is [100, 101). Later material moves left by one frame, and so does the
    // separate edit at 2000.
    list->CCPCut(R(100, 101), remainder, cut);
    EXPECT_EQ(Layers(cut), (std::vector<Span>{{0, 1, 5100, 5101}}));
    EXPECT_EQ(cut->GetTotalFrames(), 1);
    EXPECT_EQ(Layers(remainder),
              (std::vector<Span>{{0, 100, 5000, 5100}, {100, 999, 5101, 6000}, {1999, 2099, 0, 100}}));

    ListPtr clip = List({Edit(0, 7000, 7010)});
    // Ten frames replace one, so everything later moves right by 9: 101 becomes 110 and 2000
    // becomes 2009.
    list->CCPPaste(R(100, 101), clip, result);
    EXPECT_EQ(
        Layers(result),
        (std::vector<Span>{
            {100, 110, 7000, 7010}, {0, 100, 5000, 5100}, {110, 1009, 5101, 6000}, {2009, 2109, 0, 100}}));
}

TEST_F(EDLTest, CutAndPasteAtTheStartOfAShortSource)
{
    // A clip whose source starts fewer frames in than its crossfade is long, pasted at 300 and
    // read from 0, inside its left zone: the body must play its own frames.
    ListPtr clip(new ZAudioEDL(mSource, R(0, 200), R(100, 300)));
    ListPtr list = List({Edit(0, 5000, 6000)});
    ListPtr result;
    list->CCPPaste(R(300, 300), clip, result);
    std::vector<float> got = Read(result, 0, 600);
    for (int f = 0; f < 200; f++)
        ASSERT_EQ(got[size_t(300 + f)], V(100 + f)) << f;
    // Frame 0 lies 212 frames into the zone, before the source's start: the material beneath
    // fades out against silence.
    EXPECT_NEAR(got[0], V(5000) * std::sqrt(1.0f - 212.0f / 512.0f), 0.05f);
}

TEST_F(EDLTest, SlipMovesOnlyEditsWhollyInside)
{
    EditPtr a = Edit(0, 0, 100), b = Edit(100, 0, 100);
    ListPtr list = List({a, b});
    // Only b lies within the range. Its destination moves by 50 while its source range stays, and
    // the total grows to 250.
    list->SlipRangeByOffset(R(100, 200), 50);
    EXPECT_EQ(Layers(list), (std::vector<Span>{{0, 100, 0, 100}, {150, 250, 0, 100}}));
    EXPECT_EQ(list->GetTotalFrames(), 250);
    // Edit a at [0, 100) is only partly inside, so it stays. Edit b moves back to [50, 150) and
    // now overlaps it, and the total shrinks to match.
    list->SlipRangeByOffset(R(50, 300), -100);
    EXPECT_EQ(Layers(list), (std::vector<Span>{{0, 100, 0, 100}, {50, 150, 0, 100}}));
    EXPECT_EQ(list->GetTotalFrames(), 150);
}

TEST_F(EDLTest, TopEditPushbackAndSubsume)
{
    // A does not hold frame 50; B and C do.
    EditPtr a = Edit(200, 0, 100), b = Edit(0, 1000, 1100), c = Edit(0, 2000, 2100);
    ListPtr list = List({a, b, c});
    EditPtr top;
    RangePtr span;
    ASSERT_TRUE(list->GetTopEditAtPosition(50, top, span));
    EXPECT_EQ(top, b);
    EXPECT_EQ(Read(list, 50, 1)[0], V(1050));
    // Pushing back moves the topmost edit that holds the frame to the bottom layer. The order
    // becomes a, c, b, and c is heard at frame 50.
    list->EditAtPositionPushback(50);
    EXPECT_EQ(list->EditAtLayer(1), c);
    EXPECT_EQ(list->EditAtLayer(2), b);
    EXPECT_EQ(Read(list, 50, 1)[0], V(2050));

    // Frame 150 is within the list but no edit holds it: the call returns false and clears the
    // result.
    EXPECT_FALSE(list->GetTopEditAtPosition(150, top, span));
    EXPECT_FALSE(top);
    // A known value goes in first, to tell a result left alone from one that was cleared. Frame
    // 300 is the end and so already outside.
    top = a;
    EXPECT_FALSE(list->GetTopEditAtPosition(300, top, span));
    EXPECT_EQ(top, a) << "past the end nothing changes";

    ListPtr other = List({Edit(500, 0, 10), Edit(600, 0, 10)});
    // The other list's edits go on top in reverse of their order there, the one at 600 above the
    // one at 500. The other list keeps its own edits.
    list->Subsume(other);
    EXPECT_EQ(Layers(list)[0], (Span{600, 610, 0, 10}));
    EXPECT_EQ(Layers(list)[1], (Span{500, 510, 0, 10}));
    EXPECT_EQ(list->GetTotalFrames(), 610);
    EXPECT_EQ(other->CountEdits(), 2);
}

TEST_F(EDLTest, CopiesKeepTheListAsItWas)
{
    ListPtr list = List({Edit(0, 5000, 6000)});
    // Copy() returns a base pointer that the caller owns, so the shared pointer takes it over
    // after the cast.
    boost::shared_ptr<ZAudioEDL> before(dynamic_cast<ZAudioEDL*>(list->Copy(3)));
    ListPtr remainder, cut;
    list->CCPCut(R(0, 500), remainder, cut);
    EXPECT_EQ(Layers(before), Layers(list));
    EXPECT_EQ(Read(before, 0, 1)[0], V(5000));
}

// The value is a fraction from 0 to 1 despite its name, and it grows while the test waits. The
// loop allows 2000 tries a millisecond apart, and the end value has to be exactly 1.
TEST_F(EDLTest, OverviewProgressCountsCompleteEdits)
{
    ListPtr list(new ZAudioEDL(mSource));
    float done = 0.0f;
    for (int i = 0; i < 2000 && done < 1.0f; i++)
    {
        done = list->GetReduxPercentDone();
        if (done < 1.0f)
            usleep(1000);
    }
    EXPECT_EQ(done, 1.0f);
}
