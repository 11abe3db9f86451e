// The input hardware as the recording dialogs use it: the level meter measured on the capture side from
// a known input, read through the Sound Input Manager's device information and GetCurrentSoundLevel;
// the play-through's mix of the input into the output; the selectors the devices here cannot answer;
// and the capture thread, with the meter and the play-through on, neither allocating nor waiting for
// a lock.

#include "tests/editor/record/record_fixture.h"
#include "editor/playback/playback.h"
#include "tests/support/realtime_probe.h"

#include "platform/alert/alert.h"
#include "platform/sound/sound_device.h"

#include <algorithm>
#include <cmath>

using namespace record_test;

namespace
{
// A periodic test signal: a 100-frame sawtooth whose top reaches the amplitude asked for, a different
// one on each side, so that the level of each channel is known from the formula alone.
constexpr int32_t kPeriod = 100;
std::atomic<int64_t> gAmplitude[2];
std::atomic<int64_t> gSwitchedAt{-1}; // the first frame made with the amplitudes last set

int32_t Saw(int64_t frame, int64_t amplitude)
{
    // From -amplitude up to +amplitude in kPeriod steps.
    const int64_t k = frame % kPeriod;
    return int32_t(-amplitude + 2 * amplitude * k / (kPeriod - 1));
}

std::atomic<int64_t> gAmplitudeSeen[2];
void SawSource(int64_t first, int32_t frames, int16_t channels, int32_t* out, void*)
{
    const int64_t a[2] = {gAmplitude[0].load(), gAmplitude[1].load()};
    if (a[0] != gAmplitudeSeen[0].load() || a[1] != gAmplitudeSeen[1].load())
    {
        gAmplitudeSeen[0].store(a[0]);
        gAmplitudeSeen[1].store(a[1]);
        gSwitchedAt.store(first);
    }
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * size_t(channels) + size_t(c)] = Saw(first + f, a[c]);
    gMade.store(first + frames, std::memory_order_release);
}

// The meter's scale: full scale (2^31 - 1) is 255, rounded to the nearest level.
int16_t Level(int64_t peak)
{
    return int16_t(std::lround(double(peak) * 255.0 / 2147483647.0));
}

