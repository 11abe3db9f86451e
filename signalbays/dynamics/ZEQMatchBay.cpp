#include "signalbays/dynamics/ZEQMatchBay.h"

#include "signalbays/dynamics/ZDynamicsSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZSignalWindow.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

const float kTiny = 1e-12f;
const double kPi = 3.14159265358979323846;

unsigned long CheckedEQMatchChannels(long channels)
{
    if (channels < 1 || channels > 2)
        ZTHROW(-1, "A bay has 1 or 2 channels (\"numchannels\").");
    return static_cast<unsigned long>(channels);
}

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

ZEQMatchBay::ZEQMatchBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSignalBay(xml, looper)
{
    mNumChannels =
        CheckedEQMatchChannels(xml->HasAttr("numchannels") ? long(xml->GetInt32("numchannels")) : -1);
    mMaxBuffer = kBlockLength;
    mLatency = kBlockLength + kBlockLength / 2;
    SetLatency(mLatency);
    CreatePorts();
    CreateElements();
}

ZEQMatchBay::ZEQMatchBay(const char* name, unsigned long channels) : ZSignalBay(name)
{
    mNumChannels = CheckedEQMatchChannels(long(channels));
    mMaxBuffer = kBlockLength;
    mLatency = kBlockLength + kBlockLength / 2;
    SetLatency(mLatency);
    CreatePorts();
    CreateElements();
}

// A copy whose source has been initialised takes no defaults at its own first initialisation: its new
// elements already hold them, and settings loaded into it before then (its source's, say) stay.
ZEQMatchBay::ZEQMatchBay(const ZEQMatchBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels), mDefaultsDone(other.mDefaultsDone)
{
    mMaxBuffer = kBlockLength;
    mLatency = kBlockLength + kBlockLength / 2;
    SetLatency(mLatency);
    mOnPort = FindImport(this, "On");
    CreateElements();
}

ZBay* ZEQMatchBay::CloneBay() const
{
    return new ZEQMatchBay(*this);
}

ZEQMatchBay::~ZEQMatchBay()
{
    ReleaseBuffers();
    delete mGain;
    DetachFromElements();
}

void ZEQMatchBay::ReleaseBuffers()
{
    for (ZBuffer** buffer : {&mWork, &mFilterReal, &mFilterImag, &mFullMatchEQ, &mEdits, &mCurrentEdit,
                             &mSmoothedEQ, &mMatchedEQ, &mSmoothWeights, &mSpectrumReal, &mSpectrumImag, &mInput,
                             &mDry, &mOverlap[0], &mOverlap[1], &mLearnedSpectra[0],
                             &mLearnedSpectra[1], &mLearnBlock[0], &mLearnBlock[1], &mLongWork, &mLongReal,
                             &mLongImag, &mLongHistory[0], &mLongHistory[1], &mLongSpectra[0],
                             &mLongSpectra[1], &mGather[0], &mGather[1]})
    {
        delete *buffer;
        *buffer = nullptr;
    }
    for (ZDelayBuffer*& delay : mDryDelay)
    {
        delete delay;
        delay = nullptr;
    }
    for (ZFourierTransform** fft : {&mForwardFFT, &mInverseFFT, &mKernelFFT, &mLongFFT})
    {
        delete *fft;
        *fft = nullptr;
    }
    for (ZSignalWindow** window : {&mKernelWindow, &mAnalysisWindow, &mLongWindow})
    {
        delete *window;
        *window = nullptr;
    }
}

void ZEQMatchBay::CreatePorts()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    mOnPort = new ZSignalPort("On", kControlPort);
    mOnPort->SetRange(0.0f, 1.0f);
    AddImport(mOnPort);
}

void ZEQMatchBay::CreateElements()
{
    const unsigned long bins = mMaxBuffer + 1;
    mMode = MakeChoiceElement(this, "Mode", {"BypassMode", "LearningMode", "FilteringMode"}, 2);
    mMode->AddTarget(this);
    mGainComp = MakeChoiceElement(this, "GainComp", {"Off", "On"}, 1);
    mSoftClip = MakeChoiceElement(this, "SoftClip", {"Off", "On"}, 0);
    mOutputGain = MakeFloatElement(this, "OutputGain", -20.0f, 20.0f, 0.0f);
    mOutputGain->AddTarget(this);
    mMatchingPercent = MakeFloatElement(this, "MatchingPercent", 0.0f, 100.0f, 50.0f);
    mMatchingPercent->AddTarget(this);
    mSmoothingPercent = MakeFloatElement(this, "SmoothingPercent", 0.0f, 100.0f, 0.0f);
    mSmoothingPercent->AddTarget(this);
    mReferenceType = MakeBufferElement(this, "ReferenceType", bins, kTiny, 1.0f, 0.0f);
    mReferenceType->AddTarget(this);
    mSaveSpectrum = MakeBufferElement(this, "SaveSpectrum", bins, kTiny, 1.0f, kTiny);
    mOutputSpectrum = MakeBufferElement(this, "OutputSpectrum", bins, kTiny, 1.0f, kTiny);
    mEQ = MakeBufferElement(this, "EQ", bins, -20.0f, 20.0f, 0.0f);
    mLoadedEQ = MakeBufferElement(this, "LoadedEQ", bins, -20.0f, 20.0f, 0.0f);
    mLoadedEQ->AddTarget(this);
    mNotifier = std::make_unique<ZElementNotifier>();
    mEQSlot = mNotifier->Watch(mEQ);
    mOutputSpectrumSlot = mNotifier->Watch(mOutputSpectrum);
    mSaveSpectrumSlot = mNotifier->Watch(mSaveSpectrum);
}

