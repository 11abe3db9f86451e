// Snippet scrubbing through the audio driver, the dummy clock stepped by hand: the output plays the
// snippet before the scrub position in a loop, one driver buffer after another, and takes up a new
// snippet only when the one playing comes back to its start. The switches run on a thread of their
// own with the real-time probe armed: they must neither allocate nor wait for a lock.
#include "editor/rur_driver_play.h"
#include "editor/rur_scrub.h"
#include "editor/rur_scrub_driver.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/realtime_probe.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace driver_test;

namespace
{

class ScrubDriverTest : public EditorTest
{
protected:
    void Activate(int32_t bufferFrames)
    {
        MakeTable();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        TamsinDummySetup s;
        s.preferredSize = bufferFrames;
        Dummy().configure(&s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
        mFrames = bufferFrames;
    }
    void TearDown() override
    {
        RUR_StopScrub();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        EditorTest::TearDown();
    }
    // Steps count switches on a thread with the probe armed; the left and right 32-bit outputs of
    // each switch's half (the first fills half firstHalf), as interleaved 16-bit values.
    realtime_probe::Counts Step(int count, int firstHalf, std::vector<int32_t>* out)
    {
        realtime_probe::Counts counts;
        out->reserve(out->size() + size_t(count) * size_t(mFrames) * 2); // no heap call on the armed thread
        std::thread audio(
            [&]
            {
                std::vector<int32_t> block(size_t(mFrames) * 2);
                realtime_probe::Arm();
                for (int i = 0; i < count; ++i)
                {
                    Dummy().step(1);
                    const ASIODriverRecord& r = gASIODrivers[kTamsin];
                    const int half = (firstHalf + i) % 2;
                    const auto* l = static_cast<const int32_t*>(r.bufferInfos[0].buffers[half]);
                    const auto* rr = static_cast<const int32_t*>(r.bufferInfos[1].buffers[half]);
                    for (int32_t f = 0; f < mFrames; ++f)
                    {
                        block[size_t(2 * f)] = l[f] / 65536;
                        block[size_t(2 * f + 1)] = rr[f] / 65536;
                    }
                    out->insert(out->end(), block.begin(), block.end());
                }
                realtime_probe::Disarm();
                counts = realtime_probe::Read();
            });
        audio.join();
        return counts;
    }
    // The 16-bit stereo snippet before frame: n frames of the test signal (zero before frame 0), each
    // end faded over d = n / 8 frames (frame k of the start and n - 1 - k of the end times k / d,
    // truncated).
    static std::vector<int32_t> Snippet(int32_t frame, int32_t n)
    {
        std::vector<int32_t> out(size_t(n) * 2);
        const double d = n / 8.0;
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const int32_t source = frame - n + k;
                int32_t v = source < 0 ? 0 : Value(source, c, 16);
                if (k < d)
                    v = int32_t(double(v) * k / d);
                if (n - 1 - k < d)
                    v = int32_t(double(v) * (n - 1 - k) / d);
                out[size_t(2 * k + c)] = v;
            }
        return out;
    }
    int32_t mFrames = 256;
};

TEST_F(ScrubDriverTest, TheOutputLoopsTheSnippetAndSwitchesOnlyAtItsStart)
{
    Activate(256);
    RURWin* w = MakeDocument(MakeSignal(16, 2, 44100));
    w->selChannel = 2;
    w->selStart = w->selEnd = 20000;
    Dummy().step(1);   // an idle switch: half 0 is the one asked for
    ScrubbingTime = 4; // 45 ms: 1984 frames, 7 whole buffers of 256 = 1792
    ASSERT_EQ(RUR_StartScrub(w, 20000, 0.0f), 0);
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeScrubbing);
    const int32_t n = 1792;
    ASSERT_EQ(dbScrubIncSize, n);

