#pragma once
// The pitch-correction engine: a two-channel pitch-synchronous overlap-add (PSOLA) processor. Each
// block goes into circular input rings; the input is analysed on its own hop, the block size up to
// 512 frames, at fixed sample times (a harmonic-sum pitch detector on a 5-cent grid, where a harmonic
// on the spectral peak the previous harmonic took adds nothing, with a voicing degree from the
// spectrum's contrast or, for a lone partial such as a pure tone, from how well the frame repeats
// itself one period on, and a weighted-median track weighted by each frame's voicing; a frame that
// holds sound in one half only, at a sound's start or end, is unvoiced); the signal is resynthesised
// pitch-synchronously into circular output rings with two-period grains, shifted in pitch and in
// formants and pulled toward the nearest note of a key and scale, as far as the newest analysis lets
// a whole block go; the oldest finished output goes back out. The output lags the input by Delay()
// frames. Calls shorter than the block only gather input until the hop is due, so they cost per frame
// about what whole blocks do, and every cutting of the input into calls gives the output and
// read-outs of whole-block calls.
//
// Usage: construct; setSampleRate / setBlockSize (each resets and may re-size) or Reset; then Process
// blocks of 1 to the block size, calling setters between blocks; read Delay() again after any call
// that may change the sizing.
//
// Level: grains spaced further apart than half their length (the pitch lowered) are raised by that
// shortfall, so a shifted voice keeps its level within about 1.5 dB (5 semitones down: within 1 dB at
// 44.1, 48 and 96 kHz); raised, the level follows how the shifted harmonics sample the formants.
//
// Thread: one thread at a time; the engine takes no lock. Process allocates nothing: every buffer is
// made by allocBuffers, which only runs inside Reset.
#include <cstdint>
#include <memory>
#include <vector>

namespace orvel
{

class ZBuffer;
class ZFourierTransform;
class ZGain;

class PsolaClass
{
public:
    PsolaClass();
    virtual ~PsolaClass();
    PsolaClass(const PsolaClass&) = delete;
    PsolaClass& operator=(const PsolaClass&) = delete;

    // in and out hold two sample pointers each, every one with `frames` samples. A call with fewer
    // than 1 frame does nothing; one with more than the block size is run as several blocks.
    virtual void Process(float** in, float** out, long frames);
    virtual void processStereo(float** in, float** out, long frames);

    // Shifts in octaves, kept within -1 .. +1 (a factor of 0.5 .. 2, what the grain buffers hold);
    // NaN gives 0.
    virtual void setPitchShift(float octaves);
    virtual void setFormantShift(float octaves);
    // The root of the key in Hz; a value that is not positive, NaN included, gives 440.
    virtual void setKey(float hz);
    // Semitone offsets above the root; count is kept within 0 .. 32, a null array gives 0 entries.
    virtual void setScale(const float* offsets, long count);
    // At least 12 values, one per semitone above the root; exactly 1.0 leaves that note uncorrected.
    // The caller keeps the buffer alive; null means no note is ignored.
    virtual void setIgnoredNotes(ZBuffer* notes);
    // Milliseconds, kept in seconds; a negative value or NaN gives 0 (immediate correction).
    virtual void setPitchCorrectionTime(float milliseconds);
    // Kept within 20 .. 400 Hz (minimum) and 300 .. 1500 Hz (maximum); rewrites the analysis window in
    // place when the buffers exist.
    virtual void setPitchRange(float minPitch, float maxPitch);
    // Either value drops any correction in progress.
    virtual void setPitchCorrection(bool on);
    // 0 left, 1 right, any other value the sum of both.
    virtual void setPitchReferenceChannel(short channel);
    virtual void setTransposition(bool on);
    virtual float getCorrectionInCents();
    // The detected pitch (Hz) and the pitch it is moved to, for the audio leaving the engine: the values
    // of the last synthesis mark whose frame has been handed out. The marks run ahead of the frames
    // handed out by half a shifted grain and a block (8826 + the block size at 44.1 kHz); values of the
    // last mark made would describe audio still to come, and by a lead that changes with the block size
    // (at 1 frame a tone still leaving read as the silence after it). Until a mark leaves, the middle of
    // the pitch range.
    virtual float getInputPitch();
    virtual float getOutputPitch();
    // The voicing (0 unvoiced or silent .. 1 voiced) at the mark getInputPitch describes: below a half
    // the mark's pitch is no detected pitch but the period the engine carries on with. 0 until a mark
    // leaves (nothing has been detected yet).
    float getInputVoicing() const { return mInputVoicing; }
    // Pitch analyses run since the last sizing: one per hop of input, however it was cut into calls.
    int64_t Analyses() const { return mAnalyses; }
    // Frames from an input frame to the output frame that carries it; 0 before the first sizing. It is
    // 6 * (trunc(rate / 20) + 1) + 3 + 10 * the block size, so it follows the block size: 13249 at
    // 44.1 kHz and 1 frame, 18359 at 512 frames.
    virtual long Delay();
    // Re-sizes every buffer when the rate or the block size changed since the last sizing, then
    // clears the audio rings and the candidate scores. Allocation failures throw.
    virtual void Reset();
    // A rate that is not positive, or NaN, is ignored.
    virtual void setSampleRate(float hz);
    // At least 1 frame.
    virtual void setBlockSize(long frames);
    virtual void allocBuffers();
    virtual void CalculatePitch();
    virtual void PsolaStereo();
    // One correction step for the pitch (Hz, > 0) detected at a synthesis mark with its voicing
    // weight; returns and stores the new correction factor.
    virtual float CorrectPitch(float pitch, float weight);

