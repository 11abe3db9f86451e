/*
 * Splits each channel's input into blocks of a size chosen from the sample rate, runs each full
 * block through that channel's linear-phase multiband compressor, and hands out the block
 * compressed before it, beside a dry path delayed by the same latency. Initialize picks the sizes,
 * builds the DSP, binds the network elements, pushes their values into the compressors and resets,
 * in that order, because each step uses the one before. Afterwards settings arrive by element
 * messages or by routed control ports, which Process reads on each pass. Channels share one fill
 * position and the scratch buffers, so they are processed one after another over the same frames.
 * Curves, spectra and band levels go back into elements through notifier slots.
 */
#include "signalbays/dynamics/ZLinPhMBCompressorBay.h"

#include "signalbays/dynamics/ZDynamicsSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZLinPhMultibandCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvel
{

namespace
{

// Default crossovers in Hz, one row per band count from 2 to 8.
const float kDefaultCrossFreq[7][7] = {
    {6000, 0, 0, 0, 0, 0, 0},           {500, 3000, 0, 0, 0, 0, 0},
    {500, 4000, 10000, 0, 0, 0, 0},     {250, 1000, 4000, 10000, 0, 0, 0},
    {150, 400, 1500, 4000, 11000, 0, 0}, {100, 300, 600, 1500, 4000, 11000, 0},
    {100, 200, 400, 900, 2000, 5000, 12000}};

// The per-band imports, in port order: name, range, and the default its network element takes.
struct BandParameter
{
    // The %ld takes the zero-based band index. The same string names both the control port and the
    // network element, so changing it here renames both.
    const char* format;
    float min, max, value;
};
// The row order is a contract: CreatePorts and BindPorts index this table and their own arrays of
// port pointers with the same p, so a row moved here must move in both. Attack and release are in
// milliseconds, while the compressors take seconds.
const BandParameter kBandParameters[7] = {{"Ratio%ld", 0.05f, 50.0f, 2.0f},
                                          {"MaxComp%ld", 0.0f, 60.0f, 12.0f},
                                          {"Threshold%ld", -90.0f, 0.0f, 0.0f},
                                          {"Gain%ld", -12.0f, 12.0f, 0.0f},
                                          {"AttackTime%ld", 0.0f, 200.0f, 30.0f},
                                          {"ReleaseTime%ld", 0.0f, 500.0f, 200.0f},
                                          {"Knee%ld", 0.5f, 3.0f, 0.5f}};
// The outer limits of the crossovers and the least distance between neighbours, in Hz.
// ApplyCrossover uses the spacing to keep the crossovers strictly rising.
const float kCrossMin = 20.0f, kCrossMax = 18250.0f, kCrossSpacing = 1.0f;
// Stands in for the summed band level in dB when the sum of powers is not above zero, where a
// logarithm would give no usable number.
const float kAutoGainFloor = -144.0f;

// The format must hold exactly one %ld, which is why the index is cast to long. "Ratio%ld" with 3
// gives "Ratio3"; a result beyond 63 characters would be cut.
std::string Indexed(const char* format, unsigned long i)
{
    char name[64];
    std::snprintf(name, sizeof name, format, long(i));
    return name;
}

// The test runs on the signed value, since a negative count converted first would become a huge
// unsigned one. One band is allowed and simply has no crossovers.
unsigned long CheckedBands(long bands)
{
    if (bands < 1 || bands > long(ZLinPhMBCompressorBay::kMaxBands))
        ZTHROW(-1, "A multiband compressor has 1 to 8 bands (\"numbands\").");
    return static_cast<unsigned long>(bands);
}

unsigned long CheckedCompressorChannels(long channels)
{
    if (channels < 1 || channels > 2)
        ZTHROW(-1, "A bay has 1 or 2 channels (\"numchannels\").");
    return static_cast<unsigned long>(channels);
}

// The fallback decides whether an attribute is required: the XML constructor passes -1 for
// "numchannels", which the check then rejects, but 5 for "numbands", which is a valid count.
long ReadCount(const boost::shared_ptr<ZXMLElement>& xml, const char* name, long absent)
{
    return xml->HasAttr(name) ? long(xml->GetInt32(name)) : absent;
}

// Gives an empty pointer when the bay has no container, the container has no element, or no
// element of that name is found. Callers test for this, so the bay also works without network
// elements.
boost::shared_ptr<ZElement> FindNetworkElement(ZBay* bay, const std::string& name)
{
    boost::shared_ptr<ZElement> found;
    ZBay* container = bay->Container();
    if (container && container->Element())
        container->Element()->GetElement(ZString(name.c_str()), found);
    return found;
}

// Copies a computed curve or spectrum into its element quietly; the element's watchers hear of it
// from the notifier, off the processing thread.
void Publish(const boost::shared_ptr<ZElement>& element, ZElementNotifier::Slot* slot, ZBuffer* values)
{
    // The slot may be null, in which case the values are stored but nobody is told of them by way
    // of the notifier.
    if (!element || !values)
        return;
    element->SetZBuffer(values, true, nullptr);
    if (slot)
        slot->Mark();
}

} // namespace

// Both counts must be known before the ports and elements are made, because the loops there run
// over them.
ZLinPhMBCompressorBay::ZLinPhMBCompressorBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper)
{
    mNumChannels = CheckedCompressorChannels(ReadCount(xml, "numchannels", -1));
    mNumBands = CheckedBands(ReadCount(xml, "numbands", 5));
    CreatePorts();
    CreateElements();
}

ZLinPhMBCompressorBay::ZLinPhMBCompressorBay(const char* name, unsigned long numChannels) : ZSignalBay(name)
{
    mNumChannels = CheckedCompressorChannels(long(numChannels));
    CreatePorts();
    CreateElements();
}

