/*
 * Gates each channel against its own power envelope, holding the output back by a fixed latency so
 * that gains can still be raised before they are heard. Process cleans the input, then hands it to
 * Gate or DelayOnly according to the On switch and the mode; both write one audio sample and one
 * gain per frame, so the two delay lines advance together. The five settings made here reach the
 * gate as values cached by ApplySettings. Initialize has to succeed before the first Process,
 * because it creates the delay lines that are then used without a null test.
 */
#include "signalbays/restoration/ZNoiseGateBayAdv.h"

#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDelayBuffer.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

// An element's value held inside [min, max]; a value that is not a number gives `fallback`.
float Bounded(const boost::shared_ptr<ZElement>& element, float min, float max, float fallback)
{
    const float v = element->GetZFloat();
    // Tested before the clamp because std::clamp returns a NaN unchanged. An infinity also gives
    // the fallback, not the nearer limit: an infinite hold reads as 0 ms.
    if (!std::isfinite(v))
        return fallback;
    return std::clamp(v, min, max);
}

} // namespace

ZNoiseGateBayAdv::ZNoiseGateBayAdv(const char* name, unsigned long channels) : ZNoiseGateBay(name, channels)
{
    CreateElements();
}

ZNoiseGateBayAdv::ZNoiseGateBayAdv(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZNoiseGateBay(xml, looper)
{
    CreateElements();
}

// The copy gets its own arrays, slots and elements, the elements at the initial values set in
// CreateElements. Its delay lines stay null until Initialize.
ZNoiseGateBayAdv::ZNoiseGateBayAdv(const ZNoiseGateBayAdv& other) : ZNoiseGateBay(other)
{
    CreateElements();
}

ZNoiseGateBayAdv::~ZNoiseGateBayAdv()
{
    // The elements are shared and may outlive the bay, so it has to leave their target lists here.
    // The monitors were made without a target.
    DetachFromElements();
}

void ZNoiseGateBayAdv::CreateElements()
{
    mAudioDelay.reset(new std::unique_ptr<ZDelayBuffer>[mNumChannels]);
    mGainDelay.reset(new std::unique_ptr<ZDelayBuffer>[mNumChannels]);
    mSlots.reset(new Slot[mNumChannels]);
    mHoldElement = MakeFloatElement(this, "NoiseGateHold", 0.0f, 3000.0f, 0.0f, this, true, true);
    mLookAheadElement = MakeFloatElement(this, "NoiseGateLookAhead", 0.0f, 100.0f, 0.0f, this, true, true);
    mHysteresisElement = MakeFloatElement(this, "NoiseGateHysteresis", 0.0f, 10.0f, 0.0f, this, true, true);
    mFloorElement = MakeFloatElement(this, "NoiseGateFloor", -90.0f, 0.0f, -90.0f, this, true, true);
    mOutputGainElement = MakeFloatElement(this, "OutputGain", -90.0f, 0.0f, 0.0f, this, true, true);
    for (long slot = 0; slot < 2; slot++)
    {
        mMaxMonitor[slot] = MakeMonitorElement(this, "NoiseGateMaxMonitor%d", slot, -1.0f, 1.0f);
        mMinMonitor[slot] = MakeMonitorElement(this, "NoiseGateMinMonitor%d", slot, -1.0f, 1.0f);
        mMaxMonitorSlot[slot] = mNotifier->Watch(mMaxMonitor[slot]);
        mMinMonitorSlot[slot] = mNotifier->Watch(mMinMonitor[slot]);
    }
}

void ZNoiseGateBayAdv::DetachFromElements()
{
    RemoveTarget(mHoldElement);
    RemoveTarget(mLookAheadElement);
    RemoveTarget(mHysteresisElement);
    RemoveTarget(mFloorElement);
    RemoveTarget(mOutputGainElement);
}

boost::shared_ptr<ZXMLElement> ZNoiseGateBayAdv::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    // Must stay equal to the name under which RegisterRestorationBayClasses registers this class,
    // or the XML would not find its creator.
    xml->AddAttr("class", "ZNoiseGateBayAdvClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

ZBay* ZNoiseGateBayAdv::CloneBay() const
{
    return new ZNoiseGateBayAdv(*this);
}

// Times stay in milliseconds and become frames in Gate; decibels become amplitude factors here, so
// -90 dB gives 3.16e-5 and 0 dB gives 1.
void ZNoiseGateBayAdv::ApplySettings()
{
    mHoldTime = Bounded(mHoldElement, 0.0f, 3000.0f, 0.0f);
    mLookAheadTime = Bounded(mLookAheadElement, 0.0f, 100.0f, 0.0f);
    mHysteresis = Bounded(mHysteresisElement, 0.0f, 10.0f, 0.0f);
    mFloorGain = float(std::pow(10.0, double(Bounded(mFloorElement, -90.0f, 0.0f, -90.0f)) / 20.0));
    mOutputGain = float(std::pow(10.0, double(Bounded(mOutputGainElement, -90.0f, 0.0f, 0.0f)) / 20.0));
}

void ZNoiseGateBayAdv::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    long id = 0;
    if (ChangedElementId(message, id) &&
        (IsElement(id, mHoldElement) || IsElement(id, mLookAheadElement) || IsElement(id, mHysteresisElement) ||
         IsElement(id, mFloorElement) || IsElement(id, mOutputGainElement)))
        ApplySettings();
    ZNoiseGateBay::HandleZMessage(message);
}

void ZNoiseGateBayAdv::MakeDelayLines()
{
    // 100 ms to the nearest frame, 4410 at 44.1 kHz. That is the longest look-ahead allowed, so
    // moving the look-ahead leaves the latency unchanged.
    mDelayFrames = static_cast<unsigned long>(SampleRate() * 100.0f * 0.001f + 0.5f);
    if (mDelayFrames < 1)
        mDelayFrames = 1;
    // Each block is written whole before its delayed counterpart is read, so a line has to hold
    // the latency plus the largest block.
    mLineFrames = MaxBuffer() + mDelayFrames;
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mAudioDelay[c].reset(ZDelayBuffer::Create(mLineFrames));
        mGainDelay[c].reset(ZDelayBuffer::Create(mLineFrames));
    }
    mLookAheadFill.reset(new ZBuffer(mDelayFrames + 1, "ZBuffer"));
    SetLatency(mDelayFrames);
}

