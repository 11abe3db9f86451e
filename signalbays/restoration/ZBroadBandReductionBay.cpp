/*
 * Splits each channel's input into overlapping segments, passes them through a spectral expander
 * with a threshold and a reduction per bin, and adds the segments back together. Initialize makes
 * the processing chain, sets the latency and primes each output with one hop of silence, so it has
 * to run before Process. Process gathers any pass size into fixed hops and gives each to
 * ProcessHop, which analyses noise, bypasses or expands. A finished analysis becomes the threshold
 * profile in the element routed to the channel's Thresholds port, then the mode turns on.
 * Read-outs and mode changes made during a pass are announced through a notifier.
 */
#include "signalbays/restoration/ZBroadBandReductionBay.h"

#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZBufferSizeConverter.h"
#include "zdsp/common/ZFastWindowedOverlapAdd.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZSpectralExpander.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvel
{

namespace
{

const char* const kNoiseReductionChannelError = "Noise Reduction does not support that many channels.";
// The expander's floor table covers reductions below 90 dB.
const float kMaxReduction = 89.0f;

} // namespace

// The channel count is checked in the initialiser list, before any port is made, because the
// per-channel arrays are indexed up to it. Construction makes ports and elements only; the
// transforms, expanders and buffers wait for Initialize.
ZBroadBandReductionBay::ZBroadBandReductionBay(const char* name, unsigned long channels)
    : ZSignalBay(name),
      mNumChannels(CheckRestorationChannels(long(channels), kMaxChannels, kNoiseReductionChannelError))
{
    CreatePorts();
    CreateElements();
}

ZBroadBandReductionBay::ZBroadBandReductionBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper),
      mNumChannels(ReadRestorationChannels(xml, kMaxChannels, kNoiseReductionChannelError))
{
    CreatePorts();
    CreateElements();
}

// The port pointers are looked up among this bay's own ports, by name and channel index, instead
// of being taken from the other bay, whose ports they would still point to. CreateElements gives
// the new bay its own elements, and none of the other's processing state or analysis progress is
// carried over, so the clone needs its own Initialize.
ZBroadBandReductionBay::ZBroadBandReductionBay(const ZBroadBandReductionBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels)
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        mThresholdsPorts[c] = FindImport(this, "Thresholds", long(c));
    mReductionsPort = FindImport(this, "Reductions");
    mOnPort = FindImport(this, "On");
    mOnPort->SetRange(0.0f, 1.0f);
    CreateElements();
}

ZBroadBandReductionBay::~ZBroadBandReductionBay()
{
    DetachFromElements();
}

void ZBroadBandReductionBay::CreatePorts()
{
    // The order of creation sets the indices: Process asks for audio port c, and the copy
    // constructor looks for the c-th import named "Thresholds".
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mThresholdsPorts[c] = new ZSignalPort("Thresholds", kBufferPort);
        mThresholdsPorts[c]->SetRange(0.0f, 1.0f);
        AddImport(mThresholdsPorts[c]);
    }
    mReductionsPort = new ZSignalPort("Reductions", kBufferPort);
    // Process does not rely on this range: it clamps each reduction it reads to 0 ..
    // kMaxReduction.
    mReductionsPort->SetRange(0.0f, 40.0f);
    AddImport(mReductionsPort);
    mOnPort = AddControlImport(this, "On", 0.0f, 1.0f);
}

