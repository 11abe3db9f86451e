/*
 * Presents a stack of edits, each mapping a source range to a destination range, as one piece of
 * readable audio. Two lists hold the same edits: mEditHierarchy in stacking order with index 0 on
 * top, and mAudioEdits, which SortAudioEdits puts in order of start time. Reads and splits walk
 * the hierarchy. Copy, cut and paste split the list around a range, slip the pieces and deliver
 * new lists, leaving this one as it was. Code that changes destination ranges must end with
 * UpdateFrameCount, because positions are limited by mTotalFrames.
 */
#include "tessel/audio/ZAudioEDL.h"

#include "tessel/audio/ZAudioEdit.h"
#include "tessel/audio/ZRedux.h"
#include "tessel/core/ZThrow.h"
#include "tessel/audio/ZUniqueId.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace orvel
{

namespace
{

typedef boost::shared_ptr<ZRange> RangePtr;
typedef boost::shared_ptr<ZAudioEdit> EditPtr;

RangePtr MakeRange(int64_t start, int64_t end)
{
    return RangePtr(new ZRange(start, end));
}

// Ranges are half open: 10 to 20 holds frames 10 and 19 but not 20. A null range holds nothing,
// which lets callers pass a missing piece.
bool Holds(const RangePtr& r, int64_t frame)
{
    return r && r->Start() <= frame && frame < r->End();
}

// A copy of edit whose ranges are dest and source (the piece of a split).
EditPtr Piece(const EditPtr& edit, const RangePtr& dest, const RangePtr& source)
{
    // The copy comes first so that the original edit keeps its own ranges; 3 is the read and write
    // mode.
    EditPtr piece(edit->Copy(3));
    piece->SetDestRange(dest);
    piece->SetSourceRange(source);
    return piece;
}

// Splitting at an edit's very edge yields one piece of no length, and this test keeps such pieces
// out of the lists.
bool Usable(const RangePtr& dest, const RangePtr& source)
{
    return dest->Length() > 0 && source->Length() > 0;
}

} // namespace

ZAudioEDL::ZAudioEDL() : mAudioEdits("AudioEdit"), mEditHierarchy("EditHierarcy"), mUniqueId(new ZUniqueId())
{
}

void ZAudioEDL::AdoptFormatOf(const boost::shared_ptr<ZAudioData>& source)
{
    SetSampleRate(source->GetSampleRate());
    SetNumChannels(source->GetNumChannels());
    SetBytesPerSample(source->GetBytesPerSample());
}

// The total is taken from the source itself here, while the constructor below derives it from the
// edit's destination range.
ZAudioEDL::ZAudioEDL(boost::shared_ptr<ZAudioData> source)
    : mAudioEdits("AudioEdit"), mUniqueId(new ZUniqueId())
{
    boost::shared_ptr<ZRedux> overview(new ZRedux(source, kReduxReduceBy));
    AppendEdit(EditPtr(new ZAudioEdit(source, overview)));
    SortAudioEdits();
    mPosition = 0;
    mTotalFrames = source->GetTotalFrames();
    AdoptFormatOf(source);
}

ZAudioEDL::ZAudioEDL(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZRange> destRange,
                     boost::shared_ptr<ZRange> sourceRange)
    : mAudioEdits("AudioEdit"), mUniqueId(new ZUniqueId())
{
    boost::shared_ptr<ZRedux> overview(new ZRedux(source, kReduxReduceBy));
    // The map is the identity: a source with two channels gives 0, 1.
    ZVector<long> channelMap;
    for (long c = 0; c < source->GetNumChannels(); c++)
        channelMap.AddItem(c);
    AppendEdit(EditPtr(new ZAudioEdit(source, overview, destRange, sourceRange, channelMap)));
    SortAudioEdits();
    mPosition = 0;
    // The list reaches to the end of its edit, wherever the edit starts.
    UpdateFrameCount();
    AdoptFormatOf(source);
}

// Copies the hierarchy and not the sorted list, since AppendEdit then rebuilds the same stacking;
// the time order is restored by the sort. The unique id object is shared with other. The base
// starts out empty, so the format is set by hand below, and markers, loops and regions are not
// carried over.
ZAudioEDL::ZAudioEDL(const ZAudioEDL& other, zfilemode mode) : ZAudioData(), mUniqueId(other.mUniqueId)
{
    for (long i = 0; i < other.mEditHierarchy.CountItems(); i++)
        AppendEdit(EditPtr(other.mEditHierarchy.ItemAt(i)->Copy(mode)));
    SortAudioEdits();
    mMode = mode;
    SetSampleRate(other.GetSampleRate());
    SetNumChannels(other.GetNumChannels());
    SetBytesPerSample(other.GetBytesPerSample());
    mPosition = other.mPosition;
    mTotalFrames = other.mTotalFrames;
}

ZAudioEDL::~ZAudioEDL() = default;

ZAudioData* ZAudioEDL::Copy(zfilemode mode)
{
    return new ZAudioEDL(*this, mode);
}

void ZAudioEDL::Close()
{
    ZTHROW(-1, "Unimplemented.  Why are you calling ZAudioEDL::Close() ?");
}

unsigned long ZAudioEDL::WriteBufferArray(ZBuffer**, long, unsigned long)
{
    ZTHROW(-1, "Calling ZAudioEDL::WriteBufferArray().  An EDL cannot be written!");
}

// Reorders only mAudioEdits; the stacking in mEditHierarchy stays. The sort is not stable, so
// edits that compare equal may end up in either order.
void ZAudioEDL::SortAudioEdits()
{
    std::vector<EditPtr> edits;
    for (long i = 0; i < mAudioEdits.CountItems(); i++)
        edits.push_back(mAudioEdits.ItemAt(i));
    std::sort(edits.begin(), edits.end(), &ZAudioEdit::compareStartTimes);
    mAudioEdits.RemoveAll();
    for (const EditPtr& e : edits)
        mAudioEdits.AddItem(e);
}

// Puts the edit at the bottom of the stack. Neither the time order nor the frame count is brought
// up to date, which lets callers add several edits and do that once.
void ZAudioEDL::AppendEdit(boost::shared_ptr<ZAudioEdit> edit)
{
    mAudioEdits.AddItem(edit);
    mEditHierarchy.AddItem(edit);
}

// Puts the edit on top of the stack, so it covers the others in a layered read. As with
// AppendEdit, sorting and counting are left to the caller.
void ZAudioEDL::PrependEdit(boost::shared_ptr<ZAudioEdit> edit)
{
    mAudioEdits.AddItem(edit);
    mEditHierarchy.InsertItem(0, edit);
}

// Takes the largest end and not that of the last edit, because edits may overlap: 0 to 100 and 20
// to 50 give 100. The list therefore need not be sorted first, and an empty one gives 0.
void ZAudioEDL::UpdateFrameCount()
{
    int64_t count = 0;
    for (long i = 0; i < mAudioEdits.CountItems(); i++)
        count = std::max(count, mAudioEdits.ItemAt(i)->GetDestRange()->End());
    mTotalFrames = count;
}

// In a list of 1000 frames, -5 becomes 0 and 1000 becomes 999.
void ZAudioEDL::SetPosition(int64_t frame)
{
    mPosition = frame < 0 ? 0 : frame;
    if (mPosition >= mTotalFrames)
        mPosition = mTotalFrames - 1;
}

// Counts finished overviews and does not average progress: with four edits, one finished and three
// half done, the result is 0.25. An edit without an overview counts as unfinished.
float ZAudioEDL::GetReduxPercentDone() const
{
    const long n = mEditHierarchy.CountItems();
    if (n == 0)
        return 1.0f; // nothing to build
    long complete = 0;
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZRedux> redux = mEditHierarchy.ItemAt(i)->GetReduxSource();
        if (redux && redux->GetPercentDone() >= 1.0f)
            complete++;
    }
    return float(complete) / float(n);
}