void ZNoiseGateBayAdv::StartGates()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        // Below any power, so the first frame counts as rising and takes the open threshold and
        // the attack rate.
        mSlots[c].lastEnvelope = -120.0f;
        mSlots[c].holdCount = 0.0f;
        mSlots[c].gateGain = 1.0f;
        mSlots[c].gateOpen = 1;
    }
}

void ZNoiseGateBayAdv::SampleRateAdjusted()
{
    ZNoiseGateBay::SampleRateAdjusted();
    if (!mLookAheadFill)
        return;
    MakeDelayLines();
    Reset();
    StartGates();
    // Keeps a settled channel from slipping back into a hand-over when the latency grows: a count
    // of 4410 from 44.1 kHz lies below the 4800 of 48 kHz. A hand-over still running ends here
    // too.
    for (unsigned long c = 0; c < mNumChannels; c++)
        mSlots[c].transitionCount = std::max(mSlots[c].transitionCount, Latency());
}

void ZNoiseGateBayAdv::MaxBufferAdjusted()
{
    ZNoiseGateBay::MaxBufferAdjusted();
    if (mLookAheadFill)
        MakeDelayLines();
}

void ZNoiseGateBayAdv::SetDefaults()
{
    ZNoiseGateBay::SetDefaults();
    mThresholdPort->SetRange(-60.0f, 0.0f);
    mDepthPort->SetRange(1.0f, 50.0f);
    mAttackElement->SetRange(1.0f, 1000.0f, false);
    SetFloatAndDefault(mAttackElement, 30.0f);
    mReleaseElement->SetRange(50.0f, 3000.0f, false);
    SetFloatAndDefault(mReleaseElement, 100.0f);
    if (auto threshold = FindContainerElement(this, "NoiseGateThreshold"))
    {
        SetFloatAndDefault(threshold, -60.0f);
        threshold->SetRange(-60.0f, 0.0f, false);
    }
    if (auto reduction = FindContainerElement(this, "NoiseGateReduction"))
    {
        SetFloatAndDefault(reduction, 1.0f);
        reduction->SetRange(1.0f, 50.0f, false);
    }
    SetDiscreteAndDefault(mModeElement, 1);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        // The recorded mode and a full count together keep the next pass from taking the new
        // default for a mode change.
        mSlots[c].lastMode = int32_t(mModeElement->GetDiscrete());
        mSlots[c].transitionCount = Latency();
    }
    ApplyTimes();
}