void ZBroadBandReductionBay::CreateElements()
{
    mAttackElement = MakeFloatElement(this, "BroadBandAttack", 5.0f, 150.0f, 50.0f, this, true, true,
                                      {"Broadband Attack", "BrodbndAtck", "BbAk"});
    mAttackTiltElement = MakeFloatElement(this, "BBAttackTilt", 1.0f, 4.0f, 1.0f, this, true, true,
                                          {"Broadband Attack Tilt", "BrodbndAtckTl", "BbAT"});
    mReleaseElement = MakeFloatElement(this, "BroadBandRelease", 5.0f, 150.0f, 20.0f, this, true, true,
                                       {"Broadband Release", "BrodbndRls", "BbRl"});
    mReleaseTiltElement = MakeFloatElement(this, "BBReleaseTilt", 1.0f, 4.0f, 1.0f, this, true, true,
                                           {"Broadband Release Tilt", "BrodbndRlsTlt", "BbRT"});
    // Unlike the elements around it, the mode has no target: ProcessHop reads it afresh at every
    // hop, so no message is needed and DetachFromElements leaves it out.
    mModeElement = MakeDiscreteElement(this, "BroadBandMode", {"Bypass", "On"}, 1, true, nullptr, true, true,
                                       {"Broadband Mode", "BrodbndMod", "BbMd"});
    mAnalyzeElement = MakeDiscreteElement(this, "BroadBandAnalyze", {"off", "on"}, 0, true, this, false, true,
                                          {"Broadband Analyze", "BrodbndAnlyz", "BbAz"});
    mContinuousAnalyzeElement =
        MakeDiscreteElement(this, "BroadBandContinuousAnalyze", {"off", "on"}, 0, true, this, false, true,
                            {"Broadband Continuous Analyze", "BrodbndContnusAnlyz", "BbCA"});
    // Holds kBins values because Process writes that many mean powers straight into its buffer. It
    // is a read-out, so it is neither archived nor exposed.
    boost::shared_ptr<ZElement> spectrum(new ZElement("BroadBandSpectrumPower", ZBUFFER, Looper(), kBins));
    spectrum->SetZBufferRange(0.0f, 1.0f);
    spectrum->GetZBuffer()->Zero();
    spectrum->SetZBuffer(spectrum->GetZBuffer(), false, nullptr);
    spectrum->SetArchivable(false);
    spectrum->SetExposed(false);
    AddChildElement(spectrum);
    mSpectrumPowerElement = spectrum;
    mNotifier = std::make_unique<ZElementNotifier>();
    mSpectrumPowerSlot = mNotifier->Watch(mSpectrumPowerElement);
    mAnalyzeSlot = mNotifier->Watch(mAnalyzeElement);
    mModeSlot = mNotifier->Watch(mModeElement);
}

// Elements are shared and may outlive the bay, so each one created with this bay as its target
// must drop it before the bay goes. An element newly given the bay as target in CreateElements
// needs a line here too.
void ZBroadBandReductionBay::DetachFromElements()
{
    RemoveTarget(mAttackElement);
    RemoveTarget(mAttackTiltElement);
    RemoveTarget(mReleaseElement);
    RemoveTarget(mReleaseTiltElement);
    RemoveTarget(mAnalyzeElement);
    RemoveTarget(mContinuousAnalyzeElement);
}

