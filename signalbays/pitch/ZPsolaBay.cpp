/*
 * Corrects or transposes the pitch of up to two audio channels by running a PSOLA engine beside
 * plain delay lines of the same latency. Element changes reach the engine through HandleZMessage,
 * while the pitch and formant controls are read from their ports at the start of a pass. Process
 * picks the engine or the delay lines from the two on/off switches and lets the path being left
 * play on for one latency after a switch. Latency() ties the parts together: it must be set from
 * the engine before the delay lines are sized and before SteadyBypass runs. Initialize therefore
 * has to succeed before Process is called.
 */
#include "signalbays/pitch/ZPsolaBay.h"

#include "signalbays/support/ZBaySupport.h"

#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/pitch/PsolaClass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvel
{

namespace
{

// Scale degrees are semitones above the key. The root is left out of these tables, and SetScale
// marks note 0 itself.
constexpr long kChromaticScale[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr long kMajorScale[] = {2, 4, 5, 7, 9, 11};
constexpr long kDorianScale[] = {2, 3, 5, 7, 9, 10};
constexpr long kPhrygianScale[] = {1, 3, 5, 7, 8, 10};
constexpr long kLydianScale[] = {2, 4, 6, 7, 9, 11};
constexpr long kMixolydianScale[] = {2, 4, 5, 7, 9, 10};
constexpr long kMinorScale[] = {2, 3, 5, 7, 8, 10};
constexpr long kLocrianScale[] = {1, 3, 5, 6, 8, 10};
constexpr long kWholeToneScale[] = {2, 4, 6, 8, 10};
constexpr long kBluesScale[] = {3, 5, 6, 7, 10};
constexpr long kHarmonicMinorScale[] = {2, 3, 5, 7, 8, 11};
constexpr long kMelodicMinorScale[] = {2, 3, 5, 7, 9, 11};
constexpr long kMajorPentatonicScale[] = {2, 4, 7, 9};
constexpr long kMinorPentatonicScale[] = {3, 5, 7, 10};
constexpr long kMajorBebopScale[] = {2, 4, 5, 7, 8, 9, 11};
constexpr long kDominantBebopScale[] = {2, 4, 5, 7, 9, 10, 11};
constexpr long kSuperLocrianScale[] = {1, 3, 4, 6, 8, 10};
constexpr long kDiminishedScale[] = {2, 3, 5, 6, 8, 9, 11};
constexpr long kHungarianMinorScale[] = {2, 3, 6, 7, 8, 11};
constexpr long kArabianScale[] = {2, 4, 5, 6, 8, 10};

// Offsets in cents from equal temperament, indexed by semitones above the key. SetScale divides
// them by 100 and adds them to the degree.
constexpr long kEqualIntonation[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr long kClassicJustIntonation[12] = {0, -29, 4, 16, -14, -2, -10, 2, 14, -16, 18, -12};
constexpr long kHarmonicIntonation[12] = {0, 5, 4, -2, -14, -29, -49, 2, 41, 6, -31, -12};
constexpr long kIndianRagaIntonation[12] = {0, -10, 4, -6, -16, -2, -12, 2, -8, -18, -4, -14};
constexpr long kArabicIntonation[12] = {0, 30, -20, -50, -45, 2, 23, 6, -14, -43, -70, 10};
constexpr long kBaliJavaIntonation[12] = {0, 27, -58, -42, -123, -130, -126, -211, 24, -61, -57, -142};
constexpr long kTibetanIntonation[12] = {0, -42, 32, 10, -22, 22, 18, 25, -27, -4, 19, -14};
constexpr long kCarlosAlphaIntonation[12] = {0, -12, -44, -66, -88, -110, -132, -164, -176, -198, -220, -242};
constexpr long kPythagoreanIntonation[12] = {0, -10, 4, -6, 8, -2, 12, 2, -8, 6, -4, 10};
constexpr long kMeanIntonation[12] = {0, -24, -7, 10, -14, 3, -21, -3, -27, -10, 7, -17};

// The order must match kTheScales, because the index of the chosen label selects the scale's
// degrees.
constexpr const char* kScaleNames[20] = {"Chromatic",        "Major",          "Dorian",        "Phrygian",
                                         "Lydian",           "Mixolydian",     "Minor",         "Locrian",
                                         "Whole Tone",       "Blues",          "Harmonic Minor", "Melodic Minor",
                                         "Major Pentatonic", "Minor Pentatonic", "Major Bebop", "Dominant Bebop",
                                         "Super Locrian",    "Diminished",     "Hungarian Minor", "Arabian"};
// The order must match kTheIntonations, whose rows are selected by this label's index.
constexpr const char* kIntonationNames[10] = {"Equal",    "Classic Just", "Harmonic",     "Indian Raga", "Arabic",
                                              "Bali/Java", "Tibetan",     "Carlos Alpha", "Pythagorean", "Mean"};
// The index is the number of semitones above A, which KeyFrequency relies on: "C" is 3. Reordering
// the names would change the tuning.
constexpr const char* kKeyNames[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
// The index selects a row of kPitchRanges. The newline is part of each label's text.
constexpr const char* kSourceTypes[5] = {"Normal\n", "Male\n", "Female\n", "Lower Register\n", "Upper Register\n"};
constexpr const char* kOffOn[2] = {"Bypass", "On"};
constexpr const char* kReferences[3] = {"Left", "Right", "Stereo"};

// The lowest and highest detectable pitch of each source type.
constexpr float kPitchRanges[5][2] = {{73.0f, 1318.0f}, {73.0f, 494.0f}, {165.0f, 1318.0f}, {20.0f, 330.0f},
                                      {330.0f, 2489.0f}};

// The local channel arrays in Process have two entries, so raising this limit alone would overrun
// them.
constexpr unsigned long kMaxChannels = 2;

// The range of the "inputPitch" and "outputPitch" read-outs, in Hz.
constexpr float kReadoutMin = 100.0f;
constexpr float kReadoutMax = 500.0f;
// A mark whose voicing is below this carries no detected pitch, only the period the engine goes on with.
constexpr float kVoicedFrom = 0.5f;
// Size of the stack array that SetScale fills. AddCustomScale stops at this many degrees, and the
// longest built-in scale has 11.
constexpr size_t kMaxScaleDegrees = 31;

// Zero channels are accepted and leave a bay with control ports only. The signed parameter lets a
// missing count be passed as -1 and rejected by the same test as a count that is too large.
unsigned long CheckedChannelCount(long long channels)
{
    if (channels < 0 || channels > static_cast<long long>(kMaxChannels))
        ZTHROW(-1, "A pitch correction bay has at most 2 channels (\"numchannels\").");
    return static_cast<unsigned long>(channels);
}

unsigned long ReadChannelCount(const boost::shared_ptr<ZXMLElement>& xml)
{
    // "numchannels" is required: without the attribute, or without any XML, -1 goes to the check
    // and the constructor throws.
    return CheckedChannelCount(xml && xml->HasAttr("numchannels") ? xml->GetInt32("numchannels") : -1);
}

// N is deduced from the label array, so the choices cannot disagree with the table. A label's
// position becomes the discrete value that the rest of the bay uses as an index.
template <size_t N> boost::shared_ptr<ZElement> MakeChoice(ZLooper* looper, const char* name, const char* const (&labels)[N])
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZDISCRETE, looper));
    for (const char* label : labels)
        element->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(label)));
    return element;
}