    std::vector<int32_t> played;
    realtime_probe::Counts counts = Step(10, 1, &played);
    // Moved to frame 100: 1692 zero frames, then frames 0 to 99.
    RUR_ScrubAt(w, 100, 1.0f);
    const realtime_probe::Counts more = Step(12, 1, &played);
    counts.allocations += more.allocations;
    counts.frees += more.frees;
    counts.locks += more.locks;

    // Blocks 1 to 10 play the first snippet from its second buffer on (each switch advances the
    // position in the snippet by one buffer first). The move comes during the position 10 x 256 mod
    // 1792 = 768; the first snippet plays on to its end (blocks 11 to 14) and the position comes back
    // to 0 at block 14, which is the new snippet's first buffer.
    const std::vector<int32_t> first = Snippet(20000, n), second = Snippet(100, n);
    ASSERT_EQ(played.size(), size_t(22 * 256 * 2));
    for (int block = 1; block <= 22; ++block)
    {
        const int32_t at = block * 256 % n;
        const std::vector<int32_t>& snippet = block < 14 ? first : second;
        for (int32_t i = 0; i < 2 * 256; ++i)
            ASSERT_EQ(played[size_t((block - 1) * 512 + i)], snippet[size_t(2 * at + i)])
                << "block " << block << " value " << i;
    }
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);

    RUR_StopScrub();
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
    EXPECT_EQ(gASIOScrubBufferA.load(), nullptr);
    EXPECT_EQ(gASIOScrubBufferB.load(), nullptr);
}

// One document width on one output sample type, and the hand formula from a document sample to what
// the output holds: the sample is divided (toward zero) by `reduce` as the snippet is prepared, the
// ends are faded on that value, and the output stage then scales it (`scale`) or, for a 32-bit word
// into the low three bytes of type 27, drops its low byte (`dropLowByte`).
struct WidthCase
{
    int16_t bits;
    int32_t type;
    int32_t reduce;
    int64_t scale;
    bool dropLowByte;
};

class ScrubDriverWidths : public ScrubDriverTest, public ::testing::WithParamInterface<WidthCase>
{
protected:
    // What output channel `channel` holds at `frame` of the given half, as a signed value of its type.
    int32_t OutputSample(int channel, int half, int32_t frame) const
    {
        const ASIODriverRecord& r = gASIODrivers[kTamsin];
        const auto* p = static_cast<const uint8_t*>(r.bufferInfos[channel].buffers[half]);
        switch (GetParam().type)
        {
        case 0:
        {
            int16_t v;
            std::memcpy(&v, p + 2 * frame, 2);
            return v;
        }
        case 1: // packed, this processor's order (little-endian here)
            return int32_t(uint32_t(p[3 * frame]) << 8 | uint32_t(p[3 * frame + 1]) << 16 |
                           uint32_t(p[3 * frame + 2]) << 24) >> 8;
        case 27:
        {
            int32_t v;
            std::memcpy(&v, p + 4 * frame, 4);
            return int32_t(uint32_t(v) << 8) >> 8;
        }
        default:
        {
            int32_t v;
            std::memcpy(&v, p + 4 * frame, 4);
            return v;
        }
        }
    }
    // The snippet before frame, as the output should hold it: n stereo frames (zero before frame 0).
    static std::vector<int64_t> Expected(const WidthCase& c, int32_t frame, int32_t n)
    {
        std::vector<int64_t> out(size_t(n) * 2);
        const double d = n / 8.0;
        for (int32_t k = 0; k < n; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                const int32_t source = frame - n + k;
                int64_t v = source < 0 ? 0 : Value(source, ch, c.bits) / c.reduce;
                if (k < d)
                    v = int64_t(double(v) * k / d);
                if (n - 1 - k < d)
                    v = int64_t(double(v) * (n - 1 - k) / d);
                v = c.dropLowByte ? int64_t(std::floor(double(v) / 256.0)) : v * c.scale;
                out[size_t(2 * k + ch)] = v;
            }
        return out;
    }
};