bool ZNoiseGateBayAdv::Initialize()
{
    // The port ranges are part of the bay's shape, not a setting: they hold from the first pass on.
    mThresholdPort->SetRange(-60.0f, 0.0f);
    mDepthPort->SetRange(1.0f, 50.0f);
    if (!ZNoiseGateBay::Initialize())
        return false;
    // This goes first: Reset clears the lines made here, and the counts below need the latency set
    // here.
    MakeDelayLines();
    ApplySettings();
    Reset();
    StartGates();
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mSlots[c].lastMode = int32_t(mModeElement->GetDiscrete());
        mSlots[c].transitionCount = Latency();
    }
    return true;
}

void ZNoiseGateBayAdv::Reset()
{
    ZNoiseGateBay::Reset();
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        if (mAudioDelay[c])
            mAudioDelay[c]->Reset();
        if (mGainDelay[c])
            mGainDelay[c]->Reset();
    }
}

void ZNoiseGateBayAdv::DelayOnly(ZBuffer* input, ZSignalPort* output, unsigned long frames, unsigned long channel)
{
    mAudioDelay[channel]->Write(input, frames);
    for (unsigned long i = 0; i < frames; i++)
        mGainDelay[channel]->Write(1.0f);
    mAudioDelay[channel]->Read(output->Buffer(), Latency(), frames);
}

// Works on gains already in the line, which is possible because Gate limits the span to the
// latency, so none of them has been read out. With k = 0.1, a span of 3 and gains of 0, they
// become 0.1, 0.19 and 0.271; Gate then takes the next step itself and writes 0.3439 for the
// current frame.
float ZNoiseGateBayAdv::OpenAhead(ZDelayBuffer* gains, unsigned long span, float k)
{
    // The gains not yet read out: the `span` newest, and the one before them where the attack starts.
    gains->Read(mLookAheadFill.get(), 0, span + 1);
    float* g = mLookAheadFill->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float gain = g[0];
    for (unsigned long j = 1; j <= span; j++)
    {
        gain += k * (1.0f - gain);
        // The span may contain the tail of an earlier opening, which must not be lowered. The run
        // itself goes on from the attack value, not from the kept gain.
        g[j] = std::max(g[j], gain);
    }
    gains->WriteInto(mLookAheadFill.get(), 0, span, 1);
    return g[span];
}

void ZNoiseGateBayAdv::Gate(float openThreshold, float closeThreshold, float depth, ZBuffer* input,
                            ZSignalPort* output, unsigned long frames, unsigned long channel)
{
    Slot& slot = mSlots[channel];
    mAudioDelay[channel]->Write(input, frames);
    float* e = mEnvelopeBuffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    FollowPower(channel, input->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), e, frames);
    const float period = 1.0f / SampleRate();
    const float attack = mAttackElement->GetZFloat() * 0.001f;
    const float release = mReleaseElement->GetZFloat() * 0.001f;
    // Share of the remaining distance covered per frame, 1/1440 for 30 ms at 48 kHz. The cap of 1
    // prevents overshoot when the time is shorter than a frame.
    const float ka = period < attack ? period / attack : 1.0f;
    const float kr = period < release ? period / release : 1.0f;
    const double exponent = double(depth) - 1.0;
    const float holdSpan = mHoldTime * 0.001f * SampleRate();
    unsigned long lookAhead = static_cast<unsigned long>(mLookAheadTime * 0.001f * SampleRate());
    if (lookAhead > mDelayFrames)
        lookAhead = mDelayFrames;
    ZDelayBuffer* gains = mGainDelay[channel].get();
    for (unsigned long i = 0; i < frames; i++)
    {
        const float env = e[i];
        // The envelope's direction, not the gate's state, selects threshold and speed: rising
        // takes the open threshold and attack, level or falling the close threshold and release.
        float threshold = closeThreshold;
        float k = kr;
        if (env > slot.lastEnvelope)
        {
            threshold = openThreshold;
            k = ka;
        }
        slot.lastEnvelope = env;
        if (env >= threshold)
        {
            if (!slot.gateOpen && lookAhead > 0)
                slot.gateGain = OpenAhead(gains, lookAhead, k);
            slot.gateGain += k * (1.0f - slot.gateGain);
            slot.gateOpen = 1;
        }
        else
        {
            if (slot.gateOpen)
                slot.holdCount = 0.0f;
            // The envelope is a power and the gain an amplitude factor: at depth 2, 10 dB under
            // the threshold is a ratio of 0.1 and a gain of 0.1, or -20 dB. Depth 1 gives exponent
            // 0 and no reduction.
            float target = std::max(float(std::pow(double(env / threshold), exponent)), mFloorGain);
            // During the hold the target slides from 1 to its full value: halfway, a target of
            // 0.01 counts as 0.505. A hold of 0 fails this test, so there is no division by zero.
            if (holdSpan > slot.holdCount)
            {
                target = 1.0f + (slot.holdCount / holdSpan) * (target - 1.0f);
                slot.holdCount += 1.0f;
            }
            slot.gateGain += k * (target - slot.gateGain);
            slot.gateOpen = 0;
        }
        gains->Write(slot.gateGain);
    }
    ZBuffer* out = output->Buffer();
    mAudioDelay[channel]->Read(out, Latency(), frames);
    // The envelope is no longer needed, so its buffer is reused: from here on e holds the delayed
    // gains.
    gains->Read(mEnvelopeBuffer.get(), Latency(), frames);
    float* y = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < frames; i++)
        y[i] *= e[i];
    // Each gain is built on the one before, so a value that is not finite would never leave the
    // recursion by itself.
    if (!std::isfinite(slot.gateGain) || !std::isfinite(mDetectors[channel].power))
    {
        ResetChannel(channel);
        slot.gateGain = 1.0f;
        slot.lastEnvelope = -120.0f;
    }
}