boost::shared_ptr<ZXMLElement> ZBroadBandReductionBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    xml->AddAttr("class", "ZBroadBandReductionBayClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

ZBay* ZBroadBandReductionBay::CloneBay() const
{
    return new ZBroadBandReductionBay(*this);
}

// Hands the four time elements to every expander that exists. Before Initialize there are none and
// the call does nothing; no setting is lost, since Initialize calls it again once they are made.
void ZBroadBandReductionBay::ApplyTimes()
{
    auto bounded = [](const boost::shared_ptr<ZElement>& e, float lo, float hi, float fallback)
    {
        const float v = e->GetZFloat();
        // The finite test has to come first, because std::clamp returns a NaN unchanged. NaN and
        // infinity take the fallback, while a finite value out of range takes the nearer end.
        return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    const float attack = bounded(mAttackElement, 5.0f, 150.0f, 50.0f);
    const float attackTilt = bounded(mAttackTiltElement, 1.0f, 4.0f, 1.0f);
    const float release = bounded(mReleaseElement, 5.0f, 150.0f, 20.0f);
    const float releaseTilt = bounded(mReleaseTiltElement, 1.0f, 4.0f, 1.0f);
    for (unsigned long c = 0; c < mNumChannels; c++)
        if (mExpander[c])
        {
            // The tilt divides the time to give the second value: an attack of 50 with a tilt of 2
            // passes 50 and 25, and a tilt of 1 passes 50 twice. A tilt is at least 1 here, so the
            // division is by a nonzero number and the second time is never the longer.
            mExpander[c]->SetAttack(attack, attack / attackTilt);
            mExpander[c]->SetRelease(release, release / releaseTilt);
        }
}

// Element changes end here and do not go on to the base class. Only the four time elements need
// action; the two analyse switches also report here, but ProcessHop and Process poll them.
void ZBroadBandReductionBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    if (!ChangedElementId(message, id))
        return;
    if (IsElement(id, mAttackElement) || IsElement(id, mAttackTiltElement) || IsElement(id, mReleaseElement) ||
        IsElement(id, mReleaseTiltElement))
        ApplyTimes();
}

void ZBroadBandReductionBay::SampleRateAdjusted()
{
    // The rate goes in before the times, so that each expander receives its times with the new
    // rate already in force.
    for (unsigned long c = 0; c < mNumChannels; c++)
        if (mExpander[c])
            mExpander[c]->SetSamplingRate(SampleRate());
    ApplyTimes();
}

// Needs mHop, so it must not run before Initialize has read the hop length from the overlap-add.
// New converters lack the starting hop of silence, so a Reset has to follow before the next pass.
void ZBroadBandReductionBay::MakeConverters()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mInputConverter[c].reset(ZBufferSizeConverter::Create(MaxBuffer(), mHop));
        // Output block 1: a pass takes exactly its frames, however few; the ring holds a hop more than
        // the largest pass.
        mOutputConverter[c].reset(ZBufferSizeConverter::Create(MaxBuffer() + mHop, 1));
    }
    mClean.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
}

void ZBroadBandReductionBay::MaxBufferAdjusted()
{
    // The hop buffer exists only once Initialize has run, which also means mHop is known. Before
    // that there is nothing to resize, and Initialize will use the new size.
    if (mHopBuffer)
    {
        MakeConverters();
        Reset();
    }
}

void ZBroadBandReductionBay::SetDefaults()
{
    // The threshold and reduction curves live in elements of the container, not of this bay, so
    // they are found by name. One that is absent or is not a buffer is skipped.
    if (auto reductions = FindContainerElement(this, "BroadBandReductions"); reductions &&
                                                                             reductions->Type() == ZBUFFER)
    {
        ZBuffer* buffer = reductions->GetZBuffer();
        std::fill(Data(buffer), Data(buffer) + buffer->Count(), 15.0f);
        reductions->SetZBuffer(buffer, false, nullptr);
    }
    // About 2.5e-10, or -96 dB as a power. CreateNoiseProfile writes powers into the threshold
    // elements too, so the default is in the same unit.
    const float floor = float(std::pow(10.0, double(-9.6f)));
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        char name[32];
        std::snprintf(name, sizeof name, "BroadBandThresholds%ld", long(c));
        auto thresholds = FindContainerElement(this, name);
        if (thresholds && thresholds->Type() == ZBUFFER)
        {
            ZBuffer* buffer = thresholds->GetZBuffer();
            std::fill(Data(buffer), Data(buffer) + buffer->Count(), floor);
            thresholds->SetZBuffer(buffer, false, nullptr);
        }
    }
    SetFloatAndDefault(mAttackElement, 50.0f);
    SetFloatAndDefault(mAttackTiltElement, 1.0f);
    SetFloatAndDefault(mReleaseElement, 20.0f);
    SetFloatAndDefault(mReleaseTiltElement, 1.0f);
    SetDiscreteAndDefault(mModeElement, 0);
    ApplyTimes();
}

