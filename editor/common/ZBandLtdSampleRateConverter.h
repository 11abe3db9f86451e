#pragma once
// A band-limited sample-rate converter for one channel: a Kaiser-windowed sinc tabulated at 2048 points
// per input sample, read with linear interpolation between table entries. Blocks of input are pushed
// through Convert; output k is the input at instant k / ratio (output 0 is input sample 0), made once
// Latency() samples beyond its instant have gone in, so a run ends with that many zeros and one
// output step more.
// Every quality has unity gain: a tone in the pass band comes out at its own level (the driver plays
// material at another rate than the device's through the lower qualities, and any gain there would be
// heard as a quieter playback). A sinc's overshoot past full scale stays in the floats; the copies
// back to integers below clip it. Below the top quality the pass band reaches 0.999 of the lower
// Nyquist frequency. The top quality, which every conversion that writes a user's file runs at, has
// its stop band beginning at the lower Nyquist
// frequency, 150 dB down by Kaiser's estimate (measured: 130 dB and more); its pass band is flat to
// a few millionths of a dB up to the transition that its 276 taps a side allow (from 96 to 44.1 kHz
// up to 20.3 kHz, from 44.1 to 48 kHz up to 21.2 kHz). One thread at a time.

#include <cstdint>
#include <memory>

namespace orvel
{

// The highest quality, and the one every offline conversion runs at.
constexpr long kBandLtdTopQuality = 10;
// The fewest outputs a channel of a stereo run makes for its second channel to be worth a second
// thread at the top quality: below them the thread costs more than it gains. On a busy machine
// (a load of 20 on 8 cores) the thread's start and its wake-ups made a run of 2 to 10 seconds of
// 96 kHz stereo take 1.2 to 2.2 times as long as on one thread, 30 and 60 seconds (1.3 and 2.6
// million outputs) as long, 10 minutes 0.4 to 0.9 times as long (bench/editor/src_bench.cpp).
constexpr long kBandLtdLeastTwoThreadOutputs = 1L << 20;

class ZBandLtdSampleRateConverter
{
public:
    ZBandLtdSampleRateConverter(unsigned long largestBlock, float minimumRatio, long quality, float ratio);
    virtual ~ZBandLtdSampleRateConverter();
    ZBandLtdSampleRateConverter(const ZBandLtdSampleRateConverter&) = delete;
    ZBandLtdSampleRateConverter& operator=(const ZBandLtdSampleRateConverter&) = delete;

    // Converts n input samples (n <= the largest block) with ratio (output rate / input rate) for this
    // call, raised to the minimum ratio; in and out may be the same array, which must then hold the
    // outputs. The number of outputs written.
    virtual long Convert(const float* in, float* out, long n, float ratio);
    // The same with the ratio given to Init.
    virtual long Convert(const float* in, float* out, long n);
    // Replaces the stored ratio by the same ratio in double precision (the table stays): a ratio held
    // as a float is off by up to 6e-8, which over ten minutes of output moves the last outputs by a
    // sample and over a second bends a tone's phase by -70 dB at 18 kHz.
    // When the ratio is a fraction p / q with p at most 2048 (44.1 <-> 48 and 96 -> 44.1 kHz among
    // them), the output instants fall on p phases only, and the converter keeps one row of weights
    // for each.
    void SetRatio(double ratio);
    virtual unsigned long Latency() const { return mLatency; }
    // 0, or -1 when largestBlock is 0, minimumRatio is below 0.01, quality lies outside 1..10, ratio is
    // below minimumRatio, or memory runs out; after -1 the converter makes no output.
    virtual int Init(unsigned long largestBlock, float minimumRatio, long quality, float ratio);
    // Empties the history and puts the next output instant back at the start.
    virtual void Reset();
    virtual void ComputeSincInterpolator();
    // I0(x) by its power series.
    virtual double Bessel(double x) const;

