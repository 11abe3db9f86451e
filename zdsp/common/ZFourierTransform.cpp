/*
 * Runs fast Fourier transforms through vDSP and converts spectra to polar form. Create picks the
 * implementation and calls Init, which fixes size, direction and type and builds the vDSP tables;
 * the Transform overloads then work straight on the caller's buffers and scale forward results.
 * The type given to Init decides which overloads may be called: the two complex ones or the real
 * one. Benchmark and Test drive the same public path, and ConvertComplexToMagAndPhase stands
 * apart, needing only four buffers of equal length.
 */
#include "zdsp/common/ZFourierTransform.h"

#include "platform/vdsp/vdsp.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/debug_clock.h"

#include <cmath>
#include <memory>

namespace orvel
{

namespace
{

// A view, not a copy: vDSP reads and writes the two buffers' own samples through these pointers.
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
    // The listed processor types, scalar included, share the vDSP implementation; any other value
    // is refused.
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
        // The destructor copes with a half-finished Init, because mGain and mSetup start as null.
        delete transform;
        throw;
    }
    return transform;
}

ZFourierTransform::ZFourierTransform()
{
    SetName("ZFourierTransform");
}

// Stores nothing; the derived Init sets size, direction and type itself.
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
    // For example, a log2Size of 10 gives N = 1024.
    mSize = uint32_t(1) << log2Size;
    mLog2Size = uint32_t(log2Size);
    mType = type;
    mGain = ZGain::Create(false);
    // Only the complex overloads use mSign; the real one names its direction in the call.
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
        // vDSP leaves the forward sum unscaled. Eight ones add up to 8 in bin 0, and 1/8 brings
        // that back to 1.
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
        // Only the output is scaled, so the input keeps its values.
        float scale = 1.0f / float(mSize);
        mGain->Gain(out.real, scale);
        mGain->Gain(out.imag, scale);
    }
}

void ZFourierTransformAV::Transform(ZBuffer* signal, ZComplexBuffer spectrum) const
{
    // A count of sample pairs here, and also the index of the last bin, which is why the spectrum
    // buffers need half + 1 places.
    const uint32_t half = mSize / 2;
    ZASSERT(mType == zfftReal && signal->Count() >= mSize && spectrum.real->Count() >= half + 1 &&
            spectrum.imag->Count() >= half + 1);
    DSPSplitComplex split = Split(spectrum);
    float* re = split.realp;
    float* im = split.imagp;
    if (mDirection == zfftForward)
    {
        // Packs the N real samples as N/2 complex ones: even positions go to the real part, odd
        // ones to the imaginary part. With N = 8, re gets samples 0, 2, 4, 6 and im gets 1, 3, 5,
        // 7.
        ctoz(reinterpret_cast<const DSPComplex*>(Data(signal)), 2, &split, 1, half);
        fft_zrip(mSetup, &split, 1, mLog2Size, kFFTDirection_Forward);
        // The packed form keeps bin N/2 in imag[0]; give it its own slot.
        re[half] = im[0];
        // Cleared only after the line above has saved bin N/2 from this slot.
        im[0] = 0.0f;
        im[half] = 0.0f;
        // The real vDSP transform gives twice the mathematical sum, hence the extra half. Eight
        // ones give 16 in bin 0, and 16 * 0.5 / 8 = 1.
        float scale = 0.5f / float(mSize);
        mGain->Gain(spectrum.real, scale);
        mGain->Gain(spectrum.imag, scale);
    }
    else
    {
        // Rebuilds the packed form vDSP expects, with bin N/2 in the imaginary slot of DC. The
        // imaginary parts passed for DC and N/2 therefore have no effect.
        im[0] = re[half];
        fft_zrip(mSetup, &split, 1, mLog2Size, kFFTDirection_Inverse);
        // Undoes the pairing, writing re to the even samples and im to the odd ones. No scaling is
        // needed, as the forward pass already applied all of it.
        ztoc(&split, 1, reinterpret_cast<DSPComplex*>(Data(signal)), 2, half);
    }
}

} // namespace orvel