// May run again: objects that already exist are kept, and only what depends on the maximum pass
// size is remade. If the base class fails, nothing is made and the bay stays unready.
bool ZBroadBandReductionBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    if (!mForwardFFT)
        mForwardFFT.reset(ZFourierTransform::Create(10, zfftForward, zfftReal));
    if (!mInverseFFT)
        mInverseFFT.reset(ZFourierTransform::Create(10, zfftInverse, zfftReal));
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        if (!mOverlapAdd[c])
            mOverlapAdd[c].reset(ZFastWindowedOverlapAdd::Create(kSegment, 4, 1, 120.0f));
        if (!mExpander[c])
            mExpander[c].reset(ZSpectralExpander::Create(kBins, SampleRate()));
        if (!mNoiseAccumulator[c])
            mNoiseAccumulator[c].reset(new ZBuffer(kBins, "ZBuffer"));
        if (!mThresholds[c])
            mThresholds[c].reset(new ZBuffer(kBins, "ZBuffer"));
    }
    // The hop length comes from the overlap-add, so this must stay after the loop above and before
    // the converters and the hop buffer, which are sized by it.
    mHop = mOverlapAdd[0]->InputBufferLength();
    if (!mInputConverter[0] || !mClean || mClean->Count() != MaxBuffer())
        MakeConverters();
    if (!mHopBuffer)
        mHopBuffer.reset(new ZBuffer(mHop, "ZBuffer"));
    if (!mSegmentBuffer)
        mSegmentBuffer.reset(new ZBuffer(kSegment, "ZBuffer"));
    if (!mReal)
        mReal.reset(new ZBuffer(kBins, "ZBuffer"));
    if (!mImaginary)
        mImaginary.reset(new ZBuffer(kBins, "ZBuffer"));
    if (!mReductions)
        mReductions.reset(new ZBuffer(kBins, "ZBuffer"));
    if (!mSpectrumSum)
        mSpectrumSum.reset(new ZBuffer(kBins, "ZBuffer"));
    // The added hop is the silence that ResetChannel queues ahead of the output. The two must
    // change together, or the reported latency no longer matches the audio.
    SetLatency(mOverlapAdd[0]->Delay() + mHop);
    WatchThresholdElements();
    // Defaults are written at the first initialisation only, so a later one keeps the current
    // settings and curves.
    if (!mDefaultsWritten)
    {
        mDefaultsWritten = true;
        SetDefaults();
    }
    ApplyTimes();
    // Comes last because it primes the output converters, which needs both them and the hop
    // buffer.
    Reset();
    return true;
}

// Puts one channel's chain back to its start and abandons an analysis in progress. The null tests
// let Reset run before Initialize. The shared hop buffer is overwritten, so this must not be
// called while a hop is being processed.
void ZBroadBandReductionBay::ResetChannel(unsigned long c)
{
    mAnalysisCount[c] = 0;
    if (mOverlapAdd[c])
        mOverlapAdd[c]->Reset();
    if (mExpander[c])
        mExpander[c]->Reset();
    if (mInputConverter[c])
        mInputConverter[c]->Reset();
    if (mOutputConverter[c] && mHopBuffer)
    {
        // One hop of silence ahead of the chain's output, so a pass of any length finds its frames.
        mOutputConverter[c]->Reset();
        mHopBuffer->Zero();
        // With a hop of 256 and passes of 100, the first two passes complete no hop and use 200 of
        // these silent frames, leaving 56. The third completes a hop: 56 + 256 - 100 leaves 212.
        mOutputConverter[c]->WriteInput(mHopBuffer.get(), mHop);
    }
    if (mNoiseAccumulator[c])
        mNoiseAccumulator[c]->Zero();
}

