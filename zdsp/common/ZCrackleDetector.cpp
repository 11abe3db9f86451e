/*
 * Regroups the caller's blocks into 128-sample hops and takes each hop through ProcessHop:
 * transform, compare, perhaps scale, transform back, overlap-add. FixCrackle drives that loop and
 * regroups the resulting hops into blocks. Nine spectra and their power spectra form a history,
 * index 0 newest; the frame at index 5 is both the one tested and the one sent to the output.
 * Repairs are written into that history, so later hops compare against the repaired power.
 */
#include "zdsp/common/ZCrackleDetector.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZBufferSizeConverter.h"
#include "zdsp/common/ZFastWindowedOverlapAdd.h"
#include "zdsp/common/ZGain.h"

#include <cmath>
#include <memory>

namespace orvel
{

namespace
{

constexpr unsigned long kFrame = 256;
constexpr unsigned long kHop = 128;

} // namespace

ZCrackleDetector* ZCrackleDetector::Create(unsigned long blockSize)
{
    return new ZCrackleDetector(blockSize);
}

ZCrackleDetector::ZCrackleDetector(unsigned long blockSize)
{
    SetName("ZCrackleDetector");
    try
    {
        mGain = ZGain::Create(false);
        // Order 8 gives the 2^8 = 256 points of kFrame; a real transform of that size has 256 / 2
        // + 1 = 129 distinct bins, which is kBins.
        mForwardFFT = ZFourierTransform::Create(8, zfftForward, zfftReal);
        mInverseFFT = ZFourierTransform::Create(8, zfftInverse, zfftReal);
        mOverlapAdd = ZFastWindowedOverlapAdd::Create(kFrame, 2, 0, 0.0f);
        // Both converters take their hop size from the overlap-add object, so it has to exist
        // first.
        mInputConverter = ZBufferSizeConverter::Create(blockSize, mOverlapAdd->InputBufferLength());
        mOutputConverter = ZBufferSizeConverter::Create(mOverlapAdd->InputBufferLength(), blockSize);
        mHop = new ZBuffer(kHop, "ZBuffer");
        mFrame = new ZBuffer(kFrame, "ZBuffer");
        for (int u = 0; u < kHistory; ++u)
        {
            // The null members let Release run if one of the next two allocations throws.
            mSpectra[u] = new ZComplexBuffer{nullptr, nullptr};
            mSpectra[u]->real = new ZBuffer(kBins, "ZBuffer");
            mSpectra[u]->imag = new ZBuffer(kBins, "ZBuffer");
            mPowerSpectra[u] = new ZBuffer(kBins, "ZBuffer");
        }
        mReference = new ZBuffer(kBins, "ZBuffer");
        mRatio = new ZBuffer(kBins, "ZBuffer");
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so whatever was built is freed
        // here; members not reached yet are null.
        Release();
        throw;
    }
    SetAcceptableAttack(1.0f);
    Reset();
}

ZCrackleDetector::~ZCrackleDetector()
{
    Release();
}

void ZCrackleDetector::Release()
{
    delete mGain;
    delete mForwardFFT;
    delete mInverseFFT;
    delete mOverlapAdd;
    delete mInputConverter;
    delete mOutputConverter;
    delete mHop;
    delete mFrame;
    for (int u = 0; u < kHistory; ++u)
    {
        if (mSpectra[u])
        {
            delete mSpectra[u]->real;
            delete mSpectra[u]->imag;
            delete mSpectra[u];
        }
        delete mPowerSpectra[u];
        mSpectra[u] = nullptr;
        mPowerSpectra[u] = nullptr;
    }
    delete mReference;
    delete mRatio;
    mGain = nullptr;
    mForwardFFT = mInverseFFT = nullptr;
    mOverlapAdd = nullptr;
    mInputConverter = mOutputConverter = nullptr;
    mHop = mFrame = mReference = mRatio = nullptr;
}

// Weights k^2 for the frames 2 to 4 hops either side of the one under test, none for it and its
// neighbours, normalised to sum 1: 16, 9, 4, 0, 0, 0, 4, 9, 16 over 58.
void ZCrackleDetector::SetAcceptableAttack(float acceptableAttack)
{
    ZASSERT(acceptableAttack >= 0.0f && acceptableAttack <= 1.0f);
    mAcceptableAttack = acceptableAttack;
    float sum = 0.0f;
    for (int u = 0; u < kHistory; ++u)
    {
        int k = u - 4;
        // The factor a + 0.1 is common to the nonzero weights and cancels in the division below;
        // the 0.1 keeps the sum above zero at a = 0, where it is 5.8 and the outer weight is 1.6 /
        // 5.8 = 16 / 58.
        mFrameWeights[u] = (k >= 2 || k <= -2) ? (acceptableAttack + 0.1f) * float(k * k) : 0.0f;
        sum += mFrameWeights[u];
    }
    for (float& weight : mFrameWeights)
        weight /= sum;
}

unsigned long ZCrackleDetector::Delay() const
{
    // 640 is five hops of 128, the distance of the tested frame behind the newest.
    return (unsigned long)(float(mOverlapAdd->Delay()) + 640.0f);
}

void ZCrackleDetector::Reset()
{
    mOverlapAdd->Reset();
    for (int u = 0; u < kHistory; ++u)
    {
        mSpectra[u]->real->Zero();
        mSpectra[u]->imag->Zero();
        mPowerSpectra[u]->Zero();
    }
}

// One hop through the chain; true when the frame under test was repaired.
bool ZCrackleDetector::ProcessHop()
{
    mOverlapAdd->GetSegment(mHop, mFrame);

    // The oldest spectrum's storage becomes the newest; pointers move, not data.
    ZComplexBuffer* oldestSpectrum = mSpectra[kHistory - 1];
    ZBuffer* oldestPower = mPowerSpectra[kHistory - 1];
    for (int u = kHistory - 1; u > 0; --u)
    {
        mSpectra[u] = mSpectra[u - 1];
        mPowerSpectra[u] = mPowerSpectra[u - 1];
    }
    mSpectra[0] = oldestSpectrum;
    mPowerSpectra[0] = oldestPower;

    mForwardFFT->Transform(mFrame, *mSpectra[0]);
    mGain->GainCopy(mSpectra[0]->real, mSpectra[0]->real, mPowerSpectra[0]);
    mGain->Mix(mSpectra[0]->imag, mSpectra[0]->imag, mPowerSpectra[0]);

    // GainCopy starts the sum afresh, so the previous hop's reference needs no clearing.
    mGain->GainCopy(mPowerSpectra[0], mFrameWeights[0], mReference);
    for (int u = 1; u < kHistory; ++u)
        mGain->Mix(mPowerSpectra[u], mFrameWeights[u], mReference);

    const float* tested = Data(mPowerSpectra[kTested]);
    const float* reference = Data(mReference);
    float* ratio = Data(mRatio);
    float sum = 0.0f;
    for (uint32_t k = 0; k < kBins; ++k)
    {
        // An empty reference would mean dividing by zero; the fixed 256 makes such a bin stand out
        // instead.
        ratio[k] = reference[k] > 0.0f ? tested[k] / reference[k] : 256.0f;
        if (ratio[k] > 1.0f)
            sum += ratio[k];
    }
    // With no bin above 1 the sum is 0 and the level minus infinity, which exceeds no threshold. A
    // single bin at 256 gives 256 / 655360, about -34 dB.
    float level = float(10.0 * std::log10(double(sum / 655360.0f)));

    bool repaired = false;
    if (level > mThreshold)
    {
        float* re = Data(mSpectra[kTested]->real);
        float* im = Data(mSpectra[kTested]->imag);
        float* power = Data(mPowerSpectra[kTested]);
        const float* oldest = Data(mPowerSpectra[kHistory - 1]);
        for (uint32_t k = 0; k < kBins; ++k)
        {
            if (!(ratio[k] > 1.0f))
                continue;
            // A bin with no power in the frame under test stays silent: its gain is 1, never 0/0.
            float g = power[k] > 0.0f ? std::sqrt(oldest[k] / power[k]) : 1.0f;
            // A tested power of 4 against an oldest power of 1 gives g = 0.5: the amplitude halves
            // and the power becomes 4 * 0.25 = 1. The stored power is scaled too because this
            // frame serves in the reference for three more hops.
            re[k] *= g;
            im[k] *= g;
            power[k] *= g * g;
        }
        repaired = true;
    }

    // Unrepaired frames take the same path, so the delay does not depend on whether a repair was
    // made.
    mInverseFFT->Transform(mFrame, *mSpectra[kTested]);
    mOverlapAdd->CombineSegment(mFrame, mHop);
    mOutputConverter->WriteInput(mHop);
    return repaired;
}

uint32_t ZCrackleDetector::FixCrackle(ZBuffer* input, ZBuffer* output)
{
    ZASSERT(input->Count() == output->Count());
    mInputConverter->WriteInput(input);
    bool repaired = false;
    // ProcessHop stands first so that || cannot skip it after an earlier repair. Depending on the
    // block size, a call may process several hops or none.
    while (mInputConverter->GetOutput(mHop))
        repaired = ProcessHop() || repaired;
    mOutputConverter->GetOutput(output);
    return repaired ? 1 : 0;
}

void ZCrackleDetector::Test()
{
    ZBuffer input(128, "input"), output(128, "output");
    std::unique_ptr<ZCrackleDetector> detector(Create(128));
    detector->SetThreshold(-20.0f);
    detector->SetAcceptableAttack(1.0f);
    input.Zero();
    Data(&input)[0] = 1.0f;
    detector->FixCrackle(&input, &output);
    input.Print();
    output.Print();
}
} // namespace orvel
