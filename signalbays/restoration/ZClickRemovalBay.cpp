/*
 * Runs each channel through one of two paths of equal latency: a crackle detector that works in
 * fixed blocks, or a plain delay line. Initialize has to come before Process, since MakeChannels
 * creates the objects that Process uses without a null test and Reset puts in the silence the
 * output converter needs. The channels take turns on the same three buffers, mClean, mBlockIn and
 * mBlockOut, so they cannot be processed in parallel. Threshold, sensitivity and the switch are
 * read once at the start of a pass and hold for its whole length.
 */
#include "signalbays/restoration/ZClickRemovalBay.h"

#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZBufferSizeConverter.h"
#include "zdsp/common/ZCrackleDetector.h"
#include "zdsp/common/ZDelayBuffer.h"

namespace orvel
{

namespace
{

const char* const kClickRemovalChannelError = "Click removal has at least one channel (\"numchannels\").";

} // namespace

// The channel count is a member declared before the channel array, so it is checked and set by the
// time the array is sized from it. The channels start with null pointers until MakeChannels runs.
ZClickRemovalBay::ZClickRemovalBay(const char* name, unsigned long channels)
    : ZSignalBay(name),
      mNumChannels(CheckRestorationChannels(long(channels), 1024, kClickRemovalChannelError)),
      mChannels(new Channel[mNumChannels])
{
    CreatePorts();
    CreateElements();
}

ZClickRemovalBay::ZClickRemovalBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mNumChannels(ReadRestorationChannels(xml, 1024, kClickRemovalChannelError)),
      mChannels(new Channel[mNumChannels])
{
    CreatePorts();
    CreateElements();
}

// Detectors, delay lines and converters are not copied: the copy gets an array of empty channels
// and builds its own objects in Initialize, so the two bays share no audio state.
ZClickRemovalBay::ZClickRemovalBay(const ZClickRemovalBay& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels), mChannels(new Channel[mNumChannels])
{
    mThresholdPort = FindImport(this, "Threshold");
    mSensitivityPort = FindImport(this, "Sensitivity");
    mOnPort = FindImport(this, "On");
    // A copied port comes with the range -1 to 1: give it back the bay's own.
    mThresholdPort->SetRange(-40.0f, 0.0f);
    mSensitivityPort->SetRange(0.0f, 1.0f);
    mOnPort->SetRange(0.0f, 1.0f);
    CreateElements();
}

ZClickRemovalBay::~ZClickRemovalBay() = default;

void ZClickRemovalBay::CreatePorts()
{
    // Audio ports are added in channel order, one pair per channel, as Process asks for import c
    // and export c together.
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    mThresholdPort = AddControlImport(this, "Threshold", -40.0f, 0.0f);
    mSensitivityPort = AddControlImport(this, "Sensitivity", 0.0f, 1.0f);
    mOnPort = AddControlImport(this, "On", 0.0f, 1.0f);
}

void ZClickRemovalBay::CreateElements()
{
    mModeElement = MakeDiscreteElement(this, "ClickMode", {"Bypass", "On"}, 0, false, nullptr, true, false);
    mDetectedElement = MakeDiscreteElement(this, "ClickDetected", {"No", "Yes"}, 0, false, nullptr, false, false);
}

boost::shared_ptr<ZXMLElement> ZClickRemovalBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    xml->AddAttr("class", "ZClickRemovalBayClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

void ZClickRemovalBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Process reads the mode afresh, so a changed element needs no action here and its message
    // stops before the base class.
    if (message->what == ZELEMENTCHANGED)
        return;
    ZSignalBay::HandleZMessage(message);
}

ZBay* ZClickRemovalBay::CloneBay() const
{
    return new ZClickRemovalBay(*this);
}

void ZClickRemovalBay::SampleRateAdjusted() {}

// Two loops are needed: the delay lines are sized from Latency(), which is known once the first
// detector can report its delay. Channel 0 speaks for the rest because the detectors are created
// with the same block.
void ZClickRemovalBay::MakeChannels()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        mChannels[c].detector.reset(ZCrackleDetector::Create(kBlock));
    SetLatency(mChannels[0].detector->Delay() + kBlock);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        Channel& channel = mChannels[c];
        // Room for the latency plus two of the longest passes: with MaxBuffer 512 and a detector
        // delay D the line holds 1024 + D + 256 frames.
        channel.delay.reset(ZDelayBuffer::Create(2 * MaxBuffer() + Latency()));
        channel.in.reset(ZBufferSizeConverter::Create(MaxBuffer(), kBlock));
        // Output block 1: a pass takes exactly its frames, however few.
        channel.out.reset(ZBufferSizeConverter::Create(MaxBuffer() + kBlock, 1));
    }
    mClean.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
    mBlockIn.reset(new ZBuffer(kBlock, "ZBuffer"));
    mBlockOut.reset(new ZBuffer(kBlock, "ZBuffer"));
}

