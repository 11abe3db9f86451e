#pragma once
// A FIFO of 32-bit float frames (one channel) over one byte ring: how audio crosses between the
// thread that drives the signal graph and the graph itself.
// Thread: one writer thread and one reader thread, no lock; Flush only while neither is active.

#include "tessel/elements/ZRingBuffer.h"

namespace orvel
{

class ZBuffer;

class ZFifoBuffer
{
public:
    // Throws ZException -1 "Fifo Buffer must have power of 2 size" unless 4 × frames is one.
    explicit ZFifoBuffer(unsigned long frames);
    ~ZFifoBuffer();

    void Flush() { mRing.Flush(); }
    unsigned long FramesWriteable() const { return static_cast<unsigned long>(mRing.GetWriteAvailable()) / 4; }
    unsigned long FramesReadable() const { return static_cast<unsigned long>(mRing.GetReadAvailable()) / 4; }
    unsigned long Capacity() const { return mFrames; }
    // Move what fits; never throw. Whole frames only: the ring moves what fits, and since every
    // transfer is of whole frames, its free space always is too. The count is first cut to the
    // capacity so that its bytes fit a long.
    unsigned long Write(const float* data, unsigned long frames)
    {
        return static_cast<unsigned long>(mRing.Write(data, long((frames < mFrames ? frames : mFrames) * 4))) / 4;
    }
    unsigned long Read(float* data, unsigned long frames)
    {
        return static_cast<unsigned long>(mRing.Read(data, long((frames < mFrames ? frames : mFrames) * 4))) / 4;
    }
    // Takes out what is there of the next `frames` frames, as Read does, adding each to the sample
    // at its place in `data` instead of replacing it; answers how many.
    unsigned long ReadAdding(float* data, unsigned long frames);
    // Move all the frames or throw ZException -1 ("Read first" / "Write first"), moving none.
    unsigned long Write(ZBuffer* buffer, unsigned long frames);
    unsigned long Read(ZBuffer* buffer, unsigned long frames);
    // For the writer: the storage of the next `frames` frames when the free space holds them in one
    // piece, else null. What is written there reaches the reader only with Commit.
    float* WritableRegion(unsigned long frames)
    {
        return frames > mFrames ? nullptr : static_cast<float*>(mRing.ContiguousWriteRegion(long(frames * 4)));
    }
    // Counts the next `frames` frames as written, at most what is free.
    void Commit(unsigned long frames)
    {
        const unsigned long free = FramesWriteable();
        mRing.AdvanceWriteIndex(long(frames < free ? frames : free) * 4);
    }

private:
    unsigned long mFrames;
    ZRingBuffer mRing;
};

} // namespace orvel