// Adds to edits without clearing it, topmost edit first, and returns whether this call found any.
// With blended set, the blended range decides instead of the destination range.
bool ZAudioEDL::GetOrderedEditsInRange(boost::shared_ptr<ZRange> range,
                                       ZVector<boost::shared_ptr<ZAudioEdit>>& edits, bool blended) const
{
    if (!range)
        return false;
    bool any = false;
    for (long i = 0; i < mEditHierarchy.CountItems(); i++)
    {
        EditPtr e = mEditHierarchy.ItemAt(i);
        RangePtr r = blended ? e->GetBlendedRange() : e->GetDestRange();
        if (r->GetIntersection(range))
        {
            edits.AddItem(e);
            any = true;
        }
    }
    return any;
}

// Mixes the edits under the request into the buffers according to mMixMode. Frames that no edit
// covers stay silent but still count, so the result is the full number asked for.
unsigned long ZAudioEDL::ReadBufferArray(ZBuffer** buffers, long channels, unsigned long frames,
                                         int64_t position)
{
    if (position >= 0)
        SetPosition(position);
    for (long c = 0; c < channels; c++)
        buffers[c]->Zero();
    if (frames == 0)
        return 0;
    const int64_t p = GetPosition();
    RangePtr request = MakeRange(p, p + int64_t(frames));
    switch (mMixMode)
    {
    case SILENT:
        break;
    case SUM:
        for (long i = 0; i < mEditHierarchy.CountItems(); i++)
        {
            EditPtr e = mEditHierarchy.ItemAt(i);
            RangePtr overlap = e->GetDestRange()->GetIntersection(request);
            if (!overlap || overlap->Length() <= 0)
                continue;
            // Each edit is read into scratch buffers the size of its overlap, so that it can be
            // added to what earlier edits left in the output. The owning pointers free them if a
            // read throws.
            std::vector<std::unique_ptr<ZBuffer>> owned;
            std::vector<ZBuffer*> scratch;
            for (long c = 0; c < channels; c++)
            {
                owned.emplace_back(new ZBuffer((unsigned long)overlap->Length(), "ZBuffer"));
                scratch.push_back(owned.back().get());
            }
            const unsigned long got = e->ReadBufferArray(scratch.data(), channels,
                                                         (unsigned long)overlap->Length(), overlap->Start());
            const int64_t n = std::min<int64_t>(int64_t(got), overlap->Length());
            for (long c = 0; c < channels; c++)
            {
                // The overlap may begin inside the request: reading from 1000, an edit that starts
                // at 1200 is added from output frame 200 on. Only the n frames that arrived are
                // added.
                float* out =
                    buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + (overlap->Start() - p);
                const float* in = scratch[size_t(c)]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
                for (int64_t k = 0; k < n; k++)
                    out[k] += in[k];
            }
        }
        break;
    case LAYERED:
    {
        ZVector<EditPtr> edits;
        // Works from the bottom of the stack up, so the top edit is applied last. Choosing by
        // blended range takes in an edit even when its destination range alone would miss the
        // request.
        if (GetOrderedEditsInRange(request, edits, true))
            for (long i = edits.CountItems() - 1; i >= 0; i--)
                edits.ItemAt(i)->ReadBlendedBufferArray(buffers, channels, request, RangePtr());
        break;
    }
    case BYONSET:
        ZTHROW(-2, "Implement ZAudioEDL BYONSET mixdown\n");
    default:
        ZTHROW(-2, "Undefined ZAudioEDL mixdown mode\n");
    }
    // Not limited to the total, unlike SetPosition. A mode that throws does not get here, so the
    // position stays at the start of the request.
    mPosition += int64_t(frames);
    return frames;
}

