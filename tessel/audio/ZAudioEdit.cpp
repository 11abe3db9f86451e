/*
 * Turns destination frames into samples: the plain read shifts a position by the gap between the
 * two range starts, reads the source channels into scratch buffers and routes them to the outputs
 * through the channel map. The blended read clips the request to the edit's extent, makes one
 * plain read of that window and lays it over buffers that must already hold the layers beneath.
 * Either read moves the position of the source, which copied edits share. Each edit holds its own
 * ranges and crossfades, the latter starting as copies of the application's setting or of the
 * default.
 */
#include "tessel/audio/ZAudioEdit.h"

#include "tessel/app/ZApp.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/core/ZException.h"
#include "tessel/audio/ZRedux.h"
#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace orvel
{

namespace
{

// Scratch buffers of one call, freed on every path out.
struct Scratch
{
    // The raw pointers stay valid while the vectors grow, because the buffers live on the heap and
    // only their owners move.
    Scratch(long count, unsigned long frames)
    {
        for (long i = 0; i < count; i++)
        {
            owned.emplace_back(new ZBuffer(frames, "ZBuffer"));
            pointers.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<ZBuffer>> owned;
    std::vector<ZBuffer*> pointers;
};

} // namespace

namespace
{

// Not owned: nothing here deletes the installed object, so whoever installs it must keep it alive
// while edits are being made.
std::atomic<ZAudioEditPreferences*> sPreferences{nullptr};

} // namespace

ZAudioEditPreferences* ZAudioEditPreferences::Installed()
{
    return sPreferences.load();
}

void ZAudioEditPreferences::Install(ZAudioEditPreferences* preferences)
{
    sPreferences.store(preferences);
}

void ZAudioEdit::TakeBlendPreferences()
{
    // An edit may be made with no application, or one without a preference manager (tests, the
    // paste history before the setup is read): then both edges take their own copy of the default
    // crossfade and blend, as the defaults say.
    ZPreferenceManager* manager = nullptr;
    // Loaded once, so that the null test and the later calls use the same object.
    ZAudioEditPreferences* lookup = ZAudioEditPreferences::Installed();
    if (ZApp* app = zapp.load(); app && lookup)
    {
        try
        {
            manager = app->PreferenceManager();
        }
        catch (const ZException&)
        {
            manager = nullptr; // the application has none
        }
    }
    boost::shared_ptr<ZAudioBlend> blend;
    // A manager is set only when lookup is not null, so testing the manager first guards the call.
    // An answer of true with an empty pointer still ends at the default.
    if (!manager || !lookup->FindBlend(manager, "BlendObject", blend) || !blend)
        blend = ZAudioBlend::GetDefaultAudioBlend();
    // Two separate copies, so that changing one edge's crossfade leaves the other edge and the
    // shared setting alone.
    mLeftBlend.reset(blend->Copy(3));
    mRightBlend.reset(blend->Copy(3));
    // The default goes in first because FindBool replaces it only when the setting is found.
    bool enabled = ZAudioBlend::GetDefaultAudioBlendingEnabled();
    if (manager)
        lookup->FindBool(manager, "BlendsEnabled", enabled);
    mLeftBlending = mRightBlending = enabled;
}

ZAudioEdit::ZAudioEdit(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZRedux> overview,
                       boost::shared_ptr<ZRange> destRange, boost::shared_ptr<ZRange> sourceRange,
                       const ZVector<long>& channelMap)
    : mAudioSource(source), mReduxSource(overview), mSourceRange(new ZRange(sourceRange)),
      mDestRange(new ZRange(destRange))
{
    TakeBlendPreferences();
    for (long i = 0; i < channelMap.CountItems(); i++)
        mChannelMap.AddItem(channelMap.ItemAt(i));
}

ZAudioEdit::ZAudioEdit(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZRedux> overview)
    : mAudioSource(source), mReduxSource(overview)
{
    // A negative frame count gives the empty range 0 to 0 instead of one that ends before it
    // starts.
    const int64_t frames = std::max<int64_t>(source->GetTotalFrames(), 0);
    mDestRange.reset(new ZRange(0, frames));
    mSourceRange.reset(new ZRange(0, frames));
    TakeBlendPreferences();
    for (long c = 0; c < source->GetNumChannels(); c++)
        mChannelMap.AddItem(c);
}

// In this state both reads throw, until SetAudioSource has taken a source.
ZAudioEdit::ZAudioEdit() : mSourceRange(new ZRange(-1, 0)), mDestRange(new ZRange(-1, 0))
{
    TakeBlendPreferences();
}

// The other edit is not const because GetReduxSource may build and store its overview, so that
// both share one. Without a source there is nothing to build from, and the stored pointer is
// passed on as it is.
ZAudioEdit::ZAudioEdit(ZAudioEdit& other, zfilemode)
    : mAudioSource(other.GetAudioSource()),
      mReduxSource(other.mAudioSource ? other.GetReduxSource() : other.mReduxSource),
      mSourceRange(new ZRange(*other.mSourceRange)), mDestRange(new ZRange(*other.mDestRange))
{
    mLeftBlend.reset(other.mLeftBlend->Copy(3));
    mLeftBlending = other.GetLeftBlending();
    mRightBlend.reset(other.mRightBlend->Copy(3));
    mRightBlending = other.GetRightBlending();
    for (long i = 0; i < other.mChannelMap.CountItems(); i++)
        mChannelMap.AddItem(other.mChannelMap.ItemAt(i));
}

ZAudioEdit::~ZAudioEdit() = default;

ZAudioEdit* ZAudioEdit::Copy(zfilemode mode)
{
    return new ZAudioEdit(*this, mode);
}

boost::shared_ptr<ZRange> ZAudioEdit::GetSourceRange()
{
    return boost::shared_ptr<ZRange>(mSourceRange->Copy());
}

boost::shared_ptr<ZRange> ZAudioEdit::GetDestRange()
{
    return boost::shared_ptr<ZRange>(mDestRange->Copy());
}

int64_t ZAudioEdit::LeftBlendFrames()
{
    return GetLeftBlending() && mLeftBlend ? int64_t(mLeftBlend->GetFrameCount()) : 0;
}

int64_t ZAudioEdit::RightBlendFrames()
{
    return GetRightBlending() && mRightBlend ? int64_t(mRightBlend->GetFrameCount()) : 0;
}

// For a destination of 1000 to 2000 with crossfades of 100 and 50 frames the result is 900 to
// 2050. The maximum keeps the end from falling before the start when the destination range is
// reversed.
boost::shared_ptr<ZRange> ZAudioEdit::GetBlendedRange()
{
    boost::shared_ptr<ZRange> d = GetDestRange();
    const int64_t start = d->Start() - LeftBlendFrames();
    const int64_t end = std::max(d->End(), start) + RightBlendFrames();
    return boost::shared_ptr<ZRange>(new ZRange(start, end));
}

boost::shared_ptr<ZRedux> ZAudioEdit::GetReduxSource()
{
    if (!mReduxSource && mAudioSource)
        mReduxSource.reset(new ZRedux(mAudioSource, kReduxFramesPerPoint));
    return mReduxSource;
}

// Shifts without clipping, so the result may lie outside the source range or below 0. With the
// source range starting at 500 and the destination at 2000, 2100 to 2200 becomes 600 to 700.
boost::shared_ptr<ZRange> ZAudioEdit::MapDestRangeToSource(boost::shared_ptr<ZRange> r)
{
    const int64_t start = r->Start() + (mSourceRange->Start() - mDestRange->Start());
    return boost::shared_ptr<ZRange>(new ZRange(start, start + r->Length()));
}

boost::shared_ptr<ZRange> ZAudioEdit::MapSourceRangeToDest(boost::shared_ptr<ZRange> r)
{
    const int64_t start = r->Start() + (mDestRange->Start() - mSourceRange->Start());
    return boost::shared_ptr<ZRange>(new ZRange(start, start + r->Length()));
}

void ZAudioEdit::SetSourceRange(boost::shared_ptr<ZRange> range)
{
    if (range)
        mSourceRange.reset(range->Copy());
}

void ZAudioEdit::SetDestRange(boost::shared_ptr<ZRange> range)
{
    if (range)
        mDestRange.reset(range->Copy());
}

void ZAudioEdit::SetAudioSource(boost::shared_ptr<ZAudioData> source)
{
    if (!source)
        return;
    ZAudioData* copy = source->Copy(3);
    // Data that makes no copy (raw data among them) keeps the edit playing what it played.
    if (!copy)
        return;
    mAudioSource.reset(copy);
    // The old overview describes the old source; dropping it makes GetReduxSource build a new one
    // on the next request. Ranges and channel map stay as they were.
    mReduxSource.reset();
}

// Results are not checked against the source: a map of 0, 1 moved by 2 becomes 2, 3, which a
// two-channel source plays as silence.
void ZAudioEdit::SetChannelMapOffset(long offset)
{
    for (long i = 0; i < mChannelMap.CountItems(); i++)
        mChannelMap.SetItemAt(i, mChannelMap.ItemAt(i) + offset);
}

void ZAudioEdit::SetChannelMap(long index, long channel)
{
    // The map never grows here; an index outside it is ignored.
    if (index >= 0 && index < mChannelMap.CountItems())
        mChannelMap.SetItemAt(index, channel);
}

// An edit at 1000 with a 100-frame left crossfade has the key 900 and sorts before an unblended
// one at 950. Equal keys answer false both ways, as a sort requires.
bool ZAudioEdit::compareStartTimes(const boost::shared_ptr<ZAudioEdit>& a,
                                   const boost::shared_ptr<ZAudioEdit>& b)
{
    const int64_t ka = a->mDestRange->Start() - a->LeftBlendFrames();
    const int64_t kb = b->mDestRange->Start() - b->LeftBlendFrames();
    return ka < kb;
}

unsigned long ZAudioEdit::ReadBufferArray(ZBuffer** buffers, long numBuffers, unsigned long frames,
                                          int64_t position)
{
    if (!mAudioSource)
        ZTHROW(-1, "An edit without an audio source cannot be read.");
    const long sourceChannels = mAudioSource->GetNumChannels();
    Scratch scratch(sourceChannels, frames);
    // With the source range at 0 and the destination at 100, position 90 gives p = -10. A request
    // for 64 frames then has a lead of 10 and reads 54 frames from source frame 0.
    const int64_t p = mSourceRange->Start() + (position - mDestRange->Start());
    // Source frames before 0 read as silence, keeping every later frame where it belongs.
    const unsigned long lead = p < 0 ? (unsigned long)std::min<int64_t>(-p, int64_t(frames)) : 0;
    // The silent lead counts as delivered. When it fills the whole request the source is neither
    // positioned nor read.
    unsigned long delivered = lead;
    if (lead < frames)
    {
        mAudioSource->SetPosition(std::max<int64_t>(p, 0));
        delivered +=
            mAudioSource->ReadBufferArray(scratch.pointers.data(), sourceChannels, frames - lead, -1);
    }
    // The source wrote from index 0, so its frames move up behind the lead before the front is
    // cleared. The two areas can overlap, which memmove allows and memcpy does not.
    if (lead > 0)
        for (ZBuffer* b : scratch.pointers)
        {
            float* d = Data(b);
            if (lead < frames)
                std::memmove(d + lead, d, (frames - lead) * sizeof(float));
            std::fill(d, d + lead, 0.0f);
        }
    for (long i = 0; i < numBuffers; i++)
    {
        const long m = i < mChannelMap.CountItems() ? mChannelMap.ItemAt(i) : -1;
        if (m >= 0 && m < sourceChannels)
        {
            // A shorter output takes only what fits; a longer one keeps its old samples after the
            // requested frames.
            const unsigned long n = std::min(buffers[i]->Count(), frames);
            std::memcpy(Data(buffers[i]), Data(scratch.pointers[size_t(m)]), n * sizeof(float));
        }
        else
            buffers[i]->Zero();
    }
    return delivered;
}

unsigned long ZAudioEdit::ReadBlendedBufferArray(ZBuffer** buffers, long numBuffers,
                                                 boost::shared_ptr<ZRange> request,
                                                 boost::shared_ptr<ZRange> clip)
{
    if (!mAudioSource)
        ZTHROW(-1, "An edit without an audio source cannot be read.");
    // A clip that is not empty replaces the blended range as the limit; an empty one counts as
    // none.
    boost::shared_ptr<ZRange> bounds = clip && clip->Length() > 0 ? clip : GetBlendedRange();
    boost::shared_ptr<ZRange> w = bounds->GetIntersection(request);
    if (!w || w->Length() <= 0)
        return 0;
    // Checked before anything is written, since the offsets below run up to the request's length.
    for (long i = 0; i < numBuffers; i++)
        if (int64_t(buffers[i]->Count()) < request->Length())
            ZTHROW(-1, "An output buffer is shorter than the range it is to receive.");

    boost::shared_ptr<ZRange> d = GetDestRange();
    const int64_t nl = LeftBlendFrames();
    const int64_t nr = RightBlendFrames();
    // The zones lie outside the destination range, so the body plays unfaded from its first frame
    // to its last.
    boost::shared_ptr<ZRange> leftZone(new ZRange(d->Start() - nl, d->Start()));
    boost::shared_ptr<ZRange> rightZone(new ZRange(d->End(), d->End() + nr));
    // A crossfade of no frames is no blend.
    boost::shared_ptr<ZRange> leftPart = nl > 0 ? w->GetIntersection(leftZone) : nullptr;
    boost::shared_ptr<ZRange> rightPart = nr > 0 ? w->GetIntersection(rightZone) : nullptr;
    boost::shared_ptr<ZRange> body = d->GetIntersection(w);

    // One buffer per output, not per source channel, because ReadBufferArray already applies the
    // channel map.
    Scratch scratch(numBuffers, (unsigned long)w->Length());
    ReadBufferArray(scratch.pointers.data(), numBuffers, (unsigned long)w->Length(), w->Start());

    // Output offsets count from the request's start and scratch offsets from the window's start. A
    // request from 800 with a window from 900 writes at 100 and reads at 0.
    const int64_t r0 = request->Start();
    const int64_t w0 = w->Start();
    const long sourceChannels = mAudioSource->GetNumChannels();
    for (long i = 0; i < numBuffers; i++)
    {
        const long m = i < mChannelMap.CountItems() ? mChannelMap.ItemAt(i) : -1;
        // The scratch buffer of an unmapped output holds silence; skipping it here keeps the
        // layers beneath audible on that channel.
        if (m < 0 || m >= sourceChannels)
            continue;
        ZBuffer* out = buffers[i];
        ZBuffer* edit = scratch.pointers[size_t(i)];
        // The output is also the first input, so the fade goes from the layers beneath to the
        // edit. If the zone is 900 to 1000 and the window starts at 950, the crossfade is entered
        // at its frame 50, which keeps reads in several blocks continuous.
        if (leftPart && leftPart->Length() > 0 && !mLeftBlend->GetCurrent())
            mLeftBlend->DoBlending(
                out, out, edit, (unsigned long)(leftPart->Start() - r0),
                (unsigned long)(leftPart->Start() - r0), (unsigned long)(leftPart->Start() - w0),
                (unsigned long)(leftPart->Start() - leftZone->Start()), (unsigned long)leftPart->Length());
        // The inputs change places, and their offsets with them: here the fade goes from the edit
        // back to what lies beneath.
        if (rightPart && rightPart->Length() > 0 && !mRightBlend->GetCurrent())
            mRightBlend->DoBlending(
                out, edit, out, (unsigned long)(rightPart->Start() - r0),
                (unsigned long)(rightPart->Start() - w0), (unsigned long)(rightPart->Start() - r0),
                (unsigned long)(rightPart->Start() - rightZone->Start()), (unsigned long)rightPart->Length());
        if (body && body->Length() > 0)
            std::memcpy(Data(out) + (body->Start() - r0), Data(edit) + (body->Start() - w0),
                        size_t(body->Length()) * sizeof(float));
    }
    // This is the clipped window's length, which also counts channels that were skipped.
    return (unsigned long)w->Length();
}

} // namespace orvel
