/*
 * Cuts hum with peak filters in series, one per harmonic, then optionally rumble with two
 * high-passes, and measures the hum on the untouched input. Process first brings the filters in
 * use to the current controls for every channel, then runs the channels one after the other
 * through two shared buffers. The filters keep their history from pass to pass, separately for
 * each channel. Initialize must come first, because it creates the filters that Process uses
 * without a null test.
 */
#include "signalbays/restoration/ZHumReductionBay.h"

#include "zdsp/eq/ZParametricFilter.h"
#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

const ZHumControls::Ranges kHumRanges{10.0f, 50.0f, 50.0f};
const char* const kHumChannelError = "Hum reduction has 1 or 2 channels (\"numchannels\").";

} // namespace

ZHumReductionBay::ZHumReductionBay(const char* name, unsigned long channels)
    : ZSignalBay(name), mNumChannels(CheckRestorationChannels(long(channels), kMaxChannels, kHumChannelError))
{
    CreatePorts();
    CreateElements();
}

ZHumReductionBay::ZHumReductionBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mNumChannels(ReadRestorationChannels(xml, kMaxChannels, kHumChannelError))
{
    CreatePorts();
    CreateElements();
}

// The filters are not copied; the copy creates its own in Initialize and so starts without the
// source's ringing.
ZHumReductionBay::ZHumReductionBay(const ZHumReductionBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels)
{
    mControls.FindPorts(this, kHumRanges);
    CreateElements();
}

ZHumReductionBay::~ZHumReductionBay() = default;

void ZHumReductionBay::CreatePorts()
{
    mControls.CreatePorts(this, mNumChannels, kHumRanges);
}

void ZHumReductionBay::CreateElements()
{
    mControls.CreateElements(this, false);
}

boost::shared_ptr<ZXMLElement> ZHumReductionBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    xml->AddAttr("class", "ZHumReductionBayClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

void ZHumReductionBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZSignalBay::HandleZMessage(message);
}

ZBay* ZHumReductionBay::CloneBay() const
{
    return new ZHumReductionBay(*this);
}

void ZHumReductionBay::SampleRateAdjusted()
{
    // The null tests allow a rate change before Initialize, which creates missing filters at the
    // rate then in force.
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        for (auto& filter : mHarmonicFilters[c])
            if (filter)
                filter->SetSampleRate(SampleRate());
        for (auto& filter : mRumbleFilters[c])
            if (filter)
                filter->SetSampleRate(SampleRate());
        if (mBandPowerFilters[c])
            mBandPowerFilters[c]->SetSampleRate(SampleRate());
    }
}

void ZHumReductionBay::MaxBufferAdjusted()
{
    // The filters do not depend on the pass length, so they keep their state here.
    mBandPowerBuffer.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
    mCleanBuffer.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
}

void ZHumReductionBay::SetDefaults()
{
    mControls.SetDefaults(this);
}

bool ZHumReductionBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    const float rate = SampleRate();
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        // Every slot gets its filter now, so raising the number of harmonics later allocates
        // nothing on the processing thread. Slot k starts at 60 * (k + 1) Hz, slot 2 at 180 Hz for
        // example, and Process moves it when the controls differ.
        for (long k = 0; k < kHarmonicSlots; k++)
            if (!mHarmonicFilters[c][k])
            {
                mHarmonicFilters[c][k].reset(ZParametricFilter::Create(rate));
                mHarmonicFilters[c][k]->SetParameters(ZParametricFilter::kPeak, 60.0f * float(k + 1), 20.0f,
                                                      -20.0f, true);
            }
        if (!mBandPowerFilters[c])
        {
            // The measuring filter lifts the hum band by 50 dB to make it stand out from the rest
            // of the signal; Process takes the same 50 dB off the reading.
            mBandPowerFilters[c].reset(ZParametricFilter::Create(rate));
            mBandPowerFilters[c]->SetParameters(ZParametricFilter::kPeak, 60.0f, 10.0f, 50.0f, true);
        }
        // Two high-passes in series give the fourth-order slope. Each is about 3 dB down at the
        // corner with Q 0.707, so the pair is about 6 dB down there.
        for (auto& filter : mRumbleFilters[c])
            if (!filter)
            {
                filter.reset(ZParametricFilter::Create(rate));
                filter->SetParameters(ZParametricFilter::kHighPass, 20.0f, 0.707f, 0.0f, true);
            }
    }
    if (!mBandPowerBuffer || mBandPowerBuffer->Count() != MaxBuffer())
        MaxBufferAdjusted();
    SetLatency(0);
    if (!mDefaultsWritten)
    {
        mDefaultsWritten = true;
        SetDefaults();
    }
    Reset();
    return true;
}