void ZEQMatchBay::DetachFromElements()
{
    for (auto* element : {&mMode, &mOutputGain, &mMatchingPercent, &mSmoothingPercent, &mReferenceType, &mLoadedEQ})
        if (*element)
            (*element)->RemoveTarget(this);
}

boost::shared_ptr<ZXMLElement> ZEQMatchBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZEQMatchBayClass");
    element->AddInt32("numchannels", int32_t(mNumChannels));
    return element;
}

void ZEQMatchBay::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZSignalBay::ExtractBody(element);
    boost::shared_ptr<ZXMLElement> learned(new ZXMLElement("learned"));
    auto add = [&learned](const char* tag, ZBuffer* buffer)
    {
        if (!buffer)
            return;
        boost::shared_ptr<ZXMLElement> holder(new ZXMLElement(tag));
        holder->AddChildElement(buffer->Extract(), 0);
        learned->AddChildElement(holder, 0);
    };
    add("spectrum", mSaveSpectrum->GetZBuffer());
    add("reference", mReferenceType->GetZBuffer());
    add("curve", mFullMatchEQ);
    element->AddChildElement(learned, 0);
}

void ZEQMatchBay::Load(boost::shared_ptr<ZXMLElement> element)
{
    ZSignalBay::Load(element);
    auto learned = element->GetChildElement("learned", 0);
    if (!learned)
        return;
    // Each part is loaded into a buffer element; a part of another length (another block size) is
    // refused by the buffer and skipped. The curve goes through "LoadedEQ", whose change rebuilds the
    // filter on the processing thread.
    auto restore = [&learned](const char* tag, const boost::shared_ptr<ZElement>& target)
    {
        auto holder = learned->GetChildElement(tag, 0);
        auto buffer = holder ? holder->GetChildElement("buffer", 0) : boost::shared_ptr<ZXMLElement>();
        if (!buffer)
            return false;
        try
        {
            target->GetZBuffer()->Load(buffer);
        }
        catch (const ZException&)
        {
            return false;
        }
        return true;
    };
    restore("spectrum", mSaveSpectrum);
    restore("reference", mReferenceType);
    if (restore("curve", mLoadedEQ))
        AnnounceBuffer(mLoadedEQ);
}

void ZEQMatchBay::SetDefaults()
{
    mMode->SetDiscrete(2, false, nullptr);
    mMode->SetDiscreteDefault(2);
    mGainComp->SetDiscrete(1, false, nullptr);
    mGainComp->SetDiscreteDefault(1);
    mSoftClip->SetDiscrete(0, false, nullptr);
    mSoftClip->SetDiscreteDefault(0);
    mOutputGain->SetZFloat(0.0f, false, nullptr);
    mOutputGain->SetZFloatDefault(0.0f);
    mMatchingPercent->SetZFloat(50.0f, false, nullptr);
    mMatchingPercent->SetZFloatDefault(50.0f);
    mSmoothingPercent->SetZFloat(0.0f, false, nullptr);
    mSmoothingPercent->SetZFloatDefault(0.0f);
    mLastMode[0] = mLastMode[1] = mMode->GetDiscrete();
}

