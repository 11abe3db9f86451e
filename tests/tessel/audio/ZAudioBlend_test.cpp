/*
 * Checks ZAudioBlend, which mixes an outgoing and an incoming buffer over a number of frames, and
 * ZEnvelope, the vertex curve that shapes each fade. A blend holds a fade-in and a fade-out
 * envelope, and its gains are the square root of the straight line between vertices, so the two
 * powers add up to 1. An envelope marks the segments touched by an edit as pending, and the next
 * value read rebuilds its tables. The XML helpers build the elements from which both classes are
 * read.
 */
#include "audio_test_files.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/audio/ZEnvelope.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace orvel;

namespace
{

void Constant(ZBuffer& b, float v)
{
    for (unsigned long i = 0; i < b.Count(); i++)
        Data(b)[i] = v;
}

// The coordinates go in unchecked, so NaN and values outside 0..1 reach the code that reads the
// element.
boost::shared_ptr<ZXMLElement> Point(float x, float y)
{
    boost::shared_ptr<ZXMLElement> p(new ZXMLElement("point"));
    p->AddZFloat("x", x);
    p->AddZFloat("y", y);
    return p;
}

// Points are added in the order given, and a later point on the same x can thus replace an earlier
// one when the envelope is read.
boost::shared_ptr<ZXMLElement> EnvelopeElement(const char* tag, std::vector<std::pair<float, float>> points)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement(tag));
    for (auto [x, y] : points)
        e->AddChildElement(Point(x, y), 0);
    return e;
}

} // namespace