void ZClickRemovalBay::MaxBufferAdjusted()
{
    // The new objects are empty, without the leading block of silence; Reset has to follow before
    // audio runs.
    MakeChannels();
}

void ZClickRemovalBay::SetDefaults()
{
    // Threshold and sensitivity are set through elements of the container, and one that is not
    // found is skipped. The mode is the bay's own element and goes to index 0, "Bypass".
    if (auto threshold = FindContainerElement(this, "ClickThreshold"))
        threshold->SetZFloat(-20.0f, false, nullptr);
    if (auto sensitivity = FindContainerElement(this, "ClickSensitivity"))
        sensitivity->SetZFloat(0.5f, false, nullptr);
    mModeElement->SetDiscrete(0, false, nullptr);
}

bool ZClickRemovalBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    // Skipped when MaxBufferAdjusted has already built the objects for the present size.
    if (!mClean || mClean->Count() != MaxBuffer())
        MakeChannels();
    // Defaults are written on the first call; a later Initialize keeps the settings made since.
    if (!mDefaultsWritten)
    {
        mDefaultsWritten = true;
        SetDefaults();
    }
    Reset();
    return true;
}

// The null tests let a reset run before MakeChannels. mBlockOut serves as the source of silence
// here, so a caller must be done with its contents; Process calls this after a channel's last
// block was passed on.
void ZClickRemovalBay::ResetChannel(unsigned long c)
{
    Channel& channel = mChannels[c];
    if (channel.detector)
        channel.detector->Reset();
    if (channel.delay)
        channel.delay->Reset();
    if (channel.in)
        channel.in->Reset();
    if (channel.out)
    {
        // One block of silence ahead of the detector's output, so a pass of any length finds its frames.
        channel.out->Reset();
        mBlockOut->Zero();
        channel.out->WriteInput(mBlockOut.get(), kBlock);
    }
}

void ZClickRemovalBay::Reset()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
        ResetChannel(c);
    mDetectedElement->SetDiscrete(0, false, nullptr);
    ZSignalBay::Reset();
}

void ZClickRemovalBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    // mClean and the converters are sized for MaxBuffer, so a longer pass is cut to that.
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    const float sensitivity = ControlValue(mSensitivityPort);
    const float threshold = ControlValue(mThresholdPort);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mChannels[c].detector->SetAcceptableAttack(sensitivity);
        mChannels[c].detector->SetThreshold(threshold);
    }
    const bool off = SwitchedOff(mOnPort);
    bool detected = false;
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        Channel& channel = mChannels[c];
        ZSignalPort* out = GetAudioExport(long(c));
        ZBuffer* y = out->Buffer();
        CleanInput(GetAudioImport(long(c))->Buffer(), mClean.get(), frames);
        if (off || mModeElement->GetDiscrete() != 1)
        {
            channel.delay->Write(mClean.get(), frames);
            channel.delay->Read(y, Latency(), frames);
        }
        else
        {
            channel.in->WriteInput(mClean.get(), frames);
            // A pass may complete no block or several. With passes of 100 frames the first two
            // leave 200 waiting; the third makes 300, so one block of 256 runs and 44 wait. On the
            // output side the 256 silent frames drop to 156, then 56, then rise to 312 and leave
            // 212 after the third pass.
            while (channel.in->GetOutput(mBlockIn.get(), kBlock))
            {
                // The flag gathers over blocks and channels, so one repair anywhere in the pass is
                // enough to set it.
                detected |= channel.detector->FixCrackle(mBlockIn.get(), mBlockOut.get()) != 0;
                channel.out->WriteInput(mBlockOut.get(), kBlock);
            }
            if (!channel.out->GetOutput(y, frames))
                y->ZeroRange(ZRange(0, (long long)frames));
        }
        out->SetReceivedFrames(frames);
        // A NaN or infinity could live on in the channel's history and spoil later passes, so that
        // channel starts again from silence while the others keep their state.
        if (!AllFinite(y, frames))
            ResetChannel(c);
    }
    // Written at every pass, so the element falls back to "No" at the first pass without a repair.
    mDetectedElement->SetDiscrete(detected ? 1 : 0, false, nullptr);
}

} // namespace orvel