void ZEQMatchBay::Allocate()
{
    const unsigned long m = mMaxBuffer, n = 2 * m, bins = m + 1;
    mFFTOrder = 0;
    while ((1ul << mFFTOrder) < m)
        mFFTOrder++;
    mFFTSize = n;
    if (!mGain)
        mGain = ZGain::Create(false);
    mForwardFFT = ZFourierTransform::Create(mFFTOrder + 1, zfftForward, zfftReal);
    mInverseFFT = ZFourierTransform::Create(mFFTOrder + 1, zfftInverse, zfftReal);
    mKernelFFT = ZFourierTransform::Create(mFFTOrder, zfftInverse, zfftReal);
    mKernelWindow = ZSignalWindow::Create(m, ZSignalWindow::kKaiser, 90.0f);
    mAnalysisWindow = ZSignalWindow::Create(m, ZSignalWindow::kKaiser, 70.0f);
    mWork = new ZBuffer(n, "ZBuffer");
    for (ZBuffer** buffer : {&mFilterReal, &mFilterImag, &mSpectrumReal, &mSpectrumImag, &mFullMatchEQ, &mEdits,
                             &mCurrentEdit, &mSmoothedEQ, &mMatchedEQ, &mSmoothWeights})
    {
        *buffer = new ZBuffer(bins, "ZBuffer");
        (*buffer)->Zero();
    }
    for (ZBuffer** buffer : {&mInput, &mDry})
        *buffer = new ZBuffer(m, "ZBuffer");
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mOverlap[c] = new ZBuffer(n, "ZBuffer");
        mLearnedSpectra[c] = new ZBuffer(bins, "ZBuffer");
        mLearnedSpectra[c]->Zero();
        mLearnCount[c] = 0.0f;
        mLearnBlock[c] = new ZBuffer(m, "ZBuffer");
        mGather[c] = new ZBuffer(m, "ZBuffer");
        mGather[c]->Zero();
        // The dry path reads a block's worth of samples ending the latency (1.5 M) back.
        mDryDelay[c] = ZDelayBuffer::Create(4 * m);
    }
    for (unsigned long i = 0; i < bins; i++)
        Data(mSmoothWeights)[i] = float(bins - i);

    // The long analysis: 32 blocks where that stays within 32768 samples, never fewer than 4.
    mLongLength = std::max(4 * m, std::min(32 * m, 32768ul));
    unsigned long longOrder = 0;
    while ((1ul << longOrder) < mLongLength)
        longOrder++;
    mLongFFT = ZFourierTransform::Create(longOrder, zfftForward, zfftReal);
    mLongWindow = ZSignalWindow::Create(mLongLength, ZSignalWindow::kKaiser, 100.0f);
    mLongWork = new ZBuffer(mLongLength, "ZBuffer");
    mLongReal = new ZBuffer(mLongLength / 2 + 1, "ZBuffer");
    mLongImag = new ZBuffer(mLongLength / 2 + 1, "ZBuffer");
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mLongHistory[c] = new ZBuffer(mLongLength, "ZBuffer");
        mLongHistory[c]->Zero();
        mLongSpectra[c] = new ZBuffer(bins, "ZBuffer");
        mLongSpectra[c]->Zero();
        mLongCount[c] = 0.0f;
    }
    // White noise of variance s^2 gives s^2 * sum(w^2) / size^2 in a bin of either analysis (each
    // transform divides by its size); the factor makes the long one read as the block's.
    auto squares = [](ZSignalWindow* window, ZBuffer* scratch)
    {
        std::fill_n(Data(scratch), scratch->Count(), 1.0f);
        window->Window(scratch);
        double sum = 0.0;
        for (unsigned long i = 0; i < scratch->Count(); i++)
            sum += double(Data(scratch)[i]) * double(Data(scratch)[i]);
        return sum;
    };
    const double blockSquares = squares(mAnalysisWindow, mInput);
    const double longSquares = squares(mLongWindow, mLongWork);
    const double longSize = double(mLongLength);
    mLongScale = float((blockSquares / (double(n) * double(n))) / (longSquares / (longSize * longSize)));
    mSmoothWork.assign(3 * bins, 0.0f);
    // The element buffers follow the block size; learned data of another size no longer applies.
    if (mEQ->GetZBuffer()->Count() != bins)
    {
        ResizeBufferElement(mReferenceType, bins, 0.0f);
        ResizeBufferElement(mSaveSpectrum, bins, kTiny);
        ResizeBufferElement(mOutputSpectrum, bins, kTiny);
        ResizeBufferElement(mEQ, bins, 0.0f);
        ResizeBufferElement(mLoadedEQ, bins, 0.0f);
    }
    // A curve already shown survives the rebuild.
    mFullMatchEQ->Copy(mEQ->GetZBuffer());
}

bool ZEQMatchBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    // The transform block is the bay's own, whatever pass size the host runs: it is built once.
    if (!mWork)
    {
        mMaxBuffer = kBlockLength;
        mLatency = kBlockLength + kBlockLength / 2;
        Allocate();
    }
    SetLatency(mLatency);
    mClip[0] = mClip[1] = ClipState{};
    mClipThreshold = 1.0f;
    mAutoGain = 1.0f;
    if (!mDefaultsDone)
    {
        // Only the first initialisation resets the settings; a host resume keeps them and the curves.
        mDefaultsDone = true;
        SetDefaults();
    }
    mOutputGainLinear = std::pow(10.0f, std::clamp(Finite(mOutputGain->GetZFloat(), 0.0f), -20.0f, 20.0f) / 20.0f);
    RunPipeline(true);
    mAutoGainPending = true;
    Reset();
    return true;
}

void ZEQMatchBay::MaxBufferAdjusted()
{
    // The transform block does not follow the host's pass size; the buffers stay. Passes longer than
    // the block are run block by block.
    Reset();
}

void ZEQMatchBay::SampleRateAdjusted()
{
    Reset();
}