void ZBroadBandReductionBay::Reset()
{
    if (mSegmentBuffer)
        mSegmentBuffer->Zero();
    if (mReal)
        mReal->Zero();
    if (mImaginary)
        mImaginary->Zero();
    for (unsigned long c = 0; c < mNumChannels; c++)
        ResetChannel(c);
    ZSignalBay::Reset();
}

// Fills all kBins values whatever the source holds: bins beyond its length, or all of them if the
// port has no buffer, read as low. Values above high, infinity included, become high, so the
// expander gets finite numbers.
void ZBroadBandReductionBay::ReadBins(ZSignalPort* port, ZBuffer* into, float low, float high)
{
    float* y = Data(into);
    const ZBuffer* source = port->Buffer();
    const unsigned long n = source ? std::min<unsigned long>(source->Count(), kBins) : 0;
    const float* x = n ? source->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() : nullptr;
    for (unsigned long k = 0; k < kBins; k++)
    {
        const float v = k < n ? x[k] : low;
        y[k] = v >= low ? (v <= high ? v : high) : low; // NaN reads low
    }
}

// Turns the hop in mHopBuffer into one hop of output. Each branch makes one GetSegment and one
// CombineSegment call, so the overlap state advances equally and the timing stays the same when
// the mode changes. An analysis takes precedence over the mode.
void ZBroadBandReductionBay::ProcessHop(unsigned long c, float* spectrum, bool& request)
{
    // A one-shot analysis that completed earlier in this pass has switched the channel on from the hop
    // after its last, whatever the pass: the elements say so at the end of the pass.
    const bool continuous = mContinuousAnalyzeElement->GetDiscrete() == 1;
    const bool analysing = !mProfiled[c] && (mAnalyzeElement->GetDiscrete() == 1 || continuous);
    long mode = mProfiled[c] ? 1 : mModeElement->GetDiscrete();
    if (mode < 0 || mode > 2)
        mode = 0;
    ZComplexBuffer bins{mReal.get(), mImaginary.get()};
    mOverlapAdd[c]->GetSegment(mHopBuffer.get(), mSegmentBuffer.get());
    float* re = Data(mReal.get());
    float* im = Data(mImaginary.get());
    if (analysing)
    {
        mForwardFFT->Transform(mSegmentBuffer.get(), bins);
        // The powers replace the real parts in place. The audio is not affected, because this
        // branch recombines the untransformed segment and does no inverse transform.
        for (unsigned long k = 0; k < kBins; k++)
            re[k] = re[k] * re[k] + im[k] * im[k];
        mOverlapAdd[c]->CombineSegment(mSegmentBuffer.get(), mHopBuffer.get());
        if (mAnalysisCount[c] == 0)
            mNoiseAccumulator[c]->Zero();
        float* acc = Data(mNoiseAccumulator[c].get());
        if (continuous || mAnalysisCount[c] < kOneShotHops)
        {
            for (unsigned long k = 0; k < kBins; k++)
                acc[k] += std::isfinite(re[k]) ? re[k] : 0.0f;
            // The count is of the hops summed, so the profile is the mean of exactly those.
            mAnalysisCount[c]++;
            // The profile is made at this hop, not at the end of the pass, so the switch-over does
            // not depend on the pass size. If no element can take it, mProfiled stays false and
            // later hops reach the branch below, which repeats the request without summing more.
            if (!continuous && mAnalysisCount[c] == kOneShotHops)
            {
                request = true;
                mProfiled[c] = CreateNoiseProfile(c);
            }
        }
        else
            request = true;
        for (unsigned long k = 0; k < kBins; k++)
            spectrum[k] += re[k];
    }
    else if (mode == 0)
        mOverlapAdd[c]->CombineSegment(mSegmentBuffer.get(), mHopBuffer.get());
    else
    {
        mForwardFFT->Transform(mSegmentBuffer.get(), bins);
        // A segment that held a non-finite sample must not reach the expander's smoothed state.
        for (unsigned long k = 0; k < kBins; k++)
            if (!std::isfinite(re[k]) || !std::isfinite(im[k]))
                re[k] = im[k] = 0.0f;
        if (mode == 1)
        {
            for (unsigned long k = 0; k < kBins; k++)
                spectrum[k] += re[k] * re[k] + im[k] * im[k];
            mExpander[c]->Process(bins, bins, mThresholds[c].get(), mReductions.get());
        }
        else
            mExpander[c]->ProcessInverse(bins, bins, mThresholds[c].get(), mReductions.get());
        mInverseFFT->Transform(mSegmentBuffer.get(), bins);
        mOverlapAdd[c]->CombineSegment(mSegmentBuffer.get(), mHopBuffer.get());
    }
    // Every hop taken from the input converter must put one back here, or the output would run
    // short of frames.
    mOutputConverter[c]->WriteInput(mHopBuffer.get(), mHop);
    mSpectrumHops[c]++;
}

