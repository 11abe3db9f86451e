#pragma once
// An analysis window (Hamming or Kaiser) held with its sample-by-sample reciprocal, applied to buffers
// by multiplication; it also keeps the sum of its samples for scaling spectra. The windows are computed
// once in Init; applying one allocates nothing.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

namespace orvel
{

class ZBuffer;
class ZGain;

class ZSignalWindow : public ZDSPObject
{
public:
    enum : unsigned long
    {
        kHamming = 0,
        kKaiser = 1
    };

    // size >= 2; attenuation is the Kaiser stop-band attenuation in dB (Hamming ignores it).
    static ZSignalWindow* Create(unsigned long size, unsigned long type, float attenuation);

    ZSignalWindow();
    ~ZSignalWindow() override;

    virtual void Init(unsigned long size, unsigned long type, float attenuation);
    // Rescale for an overlap of K segments (N a multiple of K) from the samples at 0, N/K, 2N/K ...:
    // NormalizeSingleOverlap divides by their sum, NormalizeOverlap by the sum of their squares. The
    // inverse window is multiplied by the same factor, and the window sum stays as Init made it.
    virtual void NormalizeOverlap(long overlap);
    virtual void NormalizeSingleOverlap(long overlap);
    // buffer (count N) *= window.
    virtual void Window(ZBuffer* buffer) const;
    // out[i] = in[i] * window[i] for i < N; out past N is left alone. in may be out.
    virtual void Window(ZBuffer* in, ZBuffer* out) const;
    // out[i] = in[i] / window[i] for i below in's count. in may be out.
    virtual void InverseWindow(ZBuffer* in, ZBuffer* out) const;

    // Debug routines; nothing calls them and their ZPRINT output is silent in this build. Test throws
    // code 2 when the window applied in place and into another buffer disagree.
    static void Benchmark(unsigned long size, long count);
    static void Test(unsigned long size);
    virtual float GetWindowSum() const;

    // The modified Bessel function of the first kind of order 0.
    static float Bessel(float x);

private:
    ZGain* mGain = nullptr;
    ZBuffer* mWindow = nullptr;
    ZBuffer* mInverseWindow = nullptr;
    float mWindowSum = 0.0f;
};

} // namespace orvel
