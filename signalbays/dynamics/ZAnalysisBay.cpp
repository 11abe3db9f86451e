/*
 * Copies each input channel to its output and measures the copy's source on the side, writing
 * spectra and input blocks into buffer elements that a notifier announces. Initialize sizes
 * everything from the element values, MaxBuffer and the sample rate; it must succeed before
 * Process runs. Process then feeds a per-channel history on each block while the bay is switched
 * on, and every hop-th block hands the newest window to Analyse, which turns it into decibels, a
 * smoothed curve and held peaks. A window change rebuilds the transform under the flag
 * mBufferRealloc, which the analysis also takes.
 */
#include "signalbays/dynamics/ZAnalysisBay.h"

#include "signalbays/dynamics/ZDynamicsSupport.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZSignalWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace orvel
{

namespace
{

// In decibels of power, so -120 stands for a power of 1e-12. It is both the lower bound of the
// spectrum elements and the value of an empty bin.
const float kFloor = -120.0f;
const float kPeakHoldSeconds = 3.0f;

// Checks while the count is still signed: a negative number converted first would become a huge
// unsigned one.
unsigned long CheckedAnalysisChannels(long channels)
{
    if (channels < 1 || channels > 2)
        ZTHROW(-1, "Analysis bay does not support that many channels.");
    return static_cast<unsigned long>(channels);
}

// Fills a buffer element in place; with a slot, its watchers hear of it at the next delivery.
void Fill(const boost::shared_ptr<ZElement>& element, float value, ZElementNotifier::Slot* slot)
{
    // Writes straight into the element's own buffer, so nothing is announced by the write itself;
    // a null slot leaves that to whoever marks the element later.
    ZBuffer* own = element->GetZBuffer();
    std::fill_n(own->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), own->Count(), value);
    if (slot)
        slot->Mark();
}

} // namespace

ZAnalysisBay::ZAnalysisBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSignalBay(xml, looper)
{
    // An absent attribute becomes -1 and is refused like any other bad count, before any port or
    // element exists.
    mNumChannels =
        CheckedAnalysisChannels(xml->HasAttr("numchannels") ? long(xml->GetInt32("numchannels")) : -1);
    // Construct has to come before CreateElements, which takes the length of the spectrum elements
    // from mMaxFFTSize.
    Construct();
    CreatePorts();
    CreateElements();
}

ZAnalysisBay::ZAnalysisBay(const char* name, unsigned long numChannels) : ZSignalBay(name)
{
    mNumChannels = CheckedAnalysisChannels(long(numChannels));
    Construct();
    CreatePorts();
    CreateElements();
}

// As with the other dynamics bays, a copy of an initialised bay takes no defaults at its own first
// initialisation, so settings loaded into it before then stay.
ZAnalysisBay::ZAnalysisBay(const ZAnalysisBay& source)
    : ZSignalBay(source), mNumChannels(source.mNumChannels), mDefaultsDone(source.mDefaultsDone)
{
    // The ports come with the base copy, so only the pointer to "On" is looked up again, by name.
    // The elements are made anew, and the transform and histories stay null until Initialize.
    Construct();
    mOnPort = FindImport(this, "On");
    CreateElements();
}

void ZAnalysisBay::Construct()
{
    // With the longest window of 19200 samples the logarithm is about 14.2, rounded up to 15, and
    // 2 << 15 gives 65536. The largest transform in use is 32768, so the elements sized from this
    // have room to spare.
    mMaxFFTSize = 2ul << (unsigned long)std::ceil(std::log10(double(kWindowLengthMax)) / std::log10(2.0));
}

ZBay* ZAnalysisBay::CloneBay() const
{
    return new ZAnalysisBay(*this);
}

ZAnalysisBay::~ZAnalysisBay()
{
    delete mGain;
    delete mFFT;
    delete mWindow;
    for (ZDelayBuffer* history : mHistory)
        delete history;
    for (ZBuffer* buffer : {mFFTBuffer, mSpectrumReal, mSpectrumImag, mWindowBuffer, mScrub})
        delete buffer;
    // Elements keep this bay as a target, and the document's element can outlive it, so the
    // registrations must end here.
    DetachFromElements();
}

void ZAnalysisBay::CreatePorts()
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

