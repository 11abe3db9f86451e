#include "tessel/elements/ZFifoBuffer.h"

#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

namespace orvel
{

ZFifoBuffer::ZFifoBuffer(unsigned long frames) : mFrames(frames), mRing(new ZRingBuffer(long(frames * 4))) {}

ZFifoBuffer::~ZFifoBuffer() = default;

unsigned long ZFifoBuffer::Write(const float* data, unsigned long frames)
{
    // Whole frames only: a count past the free space is cut to whole frames that fit.
    const unsigned long fit = frames < FramesWriteable() ? frames : FramesWriteable();
    return static_cast<unsigned long>(mRing->Write(data, long(fit * 4))) / 4;
}

unsigned long ZFifoBuffer::Read(float* data, unsigned long frames)
{
    const unsigned long there = frames < FramesReadable() ? frames : FramesReadable();
    return static_cast<unsigned long>(mRing->Read(data, long(there * 4))) / 4;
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

} // namespace orvel
