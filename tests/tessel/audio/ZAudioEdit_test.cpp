/*
 * Checks how an edit places a stretch of source frames on a list's timeline, and what its plain
 * and blended reads deliver. Cases wrap a RampData source, whose Value(frame, channel) supplies
 * the expected sample, and give the edit a destination range, a source range and a channel map.
 * The plain read returns mapped source samples unaltered, while the blended read mixes into what
 * the buffer already holds, so its tests prefill their buffers. Ranges are half-open, and
 * crossfades lie outside the destination range, before its start and after its end.
 */
#include "audio_test_files.h"
#include "tests/tessel/support/audio_test_source.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/audio/ZRawData.h"
#include "tessel/audio/ZRedux.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orvel;
using audio_test::RampData;

namespace
{

typedef boost::shared_ptr<ZRange> RangePtr;

RangePtr R(int64_t start, int64_t end)
{
    return RangePtr(new ZRange(start, end));
}

// Entry i names the source channel that feeds output channel i; -1 leaves that output unmapped.
ZVector<long> Map(std::initializer_list<long> entries)
{
    ZVector<long> map;
    for (long e : entries)
        map.AddItem(e);
    return map;
}

} // namespace

TEST(ZAudioEdit, TakesTheDestinationAfterTheSource)
{
    // File frames G..G+L-1 played as list frames 0..L-1.
    const int64_t G = 700, L = 300;
    boost::shared_ptr<RampData> source(new RampData(2000, 1));
    // The destination range comes before the source range. Both hold 300 frames, so only their
    // starts, 0 and 700, would reveal a swap.
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>(), R(0, L), R(G, G + L), Map({0}));
    EXPECT_EQ(*edit.GetDestRange(), ZRange(0, L));
    EXPECT_EQ(*edit.GetSourceRange(), ZRange(G, G + L));
    ZBuffer out(L, "out");
    ZBuffer* outs[] = {&out};
    // Blending is on by default, yet the samples must come back exact: this read applies no
    // crossfade.
    ASSERT_EQ(edit.ReadBufferArray(outs, 1, L, 0), unsigned(L));
    for (int64_t f = 0; f < L; f++)
        ASSERT_EQ(Data(out)[f], source->Value(G + f, 0)) << f;
}

TEST(ZAudioEdit, BlendsWithTheDefaultsWithoutAnApplication)
{
    boost::shared_ptr<RampData> source(new RampData(100, 2));
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>());
    EXPECT_TRUE(edit.GetLeftBlending());
    EXPECT_TRUE(edit.GetRightBlending());
    EXPECT_EQ(*edit.GetDestRange(), ZRange(0, 100));
    EXPECT_EQ(edit.GetChannelMapping().ItemAt(1), 1);
    // Changing one side must leave the other side and the default at 512, so the edit has to hold
    // blend objects of its own.
    edit.GetLeftBlend()->SetFrameCount(64);
    EXPECT_EQ(edit.GetRightBlend()->GetFrameCount(), 512u);
    EXPECT_EQ(ZAudioBlend::GetDefaultAudioBlend()->GetFrameCount(), 512u);

    ZAudioEdit empty;
    EXPECT_EQ(*empty.GetDestRange(), ZRange(-1, 0));
}

TEST(ZAudioEdit, RangesAreCopiesAndMapBetweenSides)
{
    boost::shared_ptr<RampData> source(new RampData(5000, 1));
    RangePtr dest = R(1000, 2000);
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>(), dest, R(400, 1400), Map({0}));
    // Neither the range passed in nor the one a getter returns may be a handle on the edit's own
    // state.
    dest->Set(0, 1);
    edit.GetSourceRange()->Set(0, 1);
    EXPECT_EQ(*edit.GetDestRange(), ZRange(1000, 2000));
    EXPECT_EQ(*edit.GetSourceRange(), ZRange(400, 1400));
    // The shift is the source start less the destination start, 400 - 1000 = -600, so 1000 becomes
    // 400.
    EXPECT_EQ(*edit.MapDestRangeToSource(R(1000, 1010)), ZRange(400, 410));
    // Mapping does not clamp: frames ahead of the destination give negative source frames.
    EXPECT_EQ(*edit.MapDestRangeToSource(R(0, 5)), ZRange(-600, -595));
    EXPECT_EQ(*edit.MapSourceRangeToDest(R(400, 410)), ZRange(1000, 1010));

    edit.GetLeftBlend()->SetFrameCount(512);
    edit.GetRightBlend()->SetFrameCount(256);
    // Crossfades widen the range outwards: 1000 - 512 = 488 and 2000 + 256 = 2256. With left
    // blending off, the start falls back to 1000.
    EXPECT_EQ(*edit.GetBlendedRange(), ZRange(488, 2256));
    edit.SetLeftBlending(false);
    EXPECT_EQ(*edit.GetBlendedRange(), ZRange(1000, 2256));
}

