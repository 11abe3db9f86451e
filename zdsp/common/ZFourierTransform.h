#pragma once
// The library's fast Fourier transform. An object is made for one power-of-two size, one direction
// and one type (complex, or real to half spectrum) and then applied to any number of buffers. Forward
// transforms are normalised by 1/N and inverse ones are not, so forward then inverse returns the input.
// The real transform maps N samples to the N/2 + 1 bins 0 .. N/2 (bin k at k * rate / N), with the
// bin at half the sampling rate in its own slot and both imaginary parts at DC and N/2 zero.
// An object keeps no signal state.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

struct OpaqueFFTSetup;

namespace orvel
{

class ZBuffer;
class ZGain;

// A split complex sequence: real and imaginary parts in two buffers it does not own; passed by value.
struct ZComplexBuffer
{
    ZBuffer* real;
    ZBuffer* imag;
};

enum zfftdirection : uint32_t
{
    zfftForward = 0,
    zfftInverse = 1
};

enum zffttype : uint32_t
{
    zfftComplex = 0,
    zfftReal = 1
};

class ZFourierTransform : public ZDSPObject
{
public:
    // N = 2^log2Size, 4 <= N <= 2^20. The caller keeps one object per direction.
    static ZFourierTransform* Create(unsigned long log2Size, zfftdirection direction, zffttype type);

    ZFourierTransform();

    virtual void Init(unsigned long log2Size, zfftdirection direction, zffttype type);
    // Complex, in place; both buffers hold at least N samples.
    virtual void Transform(ZComplexBuffer data) const;
    // Complex, from in into out; in is not changed.
    virtual void Transform(ZComplexBuffer in, ZComplexBuffer out) const;
    // Real: forward reads N samples of signal and writes N/2 + 1 bins; inverse reads the bins and writes
    // N samples, using the spectrum buffers as work space (their contents are then unspecified).
    virtual void Transform(ZBuffer* signal, ZComplexBuffer spectrum) const;

    // Debug routines; nothing calls them and their ZPRINT output is silent in this build. Test checks
    // twelve known cases and throws code -1 on the first that fails.
    static void Benchmark(unsigned long log2Size, long count);
    static void Test(unsigned long log2Size);

protected:
    uint32_t mSize = 0;
    zfftdirection mDirection = zfftForward;
    zffttype mType = zfftComplex;
};

// The transform over the platform's vDSP FFT routines.
class ZFourierTransformAV : public ZFourierTransform
{
public:
    ZFourierTransformAV() = default;
    ~ZFourierTransformAV() override;

    void Init(unsigned long log2Size, zfftdirection direction, zffttype type) override;
    void Transform(ZComplexBuffer data) const override;
    void Transform(ZComplexBuffer in, ZComplexBuffer out) const override;
    void Transform(ZBuffer* signal, ZComplexBuffer spectrum) const override;

private:
    ZGain* mGain = nullptr;
    OpaqueFFTSetup* mSetup = nullptr;
    int32_t mSign = 0;
    uint32_t mLog2Size = 0;
};

} // namespace orvel

// Polar form of a spectrum: magnitude and phase in radians (-pi .. pi), over the magnitude buffer's
// count. With unwrap non-zero the phase is unwrapped where the raw phase, rising through positive values,
// turns negative (or falling through negative values turns positive).
extern "C" void ConvertComplexToMagAndPhase(orvel::ZBuffer* real, orvel::ZBuffer* imag,
                                            orvel::ZBuffer* magnitude, orvel::ZBuffer* phase, int unwrap);