void ZEQMatchBay::Reset()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        if (mOverlap[c])
            mOverlap[c]->Zero();
        if (mDryDelay[c])
            mDryDelay[c]->Reset();
        if (mGather[c])
            mGather[c]->Zero();
        mFill[c] = 0;
        mFadeLeft[c] = 0;
        // A break in the input: the partial block and the long window start afresh.
        mLearnFill[c] = 0;
        mLongGathered[c] = 0;
        mLongSinceHop[c] = 0;
        mLongWrite[c] = 0;
    }
    ZSignalBay::Reset();
}

// ---------------------------------------------------------------------------------------------------
// Curves

void ZEQMatchBay::ComputeFullMatchEQ()
{
    const float* reference = Data(mReferenceType->GetZBuffer());
    const float* learned = Data(mSaveSpectrum->GetZBuffer());
    float* full = Data(mFullMatchEQ);
    const unsigned long n = std::min(mReferenceType->GetZBuffer()->Count(), mFullMatchEQ->Count());
    for (unsigned long i = 0; i < n; i++)
    {
        // A zero or non-finite bin on either side gives no correction there, and so does a learned bin
        // still at the spectrum's floor: nothing has been learned there (a learning pass starts every
        // bin at kTiny), and the quotient against it would put the curve at its limit and the filter
        // 40 dB up.
        const float r = reference[i], l = learned[i];
        full[i] = (l > kTiny && r > 0.0f && std::isfinite(r) && std::isfinite(l)) ? 10.0f * std::log10(r / l) : 0.0f;
    }
}

void ZEQMatchBay::SmoothSecondDiff(const float* w, const float* y, float* z, float lambda, unsigned long m)
{
    if (m < 4)
    {
        std::copy_n(y, m, z);
        return;
    }
    float* d = mSmoothWork.data();
    float* c = d + m;
    float* e = c + m;
    auto pivot = [](float v) { return v == 0.0f ? 0.001f : v; };
    d[0] = pivot(w[0] + lambda);
    c[0] = -2.0f * lambda / d[0];
    e[0] = lambda / d[0];
    z[0] = w[0] * y[0];
    d[1] = pivot(w[1] + 5.0f * lambda - d[0] * c[0] * c[0]);
    c[1] = (-4.0f * lambda - d[0] * c[0] * e[0]) / d[1];
    e[1] = lambda / d[1];
    z[1] = w[1] * y[1] - c[0] * z[0];
    for (unsigned long i = 2; i + 2 < m; i++)
    {
        d[i] = pivot(w[i] + 6.0f * lambda - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2]);
        c[i] = (-4.0f * lambda - d[i - 1] * c[i - 1] * e[i - 1]) / d[i];
        e[i] = lambda / d[i];
        z[i] = w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2];
    }
    unsigned long i = m - 2;
    d[i] = pivot(w[i] + 5.0f * lambda - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2]);
    c[i] = (-2.0f * lambda - d[i - 1] * c[i - 1] * e[i - 1]) / d[i];
    z[i] = w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2];
    i = m - 1;
    d[i] = pivot(w[i] + lambda - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2]);
    z[i] = (w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2]) / d[i];
    z[m - 2] = z[m - 2] / d[m - 2] - c[m - 2] * z[m - 1];
    for (long k = long(m) - 3; k >= 0; k--)
        z[k] = z[k] / d[k] - c[k] * z[k + 1] - e[k] * z[k + 2];
}

void ZEQMatchBay::Smooth(ZBuffer* source, ZBuffer* destination)
{
    const float lambda = std::clamp(Finite(mSmoothingPercent->GetZFloat(), 0.0f), 0.0f, 100.0f) * 100.0f;
    SmoothSecondDiff(Data(mSmoothWeights), Data(source), Data(destination), lambda,
                     std::min(source->Count(), mSmoothWeights->Count()));
}

void ZEQMatchBay::Match(ZBuffer* source, ZBuffer* destination)
{
    const float scale = std::clamp(Finite(mMatchingPercent->GetZFloat(), 50.0f), 0.0f, 100.0f) * 0.01f;
    const float* s = Data(source);
    float* d = Data(destination);
    for (unsigned long i = 0; i < source->Count(); i++)
        d[i] = s[i] * scale;
}

void ZEQMatchBay::PublishEQ(bool withCurrentEdit)
{
    // The curve the filter realises, limited so that no bin gains or loses more than kCurveLimit dB.
    float* eq = Data(mEQ->GetZBuffer());
    const float* matched = Data(mMatchedEQ);
    const float* edits = Data(mEdits);
    const float* current = Data(mCurrentEdit);
    const unsigned long n = std::min(mEQ->GetZBuffer()->Count(), mMatchedEQ->Count());
    for (unsigned long i = 0; i < n; i++)
    {
        const float v = matched[i] + edits[i] + (withCurrentEdit ? current[i] : 0.0f);
        eq[i] = std::isfinite(v) ? std::clamp(v, -kCurveLimit, kCurveLimit) : 0.0f;
    }
    mEQSlot->Mark();
    ComputeOutputProfile();
    SetFilter();
}

void ZEQMatchBay::RunPipeline(bool withEdits)
{
    Smooth(mFullMatchEQ, mSmoothedEQ);
    Match(mSmoothedEQ, mMatchedEQ);
    if (!withEdits)
        mEdits->Zero();
    PublishEQ(false);
}

