/*
 * A 32-bit counter holds the index of the newest sample, and its low bits select the cell in the
 * ring. Writers leave the counter on the last sample they stored; Read and WriteInto count back
 * from it without moving it. The counter may overflow freely because the power-of-two capacity
 * divides 2^32. Create or Init has to supply the storage before samples are moved.
 */
#include "zdsp/common/ZDelayBuffer.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ring_copy.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orvel
{

namespace
{

// The smallest power of two not below length, except that length 1 gives 2.
uint32_t CapacityFor(unsigned long length)
{
    unsigned long m = length > 1 ? length - 1 : length;
    // One shift per significant bit of length - 1: length 5 gives m = 4, three shifts and 8;
    // length 8 gives m = 7 and also 8.
    uint32_t capacity = 1;
    while (m)
    {
        capacity <<= 1;
        m >>= 1;
    }
    return capacity;
}

} // namespace

ZDelayBuffer* ZDelayBuffer::Create(unsigned long length)
{
    ZDelayBuffer* delay = new (std::nothrow) ZDelayBuffer;
    if (!delay)
        ZDSP_THROW(2, "Unable to allocate a ZDelayBuffer.");
    try
    {
        delay->Init(length);
    }
    catch (...)
    {
        // The caller has no pointer yet when Init throws, so the object is deleted here.
        delete delay;
        throw;
    }
    return delay;
}

ZDelayBuffer::ZDelayBuffer()
{
    SetName("ZDelayBuffer");
}

ZDelayBuffer::~ZDelayBuffer()
{
    std::free(mData);
}

void ZDelayBuffer::Init(unsigned long length)
{
    ZASSERT(length >= 1);
    // Up to 2^31 samples; beyond that the capacity would not fit the 32-bit counter.
    if (length > 0x80000000ul)
        ZDSP_THROW(2, "Unable to allocate zfloat buffer.");
    // The length check comes first, so an excessive length throws with the old history still in
    // place.
    std::free(mData);
    mCapacity = CapacityFor(length);
    mMask = mCapacity - 1;
    mData = static_cast<float*>(std::calloc(mCapacity, sizeof(float)));
    mPosition = 0;
    if (!mData)
    {
        // Leaves an empty object, on which Reset touches no memory.
        mCapacity = mMask = 0;
        ZDSP_THROW(2, "Unable to allocate zfloat buffer.");
    }
}

void ZDelayBuffer::Reset()
{
    if (mData)
        std::memset(mData, 0, sizeof(float) * mCapacity);
    mPosition = 0;
}

void ZDelayBuffer::AppendBlock(const float* samples, uint32_t n)
{
    ZASSERT(n <= mCapacity);
    // mPosition is the newest sample's own index, so the block starts one past it.
    detail::RingCopyIn(mData, mCapacity, mPosition + 1, samples, n);
    mPosition += n;
}

#ifdef ZEPH_EDITOR_BUILD

void ZDelayBuffer::Write(const float* samples, unsigned long n)
{
    AppendBlock(samples, uint32_t(n));
}

#else

void ZDelayBuffer::Write(float x)
{
    ++mPosition;
    mData[mPosition & mMask] = x;
}

void ZDelayBuffer::Write(ZBuffer* in)
{
    AppendBlock(in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), uint32_t(in->Count()));
}

void ZDelayBuffer::Write(ZBuffer* in, unsigned long frames)
{
    Write(in, frames, 0);
}

void ZDelayBuffer::Write(ZBuffer* in, unsigned long frames, unsigned long offset)
{
    ZASSERT(offset + frames <= in->Count());
    const float* data = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + offset;
    // Storing one at a time lets frames exceed the capacity; the last samples then remain.
    for (unsigned long i = 0; i < frames; ++i)
        Write(data[i]);
}

void ZDelayBuffer::Read(ZBuffer* out, unsigned long delay) const
{
    uint32_t n = uint32_t(out->Count());
    ZASSERT(delay + n <= mCapacity);
    // Counter 10, delay 2 and n = 4 start at 10 - 2 - 4 + 1 = 5 and copy 5 to 8, the last being 2
    // behind the newest. Soon after a reset the unsigned index wraps below zero and lands on cells
    // that are still zero.
    detail::RingCopyOut(mData, mCapacity, mPosition - uint32_t(delay) - n + 1,
                        out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), n);
}

void ZDelayBuffer::Read(ZBuffer* out, unsigned long delay, unsigned long frames) const
{
    ZASSERT(frames <= out->Count() && delay + frames <= mCapacity);
    float* data = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    uint32_t index = mPosition - uint32_t(delay) - uint32_t(frames) + 1;
    for (unsigned long i = 0; i < frames; ++i, ++index)
        data[i] = mData[index & mMask];
}

void ZDelayBuffer::WriteInto(ZBuffer* in, unsigned long delay)
{
    uint32_t n = uint32_t(in->Count());
    ZASSERT(delay + n <= mCapacity);
    detail::RingCopyIn(mData, mCapacity, mPosition - uint32_t(delay) - n + 1,
                       in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), n);
}

void ZDelayBuffer::WriteInto(ZBuffer* in, unsigned long delay, unsigned long frames, unsigned long offset)
{
    ZASSERT(offset + frames <= in->Count() && delay + frames <= mCapacity);
    detail::RingCopyIn(mData, mCapacity, mPosition - uint32_t(delay) - uint32_t(frames) + 1,
                       in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + offset, uint32_t(frames));
}

#endif

} // namespace orvel
