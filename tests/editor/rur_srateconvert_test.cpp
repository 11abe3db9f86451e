// The sample-access layer and its sinc converter (Change Pitch's and the playlist bounce's): the
// same-rate worked example, silence before the first sound, the number of outputs, the stereo pairs,
// and a tone against sox.

#include "editor/processing/processing.h"
#include "editor/processing/rur_srateconvert.h"
#include "editor_fixture.h"
#include "src_measure.h"

#include <cmath>
#include <numbers>

namespace
{

class SampleAccess : public EditorTest
{
protected:
    static double FullScale(int16_t bits)
    {
        return bits <= 16 ? 32767.0 : bits == 24 ? 8388607.0 : 2147483647.0;
    }
    RURWin* Document(int16_t bits, int16_t channels, double rate, const std::vector<int32_t>& words)
    {
        const auto frames = int32_t(words.size() / size_t(channels));
        const int width = bits <= 16 ? 2 : 4;
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, rate, width);
        std::vector<char> buf(words.size() * size_t(width));
        for (size_t i = 0; i < words.size(); ++i)
            Put(buf.data() + i * size_t(width), width, words[i]);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        return MakeDocument(f);
    }
    // Runs the converter into a new workspace; its words, interleaved.
    std::vector<int32_t> Convert(RURWin* w, double rate, int16_t quality, int16_t* status = nullptr)
    {
        const int16_t slot = APM_MakeWorkspace(w, 0, 0, w->editList->length * 3, w->bits);
        EXPECT_GE(slot, 0);
        const int16_t s = w->editList->channels == 2
                              ? RUR_ConvertSampleRateStereo(w, 0, w->editList->length, rate, quality, slot)
                              : RUR_ConvertSampleRate(w, 0, w->editList->length, rate, quality, slot);
        if (status)
            *status = s;
        EXPECT_EQ(TheProcessing().rateConvert.ceOutBuff, nullptr) << "the pass frees its buffer";
        RURFile* ws = &availRUR[slot];
        const int32_t frames = std::max(TheProcessing().rateConvert.ceLastWritePos, 0);
        const int channels = w->editList->channels;
        std::vector<int32_t> out(size_t(frames) * channels);
        if (frames == 0)
            return {};
        RURWin* view = MakeDocument(ws);
        view->editList->length = frames;
        AAM_Edits(view->editList)[0].docEnd = AAM_Edits(view->editList)[0].srcEnd = frames;
        if (w->bits <= 16)
        {
            std::vector<int16_t> raw(out.size());
            RUR_LoadBuffer(view, reinterpret_cast<Ptr>(raw.data()), 0, frames, channels == 2 ? 2 : 0, frames,
                           0, -1, false);
            std::copy(raw.begin(), raw.end(), out.begin());
        }
        else
            RUR_LoadBuffer(view, reinterpret_cast<Ptr>(out.data()), 0, frames, channels == 2 ? 2 : 0, frames,
                           0, -1, false);
        return out;
    }
};

// At the same rate every table entry at a multiple of 120 but the centre is a zero of the sinc, so
// output k is input k + 1 x 1 / (0.9970231 x S); S = 1.0116330 at quality 4 (the sum of the
// Kaiser-windowed sinc's entries 0, +-119, +-239, ... worked out apart from this code), truncated:
// 10000 -> 9914.4, 32767 -> 32486.9, 5000000 -> 4957261.8, -8388607 -> -8316903.3, 10^9 -> 991452257.6.
TEST_F(SampleAccess, TheSameRateScalesAndShiftsByOneFrame)
{
    struct Case
    {
        int16_t bits, channels;
        int32_t in, out;
    } cases[] = {{16, 1, 10000, 9914},      {16, 2, -10000, -9914},      {16, 1, 32767, 32486},
                 {24, 2, 5000000, 4957261}, {24, 1, -8388607, -8316903}, {32, 2, 1000000000, 991452257}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels, " << c.in);
        // Frame 3 holds the value (both channels; the right one negated); the rest are 0.
        std::vector<int32_t> words(size_t(100) * c.channels, 0);
        words[size_t(3) * c.channels] = c.in;
        if (c.channels == 2)
            words[size_t(3) * 2 + 1] = -c.in;
        RURWin* w = Document(c.bits, c.channels, 44100, words);
        const std::vector<int32_t> out = Convert(w, 44100, 4);
        ASSERT_EQ(out.size(), words.size());
        EXPECT_EQ(out[size_t(2) * c.channels], c.out);
        if (c.channels == 2)
        {
            EXPECT_EQ(out[size_t(2) * 2 + 1], -c.out);
        }
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (i / size_t(c.channels) != 2)
            {
                ASSERT_EQ(out[i], 0) << i;
            }
        }
    }
}

