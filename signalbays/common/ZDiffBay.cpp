/*
 * Lines up a signal with its processed copy by delaying the first, then outputs either the copy or
 * the difference. Initialize adds up the latencies along the processed route and sizes the delay
 * lines from the sum, so the routes have to be connected before it runs. Each pass delays the
 * input, sends both signals through block converters to Analyse when spectra are wanted, and then
 * writes the output. The channels share the scratch buffers and the two spectrum elements, so they
 * are handled one after the other.
 */
#include "signalbays/common/ZDiffBay.h"

#include "signalbays/common/ZThruBay.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZBufferSizeConverter.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZHammingWindow.h"

#include <utility>

namespace orvel
{

namespace
{

const unsigned long kBlock = 1024;
// A real transform of 1024 samples has 513 distinct bins, from zero frequency up to and including
// half the sample rate.
const unsigned long kBins = kBlock / 2 + 1;

} // namespace

// Spectra are on unless the description says computeFFT is 0; a missing attribute counts as on,
// unlike the name form's default.
ZDiffBay::ZDiffBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mChannels(ReadChannelCount(xml)),
      mSpectra(!xml->HasAttr("computeFFT") || xml->GetInt32("computeFFT") != 0)
{
    CreatePorts();
    CreateElements();
}

ZDiffBay::ZDiffBay(const char* name, unsigned long channels, bool spectra)
    : ZSignalBay(name), mChannels(CheckedChannelCount(long(channels))), mSpectra(spectra)
{
    CreatePorts();
    CreateElements();
}

// The copy makes elements and a notifier of its own, so its switch and spectra are separate from
// the source's. Delay lines and compensation are not carried over; Initialize has to find them
// again.
ZDiffBay::ZDiffBay(const ZDiffBay& other)
    : ZSignalBay(other), mChannels(other.mChannels), mSpectra(other.mSpectra)
{
    CreateElements();
}

ZDiffBay::~ZDiffBay() = default;

ZBay* ZDiffBay::CloneBay() const
{
    return new ZDiffBay(*this);
}

// The order fixes the indices used elsewhere: all inputs come first, then all processed inputs.
// With two channels, imports 0 and 1 are the signal and 2 and 3 its processed copy, which is why
// the rest of the code reads mChannels + c.
void ZDiffBay::CreatePorts()
{
    for (unsigned long c = 0; c < mChannels; c++)
        AddImport(new ZSignalPort("input", kAudioPort));
    for (unsigned long c = 0; c < mChannels; c++)
        AddImport(new ZSignalPort("processedinput", kAudioPort));
    for (unsigned long c = 0; c < mChannels; c++)
        AddExport(new ZSignalPort("output", kAudioPort));
}

void ZDiffBay::CreateElements()
{
    mNotifier.reset(new ZElementNotifier);
    mNoiseOnly.reset(new ZElement("NoiseOnlyMode", ZDISCRETE, Looper()));
    for (const char* text : {"Off", "On"})
    {
        ZString label(text);
        mNoiseOnly->AddDiscreteValue(&label);
    }
    mNoiseOnly->SetDiscrete(0, true, nullptr);
    mNoiseOnly->AddLabel(ZString("Noise Only Mode"), kFullLabel);
    mNoiseOnly->AddLabel(ZString("NosOnlMod"), kMediumLabel);
    mNoiseOnly->AddLabel(ZString("NsOM"), kShortLabel);
    mNoiseOnly->SetExposed(true);
    AddChildElement(mNoiseOnly);
    // Without spectra the two elements and their slots stay null, so every use of them has to be
    // guarded by mSpectra.
    if (!mSpectra)
        return;
    const std::pair<boost::shared_ptr<ZElement>*, const char*> spectra[] = {
        {&mInputSpectrum, "InputSpectrum"}, {&mProcessedSpectrum, "ProcessedSpectrum"}};
    for (const auto& [element, name] : spectra)
    {
        element->reset(new ZElement(name, ZBUFFER, Looper(), kBins));
        (*element)->GetZBuffer()->Zero();
        (*element)->SetZBufferRange(0.0f, 1.0f);
        (*element)->SetArchivable(false);
        AddChildElement(*element);
    }
    mSpectrumSlots[0] = mNotifier->Watch(mInputSpectrum);
    mSpectrumSlots[1] = mNotifier->Watch(mProcessedSpectrum);
}

// Replaces the delay lines and converters, dropping the history they held. It depends on both
// mCompensation and MaxBuffer(), so it runs again when either changes. Both slots are made even
// for one channel.
void ZDiffBay::MakeDelayLines()
{
    for (int slot = 0; slot < 2; slot++)
    {
        // Room for the delay plus one full buffer, because Process writes a whole pass before
        // reading back: a compensation of 576 with buffers of 512 takes 1088 samples.
        mDelays[slot].reset(ZDelayBuffer::Create(mCompensation + MaxBuffer()));
        if (mSpectra)
        {
            mInputBlocks[slot].reset(ZBufferSizeConverter::Create(MaxBuffer(), kBlock));
            mProcessedBlocks[slot].reset(ZBufferSizeConverter::Create(MaxBuffer(), kBlock));
        }
    }
    mDelayed.reset(new ZBuffer(MaxBuffer(), "ZBuffer"));
    mDelayed->Zero();
}

void ZDiffBay::MaxBufferAdjusted()
{
    MakeDelayLines();
}

bool ZDiffBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    // The processed path's latency: walk up from the export feeding "processedinput" through each
    // bay's first audio import until the export that feeds "input".
    mCompensation = 0;
    ZPort* processed = GetAudioImport(long(mChannels))->RoutePort(0);
    ZPort* input = GetAudioImport(0)->RoutePort(0);
    // Two bays of latency 64 and 512 between the exports give 576. The walk also ends at a bay
    // without audio imports or at an unconnected import, and an unconnected processed input leaves
    // 0.
    while (processed && processed != input)
    {
        auto* bay = static_cast<ZSignalBay*>(processed->HomeBay());
        mCompensation += bay->Latency();
        processed = bay->CountAudioImports() > 0 ? bay->GetAudioImport(0)->RoutePort(0) : nullptr;
    }
    MakeDelayLines();
    if (mSpectra)
    {
        // The transform, window and scratch buffers depend on the block length alone, so a
        // repeated Initialize keeps them.
        if (!mTransform)
            mTransform.reset(ZFourierTransform::Create(10, zfftForward, zfftReal));
        if (!mWindow)
            mWindow.reset(ZHammingWindow::Create(kBlock));
        if (!mBlock)
            mBlock.reset(new ZBuffer(kBlock, "ZBuffer"));
        if (!mReal)
            mReal.reset(new ZBuffer(kBins, "ZBuffer"));
        if (!mImag)
            mImag.reset(new ZBuffer(kBins, "ZBuffer"));
    }
    // The processed signal goes to the output undelayed; only the comparison signal is held back.
    SetLatency(0);
    SetDefaults();
    Reset();
    return true;
}

