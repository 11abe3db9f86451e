/*
 * Turns down each channel's audio while its smoothed power lies under a threshold, and copies it
 * through otherwise. A pass reads the controls once, then takes the channels one after another
 * through a cleaned copy of the input, a one-pole power follower and a gain curve. The two work
 * buffers are shared by the channels, while the follower state is kept per channel and carries
 * over from pass to pass. Follower coefficients are recomputed on element changes, sample rate
 * changes and initialisation, so the sample loop only reads them. Initialize must come before the
 * first Process, since it sizes the buffers and sets those coefficients.
 */
#include "signalbays/restoration/ZNoiseGateBay.h"

#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>

namespace orvel
{

namespace
{

const char* const kNoiseGateChannelError = "A noise gate has at least one channel (\"numchannels\").";

// 1 - 0.25^(1 / (t * 0.001 * rate)) for t > 0, else 1: the follower's step per sample.
float FollowerCoefficient(float milliseconds, float rate)
{
    // Written as negated comparisons so that NaN also lands here. A step of 1 makes the follower
    // jump straight to each new power.
    if (!(milliseconds > 0.0f) || !(rate > 0.0f))
        return 1.0f;
    // After the given time the remaining distance to a steady power is a quarter, so a release
    // lets the level fall by half in amplitude. For 30 ms at 44100 Hz that is 1323 samples and a
    // step of about 0.00105.
    return float(1.0 - std::pow(0.25, 1.0 / (double(milliseconds) * 0.001 * double(rate))));
}

} // namespace

// The detector array is sized from mNumChannels, so that member must stay declared ahead of
// mDetectors.
ZNoiseGateBay::ZNoiseGateBay(const char* name, unsigned long channels)
    : ZSignalBay(name), mNumChannels(CheckRestorationChannels(long(channels), 1024, kNoiseGateChannelError)),
      mDetectors(new Envelope[mNumChannels])
{
    CreatePorts();
    CreateElements();
}

ZNoiseGateBay::ZNoiseGateBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mNumChannels(ReadRestorationChannels(xml, 1024, kNoiseGateChannelError)),
      mDetectors(new Envelope[mNumChannels])
{
    CreatePorts();
    CreateElements();
}

// The ports arrive with the base class copy, so they are looked up by name; calling CreatePorts
// here would add a second set. Elements, followers and buffers are the copy's own, and it needs
// its own Initialize before it runs.
ZNoiseGateBay::ZNoiseGateBay(const ZNoiseGateBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels), mDetectors(new Envelope[mNumChannels])
{
    mThresholdPort = FindImport(this, "Threshold");
    mDepthPort = FindImport(this, "Depth");
    mOnPort = FindImport(this, "On");
    // A copied port comes with the range -1 to 1: give it back the bay's own.
    mThresholdPort->SetRange(-60.0f, 0.0f);
    mDepthPort->SetRange(1.0f, 5.0f);
    mOnPort->SetRange(0.0f, 1.0f);
    CreateElements();
}

ZNoiseGateBay::~ZNoiseGateBay()
{
    DetachFromElements();
}

void ZNoiseGateBay::CreatePorts()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    mThresholdPort = AddControlImport(this, "Threshold", -60.0f, 0.0f);
    mDepthPort = AddControlImport(this, "Depth", 1.0f, 5.0f);
    mOnPort = AddControlImport(this, "On", 0.0f, 1.0f);
}

void ZNoiseGateBay::CreateElements()
{
    mAttackElement = MakeFloatElement(this, "NoiseGateAttack", 10.0f, 500.0f, 30.0f, this, true, true,
                                      {"Noise Gate Attack", "NosGatAtck", "NsGA"});
    mReleaseElement = MakeFloatElement(this, "NoiseGateRelease", 50.0f, 1000.0f, 100.0f, this, true, true,
                                       {"Noise Gate Release", "NosGatRls", "NsGR"});
    // Gets nullptr where attack and release get this bay: the mode needs no change message because
    // Process reads it directly.
    mModeElement = MakeDiscreteElement(this, "NoiseGateMode", {"Bypass", "On"}, 1, true, nullptr, true, true,
                                       {"Noise Gate Mode", "NosGatMod", "NsGM"});
    // Has to exist before the loop, which stores the slots that Process later publishes through.
    mNotifier = std::make_unique<ZElementNotifier>();
    for (long slot = 0; slot < 2; slot++)
    {
        mMonitor[slot] = MakeMonitorElement(this, "NoiseGateMonitor%d", slot, -1.0f, 1.0f);
        mMonitorSlot[slot] = mNotifier->Watch(mMonitor[slot]);
    }
}

void ZNoiseGateBay::DetachFromElements()
{
    RemoveTarget(mAttackElement);
    RemoveTarget(mReleaseElement);
    RemoveTarget(mMonitor[0]);
    RemoveTarget(mMonitor[1]);
}