void ZHumReductionBay::ResetChannel(unsigned long c)
{
    for (auto& filter : mHarmonicFilters[c])
        if (filter)
            filter->Reset();
    for (auto& filter : mRumbleFilters[c])
        if (filter)
            filter->Reset();
    if (mBandPowerFilters[c])
        mBandPowerFilters[c]->Reset();
}

void ZHumReductionBay::Reset()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        ResetChannel(c);
    ZSignalBay::Reset();
}

void ZHumReductionBay::Design(ZParametricFilter* filter, int type, float frequency, float q, float gain)
{
    // The comparison is exact: a control at rest costs no redesign, and a change of any size
    // causes one.
    if (filter->Type() != type || filter->Frequency() != frequency || filter->Q() != q || filter->Gain() != gain)
        filter->SetParameters(ZParametricFilter::zparametrictype(type), frequency, q, gain, true);
}

void ZHumReductionBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    const float f0 = ControlValue(mControls.frequency);
    const float fr = ControlValue(mControls.rumbleFrequency);
    const float q = ControlValue(mControls.q);
    const float d = ControlValue(mControls.depth);
    float tilt = mControls.humHarmonicsTilt->GetZFloat();
    // Finiteness is tested first because std::clamp lets a NaN through.
    tilt = std::isfinite(tilt) ? std::clamp(tilt, 0.0f, 1.0f) : 0.0f;
    // Indices 0 to 8 become 1 to 9 filters; the clamp keeps the slot index within the array.
    const long count = std::clamp(mControls.humHarmonics->GetDiscrete(), 0L, kHarmonicChoices - 1) + 1;
    const float n = float(count);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        // The cut shrinks evenly with k. At depth 20, tilt 1 and three filters the gains are -20,
        // -13.3 and -6.7 dB; at tilt 0 each is -20 dB. Dividing by the count and not by count - 1
        // leaves some cut on the last harmonic too. Filters beyond the count keep their old design
        // and are not run.
        for (long k = 0; k < count; k++)
            Design(mHarmonicFilters[c][k].get(), ZParametricFilter::kPeak, float(k + 1) * f0, q,
                   ((tilt * float(k)) * d) / n - d);
        // The measuring filter follows the hum frequency and Q, while its gain stays at the 50 dB
        // that the meter formula assumes.
        Design(mBandPowerFilters[c].get(), ZParametricFilter::kPeak, f0, q, 50.0f);
        for (auto& filter : mRumbleFilters[c])
            Design(filter.get(), ZParametricFilter::kHighPass, fr, 0.707f, 0.0f);
    }
    const bool off = SwitchedOff(mControls.on);
    float level = 0.0f;
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* out = GetAudioExport(long(c));
        ZBuffer* clean = mCleanBuffer.get();
        CleanInput(GetAudioImport(long(c))->Buffer(), clean, frames);
        ZBuffer* y = out->Buffer();
        // In bypass the filters stand still and the channel adds nothing to the level, so the
        // meter drops to its bottom.
        if (off || mControls.humMode->GetDiscrete() != 1)
            y->CopyRange(clean, ZRange(0, (long long)frames), 0);
        else
        {
            // The first filter goes from the clean buffer to the output and the later ones work in
            // place on the output. The clean buffer has to stay unchanged, as the measuring filter
            // reads it afterwards.
            mHarmonicFilters[c][0]->Filter(clean, y, frames);
            for (long k = 1; k < count; k++)
                mHarmonicFilters[c][k]->Filter(y, y, frames);
            if (mControls.rumbleMode->GetDiscrete() == 1)
                for (auto& filter : mRumbleFilters[c])
                    filter->Filter(y, y, frames);
            mBandPowerFilters[c]->Filter(clean, mBandPowerBuffer.get(), frames);
            const float* b = mBandPowerBuffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            float peak = 0.0f;
            for (unsigned long i = 0; i < frames; i++)
                peak = std::fmax(peak, std::fabs(b[i]));
            level += peak;
            // Recursive filters would carry a NaN or infinity on into later passes, so the
            // channel's filters start again from rest.
            if (!AllFinite(y, frames) || !std::isfinite(peak))
                ResetChannel(c);
        }
        out->SetReceivedFrames(frames);
    }
    // The peaks are averaged over the channels before the logarithm. A steady hum of amplitude 0.1
    // comes out of the measuring filter at about 31.6, or 30 dB, and reads -20 after the 50 dB are
    // taken off; in one of two channels alone it reads about -26.
    level /= float(mNumChannels);
    mControls.PublishBandPower(level > 0.0f && std::isfinite(level) ? float(20.0 * std::log10(double(level))) - 50.0f
                                                                     : ZHumControls::kBandPowerFloor);
}

} // namespace orvel