// A copy keeps its source's container link, so it binds the same network elements as its source: once
// the source has written their defaults, the copy's first initialisation must not write them again,
// or copying a bay would reset the settings its source plays with. Its own new elements hold their
// construction values, which are the defaults.
ZLinPhMBCompressorBay::ZLinPhMBCompressorBay(const ZLinPhMBCompressorBay& source)
    : ZSignalBay(source), mNumChannels(source.mNumChannels), mNumBands(source.mNumBands),
      mDefaultsDone(source.mDefaultsDone)
{
    // The base copy has already cloned the ports, so they are looked up by name here; calling
    // CreatePorts would add a second set beside them.
    BindPorts();
    CreateElements();
}

ZBay* ZLinPhMBCompressorBay::CloneBay() const
{
    return new ZLinPhMBCompressorBay(*this);
}

// ReleaseDSP leaves mGain alone because it does not depend on a block or pass size, so it is
// deleted here.
ZLinPhMBCompressorBay::~ZLinPhMBCompressorBay()
{
    ReleaseDSP();
    delete mGain;
    DetachFromElements();
}

// Frees everything that depends on the block or pass size and nulls each pointer, which is what
// lets BuildDSP create the missing parts again and makes a repeated call harmless. It also zeroes
// both sizes, so a caller that still needs one must save it first.
void ZLinPhMBCompressorBay::ReleaseDSP()
{
    for (unsigned long c = 0; c < 2; c++)
    {
        delete mCompressors[c];
        mCompressors[c] = nullptr;
        delete mBypassDelays[c];
        mBypassDelays[c] = nullptr;
        delete mHistorySpectra[c];
        mHistorySpectra[c] = nullptr;
        delete mBlockIn[c];
        mBlockIn[c] = nullptr;
        delete mBlockOut[c];
        mBlockOut[c] = nullptr;
    }
    for (ZBuffer** buffer : {&mInput, &mCompressed, &mDry, &mSpectrumReal, &mSpectrumImag, &mSpectrumInput})
    {
        delete *buffer;
        *buffer = nullptr;
    }
    delete mFFT;
    mFFT = nullptr;
    mBlockSize = 0;
    mPassSize = 0;
}

// The two counts are the attributes the XML constructor reads back, so a bay built from this
// header gets the same ports and elements.
boost::shared_ptr<ZXMLElement> ZLinPhMBCompressorBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZLinPhMBCompressorBayClass");
    element->AddInt32("numchannels", int32_t(mNumChannels));
    element->AddInt32("numbands", int32_t(mNumBands));
    return element;
}

// The order of the calls sets the import order: audio inputs, seven controls for each band, the
// crossovers, then "On". A stereo bay with five bands adds 2 + 35 + 4 + 1 = 42 imports here.
void ZLinPhMBCompressorBay::CreatePorts()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    ZSignalPort** tables[7] = {mRatioPorts,      mMaxCompPorts,     mThresholdPorts, mGainPorts,
                               mAttackTimePorts, mReleaseTimePorts, mKneePorts};
    for (unsigned long b = 0; b < mNumBands; b++)
        for (int p = 0; p < 7; p++)
        {
            auto* port = new ZSignalPort(Indexed(kBandParameters[p].format, b).c_str(), kControlPort);
            port->SetRange(kBandParameters[p].min, kBandParameters[p].max);
            tables[p][b] = port;
            AddImport(port);
        }
    // There is one crossover fewer than there are bands. Writing the test as k + 1 < mNumBands
    // avoids an unsigned subtraction that would wrap at zero.
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
    {
        auto* port = new ZSignalPort(Indexed("CrossFreq%ld", k).c_str(), kControlPort);
        port->SetRange(0.0f, kCrossMax);
        mCrossFreqPorts[k] = port;
        AddImport(port);
    }
    mOnPort = new ZSignalPort("On", kControlPort);
    mOnPort->SetRange(0.0f, 1.0f);
    AddImport(mOnPort);
}

void ZLinPhMBCompressorBay::BindPorts()
{
    // A copy's ports are clones of the source's, under the same names.
    ZSignalPort** tables[7] = {mRatioPorts,      mMaxCompPorts,     mThresholdPorts, mGainPorts,
                               mAttackTimePorts, mReleaseTimePorts, mKneePorts};
    // Relies on p meaning the same parameter here as in CreatePorts. A mismatch would compile and
    // quietly drive one parameter from another's port.
    for (unsigned long b = 0; b < mNumBands; b++)
        for (int p = 0; p < 7; p++)
            tables[p][b] = FindImport(this, Indexed(kBandParameters[p].format, b).c_str());
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        mCrossFreqPorts[k] = FindImport(this, Indexed("CrossFreq%ld", k).c_str());
    mOnPort = FindImport(this, "On");
}