boost::shared_ptr<ZXMLElement> ZNoiseGateBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    xml->AddAttr("class", "ZNoiseGateBayClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

ZBay* ZNoiseGateBay::CloneBay() const
{
    return new ZNoiseGateBay(*this);
}

void ZNoiseGateBay::ApplyTimes()
{
    // The element values are held inside their ranges: a preset may carry anything.
    float attack = mAttackElement->GetZFloat();
    float release = mReleaseElement->GetZFloat();
    // Negative times become 0, which gives a coefficient of 1; non-finite ones fall back to the
    // default time.
    attack = std::isfinite(attack) ? std::fmax(attack, 0.0f) : 30.0f;
    release = std::isfinite(release) ? std::fmax(release, 0.0f) : 100.0f;
    mAttackCoeff = FollowerCoefficient(attack, SampleRate());
    mReleaseCoeff = FollowerCoefficient(release, SampleRate());
}

void ZNoiseGateBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    // Other element changes need no work here, since threshold, depth and mode are read afresh in
    // each pass.
    if (ChangedElementId(message, id) && (IsElement(id, mAttackElement) || IsElement(id, mReleaseElement)))
        ApplyTimes();
}

void ZNoiseGateBay::SampleRateAdjusted()
{
    ApplyTimes();
}

void ZNoiseGateBay::MakeBuffers()
{
    // Reallocates only when the size differs, so repeated initialisation keeps the buffers.
    // Process relies on both holding MaxBuffer() frames.
    if (!mEnvelopeBuffer || mEnvelopeBuffer->Count() != MaxBuffer())
        mEnvelopeBuffer.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
    if (!mCleanBuffer || mCleanBuffer->Count() != MaxBuffer())
        mCleanBuffer.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
}

void ZNoiseGateBay::MaxBufferAdjusted()
{
    MakeBuffers();
}

void ZNoiseGateBay::SetDefaults()
{
    // Threshold and reduction are found by name because the bay holds no pointer to them; Process
    // takes its values from the ports instead.
    SetFloatAndDefault(FindContainerElement(this, "NoiseGateThreshold"), -20.0f);
    SetFloatAndDefault(FindContainerElement(this, "NoiseGateReduction"), 2.0f);
    SetFloatAndDefault(mAttackElement, 30.0f);
    SetFloatAndDefault(mReleaseElement, 100.0f);
    SetDiscreteAndDefault(mModeElement, 0);
    ApplyTimes();
}

bool ZNoiseGateBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    MakeBuffers();
    SetLatency(0);
    if (!mDefaultsWritten)
    {
        mDefaultsWritten = true;
        SetDefaults();
    }
    // Needed for later initialisations, which skip SetDefaults and its own call to this.
    ApplyTimes();
    Reset();
    return true;
}

void ZNoiseGateBay::ResetChannel(unsigned long channel)
{
    mDetectors[channel].power = 0.0f;
}

void ZNoiseGateBay::Reset()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        ResetChannel(c);
    ZSignalBay::Reset();
}

void ZNoiseGateBay::FollowPower(unsigned long channel, const float* in, float* envelope, unsigned long frames)
{
    float state = mDetectors[channel].power;
    for (unsigned long i = 0; i < frames; i++)
    {
        const float power = in[i] * in[i];
        // The state moves a fraction of the way to the new power, with attack when rising and
        // release when falling. With a coefficient of 0.5, a state of 0 and a steady power of 1,
        // it goes 0.5, 0.75, 0.875.
        state += (power >= state ? mAttackCoeff : mReleaseCoeff) * (power - state);
        envelope[i] = state;
    }
    mDetectors[channel].power = state;
}

void ZNoiseGateBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    // Frames past the buffer size are neither processed nor reported as received.
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    for (unsigned long c = 0; c < mNumChannels && c < 2; c++)
    {
        const float* x = GetAudioImport(long(c))->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float peak = 0.0f;
        for (unsigned long i = 0; i < frames; i++)
            peak = std::fmax(peak, std::fabs(x[i]));
        ZElementNotifier::PublishFloat(mMonitor[c], mMonitorSlot[c], peak);
    }
    // Divides by 10, not 20, because the envelope is a power: -20 dB gives 0.01.
    const float theta = float(std::pow(10.0, double(ControlValue(mThresholdPort)) / 10.0));
    const double exponent = double(ControlValue(mDepthPort)) - 1.0;
    const bool off = SwitchedOff(mOnPort);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* in = GetAudioImport(long(c));
        ZSignalPort* out = GetAudioExport(long(c));
        ZBuffer* clean = mCleanBuffer.get();
        CleanInput(in->Buffer(), clean, frames);
        const float* x = clean->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float* y = out->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        // The follower does not run while bypassed, so it resumes from the power it last held.
        if (off || mModeElement->GetDiscrete() != 1)
        {
            for (unsigned long i = 0; i < frames; i++)
                y[i] = x[i];
        }
        else
        {
            float* e = mEnvelopeBuffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            FollowPower(c, x, e, frames);
            for (unsigned long i = 0; i < frames; i++)
            {
                // With theta 0.01, an envelope of 0.001 and depth 2, the gain is 0.1, so 10 dB
                // under the threshold costs 20 dB. Depth 1 gives exponent 0 and a gain of 1
                // throughout.
                const float gain = e[i] >= theta ? 1.0f : float(std::pow(double(e[i] / theta), exponent));
                y[i] = gain * x[i];
            }
            // A huge but finite sample can overflow when squared, and a NaN state would never
            // recover by itself. Clearing it lets the next pass start from 0.
            if (!std::isfinite(mDetectors[c].power))
                ResetChannel(c);
        }
        out->SetReceivedFrames(frames);
    }
}

} // namespace orvel
