#include "zdsp/common/ZFourierTransform.h"

#include "platform/vdsp/vdsp.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"

#include <cmath>

namespace orvel
{

namespace
{

float* Data(ZBuffer* b)
{
    return b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}

DSPSplitComplex Split(ZComplexBuffer c)
{
    return DSPSplitComplex{Data(c.real), Data(c.imag)};
}

} // namespace

ZFourierTransform* ZFourierTransform::Create(unsigned long log2Size, zfftdirection direction, zffttype type)
{
    ZFourierTransform* transform = nullptr;
    switch (ProcessorType())
    {
    case kProcessorScalar:
    case kProcessorAltiVec:
    case kProcessorSSE:
    case kProcessorSSE2:
        transform = new ZFourierTransformAV;
        break;
    default:
        ZDSP_THROW(2, "Could not create a ZFourierTransform object");
    }
    try
    {
        transform->Init(log2Size, direction, type);
    }
    catch (...)
    {
        delete transform;
        throw;
    }
    return transform;
}

ZFourierTransform::ZFourierTransform()
{
    SetName("ZFourierTransform");
}

void ZFourierTransform::Init(unsigned long, zfftdirection, zffttype) {}

void ZFourierTransform::Transform(ZComplexBuffer) const
{
    ZDSP_THROW(-1, "Fourier Transform is not supported on your processor.");
}

void ZFourierTransform::Transform(ZComplexBuffer, ZComplexBuffer) const
{
    ZDSP_THROW(-1, "Fourier Transform is not supported on your processor.");
}

void ZFourierTransform::Transform(ZBuffer*, ZComplexBuffer) const
{
    ZDSP_THROW(-1, "Fourier Transform is not supported on your processor.");
}

ZFourierTransformAV::~ZFourierTransformAV()
{
    delete mGain;
    if (mSetup)
        destroy_fftsetup(mSetup);
}

void ZFourierTransformAV::Init(unsigned long log2Size, zfftdirection direction, zffttype type)
{
    ZASSERT(log2Size >= 2 && log2Size <= 20);
    mDirection = direction;
    mSize = uint32_t(1) << log2Size;
    mLog2Size = uint32_t(log2Size);
    mType = type;
    mGain = ZGain::Create(false);
    if (direction == zfftForward)
        mSign = kFFTDirection_Forward;
    else if (direction == zfftInverse)
        mSign = kFFTDirection_Inverse;
    else
        ZDSP_THROW(-1, "This should be impossible.");
    mSetup = create_fftsetup(log2Size, kFFTRadix2);
    // Without tables no transform could run: report it as the failed factory it is.
    if (!mSetup)
        ZDSP_THROW(2, "Could not create a ZFourierTransform object");
}

void ZFourierTransformAV::Transform(ZComplexBuffer data) const
{
    ZASSERT(mType == zfftComplex && data.real->Count() >= mSize && data.imag->Count() >= mSize);
    DSPSplitComplex split = Split(data);
    fft_zip(mSetup, &split, 1, mLog2Size, mSign);
    if (mDirection == zfftForward)
    {
        float scale = 1.0f / float(mSize);
        mGain->Gain(data.real, scale);
        mGain->Gain(data.imag, scale);
    }
}

void ZFourierTransformAV::Transform(ZComplexBuffer in, ZComplexBuffer out) const
{
    ZASSERT(mType == zfftComplex && in.real->Count() >= mSize && in.imag->Count() >= mSize &&
            out.real->Count() >= mSize && out.imag->Count() >= mSize);
    DSPSplitComplex from = Split(in);
    DSPSplitComplex to = Split(out);
    fft_zop(mSetup, &from, 1, &to, 1, mLog2Size, mSign);
    if (mDirection == zfftForward)
    {
        float scale = 1.0f / float(mSize);
        mGain->Gain(out.real, scale);
        mGain->Gain(out.imag, scale);
    }
}

void ZFourierTransformAV::Transform(ZBuffer* signal, ZComplexBuffer spectrum) const
{
    const uint32_t half = mSize / 2;
    ZASSERT(mType == zfftReal && signal->Count() >= mSize && spectrum.real->Count() >= half + 1 &&
            spectrum.imag->Count() >= half + 1);
    DSPSplitComplex split = Split(spectrum);
    float* re = split.realp;
    float* im = split.imagp;
    if (mDirection == zfftForward)
    {
        ctoz(reinterpret_cast<const DSPComplex*>(Data(signal)), 2, &split, 1, half);
        fft_zrip(mSetup, &split, 1, mLog2Size, kFFTDirection_Forward);
        // The packed form keeps bin N/2 in imag[0]; give it its own slot.
        re[half] = im[0];
        im[0] = 0.0f;
        im[half] = 0.0f;
        float scale = 0.5f / float(mSize);
        mGain->Gain(spectrum.real, scale);
        mGain->Gain(spectrum.imag, scale);
    }
    else
    {
        im[0] = re[half];
        fft_zrip(mSetup, &split, 1, mLog2Size, kFFTDirection_Inverse);
        ztoc(&split, 1, reinterpret_cast<DSPComplex*>(Data(signal)), 2, half);
    }
}

} // namespace orvel

using orvel::ZBuffer;

extern "C" void ConvertComplexToMagAndPhase(ZBuffer* real, ZBuffer* imag, ZBuffer* magnitude, ZBuffer* phase,
                                            int unwrap)
{
    orvel::ZASSERT(real->Count() == imag->Count() && magnitude->Count() == phase->Count() &&
                   magnitude->Count() == real->Count());
    const float* re = real->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* im = imag->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* mag = magnitude->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* ph = phase->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    unsigned long n = magnitude->Count();
    for (unsigned long i = 0; i < n; ++i)
    {
        mag[i] = std::sqrt(std::fma(re[i], re[i], im[i] * im[i]));
        ph[i] = float(std::atan2(double(im[i]), double(re[i])));
    }
    if (!unwrap || n == 0)
        return;
    // A wrap counts only when the raw phase was rising through positive values and turns negative, or
    // falling through negative values and turns positive; the offset is a whole turn.
    float offset = 0.0f, p1 = 0.0f, p2 = 0.0f;
    for (unsigned long i = 0; i < n; ++i)
    {
        float r = ph[i];
        float d = p1 - p2;
        if (d > 0.0f && p1 > 0.0f && r < 0.0f)
            offset += 6.2831855f;
        else if (d < 0.0f && p1 < 0.0f && r > 0.0f)
            offset -= 6.2831855f;
        ph[i] = r + offset;
        p2 = p1;
        p1 = r;
    }
}