void ZLinPhMBCompressorBay::CreateElements()
{
    // The notifier has to exist before the Watch calls below hand out its slots.
    mNotifier = std::make_unique<ZElementNotifier>();
    // These lengths are provisional. BuildDSP resizes the curves to the block size plus one and
    // the spectra to half the block size plus one once the rate has settled the block.
    const unsigned long curve = MaxBuffer() + 1, spectrum = MaxBuffer() / 2 + 1;
    // No target is added for this element: Process reads the mode on every pass, so it needs no
    // message.
    mCompressionMode = MakeChoiceElement(this, "CompressionMode", {"Bypass", "On"}, 1);
    mSoftClipMode = MakeChoiceElement(this, "SoftClipMode", {"Off", "On"}, 0);
    mSoftClipMode->AddTarget(this);
    mDigitalCeiling = MakeFloatElement(this, "DigitalCeiling", -20.0f, 0.0f, 0.0f);
    mDigitalCeiling->AddTarget(this);
    mOutputGain = MakeFloatElement(this, "OutputGain", -12.0f, 12.0f, 0.0f);
    mOutputGain->AddTarget(this);
    mAutoGainMode = MakeChoiceElement(this, "AutoGainMode", {"Off", "On"}, 0);
    mAutoGainMode->AddTarget(this);
    mNoCompFreqResp = MakeBufferElement(this, "NoCompFreqResp", curve, -12.0f, 12.0f, 0.0f);
    mMaxCompFreqResp = MakeBufferElement(this, "MaxCompFreqResp", curve, -12.0f, 12.0f, 0.0f);
    mInstantFreqResp = MakeBufferElement(this, "InstantFreqResp", curve, -12.0f, 12.0f, 0.0f);
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mSpectrum[c] = MakeBufferElement(this, Indexed("Spectrum%ld", c).c_str(), spectrum, -90.0f, 0.0f, 0.0f);
        mSpectrumSlot[c] = mNotifier->Watch(mSpectrum[c]);
    }
    mNoCompFreqRespSlot = mNotifier->Watch(mNoCompFreqResp);
    mMaxCompFreqRespSlot = mNotifier->Watch(mMaxCompFreqResp);
    mInstantFreqRespSlot = mNotifier->Watch(mInstantFreqResp);
    // Spectrograph reads this element and the order element afresh for each completed block, so a
    // change shows from the next block on.
    mSpectrographMode = MakeChoiceElement(this, "SpectrographMode", {"Off", "Instant.", "History"}, 0);
    mSpectrographMode->AddTarget(this);
    mSpectrographOrder = MakeChoiceElement(this, "SpectrographOrder", {"Pre", "Post"}, 0);
    mSpectrographOrder->AddTarget(this);
    for (unsigned long b = 0; b < mNumBands; b++)
    {
        // The minimum of -90 dB has a second use: Process takes it as the floor for the levels it
        // publishes.
        mBandEnergy[b] = MakeFloatElement(this, Indexed("BandEnergy%ld", b).c_str(), -90.0f, 0.0f, -90.0f, false);
        mBandEnergySlot[b] = mNotifier->Watch(mBandEnergy[b]);
        mBandSolo[b] = MakeChoiceElement(this, Indexed("BandSolo%ld", b).c_str(), {"NotSolo", "Solo"}, 0);
        mBandSolo[b]->AddTarget(this);
        mBandBypass[b] = MakeChoiceElement(this, Indexed("BandBypass%ld", b).c_str(), {"On", "Bypassed"}, 0);
        mBandBypass[b]->AddTarget(this);
    }
}

void ZLinPhMBCompressorBay::DetachFromElements()
{
    // Every registration is single (BindNetworkElements never adds a handler twice), so one removal
    // per element leaves no element pointing at a destroyed bay.
    for (unsigned long b = 0; b < mNumBands; b++)
        for (auto* element : {&mRatio[b], &mThreshold[b], &mMaxComp[b], &mGainElements[b], &mBandSolo[b],
                              &mBandBypass[b]})
            if (*element)
                (*element)->RemoveTarget(this);
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        if (mCrossFreq[k])
            mCrossFreq[k]->RemoveTarget(this);
    for (auto* element : {&mSoftClipMode, &mDigitalCeiling, &mOutputGain, &mAutoGainMode, &mSpectrographMode,
                          &mSpectrographOrder})
        if (*element)
            (*element)->RemoveTarget(this);
}

void ZLinPhMBCompressorBay::BindNetworkElements()
{
    // Safe to repeat: a failed lookup keeps the present binding, and finding the element already
    // bound returns before AddTarget, so the bay is registered once. When the name now leads to
    // another element, the bay leaves the old one before joining the new, or changes to both would
    // reach it.
    auto bind = [this](boost::shared_ptr<ZElement>& slot, const std::string& name)
    {
        boost::shared_ptr<ZElement> found = FindNetworkElement(this, name);
        if (!found || found == slot)
            return;
        if (slot)
            slot->RemoveTarget(this);
        slot = found;
        slot->AddTarget(this);
    };
    // Attack, release and knee are not bound here. They reach the compressors through their ports
    // in Process, and SetDefaults finds their elements by name.
    for (unsigned long b = 0; b < mNumBands; b++)
    {
        bind(mRatio[b], Indexed("Ratio%ld", b));
        bind(mMaxComp[b], Indexed("MaxComp%ld", b));
        bind(mThreshold[b], Indexed("Threshold%ld", b));
        bind(mGainElements[b], Indexed("Gain%ld", b));
    }
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        bind(mCrossFreq[k], Indexed("CrossFreq%ld", k));
}

