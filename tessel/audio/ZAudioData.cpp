/*
 * Supplies what audio sources have in common: the marker, loop and region lists with their
 * lookups, and the read and write calls with a fixed number of buffers. Those calls pack their
 * buffers into an array and hand it to the virtual array operations, so a subclass that implements
 * ReadBufferArray and WriteBufferArray gets the ReadBuffers and WriteBuffers forms with them.
 * Opening, positioning and transferring audio throw here, so a missing override shows at the first
 * call and not as silence.
 */
#include "tessel/audio/ZAudioData.h"

#include "tessel/core/ZThrow.h"

namespace orvel
{

ZAudioData::ZAudioData() : mMarkers("Markers list"), mLoops("Loops list"), mRegions("Regions list") {}

ZAudioData::ZAudioData(float sampleRate, long numChannels, long bytesPerSample)
    : mSampleRate(sampleRate), mNumChannels(numChannels), mBytesPerSample(bytesPerSample),
      mMarkers("Markers list"), mLoops("Loops list"), mRegions("Regions list")
{
}

// The marker must not be null, since the lookups below dereference each entry they pass.
void ZAudioData::AddMarker(boost::shared_ptr<ZAudioMarker> marker)
{
    mMarkers.AddItem(marker);
}

void ZAudioData::AddRegion(boost::shared_ptr<ZAudioRegion> region)
{
    mRegions.AddItem(region);
}

void ZAudioData::AddLoop(boost::shared_ptr<ZAudioLoop> loop)
{
    mLoops.AddItem(loop);
}

// Searches in the order of adding and needs an exact match. With marker 3 and then marker 5 both
// at frame 100, frame 100 gives 3 and frame 101 gives 0.
short ZAudioData::GetIDOfMarkerAtFrame(int64_t frame) const
{
    const long n = GetMarkerCount();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZAudioMarker> m = GetMarker(i);
        if (m->GetPosition() == frame)
            return m->GetID();
    }
    return 0;
}

// A result of 0 also stands for a marker at frame 0, so it does not prove that the id is missing.
// Where ids repeat, the marker added first wins.
int64_t ZAudioData::GetPositionOfMarkerWithID(short id) const
{
    const long n = GetMarkerCount();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZAudioMarker> m = GetMarker(i);
        if (m->GetID() == id)
            return m->GetPosition();
    }
    return 0;
}

// Merges source's entries into those already here. Ids are not renumbered: if this object has
// marker 1 at frame 10 and source brings a marker 1 at 500, looking up id 1 still gives 10.
void ZAudioData::AddRegionLoopMarkerInfoForSave(boost::shared_ptr<ZAudioData> source,
                                                boost::shared_ptr<ZRange>)
{
    // The lists are taken before anything is added, so the loops below run over a fixed number of
    // entries even when source is this object.
    ZVector<boost::shared_ptr<ZAudioLoop>> loops = source->GetLoopList();
    ZVector<boost::shared_ptr<ZAudioMarker>> markers = source->GetMarkerList();
    ZVector<boost::shared_ptr<ZAudioRegion>> regions = source->GetRegionList();
    for (long i = 0; i < loops.CountItems(); i++)
    {
        boost::shared_ptr<ZAudioLoop> l = loops.ItemAt(i);
        AddLoop(boost::shared_ptr<ZAudioLoop>(new ZAudioLoop(l->GetID(), l->GetName(), l->GetPlayMode(),
                                                             l->GetChannel(), l->GetStartFrame(),
                                                             l->GetEndFrame())));
    }
    for (long i = 0; i < markers.CountItems(); i++)
    {
        boost::shared_ptr<ZAudioMarker> m = markers.ItemAt(i);
        AddMarker(boost::shared_ptr<ZAudioMarker>(new ZAudioMarker(m->GetID(), m->GetName(), m->GetPosition(),
                                                                   m->GetIsReference(), m->GetIsAnchored(),
                                                                   m->GetSynch())));
    }
    for (long i = 0; i < regions.CountItems(); i++)
    {
        boost::shared_ptr<ZAudioRegion> r = regions.ItemAt(i);
        AddRegion(boost::shared_ptr<ZAudioRegion>(new ZAudioRegion(r->GetID(), r->GetName(),
                                                                   r->GetTimeStamp1(), r->GetTimeStamp2(),
                                                                   r->GetStartFrame(), r->GetEndFrame())));
    }
}

// Unlike the operations below, this one does not throw, so callers have to test the result for
// null.
ZAudioData* ZAudioData::Copy(zfilemode)
{
    return nullptr;
}

boost::shared_ptr<ZAudioData> ZAudioData::ReadOnlyCopy()
{
    ZTHROW(-1, "Calling unimplemented ZAudioData::ReadOnlyCopy ");
}

void ZAudioData::Open(zfilemode, bool)
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::Open().");
}

void ZAudioData::Close()
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::Close().");
}

int64_t ZAudioData::GetTotalFrames() const
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::GetTotalFrames().");
}

int64_t ZAudioData::GetPosition() const
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::GetPosition().");
}

void ZAudioData::SetPosition(int64_t)
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::SetPosition().");
}

unsigned long ZAudioData::ReadBufferArray(ZBuffer**, long, unsigned long, int64_t)
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::ReadBufferArray().");
}

unsigned long ZAudioData::WriteBufferArray(ZBuffer**, long, unsigned long)
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::WriteBufferArray().");
}

// There is no fallback on ReadBufferArray, because that call may move the read position that a
// peek has to leave alone.
unsigned long ZAudioData::PeekBufferArray(ZBuffer**, long, unsigned long, int64_t)
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::PeekBufferArray().");
}

void ZAudioData::WriteRegionsLoopsAndMarkers()
{
    ZTHROW(-1, "Call to unimplemented ZAudioData::WriteRegionsLoopsAndMarkers().");
}

// The array lives on the stack for this one call, so an implementation must not keep the pointer.
// A negative position is passed on as it is.
unsigned long ZAudioData::ReadBuffers(ZBuffer* b1, unsigned long frames, int64_t position)
{
    ZBuffer* a[] = {b1};
    return ReadBufferArray(a, 1, frames, position);
}

unsigned long ZAudioData::ReadBuffers(ZBuffer* b1, ZBuffer* b2, unsigned long frames, int64_t position)
{
    ZBuffer* a[] = {b1, b2};
    return ReadBufferArray(a, 2, frames, position);
}

unsigned long ZAudioData::ReadBuffers(ZBuffer* b1, ZBuffer* b2, ZBuffer* b3, unsigned long frames,
                                      int64_t position)
{
    ZBuffer* a[] = {b1, b2, b3};
    return ReadBufferArray(a, 3, frames, position);
}

// Writing takes no position, so where the frames go is up to the subclass's WriteBufferArray.
unsigned long ZAudioData::WriteBuffers(ZBuffer* b1, unsigned long frames)
{
    ZBuffer* a[] = {b1};
    return WriteBufferArray(a, 1, frames);
}

unsigned long ZAudioData::WriteBuffers(ZBuffer* b1, ZBuffer* b2, unsigned long frames)
{
    ZBuffer* a[] = {b1, b2};
    return WriteBufferArray(a, 2, frames);
}

unsigned long ZAudioData::WriteBuffers(ZBuffer* b1, ZBuffer* b2, ZBuffer* b3, unsigned long frames)
{
    ZBuffer* a[] = {b1, b2, b3};
    return WriteBufferArray(a, 3, frames);
}

} // namespace orvel
