#include "tessel/elements/ZFifoBuffer.h"

#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

namespace orvel
{

ZFifoBuffer::ZFifoBuffer(unsigned long frames) : mFrames(frames), mRing(new ZRingBuffer(long(frames * 4))) {}

ZFifoBuffer::~ZFifoBuffer() = default;

unsigned long ZFifoBuffer::Write(const float* data, unsigned long frames)
{
    // Whole frames only: the ring moves what fits, and since every transfer is of whole frames, its
    // free space always is too. The count is first cut to the capacity so that its bytes fit a long.
    const unsigned long n = frames < mFrames ? frames : mFrames;
    return static_cast<unsigned long>(mRing->Write(data, long(n * 4))) / 4;
}

unsigned long ZFifoBuffer::Read(float* data, unsigned long frames)
{
    const unsigned long n = frames < mFrames ? frames : mFrames;
    return static_cast<unsigned long>(mRing->Read(data, long(n * 4))) / 4;
}

unsigned long ZFifoBuffer::Write(ZBuffer* buffer, unsigned long frames)
{
    if (frames > FramesWriteable())
        ZTHROW(-1, "Read first");
    return Write(buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), frames);
}

unsigned long ZFifoBuffer::Read(ZBuffer* buffer, unsigned long frames)
{
    if (frames > FramesReadable())
        ZTHROW(-1, "Write first");
    return Read(buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), frames);
}

float* ZFifoBuffer::WritableRegion(unsigned long frames)
{
    if (frames == 0 || frames > FramesWriteable())
        return nullptr;
    void *data1, *data2;
    long size1, size2;
    mRing->GetWriteRegions(long(frames * 4), &data1, &size1, &data2, &size2);
    return size1 == long(frames * 4) ? static_cast<float*>(data1) : nullptr;
}

void ZFifoBuffer::Commit(unsigned long frames)
{
    const unsigned long free = FramesWriteable();
    mRing->AdvanceWriteIndex(long(frames < free ? frames : free) * 4);
}

} // namespace orvel