// Finds the topmost edit at frame and the stretch around it in which that answer holds. False has
// two forms: at or past the end, edit and span are left as they were; in a gap, edit is null and
// span is the gap.
bool ZAudioEDL::GetTopEditAtPosition(int64_t frame, boost::shared_ptr<ZAudioEdit>& edit,
                                     boost::shared_ptr<ZRange>& span)
{
    if (frame >= GetTotalFrames())
        return false;
    ZVector<EditPtr> holders;
    GetOrderedEditsInRange(MakeRange(frame, frame + 1), holders, false);
    edit = holders.CountItems() > 0 ? holders.ItemAt(0) : EditPtr();
    span = edit ? edit->GetDestRange() : MakeRange(0, GetTotalFrames());
    // The edits above the top one (every edit in a gap), lowest first, narrow the span.
    long above = edit ? mEditHierarchy.GetItemIndex(edit) : mEditHierarchy.CountItems();
    // With the top edit at 0 to 100 and one above it at 40 to 60, frame 10 narrows the span to 0
    // to 40. In a gap between edits at 0 to 30 and 70 to 100, frame 50 ends with 30 to 70.
    for (long i = above - 1; i >= 0; i--)
    {
        RangePtr first, second;
        span->GetDisjunction(mEditHierarchy.ItemAt(i)->GetDestRange(), first, second);
        if (Holds(first, frame))
            span = first;
        else if (Holds(second, frame))
            span = second;
    }
    return bool(edit);
}

