/*
 * Passes audio through unchanged while measuring it, and publishes levels, clip figures and stereo
 * correlation as elements. Setting changes arrive as messages and are turned into parameters of
 * one envelope detector per channel; Initialize creates the detectors, and until then such
 * messages have no effect. Each pass first applies waiting resets, then copies and measures each
 * channel, then updates the correlation. Results go out through the notifier's slots. The name and
 * copy constructors make no elements, which is why the methods check for null.
 */
#include "signalbays/common/ZMeterBay.h"

#include "signalbays/common/ZThruBay.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZEnvelopeDetector.h"

#include <cmath>
#include <cstdio>

namespace orvel
{

// Stands in for the level of a fully silent buffer, whose logarithm would be minus infinity.
const float kdBfloor = -144.0f;
// These three tables are indexed by the choice number of the calibration, peak hold and RMS hold
// elements, so their order and length have to match the choices listed in CreateElements.
const float kMeterRangeValues[3] = {-48.0f, -96.0f, -144.0f};
// The choice labelled "Infinity" is a finite 86400, and "off" is 0.
const float kPeakHoldValues[5] = {0.0f, 1.0f, 3.0f, 5.0f, 86400.0f};
const float kRMSSmoothingValues[10] = {1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f,
                                       6000.0f, 7000.0f, 8000.0f, 9000.0f, 10000.0f};

namespace
{

const float kDefaultAttack = 30.0f;
const float kDefaultRelease = 3000.0f;
const float kAttackMin = 1000.0f, kAttackMax = 10000.0f;
const float kReleaseMin = 1000.0f, kReleaseMax = 10000.0f;
// Equals the peak hold table's entry 2, the choice CreateElements starts with, so a new detector
// agrees with its element.
const float kDefaultPeakHold = 3.0f;
const float kPeakMax = 0.0f, kRMSMax = 0.0f;
const float kMaxNumClips = 1000.0f;
const float kMaxClipLength = 10000.0f;
const float kMaxNumClippedSams = 100000.0f;

// A choice used as a table index: an index from elsewhere (a preset, the host) that falls outside
// the table takes its nearest entry.
template <size_t N> float TableAt(const float (&table)[N], long choice)
{
    // In the table of three ranges, choice -1 becomes 0 and choice 7 becomes 2.
    if (choice < 0)
        choice = 0;
    if (choice >= long(N))
        choice = long(N) - 1;
    return table[choice];
}

} // namespace

// The trailing parentheses set every detector pointer to null, which lets the destructor and the
// null checks work before Initialize has run.
ZMeterBay::ZMeterBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mChannels(ReadChannelCount(xml)),
      mDetectors(new ZEnvelopeDetector*[mChannels]())
{
    CreatePorts();
    CreateElements();
}

ZMeterBay::ZMeterBay(const char* name, unsigned long channels)
    : ZSignalBay(name), mChannels(CheckedChannelCount(long(channels))),
      mDetectors(new ZEnvelopeDetector*[mChannels]())
{
    CreatePorts();
}

// The copy starts with null detectors instead of the source's pointers: each bay deletes its own,
// so sharing them would delete them twice.
ZMeterBay::ZMeterBay(const ZMeterBay& other)
    : ZSignalBay(other), mChannels(other.mChannels), mDetectors(new ZEnvelopeDetector*[mChannels]())
{
}

ZMeterBay::~ZMeterBay()
{
    // Comes before the detectors are deleted, because a setting's message handler works on them.
    DetachFromElements();
    for (unsigned long c = 0; c < mChannels; c++)
        delete mDetectors[c];
}

ZBay* ZMeterBay::CloneBay() const
{
    return new ZMeterBay(*this);
}

void ZMeterBay::CreatePorts()
{
    for (unsigned long c = 0; c < mChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
}

void ZMeterBay::DetachFromElements()
{
    // The bay leaves its settings' target lists before it goes, so no change is posted to it after.
    for (boost::shared_ptr<ZElement>* setting :
         {&mRMSHold, &mAttackTime, &mReleaseTime, &mPeakHold, &mMeterCalibration})
        if (*setting)
            (*setting)->RemoveTarget(this);
}

// Names the element after the bay: for a bay "Out" and channel 1, "%sPeakChannel%ld" gives
// "OutPeakChannel1". A format without the second placeholder ignores the channel. The channel is a
// long to match %ld, and a name beyond 255 characters is cut off.
boost::shared_ptr<ZElement> ZMeterBay::MakeFloat(const char* format, long channel, float min, float max,
                                                 float value, bool archivable)
{
    char name[256];
    std::snprintf(name, sizeof name, format, mName ? mName : "", channel);
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, Looper()));
    element->SetRange(min, max, false);
    element->SetZFloat(value, false, nullptr);
    element->SetArchivable(archivable);
    AddChildElement(element);
    return element;
}

