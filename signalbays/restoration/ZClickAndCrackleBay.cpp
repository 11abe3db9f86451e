/*
 * Runs each audio block through click and crackle repair, or through a plain delay of equal
 * length, one channel at a time. Initialize makes the processors, which fixes the latency, then
 * writes the defaults once and clears all the lines. Process then picks the path per channel from
 * the "On" import and the mode element. The last mode and a count of frames since it changed are
 * kept per channel, and together they tell whether the path being switched to is still filling.
 */
#include "signalbays/restoration/ZClickAndCrackleBay.h"

#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZClickProcessor.h"
#include "zdsp/common/ZCrackleProcessor.h"
#include "zdsp/common/ZDelayBuffer.h"

namespace orvel
{

namespace
{

const char* const kClickAndCrackleChannelError =
    "Click and crackle removal has 1 or 2 channels (\"numchannels\").";

} // namespace

// The channel count is checked in the initialiser list, so the port loop never runs past the
// arrays of kMaxChannels.
ZClickAndCrackleBay::ZClickAndCrackleBay(const char* name, unsigned long channels)
    : ZSignalBay(name),
      mNumChannels(CheckRestorationChannels(long(channels), kMaxChannels, kClickAndCrackleChannelError))
{
    CreatePorts();
    CreateElements();
}

// "modehidden" has to be read before the body runs, because CreateElements passes it on when it
// makes the mode element.
ZClickAndCrackleBay::ZClickAndCrackleBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper),
      mNumChannels(ReadRestorationChannels(xml, kMaxChannels, kClickAndCrackleChannelError)),
      mModeHidden(xml->GetBool("modehidden"))
{
    CreatePorts();
    CreateElements();
}

// The ports come from the base copy and are looked up by name; calling CreatePorts here would add
// a second set. Processors, delay lines and the defaults flag are not copied, so the clone makes
// its own when it is initialised.
ZClickAndCrackleBay::ZClickAndCrackleBay(const ZClickAndCrackleBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels), mModeHidden(other.mModeHidden)
{
    mCrackleThresholdPort = FindImport(this, "CrackleThreshold");
    mClickThresholdPort = FindImport(this, "ClickThreshold");
    mOnPort = FindImport(this, "On");
    // A copied port comes with the range -1 to 1: give it back the bay's own.
    mCrackleThresholdPort->SetRange(10.0f, 30.0f);
    mClickThresholdPort->SetRange(1.0f, 30.0f);
    mOnPort->SetRange(0.0f, 1.0f);
    CreateElements();
}

ZClickAndCrackleBay::~ZClickAndCrackleBay() = default;

void ZClickAndCrackleBay::CreatePorts()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    mCrackleThresholdPort = AddControlImport(this, "CrackleThreshold", 10.0f, 30.0f);
    mClickThresholdPort = AddControlImport(this, "ClickThreshold", 1.0f, 30.0f);
    mOnPort = AddControlImport(this, "On", 0.0f, 1.0f);
}

void ZClickAndCrackleBay::CreateElements()
{
    mModeElement = MakeDiscreteElement(this, "ClickCrackleMode", {"Bypass", "On"}, 0, true, nullptr, true,
                                       !mModeHidden, {"Click and Crackle Mode", "ClckCrckleMod", "ClCM"});
    mDetectedElement =
        MakeDiscreteElement(this, "ClickCrackleDetected", {"No", "Yes"}, 0, true, nullptr, false, false);
}

boost::shared_ptr<ZXMLElement> ZClickAndCrackleBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    xml->AddAttr("class", "ZClickAndCrackleBayClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

// Element changes stop here and do not reach the base class. Process reads the mode and the
// thresholds afresh on every block, so there is nothing to update.
void ZClickAndCrackleBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED)
        return;
    ZSignalBay::HandleZMessage(message);
}

ZBay* ZClickAndCrackleBay::CloneBay() const
{
    return new ZClickAndCrackleBay(*this);
}

void ZClickAndCrackleBay::MakeProcessors()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mCrackleProcessors[c].reset(ZCrackleProcessor::Create(MaxBuffer(), SampleRate()));
        mClickProcessors[c].reset(ZClickProcessor::Create(MaxBuffer(), SampleRate()));
    }
    // Both channels get processors made with the same arguments, so channel 0 gives the latency
    // for all. It must be set before the delay lines below, which are sized from it.
    SetLatency(mCrackleProcessors[0]->Delay() + mClickProcessors[0]->Delay());
    for (unsigned long c = 0; c < mNumChannels; c++)
        mDelayLines[c].reset(ZDelayBuffer::Create(2 * (MaxBuffer() + Latency())));
    mClean.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
}

void ZClickAndCrackleBay::SampleRateAdjusted()
{
    // The processors take their rate when made: remake them for the new one (the latency stays).
    if (mClean)
    {
        MakeProcessors();
        Reset();
    }
}

void ZClickAndCrackleBay::MaxBufferAdjusted()
{
    MakeProcessors();
}

