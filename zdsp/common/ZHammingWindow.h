#pragma once
// The older Hamming-only analysis window, held with its reciprocal, without the sum of ZSignalWindow.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

namespace orvel
{

class ZBuffer;
class ZGain;

class ZHammingWindow : public ZDSPObject
{
public:
    static ZHammingWindow* Create(unsigned long size);

    ZHammingWindow();
    ~ZHammingWindow() override;

    virtual void Init(unsigned long size);
    virtual void NormalizeOverlap(long overlap);
    virtual void NormalizeSingleOverlap(long overlap);
    virtual void Window(ZBuffer* buffer) const;
    virtual void Window(ZBuffer* in, ZBuffer* out) const;
    virtual void InverseWindow(ZBuffer* in, ZBuffer* out) const;

    // Debug routines; nothing calls them and their ZPRINT output is silent in this build. Test throws
    // code 2 when the window applied in place and into another buffer disagree.
    static void Benchmark(unsigned long size, long count);
    static void Test(unsigned long size);

private:
    ZGain* mGain = nullptr;
    ZBuffer* mWindow = nullptr;
    ZBuffer* mInverseWindow = nullptr;
};

} // namespace orvel