void ZAnalysisBay::CreateElements()
{
    // 65536 / 2 + 1 = 32769 bins, allocated once. A window change then alters only how many
    // leading bins are written, never the size of a buffer that watchers may hold.
    const unsigned long bins = mMaxFFTSize / 2 + 1;
    mWindowDurationElement = MakeFloatElement(this, "WindowDuration", 10.0f, 100.0f, 50.0f);
    mWindowDurationElement->AddTarget(this);
    mSmoothTimeConstantElement = MakeFloatElement(this, "SmoothTimeConstant", 10.0f, 100.0f, 50.0f);
    mSmoothTimeConstantElement->AddTarget(this);
    // The bay does not follow this element as a target; Process reads its value on each block
    // where an analysis is due.
    mAnalysisMode = MakeChoiceElement(this, "AnalysisMode", {"Bypass", "On"}, 1);
    const char* names[4][2] = {{"MagSpectrumLeft", "MagSpectrumRight"},
                               {"PeakMagSpectrumLeft", "PeakMagSpectrumRight"},
                               {"RMSMagSpectrumLeft", "RMSMagSpectrumRight"},
                               {"SignalLeft", "SignalRight"}};
    // The first three kinds are spectra in decibels; the fourth holds samples, so it gets its own
    // length and range below. Both sides are made even for a mono bay.
    boost::shared_ptr<ZElement>* members[4] = {mMagSpectrum, mPeakMagSpectrum, mRMSMagSpectrum, mSignal};
    for (int kind = 0; kind < 3; kind++)
        for (int side = 0; side < 2; side++)
            members[kind][side] = MakeBufferElement(this, names[kind][side], bins, kFloor, 0.0f, kFloor);
    for (int side = 0; side < 2; side++)
        mSignal[side] = MakeBufferElement(this, names[3][side], MaxBuffer(), -1.0f, 1.0f, 0.0f);
    mNotifier = std::make_unique<ZElementNotifier>();
    for (int side = 0; side < 2; side++)
    {
        mMagSlot[side] = mNotifier->Watch(mMagSpectrum[side]);
        mPeakMagSlot[side] = mNotifier->Watch(mPeakMagSpectrum[side]);
        mRMSMagSlot[side] = mNotifier->Watch(mRMSMagSpectrum[side]);
        mSignalSlot[side] = mNotifier->Watch(mSignal[side]);
    }
    mSpectrumLengthElement = MakeFloatElement(this, "SpectrumLength", 0.0f, float(bins), 257.0f);
    mSpectrumLengthElement->AddTarget(this);
}

void ZAnalysisBay::DetachFromElements()
{
    // The resolution element is null until a document supplies one, hence the test before each
    // removal.
    for (auto* element : {&mWindowDurationElement, &mSmoothTimeConstantElement, &mSpectrumLengthElement,
                          &mProcessingResolutionElement})
        if (*element)
            (*element)->RemoveTarget(this);
}

boost::shared_ptr<ZXMLElement> ZAnalysisBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZAnalysisBayClass");
    element->AddInt32("numchannels", int32_t(mNumChannels));
    return element;
}

void ZAnalysisBay::SetDefaults()
{
    mAnalysisMode->SetDiscrete(1, false, nullptr);
    mAnalysisMode->SetDiscreteDefault(1);
}

void ZAnalysisBay::DocumentSet()
{
    // Having no document is an ordinary state here: the exception is swallowed, found stays null,
    // and the resolution falls back to 0, an analysis on every block.
    boost::shared_ptr<ZElement> found;
    ZDocument* document = nullptr;
    try
    {
        document = Document();
    }
    catch (const ZException&)
    {
        document = nullptr;
    }
    if (document)
        document->GetElement(ZString("ProcessingResolution"), found);
    // A repeated call that finds the same element must not register the bay a second time.
    if (found != mProcessingResolutionElement)
    {
        // One registration at a time, so the destructor's single removal leaves none behind.
        if (mProcessingResolutionElement)
            mProcessingResolutionElement->RemoveTarget(this);
        mProcessingResolutionElement = found;
        if (found)
            found->AddTarget(this);
    }
    mProcessingResolution = found ? found->GetDiscrete() : 0;
}