TEST(ZAudioEdit, SettingRawDataAsSourceKeepsTheOldSource)
{
    // Raw data makes no copies; the edit must not be left without a source.
    audio_test::TempFile file(std::vector<uint8_t>(64, 0));
    boost::shared_ptr<ZAudioData> raw(new ZRawData(file.Path(), 8000, 1, 2, 1));
    boost::shared_ptr<RampData> source(new RampData(100, 1));
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>());
    edit.SetAudioSource(raw);
    EXPECT_EQ(edit.GetAudioSource(), source);
    // A null source is refused in the same way as raw data.
    edit.SetAudioSource(boost::shared_ptr<ZAudioData>());
    EXPECT_EQ(edit.GetAudioSource(), source);
}

TEST(ZAudioEdit, ChannelMapPicksSourceChannels)
{
    boost::shared_ptr<RampData> source(new RampData(100, 2));
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>(), R(0, 100), R(0, 100), Map({1, -1}));
    edit.SetLeftBlending(false);
    edit.SetRightBlending(false);
    ZBuffer a(10, "a"), b(10, "b");
    ZBuffer* outs[] = {&a, &b};
    // The 9 is a marker: the plain read must overwrite it, the blended read must not touch it.
    Data(b)[0] = 9.0f;
    edit.ReadBufferArray(outs, 2, 10, 5);
    EXPECT_EQ(Data(a)[0], source->Value(5, 1));
    EXPECT_EQ(Data(b)[0], 0.0f) << "the plain read clears an unmapped channel";
    Data(b)[0] = 9.0f;
    edit.ReadBlendedBufferArray(outs, 2, R(5, 15), RangePtr());
    EXPECT_EQ(Data(b)[0], 9.0f) << "the blended read leaves it to the layers beneath";
}

TEST(ZAudioEdit, BlendedReadCrossfadesOverWhatLiesBeneath)
{
    // D = [1000, 1100) over source [2000, 2100); a request over the left zone and the start of D.
    boost::shared_ptr<RampData> source(new RampData(5000, 1));
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>(), R(1000, 1100), R(2000, 2100), Map({0}));
    // Without the right crossfade the blended range is [488, 1100), which is exactly the 612
    // frames requested.
    edit.SetRightBlending(false);
    ZBuffer out(612, "out");
    for (unsigned long i = 0; i < 612; i++)
        Data(out)[i] = -1.0f;
    ZBuffer* outs[] = {&out};
    ASSERT_EQ(edit.ReadBlendedBufferArray(outs, 1, R(488, 1100), RangePtr()), 612u);
    for (int j = 0; j < 512; j++)
    {
        const float t = float(j) / 512.0f;
        // The source enters with gain sqrt(t) and the -1 beneath leaves with sqrt(1 - t), so the
        // squared gains add up to 1. At j = 128, t is 0.25: source frame 1616 is scaled by 0.5 and
        // the layer beneath by about 0.866.
        const float expected = source->Value(2000 - 512 + j, 0) * std::sqrt(t) - std::sqrt(1.0f - t);
        ASSERT_NEAR(Data(out)[j], expected, std::abs(expected) * 1e-5f + 1e-4f) << j;
    }
    for (int k = 0; k < 100; k++)
        ASSERT_EQ(Data(out)[512 + k], source->Value(2000 + k, 0)) << k;

    // The same zone in two requests gives the same samples.
    ZBuffer first(300, "first"), second(312, "second");
    // Both buffers need fresh -1s because the read mixes with their contents. The split at list
    // frame 788 falls 300 frames into the 512-frame fade, so gains must follow the list position,
    // not the start of the request.
    for (ZBuffer* b : {&first, &second})
        for (unsigned long i = 0; i < b->Count(); i++)
            Data(*b)[i] = -1.0f;
    ZBuffer* f[] = {&first};
    ZBuffer* s[] = {&second};
    edit.ReadBlendedBufferArray(f, 1, R(488, 788), RangePtr());
    edit.ReadBlendedBufferArray(s, 1, R(788, 1100), RangePtr());
    for (int j = 0; j < 612; j++)
        ASSERT_EQ(j < 300 ? Data(first)[j] : Data(second)[j - 300], Data(out)[j]) << j;
}