boost::shared_ptr<ZElement> MakeFloat(ZLooper* looper, const char* name, float min, float max)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, looper));
    element->SetRange(min, max, false);
    return element;
}

} // namespace

// Entry i belongs with kScaleNames[i] and kTheScaleLengths[i], so a new built-in scale has to be
// added at the same place in all three.
const long* const ZPsolaBay::kTheScales[20] = {
    kChromaticScale,    kMajorScale,           kDorianScale,          kPhrygianScale,     kLydianScale,
    kMixolydianScale,   kMinorScale,           kLocrianScale,         kWholeToneScale,    kBluesScale,
    kHarmonicMinorScale, kMelodicMinorScale,   kMajorPentatonicScale, kMinorPentatonicScale, kMajorBebopScale,
    kDominantBebopScale, kSuperLocrianScale,   kDiminishedScale,      kHungarianMinorScale, kArabianScale};
// The number of degrees in each table above. A value larger than its table would make
// InitializeScales read past the table's end.
const long ZPsolaBay::kTheScaleLengths[20] = {11, 6, 6, 6, 6, 6, 6, 6, 5, 5, 6, 6, 4, 4, 7, 7, 6, 7, 6, 6};
const long* const ZPsolaBay::kTheIntonations[10] = {
    kEqualIntonation,   kClassicJustIntonation, kHarmonicIntonation,    kIndianRagaIntonation,
    kArabicIntonation,  kBaliJavaIntonation,    kTibetanIntonation,     kCarlosAlphaIntonation,
    kPythagoreanIntonation, kMeanIntonation};

