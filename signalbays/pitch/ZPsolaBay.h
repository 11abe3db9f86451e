#pragma once
// The pitch-correction bay: puts the PSOLA engine into a signal graph. One or two audio channels, the
// control imports "PitchShift" and "FormantShift" (cents) and "On" (bypass below 0.5 when routed), and
// elements for the key, scale, intonation, detune, source type, correction time, reference channel,
// ignored notes and the two switches, with read-outs of the correction and of the input and output
// pitch. The pitch read-outs stay within their range of 100 to 500 Hz: a detected pitch outside it
// shows as its nearer end; where no pitch is detected (silence, noise, a fading tail) they hold the
// last one detected; bypassed, and before anything is detected, they show 100 Hz. While both
// switches are off the audio passes through a delay line of exactly the engine's latency, and
// switching hands over between the two paths without a jump in timing: the path switched from carries
// on for exactly the latency after the switch, to the frame, whatever the pass size.
// The engine runs on a block of its own, kEngineBlock (512) frames, whatever pass size the looper
// runs the bay with: it analyses the pitch every 512 input frames, gathering shorter passes and cutting
// longer ones, so every pass size gives the same audio and read-outs and about the same cost per frame.
// Latency (Latency(), set at every initialisation and format change): the engine's Delay(), which
// follows the rate only: 18359 frames at 44.1 kHz, 6 * (trunc(rate / 20) + 1) + 3 + 10 * 512.
//
// Thread: Process and message handling on the processing thread, never at the same time; the bay
// takes no lock. Process allocates nothing: the engine, the delay lines, the scratch channel and the
// copies of the input are sized in Initialize, MaxBufferAdjusted and SampleRateAdjusted. An input
// sample that is not finite (NaN, infinity) reaches the engine and the bypass as 0.
#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <memory>
#include <vector>

namespace orvel
{

class PsolaClass;
class ZBuffer;
class ZDelayBuffer;
class ZElement;

class ZPsolaBay : public ZSignalBay
{
public:
    static const long* const kTheScales[20];
    static const long kTheScaleLengths[20];
    static const long* const kTheIntonations[10];
    // The engine's block: its analysis hop and the unit of its latency.
    static constexpr long kEngineBlock = 512;

    // Both constructors refuse more than two channels, and the XML one a missing "numchannels", with
    // ZException -1.
    ZPsolaBay(const char* name, unsigned long numChannels);
    ZPsolaBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // A new bay with the other's name, ports and scale table, new elements at their first values and
    // a new engine.
    ZPsolaBay(const ZPsolaBay& other);
    ~ZPsolaBay() override;

    ZBay* CloneBay() const override;
    // "bay" with "name", "class" ("ZPsolaBayClass") and "numchannels".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    bool Initialize() override;
    void Reset() override;
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // Every element, the engine and the bypass bookkeeping to their starting state. Initialize runs it
    // the first time only, so later re-initialisations keep the user's settings; ZSETDEFAULTS runs it
    // on request.
    void SetDefaults() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    // Appends a scale under a new "scale" choice. Degrees outside 0 .. 11 are dropped and at most 31
    // are kept.
    virtual void AddCustomScale(const ZString& name, const std::vector<long>& degrees);
    virtual void InitializeScales();
    // Writes "notesInScale" and hands the scale, tuned by the intonation, to the engine. An index
    // outside its table selects entry 0 ("Chromatic", "Equal").
    virtual void SetScale(long scaleIndex, long intonationIndex);
    // The engine's pitch range for a source type; any index outside 0 .. 4 gives the Normal range.
    virtual void SetPitchRange(long sourceType);

    unsigned long NumChannels() const { return mNumChannels; }
    long CountScales() const { return long(mScales.size()); }
    // The root of the key in Hz for a "key" choice and a detune in cents.
    static float KeyFrequency(long key, float detuneCents);

protected:
    void CreatePorts();
    void CreateElements();
    void DetachFromElements();
    void MakeDelayLines();
    void SteadyBypass();
    float ControlValue(ZSignalPort* port) const;

    unsigned long mNumChannels = 0;
    long mLastMode[2] = {0, 0};
    unsigned long mFramesSinceSwitch[2] = {0, 0};
    std::unique_ptr<PsolaClass> mPsola;
    // The mode and the read-outs change during the pass; their watchers hear of it from this notifier,
    // off the processing thread.
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mModeSlot = nullptr;
    // What "inputPitch" and "outputPitch" show: the last detected pitches, within the read-outs' range.
    float mShownPitch[2] = {100.0f, 100.0f};
    ZElementNotifier::Slot* mCorrectionSlot = nullptr;
    ZElementNotifier::Slot* mInputPitchSlot = nullptr;
    ZElementNotifier::Slot* mOutputPitchSlot = nullptr;
    std::vector<std::unique_ptr<ZDelayBuffer>> mDelayBuffers;
    // The engine's second channel when the bay has one: its output lands here.
    std::vector<float> mScratch;
    // Each channel's input as the engine and the delay lines read it: non-finite samples made 0.
    std::unique_ptr<ZBuffer> mFiniteInput[2];
    // Each channel's pass read from its delay line, during a hand-over.
    std::unique_ptr<ZBuffer> mDelayed[2];
    void MakeFiniteInputs();
    bool mDefaultsSet = false;
    ZSignalPort* mPitchShiftPort = nullptr;
    ZSignalPort* mFormantShiftPort = nullptr;
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> PsolaMode;
    boost::shared_ptr<ZElement> key;
    boost::shared_ptr<ZElement> scale;
    boost::shared_ptr<ZElement> intonation;
    boost::shared_ptr<ZElement> pitchCorrectionTime;
    boost::shared_ptr<ZElement> detune;
    boost::shared_ptr<ZElement> sourceType;
    boost::shared_ptr<ZElement> pitchReference;
    boost::shared_ptr<ZElement> correctionMeter;
    boost::shared_ptr<ZElement> inputPitch;
    boost::shared_ptr<ZElement> outputPitch;
    boost::shared_ptr<ZElement> pitchCorrectionOnOff;
    boost::shared_ptr<ZElement> transposeOnOff;
    boost::shared_ptr<ZElement> ignoredNotes;
    boost::shared_ptr<ZElement> notesInScale;
    std::vector<std::vector<long>> mScales;
};

} // namespace orvel
