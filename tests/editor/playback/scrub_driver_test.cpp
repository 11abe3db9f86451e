// Snippet scrubbing through the audio driver, the dummy clock stepped by hand: the output plays the
// snippet before the scrub position in a loop, one driver buffer after another, and takes up a new
// snippet only when the one playing comes back to its start. The switches run on a thread of their
// own with the real-time probe armed: they must neither allocate nor wait for a lock.
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_scrub.h"
#include "editor/playback/rur_scrub_driver.h"
#include "editor/playback/rur_smout.h"
#include "editor/shell/rur_main.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/play_queue_access.h"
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
        ThePreferences().gASIOPrefs = ASIOPrefs{};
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
    ThePreferences().ScrubbingTime = 4; // 45 ms: 1984 frames, 7 whole buffers of 256 = 1792
    ASSERT_EQ(RUR_StartScrub(w, 20000, 0.0f), 0);
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeScrubbing);
    const int32_t n = 1792;
    ASSERT_EQ(ThePlayback().scrub.dbScrubIncSize, n);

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
    EXPECT_EQ(ThePlayback().scrubDriver.gASIOScrubBufferA.load(), nullptr);
    EXPECT_EQ(ThePlayback().scrubDriver.gASIOScrubBufferB.load(), nullptr);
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
    ThePreferences().gASIOPrefs = ASIOPrefs{};
    ASIOOutputRatePref() = -1.0;
    TamsinDummySetup setup;
    setup.preferredSize = 256;
    setup.outputType = c.type;
    Dummy().configure(&setup);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;

    RURWin* w = MakeDocument(MakeSignal(c.bits, 2, 44100));
    w->selStart = w->selEnd = 20000;
    ThePlayback().driverOutput.gASIOLeftOnly.store(1); // as a play of the left channel alone leaves it: the scrub plays both
    Dummy().step(1); // an idle switch: half 0 is the one asked for
    ThePreferences().ScrubbingTime = 4; // 45 ms: 1984 frames, 7 whole buffers of 256 = 1792
    ASSERT_EQ(RUR_StartScrub(w, 20000, 0.0f), 0);
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeScrubbing);
    const int32_t n = 1792;
    ASSERT_EQ(ThePlayback().scrub.dbScrubIncSize, n);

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

// Tape-style scrubbing through the driver, its loop's steps driven one by one with the dummy clock
// stepped by hand, for each document width: the document plays forward from the scrub frame while
// the mouse is right of where it started, backward from the frame reached once it crosses to the
// left, and nothing while it rests at the start; the device's rate follows the mouse (300 pixels:
// 2.25 x the document's rate). The output holds the document's samples at the 32-bit output's scale
// (16-bit x 65536, 24-bit x 256, 32-bit as they are), frame after frame.
class TapeScrubDriver : public ScrubDriverTest, public ::testing::WithParamInterface<int16_t>
{
protected:
    static int64_t Scale(int16_t bits) { return bits == 16 ? 65536 : bits == 24 ? 256 : 1; }
    // Steps count switches (the first fills half firstHalf) on a thread with the real-time probe
    // armed, and gives the left and right outputs; the switches must neither allocate nor wait.
    std::vector<int64_t> Play(int count, int firstHalf)
    {
        std::vector<int64_t> out;
        out.reserve(size_t(count) * size_t(mFrames) * 2); // no heap call on the armed thread
        realtime_probe::Counts counts;
        std::thread audio(
            [&]
            {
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
                        out.push_back(l[f]);
                        out.push_back(rr[f]);
                    }
                }
                realtime_probe::Disarm();
                counts = realtime_probe::Read();
            });
        audio.join();
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.frees, 0);
        EXPECT_EQ(counts.locks, 0);
        return out;
    }
    // Every frame from index `at` on is the document's frame `frame` + step x k, both sides.
    static void ExpectRun(const std::vector<int64_t>& played, size_t at, int32_t frame, int32_t step, int16_t bits)
    {
        for (size_t k = 0; 2 * (at + k) < played.size(); ++k)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(played[2 * (at + k) + size_t(c)],
                          int64_t(Value(frame + step * int32_t(k), c, bits)) * Scale(bits))
                    << "frame " << at + k << " side " << c;
    }
    static double DeviceRate()
    {
        double rate = 0.0;
        gASIODrivers[kTamsin].entry.getSampleRate(&rate);
        return rate;
    }
};

