#pragma once
// A circular history of samples with a power-of-two capacity. Writers append at the head; readers copy
// out any stretch of the recent past, addressed by how far its newest sample lies behind the newest
// one written; WriteInto overwrites such a stretch in place.
//
// The editor's build (ZEPH_EDITOR_BUILD) has Create, Init, Reset and the block append from an array.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;

class ZDelayBuffer : public ZDSPObject
{
public:
    // A delay line holding at least length samples (length 1 gives 2), cleared.
    static ZDelayBuffer* Create(unsigned long length);

    ZDelayBuffer();
    ~ZDelayBuffer() override;

    void Init(unsigned long length);
    // Clears the history and starts the counter again.
    void Reset();

    unsigned long Capacity() const { return mCapacity; }

#ifdef ZEPH_EDITOR_BUILD
    // Appends n samples, oldest first; n <= capacity.
    void Write(const float* samples, unsigned long n);
#else
    void Write(float x);
    // Appends all of in (count <= capacity), oldest first.
    void Write(ZBuffer* in);
    void Write(ZBuffer* in, unsigned long frames);
    void Write(ZBuffer* in, unsigned long frames, unsigned long offset);

    // Copies the out->Count() samples whose newest lies delay samples behind the newest written, oldest
    // first; delay + count <= capacity.
    void Read(ZBuffer* out, unsigned long delay) const;
    void Read(ZBuffer* out, unsigned long delay, unsigned long frames) const;

    // Overwrites the stretch that Read with the same length and delay returns; the head does not move.
    void WriteInto(ZBuffer* in, unsigned long delay);
    void WriteInto(ZBuffer* in, unsigned long delay, unsigned long frames, unsigned long offset);
#endif

private:
    float* mData = nullptr;
    uint32_t mPosition = 0;
    uint32_t mCapacity = 0;
    uint32_t mMask = 0;

    void AppendBlock(const float* samples, uint32_t n);
};

} // namespace orvel