// ---------------------------------------------------------------------------------------------------
// Construction and teardown

ZPsolaBay::ZPsolaBay(const char* name, unsigned long numChannels)
    : ZSignalBay(name), mNumChannels(CheckedChannelCount(static_cast<long long>(numChannels)))
{
    InitializeScales();
    CreatePorts();
    CreateElements();
    // The elements already have this bay as their target by now. HandleZMessage drops element
    // changes while mPsola is still null.
    mPsola = std::make_unique<PsolaClass>();
    // These entries start out null. Initialize allocates the lines once the latency and the pass
    // size are known.
    mDelayBuffers.resize(mNumChannels);
}

ZPsolaBay::ZPsolaBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mNumChannels(ReadChannelCount(xml))
{
    InitializeScales();
    CreatePorts();
    CreateElements();
    mPsola = std::make_unique<PsolaClass>();
    mDelayBuffers.resize(mNumChannels);
}

ZPsolaBay::ZPsolaBay(const ZPsolaBay& other) : ZSignalBay(other), mNumChannels(other.mNumChannels)
{
    // The copied ports keep their order: the three control imports come after the audio ones.
    mPitchShiftPort = GetControlImport(0);
    // These indices follow the order in which CreatePorts adds the control ports: PitchShift,
    // FormantShift, On.
    mFormantShiftPort = GetControlImport(1);
    mOnPort = GetControlImport(2);
    mScales = other.mScales;
    // The clone gets elements and an engine of its own, so later changes to its settings do not
    // reach the source.
    CreateElements();
    mPsola = std::make_unique<PsolaClass>();
    mDelayBuffers.resize(mNumChannels);
}

ZPsolaBay::~ZPsolaBay()
{
    mDelayBuffers.clear();
    mPsola.reset();
    // Elements are held by shared pointers and can outlive the bay, so they must stop sending
    // their changes to it.
    DetachFromElements();
}

ZBay* ZPsolaBay::CloneBay() const
{
    return new ZPsolaBay(*this);
}

// Writes what the XML constructor needs to build the bay again. The class string must equal the
// one given to the registry, and "numchannels" must be there or reading it back throws. Settings
// are not part of this header.
boost::shared_ptr<ZXMLElement> ZPsolaBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    element->AddAttr("class", "ZPsolaBayClass");
    element->AddInt32("numchannels", int32_t(mNumChannels));
    return element;
}

void ZPsolaBay::CreatePorts()
{
    // Channel c's ports are found again in Process by index c, so inputs and outputs are added in
    // channel order, ahead of the controls.
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
    ZSignalPort* ports[3] = {new ZSignalPort("PitchShift", kControlPort), new ZSignalPort("FormantShift", kControlPort),
                             new ZSignalPort("On", kControlPort)};
    // Both shifts are in cents. Process divides by 1200, so the engine receives -1 to 1, in
    // octaves.
    ports[0]->SetRange(-1200.0f, 1200.0f);
    ports[1]->SetRange(-1200.0f, 1200.0f);
    ports[2]->SetRange(0.0f, 1.0f);
    mPitchShiftPort = ports[0];
    mFormantShiftPort = ports[1];
    mOnPort = ports[2];
    for (ZSignalPort* port : ports)
        AddImport(port);
}