boost::shared_ptr<ZElement> ZMeterBay::MakeChoice(const char* format,
                                                  std::initializer_list<const char*> choices, long choice)
{
    char name[256];
    std::snprintf(name, sizeof name, format, mName ? mName : "");
    boost::shared_ptr<ZElement> element(new ZElement(name, ZDISCRETE, Looper()));
    // The choices are added before one is selected, since the selection is an index into them.
    for (const char* text : choices)
    {
        ZString label(text);
        element->AddDiscreteValue(&label);
    }
    element->SetDiscrete(choice, false, nullptr);
    element->SetDiscreteDefault(choice);
    element->SetExposed(true);
    AddChildElement(element);
    return element;
}

// Builds settings first, then the levels, whose range starts from the calibration. The bay becomes
// a target of its settings only after their starting values are set, and the slots are taken last
// because each watches a finished element.
void ZMeterBay::CreateElements()
{
    if (!mNotifier)
        mNotifier.reset(new ZElementNotifier);
    mRMSHold = MakeChoice("%sRMSHold", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 2);
    mAttackTime = MakeFloat("%sAttackTime", 0, kAttackMin, kAttackMax, kDefaultAttack, true);
    mAttackTime->SetZFloatDefault(kDefaultAttack);
    mReleaseTime = MakeFloat("%sReleaseTime", 0, kReleaseMin, kReleaseMax, kDefaultRelease, true);
    mReleaseTime->SetZFloatDefault(kDefaultRelease);
    mPeakHold = MakeChoice("%sPeakHold", {"off", "1", "3", "5", "Infinity"}, 2);
    mMeterCalibration = MakeChoice("%sMeterCalibration", {"-48 dB", "-96 dB", "-144 dB"}, 1);
    mPhaseCorrelation = MakeFloat("%sPhaseCorrelation", 0, -1.0f, 1.0f, 0.0f, true);
    // Calibration starts at choice 1, so the dB levels begin at -96 and range from there up to 0.
    const float floor = TableAt(kMeterRangeValues, mMeterCalibration->GetDiscrete());
    for (unsigned long c = 0; c < mChannels && c < 2; c++)
    {
        const long ch = long(c);
        auto level = MakeFloat("%sChannel%ld", ch, 0.0f, 1.0f, 0.0f, false);
        mChannelLevels.AddItem(level);
        mClipCount[c] = MakeFloat("%sClipCountChannel%ld", ch, 0.0f, kMaxNumClips, 0.0f, true);
        mClipLength[c] = MakeFloat("%sClipLengthChannel%ld", ch, 0.0f, kMaxClipLength, 0.0f, true);
        mClippedSamples[c] =
            MakeFloat("%sClippedSamplesCountChannel%ld", ch, 0.0f, kMaxNumClippedSams, 0.0f, true);
        mPeak[c] = MakeFloat("%sPeakChannel%ld", ch, floor, kPeakMax, floor, true);
        mRMS[c] = MakeFloat("%sRMSChannel%ld", ch, floor, kRMSMax, floor, true);
        mInstPeak[c] = MakeFloat("%sInstPeakdBChannel%ld", ch, floor, kPeakMax, floor, true);
    }
    for (auto* setting : {&mRMSHold, &mAttackTime, &mReleaseTime, &mPeakHold, &mMeterCalibration})
        (*setting)->AddTarget(this);
    for (unsigned long c = 0; c < mChannels && c < 2; c++)
    {
        // The order has to agree with the kLevel indices, because Process and HandleZMessage pick
        // a slot by index; a mismatch would announce the wrong element.
        const boost::shared_ptr<ZElement> levels[kLevelCount] = {
            mChannelLevels.ItemAt(long(c)), mRMS[c], mPeak[c], mInstPeak[c], mClipCount[c], mClipLength[c],
            mClippedSamples[c]};
        for (int k = 0; k < kLevelCount; k++)
            mLevelSlots[c][k] = mNotifier->Watch(levels[k]);
    }
    mPhaseSlot = mNotifier->Watch(mPhaseCorrelation);
}

void ZMeterBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    long id = 0;
    // A message without an element id, or a bay that has no elements, leaves nothing to match.
    if (!message->FindObject("elementid", id) || !mRMSHold)
        return;
    // The id is only compared with the elements this bay holds; it is never followed.
    for (unsigned long c = 0; c < mChannels; c++)
        if (!mDetectors[c])
            return;
    if (id == mRMSHold->ElementID())
    {
        // RMS hold and release time both set the detector's release, so the one changed last wins.
        // Choice 2, labelled "3", gives 3000, the same as the default release.
        const float release = TableAt(kRMSSmoothingValues, mRMSHold->GetDiscrete());
        for (unsigned long c = 0; c < mChannels; c++)
            mDetectors[c]->SetRelease(release);
    }
    else if (id == mAttackTime->ElementID())
    {
        for (unsigned long c = 0; c < mChannels; c++)
            mDetectors[c]->SetAttack(mAttackTime->GetZFloat());
    }
    else if (id == mReleaseTime->ElementID())
    {
        for (unsigned long c = 0; c < mChannels; c++)
            mDetectors[c]->SetRelease(mReleaseTime->GetZFloat());
    }
    else if (id == mPeakHold->ElementID())
    {
        const float hold = TableAt(kPeakHoldValues, mPeakHold->GetDiscrete());
        for (unsigned long c = 0; c < mChannels; c++)
            mDetectors[c]->mHoldTime = hold;
    }
    else if (id == mMeterCalibration->ElementID())
    {
        // Moves the bottom of all three dB levels together and puts their values there, since an
        // old reading of -80 would lie outside a new range starting at -48. The next pass
        // publishes measured values again.
        const float floor = TableAt(kMeterRangeValues, mMeterCalibration->GetDiscrete());
        for (unsigned long c = 0; c < mChannels; c++)
            for (int k : {kLevelRMS, kLevelPeak, kLevelInstPeak})
            {
                boost::shared_ptr<ZElement>& level = k == kLevelRMS ? mRMS[c] : k == kLevelPeak ? mPeak[c] : mInstPeak[c];
                // Handled on the processing thread: the range and the value are announced later.
                level->SetRange(floor, 0.0f, true);
                ZElementNotifier::PublishFloat(level, mLevelSlots[c][k], floor);
            }
    }
}

bool ZMeterBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    mPhaseState = 0.0f;
    for (unsigned long c = 0; c < mChannels; c++)
    {
        // A repeated call keeps existing detectors with their settings and counters and only fills
        // the gaps.
        if (mDetectors[c])
            continue;
        mDetectors[c] = ZEnvelopeDetector::Create(false);
        // Detectors made before the failure stay in the array and are deleted by the destructor.
        if (!mDetectors[c])
            return false;
        mDetectors[c]->SetSamplingRate(SampleRate());
        mDetectors[c]->SetAttack(kDefaultAttack);
        mDetectors[c]->SetRelease(kDefaultRelease);
        mDetectors[c]->mHoldTime = kDefaultPeakHold;
    }
    // Runs once every detector exists, because HandleZMessage ignores a setting change while any
    // is missing.
    SetDefaults();
    return true;
}

// Restores RMS hold, attack and release only; peak hold and calibration keep their current
// choices.
void ZMeterBay::SetDefaults()
{
    if (!mRMSHold)
        return;
    mRMSHold->SetDiscrete(2, false, nullptr);
    mRMSHold->SetDiscreteDefault(2);
    mAttackTime->SetZFloat(kDefaultAttack, false, nullptr);
    mAttackTime->SetZFloatDefault(kDefaultAttack);
    mReleaseTime->SetZFloat(kDefaultRelease, false, nullptr);
    mReleaseTime->SetZFloatDefault(kDefaultRelease);
}

void ZMeterBay::ResetClipCount(unsigned long channel)
{
    if (channel >= mChannels)
        return;
    // The detector is not touched here. The request is left as a bit for the next pass, and
    // fetch_or keeps other kinds of reset already waiting for the channel. Clearing the elements
    // makes the zero visible without waiting for that pass.
    mPendingResets[channel].fetch_or(kResetCount);
    for (unsigned long c = 0; c < mChannels; c++)
        if (mClipCount[c])
            mClipCount[c]->SetZFloat(0.0f, false, nullptr);
}

void ZMeterBay::ResetClipLength(unsigned long channel)
{
    if (channel >= mChannels)
        return;
    // Handed over like the clip count, with its own bit, so both can be pending at once.
    mPendingResets[channel].fetch_or(kResetLength);
    for (unsigned long c = 0; c < mChannels; c++)
        if (mClipLength[c])
            mClipLength[c]->SetZFloat(0.0f, false, nullptr);
}