void ZLinPhMBCompressorBay::SetDefaults()
{
    BindNetworkElements();
    for (unsigned long b = 0; b < mNumBands; b++)
        for (const BandParameter& parameter : kBandParameters)
            if (auto element = FindNetworkElement(this, Indexed(parameter.format, b)))
            {
                element->SetZFloat(parameter.value, false, nullptr);
                element->SetZFloatDefault(parameter.value);
            }
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        if (mCrossFreq[k])
        {
            // The table starts at two bands, hence the offset: five bands read row 3, which is
            // 250, 1000, 4000 and 10000 Hz. With one band the loop body does not run, so the row
            // index cannot go below zero.
            const float v = kDefaultCrossFreq[mNumBands - 2][k];
            // The compressors get the default directly because ApplyCrossover judges a value by
            // the neighbours they hold. A message handled after this loop then meets default
            // neighbours; if the second crossover still stood at 200 Hz, a first one of 250 Hz
            // would be cut to 199.
            for (unsigned long c = 0; c < mNumChannels; c++)
                if (mCompressors[c])
                    mCompressors[c]->mCrossoverHz[k] = v;
            mCrossFreq[k]->SetZFloat(v, false, nullptr);
            mCrossFreq[k]->SetZFloatDefault(v);
        }
    mAutoGainMode->SetDiscrete(0, false, nullptr);
    mAutoGainMode->SetDiscreteDefault(0);
    mSoftClipMode->SetDiscrete(0, false, nullptr);
    mSoftClipMode->SetDiscreteDefault(0);
    mDigitalCeiling->SetZFloat(0.0f, false, nullptr);
    mDigitalCeiling->SetZFloatDefault(0.0f);
    mOutputGain->SetZFloat(0.0f, false, nullptr);
    mOutputGain->SetZFloatDefault(0.0f);
    mCompressionMode->SetDiscrete(1, false, nullptr);
    mCompressionMode->SetDiscreteDefault(1);
    for (int c = 0; c < 2; c++)
    {
        mLastMode[c] = 1;
        mModeFrames[c] = Latency();
    }
    RefreshCurves();
    mSpectrographMode->SetDiscrete(0, false, nullptr);
    mSpectrographMode->SetDiscreteDefault(0);
    mSpectrographOrder->SetDiscrete(0, false, nullptr);
    mSpectrographOrder->SetDiscreteDefault(0);
}

// Replaces the compressors and gives every band start values, which stay in force wherever no
// network element is bound and no port is routed. They are the table defaults in the compressor's
// units: ratio 2 becomes slope 0.5, 30 ms becomes 0.03 s. Callers follow with PushElementValues,
// or the user's settings would be lost in the rebuild.
void ZLinPhMBCompressorBay::BuildCompressors()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        delete mCompressors[c];
        // Nulled before Create runs, so that an exception there cannot leave a dangling pointer
        // for the destructor to delete again.
        mCompressors[c] = nullptr;
        mCompressors[c] = ZLinPhMultibandCompressor::Create(mNumBands, mBlockSize, SampleRate());
        for (unsigned long b = 0; b < mNumBands; b++)
        {
            ZLinPhMultibandCompressor* k = mCompressors[c];
            k->mBandSlope[b] = 0.5f;
            k->mBandMaxComp[b] = 12.0f;
            k->mBandMakeup[b] = 0.0f;
            k->mBandThreshold[b] = 0.0f;
            k->mBandAttack[b] = 0.03f;
            k->mBandRelease[b] = 0.2f;
        }
    }
    // Remembered so that SampleRateAdjusted can tell a real change of rate from a repeated call.
    mBuiltRate = SampleRate();
}

// Doubles the block with each octave of sample rate so that its duration, and with it the width of
// a bin in Hz, stays similar. 44100 and 48000 Hz give 1024, 96000 passes the 64000 test once and
// gives 2048, and 192000 also passes 128000 and gives 4096, the largest. Exactly 64000 still gives
// 1024.
unsigned long ZLinPhMBCompressorBay::BlockSizeFor(float rate)
{
    unsigned long block = 1024;
    while (block < 4096 && rate > 64000.0f * float(block / 1024))
        block *= 2;
    return block;
}

// Needs mBlockSize and mPassSize set beforehand. It creates just what is missing and clears the
// audio state of what exists, so a change of size must go through ReleaseDSP first or buffers of
// the old length would be kept.
void ZLinPhMBCompressorBay::BuildDSP()
{
    // The compressors come first because the latency includes their Delay(), and the bypass delay
    // lines below are sized from that latency.
    if (!mCompressors[0])
        BuildCompressors();
    // A block to gather, a block in the compressor's filter.
    SetLatency(mBlockSize + mCompressors[0]->Delay());
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        // Process writes a whole pass and then reads back from latency frames earlier, so the line
        // must span at least the latency plus one pass; this allocates twice that.
        if (!mBypassDelays[c])
            mBypassDelays[c] = ZDelayBuffer::Create(2 * (mPassSize + Latency()));
        if (!mHistorySpectra[c])
            mHistorySpectra[c] = new ZBuffer(mBlockSize, "ZBuffer");
        mHistorySpectra[c]->Zero();
        for (ZBuffer** buffer : {&mBlockIn[c], &mBlockOut[c]})
            if (!*buffer)
                *buffer = new ZBuffer(mBlockSize, "ZBuffer");
        mBlockIn[c]->Zero();
        mBlockOut[c]->Zero();
    }
    mBlockFill = 0;
    if (!mGain)
        mGain = ZGain::Create(false);
    if (!mFFT)
    {
        // Finds the smallest power of two that holds the block: 1024 gives order 10. The minimum
        // sizes of 3 bins and 4 samples below match the lowest order of 2 used here.
        unsigned long order = 0;
        while ((1ul << order) < mBlockSize)
            order++;
        mFFT = ZFourierTransform::Create(order < 2 ? 2 : order, zfftForward, zfftReal);
    }
    const unsigned long bins = mBlockSize / 2 + 1;
    if (!mSpectrumReal)
        mSpectrumReal = new ZBuffer(std::max(bins, 3ul), "ZBuffer");
    if (!mSpectrumImag)
        mSpectrumImag = new ZBuffer(std::max(bins, 3ul), "ZBuffer");
    if (!mSpectrumInput)
        mSpectrumInput = new ZBuffer(std::max(mBlockSize, 4ul), "ZBuffer");
    for (ZBuffer** buffer : {&mInput, &mCompressed, &mDry})
        if (!*buffer)
            *buffer = new ZBuffer(mPassSize, "ZBuffer");
    // The display elements follow the block size.
    if (mNoCompFreqResp->GetZBuffer()->Count() != mBlockSize + 1)
        for (auto* element : {&mNoCompFreqResp, &mMaxCompFreqResp, &mInstantFreqResp})
            ResizeBufferElement(*element, mBlockSize + 1, 0.0f);
    // A buffer that already has the right length is left alone, so initialising again at the same
    // rate does not blank the displayed spectrum.
    for (unsigned long c = 0; c < mNumChannels; c++)
        if (mSpectrum[c]->GetZBuffer()->Count() != bins)
            ResizeBufferElement(mSpectrum[c], bins, 0.0f);
}

bool ZLinPhMBCompressorBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    // Either size differing forces a full rebuild. The sizes are assigned after ReleaseDSP because
    // it sets them to zero.
    const unsigned long block = BlockSizeFor(SampleRate());
    if (block != mBlockSize || MaxBuffer() != mPassSize)
        ReleaseDSP();
    mBlockSize = block;
    mPassSize = MaxBuffer();
    BuildDSP();

    // Binding comes before the watching below, since it may replace an element and the slot must
    // belong to the new one.
    BindNetworkElements();
    // A crossover out of order is put back in range by the element changes the pass handles; the
    // element's watchers hear of it from the notifier.
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        mCrossFreqSlot[k] = mNotifier->Watch(mCrossFreq[k]);
    if (!mDefaultsDone)
    {
        // Only the first initialisation resets the settings; a later one (every host resume) keeps them.
        mDefaultsDone = true;
        SetDefaults();
    }
    // Needed after defaults and after a rebuild alike: new compressors hold start values until the
    // elements' values are written into them.
    PushElementValues();
    Reset();
    return true;
}

// Loads every bound setting into the compressors at once, with the conversions HandleZMessage uses
// for single changes. A parameter without an element keeps what the compressor already has.
void ZLinPhMBCompressorBay::PushElementValues()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZLinPhMultibandCompressor* k = mCompressors[c];
        if (!k)
            continue;
        k->mSoftClipOn = mSoftClipMode->GetDiscrete() == 1;
        k->mCeiling = std::pow(10.0f, std::clamp(mDigitalCeiling->GetZFloat(), -20.0f, 0.0f) / 10.0f);
        k->mOutputGain = std::pow(10.0f, OutputGainDB() / 20.0f);
        for (unsigned long b = 0; b < mNumBands; b++)
        {
            k->mBandSolo[b] = mBandSolo[b]->GetDiscrete() == 1;
            k->mBandBypass[b] = mBandBypass[b]->GetDiscrete() == 1;
            // The slope is the reciprocal of the ratio: 4 gives 0.25 and 50 gives 0.02. The lower
            // limit of 0.05 keeps the division away from zero and the slope at 20 or less.
            if (mRatio[b])
                k->mBandSlope[b] = 1.0f / std::clamp(mRatio[b]->GetZFloat(), 0.05f, 50.0f);
            if (mMaxComp[b])
                k->mBandMaxComp[b] = std::clamp(mMaxComp[b]->GetZFloat(), 0.0f, 60.0f);
            if (mThreshold[b])
                k->mBandThreshold[b] = std::clamp(mThreshold[b]->GetZFloat(), -90.0f, 0.0f);
            if (mGainElements[b])
                k->mBandMakeup[b] = std::clamp(mGainElements[b]->GetZFloat(), -12.0f, 12.0f);
        }
    }
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        if (mCrossFreq[k])
            ApplyCrossover(k);
    // Taking the snapshot from the present thresholds makes every estimated reduction zero, so the
    // make-up starts again at the plain output gain. SetAutoGain has to follow the loop above, as
    // both write mOutputGain.
    if (mAutoGainMode->GetDiscrete() == 1)
    {
        SetPeakBandEnergy();
        SetAutoGain();
    }
    RefreshCurves();
}

// std::clamp passes a NaN through, so the finite test is what keeps one out of the gain; such a
// value counts as 0 dB.
float ZLinPhMBCompressorBay::OutputGainDB() const
{
    const float db = mOutputGain->GetZFloat();
    return std::isfinite(db) ? std::clamp(db, -12.0f, 12.0f) : 0.0f;
}

// While the compressors are gone Process returns early and element changes are ignored. Nothing is
// lost by that, because Initialize reads all the elements again.
void ZLinPhMBCompressorBay::MaxBufferAdjusted()
{
    // Initialize, which follows, rebuilds what a new pass size needs.
    if (MaxBuffer() != mPassSize)
        ReleaseDSP();
}

// Does nothing before the first build, which Initialize handles. Going from 44100 to 48000 Hz
// keeps the 1024 block and replaces just the compressors; going from 48000 to 96000 Hz changes the
// block to 2048, and the buffers, delays, latency and display lengths with it.
void ZLinPhMBCompressorBay::SampleRateAdjusted()
{
    // The compressor takes its rate at creation: a new rate rebuilds it with the current settings.
    if (mCompressors[0] && BlockSizeFor(SampleRate()) != mBlockSize)
    {
        // A rate in another octave takes another block (and latency): everything is rebuilt.
        const unsigned long pass = mPassSize;
        // This call zeroes mPassSize too, which is why it was saved above and is put back before
        // BuildDSP sizes the scratch buffers from it.
        ReleaseDSP();
        mBlockSize = BlockSizeFor(SampleRate());
        mPassSize = pass;
        BuildDSP();
        PushElementValues();
        Reset();
    }
    else if (mCompressors[0] && SampleRate() != mBuiltRate)
    {
        BuildCompressors();
        PushElementValues();
        for (unsigned long c = 0; c < mNumChannels; c++)
            mCompressors[c]->Reset();
    }
}