void ZAnalysisBay::AllocFFTBuffers(float windowDuration, float sampleRate)
{
    // Clamping would let NaN through, and converting that to an integer length is undefined. The
    // negated rate test below catches NaN as well as zero and negative rates.
    if (!std::isfinite(windowDuration))
        windowDuration = 50.0f;
    windowDuration = std::clamp(windowDuration, 10.0f, 100.0f);
    if (!(sampleRate > 0.0f))
        sampleRate = 44100.0f;
    mWindowDuration = windowDuration;
    // The window never outgrows the history nor the spectrum elements.
    mWindowLength = std::clamp((unsigned long)(windowDuration * 0.001f * sampleRate), 4ul, kWindowLengthMax);
    // For example, 50 ms at 44100 Hz is 2205 samples: order 12, a transform of 4096 and 2049 bins.
    mFFTOrder = (unsigned long)std::ceil(std::log10(double(mWindowLength)) / std::log10(2.0));
    mFFTSize = 1ul << mFFTOrder;
    mSpectrumLength = mFFTSize / 2 + 1;
    mSpectrumLengthElement->SetZFloat(float(mSpectrumLength), false, nullptr);
    // Each pointer is cleared between delete and creation, so if the creation throws, the
    // destructor does not delete the old object again.
    delete mFFT;
    mFFT = nullptr;
    mFFT = ZFourierTransform::Create(mFFTOrder, zfftForward, zfftReal);
    delete mWindow;
    mWindow = nullptr;
    mWindow = ZSignalWindow::Create(mWindowLength, ZSignalWindow::kKaiser, 90.0f);
    // Dividing by the window's sum keeps a tone's level independent of the window length, and the
    // 2 makes up for the half of a real signal's spectrum that is not kept. A zero sum falls back
    // to 1 rather than dividing by it.
    const float sum = mWindow->GetWindowSum();
    mMagnitudeScale = sum != 0.0f ? 2.0f * float(mFFTSize) / sum : 1.0f;
    for (ZBuffer** buffer : {&mWindowBuffer, &mFFTBuffer, &mSpectrumReal, &mSpectrumImag})
    {
        delete *buffer;
        *buffer = nullptr;
    }
    mWindowBuffer = new ZBuffer(mWindowLength, "ZBuffer");
    mFFTBuffer = new ZBuffer(mFFTSize, "ZBuffer");
    mSpectrumReal = new ZBuffer(mSpectrumLength, "ZBuffer");
    mSpectrumImag = new ZBuffer(mSpectrumLength, "ZBuffer");
    // The ages need one entry per bin in use, and start over because bin k now stands for another
    // frequency.
    for (auto& hold : mPeakHoldTime)
        hold.assign(mSpectrumLength, 0.0f);
}

bool ZAnalysisBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    if (!mGain)
        mGain = ZGain::Create(false);
    // The elements carry the settings across every initialisation: a host resume keeps them.
    mSmoothTimeConstant = mSmoothTimeConstantElement->GetZFloat();
    const float duration = mWindowDurationElement->GetZFloat();
    // The second test catches a new sample rate with an unchanged duration: 50 ms is 2205 samples
    // at 44100 Hz but 2400 at 48000 Hz.
    if (!mFFT || duration != mWindowDuration ||
        mWindowLength != std::clamp((unsigned long)(std::clamp(duration, 10.0f, 100.0f) * 0.001f * SampleRate()),
                                    4ul, kWindowLengthMax))
        AllocFFTBuffers(duration, SampleRate());
    // The history is the longest window rounded up to whole blocks: with m = 512, 19200 / 512 =
    // 37.5 becomes 38 blocks, or 19456 samples. Any later window therefore fits without a new
    // allocation.
    const unsigned long m = MaxBuffer();
    mHistoryLength = m * (unsigned long)std::ceil(float(kWindowLengthMax) / float(m));
    for (unsigned long c = 0; c < mNumChannels; c++)
        if (!mHistory[c])
            mHistory[c] = ZDelayBuffer::Create(mHistoryLength);
    if (!mScrub || mScrub->Count() != m)
    {
        delete mScrub;
        mScrub = nullptr;
        mScrub = new ZBuffer(m, "ZBuffer");
    }
    // Both signal elements are created and resized together, so the first one's length speaks for
    // both.
    if (mSignal[0]->GetZBuffer()->Count() != m)
        for (auto& signal : mSignal)
            ResizeBufferElement(signal, m, 0.0f);
    SetLatency(0);
    mProcessingResolution = mProcessingResolutionElement ? mProcessingResolutionElement->GetDiscrete() : 0;
    if (!mDefaultsDone)
    {
        mDefaultsDone = true;
        SetDefaults();
    }
    // Comes last, since it clears the buffers made above and marks the elements for announcement.
    Reset();
    return true;
}

void ZAnalysisBay::SampleRateAdjusted()
{
    // Before the first Initialize there is nothing to rebuild, and Initialize will use the new
    // rate anyway.
    if (!mFFT)
        return;
    AllocFFTBuffers(mWindowDuration, SampleRate());
    Reset();
}

void ZAnalysisBay::MaxBufferAdjusted()
{
    const unsigned long m = MaxBuffer();
    mHistoryLength = m * (unsigned long)std::ceil(float(kWindowLengthMax) / float(m));
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        // Replaced even if the rounded length is unchanged, so the audio gathered so far is lost
        // and the windows refill from silence.
        delete mHistory[c];
        mHistory[c] = nullptr;
        mHistory[c] = ZDelayBuffer::Create(mHistoryLength);
    }
    Reset();
}

