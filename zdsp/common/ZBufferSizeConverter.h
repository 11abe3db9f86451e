#pragma once
// Re-blocks a stream: takes blocks of one length and hands out blocks of another, first in first out,
// with no delay of its own. The ring holds twice the smallest power of two not below the sum of the two
// block lengths, so writing one input block and then taking output blocks while GetOutput succeeds
// never overfills it. Writes do not check the room.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;

class ZBufferSizeConverter : public ZDSPObject
{
public:
    static ZBufferSizeConverter* Create(unsigned long inputBlock, unsigned long outputBlock);

    ZBufferSizeConverter();
    ~ZBufferSizeConverter() override;

    void Init(unsigned long inputBlock, unsigned long outputBlock);
    // Empties the queue; the block lengths stay.
    void Reset();

    void WriteInput(ZBuffer* in);
    void WriteInput(ZBuffer* in, unsigned long frames);
    // False, with out untouched, while fewer samples than the output block are queued; otherwise the
    // out->Count() (or frames) oldest samples.
    bool GetOutput(ZBuffer* out);
    bool GetOutput(ZBuffer* out, unsigned long frames);
    // Drains the end of a stream: false when nothing is queued; otherwise zeroes out and fills it with as
    // many of the oldest samples as fit.
    bool Finish(ZBuffer* out);

    unsigned long OutputFrames() const { return mWritten - mRead; }
    unsigned long InputFrames() const { return mCapacity - (mWritten - mRead); }
    unsigned long Capacity() const { return mCapacity; }

private:
    float* mData = nullptr;
    uint32_t mWritten = 0;
    uint32_t mRead = 0;
    uint32_t mInputBlock = 0;
    uint32_t mOutputBlock = 0;
    uint32_t mCapacity = 0;
    uint32_t mMask = 0;
};

} // namespace orvel