TEST(ZAudioEdit, SourceFramesBeforeZeroAreSilenceInPlace)
{
    // The source starts 100 frames in, fewer than the 512 of the left crossfade: the handle runs
    // off the front of the source. The body must still play its own frames.
    boost::shared_ptr<RampData> source(new RampData(5000, 1));
    // List frame f maps to source frame f - 900, so the left zone [488, 1000) needs source frames
    // -412 to 99.
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>(), R(1000, 1500), R(100, 600), Map({0}));
    ZBuffer out(1000, "out");
    out.Zero();
    ZBuffer* outs[] = {&out};
    edit.ReadBlendedBufferArray(outs, 1, R(600, 1600), RangePtr());
    for (int f = 600; f < 900; f++)
        ASSERT_EQ(Data(out)[f - 600], 0.0f) << f;
    // From list frame 900 on, source frame 0 and its successors exist and the gain is already
    // above zero, about 0.9 at 900.
    for (int f = 900; f < 1000; f++)
        ASSERT_GT(Data(out)[f - 600], 0.0f) << f;
    // A read that skipped the missing frames without leaving room for them would shift these
    // samples.
    for (int f = 1000; f < 1500; f++)
        ASSERT_EQ(Data(out)[f - 600], source->Value(100 + (f - 1000), 0)) << f;
}

TEST(ZAudioEdit, ACrossfadeOfNoFramesDoesNotBlend)
{
    boost::shared_ptr<RampData> source(new RampData(5000, 1));
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>(), R(1000, 1100), R(2000, 2100), Map({0}));
    // The blending flags stay on; a count of zero alone must remove the zones.
    edit.GetLeftBlend()->SetFrameCount(0);
    edit.GetRightBlend()->SetFrameCount(0);
    EXPECT_EQ(*edit.GetBlendedRange(), ZRange(1000, 1100));
    ZBuffer out(300, "out");
    for (unsigned long i = 0; i < 300; i++)
        Data(out)[i] = -1.0f;
    ZBuffer* outs[] = {&out};
    // Only 100 of the 300 requested frames overlap the edit, and the result counts those. Indexes
    // 99 and 200 are list frames 999 and 1100, just outside, and keep their -1.
    EXPECT_EQ(edit.ReadBlendedBufferArray(outs, 1, R(900, 1200), RangePtr()), 100u);
    EXPECT_EQ(Data(out)[99], -1.0f);
    EXPECT_EQ(Data(out)[100], source->Value(2000, 0));
    EXPECT_EQ(Data(out)[200], -1.0f);
}

TEST(ZAudioEdit, CopiesShareTheSourceAndOverview)
{
    boost::shared_ptr<RampData> source(new RampData(100, 1));
    ZAudioEdit edit(source, boost::shared_ptr<ZRedux>());
    edit.SetRightBlending(false);
    std::unique_ptr<ZAudioEdit> copy(edit.Copy(1));
    EXPECT_EQ(copy->GetAudioSource(), source);
    // No overview was passed in, yet the edit must have one; otherwise the next comparison could
    // pass on two nulls.
    ASSERT_TRUE(edit.GetReduxSource());
    EXPECT_EQ(copy->GetReduxSource(), edit.GetReduxSource());
    EXPECT_FALSE(copy->GetRightBlending());
    // Blends are separate objects, so a new crossfade length on the copy does not reach the
    // original.
    EXPECT_NE(copy->GetLeftBlend(), edit.GetLeftBlend());
}