class RecordInput : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        SGSetHeadlessInputSource(&SawSource, nullptr);
        ThePlayback().record.gInputMetersInitialized = 0;
    }

    // Opens the channel in the format and previews at four times real time with the meter on.
    void Preview(int16_t channels, int64_t left, int64_t right)
    {
        RUR_SGDisposeSoundChannel();
        ThePreferences().gSGRecordRateL = 44100;
        ThePreferences().gSGRecordBits = 16;
        ThePreferences().gSGRecordChannels = channels;
        gAmplitude[0].store(left);
        gAmplitude[1].store(right);
        gAmplitudeSeen[0].store(-1);
        gSwitchedAt.store(-1);
        gMade.store(0);
        SGSetHeadlessInputPace(4.0);
        ASSERT_EQ(RUR_SGSetupSoundChannel(), noErr);
        ASSERT_EQ(PrepareRecordingHardware2(), noErr);
        EXPECT_TRUE(ThePlayback().record.HAS_METERING);
        ASSERT_EQ(RUR_SGStartPreview(), noErr);
    }

    // Waits (a minute at most) until the source has made frames frames after the last switch.
    bool WaitFrames(int64_t frames)
    {
        for (int i = 0; i < 60000; ++i)
        {
            const int64_t at = gSwitchedAt.load();
            if (at >= 0 && gMade.load() >= at + frames)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

struct MeterCase
{
    int16_t channels;
    int64_t left, right; // the sawtooth's amplitudes (32-bit scale)
};

class RecordInputMeters : public RecordInput, public ::testing::WithParamInterface<MeterCase>
{
};

// Each level is the largest absolute sample since the last reading, on the 0-255 scale: per channel
// through 'lmac', both channels through 'lmet', packed left << 16 | right by GetCurrentSoundLevel (a
// mono input on the left only); a reading starts the next measurement, so a quieter input reads
// lower at once.
TEST_P(RecordInputMeters, LevelsAreTheInputsPeaks)
{
    const MeterCase m = GetParam();
    Preview(m.channels, m.left, m.right);
    // The source makes a block (512 frames, five whole sawtooth periods) before the channel meters
    // it, so a block has been metered once the block after it has been made: each reading waits for
    // two blocks made after the last reading.
    ASSERT_TRUE(WaitFrames(2 * 512));
    // The sawtooth's largest magnitude is its amplitude (reached at both ends of the period).
    const int16_t left = Level(m.left), right = m.channels == 2 ? Level(m.right) : 0;
    int16_t levels[2] = {-1, -1};
    ASSERT_EQ(SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siActiveLevels, levels), noErr);
    EXPECT_EQ(levels[0], left);
    if (m.channels == 2)
    {
        EXPECT_EQ(levels[1], right);
    }
    ASSERT_TRUE(WaitFrames(gMade.load() - gSwitchedAt.load() + 2 * 512));
    int16_t meter[2] = {-1, -1};
    ASSERT_EQ(SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siLevelMeterOnOff, meter), noErr);
    EXPECT_EQ(meter[0], 1);
    EXPECT_EQ(meter[1], std::max(left, right));
    ASSERT_TRUE(WaitFrames(gMade.load() - gSwitchedAt.load() + 2 * 512));
    EXPECT_EQ(GetCurrentSoundLevel(), int32_t(left) << 16 | right);

    // A quarter of the amplitude: once the source has switched, one reading clears what came before.
    gAmplitude[0].store(m.left / 4);
    gAmplitude[1].store(m.right / 4);
    for (int i = 0; i < 60000 && (gAmplitudeSeen[0].load() != m.left / 4 || gAmplitudeSeen[1].load() != m.right / 4);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(gAmplitudeSeen[1].load(), m.right / 4);
    // The block that switched has been delivered once the block after it has been made (blocks of
    // 512 frames, made and delivered one after the other); then a reading clears the louder past.
    ASSERT_TRUE(WaitFrames(2 * 512));
    SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siActiveLevels, levels);
    ASSERT_TRUE(WaitFrames(gMade.load() - gSwitchedAt.load() + 2 * 512));
    ASSERT_EQ(SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siActiveLevels, levels), noErr);
    EXPECT_EQ(levels[0], Level(m.left / 4));
    if (m.channels == 2)
    {
        EXPECT_EQ(levels[1], Level(m.right / 4));
    }
}

// Full scale reads 255; half scale 127.5 rounds to 128; a 16-bit input's one step (65,536 on the
// 32-bit scale) is still 0.
INSTANTIATE_TEST_SUITE_P(Signals, RecordInputMeters,
                         ::testing::Values(MeterCase{2, 2147483647, 1073741824}, MeterCase{1, 536870912, 0},
                                           MeterCase{2, 65536, 2147483647}));

// What the devices here cannot give is answered as a device without it: no automatic gain control, no
// options dialog (showing it fails with the message), no stereo gain; a play-through volume outside
// 0-7 is refused.
TEST_F(RecordInput, TheDevicesHaveNoAutomaticGainOrOptionsDialog)
{
    Preview(2, 1 << 30, 1 << 30);
    EXPECT_FALSE(RUR_DeviceHasGainControl());
    EXPECT_FALSE(DoGainControl(true));
    EXPECT_FALSE(ThePlayback().record.HAS_OPTIONS);
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(DoRecordingOptions(), siUnknownInfoType);
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "There are no settings for this recording device.");
    int32_t gains[2] = {0, 0};
    EXPECT_EQ(SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siStereoInputGain, gains), siUnknownInfoType);
    int16_t volume = 8;
    EXPECT_EQ(SPBSetDeviceInfo(ThePlayback().record.deviceRefNum, siPlayThruOnOff, &volume), paramErr);
    EXPECT_TRUE(DoRecordMonitor(true));
    ASSERT_EQ(SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siPlayThruOnOff, &volume), noErr);
    EXPECT_EQ(volume, 7);
    EXPECT_TRUE(DoRecordMonitor(false));
    ASSERT_EQ(SPBGetDeviceInfo(ThePlayback().record.deviceRefNum, siPlayThruOnOff, &volume), noErr);
    EXPECT_EQ(volume, 0);
    // Without a channel there is no device.
    RUR_SGDisposeSoundChannel();
    EXPECT_EQ(SPBGetDeviceInfo(1, siPlayThruOnOff, &volume), siBadSoundInDevice);
}

