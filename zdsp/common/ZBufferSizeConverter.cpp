#include "zdsp/common/ZBufferSizeConverter.h"

#include "zdsp/common/ZBuffer.h"

#include <cstring>
#include <new>

namespace orvel
{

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

// A block moves in at most two pieces around the end of the ring. A block longer than the ring (a
// caller's mistake) goes sample by sample, so that it wraps rather than overruns.
void ZBufferSizeConverter::CopyIn(uint32_t start, const float* in, uint32_t n)
{
    if (n > mCapacity)
    {
        for (uint32_t i = 0; i < n; ++i)
            mData[(start + i) & mMask] = in[i];
        return;
    }
    start &= mMask;
    uint32_t first = mCapacity - start;
    if (n > first)
    {
        std::memcpy(mData + start, in, sizeof(float) * first);
        std::memcpy(mData, in + first, sizeof(float) * (n - first));
    }
    else if (n)
        std::memcpy(mData + start, in, sizeof(float) * n);
}

void ZBufferSizeConverter::CopyOut(uint32_t start, float* out, uint32_t n) const
{
    if (n > mCapacity)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = mData[(start + i) & mMask];
        return;
    }
    start &= mMask;
    uint32_t first = mCapacity - start;
    if (n > first)
    {
        std::memcpy(out, mData + start, sizeof(float) * first);
        std::memcpy(out + first, mData, sizeof(float) * (n - first));
    }
    else if (n)
        std::memcpy(out, mData + start, sizeof(float) * n);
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
    CopyIn(mWritten, src, n);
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
    CopyOut(mRead, dst, n);
    mRead += n;
    return true;
}

bool ZBufferSizeConverter::Finish(ZBuffer* out)
{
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
