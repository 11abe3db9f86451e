#pragma once
// The base of all audio material: sample rate, channel count and sample width, read and written as
// one float ZBuffer per channel at 64-bit frame positions. Subclasses implement the array
// operations; the base refuses them with ZException -1. The base keeps the lists of markers, loops
// and regions, in the order they were added.
// Thread: one thread at a time per object (one read position).

#include "tessel/audio/ZAudioMarker.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZVector.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZBuffer;

// 1 read, 2 write, 3 read and write; 0 for no mode.
typedef long zfilemode;

class ZAudioData
{
public:
    ZAudioData();
    ZAudioData(float sampleRate, long numChannels, long bytesPerSample);
    virtual ~ZAudioData() = default;
    ZAudioData(const ZAudioData&) = delete;
    ZAudioData& operator=(const ZAudioData&) = delete;

    // Appending takes the list's lock; reading does not, so lists are filled before they are shared.
    virtual void AddMarker(boost::shared_ptr<ZAudioMarker> marker);
    virtual long GetMarkerCount() const { return mMarkers.CountItems(); }
    // The first marker exactly at frame, or 0.
    virtual short GetIDOfMarkerAtFrame(int64_t frame) const;
    // The first marker with id, or 0.
    virtual int64_t GetPositionOfMarkerWithID(short id) const;
    virtual boost::shared_ptr<ZAudioMarker> GetMarker(long index) const { return mMarkers.ItemAt(index); }
    // A new vector holding the same items.
    virtual ZVector<boost::shared_ptr<ZAudioMarker>> GetMarkerList() const
    {
        return ZVector<boost::shared_ptr<ZAudioMarker>>(mMarkers);
    }
    virtual void AddRegion(boost::shared_ptr<ZAudioRegion> region);
    virtual long GetRegionCount() const { return mRegions.CountItems(); }
    virtual boost::shared_ptr<ZAudioRegion> GetRegion(long index) const { return mRegions.ItemAt(index); }
    virtual ZVector<boost::shared_ptr<ZAudioRegion>> GetRegionList() const
    {
        return ZVector<boost::shared_ptr<ZAudioRegion>>(mRegions);
    }
    virtual void AddLoop(boost::shared_ptr<ZAudioLoop> loop);
    virtual long GetLoopCount() const { return mLoops.CountItems(); }
    virtual boost::shared_ptr<ZAudioLoop> GetLoop(long index) const { return mLoops.ItemAt(index); }
    virtual ZVector<boost::shared_ptr<ZAudioLoop>> GetLoopList() const
    {
        return ZVector<boost::shared_ptr<ZAudioLoop>>(mLoops);
    }

    // A new object the caller owns, or null when the class makes no copies.
    virtual ZAudioData* Copy(zfilemode mode);
    virtual boost::shared_ptr<ZAudioData> ReadOnlyCopy();
    virtual void Open(zfilemode mode, bool flag);
    virtual void Close();
    virtual zfilemode Mode() const { return 0; }
    virtual int64_t GetTotalFrames() const;
    virtual int64_t GetPosition() const;
    virtual void SetPosition(int64_t frame);

    virtual float GetSampleRate() const { return mSampleRate; }
    virtual long GetBytesPerSample() const { return mBytesPerSample; }
    virtual long GetNumChannels() const { return mNumChannels; }
    virtual void SetSampleRate(float rate) { mSampleRate = rate; }
    virtual void SetNumChannels(long channels) { mNumChannels = channels; }
    virtual void SetBytesPerSample(long bytes) { mBytesPerSample = bytes; }

    unsigned long ReadBuffers(ZBuffer* b1, unsigned long frames, int64_t position);
    unsigned long ReadBuffers(ZBuffer* b1, ZBuffer* b2, unsigned long frames, int64_t position);
    unsigned long ReadBuffers(ZBuffer* b1, ZBuffer* b2, ZBuffer* b3, unsigned long frames, int64_t position);
    unsigned long WriteBuffers(ZBuffer* b1, unsigned long frames);
    unsigned long WriteBuffers(ZBuffer* b1, ZBuffer* b2, unsigned long frames);
    unsigned long WriteBuffers(ZBuffer* b1, ZBuffer* b2, ZBuffer* b3, unsigned long frames);

    // One buffer per channel; a position of 0 or more moves there first, a negative one reads on.
    // Returns the frames read.
    virtual unsigned long ReadBufferArray(ZBuffer** buffers, long count, unsigned long frames,
                                          int64_t position);
    virtual unsigned long WriteBufferArray(ZBuffer** buffers, long count, unsigned long frames);
    // Reads like ReadBufferArray at position (0 or more) but leaves the read position alone, so a
    // background reader (the overview builder) does not disturb playback or drawing. Thread: may
    // run beside the positioned operations. The base refuses it with ZException -1.
    virtual unsigned long PeekBufferArray(ZBuffer** buffers, long count, unsigned long frames,
                                          int64_t position);
    virtual void WriteRegionsLoopsAndMarkers();
    // Appends copies of every loop, marker and region of source, unshifted; range is not consulted.
    virtual void AddRegionLoopMarkerInfoForSave(boost::shared_ptr<ZAudioData> source,
                                                boost::shared_ptr<ZRange> range);

private:
    float mSampleRate = 0.0f;
    long mNumChannels = 0;
    long mBytesPerSample = 0;
    ZVector<boost::shared_ptr<ZAudioMarker>> mMarkers;
    ZVector<boost::shared_ptr<ZAudioLoop>> mLoops;
    ZVector<boost::shared_ptr<ZAudioRegion>> mRegions;
};

} // namespace orvel
