#pragma once
// Smooths a spectrum across frequency with the falling half of a Hamming window as a symmetric
// kernel that sums to 1. The lowest sixteenth of the bins and the top M bins pass unchanged.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;

class ZSpectralSmoother : public ZDSPObject
{
public:
    // width M is the kernel's half-width.
    static ZSpectralSmoother* Create(unsigned long width);

    ZSpectralSmoother();
    ~ZSpectralSmoother() override;

    virtual void Init(unsigned long width);
    // in and out are different buffers; out holds at least in's count.
    virtual void Smooth(ZBuffer* in, ZBuffer* out);

private:
    uint32_t mWidth = 0;
    float* mKernel = nullptr;
};

} // namespace orvel