namespace orvel
{

namespace
{

void Set(ZBuffer* b, float value)
{
    float* d = Data(b);
    for (unsigned long i = 0; i < b->Count(); ++i)
        d[i] = value;
}

void Impulse(ZBuffer* b)
{
    Set(b, 0.0f);
    Data(b)[0] = 1.0f;
}

} // namespace

void ZFourierTransform::Benchmark(unsigned long log2Size, long count)
{
    std::unique_ptr<ZFourierTransform> forward(Create(log2Size, zfftForward, zfftReal));
    std::unique_ptr<ZFourierTransform> inverse(Create(log2Size, zfftInverse, zfftReal));
    unsigned long n = 1ul << log2Size;
    ZBuffer signal(n, "Real Input Array"), re(n / 2 + 1, "Half Complex Output (Real Part)"),
        im(n / 2 + 1, "Half Complex Output (Imaginary Part)");
    Set(&signal, 0.25f);
    uint64_t start = dsp_debug::Now();
    // The inverse spoils the spectrum buffers, but the next forward pass rewrites them. The pair
    // restores the signal, so its level stays near 0.25 however many rounds run.
    for (long i = 0; i < count; ++i)
    {
        forward->Transform(&signal, ZComplexBuffer{&re, &im});
        inverse->Transform(&signal, ZComplexBuffer{&re, &im});
    }
    ZPRINT("Benchmarking <ZFourierTransform>\n");
    ZPRINT("  Time To Compute %ld  %ld Point (Fwd and Back) Fourier Transforms = %ld\n", count, long(n),
           long(dsp_debug::Now() - start));
}

void ZFourierTransform::Test(unsigned long log2Size)
{
    std::unique_ptr<ZFourierTransform> complexForward(Create(log2Size, zfftForward, zfftComplex));
    std::unique_ptr<ZFourierTransform> complexInverse(Create(log2Size, zfftInverse, zfftComplex));
    std::unique_ptr<ZFourierTransform> realForward(Create(log2Size, zfftForward, zfftReal));
    std::unique_ptr<ZFourierTransform> realInverse(Create(log2Size, zfftInverse, zfftReal));
    // Here half counts bins, N/2 + 1, unlike the N/2 of the same name in Transform: N = 1024 gives
    // 513.
    const unsigned long n = 1ul << log2Size, half = n / 2 + 1;
    ZBuffer inRe(n, "Complex Input (Real Part)"), inIm(n, "Complex Input (Imaginary Part)");
    ZBuffer outRe(n, "Complex Output (Real Part)"), outIm(n, "Complex Output (Imaginary Part)");
    ZBuffer realIn(n, "Real Input Array"), realTemp(n, "Real Temp Array");
    ZBuffer halfRe(half, "Half Complex Output (Real Part)"),
        halfIm(half, "Half Complex Output (Imaginary Part)");
    ZBuffer tempRe(half, "Half Complex Temp (Real Part)"), tempIm(half, "Half Complex Temp (Imaginary Part)");
    ZBuffer expectRe(n, "ZBuffer"), expectIm(n, "ZBuffer"), expectHalfRe(half, "ZBuffer"),
        expectHalfIm(half, "ZBuffer"), expectSignal(n, "ZBuffer");
    ZPRINT("Testing Optimized Class <%s> Against Known Cases...", complexForward->Name());

    auto check = [](const ZBuffer& a, const ZBuffer& b)
    {
        if (!a.IsApproxEqual(&b, 1e-6f))
            ZDSP_THROW(-1, "ZFourierTransform::Test failed");
    };
    // Ones transform to a single 1.0 at bin 0; the unit impulse to 1/N in every bin.
    for (bool ones : {true, false})
    {
        // The two signals are each other's transform apart from scale, so this pair of helpers
        // yields both the input and its expected spectrum. With N = 8 the impulse gives 0.125 in
        // each bin.
        auto input = [&](ZBuffer* b) { ones ? Set(b, 1.0f) : Impulse(b); };
        auto spectrum = [&](ZBuffer* b) { ones ? Impulse(b) : Set(b, 1.0f / float(n)); };
        input(&expectRe);
        expectIm.Zero();

        // In place, forward then inverse.
        input(&inRe);
        inIm.Zero();
        complexForward->Transform(ZComplexBuffer{&inRe, &inIm});
        // outRe merely holds the expected spectrum here; the out-of-place case below overwrites
        // it.
        spectrum(&outRe);
        check(inRe, outRe);
        check(inIm, expectIm);
        complexInverse->Transform(ZComplexBuffer{&inRe, &inIm});
        check(inRe, expectRe);
        check(inIm, expectIm);

        // Out of place; the inverse writes back into the input buffers.
        input(&inRe);
        inIm.Zero();
        complexForward->Transform(ZComplexBuffer{&inRe, &inIm}, ZComplexBuffer{&outRe, &outIm});
        spectrum(&expectRe);
        check(outRe, expectRe);
        check(outIm, expectIm);
        complexInverse->Transform(ZComplexBuffer{&outRe, &outIm}, ZComplexBuffer{&inRe, &inIm});
        // expectRe was reused for the spectrum, so the input has to be written again before
        // comparing.
        input(&expectRe);
        check(inRe, expectRe);
        check(inIm, expectIm);

        // Real, forward then inverse.
        input(&realIn);
        realForward->Transform(&realIn, ZComplexBuffer{&halfRe, &halfIm});
        spectrum(&expectHalfRe);
        expectHalfIm.Zero();
        check(halfRe, expectHalfRe);
        check(halfIm, expectHalfIm);
        // The inverse uses its spectrum as work space, so it gets copies and the forward result
        // stays intact.
        tempRe.Copy(&halfRe);
        tempIm.Copy(&halfIm);
        realInverse->Transform(&realTemp, ZComplexBuffer{&tempRe, &tempIm});
        input(&expectSignal);
        check(realTemp, expectSignal);
    }
    ZPRINT("Passed!\n");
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
        // The magnitude is stored before the phase reads re[i] and im[i], so the magnitude buffer
        // must not be one of the inputs. Parts of 3 and 4 give 5.
        mag[i] = std::sqrt(std::fma(re[i], re[i], im[i] * im[i]));
        ph[i] = float(std::atan2(double(im[i]), double(re[i])));
    }
    if (!unwrap || n == 0)
        return;
    // A wrap counts only when the raw phase was rising through positive values and turns negative, or
    // falling through negative values and turns positive; the offset is a whole turn.
    float offset = 0.0f, p1 = 0.0f, p2 = 0.0f;
    // p1 and p2 are the raw phases of the previous two bins, so earlier offsets do not disturb the
    // test. Raw phases 2.0, 3.0, -2.5 rise and then turn negative: the offset becomes 6.283 and
    // the third bin 3.783. Both start at zero, so a positive first bin already counts as rising
    // for the second.
    for (unsigned long i = 0; i < n; ++i)
    {
        float r = ph[i];
        float d = p1 - p2;
        if (d > 0.0f && p1 > 0.0f && r < 0.0f)
            offset += 6.2831855f;
        else if (d < 0.0f && p1 < 0.0f && r > 0.0f)
            offset -= 6.2831855f;
        // The offset persists, so a wrap shifts this bin and all later ones until an opposite wrap
        // takes it back.
        ph[i] = r + offset;
        // p2 must take the old p1 before p1 moves on to the raw value.
        p2 = p1;
        p1 = r;
    }
}