TEST(ZAudioBlend, DefaultBlendIsEqualPower)
{
    ZAudioBlend blend;
    ASSERT_EQ(blend.GetFrameCount(), 512u);
    ZBuffer in(512, "in"), out(512, "out"), result(512, "result");
    // With 1 coming in and 0 going out, the result is the fade-in gain itself: sqrt(i / 512) at
    // frame i. Frame 511 gives sqrt(511 / 512), the same as 4088 / 4096, so the gain stops just
    // short of 1.
    Constant(in, 1.0f);
    Constant(out, 0.0f);
    blend.DoBlending(&result, &out, &in, 0, 0, 0, 0, 512);
    EXPECT_FLOAT_EQ(Data(result)[0], 0.0f);
    EXPECT_NEAR(Data(result)[256], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(Data(result)[511], std::sqrt(4088.0f / 4096.0f), 1e-6f);

    // Swapping the levels exposes the fade-out gain, sqrt(1 - i / 512). At frame 511 that leaves
    // sqrt(1 / 512), about 0.044, not zero.
    Constant(in, 0.0f);
    Constant(out, 1.0f);
    blend.DoBlending(&result, &out, &in, 0, 0, 0, 0, 512);
    EXPECT_FLOAT_EQ(Data(result)[0], 1.0f);
    EXPECT_NEAR(Data(result)[511], std::sqrt(8.0f / 4096.0f), 1e-6f);

    // Two in-phase full-scale signals at the middle sum past 1, unclipped.
    Constant(in, 1.0f);
    // The outgoing buffer still holds 1 from the step before, so the middle frame is sqrt(0.5) +
    // sqrt(0.5) = 1.41421.
    blend.DoBlending(&result, &out, &in, 0, 0, 0, 0, 512);
    EXPECT_NEAR(Data(result)[256], 1.41421f, 1e-4f);
}

TEST(ZAudioBlend, SplitCallsAndSharedBuffersGiveTheSameBlend)
{
    ZAudioBlend blend;
    ZBuffer in(512, "in"), out(512, "out"), whole(512, "whole"), parts(512, "parts");
    // Two waves of different frequency make nearly every frame distinct, so a wrong offset or
    // swapped sources would show.
    for (unsigned long i = 0; i < 512; i++)
    {
        Data(in)[i] = std::sin(float(i) * 0.1f);
        Data(out)[i] = std::cos(float(i) * 0.07f);
    }
    blend.DoBlending(&whole, &out, &in, 0, 0, 0, 0, 512);
    blend.DoBlending(&parts, &out, &in, 0, 0, 0, 0, 256);
    // The second half moves all four offsets on by 256. The comparison is exact, so a frame's gain
    // has to depend on its place in the blend and not on where a call begins.
    blend.DoBlending(&parts, &out, &in, 256, 256, 256, 256, 256);
    for (unsigned long i = 0; i < 512; i++)
        ASSERT_EQ(Data(whole)[i], Data(parts)[i]) << i;

    // The output may be the outgoing source itself, as the edit reader passes it.
    parts.Copy(&out);
    blend.DoBlending(&parts, &parts, &in, 0, 0, 0, 0, 512);
    for (unsigned long i = 0; i < 512; i++)
        ASSERT_EQ(Data(whole)[i], Data(parts)[i]) << i;
}

// A frame count of 0 is an error with code -1, not a call that quietly does nothing.
TEST(ZAudioBlend, ZeroFramesThrowsBeforeWriting)
{
    ZAudioBlend blend;
    ZBuffer a(8, "a");
    Constant(a, 0.5f);
    audio_test::ExpectZException([&] { blend.DoBlending(&a, &a, &a, 0, 0, 0, 0, 0); }, -1,
                                 "Error Trying to create a buffer of improper size.");
    EXPECT_EQ(Data(a)[0], 0.5f);
}

TEST(ZAudioBlend, CopiesOwnTheirEnvelopesAndFrameCountsAreCapped)
{
    ZAudioBlend blend(100);
    // Copy() hands back a raw pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<ZAudioBlend> copy(blend.Copy(3));
    // The vertex goes into the copy alone: the original and the shared default envelope both stay
    // at 2 vertices. If a blend held the default itself, editing one crossfade would reshape the
    // others.
    copy->FadeinEnvelope()->AddVertex(0.5f, 0.0f);
    EXPECT_EQ(blend.FadeinEnvelope()->GetVertexCount(), 2);
    EXPECT_NE(blend.FadeinEnvelope(), ZEnvelope::GetDefaultFadeinEnvelope());
    EXPECT_EQ(ZEnvelope::GetDefaultFadeinEnvelope()->GetVertexCount(), 2);

    // A count above the maximum is cut down to it rather than refused, while 1024 fits and is
    // kept. Vertices lie on an x axis from 0 to 1, so a new length leaves the envelope alone.
    blend.SetFrameCount(20000);
    EXPECT_EQ(blend.GetFrameCount(), ZAudioBlend::gMaxAudioBlendFrameCount);
    blend.SetFrameCount(1024);
    EXPECT_EQ(blend.GetFrameCount(), 1024u);
    EXPECT_EQ(blend.FadeinEnvelope()->GetVertexCount(), 2);

    EXPECT_EQ(ZAudioBlend::GetDefaultAudioBlend(), ZAudioBlend::GetDefaultAudioBlend());
    EXPECT_TRUE(ZAudioBlend::GetDefaultAudioBlendingEnabled());
    EXPECT_FALSE(blend.GetCurrent());
}

TEST(ZAudioBlend, ReadsFromXmlThroughTheRegistry)
{
    ZClassRegistry registry(nullptr);
    // The registry creates objects by class name, so the audio classes have to be registered
    // before the first ClassInstance call.
    RegisterAudioClasses(&registry);

    boost::shared_ptr<ZXMLElement> plain(new ZXMLElement("object"));
    auto blend = boost::dynamic_pointer_cast<ZAudioBlend>(registry.ClassInstance("ZAudioBlend", plain));
    ASSERT_TRUE(blend);
    EXPECT_EQ(blend->GetFrameCount(), 512u);

    // Only the fade-in is given. The missing fade-out falls back to the default, recognised by its
    // first vertex at level 1.
    boost::shared_ptr<ZXMLElement> full(new ZXMLElement("object"));
    full->AddInt32("framecount", 64);
    full->AddChildElement(EnvelopeElement("fadeinenv", {{0.0f, 0.0f}, {0.25f, 1.0f}, {1.0f, 1.0f}}), 0);
    blend = boost::dynamic_pointer_cast<ZAudioBlend>(registry.ClassInstance("ZAudioBlend", full));
    EXPECT_EQ(blend->GetFrameCount(), 64u);
    EXPECT_EQ(blend->FadeinEnvelope()->GetVertexCount(), 3);
    EXPECT_FLOAT_EQ(blend->FadeoutEnvelope()->GetVertexByIndex(0)->y, 1.0f) << "default fade-out";

    // A stored count of 0 is kept as it is; only a missing attribute gives the default of 512.
    boost::shared_ptr<ZXMLElement> zero(new ZXMLElement("object"));
    zero->AddInt32("framecount", 0);
    EXPECT_EQ(ZAudioBlend(zero, nullptr).GetFrameCount(), 0u);
}

// A new envelope has two vertices, and adding at an x that is already taken replaces the level
// there. Adding at 0.5 and 0.0 therefore makes 3 vertices, not 4. The pending range excludes its
// end, so (0, 2) covers vertices 0 and 1.
TEST(ZEnvelope, AddsAndReplacesVertices)
{
    ZEnvelope e;
    ASSERT_EQ(e.GetVertexCount(), 2);
    EXPECT_EQ(e.DiscreteUpdateRange(), ZRange(0, 2));
    e.AddVertex(0.5f, 0.5f);
    e.AddVertex(0.0f, 0.3f);
    ASSERT_EQ(e.GetVertexCount(), 3);
    EXPECT_FLOAT_EQ(e.GetVertexByIndex(0)->y, 0.3f);
    EXPECT_FLOAT_EQ(e.GetVertexByIndex(1)->x, 0.5f);
    e.AddVertex(0.5f, 0.8f);
    EXPECT_EQ(e.GetVertexCount(), 3);
    EXPECT_FLOAT_EQ(e.GetVertexByIndex(1)->y, 0.8f);
    EXPECT_FLOAT_EQ(e.GetMaxValue(), 0.8f);
    audio_test::ExpectZException([&] { e.ExtractHeader(); }, -2, "ZEnvelope::ExtractHeader");
}

TEST(ZEnvelope, TablesFollowTheVertices)
{
    ZEnvelope e;
    e.AddVertex(0.0f, 0.0f);
    e.AddVertex(1.0f, 1.0f);
    // The first flag picks the curve: true gives the straight line, 0.25 at x 0.25, and false its
    // square root, 0.5.
    EXPECT_NEAR(e.GetValueAt(0.25f, true, false), 0.25f, 1e-6f);
    EXPECT_NEAR(e.GetValueAt(0.25f, false, false), 0.5f, 1e-6f);
    EXPECT_NEAR(e.GetValueAt(0.3f, true, true), 0.3f, 1e-6f);
    // Reading values rebuilt the tables, so nothing is pending any more.
    EXPECT_FALSE(e.DiscreteUpdateNeeded());

    // The end of the range is excluded: 4 frames over 0..1 sample x at 0, 0.25, 0.5 and 0.75,
    // which puts 0.5 at index 2.
    ZBuffer b(4, "b");
    e.GetValuesInRange(&b, 0.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(Data(b)[0], 0.0f);
    EXPECT_FLOAT_EQ(Data(b)[2], 0.5f);
}

TEST(ZEnvelope, InsertionsBeforeAPendingRangeStillRebuildIt)
{
    // Mark the right half stale, then insert a vertex further left: the pending segments move up
    // one index and must still be rebuilt.
    ZEnvelope e;
    e.AddVertex(0.0f, 0.0f);
    e.AddVertex(1.0f, 1.0f);
    e.AddVertex(0.5f, 0.5f);
    e.AddVertex(0.75f, 0.75f);
    // This read brings the tables up to date, so only the two insertions below are pending
    // afterwards.
    e.GetValueAt(0.0f, true, false);
    e.AddVertex(0.6f, 0.2f);   // pending: vertices 1..3 (0.5, 0.6, 0.75)
    e.AddVertex(0.25f, 0.25f); // shifts them to 2..4
    EXPECT_NEAR(e.GetValueAt(0.6f, true, false), 0.2f, 1e-3f);
    // 0.7 lies 0.1 into the 0.15 between the vertices at 0.6 and 0.75, so its level is 0.2 + 0.55
    // * 2/3, about 0.567. A table left from before the insertion would still give 0.7.
    EXPECT_NEAR(e.GetValueAt(0.7f, true, false), 0.2f + (0.75f - 0.2f) * (0.1f / 0.15f), 2e-3f);
    EXPECT_NEAR(e.GetValueAt(0.9f, true, false), 0.9f, 1e-3f);

    // Stale ranges merge into their hull.
    ZEnvelope f;
    // A fresh envelope is pending from vertex 0 on. Without this read the merged range would start
    // at 0 instead of 1.
    f.GetValueAt(0.0f, true, false);
    // The arguments are the first and last index, both included, while the stored range excludes
    // its end: 3..5 and 1..2 merge into (1, 6), which takes in everything between them.
    f.SetDiscreteUpdateNeeded(3, 5);
    f.SetDiscreteUpdateNeeded(1, 2);
    EXPECT_EQ(f.DiscreteUpdateRange(), ZRange(1, 6));
}

TEST(ZEnvelope, ClampsPointsFromXml)
{
    // Levels and x are clamped to 0..1: -3 becomes 0, 7 becomes 1 and x 2 becomes 1. The NaN point
    // turns into (0, 0) and replaces the first vertex, so four points leave three vertices.
    ZEnvelope e(EnvelopeElement("fadeinenv", {{0.0f, -3.0f}, {0.5f, 7.0f}, {2.0f, 0.5f}, {NAN, NAN}}));
    ASSERT_EQ(e.GetVertexCount(), 3);
    EXPECT_FLOAT_EQ(e.GetVertexByIndex(0)->y, 0.0f) << "the NaN point lands on x 0 with level 0";
    EXPECT_FLOAT_EQ(e.GetVertexByIndex(1)->y, 1.0f);
    EXPECT_FLOAT_EQ(e.GetVertexByIndex(2)->x, 1.0f);
    ZBuffer b(64, "b");
    e.GetValuesInRange(&b, 0.0f, 1.0f, false, false);
    // Any comparison with NaN is false, so this range check also fails if the square-root table
    // holds a NaN.
    for (unsigned long i = 0; i < 64; i++)
        ASSERT_TRUE(Data(b)[i] >= 0.0f && Data(b)[i] <= 1.0f) << i;

    // Other tags, and points nested in them, are skipped.
    boost::shared_ptr<ZXMLElement> mixed(new ZXMLElement("fadeoutenv"));
    // The tag differs from "point" only in its capital, so matching is case-sensitive. With no
    // usable point the envelope keeps its two default vertices.
    boost::shared_ptr<ZXMLElement> other(new ZXMLElement("Point"));
    other->AddChildElement(Point(0.5f, 0.5f), 0);
    mixed->AddChildElement(other, 0);
    EXPECT_EQ(ZEnvelope(mixed).GetVertexCount(), 2);
}