void ZEQMatchBay::ComputeOutputProfile()
{
    const float* learned = Data(mSaveSpectrum->GetZBuffer());
    const float* eq = Data(mEQ->GetZBuffer());
    float* output = Data(mOutputSpectrum->GetZBuffer());
    const unsigned long n = std::min({mSaveSpectrum->GetZBuffer()->Count(), mEQ->GetZBuffer()->Count(),
                                      mOutputSpectrum->GetZBuffer()->Count()});
    // Bin 0 as the filter is designed (see SetFilter), so the profile and the make-up gain follow what
    // the filter does rather than a boost at 0 Hz it does not give.
    for (unsigned long i = 0; i < n; i++)
        output[i] = learned[i] * std::pow(10.0f, (i == 0 && n > 1 ? std::min(eq[0], eq[1]) : eq[i]) / 10.0f);
    mOutputSpectrumSlot->Mark();
}

float ZEQMatchBay::CalculateAutoGain()
{
    const float* learned = Data(mSaveSpectrum->GetZBuffer());
    const float* output = Data(mOutputSpectrum->GetZBuffer());
    const unsigned long n = std::min(mSaveSpectrum->GetZBuffer()->Count(), mOutputSpectrum->GetZBuffer()->Count());
    float in = 0.0f, out = 0.0f;
    for (unsigned long i = 0; i < n; i++)
    {
        in += learned[i];
        out += output[i];
    }
    const float gain = (out > 0.0f && in > 0.0f) ? std::sqrt(in / out) : 1.0f;
    return std::isfinite(gain) ? gain : 1.0f;
}

void ZEQMatchBay::SetFilter()
{
    const unsigned long m = mMaxBuffer;
    mFilterReal->Zero();
    mFilterImag->Zero();
    float* re = Data(mFilterReal);
    const float* eq = Data(mEQ->GetZBuffer());
    const unsigned long count = mEQ->GetZBuffer()->Count();
    for (unsigned long j = 0; j <= m / 2; j++)
    {
        float db = 2 * j < count ? eq[2 * j] : 0.0f;
        // 0 Hz is designed no higher than the curve's first bin: a learned bin 0 holds offset and
        // subsonic power (a brown-noise or rumbling reference puts it 15 dB and more above the next
        // bin), and the window spreads each design point over the next three, up to some 250 Hz at
        // M = 512, so a boost there would raise the lowest octaves instead.
        if (j == 0 && count > 1)
            db = std::min(db, eq[1]);
        re[j] = std::pow(10.0f, db / 20.0f);
        if (j & 1)
            re[j] = -re[j];
    }
    mWork->Zero();
    // The M-point kernel transform writes the first M samples of the work buffer.
    mKernelFFT->Transform(mWork, ZComplexBuffer{mFilterReal, mFilterImag});
    float* work = Data(mWork);
    mKernelWindow->Window(mWork, mWork);
    std::fill(work + m, work + 2 * m, 0.0f);
    for (unsigned long i = 0; i < m; i++)
        work[i] *= 2.0f;
    mForwardFFT->Transform(mWork, ZComplexBuffer{mFilterReal, mFilterImag});
}

void ZEQMatchBay::ResetAllEdits()
{
    mEdits->Zero();
    PublishEQ(false);
}

void ZEQMatchBay::UpdateEdit(float frequency, float gain, float q)
{
    mCurrentEdit->Zero();
    const float a = std::pow(10.0f, gain / 40.0f);
    const float w0 = float(2.0 * kPi) * frequency / SampleRate();
    const float alpha = std::sin(w0) * std::sinh(1.0f / (2.0f * q));
    const float b0 = 1 + alpha * a, b1 = -2 * std::cos(w0), b2 = 1 - alpha * a;
    const float a0 = 1 + alpha / a, a1 = -2 * std::cos(w0), a2 = 1 - alpha / a;
    const unsigned long k = mCurrentEdit->Count();
    float* edit = Data(mCurrentEdit);
    float omega = 0.0f;
    const float step = float(kPi) / float(k - 1);
    for (unsigned long i = 0; i < k; i++, omega += step)
    {
        const float c1 = std::cos(omega), c2 = std::cos(2 * omega), s1 = std::sin(omega), s2 = std::sin(2 * omega);
        const float nr = b0 + b1 * c1 + b2 * c2, ni = b1 * s1 + b2 * s2;
        const float dr = a0 + a1 * c1 + a2 * c2, di = a1 * s1 + a2 * s2;
        edit[i] = 10.0f * std::log10((nr * nr + ni * ni) / (dr * dr + di * di) + kTiny);
    }
    PublishEQ(true);
    mAutoGainPending = true;
}

void ZEQMatchBay::EndEdit()
{
    float* edits = Data(mEdits);
    const float* current = Data(mCurrentEdit);
    for (unsigned long i = 0; i < mEdits->Count(); i++)
        edits[i] += current[i];
    PublishEQ(false);
    mAutoGainPending = true;
}