void ZPsolaBay::CreateElements()
{
    ZLooper* looper = Looper();
    PsolaMode = MakeChoice(looper, "PsolaMode", kOffOn);
    pitchCorrectionOnOff = MakeChoice(looper, "pitchCorrectionOnOff", kOffOn);
    transposeOnOff = MakeChoice(looper, "transposeOnOff", kOffOn);
    key = MakeChoice(looper, "key", kKeyNames);
    scale = MakeChoice(looper, "scale", kScaleNames);
    intonation = MakeChoice(looper, "intonation", kIntonationNames);
    sourceType = MakeChoice(looper, "sourceType", kSourceTypes);
    detune = MakeFloat(looper, "detune", -50.0f, 50.0f);
    pitchCorrectionTime = MakeFloat(looper, "pitchCorrectionTime", 0.0f, 400.0f);
    pitchReference = MakeChoice(looper, "pitchReference", kReferences);
    correctionMeter = MakeFloat(looper, "correctionMeter", -200.0f, 200.0f);
    inputPitch = MakeFloat(looper, "inputPitch", kReadoutMin, kReadoutMax);
    outputPitch = MakeFloat(looper, "outputPitch", kReadoutMin, kReadoutMax);
    // Twelve slots, one per semitone of the octave.
    ignoredNotes.reset(new ZElement("ignoredNotes", ZBUFFER, looper, 12));
    ignoredNotes->SetZBufferRange(0.0f, 1.0f);
    ignoredNotes->GetZBuffer()->Zero();
    notesInScale.reset(new ZElement("notesInScale", ZBUFFER, looper, 12));
    notesInScale->GetZBuffer()->Zero();

    // The bay follows the settings. It leaves out the mode and the three read-outs, which only
    // Process writes: being their target would post a message to itself on every block.
    const boost::shared_ptr<ZElement> ordered[15] = {
        PsolaMode, pitchCorrectionOnOff, transposeOnOff, key, scale, intonation, sourceType, detune,
        pitchCorrectionTime, pitchReference, correctionMeter, inputPitch, outputPitch, ignoredNotes, notesInScale};
    for (const auto& element : ordered)
    {
        // notesInScale gets no target either, since SetScale writes it while handling a change of
        // scale or intonation. The read-outs and notesInScale are computed values and are not
        // archived, whereas PsolaMode is.
        const bool readOut = element == correctionMeter || element == inputPitch || element == outputPitch;
        if (!readOut && element != PsolaMode && element != notesInScale)
            element->AddTarget(this);
        element->SetArchivable(!readOut && element != notesInScale);
        AddChildElement(element);
    }
    // Process publishes through these slots, so the notifier has to be made after the elements it
    // watches.
    mNotifier = std::make_unique<ZElementNotifier>();
    mModeSlot = mNotifier->Watch(PsolaMode);
    mCorrectionSlot = mNotifier->Watch(correctionMeter);
    mInputPitchSlot = mNotifier->Watch(inputPitch);
    mOutputPitchSlot = mNotifier->Watch(outputPitch);
}

// The list must name the same ten elements that CreateElements gave this bay as target. An element
// added there has to be added here too.
void ZPsolaBay::DetachFromElements()
{
    for (boost::shared_ptr<ZElement> element : {pitchCorrectionOnOff, transposeOnOff, key, scale, intonation,
                                                sourceType, detune, pitchCorrectionTime, pitchReference, ignoredNotes})
        RemoveTarget(element);
}

// ---------------------------------------------------------------------------------------------------
// Keys, scales and intonations

void ZPsolaBay::InitializeScales()
{
    // This appends, so it must run once per bay. The built-in scales take indices 0 to 19 and
    // custom ones follow. The copy constructor takes over the source's list instead of calling
    // this.
    for (int i = 0; i < 20; i++)
        mScales.emplace_back(kTheScales[i], kTheScales[i] + std::max(0L, kTheScaleLengths[i]));
}

// Degrees outside 0 to 11 are dropped, because SetScale uses them as indices into twelve-entry
// tables. For example, {0, 3, 12, 7} is stored as {0, 3, 7}. Duplicates are kept and count towards
// the limit of 31. An empty result is still a valid scale in which only the root is marked.
void ZPsolaBay::AddCustomScale(const ZString& name, const std::vector<long>& degrees)
{
    std::vector<long> kept;
    for (long d : degrees)
        if (d >= 0 && d <= 11 && kept.size() < kMaxScaleDegrees)
            kept.push_back(d);
    // The label and the degrees are added as a pair, since SetScale looks the degrees up by the
    // label's index.
    scale->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString(name)));
    mScales.push_back(std::move(kept));
}

