/*
 * Queues samples in a power-of-two ring so that blocks written in one length can be read in
 * another. mWritten and mRead count samples and are never reduced to the ring size; their
 * difference is the number queued, and mMask turns a count into an index. Init must succeed before
 * samples are moved, and a writer has to take output often enough to keep room.
 */
#include "zdsp/common/ZBufferSizeConverter.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ring_copy.h"

#include <cstring>
#include <new>

namespace orvel
{

// The caller owns the result. If Init throws, the half-built converter is deleted and the
// exception passed on.
ZBufferSizeConverter* ZBufferSizeConverter::Create(unsigned long inputBlock, unsigned long outputBlock)
{
    ZBufferSizeConverter* converter = new ZBufferSizeConverter;
    try
    {
        converter->Init(inputBlock, outputBlock);
    }
    catch (...)
    {
        delete converter;
        throw;
    }
    return converter;
}

ZBufferSizeConverter::ZBufferSizeConverter()
{
    SetName("ZBufferSizeConverter");
}

ZBufferSizeConverter::~ZBufferSizeConverter()
{
    delete[] mData;
}

void ZBufferSizeConverter::Init(unsigned long inputBlock, unsigned long outputBlock)
{
    ZASSERT(inputBlock >= 1 && outputBlock >= 1);
    mInputBlock = uint32_t(inputBlock);
    mOutputBlock = uint32_t(outputBlock);
    // The loop doubles c once per bit of m. Blocks of 128 and 512 give m = 639, which has 10 bits,
    // so c = 1024 and the ring holds 2048 samples.
    unsigned long m = inputBlock + outputBlock - 1;
    unsigned long c = 1;
    while (m)
    {
        c <<= 1;
        m >>= 1;
    }
    delete[] mData;
    mData = nullptr;
    mCapacity = mMask = 0;
    mWritten = mRead = 0;
    if (2 * c > 0x80000000ul)
        ZDSP_THROW(2, "Unable to allocate zfloat buffer.");
    mData = new (std::nothrow) float[2 * c]();
    if (!mData)
        ZDSP_THROW(2, "Unable to allocate zfloat buffer.");
    mCapacity = uint32_t(2 * c);
    mMask = mCapacity - 1;
}

void ZBufferSizeConverter::Reset()
{
    std::memset(mData, 0, sizeof(float) * mCapacity);
    mWritten = mRead = 0;
}

void ZBufferSizeConverter::WriteInput(ZBuffer* in)
{
    ZASSERT(in->Count() == mInputBlock);
    WriteInput(in, in->Count());
}

void ZBufferSizeConverter::WriteInput(ZBuffer* in, unsigned long frames)
{
    const float* src = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    uint32_t n = uint32_t(frames);
    detail::RingCopyIn(mData, mCapacity, mWritten, src, n);
    mWritten += n;
}

bool ZBufferSizeConverter::GetOutput(ZBuffer* out)
{
    ZASSERT(out->Count() == mOutputBlock);
    return GetOutput(out, out->Count());
}

bool ZBufferSizeConverter::GetOutput(ZBuffer* out, unsigned long frames)
{
    // Never hands out samples that were not queued, even when frames exceeds the output block.
    if (OutputFrames() < mOutputBlock || OutputFrames() < frames)
        return false;
    float* dst = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    uint32_t n = uint32_t(frames);
    detail::RingCopyOut(mData, mCapacity, mRead, dst, n);
    mRead += n;
    return true;
}

// Ignores the output block length: with 100 samples queued and room for 512, out gets those 100
// and then 412 zeros. Call it until it returns false.
bool ZBufferSizeConverter::Finish(ZBuffer* out)
{
    // Unsigned subtraction stays right after the counters wrap: mWritten 5 and mRead 4294967290
    // give 11.
    uint32_t queued = mWritten - mRead;
    if (queued == 0)
        return false;
    float* dst = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    uint32_t n = uint32_t(out->Count());
    std::memset(dst, 0, sizeof(float) * n);
    uint32_t m = n < queued ? n : queued;
    for (uint32_t i = 0; i < m; ++i)
        dst[i] = mData[(mRead + i) & mMask];
    mRead += m;
    return true;
}

} // namespace orvel