// Clears audio and averages but no settings. The null tests allow a call before the first build.
// The fill returns to zero along with the blocks, so all channels start a new block together.
void ZLinPhMBCompressorBay::Reset()
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        if (mCompressors[c])
            mCompressors[c]->Reset();
        if (mBypassDelays[c])
            mBypassDelays[c]->Reset();
        if (mHistorySpectra[c])
            mHistorySpectra[c]->Zero();
        if (mBlockIn[c])
            mBlockIn[c]->Zero();
        if (mBlockOut[c])
            mBlockOut[c]->Zero();
    }
    mBlockFill = 0;
    ZSignalBay::Reset();
}

// Channel 0 speaks for all channels, since element changes are written to each compressor alike.
// The instantaneous curve follows the signal and is published by Process instead.
void ZLinPhMBCompressorBay::RefreshCurves()
{
    if (!mCompressors[0])
        return;
    Publish(mNoCompFreqResp, mNoCompFreqRespSlot, mCompressors[0]->GetNoCompFreqResp());
    Publish(mMaxCompFreqResp, mMaxCompFreqRespSlot, mCompressors[0]->GetMaxCompFreqResp());
}

// Keeps crossover k at least 1 Hz from its neighbours by moving k, never the neighbours. With 250,
// 1000 and 4000 Hz, setting the middle one to 200 gives 251 and setting it to 5000 gives 3999. The
// corrected value is also written to the element, so the display agrees with the sound.
void ZLinPhMBCompressorBay::ApplyCrossover(unsigned long k)
{
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZLinPhMultibandCompressor* comp = mCompressors[c];
        if (!comp)
            continue;
        float value = mCrossFreq[k]->GetZFloat();
        const float lower = k == 0 ? kCrossMin : comp->mCrossoverHz[k - 1] + kCrossSpacing;
        const float upper = k + 2 == mNumBands ? kCrossMax : comp->mCrossoverHz[k + 1] - kCrossSpacing;
        // The finite test must be explicit, as both comparisons are false for a NaN; a non-finite
        // value takes the lower limit.
        if (!std::isfinite(value) || lower > value || upper < value)
        {
            value = !std::isfinite(value) || lower > value ? lower : upper;
            // Announced by the notifier once the element is watched (every initialisation watches
            // it), at once before.
            if (mCrossFreqSlot[k])
                ZElementNotifier::PublishFloat(mCrossFreq[k], mCrossFreqSlot[k], value);
            else
                mCrossFreq[k]->SetZFloat(value, false, nullptr);
        }
        comp->mCrossoverHz[k] = value;
    }
}

// Takes each band's threshold, not a measured level, as the level auto gain assumes for it, and 0
// dB where no element is bound. The bands are added as powers: two at -10 dB give 10 * log10(0.2),
// about -7 dB.
void ZLinPhMBCompressorBay::SetPeakBandEnergy()
{
    double sum = 0.0;
    for (unsigned long b = 0; b < mNumBands; b++)
    {
        mBandPeakEnergy[b] = mThreshold[b] ? mThreshold[b]->GetZFloat() : 0.0f;
        sum += std::pow(10.0, 0.1 * mBandPeakEnergy[b]);
    }
    mPeakEnergy = sum > 0.0 ? float(10.0 * std::log10(sum)) : kAutoGainFloor;
}

// The make-up is the drop in summed band power since the snapshot, added to the output gain. For
// two bands at 0 dB and ratio 2, lowering one threshold to -20 takes 10 dB off that band: the sum
// falls from 2 to 1.1, or from 3.01 to 0.41 dB, and the make-up is 2.6 dB. SetPeakBandEnergy must
// have run before.
void ZLinPhMBCompressorBay::SetAutoGain()
{
    // Estimate each band's output at its snapshot level under the current curve: a threshold lowered
    // by d dB takes (1 - 1/ratio) * d dB off, at most the band's maximum compression.
    double sum = 0.0;
    for (unsigned long b = 0; b < mNumBands; b++)
    {
        const float snapshot = mBandPeakEnergy[b];
        float threshold = mThreshold[b] ? mThreshold[b]->GetZFloat() : snapshot;
        const float ratio = mRatio[b] ? std::clamp(mRatio[b]->GetZFloat(), 0.05f, 50.0f) : 2.0f;
        const float maxComp = mMaxComp[b] ? std::clamp(mMaxComp[b]->GetZFloat(), 0.0f, 60.0f) : 12.0f;
        if (!std::isfinite(threshold))
            threshold = snapshot;
        // A threshold at or above its snapshot counts as no change. With a ratio below 1 the
        // factor is negative and the band is estimated louder, hence the limit on both sides.
        float change = threshold < snapshot ? (1.0f - 1.0f / ratio) * (snapshot - threshold) : 0.0f;
        change = std::clamp(change, -maxComp, maxComp);
        sum += std::pow(10.0, 0.1 * (snapshot - change));
    }
    float makeup = OutputGainDB();
    if (sum > 0.0)
        makeup += mPeakEnergy - float(10.0 * std::log10(sum));
    makeup = std::clamp(makeup, -60.0f, 60.0f);
    for (unsigned long c = 0; c < mNumChannels; c++)
        if (mCompressors[c])
            mCompressors[c]->mOutputGain = std::pow(10.0f, makeup / 20.0f);
}

// The band test sits in the loop condition, so an index out of range does nothing. The element is
// not touched, so a later PushElementValues restores the state it holds.
void ZLinPhMBCompressorBay::BypassBand(unsigned long band, bool bypassed)
{
    for (unsigned long c = 0; c < mNumChannels && band < mNumBands; c++)
        if (mCompressors[c])
            mCompressors[c]->mBandBypass[band] = bypassed;
}