    // The period, voicing and weight tracks at a sample time, interpolated between the entries
    // around it and held at the oldest and newest entries outside them.
    float InterpolateT0(double time) const;
    float InterpolateVUV(double time) const;
    float InterpolateWeight(double time) const;

protected:
    static constexpr int kChannels = 2;
    static constexpr int kMaxScale = 32;

    float Interpolate(const std::vector<float>& values, const std::vector<double>& times, double time) const;
    void MedianStage(int32_t newest);
    // The period entered in the track for the frame just analysed: the detected pitch's period
    // (`period`, samples), moved to where the frame best repeats itself, to a fraction of a sample, when
    // it repeats clearly (normalised correlation 0.8 or more) within 10 cents of it. The detected pitch
    // stays a value of the 5-cent candidate grid, but the marks step by the track's periods: a grid
    // period is up to 0.4 samples off at 150 Hz, and marks stepped by it drift against the voice's
    // own cycles, so that the grains of a shifted voice overlap out of phase and fill the spectrum
    // between its harmonics (a 150 Hz vowel shifted down 5 semitones: -38 dB below its partials,
    // refined -54 dB).
    float RefinedPeriod(float period) const;
    // Whether a sound stops dead within the analysed frame: the frame ends on a run of silence (below
    // -60 dB of its largest sample) longer, by more than a sample, than any silence before its last
    // sounding sample. A steady sound repeats its own silences every period, so it never ends on a
    // longer one; a tone cut off within the frame does. Such a frame's spectrum and self-correlation
    // are those of the tone times the cut, which skews its pitch by tens of cents (a 220 Hz sine
    // ending 44 % before the frame's end read 214.4 Hz, voiced), and nothing after it corrects the
    // pitch: it counts as unvoiced and carries on the period before it. A sound's start needs no such
    // rule: the frames after it analyse the whole sound and move the candidates to its pitch.
    bool SoundStopsWithin() const;
    // Normalised correlation (-1 .. 1) of the analysed frame's first difference with itself `period`
    // samples later, the best of the three whole lags around it.
    double Periodicity(float period) const;