// Splits the list in two: what lies inside range and what lies outside. Pieces are copies that
// keep their place in time and their stacking order; closing or opening gaps is the caller's work.
// Each cut moves source and destination bounds by the same number of frames, so a piece plays the
// same audio at the same time as before.
void ZAudioEDL::GetIntersectingAndDivergentEDLs(boost::shared_ptr<ZRange> range,
                                                boost::shared_ptr<ZAudioEDL>& intersecting,
                                                boost::shared_ptr<ZAudioEDL>& divergent)
{
    const RangePtr r(range->Copy());
    intersecting = MakeEmptyLike();
    divergent = MakeEmptyLike();
    const int64_t rs = r->Start(), re = r->End(), rl = r->Length();
    const long count = mEditHierarchy.CountItems();
    for (long k = 0; k < count; k++)
    {
        EditPtr e = mEditHierarchy.ItemAt(k);
        RangePtr d = e->GetDestRange();
        RangePtr s = e->GetSourceRange();
        const int64_t ds = d->Start(), de = d->End(), dl = d->Length();
        const int64_t ss = s->Start(), se = s->End();
        RangePtr in = d->GetIntersection(r);
        if (!in)
        {
            divergent->AppendEdit(EditPtr(e->Copy(3)));
            continue;
        }
        const int64_t il = in->Length();
        if (ds < rs && de > re)
        {
            // Spanning: a piece before, the range itself, a piece after. A one-frame range takes its
            // frame out like any other length.
            const int64_t a = rs - ds, b = de - re;
            // An edit at 100 to 200 with source 0 to 100, split by 130 to 150, has a = 30, b = 50
            // and rl = 20. Left is 100 to 130 from source 0 to 30, right 150 to 200 from 50 to
            // 100, and the middle 130 to 150 from 30 to 50.
            RangePtr ld = MakeRange(ds, de - b - rl), lsr = MakeRange(ss, se - b - rl);
            RangePtr rd = MakeRange(ds + a + rl, de), rsr = MakeRange(ss + a + rl, se);
            RangePtr md = MakeRange(ds + a, de - b), msr = MakeRange(ss + a, se - b);
            if (Usable(ld, lsr))
                divergent->AppendEdit(Piece(e, ld, lsr));
            if (Usable(rd, rsr))
                divergent->AppendEdit(Piece(e, rd, rsr));
            if (Usable(md, msr))
                intersecting->AppendEdit(Piece(e, md, msr));
        }
        else if (rs < ds && re > de)
        {
            // The range reaches past both ends, so the edit goes inside whole.
            intersecting->AppendEdit(EditPtr(e->Copy(3)));
        }
        else if (rs <= ds && ds < re)
        {
            // The range covers the front of the edit, or all of it where bounds coincide. With the
            // same edit and the range 80 to 130, il is 30: inside gets 100 to 130 from source 0 to
            // 30, outside 130 to 200 from 30 to 100.
            RangePtr id = MakeRange(ds, de - (dl - il)), isr = MakeRange(ss, se - (dl - il));
            RangePtr od = MakeRange(ds + il, de), osr = MakeRange(ss + il, se);
            if (Usable(id, isr))
                intersecting->AppendEdit(Piece(e, id, isr));
            if (Usable(od, osr))
                divergent->AppendEdit(Piece(e, od, osr));
        }
        else
        {
            // What remains is a range that covers the tail. For 160 to 250, il is 40: outside
            // keeps 100 to 160 from source 0 to 60, and inside gets 160 to 200 from 60 to 100.
            RangePtr od = MakeRange(ds, de - il), osr = MakeRange(ss, se - il);
            RangePtr id = MakeRange(ds + (dl - il), de), isr = MakeRange(ss + (dl - il), se);
            if (Usable(id, isr))
                intersecting->AppendEdit(Piece(e, id, isr));
            if (Usable(od, osr))
                divergent->AppendEdit(Piece(e, od, osr));
        }
    }
    if (intersecting->CountEdits() > 0)
        intersecting->UpdateFrameCount();
    if (divergent->CountEdits() > 0)
        divergent->UpdateFrameCount();
}

boost::shared_ptr<ZAudioEDL> ZAudioEDL::MakeEmptyLike() const
{
    boost::shared_ptr<ZAudioEDL> list(new ZAudioEDL());
    list->SetBytesPerSample(GetBytesPerSample());
    list->SetSampleRate(GetSampleRate());
    list->SetNumChannels(GetNumChannels());
    return list;
}