// 44.1 -> 48 kHz, 5,000 frames of silence and then a loud stretch to the end of the first fill: the
// outputs of the silence stay exactly 0 (the taps before the first input read silence, not the top of
// the ring), and there are ceil(frames x 48000 / 44100) of them: 9,000 -> 9,795.9 -> 9,796.
TEST_F(SampleAccess, SilenceBeforeTheSoundStaysSilentAndTheCountFollowsTheRate)
{
    for (int16_t channels : {1, 2})
    {
        std::vector<int32_t> words(size_t(9000) * channels, 0);
        for (size_t i = size_t(5000) * channels; i < words.size(); ++i)
            words[i] = 30000;
        RURWin* w = Document(16, channels, 44100, words);
        const std::vector<int32_t> out = Convert(w, 48000, 4);
        ASSERT_EQ(out.size(), size_t(9796) * channels);
        // Output k is centred on input 1 + k x 0.91875; the taps reach 20 values either side.
        const auto quiet = size_t((5000 - 1 - 21) / 0.91875);
        for (size_t i = 0; i < quiet * channels; ++i)
            ASSERT_EQ(out[i], 0) << channels << " channels, " << i;
        EXPECT_GT(out[size_t(6000) * channels], 29000);
    }
}

// A 1 kHz tone through 44.1 <-> 48 and 96 -> 44.1 kHz at 16, 24 and 32 bits keeps its frequency and
// level: fitted at the new rate, the amplitude is the input's (within the filter's 1 %) and what is
// left beside the tone is below -60 dB.
TEST_F(SampleAccess, ATonesFrequencyAndLevelSurviveTheConversion)
{
    struct Case
    {
        int16_t bits, channels;
        double from, to;
    } cases[] = {{16, 1, 44100, 48000}, {24, 2, 48000, 44100}, {32, 1, 96000, 44100}, {32, 2, 44100, 48000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.from << " -> " << c.to);
        const auto frames = int32_t(c.from / 2);
        std::vector<int32_t> words;
        for (int32_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                words.push_back(
                    int32_t(0.5 * FullScale(c.bits) * std::sin(2 * std::numbers::pi * 1000.0 * i / c.from)));
        RURWin* w = Document(c.bits, c.channels, c.from, words);
        const std::vector<int32_t> out = Convert(w, c.to, 10);
        const size_t n = out.size() / size_t(c.channels);
        ASSERT_EQ(n, size_t(std::ceil(frames * c.to / c.from - 1e-9)));
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        const double wq = 2 * std::numbers::pi * 1000.0 / c.to;
        for (size_t k = n / 8; k < n * 7 / 8; ++k)
        {
            const double x = out[k * size_t(c.channels)] / FullScale(c.bits), s = std::sin(wq * k),
                         co = std::cos(wq * k);
            ss += s * s;
            cc += co * co;
            sc += s * co;
            xs += x * s;
            xc += x * co;
        }
        const double det = ss * cc - sc * sc, a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
        double rr = 0;
        for (size_t k = n / 8; k < n * 7 / 8; ++k)
        {
            const double r =
                out[k * size_t(c.channels)] / FullScale(c.bits) - a * std::sin(wq * k) - b * std::cos(wq * k);
            rr += r * r;
        }
        const double amplitude = std::hypot(a, b), residual = std::sqrt(rr / double(n * 3 / 4));
        EXPECT_NEAR(amplitude, 0.5, 0.005);
        EXPECT_LT(residual / amplitude, 1e-3);
    }
}

// The quality every caller passes (Change Pitch's resampling, the playlist bounce and the CD and DDP
// renders made from it) on the 24-bit files it writes, as Convert Sample Rate's: measured as
// src_measure::MeasureMastering tells, the pass band's tones of 0.1 from 20 Hz to 20 kHz come out at
// 0.1 within 0.01 dB, THD+N of the 1 kHz tone is -130 dB or less, and of the stop band's tones (above
// the new Nyquist frequency going down; going up, tones whose images lie between the old and the new
// one) nothing but themselves is left above -120 dB.
TEST_F(SampleAccess, TheCallersQualityIsFlatRejectsAboveNyquistAndAddsNoDistortion)
{
    auto run = [&](const src_measure::Channels& signals, double from, double to)
    {
        const auto channels = int16_t(signals.size());
        const auto frames = int32_t(from / 5);
        std::vector<int32_t> words;
        for (int32_t i = 0; i < frames; ++i)
            for (const auto& signal : signals)
                words.push_back(int32_t(std::lround(signal(i / from) * 8388607.0)));
        RURWin* w = Document(24, channels, from, words);
        const std::vector<int32_t> converted = Convert(w, to, kCARLTopQuality);
        std::vector<std::vector<double>> out(static_cast<size_t>(channels));
        for (size_t i = 0; i < converted.size(); ++i)
            out[i % size_t(channels)].push_back(converted[i] / 8388607.0);
        return out;
    };
    src_measure::ExpectMasteringQuality(run);
}

// 8-bit documents are refused with a message and a stop, and the pass's buffer is freed.
TEST_F(SampleAccess, EightBitDocumentsAreRefused)
{
    RURWin* w = Document(16, 1, 44100, std::vector<int32_t>(100, 5));
    w->bits = 8;
    int16_t status = 0;
    Convert(w, 48000, 4, &status);
    EXPECT_EQ(status, kCARLStopped);
    ASSERT_FALSE(AlertTexts().empty());
}

// Each of the three allocations failing: its message, a stop the callers treat as a cancel (not 0,
// which would read as finished), nothing written and the pass's buffer freed.
TEST_F(SampleAccess, RunningOutOfMemoryStopsWithItsMessage)
{
    struct Case
    {
        int32_t allocation;
        int16_t channels;
        const char* message;
    } cases[] = {
        {1, 1, "Convert sample rate could not complete because it ran out of memory."},
        {1, 2, "Convert sample rate ran out of memory."},
        {2, 2, "Sample Rate Conversion could not complete because it ran out of memory."},
        {3, 1, "Convert Sample Rate was unable to complete because it ran out of memory."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        platform::alert::ClearRecordedAlerts();
        RURWin* w = Document(16, c.channels, 44100, std::vector<int32_t>(size_t(200) * c.channels, 1000));
        TheProcessing().rateConvert.ceLastWritePos = -1;
        TheProcessing().rateConvert.gCARLFailAllocation = c.allocation;
        int16_t status = 0;
        Convert(w, 48000, 4, &status);
        EXPECT_EQ(status, kCARLStopped);
        EXPECT_EQ(TheProcessing().rateConvert.gCARLFailAllocation, 0);
        ASSERT_EQ(AlertTexts().size(), 1u);
        EXPECT_NE(AlertTexts()[0].find(c.message), std::string::npos) << AlertTexts()[0];
        EXPECT_LE(TheProcessing().rateConvert.ceLastWritePos, 0) << "nothing written";
    }
}

} // namespace