// Marks the scale's notes for display and gives the engine the same degrees, tuned by the
// intonation. An index out of range falls back to 0, which is the chromatic scale or equal
// intonation.
void ZPsolaBay::SetScale(long scaleIndex, long intonationIndex)
{
    if (scaleIndex < 0 || scaleIndex >= long(mScales.size()))
        scaleIndex = 0;
    if (intonationIndex < 0 || intonationIndex > 9)
        intonationIndex = 0;
    const std::vector<long>& degrees = mScales[size_t(scaleIndex)];
    const long* row = kTheIntonations[intonationIndex];

    ZBuffer* marks = notesInScale->GetZBuffer();
    float* m = marks->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    std::fill(m, m + 12, 0.0f);
    // The root belongs to the scale even though the built-in tables leave it out.
    m[0] = 1.0f;
    for (long d : degrees)
        m[d] = 1.0f;
    notesInScale->SetZBuffer(marks, false, nullptr);

    // Degrees for the engine, in fractional semitones above the key. Degree 4 with "Classic Just"
    // has an offset of -14 cents and becomes 4 - 0.14 = 3.86. The row's entry for note 0 is used
    // only if a custom scale lists degree 0.
    float values[kMaxScaleDegrees];
    long count = 0;
    for (long d : degrees)
        values[count++] = float(d) + float(row[d]) / 100.0f;
    if (mPsola)
        mPsola->setScale(values, count);
}

// Limits the engine's pitch detection to the range of the source type. An unknown type is treated
// as "Normal", 73 to 1318 Hz.
void ZPsolaBay::SetPitchRange(long type)
{
    if (type < 0 || type > 4)
        type = 0;
    if (mPsola)
        mPsola->setPitchRange(kPitchRanges[type][0], kPitchRanges[type][1]);
}

// Equal-tempered frequency counted upwards from A at 440 Hz, with the detune in cents. Key 3
// without detune gives 2^(3/12) * 440, about 523.25 Hz; key 0 with -50 cents gives about 427.5 Hz.
float ZPsolaBay::KeyFrequency(long keyIndex, float detuneCents)
{
    const float e = (detuneCents * 0.01f + float(keyIndex)) / 12.0f;
    return std::pow(2.0f, e) * 440.0f;
}

// ---------------------------------------------------------------------------------------------------
// Element changes and defaults

void ZPsolaBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Element changes are handled entirely here, and the base class receives the other messages.
    if (message->what != ZELEMENTCHANGED)
    {
        ZSignalBay::HandleZMessage(message);
        return;
    }
    // The branches read the element's current value, not one carried by the message. Scale and
    // intonation share one engine setting, as do key and detune, so a change of either recomputes
    // it from both.
    long id = 0;
    if (!message->FindObject("elementid", id) || !mPsola)
        return;
    // The id is only compared with this bay's elements; it is never followed.
    if (id == pitchCorrectionOnOff->ElementID())
        mPsola->setPitchCorrection(pitchCorrectionOnOff->GetDiscrete() != 0);
    else if (id == transposeOnOff->ElementID())
        mPsola->setTransposition(transposeOnOff->GetDiscrete() != 0);
    else if (id == scale->ElementID() || id == intonation->ElementID())
        SetScale(scale->GetDiscrete(), intonation->GetDiscrete());
    else if (id == ignoredNotes->ElementID())
        mPsola->setIgnoredNotes(ignoredNotes->GetZBuffer());
    else if (id == key->ElementID() || id == detune->ElementID())
        mPsola->setKey(KeyFrequency(key->GetDiscrete(), detune->GetZFloat()));
    else if (id == pitchCorrectionTime->ElementID())
        mPsola->setPitchCorrectionTime(pitchCorrectionTime->GetZFloat());
    else if (id == sourceType->ElementID())
        SetPitchRange(sourceType->GetDiscrete());
    else if (id == pitchReference->ElementID())
        mPsola->setPitchReferenceChannel(short(pitchReference->GetDiscrete()));
}