TEST_P(TapeScrubDriver, TheDocumentPlaysInTheMousesDirectionAtTheDevicesRate)
{
    const int16_t bits = GetParam();
    Activate(256);
    ASIOKeepActiveInBackgroundPref() = 1;
    RURWin* w = MakeDocument(MakeSignal(bits, 2, 3 * 44100));
    w->selChannel = 2;
    w->selStart = 1000;
    w->selEnd = 2000;
    const Point origin{50, 400};
    ASSERT_TRUE(RUR_ASIOTapeScrubBegin(w, 20000, origin));
    EXPECT_EQ(ThePlayback().driverPlay.gASIOScrub.load(), 1);
    EXPECT_EQ(ASIOKeepActiveInBackgroundPref(), 0);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);

    // 300 pixels to the right: forward at 2.25 x 44100 Hz.
    RUR_ASIOTapeScrubPass(Point{50, 700});
    EXPECT_EQ(DeviceRate(), 99225.0);
    EXPECT_FLOAT_EQ(ThePlayback().driverPlay.gRate, 2.25f);
    // The driver started again: its first switch fills half 0. A start's own block goes to the half
    // the driver asked for last, which this clock, stepped by hand, fills again before it is heard;
    // the first switch plays the block after it. So: frames 20256 on, one after the other.
    const std::vector<int64_t> forward = Play(6, 0);
    ExpectRun(forward, 0, 20256, 1, bits);

    // Crossing to the left: backward at the same speed from the last frame heard, 20256 + 6 x 256 - 1.
    RUR_ASIOTapeScrubPass(Point{50, 100});
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].direction, 1);
    EXPECT_FLOAT_EQ(ThePlayback().driverPlay.gRate, -2.25f);
    EXPECT_EQ(DeviceRate(), 99225.0);
    const std::vector<int64_t> backward = Play(6, 0);
    ExpectRun(backward, 0, 21791, -1, bits);

    // Back to the right: forward again from the next frame down, 21791 - 6 x 256 = 20255, whose own
    // block is passed over as above.
    RUR_ASIOTapeScrubPass(Point{50, 700});
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].direction, 0);
    EXPECT_FLOAT_EQ(ThePlayback().driverPlay.gRate, 2.25f);
    const std::vector<int64_t> again = Play(4, 0);
    ExpectRun(again, 0, 20255 + 256, 1, bits);

    // At the start point the speed is 0: nothing sounds.
    RUR_ASIOTapeScrubPass(origin);
    EXPECT_FLOAT_EQ(ThePlayback().driverPlay.gRate, 0.0f);
    const std::vector<int64_t> resting = Play(4, 0);
    for (size_t i = 0; i < resting.size(); ++i)
        ASSERT_EQ(resting[i], 0) << "value " << i;

    RUR_ASIOTapeScrubEnd();
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(ThePlayback().driverPlay.gASIOScrub.load(), 0);
    EXPECT_EQ(ASIOKeepActiveInBackgroundPref(), 1);
    EXPECT_EQ(w->selStart, 1000);
    EXPECT_EQ(w->selEnd, 2000);
    EXPECT_EQ(gCurrentASIODriver.load(), kTamsin);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
}

// Through the Scrub menu's tape-style item: RUR_StartScrub runs the loop itself until the mouse is
// released, each pass taking the mouse's place, and returns with the scrub over.
TEST_F(TapeScrubDriver, StartingATapeScrubRunsUntilTheMouseIsReleased)
{
    Activate(256);
    ASIOKeepActiveInBackgroundPref() = 1;
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selStart = w->selEnd = 20000;
    // The button went down at (h 400, v 50), where the window code takes the control-click.
    platform::toolbox::test::MouseDown(Point{50, 400});
    EventRecord down;
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    platform::toolbox::test::MouseMove(Point{50, 560});
    platform::toolbox::test::MouseMove(Point{50, 700});
    platform::toolbox::test::MouseUp(Point{50, 700});
    ThePreferences().ScrubbingTime = 10;
    ASSERT_EQ(RUR_StartScrub(w, 20000, 0.0f), 0);
    // The last pass had the mouse 300 pixels right of where it went down: 2.25 x, forward.
    EXPECT_FLOAT_EQ(ThePlayback().driverPlay.gRate, 2.25f);
    EXPECT_EQ(ThePlayback().scrub.SCRUBBING, 0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(ThePlayback().driverPlay.gASIOScrub.load(), 0);
    EXPECT_EQ(ASIOKeepActiveInBackgroundPref(), 1);
    EXPECT_EQ(gCurrentASIODriver.load(), kTamsin);
    EXPECT_EQ(w->selStart, 20000);
    RUR_StopScrub(); // as the window code does at the mouse-up: nothing is left to stop
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
}

// A release taken from the queue before the loop saw it (the button is up already) ends the loop at
// its first empty wait instead of leaving the document playing in a loop that never ends.
TEST_F(TapeScrubDriver, AReleaseTheLoopNeverSawStillEndsIt)
{
    Activate(256);
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    platform::toolbox::test::MouseDown(Point{50, 400});
    platform::toolbox::test::MouseUp(Point{50, 400});
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    ASSERT_TRUE(GetNextEvent(mUpMask, &e));
    ThePreferences().ScrubbingTime = 10;
    ASSERT_EQ(RUR_StartScrub(w, 20000, 0.0f), 0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(ThePlayback().driverPlay.gASIOScrub.load(), 0);
}

std::string BitsName(const ::testing::TestParamInfo<int16_t>& param)
{
    return std::to_string(param.param) + "bit";
}

INSTANTIATE_TEST_SUITE_P(EveryWidth, TapeScrubDriver, ::testing::Values(int16_t(16), int16_t(24), int16_t(32)),
                         BitsName);

TEST_F(ScrubDriverTest, ASnippetShorterThanOneDriverBufferMovesTheMenuOnToTheNextLength)
{
    // 10 ms at 44100 Hz is 441 frames, less than one 512-frame buffer; 15 ms is 661, rounded down to 512.
    Activate(512);
    RURWin* w = MakeDocument(MakeSignal(16, 1, 44100));
    ThePreferences().ScrubbingTime = 1;
    ASSERT_EQ(RUR_StartScrub(w, 3000, 0.0f), 0);
    EXPECT_EQ(ThePreferences().ScrubbingTime, 2);
    EXPECT_EQ(ThePlayback().scrub.dbScrubIncSize, 512);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeScrubbing);
}

} // namespace