// Moves only edits that lie wholly within range; one that crosses a bound stays put, so callers
// split the list there first. The time order is not restored here.
void ZAudioEDL::SlipRangeByOffset(boost::shared_ptr<ZRange> range, int64_t offset)
{
    for (long i = 0; i < mEditHierarchy.CountItems(); i++)
    {
        EditPtr e = mEditHierarchy.ItemAt(i);
        RangePtr d = e->GetDestRange();
        if (range->Start() <= d->Start() && d->End() <= range->End())
            e->SetDestRange(MakeRange(d->Start() + offset, d->End() + offset));
    }
    UpdateFrameCount();
}

void ZAudioEDL::CCPCopy(boost::shared_ptr<ZRange> range, boost::shared_ptr<ZAudioEDL>& copy)
{
    boost::shared_ptr<ZAudioEDL> divergent;
    GetIntersectingAndDivergentEDLs(range, copy, divergent);
    // A clip starts at its own frame 0, so pasting it puts its first frame where the paste starts.
    copy->SlipRangeByOffset(range, -range->Start());
}

void ZAudioEDL::CCPCut(boost::shared_ptr<ZRange> range, boost::shared_ptr<ZAudioEDL>& remainder,
                       boost::shared_ptr<ZAudioEDL>& cut)
{
    GetIntersectingAndDivergentEDLs(range, cut, remainder);
    cut->SlipRangeByOffset(range, -range->Start());
    const int64_t re = range->End();
    // Closes the gap: cutting 30 to 50 moves an edit at 50 to 100 to 30 to 80. The maximum keeps
    // the range valid when the cut reaches the end and nothing is left behind it.
    remainder->SlipRangeByOffset(MakeRange(re, std::max(remainder->GetTotalFrames(), re)), -range->Length());
    remainder->SortAudioEdits();
}

void ZAudioEDL::CCPPaste(boost::shared_ptr<ZRange> range, boost::shared_ptr<ZAudioEDL> clip,
                         boost::shared_ptr<ZAudioEDL>& result)
{
    boost::shared_ptr<ZAudioEDL> inside;
    GetIntersectingAndDivergentEDLs(range, inside, result);
    const int64_t rs = range->Start(), re = range->End();
    // Material after the range moves by the difference in length. Replacing 30 to 50 with a clip
    // of 50 frames gives 30, so an edit at 50 to 100 goes to 80 to 130; a shorter clip gives a
    // negative shift.
    const int64_t shift = clip->GetTotalFrames() - range->Length();
    result->SlipRangeByOffset(MakeRange(re, std::max(result->GetTotalFrames() + 1, re)), shift);
    const long count = clip->mEditHierarchy.CountItems();
    for (long i = 0; i < count; i++)
    {
        // The clip's edits are copied before they are moved, so the clip keeps its frame 0 start
        // and can be pasted again.
        EditPtr copy(clip->mEditHierarchy.ItemAt(i)->Copy(3));
        RangePtr d = copy->GetDestRange();
        copy->SetDestRange(MakeRange(d->Start() + rs, d->End() + rs));
        result->PrependEdit(copy);
    }
    result->UpdateFrameCount();
}

void ZAudioEDL::EditAtPositionPushback(int64_t frame)
{
    EditPtr edit;
    RangePtr span;
    GetTopEditAtPosition(frame, edit, span);
    if (!edit)
        return;
    const long index = mEditHierarchy.GetItemIndex(edit);
    // Only an edit with one above and one below moves: the last has no place below it.
    if (index > 0 && index < mEditHierarchy.CountItems() - 1)
    {
        // Of A, B, C, removing B leaves A, C, and inserting at the old index plus one gives A, C,
        // B. Only the stacking changes, so no sort or recount follows.
        mEditHierarchy.RemoveItemAt(index);
        mEditHierarchy.InsertItem(index + 1, edit);
    }
}

// Lays copies of other's edits on top at their own destination positions, with no shift. The list
// must not be passed to itself: the loop reads the count anew on each pass, and it would grow with
// each insertion.
void ZAudioEDL::Subsume(boost::shared_ptr<ZAudioEDL> other)
{
    for (long i = 0; i < other->mEditHierarchy.CountItems(); i++)
        PrependEdit(EditPtr(other->mEditHierarchy.ItemAt(i)->Copy(3)));
    UpdateFrameCount();
}

} // namespace orvel