void ZPsolaBay::SetDefaults()
{
    // The two shifts are controls whose elements, if there are any, sit in the container's group.
    // They are zeroed when found there as float elements.
    if (ZBay* container = Container())
    {
        boost::shared_ptr<ZElement> group = container->Element();
        boost::shared_ptr<ZElement> found;
        for (const char* name : {"PitchShift", "FormantShift"})
            if (group && group->GetElement(ZString(name), found) && found && found->Type() == ZFLOAT)
                found->SetZFloat(0.0f, false, nullptr);
    }
    // Sets the current value and the element's default together. The engine setters are also
    // called directly below, so the engine holds the defaults when this returns and does not
    // depend on a change message arriving.
    auto choose = [](const boost::shared_ptr<ZElement>& element, long value) {
        element->SetDiscrete(value, false, nullptr);
        element->SetDiscreteDefault(value);
    };
    auto set = [](const boost::shared_ptr<ZElement>& element, float value) {
        element->SetZFloat(value, false, nullptr);
        element->SetZFloatDefault(value);
    };
    choose(PsolaMode, 1);
    choose(pitchCorrectionOnOff, 0);
    mPsola->setPitchCorrection(false);
    choose(transposeOnOff, 0);
    mPsola->setTransposition(false);
    // Index 3 is "C", so the engine's key becomes about 523.25 Hz.
    choose(key, 3);
    set(detune, 0.0f);
    mPsola->setKey(KeyFrequency(key->GetDiscrete(), detune->GetZFloat()));
    choose(scale, 1);
    choose(intonation, 0);
    SetScale(1, 0);
    ignoredNotes->GetZBuffer()->Zero();
    mPsola->setIgnoredNotes(ignoredNotes->GetZBuffer());
    choose(sourceType, 0);
    SetPitchRange(0);
    set(pitchCorrectionTime, 50.0f);
    mPsola->setPitchCorrectionTime(50.0f);
    // Index 2 is "Stereo".
    choose(pitchReference, 2);
    mPsola->setPitchReferenceChannel(2);
    set(correctionMeter, 0.0f);
    set(inputPitch, kReadoutMin);
    set(outputPitch, kReadoutMin);
    // Process holds these values until a voiced mark arrives, so the read-outs start at 100 Hz.
    mShownPitch[0] = mShownPitch[1] = kReadoutMin;
    SteadyBypass();
    // Later calls of Initialize see this flag and keep the user's settings.
    mDefaultsSet = true;
}

// ---------------------------------------------------------------------------------------------------
// Initialisation, format changes and blocks

void ZPsolaBay::SteadyBypass()
{
    // A counter equal to the latency means that no hand-over is pending, so Process starts
    // straight on the delay lines. If the mode turns out to be 1, the difference from mLastMode
    // starts a normal hand-over. SetLatency must have run before this.
    for (int c = 0; c < 2; c++)
    {
        mLastMode[c] = 0;
        mFramesSinceSwitch[c] = Latency();
    }
}

void ZPsolaBay::MakeDelayLines()
{
    for (auto& line : mDelayBuffers)
    {
        // The old line is freed before the new one is allocated, so both never exist at once. The
        // audio it held is lost.
        line.reset();
        // A pass writes up to MaxBuffer() frames and then reads that many from Latency() frames
        // back, so the line must hold the sum of the two. Twice that is allocated: 512 and 2048
        // frames give 5120.
        line.reset(ZDelayBuffer::Create(2 * (MaxBuffer() + Latency())));
    }
    // The scratch takes the engine's second output in a one-channel bay. Its size also caps the
    // frames Process handles in a pass.
    mScratch.assign(MaxBuffer(), 0.0f);
    MakeFiniteInputs();
}

// Buffers for both channels are made here, whatever the channel count, so that Process does not
// have to allocate them.
void ZPsolaBay::MakeFiniteInputs()
{
    for (auto& input : mFiniteInput)
        input = std::make_unique<ZBuffer>(MaxBuffer(), "ZBuffer");
    for (auto& line : mDelayed)
        line = std::make_unique<ZBuffer>(MaxBuffer(), "ZBuffer");
}

bool ZPsolaBay::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    mPsola->Reset();
    // The latency has to be set first, because the line sizes below and SteadyBypass read it.
    SetLatency(static_cast<unsigned long>(mPsola->Delay()));
    // Lines that are already large enough are kept. Reset clears their contents further down.
    for (auto& line : mDelayBuffers)
        if (!line || line->Capacity() < MaxBuffer() + Latency())
            line.reset(ZDelayBuffer::Create(2 * (MaxBuffer() + Latency())));
    if (mScratch.size() != MaxBuffer())
        mScratch.assign(MaxBuffer(), 0.0f);
    if (!mFiniteInput[0] || mFiniteInput[0]->Count() != MaxBuffer())
        MakeFiniteInputs();
    // Defaults only the first time: a change of buffer size must not undo the user's settings.
    if (!mDefaultsSet)
        SetDefaults();
    else
        SteadyBypass();
    // Runs last so that the engine and the delay lines start empty with the settings already in
    // place.
    Reset();
    return true;
}

void ZPsolaBay::MaxBufferAdjusted()
{
    // The engine keeps its own block whatever the host's pass size (it runs longer passes block by
    // block and gathers shorter ones), so its latency and its output do not change; the delay lines
    // and the input copies follow the pass size.
    mPsola->setBlockSize(kEngineBlock);
    // MakeDelayLines sizes the lines by Latency(), so the new value must be set before that call.
    SetLatency(static_cast<unsigned long>(mPsola->Delay()));
    MakeDelayLines();
}