// Remembers, per channel, the buffer element behind the first route of the Thresholds port,
// together with its notifier slot. CreateNoiseProfile compares against this pair to tell whether
// the routing has changed since Initialize.
void ZBroadBandReductionBay::WatchThresholdElements()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* port = mThresholdsPorts[c];
        ZBay* source = port->CountRoutes() > 0 ? port->RouteBay(0) : nullptr;
        boost::shared_ptr<ZElement> element = source ? source->Element() : boost::shared_ptr<ZElement>();
        if (!element || element->Type() != ZBUFFER)
            element.reset();
        mThresholdElements[c] = element;
        mThresholdSlots[c] = mNotifier->Watch(element);
    }
}

// Covers channels whose analysis has not yet become a profile, such as after a continuous
// analysis. Those already done have a count of 0 and are left alone.
void ZBroadBandReductionBay::CreateNoiseProfiles()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        CreateNoiseProfile(c);
}

// Turns the summed powers of one channel into its thresholds and returns whether it did. Without a
// route, a counted hop or a buffer element it returns false and leaves the sum and the count as
// they were.
bool ZBroadBandReductionBay::CreateNoiseProfile(unsigned long c)
{
    ZSignalPort* port = mThresholdsPorts[c];
    if (port->CountRoutes() <= 0 || mAnalysisCount[c] == 0)
        return false;
    ZBay* source = port->RouteBay(0);
    boost::shared_ptr<ZElement> element = source ? source->Element() : boost::shared_ptr<ZElement>();
    if (!element || element->Type() != ZBUFFER)
        return false;
    ZBuffer* buffer = element->GetZBuffer();
    float* acc = Data(mNoiseAccumulator[c].get());
    // Each threshold is twice the mean power, about 3 dB above it: powers adding up to 8 over 4
    // hops have a mean of 2 and give 8 * 2 / 4 = 4.
    const float scale = 2.0f / float(mAnalysisCount[c]);
    for (unsigned long k = 0; k < kBins; k++)
        acc[k] *= scale;
    // The element may be shorter or longer than kBins; only the common part is copied, and any
    // further values it has keep their old contents.
    const unsigned long n = std::min<unsigned long>(buffer->Count(), kBins);
    std::copy(acc, acc + n, Data(buffer));
    // The hops after the analysis in this pass use the new profile at once, as the port will give it
    // from the next pass on (a bin the element lacks reads 0, as ReadBins reads it).
    float* thresholds = Data(mThresholds[c].get());
    for (unsigned long k = 0; k < kBins; k++)
        thresholds[k] = k < n ? std::clamp(acc[k], 0.0f, 3.4e38f) : 0.0f;
    // The element found at set-up is announced by the notifier; one routed in since then (no
    // re-initialisation between) is announced at once.
    ZElementNotifier::Slot* slot = element == mThresholdElements[c] ? mThresholdSlots[c] : nullptr;
    element->SetZBuffer(buffer, slot != nullptr, nullptr);
    if (slot)
        slot->Mark();
    // A count of 0 marks the sum as used. It keeps the call at the end of the pass from scaling it
    // a second time, and makes the next analysis clear the accumulator first.
    mAnalysisCount[c] = 0;
    return true;
}

void ZBroadBandReductionBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    const bool off = SwitchedOff(mOnPort);
    // True on the first pass after continuous analysis is switched off: the hops summed until then
    // become the profile at the end of this pass. The previous state is stored on the last line of
    // Process, so it must not be updated earlier.
    bool request = mLastContinuousAnalyze == 1 && mContinuousAnalyzeElement->GetDiscrete() == 0;
    // The pass's hops add their powers here; the read-out is their mean, so it reads the same at
    // every pass size, and a pass in which no hop completes leaves it as it was.
    float* spectrum = Data(mSpectrumSum.get());
    std::fill(spectrum, spectrum + kBins, 0.0f);
    for (unsigned long c = 0; c < kMaxChannels; c++)
    {
        mSpectrumHops[c] = 0;
        mProfiled[c] = false;
    }
    ReadBins(mReductionsPort, mReductions.get(), 0.0f, kMaxReduction);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* out = GetAudioExport(long(c));
        // The upper limit lies just under the largest float, so only infinity and the very top of
        // the range are cut.
        ReadBins(mThresholdsPorts[c], mThresholds[c].get(), 0.0f, 3.4e38f);
        CleanInput(GetAudioImport(long(c))->Buffer(), mClean.get(), frames);
        mInputConverter[c]->WriteInput(mClean.get(), frames);
        // A pass can complete no hop, one or several. With a hop of 256 and 44 frames left over, a
        // pass of 512 gives two hops and leaves 44 again.
        while (mInputConverter[c]->GetOutput(mHopBuffer.get(), mHop))
        {
            if (off)
            {
                // Switched off: the audio passes the chain untouched, so the timeline stays whole.
                mOverlapAdd[c]->GetSegment(mHopBuffer.get(), mSegmentBuffer.get());
                mOverlapAdd[c]->CombineSegment(mSegmentBuffer.get(), mHopBuffer.get());
                mOutputConverter[c]->WriteInput(mHopBuffer.get(), mHop);
                mSpectrumHops[c]++;
            }
            else
                ProcessHop(c, spectrum, request);
        }
        ZBuffer* y = out->Buffer();
        if (!mOutputConverter[c]->GetOutput(y, frames))
            y->ZeroRange(ZRange(0, (long long)frames));
        out->SetReceivedFrames(frames);
        // A non-finite frame may have come from the overlap or expander state, where it could
        // persist, so this channel restarts from its primed silence. The other channels keep their
        // state.
        if (!AllFinite(y, frames))
            ResetChannel(c);
    }
    // Runs after all channels are done, since the elements are shared by them: changing the mode
    // or the analyse switch inside the loop would make later channels treat the same pass
    // differently.
    if (request)
    {
        ZElementNotifier::PublishDiscrete(mAnalyzeElement, mAnalyzeSlot, 0);
        CreateNoiseProfiles();
        ZElementNotifier::PublishDiscrete(mModeElement, mModeSlot, 1);
    }
    // The mean is over the hops of all channels: two channels with three hops each divide by 6.
    // Bypassed and switched-off hops count but add no power, so the read-out falls to 0 then.
    unsigned long hops = 0;
    for (unsigned long c = 0; c < mNumChannels; c++)
        hops += mSpectrumHops[c];
    if (hops > 0)
    {
        float* shown = Data(mSpectrumPowerElement->GetZBuffer());
        const float scale = 1.0f / float(hops);
        for (unsigned long k = 0; k < kBins; k++)
            shown[k] = spectrum[k] * scale;
        mSpectrumPowerSlot->Mark();
    }
    mLastContinuousAnalyze = int32_t(mContinuousAnalyzeElement->GetDiscrete());
}

} // namespace orvel