void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << c.bits << "-bit document on output type " << c.type;
}

std::string WidthName(const ::testing::TestParamInfo<WidthCase>& info)
{
    return std::to_string(info.param.bits) + "bit_type" + std::to_string(info.param.type);
}

// A whole snippet of a 24- or 32-bit document (and of a 16-bit one on every output type) played
// through the driver: each block holds the document's samples of that place in the snippet after the
// documented conversion, and no switch allocates or waits.
TEST_P(ScrubDriverWidths, TheSnippetPlaysTheDocumentsSamplesAtTheOutputsWidth)
{
    const WidthCase c = GetParam();
    MakeTable();
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
    gASIOPrefs = ASIOPrefs{};
    ASIOOutputRatePref() = -1.0;
    TamsinDummySetup setup;
    setup.preferredSize = 256;
    setup.outputType = c.type;
    Dummy().configure(&setup);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;

    RURWin* w = MakeDocument(MakeSignal(c.bits, 2, 44100));
    w->selStart = w->selEnd = 20000;
    Dummy().step(1); // an idle switch: half 0 is the one asked for
    ScrubbingTime = 4; // 45 ms: 1984 frames, 7 whole buffers of 256 = 1792
    ASSERT_EQ(RUR_StartScrub(w, 20000, 0.0f), 0);
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeScrubbing);
    const int32_t n = 1792;
    ASSERT_EQ(dbScrubIncSize, n);

    const std::vector<int64_t> snippet = Expected(c, 20000, n);
    realtime_probe::Counts counts;
    std::vector<int64_t> played;
    played.reserve(size_t(8) * 256 * 2);
    std::thread audio(
        [&]
        {
            realtime_probe::Arm();
            for (int block = 1; block <= 8; ++block)
            {
                Dummy().step(1);
                const int half = block % 2;
                for (int32_t f = 0; f < 256; ++f)
                    for (int ch = 0; ch < 2; ++ch)
                        played.push_back(OutputSample(ch, half, f));
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    audio.join();
    // Block b plays the snippet from frame b x 256 mod 1792 on (the position advances first).
    for (int block = 1; block <= 8; ++block)
    {
        const int32_t at = block * 256 % n;
        for (int32_t i = 0; i < 2 * 256; ++i)
            ASSERT_EQ(played[size_t((block - 1) * 512 + i)], snippet[size_t(2 * at + i)])
                << "block " << block << " value " << i;
    }
    // Something was heard: the middle of the snippet is not faded to nothing.
    EXPECT_NE(snippet[size_t(n)], 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWidthAndOutputType, ScrubDriverWidths,
                         ::testing::Values(WidthCase{16, 0, 1, 1, false}, WidthCase{16, 1, 1, 256, false},
                                           WidthCase{16, 27, 1, 256, false}, WidthCase{24, 0, 256, 1, false},
                                           WidthCase{24, 1, 1, 1, false}, WidthCase{24, 2, 1, 256, false},
                                           WidthCase{24, 27, 1, 1, false}, WidthCase{32, 0, 65536, 1, false},
                                           WidthCase{32, 1, 256, 1, false}, WidthCase{32, 2, 1, 1, false},
                                           WidthCase{32, 27, 1, 1, true}),
                         WidthName);

TEST_F(ScrubDriverTest, ASnippetShorterThanOneDriverBufferMovesTheMenuOnToTheNextLength)
{
    // 10 ms at 44100 Hz is 441 frames, less than one 512-frame buffer; 15 ms is 661, rounded down to 512.
    Activate(512);
    RURWin* w = MakeDocument(MakeSignal(16, 1, 44100));
    ScrubbingTime = 1;
    ASSERT_EQ(RUR_StartScrub(w, 3000, 0.0f), 0);
    EXPECT_EQ(ScrubbingTime, 2);
    EXPECT_EQ(dbScrubIncSize, 512);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeScrubbing);
}

} // namespace