void ZLinPhMBCompressorBay::SoloBand(unsigned long band, bool soloed)
{
    for (unsigned long c = 0; c < mNumChannels && band < mNumBands; c++)
        if (mCompressors[c])
            mCompressors[c]->mBandSolo[band] = soloed;
}

void ZLinPhMBCompressorBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    if (!message->FindObject("elementid", id) || !mCompressors[0])
        return;
    // Messages name their element by ID alone, so each handler below compares IDs; an element that
    // was never bound matches nothing.
    auto is = [id](const boost::shared_ptr<ZElement>& element) { return element && element->ElementID() == id; };
    auto every = [this](auto&& apply)
    {
        for (unsigned long c = 0; c < mNumChannels; c++)
            apply(*mCompressors[c]);
    };
    const bool autoGain = mAutoGainMode->GetDiscrete() == 1;
    if (is(mSoftClipMode))
    {
        const bool on = mSoftClipMode->GetDiscrete() == 1;
        every([on](ZLinPhMultibandCompressor& k) { k.mSoftClipOn = on; });
        return;
    }
    if (is(mDigitalCeiling) || is(mOutputGain) || is(mAutoGainMode))
    {
        // Switching auto gain on just records the reference levels. The output gain stays as it is
        // until a threshold, ratio or maximum compression changes, so the switch itself causes no
        // jump in level.
        if (is(mAutoGainMode) && autoGain)
        {
            SetPeakBandEnergy();
            return;
        }
        // When auto gain has just been switched off, this writes the plain output gain over the
        // make-up left from before.
        PushElementValues();
        if (autoGain && !is(mDigitalCeiling))
        {
            // A new output gain alone while auto gain is on: the make-up is the output gain until the
            // next change of a band's curve.
            const float gain = std::pow(10.0f, OutputGainDB() / 20.0f);
            every([gain](ZLinPhMultibandCompressor& k) { k.mOutputGain = gain; });
        }
        return;
    }
    for (unsigned long b = 0; b < mNumBands; b++)
    {
        if (is(mRatio[b]) || is(mMaxComp[b]) || is(mGainElements[b]) || is(mThreshold[b]))
        {
            // A NaN survives the clamp, so the finite tests below are still needed; they leave the
            // compressor's last good value in place.
            const float ratio = mRatio[b] ? std::clamp(mRatio[b]->GetZFloat(), 0.05f, 50.0f) : 2.0f;
            every(
                [&](ZLinPhMultibandCompressor& k)
                {
                    if (mRatio[b] && std::isfinite(ratio))
                        k.mBandSlope[b] = 1.0f / ratio;
                    if (mMaxComp[b] && std::isfinite(mMaxComp[b]->GetZFloat()))
                        k.mBandMaxComp[b] = std::clamp(mMaxComp[b]->GetZFloat(), 0.0f, 60.0f);
                    if (mThreshold[b] && std::isfinite(mThreshold[b]->GetZFloat()))
                        k.mBandThreshold[b] = std::clamp(mThreshold[b]->GetZFloat(), -90.0f, 0.0f);
                    if (mGainElements[b] && std::isfinite(mGainElements[b]->GetZFloat()))
                        k.mBandMakeup[b] = std::clamp(mGainElements[b]->GetZFloat(), -12.0f, 12.0f);
                });
            // A band's gain is left out because the estimate in SetAutoGain does not use it.
            if (autoGain && !is(mGainElements[b]))
                SetAutoGain();
            if (!is(mThreshold[b]))
                RefreshCurves();
            return;
        }
        if (is(mBandBypass[b]))
        {
            BypassBand(b, mBandBypass[b]->GetDiscrete() == 1);
            return;
        }
        if (is(mBandSolo[b]))
        {
            SoloBand(b, mBandSolo[b]->GetDiscrete() == 1);
            return;
        }
    }
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        if (is(mCrossFreq[k]))
        {
            ApplyCrossover(k);
            RefreshCurves();
            return;
        }
}