// ---------------------------------------------------------------------------------------------------
// Messages

void ZEQMatchBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    if (!message->FindObject("elementid", id) || !mWork)
        return;
    if (id == mMode->ElementID())
    {
        const long mode = mMode->GetDiscrete();
        if (mode == 1)
        {
            RestartLearning();
            ResizeBufferElement(mSaveSpectrum, mSaveSpectrum->GetZBuffer()->Count(), kTiny);
            mSaveSpectrumSlot->Mark();
            ResizeBufferElement(mOutputSpectrum, mOutputSpectrum->GetZBuffer()->Count(), kTiny);
            mOutputSpectrumSlot->Mark();
            ResetAllEdits();
        }
        else if (mode == 2)
        {
            mAutoGainPending = true;
            if (mReferenceType->GetZBuffer()->MaxAbs() > 0.0f)
                ComputeFullMatchEQ();
            Smooth(mFullMatchEQ, mSmoothedEQ);
            Match(mSmoothedEQ, mMatchedEQ);
            PublishEQ(false);
        }
    }
    else if (id == mMatchingPercent->ElementID() || id == mSmoothingPercent->ElementID())
    {
        if (id == mSmoothingPercent->ElementID())
            Smooth(mFullMatchEQ, mSmoothedEQ);
        Match(mSmoothedEQ, mMatchedEQ);
        PublishEQ(false);
        mAutoGainPending = true;
    }
    else if (id == mOutputGain->ElementID())
        mOutputGainLinear = std::pow(10.0f, std::clamp(Finite(mOutputGain->GetZFloat(), 0.0f), -20.0f, 20.0f) / 20.0f);
    else if (id == mReferenceType->ElementID() || id == mLoadedEQ->ElementID())
    {
        if (id == mReferenceType->ElementID())
            ComputeFullMatchEQ();
        else
        {
            const float* loaded = Data(mLoadedEQ->GetZBuffer());
            float* full = Data(mFullMatchEQ);
            const unsigned long n = std::min(mLoadedEQ->GetZBuffer()->Count(), mFullMatchEQ->Count());
            for (unsigned long i = 0; i < n; i++)
                full[i] = Finite(loaded[i], 0.0f);
        }
        RunPipeline(false);
        mAutoGainPending = true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Processing

void ZEQMatchBay::Filter()
{
    mForwardFFT->Transform(mWork, ZComplexBuffer{mSpectrumReal, mSpectrumImag});
    float* re = Data(mSpectrumReal);
    float* im = Data(mSpectrumImag);
    const float* hr = Data(mFilterReal);
    const float* hi = Data(mFilterImag);
    for (unsigned long k = 0; k <= mMaxBuffer; k++)
    {
        const float r = re[k] * hr[k] - im[k] * hi[k];
        const float i = re[k] * hi[k] + im[k] * hr[k];
        re[k] = r;
        im[k] = i;
    }
    mInverseFFT->Transform(mWork, ZComplexBuffer{mSpectrumReal, mSpectrumImag});
}

// The gathered block, zero-padded to N, convolved with the M-tap kernel (2M - 1 samples, which the
// N-point transform holds) and overlap-added: the accumulator first drops the M samples that have
// left, so its first M samples are then the output of the next M frames.
void ZEQMatchBay::FilterBlock(unsigned long c, float gain)
{
    const unsigned long m = mMaxBuffer, n = 2 * m;
    float* work = Data(mWork);
    std::copy_n(Data(mGather[c]), m, work);
    std::fill(work + m, work + n, 0.0f);
    Filter();
    float* overlap = Data(mOverlap[c]);
    std::copy(overlap + m, overlap + n, overlap);
    std::fill(overlap + m, overlap + n, 0.0f);
    for (unsigned long i = 0; i < n; i++)
        overlap[i] += work[i] * gain;
}

void ZEQMatchBay::SoftClip(unsigned long channel, long frames)
{
    if (frames < 1)
        return;
    // Every time constant is in samples of the rate and the gain is updated at every sample, so the
    // output does not depend on how the samples arrive in passes.
    const float rate = SampleRate();
    const unsigned long ramp = (unsigned long)(rate * 0.0003f);
    const unsigned long hold = std::max(1ul, (unsigned long)(rate * 0.025f));
    const unsigned long release = std::max(1ul, (unsigned long)(rate * 0.025f));
    const float limit = std::sqrt(mClipThreshold);
    // A sample this close to 0.95 of full scale at the held gain (1 dB) keeps the gain held.
    const float holdMargin = 0.891251f;
    ClipState& s = mClip[channel];
    // The next output samples: the accumulator from the channel's place in its block.
    float* p = Data(mOverlap[channel]) + mFill[channel];
    for (long i = 0; i < frames; i++)
    {
        const float x = p[i];
        const float power = x * x;
        if (mClipThreshold < power)
        {
            const float target = 0.95f * limit / std::sqrt(power);
            if (target < s.floor)
            {
                // A new peak: the gain falls to it over the ramp, from wherever it is.
                s.floor = target;
                s.rampLeft = ramp;
                s.step = ramp > 0 ? (target - s.gain) / float(ramp) : 0.0f;
                if (ramp == 0)
                    s.gain = target;
            }
            if (target * holdMargin <= s.floor)
                s.holdLeft = hold;
        }
        if (s.rampLeft > 0)
        {
            s.gain += s.step;
            if (--s.rampLeft == 0)
                s.gain = s.floor;
        }
        else if (s.holdLeft > 0)
        {
            if (--s.holdLeft == 0)
                s.releaseStep = (1.0f - s.gain) / float(release);
        }
        else if (s.gain < 1.0f)
        {
            s.gain = std::min(1.0f, s.gain + s.releaseStep);
            s.floor = s.gain;
        }
        if (s.gain < 1.0f || mClipThreshold < power)
            p[i] = std::clamp(x * s.gain, -limit, limit);
    }
}

void ZEQMatchBay::LearnBlock(unsigned long c)
{
    const unsigned long m = mMaxBuffer, bins = m + 1;
    float* work = Data(mWork);
    std::copy_n(Data(mLearnBlock[c]), m, work);
    mAnalysisWindow->Window(mWork, mWork);
    std::fill(work + m, work + 2 * m, 0.0f);
    mForwardFFT->Transform(mWork, ZComplexBuffer{mSpectrumReal, mSpectrumImag});
    float* re = Data(mSpectrumReal);
    const float* im = Data(mSpectrumImag);
    const float count = mLearnCount[c] += 1.0f;
    float* learned = Data(mLearnedSpectra[c]);
    for (unsigned long k = 0; k < bins; k++)
    {
        const float power = re[k] * re[k] + im[k] * im[k];
        learned[k] = learned[k] * (count - 1.0f) / count + power / count;
    }
    // Once a long analysis exists it is what the channel has learned.
    if (mLongCount[c] == 0.0f)
        mLearnedNew = true;
}

// The newest mLongLength samples, oldest first, under the long window; each stored bin k (at k * rate
// / 2M) takes the mean power of the r = mLongLength / 2M fine bins of its band, kr - r/2 .. kr + r/2,
// the two edges at half weight.
void ZEQMatchBay::LearnLong(unsigned long c)
{
    const unsigned long length = mLongLength, half = length / 2, m = mMaxBuffer, bins = m + 1;
    const float* ring = Data(mLongHistory[c]);
    float* work = Data(mLongWork);
    const unsigned long oldest = mLongWrite[c];
    std::copy(ring + oldest, ring + length, work);
    std::copy(ring, ring + oldest, work + (length - oldest));
    mLongWindow->Window(mLongWork);
    mLongFFT->Transform(mLongWork, ZComplexBuffer{mLongReal, mLongImag});
    float* power = Data(mLongReal);
    const float* im = Data(mLongImag);
    for (unsigned long f = 0; f <= half; f++)
        power[f] = power[f] * power[f] + im[f] * im[f];
    // A band reaching below 0 Hz or above half the rate takes the mirror image of the bins there.
    auto at = [power, length, half](long f)
    {
        unsigned long g = (unsigned long)(f < 0 ? -f : f);
        return power[g > half ? length - g : g];
    };
    const long r = long(length / (2 * m)), edge = r / 2;
    const float count = mLongCount[c] += 1.0f;
    float* learned = Data(mLongSpectra[c]);
    for (unsigned long k = 0; k < bins; k++)
    {
        const long centre = long(k) * r;
        float sum = 0.5f * (at(centre - edge) + at(centre + edge));
        for (long f = centre - edge + 1; f < centre + edge; f++)
            sum += at(f);
        const float band = sum / float(r) * mLongScale;
        learned[k] = learned[k] * (count - 1.0f) / count + band / count;
    }
    mLearnedNew = true;
}

// Learning gathers whole blocks of M samples for the block analysis and keeps the newest mLongLength
// samples for the long one, which runs every quarter of its length once that many have been gathered.
void ZEQMatchBay::LearnSamples(unsigned long c, const float* samples, unsigned long count)
{
    const unsigned long m = mMaxBuffer, length = mLongLength, hop = length / 4;
    float* ring = Data(mLongHistory[c]);
    unsigned long taken = 0;
    while (taken < count)
    {
        const unsigned long room = std::min({m - mLearnFill[c], hop - mLongSinceHop[c], count - taken});
        const float* from = samples + taken;
        std::copy_n(from, room, Data(mLearnBlock[c]) + mLearnFill[c]);
        const unsigned long first = std::min(room, length - mLongWrite[c]);
        std::copy_n(from, first, ring + mLongWrite[c]);
        std::copy_n(from + first, room - first, ring);
        mLongWrite[c] = (mLongWrite[c] + room) % length;
        mLongGathered[c] = std::min(length, mLongGathered[c] + room);
        mLongSinceHop[c] += room;
        mLearnFill[c] += room;
        taken += room;
        if (mLearnFill[c] == m)
        {
            LearnBlock(c);
            mLearnFill[c] = 0;
        }
        if (mLongSinceHop[c] == hop)
        {
            mLongSinceHop[c] = 0;
            if (mLongGathered[c] == length)
                LearnLong(c);
        }
    }
}

void ZEQMatchBay::RestartLearning()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mLearnCount[c] = 0.0f;
        mLearnedSpectra[c]->Zero();
        mLearnFill[c] = 0;
        mLongCount[c] = 0.0f;
        mLongSpectra[c]->Zero();
        mLongGathered[c] = 0;
        mLongSinceHop[c] = 0;
        mLongWrite[c] = 0;
    }
}

void ZEQMatchBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (!mWork)
    {
        for (unsigned long c = 0; c < mNumChannels; c++)
            GetAudioExport(long(c))->SetReceivedFrames(frames);
        return;
    }
    const bool on = IsSwitchedOn(mOnPort);
    const long mode = mMode->GetDiscrete();
    mLearnedNew = false;

    // Make-up gain, computed once per pass for both channels; it scales each block as it is filtered.
    if (mode == 2 && on)
    {
        if (mGainComp->GetDiscrete() != 1)
            mAutoGain = 1.0f;
        else if (mAutoGainPending)
        {
            mAutoGain = CalculateAutoGain();
            mAutoGainPending = false;
        }
    }
    const float filterGain = (mGainComp->GetDiscrete() == 1 ? mAutoGain : 1.0f) * mOutputGainLinear;
    const bool clip = mSoftClip->GetDiscrete() == 1;
    const long now = on ? mode : 0;

    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* in = GetAudioImport(long(c));
        ZSignalPort* out = GetAudioExport(long(c));
        const unsigned long count = std::min({(unsigned long)frames, in->Buffer()->Count(), out->Buffer()->Count()});

        // A change between learning and filtering cross-fades over kBlockLength samples from here.
        const long before = mLastMode[c];
        if ((now == 1 || now == 2) && before != now && (before == 1 || before == 2))
        {
            mFadeFrom[c] = before;
            mFadeLeft[c] = kBlockLength;
        }
        else if (now != 1 && now != 2)
            mFadeLeft[c] = 0;
        if (now == 1 || now == 2)
            mLastMode[c] = now;

        const float* source = Data(in->Buffer());
        float* target = Data(out->Buffer());
        float* gathered = Data(mGather[c]);
        const float* overlap = Data(mOverlap[c]);
        const float* dry = Data(mDry);
        auto sample = [&](long which, unsigned long at, unsigned long i)
        { return which == 2 ? overlap[at] : (which == 1 ? dry[i] * mOutputGainLinear : dry[i]); };
        unsigned long done = 0;
        while (done < count)
        {
            // The input gathers into whole blocks; the output of the block gathered before leaves
            // meanwhile, sample for sample, so every pass size gives the same output.
            const unsigned long fill = mFill[c];
            const unsigned long chunk = std::min(count - done, kBlockLength - fill);
            for (unsigned long i = 0; i < chunk; i++)
                gathered[fill + i] = Finite(source[done + i], 0.0f);

            // The dry path: the input delayed by the latency.
            mDryDelay[c]->Write(mGather[c], chunk, fill);
            mDryDelay[c]->Read(mDry, mLatency, chunk);

            // The filtered path runs in every mode, so a switch never plays stale audio.
            if (clip)
                SoftClip(c, long(chunk));
            if (on && mode == 1)
                LearnSamples(c, gathered + fill, chunk);

            // What leaves: filtered, learning (the delayed input with the output gain) or dry.
            for (unsigned long i = 0; i < chunk; i++)
            {
                const float value = sample(now, fill + i, i);
                if (mFadeLeft[c] > 0)
                {
                    const float t = float(kBlockLength - mFadeLeft[c]) / float(kBlockLength - 1);
                    target[done + i] = sample(mFadeFrom[c], fill + i, i) * (1.0f - t) + value * t;
                    mFadeLeft[c]--;
                }
                else
                    target[done + i] = value;
            }
            done += chunk;
            mFill[c] = fill + chunk;
            if (mFill[c] == kBlockLength)
            {
                FilterBlock(c, filterGain);
                mFill[c] = 0;
            }
        }
        out->SetReceivedFrames(frames);
    }

    if (mLearnedNew)
    {
        float* save = Data(mSaveSpectrum->GetZBuffer());
        const unsigned long bins = std::min(mSaveSpectrum->GetZBuffer()->Count(), mMaxBuffer + 1);
        for (unsigned long k = 0; k < bins; k++)
        {
            float sum = 0.0f;
            for (unsigned long c = 0; c < mNumChannels; c++)
                sum += Data(mLongCount[c] > 0.0f ? mLongSpectra[c] : mLearnedSpectra[c])[k];
            save[k] = sum / float(mNumChannels);
        }
        mSaveSpectrumSlot->Mark();
    }
}

} // namespace orvel