void ZPsolaBay::SampleRateAdjusted()
{
    mPsola->setSampleRate(SampleRate());
    // The engine's latency follows the rate: report it at once and size the lines for it.
    if (static_cast<unsigned long>(mPsola->Delay()) != Latency())
    {
        SetLatency(static_cast<unsigned long>(mPsola->Delay()));
        MakeDelayLines();
    }
}

// Clears the audio held in the engine and the delay lines. The settings and the hand-over counters
// stay as they are.
void ZPsolaBay::Reset()
{
    mPsola->Reset();
    SetLatency(static_cast<unsigned long>(mPsola->Delay()));
    for (auto& line : mDelayBuffers)
        if (line)
            line->Reset();
    ZSignalBay::Reset();
}

// Takes the first value of the port's buffer, so a control moves at most once per pass. A port
// without a buffer reads 0, which means no shift.
float ZPsolaBay::ControlValue(ZSignalPort* port) const
{
    ZBuffer* buffer = port ? port->Buffer() : nullptr;
    if (!buffer || buffer->Count() < 1)
        return 0.0f;
    return buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
}

void ZPsolaBay::Process(long long, unsigned long frames, long, long)
{
    const unsigned long n = std::min(mNumChannels, kMaxChannels);
    const float formant = ControlValue(mFormantShiftPort);
    const float pitch = ControlValue(mPitchShiftPort);
    // Cents become octaves: -600 gives -0.5.
    mPsola->setPitchShift(pitch / 1200.0f);
    mPsola->setFormantShift(formant / 1200.0f);
    // NaN on a routed "On" port switches the bay off, as any value below 0.5 does.
    const bool active = mOnPort->CountRoutes() <= 0 || ControlValue(mOnPort) >= 0.5f;
    // Either switch selects the engine path. The shift controls do not count here: with both
    // switches off, the delayed input is heard whatever their values.
    const long mode = pitchCorrectionOnOff->GetDiscrete() != 0 || transposeOnOff->GetDiscrete() != 0 ? 1 : 0;
    // Views learn of a change of mode; an unchanged mode posts nothing.
    if (mode != PsolaMode->GetDiscrete())
        ZElementNotifier::PublishDiscrete(PsolaMode, mModeSlot, mode);
    // A bay without channels still publishes its mode above, but has no audio to handle.
    if (n == 0)
        return;

    float* in[2] = {};
    float* out[2] = {};
    ZBuffer* inBuffers[2] = {};
    ZBuffer* outBuffers[2] = {};
    // The frames worked on are limited by the scratch and, in the loop below, by the shortest
    // import or export buffer, so no copy runs past a buffer's end.
    unsigned long count = std::min<unsigned long>(frames, mScratch.size());
    for (unsigned long c = 0; c < n; c++)
    {
        inBuffers[c] = GetAudioImport(long(c))->Buffer();
        outBuffers[c] = GetAudioExport(long(c))->Buffer();
        out[c] = outBuffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        count = std::min({count, inBuffers[c]->Count(), outBuffers[c]->Count()});
    }
    // The engine and the delay lines read a copy of the input in which every sample that is not
    // finite is 0, as the other bays do: one NaN or infinity in the engine's rings and period
    // tracks would make its output not finite for as long as they hold it.
    for (unsigned long c = 0; c < n; c++)
    {
        CopyFinite(inBuffers[c], mFiniteInput[c].get(), count);
        inBuffers[c] = mFiniteInput[c].get();
        in[c] = inBuffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    }
    // With one channel the engine's second channel reads the same input and writes the scratch.
    if (n == 1)
    {
        in[1] = in[0];
        out[1] = mScratch.data();
    }

    if (!active)
    {
        // Switched off: silence, rather than whatever the exports held from an earlier block.
        for (unsigned long c = 0; c < n; c++)
        {
            // The whole export buffer is cleared, not only this pass's frames.
            std::memset(out[c], 0, outBuffers[c]->Count() * sizeof(float));
            GetAudioExport(long(c))->SetReceivedFrames(frames);
        }
        return;
    }

    // The path switched to has been idle and needs L frames of input before its output is
    // continuous. Until then the other path is heard, which is why a hand-over lasts exactly one
    // latency.
    const unsigned long L = Latency();
    for (unsigned long c = 0; c < n; c++)
        if (mode != mLastMode[c])
            mFramesSinceSwitch[c] = 0;
    // The counters of the channels in use are reset and advanced together, so channel 0 speaks for
    // both. With L = 2048 and 1900 frames already passed, a 512-frame pass hands over its first
    // 148 frames.
    const bool handOver = mFramesSinceSwitch[0] < L;
    // The frames of this pass that still belong to the hand-over: the path switched from carries on
    // for exactly L frames after a switch, whatever the pass size.
    const unsigned long handed = handOver ? std::min(count, L - mFramesSinceSwitch[0]) : 0;
    // The full pass goes in even if only part of it is read back, so the lines stay continuous
    // from one pass to the next.
    auto feed = [&] {
        for (unsigned long c = 0; c < n; c++)
            mDelayBuffers[c]->Write(inBuffers[c], count);
    };
    // Frames [from, to) of the pass from the delay lines.
    auto delayed = [&](unsigned long from, unsigned long to) {
        if (from >= to)
            return;
        for (unsigned long c = 0; c < n; c++)
        {
            // The read covers the whole pass at delay L and only the wanted range is copied, so
            // each frame keeps its position in the pass.
            mDelayBuffers[c]->Read(mDelayed[c].get(), L, count);
            const float* line = mDelayed[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            std::copy(line + from, line + to, out[c] + from);
        }
    };
    if (count > 0)
    {
        // While bypassed, the lines are fed on every pass. During a hand-over the engine fills the
        // whole output first and the delayed signal then overwrites the rest: with 148 of 512
        // frames handed over, frames 0 to 147 come from the engine and 148 to 511 from the lines.
        // The order matters, since the engine would otherwise overwrite the delayed frames.
        if (mode == 0)
        {
            feed();
            if (handOver)
                mPsola->Process(in, out, long(count));
            delayed(handed, count);
        }
        else
        {
            // The opposite case: the engine writes the whole pass and the delay lines replace its
            // first frames. Once the hand-over ends, the lines are no longer fed.
            mPsola->Process(in, out, long(count));
            if (handOver)
            {
                // The pass has to be written before it is read back, because the delay is counted
                // from the newest frame.
                feed();
                delayed(0, handed);
            }
        }
    }
    for (unsigned long c = 0; c < n; c++)
    {
        mLastMode[c] = mode;
        // Counting stops once L is reached, so the counter cannot grow without bound. It may end
        // above L: 1900 + 512 gives 2412, which still counts as finished.
        if (mFramesSinceSwitch[c] < L)
            mFramesSinceSwitch[c] += count;
        GetAudioExport(long(c))->SetReceivedFrames(frames);
    }
    const bool on = mode == 1;
    // A read-out is written and announced only when it changes: at one-frame passes writing all three
    // at every pass took a tenth of the bay's time.
    auto publish = [](const boost::shared_ptr<ZElement>& element, ZElementNotifier::Slot* slot, float value)
    {
        if (element->GetZFloat() != value)
            ZElementNotifier::PublishFloat(element, slot, value);
    };
    // With the engine bypassed nothing is corrected, so the meter returns to 0.
    publish(correctionMeter, mCorrectionSlot, on ? mPsola->getCorrectionInCents() : 0.0f);
    // The pitch read-outs stay within their range: a voiced mark shows its pitches (limited to the
    // range); an unvoiced one (silence, noise, a decaying tail) detected no pitch, and the read-outs
    // hold the last pitch detected; bypassed, nothing is detected and they show the range's minimum,
    // as before any pitch has been.
    if (!on)
        mShownPitch[0] = mShownPitch[1] = kReadoutMin;
    else if (mPsola->getInputVoicing() >= kVoicedFrom)
    {
        // Detection can reach beyond the read-outs' range, so 620 Hz is shown as 500 and 80 Hz as
        // 100. A value that is not finite leaves the previous one on show.
        const float detected[2] = {mPsola->getInputPitch(), mPsola->getOutputPitch()};
        for (int i = 0; i < 2; i++)
            if (std::isfinite(detected[i]))
                mShownPitch[i] = std::clamp(detected[i], kReadoutMin, kReadoutMax);
    }
    publish(inputPitch, mInputPitchSlot, mShownPitch[0]);
    publish(outputPitch, mOutputPitchSlot, mShownPitch[1]);
}

} // namespace orvel