void ZLinPhMBCompressorBay::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (!mCompressors[0] || mNumChannels == 0)
    {
        for (unsigned long c = 0; c < mNumChannels; c++)
            GetAudioExport(long(c))->SetReceivedFrames(frames);
        return;
    }
    // The scratch buffers hold mPassSize samples, so a longer pass is cut to that.
    if (frames > mPassSize)
        frames = mPassSize;

    // Routed imports drive the compressors, clamped to their ranges; an unrouted (or non-finite) one
    // leaves the parameter where the network element or the start value put it.
    float v = 0.0f;
    for (unsigned long k = 0; k + 1 < mNumBands; k++)
        if (ReadControl(mCrossFreqPorts[k], kCrossMin, kCrossMax, v))
            for (unsigned long c = 0; c < mNumChannels; c++)
                mCompressors[c]->mCrossoverHz[k] = v;
    for (unsigned long b = 0; b < mNumBands; b++)
        for (unsigned long c = 0; c < mNumChannels; c++)
        {
            ZLinPhMultibandCompressor* comp = mCompressors[c];
            if (ReadControl(mRatioPorts[b], 0.05f, 50.0f, v))
                comp->mBandSlope[b] = 1.0f / v;
            if (ReadControl(mThresholdPorts[b], -90.0f, 0.0f, v))
                comp->mBandThreshold[b] = v;
            if (ReadControl(mMaxCompPorts[b], 0.0f, 60.0f, v))
                comp->mBandMaxComp[b] = v;
            if (ReadControl(mGainPorts[b], -12.0f, 12.0f, v))
                comp->mBandMakeup[b] = v;
            // The ports carry milliseconds and the compressors take seconds: 30 becomes 0.03.
            if (ReadControl(mAttackTimePorts[b], 0.0f, 200.0f, v))
                comp->mBandAttack[b] = v * 0.001f;
            if (ReadControl(mReleaseTimePorts[b], 0.0f, 500.0f, v))
                comp->mBandRelease[b] = v * 0.001f;
            if (ReadControl(mKneePorts[b], 0.5f, 3.0f, v))
                comp->mBandKnee[b] = v;
        }

    // The switch and the mode are read once per pass, so both channels of a pass take the same
    // path.
    const bool active = IsSwitchedOn(mOnPort);
    const long mode = mCompressionMode->GetDiscrete();
    const unsigned long latency = Latency();
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        ZSignalPort* in = GetAudioImport(long(c));
        ZSignalPort* out = GetAudioExport(long(c));
        // Both paths run every block, so a switch of mode or of "On" changes path at once with no
        // jump in time and no stale audio: the dry path is the input delayed by the latency.
        CopyFinite(in->Buffer(), mInput, frames);
        const bool compress = active && mode == 1;
        // The compressor runs on whole blocks of its own size whatever the host's pass: the pass fills
        // the block being gathered and takes its output from the block compressed before it.
        const float* x = mInput->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float* y = mCompressed->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float* blockIn = mBlockIn[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        const float* blockOut = mBlockOut[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        // Output is copied from a stretch of the old block before that block can be overwritten,
        // so the order of the two copies and Process matters. With a block of 1024, a fill of 1000
        // and 100 frames, the first step moves 24 samples and completes the block, and the next
        // takes 76 from the block just compressed. A local fill lets each channel start from the
        // same place.
        for (unsigned long done = 0, fill = mBlockFill; done < frames;)
        {
            const unsigned long n = std::min(frames - done, mBlockSize - fill);
            std::copy_n(x + done, n, blockIn + fill);
            std::copy_n(blockOut + fill, n, y + done);
            done += n;
            fill += n;
            if (fill == mBlockSize)
            {
                mCompressors[c]->Process(mBlockIn[c], mBlockOut[c], mBlockSize);
                // Has to follow Process, as the "Post" spectrum reads the block it has just
                // written.
                Spectrograph(c, compress);
                fill = 0;
            }
        }
        mBypassDelays[c]->Write(mInput, frames);
        mBypassDelays[c]->Read(mDry, latency, frames);
        if (mode != mLastMode[c])
            mModeFrames[c] = 0;
        mModeFrames[c] += frames;
        mLastMode[c] = mode;
        ZBuffer* result = compress ? mCompressed : mDry;
        ZBuffer* target = out->Buffer();
        // Guards against a port buffer shorter than the pass.
        const unsigned long n = std::min(frames, target->Count());
        std::copy_n(result->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), n,
                    target->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer());
        out->SetReceivedFrames(frames);

        // The band levels and the instantaneous curve are shown for the first channel alone. A
        // non-finite level is shown as the floor, so the meter never receives a NaN.
        if (c == 0)
        {
            const float floor = mBandEnergy[0]->Min();
            for (unsigned long b = 0; b < mNumBands; b++)
            {
                const float level = mCompressors[0]->mBandLevel[b];
                ZElementNotifier::PublishFloat(mBandEnergy[b], mBandEnergySlot[b],
                                               std::isfinite(level) ? std::max(level, floor) : floor);
            }
            Publish(mInstantFreqResp, mInstantFreqRespSlot, mCompressors[0]->GetInstantFreqResp());
        }
    }
    // Advanced once, after the channel loop, since moving it inside would start the second channel
    // at the wrong place. In the example above (1000 + 100) % 1024 gives 76, where each channel's
    // own fill ended.
    mBlockFill = (mBlockFill + frames) % mBlockSize;
}

void ZLinPhMBCompressorBay::Spectrograph(unsigned long c, bool compressing)
{
    // The block just gathered ("Pre"), or what leaves the bay for it ("Post"): the compressed block
    // while compressing, else the dry block itself. Its power spectrum, and a running average of it.
    const bool post = mSpectrographOrder->GetDiscrete() != 0;
    // A copy goes to the transform, leaving the gathered and compressed blocks as they are.
    // Non-finite samples matter here because a NaN that entered the running average would stay in
    // every later value.
    CopyFinite(post && compressing ? mBlockOut[c] : mBlockIn[c], mSpectrumInput, mBlockSize);
    mFFT->Transform(mSpectrumInput, ZComplexBuffer{mSpectrumReal, mSpectrumImag});
    float* re = mSpectrumReal->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* im = mSpectrumImag->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* history = mHistorySpectra[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const unsigned long bins = mBlockSize / 2 + 1;
    for (unsigned long k = 0; k < bins && k < mSpectrumReal->Count(); k++)
    {
        // The power overwrites the real part in place, so from here on mSpectrumReal is the
        // instantaneous spectrum, in linear power and not in dB.
        re[k] = re[k] * re[k] + im[k] * im[k];
        // Each block contributes 5 percent, so after 14 blocks about half of an older spectrum has
        // faded (0.95^14 is 0.49). The average is kept up in every mode, so it is current when
        // "History" is chosen.
        if (k < mHistorySpectra[c]->Count())
            history[k] = history[k] * 0.95f + 0.05f * re[k];
    }
    switch (mSpectrographMode->GetDiscrete())
    {
    case 1:
        Publish(mSpectrum[c], mSpectrumSlot[c], mSpectrumReal);
        break;
    case 2:
        Publish(mSpectrum[c], mSpectrumSlot[c], mHistorySpectra[c]);
        break;
    default:
        // Publishing zeros blanks the display while the mode is "Off". The scratch buffer may be
        // cleared because the next block's transform fills it again.
        mSpectrumReal->Zero();
        Publish(mSpectrum[c], mSpectrumSlot[c], mSpectrumReal);
    }
}

} // namespace orvel