void ZAnalysisBay::Reset()
{
    // Counting restarts, so the next analysis comes a full hop after the reset. The null tests
    // below let this run before Initialize has made the buffers.
    mBlockCount = 0;
    for (auto& hold : mPeakHoldTime)
        std::fill(hold.begin(), hold.end(), 0.0f);
    for (ZBuffer* buffer : {mFFTBuffer, mSpectrumReal, mSpectrumImag, mWindowBuffer})
        if (buffer)
            buffer->Zero();
    for (unsigned long c = 0; c < mNumChannels; c++)
        if (mHistory[c])
            mHistory[c]->Reset();
    for (int side = 0; side < 2; side++)
    {
        Fill(mMagSpectrum[side], kFloor, mMagSlot[side]);
        Fill(mPeakMagSpectrum[side], kFloor, mPeakMagSlot[side]);
        Fill(mRMSMagSpectrum[side], kFloor, mRMSMagSlot[side]);
        Fill(mSignal[side], 0.0f, mSignalSlot[side]);
    }
    ZSignalBay::Reset();
}

void ZAnalysisBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Element changes are dealt with here alone and are not passed to the base; one without an
    // element id is dropped.
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    if (!message->FindObject("elementid", id))
        return;
    if (id == mWindowDurationElement->ElementID())
    {
        // Initialize reads the duration from the element itself, so a change before then needs no
        // work.
        if (!mFFT)
            return;
        // Acquiring here and releasing below makes an analysis that gets the flag see the whole
        // set of new buffers, never a mix of old and new lengths.
        while (mBufferRealloc.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
        AllocFFTBuffers(mWindowDurationElement->GetZFloat(), SampleRate());
        // Peaks and averages belong to the old bin spacing and would otherwise blend into the new
        // one. They are not marked here; Process marks them at its next due block.
        for (auto* pair : {mPeakMagSpectrum, mRMSMagSpectrum})
            for (int side = 0; side < 2; side++)
                Fill(pair[side], kFloor, nullptr);
        mBufferRealloc.clear(std::memory_order_release);
    }
    else if (id == mSmoothTimeConstantElement->ElementID())
        mSmoothTimeConstant = mSmoothTimeConstantElement->GetZFloat();
    else if (mProcessingResolutionElement && id == mProcessingResolutionElement->ElementID())
        mProcessingResolution = mProcessingResolutionElement->GetDiscrete();
}

void ZAnalysisBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    const float rate = SampleRate();
    const unsigned long m = MaxBuffer();
    if (frames > m)
        frames = m;
    const float dt = float(frames) / rate;
    const bool on = IsSwitchedOn(mOnPort);

    // The hop is counted in blocks of m: 1 for resolution 0, half a window for 1, a whole window
    // for 2. A window of 2205 with m = 512 gives 1, 2 and 4; a window shorter than a block divides
    // to 0 and is raised to 1.
    unsigned long hop = 1;
    if (mProcessingResolution == 1)
        hop = (mWindowLength / 2) / m;
    else if (mProcessingResolution == 2)
        hop = mWindowLength / m;
    if (hop == 0)
        hop = 1;
    const float tau = mSmoothTimeConstant;
    // The weight of the old average falls to a quarter over one time constant, however long the
    // hop. With 50 ms at 44100 Hz and a hop of 1024 samples, q is 0.464 and the factor about 0.53.
    // A zero, negative or non-finite constant gives 0, so the average simply follows the
    // magnitude.
    if (std::isfinite(tau) && tau > 0.0f)
    {
        const float t = tau * 0.001f;
        const float d = rate * t;
        const float q = float(hop * m) / d;
        mSmoothingFactor = float(std::pow(0.25, double(q)));
    }
    else
        mSmoothingFactor = 0.0f;
    // Counted once per block, not per channel, so both channels are analysed on the same block.
    // The comparison is >= because the hop can shrink below a count already reached.
    const bool due = ++mBlockCount >= hop;
    if (due)
        mBlockCount = 0;

    // The blocks, one per channel the bay has (a mono bay has no second input to show), as the
    // analysis reads them: a sample that is not finite shows as 0, and so does a denormal one.
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZBuffer* shown = mSignal[c]->GetZBuffer();
        CopyFinite(GetAudioImport(long(c))->Buffer(), shown, frames);
        float* x = shown->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long i = 0; i < shown->Count(); i++)
            if (std::fabs(x[i]) < std::numeric_limits<float>::min())
                x[i] = 0.0f;
        mSignalSlot[c]->Mark();
    }

    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* in = GetAudioImport(long(c));
        ZSignalPort* out = GetAudioExport(long(c));
        // The output takes the input as it came; only the copy that goes into the history has its
        // non-finite samples replaced.
        out->Buffer()->Copy(in->Buffer());
        if (on && mHistory[c])
        {
            CopyFinite(in->Buffer(), mScrub, frames);
            mHistory[c]->Write(mScrub, frames);
            // The history above is written on every block, due or not, so that a window has no
            // gaps. Taking the flag must stay the last condition: if a later one failed, the flag
            // would remain set and block all further analyses.
            if (due && mAnalysisMode->GetDiscrete() == 1 && !mBufferRealloc.test_and_set(std::memory_order_acquire))
            {
                Analyse(c, dt);
                mBufferRealloc.clear(std::memory_order_release);
            }
        }
        out->SetReceivedFrames(frames);
    }
    // From here on the marks do not depend on whether an analysis ran, so spectra emptied by a
    // window change are announced too.
    if (!due)
        return;
    for (int side = 0; side < 2; side++)
    {
        mMagSlot[side]->Mark();
        mRMSMagSlot[side]->Mark();
        mPeakMagSlot[side]->Mark();
    }
}