struct PlayThroughCase
{
    int channels;
    int volume;
    int32_t inputRate, deviceRate;
};

class RecordPlayThrough : public ::testing::TestWithParam<PlayThroughCase>
{
};

// The input frames written by the capture side come out of the mix as 16-bit stereo frames: the top
// 16 bits of each sample times volume / 7 (truncated), a mono input on both sides, each input frame
// once at equal rates and twice when the device runs at twice the input's rate.
TEST_P(RecordPlayThrough, TheMixHearsTheInput)
{
    const PlayThroughCase t = GetParam();
    platform::sound::ResetPlayThrough();
    constexpr int kFrames = 300;
    std::vector<int32_t> in(size_t(kFrames) * size_t(t.channels));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = Heard(int64_t(i / size_t(t.channels)), int(i % size_t(t.channels)));
    platform::sound::PlayThroughWrite(in.data(), kFrames, t.channels, t.inputRate, t.volume);
    const int repeat = t.deviceRate / t.inputRate;
    std::vector<int32_t> mix(size_t(2) * size_t(kFrames * repeat + 10), 0);
    EXPECT_EQ(platform::sound::MixPlayThrough(mix.data(), kFrames * repeat + 10, t.deviceRate), kFrames * repeat);
    int64_t wrong = 0;
    for (int f = 0; f < kFrames * repeat; ++f)
        for (int c = 0; c < 2; ++c)
        {
            const int32_t sample = Heard(f / repeat, t.channels == 2 ? c : 0);
            wrong += mix[size_t(f) * 2 + size_t(c)] != (sample >> 16) * t.volume / 7;
        }
    EXPECT_EQ(wrong, 0);
    // Nothing waits any more: the rest of the mix stays silent.
    EXPECT_EQ(mix[size_t(kFrames * repeat) * 2], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordPlayThrough,
                         ::testing::Values(PlayThroughCase{2, 7, 44100, 44100}, PlayThroughCase{1, 7, 48000, 48000},
                                           PlayThroughCase{2, 3, 44100, 44100},
                                           PlayThroughCase{2, 7, 22050, 44100}));

// The capture thread, with the probe armed there while the input previews and then records with the
// level meter and the play-through on (the output device playing the mix), neither allocates nor
// frees nor waits for a lock.
void ArmOnCaptureThread()
{
    static thread_local bool armed = false;
    if (!armed)
    {
        realtime_probe::Arm();
        armed = true;
    }
}

TEST_F(RecordTest, TheCaptureThreadNeitherAllocatesNorWaitsWithTheMeterAndPlayThroughOn)
{
    SGSetHeadlessInputSource(&Source, nullptr);
    Start(44100, 16, 2, 2.0);
    const long ref = SGGetSoundInputDriver(ThePlayback().record.gSGSound);
    int16_t on = 1, full = 7;
    ASSERT_EQ(SPBSetDeviceInfo(ref, siLevelMeterOnOff, &on), noErr);
    ASSERT_EQ(SPBSetDeviceInfo(ref, siPlayThruOnOff, &full), noErr);
    SGSetCaptureThreadObserver(&ArmOnCaptureThread);
    RunUntil(44100);
    int16_t levels[2] = {0, 0};
    ASSERT_EQ(SPBGetDeviceInfo(ref, siActiveLevels, levels), noErr);
    const realtime_probe::Counts counts = realtime_probe::Read();
    SGSetCaptureThreadObserver(nullptr);
    const int64_t made = Finish();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // The test signal reaches full scale within a second: both levels are up.
    EXPECT_GT(levels[0], 200);
    EXPECT_GT(levels[1], 200);
    ExpectSampleExact(made, 16, 2);
}

} // namespace