    unsigned long Taps() const { return mTaps; }
    unsigned long TableLength() const { return mTableLength; }
    unsigned long HistoryLength() const { return mHistoryLength; }
    float Cutoff() const { return mCutoff; }
    const float* Table() const { return mTable; }

private:
    float mCutoff = 0.0f;
    float mAttenuation = 120.0f;
    uint32_t mTaps = 0;
    uint32_t mOversampling = 2048;
    uint32_t mLatency = 0;
    uint32_t mTableLength = 0;
    uint32_t mLargestBlock = 0;
    double mPosition = 0.0;
    float mMinimumRatio = 0.0f;
    double mRatio = 1.0;
    float* mTable = nullptr;
    // The table by phase, for the per-output sums: with P(p) the entries p, p + 2048, p + 4096, ...
    // (mPadded of them, 0 past the table), row p (0..2048) holds P(2048 - p) back to front and then
    // P(p): the weights of the samples on both sides of an output at phase p, in the order those
    // samples lie in the history, so that one run forward through memory takes both sides.
    // Shared, as the shifted rows are (see mShiftedHold), by converters of the same filter: mRowsHold
    // owns them, mRows reads them. Built by BuildRows, null when memory runs out.
    float* mRows = nullptr;
    std::shared_ptr<float> mRowsHold;
    uint32_t mPadded = 0;
    // The input history: a cleared ring of a power-of-two length; mNewest indexes the newest sample.
    float* mHistory = nullptr;
    uint32_t mHistoryLength = 0;
    uint32_t mMask = 0;
    uint32_t mNewest = 0;

    // The rows for a ratio p / q: the output instants lie at multiples of 1 / p of an input sample,
    // so row r holds the weights of rows g and g + 1 above blended for phase r / p (2048 r / p =
    // g + f), as Convert would blend their sums; an output then costs one pass over its samples.
    // The position is kept exactly, as mPosition x p, while these rows are in use.
    float* mPhaseRows = nullptr;
    uint32_t mPhases = 0;    // p; 0 when the stored ratio has no such rows
    uint32_t mPhaseStep = 0; // q: the step between outputs in 1 / p of an input sample
    int64_t mExactPosition = 0;
    bool mExact = false; // mExactPosition holds the position
    // With AVX-512, the phase rows once for each place (0..15) in a cache line that an output's first
    // sample may take: row r at place m is mShiftedRows + (16 r + m) x mShiftedWidth, m zeros, then
    // row r, then zeros to a whole line. An output whose samples begin m places into a line is then
    // made from whole lines of samples and of weights, on cache-line boundaries as the history is,
    // rather than from loads that straddle two lines. Only when q is a multiple of 16 (all outputs of
    // a phase share the place) and the rows take at most 16 MB; else null.
    // The shifted rows depend only on the filter and p: converters of the same filter share them
    // (a stereo run makes one converter a channel), and the last ones made are kept for the next
    // converter. mShiftedHold owns them; mShiftedRows reads them.
    float* mShiftedRows = nullptr;
    std::shared_ptr<float> mShiftedHold;
    uint32_t mShiftedWidth = 0;

    void Release();
    void BuildRows();
    void BuildPhaseRows();
    void BuildShiftedRows();
    // Moves the position between mPosition and mExactPosition.
    void EnterExact();
    void LeaveExact();
    // Adds n newly written samples to the position and makes the outputs they allow at ratio.
    long Produce(float* out, long n, double ratio);
    void Write(const float* in, long n);
    float At(uint32_t placesBack) const { return mHistory[(mNewest - placesBack) & mMask]; }
};

// One channel of interleaved words from and to floats: element i is p[offset + stride * i]. Reads
// divide by full scale (32767, 8388607, 2147483647); writes multiply by the same full scale after
// clipping to [-1, 1] and truncate, so a sinc's overshoot past full scale stays at full scale.
void SRCCopyFromInt16(float* to, const int16_t* p, long stride, long offset, unsigned long n);
void SRCCopyFromInt24(float* to, const int32_t* p, long stride, long offset, unsigned long n);
void SRCCopyFromInt32(float* to, const int32_t* p, long stride, long offset, unsigned long n);
void SRCCopyToInt16(const float* from, int16_t* p, long stride, long offset, unsigned long n);
void SRCCopyToInt24(const float* from, int32_t* p, long stride, long offset, unsigned long n);
void SRCCopyToInt32(const float* from, int32_t* p, long stride, long offset, unsigned long n);

} // namespace orvel