// Clears the history so that no earlier audio reaches the next pass. The checks cover a call
// before the lines exist and a bay without spectra, which has no converters.
void ZDiffBay::Reset()
{
    for (int slot = 0; slot < 2; slot++)
    {
        if (mDelays[slot])
            mDelays[slot]->Reset();
        if (mInputBlocks[slot])
            mInputBlocks[slot]->Reset();
        if (mProcessedBlocks[slot])
            mProcessedBlocks[slot]->Reset();
    }
    ZSignalBay::Reset();
}

// Replaces the spectrum with the block's power per bin, squared magnitude without a root: re 3 and
// im 4 give 25. The block is windowed in place, so its samples are spent afterwards.
void ZDiffBay::Analyse(ZBuffer* block, ZElement* spectrum, unsigned long channel)
{
    // Both channels write to the same element. When the gain call reports 0 for the second
    // channel's block, the first channel's spectrum is left standing.
    if (channel == 1 && Gain()->GainWithMax(block, 1.0f) == 0.0f)
        return;
    mWindow->Window(block);
    mTransform->Transform(block, ZComplexBuffer{mReal.get(), mImag.get()});
    float* power = spectrum->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* re = mReal->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* im = mImag->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 0; k < kBins; k++)
        power[k] = re[k] * re[k] + im[k] * im[k];
}

void ZDiffBay::Process(long long, unsigned long frames, long, long)
{
    if (!mDelayed)
        return;
    // The scratch buffer holds one maximum buffer, so a longer request is cut to that length.
    if (frames > mDelayed->Count())
        frames = mDelayed->Count();
    for (unsigned long c = 0; c < mChannels; c++)
    {
        ZBuffer* input = GetAudioImport(long(c))->Buffer();
        ZBuffer* processed = GetAudioImport(long(mChannels + c))->Buffer();
        ZSignalPort* outPort = GetAudioExport(long(c));
        ZBuffer* out = outPort->Buffer();
        if (frames > 0)
        {
            mDelays[c]->Write(input, frames);
            mDelays[c]->Read(mDelayed.get(), mCompensation, frames);
        }
        if (mSpectra && frames > 0)
        {
            // The delayed input is analysed, not the raw one, so both spectra cover the same
            // stretch of the signal.
            mInputBlocks[c]->WriteInput(mDelayed.get(), frames);
            mProcessedBlocks[c]->WriteInput(processed, frames);
            // Passes and blocks differ in length: with 512 frames a block of 1024 fills every
            // second pass, while a longer pass may complete several, of which the last stays in
            // the element.
            while (mInputBlocks[c]->GetOutput(mBlock.get()))
                Analyse(mBlock.get(), mInputSpectrum.get(), c);
            while (mProcessedBlocks[c]->GetOutput(mBlock.get()))
                Analyse(mBlock.get(), mProcessedSpectrum.get(), c);
        }
        if (mNoiseOnly->GetDiscrete() == 1)
        {
            out->Copy(mDelayed.get());
            // Mixing in the processed signal at gain -1 subtracts it: a delayed sample of 0.5 and
            // a processed one of 0.3 leave 0.2.
            Gain()->Mix(processed, -1.0f, out);
        }
        else
            out->Copy(processed);
        outPort->SetReceivedFrames(frames);
    }
    if (mSpectra)
    {
        // The analysis wrote into the elements' buffers; their watchers hear of it off this thread.
        mSpectrumSlots[0]->Mark();
        mSpectrumSlots[1]->Mark();
    }
}

} // namespace orvel