// Works in place on mSpectrumReal: real parts, then power, then decibels. The caller must hold
// mBufferRealloc, as the lengths and buffers have to match throughout.
void ZAnalysisBay::Analyse(unsigned long c, float dt)
{
    mHistory[c]->Read(mWindowBuffer, 0, mWindowLength);
    mWindow->Window(mWindowBuffer);
    // The window's frames, then zeros to the transform's length (only those past the window are
    // cleared: the rest is written over at once).
    float* fft = mFFTBuffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    std::copy_n(mWindowBuffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), mWindowLength, fft);
    std::fill(fft + mWindowLength, fft + mFFTSize, 0.0f);
    mFFT->Transform(mFFTBuffer, ZComplexBuffer{mSpectrumReal, mSpectrumImag});
    // Squares the real part, then adds the squared imaginary part to it, leaving the power of each
    // bin. The scale is an amplitude factor, so it is applied squared.
    mGain->Gain(mSpectrumReal, mSpectrumReal);
    mGain->Mix(mSpectrumImag, mSpectrumImag, mSpectrumReal);
    mGain->Gain(mSpectrumReal, mMagnitudeScale * mMagnitudeScale);
    float* re = mSpectrumReal->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    // Each bin's power in decibels, down to the floor: 10 log10 p as (10 log10 2) log2 p, which the
    // library computes in about half the time of log10 (the conversion was nearly half of the bay's
    // time), and within a few units of the last place of the same value.
    const float threshold = std::pow(10.0f, kFloor / 10.0f);
    constexpr float kDecibelsPerOctave = 3.0102999566398120f; // 10 log10 2
    // A power past the largest float (input far above full scale) shows as that float's level, so
    // the read-outs stay finite.
    const float ceiling = kDecibelsPerOctave * std::log2(std::numeric_limits<float>::max());
    // A power of 0.25 gives log2 = -2 and so about -6.02 dB. NaN fails the first comparison and
    // lands on the floor; infinity fails the second and gets the ceiling.
    for (unsigned long k = 0; k < mSpectrumLength; k++)
        re[k] = re[k] > threshold ? (re[k] <= std::numeric_limits<float>::max()
                                         ? kDecibelsPerOctave * std::log2(re[k])
                                         : ceiling)
                                  : kFloor;
    // Bin 0 has no mirrored half, so the doubling in mMagnitudeScale raised it by about 6 dB,
    // which is taken off again.
    re[0] -= 6.0f;

    float* mag = mMagSpectrum[c]->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* rms = mRMSMagSpectrum[c]->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* peak = mPeakMagSpectrum[c]->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* held = mPeakHoldTime[c].data();
    // The average is taken over decibels, not power: with a = 0.5, an old value of -60 and a new
    // one of -40 give -50.
    const float a = mSmoothingFactor;
    for (unsigned long k = 0; k < mSpectrumLength; k++)
    {
        mag[k] = re[k];
        rms[k] = a * rms[k] + (1.0f - a) * mag[k];
        held[k] += dt;
        if (held[k] > kPeakHoldSeconds)
            peak[k] = kFloor;
        // Runs after the expiry test, so an expired peak drops to the floor and takes the current
        // level in the same pass. A bin at the floor is not above it, so its age keeps growing
        // until a signal returns.
        if (mag[k] > peak[k])
        {
            peak[k] = mag[k];
            held[k] = 0.0f;
        }
    }
}

} // namespace orvel
