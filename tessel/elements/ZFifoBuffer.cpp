/*
 * Moves float frames through a byte ring at four bytes a frame. The ZBuffer overloads check the
 * room or the content first and throw, then hand over to the pointer overloads.
 */
#include "tessel/elements/ZFifoBuffer.h"

#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"

namespace orvel
{

ZFifoBuffer::ZFifoBuffer(unsigned long frames) : mFrames(frames), mRing(long(frames * 4)) {}

ZFifoBuffer::~ZFifoBuffer() = default;

unsigned long ZFifoBuffer::ReadAdding(float* data, unsigned long frames)
{
    const unsigned long n = frames < mFrames ? frames : mFrames;
    void *data1, *data2;
    long size1, size2;
    const long bytes = mRing.GetReadRegions(long(n * 4), &data1, &size1, &data2, &size2);
    if (bytes <= 0)
        return 0;
    const auto* first = static_cast<const float*>(data1);
    const unsigned long count1 = static_cast<unsigned long>(size1) / 4;
    for (unsigned long i = 0; i < count1; i++)
        data[i] += first[i];
    // Without a wrap size2 is 0 and this loop does not run. With a capacity of 8, adding 4 frames
    // from position 6 puts the last two at data[2] and data[3].
    const auto* second = static_cast<const float*>(data2);
    const unsigned long count2 = static_cast<unsigned long>(size2) / 4;
    for (unsigned long i = 0; i < count2; i++)
        data[count1 + i] += second[i];
    // Comes after the adding, since the writer may reuse these bytes once the index moves.
    mRing.AdvanceReadIndex(bytes);
    return static_cast<unsigned long>(bytes) / 4;
}

unsigned long ZFifoBuffer::Write(ZBuffer* buffer, unsigned long frames)
{
    // With a single writer the free space can only grow after this check, so the write below moves
    // every frame.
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
