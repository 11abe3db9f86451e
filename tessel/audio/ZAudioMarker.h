/*
 * Three independent value classes follow one pattern: an item is built with zero defaults or
 * filled in one call, then read and changed through virtual accessors that store what they are
 * given without checking it. Each also carries a comparison that uses its two arguments and not
 * the object it is called on.
 */
#pragma once
// Named places in audio data: a marker (one frame with flags), a region (a span with two time
// stamps) and a loop (a span with a play mode and a channel). Plain values; nothing interprets the
// flags, modes or stamps.
// Thread: one thread at a time per item.

#include "tessel/core/ZString.h"

#include <cstdint>

namespace orvel
{

// Items with equal positions compare false in both directions, so Comp alone does not fix their
// order.
class ZAudioMarker
{
public:
    ZAudioMarker() = default;
    // Nothing compares the id with those of other markers, so keeping ids unique is up to the
    // caller.
    ZAudioMarker(short id, const ZString& name, int64_t position, bool isReference, bool isAnchored,
                 short sync)
        : mID(id), mName(name), mPosition(position), mIsReference(isReference), mIsAnchored(isAnchored),
          mSync(sync)
    {
    }
    virtual ~ZAudioMarker() = default;

    virtual short GetID() const { return mID; }
    virtual ZString GetName() const { return ZString(mName); }
    virtual int64_t GetPosition() const { return mPosition; }
    virtual bool GetIsReference() const { return mIsReference; }
    virtual bool GetIsAnchored() const { return mIsAnchored; }
    // GetSynch and SetSync differ in spelling but work on the same field.
    virtual short GetSynch() const { return mSync; }
    virtual void SetID(short id) { mID = id; }
    virtual void SetName(ZString name) { mName = name; }
    // Negative positions, or ones after the end of the audio, are stored as given, because a
    // marker knows nothing of the data it belongs to.
    virtual void SetPosition(int64_t position) { mPosition = position; }
    virtual void SetIsReference(bool on) { mIsReference = on; }
    virtual void SetIsAnchored(bool on) { mIsAnchored = on; }
    virtual void SetSync(short sync) { mSync = sync; }
    // Orders markers by position.
    virtual bool Comp(ZAudioMarker* a, ZAudioMarker* b) { return a->mPosition < b->mPosition; }

private:
    short mID = 0;
    ZString mName{""};
    int64_t mPosition = 0;
    bool mIsReference = false;
    bool mIsAnchored = false;
    short mSync = 0;
};

// No length is computed here, so callers must agree among themselves whether the end frame belongs
// to the span.
class ZAudioRegion
{
public:
    ZAudioRegion() = default;
    // The time stamps come before the frames, and integers convert silently between the two types,
    // so arguments in the wrong order still compile.
    ZAudioRegion(short id, const ZString& name, long stamp1, long stamp2, int64_t start, int64_t end)
        : mID(id), mName(name), mTimeStamp1(stamp1), mTimeStamp2(stamp2), mStartFrame(start), mEndFrame(end)
    {
    }
    virtual ~ZAudioRegion() = default;

    virtual short GetID() const { return mID; }
    virtual ZString GetName() const { return ZString(mName); }
    virtual int64_t GetStartFrame() const { return mStartFrame; }
    virtual int64_t GetEndFrame() const { return mEndFrame; }
    virtual long GetTimeStamp1() const { return mTimeStamp1; }
    virtual long GetTimeStamp2() const { return mTimeStamp2; }
    virtual void SetID(short id) { mID = id; }
    virtual void SetName(ZString name) { mName = name; }
    // Moves one edge only: a region of 500 to 800 set to start at 600 becomes 600 to 800. Shifting
    // the whole span takes a call for each edge, and nothing keeps the start before the end.
    virtual void SetStartFrame(int64_t frame) { mStartFrame = frame; }
    virtual void SetEndFrame(int64_t frame) { mEndFrame = frame; }
    virtual void SetTimeStamp1(long stamp) { mTimeStamp1 = stamp; }
    virtual void SetTimeStamp2(long stamp) { mTimeStamp2 = stamp; }
    // Orders regions by start frame.
    virtual bool Comp(ZAudioRegion* a, ZAudioRegion* b) { return a->GetStartFrame() < b->GetStartFrame(); }

private:
    short mID = 0;
    ZString mName{""};
    long mTimeStamp1 = 0;
    long mTimeStamp2 = 0;
    int64_t mStartFrame = 0;
    int64_t mEndFrame = 0;
};

class ZAudioLoop
{
public:
    ZAudioLoop() = default;
    // Play mode and channel are neighbouring values of the same type, so the compiler does not
    // notice when they are swapped.
    ZAudioLoop(short id, const ZString& name, short playMode, short channel, int64_t start, int64_t end)
        : mID(id), mName(name), mPlayMode(playMode), mChannel(channel), mStartFrame(start), mEndFrame(end)
    {
    }
    virtual ~ZAudioLoop() = default;

    virtual short GetID() const { return mID; }
    virtual ZString GetName() const { return ZString(mName); }
    virtual short GetPlayMode() const { return mPlayMode; }
    virtual short GetChannel() const { return mChannel; }
    virtual int64_t GetStartFrame() const { return mStartFrame; }
    virtual int64_t GetEndFrame() const { return mEndFrame; }
    virtual void SetID(short id) { mID = id; }
    virtual void SetName(ZString name) { mName = name; }
    virtual void SetPlayMode(short mode) { mPlayMode = mode; }
    virtual void SetChannel(short channel) { mChannel = channel; }
    // As with a region, the end frame stays where it is.
    virtual void SetStartFrame(int64_t frame) { mStartFrame = frame; }
    virtual void SetEndFrame(int64_t frame) { mEndFrame = frame; }
    // Orders by start frame; it takes regions, as its callers pass them.
    virtual bool Comp(ZAudioRegion* a, ZAudioRegion* b) { return a->GetStartFrame() < b->GetStartFrame(); }

private:
    short mID = 0;
    ZString mName{""};
    short mPlayMode = 0;
    short mChannel = 0;
    int64_t mStartFrame = 0;
    int64_t mEndFrame = 0;
};

} // namespace orvel