    int32_t mLatency = 0;
    float mSampleRate = 44100.0f;
    float mBuffersSampleRate = 0.0f;
    int32_t mBlockSize = 512;
    int32_t mBuffersBlockSize = 0;
    int32_t mInputRingLength = 0;
    std::vector<float> mInputRing[kChannels];
    int32_t mOutputRingLength = 0;
    std::vector<float> mOutputRing[kChannels];
    int32_t mInputWritePos = 0;
    int32_t mAnalysisStart = 0;
    int32_t mOutputReadPos = 0;
    std::vector<float> mAnalysisWindow;
    std::vector<float> mGridTable;
    // This frame's unsmoothed candidate scores, the frame's reference samples (unwindowed), and the
    // spectral peak every bin of the band climbs to.
    std::vector<float> mFrameScores;
    std::vector<float> mFrameSamples;
    std::vector<int32_t> mPeakOwner;
    float mDetectedPitch = 0.0f;
    float mDetectedPeriod = 0.0f;
    float mMinPitch = 100.0f;
    float mMaxPitch = 1300.0f;
    float mPitchGridRatio;
    float mPitchShift = 0.0f;
    float mAnalysisCeiling;
    int32_t mMinPeriod = 0;
    int32_t mMaxPeriod = 0;
    int32_t mWindowLength = 0;
    int32_t mWindowCapacity = 0;
    const float mWindowPeriods = 2.0f;
    const int32_t mNumInputChannels = kChannels;
    const int32_t mNumOutputChannels = kChannels;
    float mFrameEnergy = 0.0f;
    std::vector<float> mT0Track;
    std::vector<float> mVuvTrack;
    std::vector<float> mWeightTrack;
    std::vector<double> mT0Times;
    std::vector<double> mVuvTimes;
    std::vector<double> mWeightTimes;
    int32_t mTrackLength = 0;
    int32_t mTrackWrite = 0;
    int32_t mTrackRead = 0;
    float mVoicing = 1.0f;
    int16_t mPitchReferenceChannel = 0;
    float mBinsPerHz = 0.0f;
    int32_t mGridTableLength;
    double mAnalysisMark = 0.0;
    double mSynthesisMark = 0.0;
    int64_t mSampleCount = 0;
    // The sample time just after the newest input sample written, and just after the frame the
    // analysis in work reads.
    int64_t mInputEnd = 0;
    int64_t mAnalysisEnd = 0;
    // The analysis hop, the sample time at which the next analysis ends, the time up to which the
    // current call places synthesis marks, whether the tracks hold an analysis since the sizing, and
    // the analyses run since then.
    int32_t mAnalysisHop = 512;
    int64_t mNextAnalysisEnd = 0;
    int64_t mSynthesisEnd = 0;
    bool mTrackStarted = false;
    int64_t mAnalyses = 0;
    // Moves the tracks' write position on to the next entry, dropping the oldest when they are full.
    void AdvanceTrack();
    int32_t mAnalysisMarkPos = 0;
    int32_t mSynthesisMarkPos = 0;
    std::vector<float> mGrainWindow;
    int32_t mGrainCapacity = 0;
    std::vector<float> mGrains[kChannels];
    std::vector<float> mShiftedGrains[kChannels];
    int32_t mShiftedGrainCapacity = 0;
    const float mGrainPeriods = 2.0f;
    float mFormantShift = 0.0f;
    float mCorrectionFactor = 1.0f;
    bool mPitchCorrectionOn = false;
    bool mTransposeOn = false;
    ZBuffer* mIgnoredNotes = nullptr;
    float mKey = 440.0f;
    float mPitchCorrectionTime = 0.2f;
    float mScale[kMaxScale] = {2.0f, 4.0f, 5.0f, 7.0f, 9.0f, 11.0f};
    int32_t mScaleLength = 6;
    float mInputPitch = 0.0f;
    float mOutputPitch = 0.0f;
    float mInputVoicing = 0.0f;
    // Synthesis marks made but not yet handed out, oldest first in a ring: sample time, input pitch,
    // output pitch, voicing. Sized by allocBuffers for every mark of the span between the marks and the
    // output.
    std::vector<double> mMarkTimes;
    std::vector<float> mMarkInputPitch;
    std::vector<float> mMarkOutputPitch;
    std::vector<float> mMarkVoicing;
    int32_t mMarkFirst = 0;
    int32_t mMarkCount = 0;
    void QueueMark(double time, float inputPitch, float outputPitch, float voicing);
    // Publishes the marks whose frames lie before `time`, the first frame not yet handed out.
    void PublishMarksBefore(double time);
    // Grains are placed at fractional sample times and resampled by the formant factor: each output
    // sample is read from its grain through a 16-tap windowed-sinc kernel, tabulated at 512 fractions
    // (linear in between). Linear interpolation there, whose loss of highs and phase error change with
    // the fraction from grain to grain, filled the spectrum between the harmonics of a shifted voice,
    // the more the higher the band and the further the fraction jumps from grain to grain (0.41 of a
    // sample at 44.1 kHz, 0.13 at 48 kHz for a 150 Hz voice shifted down 5 semitones): 26 dB between
    // the harmonics at 7 to 8 kHz at 44.1 kHz, now about 60.
    static constexpr int32_t kKernelTaps = 16;
    static constexpr int32_t kKernelPhases = 512;
    std::vector<float> mInterpolationKernel;
    void BuildInterpolationKernel();
    // The kKernelTaps taps for a fraction in 0 .. 1 of a sample.
    void KernelTaps(float fraction, float* taps) const;
    int32_t mFFTSize = 0;
    std::unique_ptr<ZBuffer> mFFTInput;
    std::unique_ptr<ZBuffer> mFFTReal;
    std::unique_ptr<ZBuffer> mFFTImag;
    std::unique_ptr<ZGain> mGain;
    std::unique_ptr<ZFourierTransform> mFourierTransform;
};

} // namespace orvel