void ZClickAndCrackleBay::SetDefaults()
{
    SetFloatAndDefault(FindContainerElement(this, "CrackleThreshold"), kDefaultCrackleThreshold);
    SetFloatAndDefault(FindContainerElement(this, "ClickThreshold"), kDefaultClickThreshold);
    SetDiscreteAndDefault(mModeElement, 0);
    for (unsigned long c = 0; c < kMaxChannels; c++)
    {
        // A count equal to the latency means no handover is pending, so writing the defaults does
        // not start one.
        mLastMode[c] = int32_t(mModeElement->GetDiscrete());
        mTransitionCount[c] = Latency();
    }
}

bool ZClickAndCrackleBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    // A missing mClean means the processors were never made; a different size means the maximum
    // block has changed since.
    if (!mClean || mClean->Count() != MaxBuffer())
        MakeProcessors();
    if (!mDefaultsWritten)
    {
        mDefaultsWritten = true;
        SetDefaults();
    }
    // A re-initialisation keeps the mode but starts steady in it: the lines were just cleared.
    for (unsigned long c = 0; c < kMaxChannels; c++)
    {
        mLastMode[c] = int32_t(mModeElement->GetDiscrete());
        mTransitionCount[c] = Latency();
    }
    Reset();
    return true;
}

void ZClickAndCrackleBay::ResetChannel(unsigned long c)
{
    // The null checks let a reset come before the processors are made.
    if (mCrackleProcessors[c])
        mCrackleProcessors[c]->Reset();
    if (mClickProcessors[c])
        mClickProcessors[c]->Reset();
    if (mDelayLines[c])
        mDelayLines[c]->Reset();
}

void ZClickAndCrackleBay::Reset()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        ResetChannel(c);
    mDetectedElement->SetDiscrete(0, false, nullptr);
    ZSignalBay::Reset();
}

bool ZClickAndCrackleBay::ClickStep(unsigned long c, ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    const bool clicked = mClickProcessors[c]->Process(in, out, frames) != 0;
    mCrackleProcessors[c]->Process(out, out, frames);
    return clicked;
}

void ZClickAndCrackleBay::DelayStep(unsigned long c, ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    // The write comes first because a block longer than the latency reads back part of itself:
    // with 512 frames and a latency of 100, the last 412 output frames come from this same block.
    mDelayLines[c]->Write(in, frames);
    mDelayLines[c]->Read(out, Latency(), frames);
}

void ZClickAndCrackleBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    // An empty block leaves the detection flag and the handover counts as they were.
    if (frames == 0)
    {
        for (unsigned long c = 0; c < mNumChannels; c++)
            GetAudioExport(long(c))->SetReceivedFrames(0);
        return;
    }
    const float click = ControlValue(mClickThresholdPort);
    const float crackle = ControlValue(mCrackleThresholdPort);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mClickProcessors[c]->SetThreshold(click);
        mCrackleProcessors[c]->SetThreshold(crackle);
    }
    const bool off = SwitchedOff(mOnPort);
    bool detected = false;
    const unsigned long latency = Latency();
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* out = GetAudioExport(long(c));
        // Both channels share this one scratch buffer, so a channel must be finished before the
        // next one is loaded.
        CleanInput(GetAudioImport(long(c))->Buffer(), mClean.get(), frames);
        ZBuffer* in = mClean.get();
        ZBuffer* y = out->Buffer();
        if (off)
            DelayStep(c, in, y, frames);
        else
        {
            // Any value other than 1 counts as bypass. While "On" is off this branch is skipped,
            // so a mode changed meanwhile is noticed on the first block after it comes back.
            const int32_t mode = mModeElement->GetDiscrete() == 1 ? 1 : 0;
            if (mode != mLastMode[c])
                mTransitionCount[c] = 0;
            // The count moves in whole blocks: with a latency of 1000 and blocks of 512 it goes 0,
            // 512, 1024, so two blocks hand over and the third takes the new path.
            const bool handOver = mTransitionCount[c] < latency;
            if (mode == 0)
            {
                if (handOver)
                {
                    // The delay line is not fed while repair runs steadily. It is filled here
                    // while the repaired signal is still heard, and is read only once it holds a
                    // full latency of input.
                    mDelayLines[c]->Write(in, frames);
                    detected |= ClickStep(c, in, y, frames);
                    mTransitionCount[c] += frames;
                }
                else
                    DelayStep(c, in, y, frames);
            }
            else if (handOver)
            {
                // The processors are run only to fill them; DelayStep then overwrites their output
                // in y, so the order matters. The click result is dropped because the repaired
                // audio is not heard yet.
                ClickStep(c, in, y, frames);
                DelayStep(c, in, y, frames);
                mTransitionCount[c] += frames;
            }
            else
                detected |= ClickStep(c, in, y, frames);
            mLastMode[c] = mode;
        }
        out->SetReceivedFrames(frames);
        // A non-finite value kept in a processor or delay line could come out again in later
        // blocks, so the channel's state is cleared.
        if (!AllFinite(y, frames))
            ResetChannel(c);
    }
    mDetectedElement->SetDiscrete(detected ? 1 : 0, false, nullptr);
}

} // namespace orvel