void ZMeterBay::ResetClippedSamplesCount(unsigned long channel)
{
    if (channel >= mChannels)
        return;
    // The third bit of the same hand-over; it clears the running total of clipped samples and
    // leaves count and length alone.
    mPendingResets[channel].fetch_or(kResetSamples);
    for (unsigned long c = 0; c < mChannels; c++)
        if (mClippedSamples[c])
            mClippedSamples[c]->SetZFloat(0.0f, false, nullptr);
}

void ZMeterBay::ApplyPendingResets()
{
    for (unsigned long c = 0; c < mChannels; c++)
    {
        // Reads and clears the bits in one atomic step, so a reset requested meanwhile is either
        // taken now or kept for the next pass. Bits taken while the channel has no detector are
        // dropped.
        const unsigned pending = mPendingResets[c].exchange(0);
        if (!pending || !mDetectors[c])
            continue;
        if (pending & kResetCount)
            mDetectors[c]->mClipCount = 0;
        if (pending & kResetLength)
            mDetectors[c]->mLastClipLength = 0;
        if (pending & kResetSamples)
            mDetectors[c]->mClippedSamples = 0;
    }
}

void ZMeterBay::Process(long long, unsigned long frames, long, long)
{
    // Before any measuring, so that clips found in this pass count from zero instead of being
    // wiped with the old ones.
    ApplyPendingResets();
    for (unsigned long c = 0; c < mChannels; c++)
    {
        ZBuffer* in = GetAudioImport(long(c))->Buffer();
        ZSignalPort* outPort = GetAudioExport(long(c));
        outPort->Buffer()->Copy(in);
        ZEnvelopeDetector* detector = mDetectors[c];
        const float m = in->MaxAbs();
        // The level list is empty in a bay without elements; the channel is then only passed
        // through.
        if (mChannelLevels.CountItems() > long(c))
            ZElementNotifier::PublishFloat(mChannelLevels.ItemAt(long(c)), mLevelSlots[c][kLevelChannel], m);
        // Full scale gives 0 dB and a peak of 0.5 about -6 dB; only an exact 0 takes the floor.
        const float instPeak = m == 0.0f ? kdBfloor : 20.0f * std::log10(m);
        if (mRMS[c] && detector)
        {
            ZElementNotifier::Slot** slots = mLevelSlots[c];
            // The only call that hands the samples to the detector, so it comes before the peak
            // and clip figures are read from it.
            ZElementNotifier::PublishFloat(mRMS[c], slots[kLevelRMS], detector->MeanRMSdB(in));
            ZElementNotifier::PublishFloat(mPeak[c], slots[kLevelPeak], detector->GetPeak());
            ZElementNotifier::PublishFloat(mInstPeak[c], slots[kLevelInstPeak], instPeak);
            ZElementNotifier::PublishFloat(mClipCount[c], slots[kLevelClipCount], float(detector->mClipCount));
            ZElementNotifier::PublishFloat(mClipLength[c], slots[kLevelClipLength], float(detector->mLastClipLength));
            ZElementNotifier::PublishFloat(mClippedSamples[c], slots[kLevelClippedSamples], float(detector->mClippedSamples));
        }
        outPort->SetReceivedFrames(frames);
    }
    if (mChannels == 2)
    {
        const float* left = GetAudioImport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        const float* right = GetAudioImport(1)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float r = 0.0f;
        if (frames > 0)
        {
            // Energy of each side and their product over this pass; the correlation is the product
            // sum divided by the root of the two energies, which cancels out the volume.
            float sLL = 0.0f, sRR = 0.0f, sLR = 0.0f;
            for (unsigned long i = 0; i < frames; i++)
            {
                sLL += left[i] * left[i];
                sRR += right[i] * right[i];
                sLR += left[i] * right[i];
            }
            // If either side is silent the quotient would divide by zero, so r stays 0 and the
            // reading fades towards 0.
            if (sLL != 0.0f && sRR != 0.0f)
                r = 0.2f * sLR / std::sqrt(sRR * sLL);
        }
        // Smooths over passes, with the factor 0.2 already in r. Identical channels give 0.2,
        // 0.36, 0.488 and so on towards 1, and inverted ones approach -1. The weight applies per
        // pass, so shorter buffers make the reading move faster.
        mPhaseState = 0.8f * mPhaseState + r;
        // Keeps rounding in the sums from carrying the state outside the element's range of -1 to
        // 1.
        if (mPhaseState > 1.0f)
            mPhaseState = 1.0f;
        if (mPhaseState < -1.0f)
            mPhaseState = -1.0f;
        if (mPhaseCorrelation)
            ZElementNotifier::PublishFloat(mPhaseCorrelation, mPhaseSlot, mPhaseState);
    }
}

} // namespace orvel