void ZNoiseGateBayAdv::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    for (unsigned long c = 0; c < mNumChannels && c < 2; c++)
    {
        const float* x = GetAudioImport(long(c))->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        // The monitors show the uncleaned input, even while the gate is switched off. fmin and
        // fmax pass over a NaN, and an empty block publishes 0 for both.
        float lo = frames ? 100.0f : 0.0f, hi = frames ? -100.0f : 0.0f;
        for (unsigned long i = 0; i < frames; i++)
        {
            lo = std::fmin(lo, x[i]);
            hi = std::fmax(hi, x[i]);
        }
        ZElementNotifier::PublishFloat(mMaxMonitor[c], mMaxMonitorSlot[c], hi);
        ZElementNotifier::PublishFloat(mMinMonitor[c], mMinMonitorSlot[c], lo);
    }
    const float t = ControlValue(mThresholdPort);
    // Divided by 10, not 20, to compare with powers: -40 dB with 6 dB of hysteresis opens at 1e-4
    // and closes at 2.5e-5.
    const float open = float(std::pow(10.0, double(t) / 10.0));
    const float close = float(std::pow(10.0, double(t - mHysteresis) / 10.0));
    const float depth = ControlValue(mDepthPort);
    const bool off = SwitchedOff(mOnPort);
    ZBuffer* clean = mCleanBuffer.get();
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* out = GetAudioExport(long(c));
        CleanInput(GetAudioImport(long(c))->Buffer(), clean, frames);
        Slot& slot = mSlots[c];
        if (off)
        {
            DelayOnly(clean, out, frames, c);
            out->SetReceivedFrames(frames);
            // This skips the update of lastMode, so a mode change made while switched off is
            // noticed on the first pass after switching on.
            continue;
        }
        const int32_t mode = mModeElement->GetDiscrete() == 1 ? 1 : 0;
        if (mode != slot.lastMode)
            slot.transitionCount = 0;
        // Decided for whole blocks: with a latency of 4800 and blocks of 512, a hand-over lasts
        // ten blocks.
        const bool handOver = slot.transitionCount < Latency();
        if (mode == 0)
        {
            if (handOver)
            {
                Gate(open, close, depth, clean, out, frames, c);
                slot.transitionCount += frames;
            }
            else
                DelayOnly(clean, out, frames, c);
        }
        else
        {
            if (handOver)
            {
                // Run here to fill the gain line with computed gains. Its output is then replaced
                // by the same delayed audio, ungated, until the latency has been covered.
                Gate(open, close, depth, clean, out, frames, c);
                mAudioDelay[c]->Read(out->Buffer(), Latency(), frames);
                slot.transitionCount += frames;
            }
            else
            {
                Gate(open, close, depth, clean, out, frames, c);
                float* y = out->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
                for (unsigned long i = 0; i < frames; i++)
                    y[i] *= mOutputGain;
            }
        }
        slot.lastMode = mode;
        out->SetReceivedFrames(frames);
    }
}

} // namespace orvel
