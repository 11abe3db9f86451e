// Sound Manager channels on the headless null device: the order of buffers and callbacks, the
// thread the callbacks run on, rate and volume, flush and quiet, and the capture of what plays.

#include "platform/sound/Sound.h"
#include "platform/base/byte_order.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::atomic<int> sCallbacks{0};
std::atomic<std::thread::id> sCallbackThread{};

void Counting(SndChannelPtr, SndCommand* command)
{
    sCallbackThread.store(std::this_thread::get_id());
    sCallbacks.fetch_add(command->param1);
}

class SoundChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder.emplace("zeph-sound");
        mCapture = mFolder->Path() + "/played.raw";
        setenv("ZEPH_SOUND_CAPTURE", mCapture.c_str(), 1);
        sCallbacks = 0;
        ASSERT_EQ(SndNewChannel(&mChannel, -1, 0, NewSndCallBackUPP(Counting)), noErr);
    }

    void TearDown() override
    {
        if (mChannel)
            SndDisposeChannel(mChannel, true);
        unsetenv("ZEPH_SOUND_CAPTURE");
    }

    // Disposes the channel once the callback count reaches want (at most 10 s) and returns the
    // interleaved stereo samples the device played.
    std::vector<int16_t> Finish(int want)
    {
        for (int i = 0; i < 10000 && sCallbacks.load() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(SndDisposeChannel(mChannel, false), noErr);
        mChannel = nullptr;
        std::vector<int16_t> out;
        if (std::FILE* f = std::fopen(mCapture.c_str(), "rb"))
        {
            int16_t s;
            while (std::fread(&s, 2, 1, f) == 1)
                out.push_back(s);
            std::fclose(f);
        }
        return out;
    }

    void Queue(int16_t cmd, int16_t param1, intptr_t param2)
    {
        const SndCommand c{cmd, param1, param2};
        ASSERT_EQ(SndDoCommand(mChannel, &c, true), noErr);
    }

    static CmpSoundHeader Header(std::vector<int16_t>& samples, int channels, uint32_t rate)
    {
        CmpSoundHeader h{};
        h.samplePtr = reinterpret_cast<Ptr>(samples.data());
        h.numChannels = channels;
        h.sampleRate = rate << 16;
        h.encode = cmpSH;
        h.numFrames = uint32_t(samples.size() / size_t(channels));
        h.format = k16BitLittleEndianFormat;
        h.sampleSize = 16;
        return h;
    }

    std::optional<ScratchFolder> mFolder;
    std::string mCapture;
    SndChannelPtr mChannel = nullptr;
};

} // namespace

TEST_F(SoundChannelTest, BuffersPlayInOrderAndCallbacksComeOnTheSoundThreadAfterThem)
{
    std::vector<int16_t> a{1, -1, 2, -2, 3, -3}, b{100};
    CmpSoundHeader ha = Header(a, 2, 44100), hb = Header(b, 1, 44100);
    Queue(bufferCmd, 0, intptr_t(&ha));
    Queue(callBackCmd, 1, 0);
    Queue(bufferCmd, 0, intptr_t(&hb));
    Queue(callBackCmd, 10, 0);
    const auto played = Finish(11);
    EXPECT_EQ(sCallbacks.load(), 11);
    EXPECT_NE(sCallbackThread.load(), std::this_thread::get_id());
    // The mono frame sounds on both sides.
    EXPECT_EQ(played, (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 100, 100}));
}

TEST_F(SoundChannelTest, RateAndVolumeShapeWhatPlays)
{
    // Half speed reads between frames: 0, 100, 200 become 0, 50, 100, 150, 200, 200 (the last frame
    // is held); volume 0x80 halves the left side (floor), 0x100 leaves the right.
    std::vector<int16_t> s{0, 0, 100, 1000, 200, 2000};
    CmpSoundHeader h = Header(s, 2, 44100);
    Queue(rateMultiplierCmd, 0, 0x8000);
    Queue(volumeCmd, 0, (0x100 << 16) | 0x80);
    Queue(bufferCmd, 0, intptr_t(&h));
    Queue(callBackCmd, 1, 0);
    const auto played = Finish(1);
    EXPECT_EQ(played, (std::vector<int16_t>{0, 0, 25, 500, 50, 1000, 75, 1500, 100, 2000, 100, 2000}));
}

TEST_F(SoundChannelTest, ARateBeyondTheFixedFieldPlaysFromTheExtendedRate)
{
    // 88,200 Hz does not fit the 16.16 field (it wraps to 22,664 Hz); the header's 80-bit rate holds
    // it. On the 44,100 Hz device every other frame sounds: 0, 20, 40, 60 on both sides.
    std::vector<int16_t> s{0, 10, 20, 30, 40, 50, 60, 70};
    CmpSoundHeader h = Header(s, 1, 88200);
    platform::WriteExtended80BE(h.AIFFSampleRate.bytes, 88200.0);
    Queue(bufferCmd, 0, intptr_t(&h));
    Queue(callBackCmd, 1, 0);
    const auto played = Finish(1);
    EXPECT_EQ(played, (std::vector<int16_t>{0, 0, 20, 20, 40, 40, 60, 60}));
}

TEST_F(SoundChannelTest, FlushAndQuietStopWhatWaitsAndWhatPlays)
{
    std::vector<int16_t> s(44100 * 4, 7); // two seconds of stereo
    CmpSoundHeader h = Header(s, 2, 44100);
    Queue(bufferCmd, 0, intptr_t(&h));
    Queue(callBackCmd, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SCStatus status{};
    ASSERT_EQ(SndChannelStatus(mChannel, sizeof status, &status), noErr);
    EXPECT_TRUE(status.scChannelBusy);
    const SndCommand flush{flushCmd, 0, 0}, quiet{quietCmd, 0, 0};
    ASSERT_EQ(SndDoImmediate(mChannel, &flush), noErr);
    ASSERT_EQ(SndDoImmediate(mChannel, &quiet), noErr);
    ASSERT_EQ(SndChannelStatus(mChannel, sizeof status, &status), noErr);
    EXPECT_FALSE(status.scChannelBusy);
    const auto played = Finish(0);
    EXPECT_EQ(sCallbacks.load(), 0); // the flushed callback never came
    EXPECT_LT(played.size(), s.size() / 2);
}

TEST_F(SoundChannelTest, ADisposedOrMissingChannelIsRefused)
{
    const SndCommand c{nullCmd, 0, 0};
    EXPECT_EQ(SndDoCommand(nullptr, &c, true), badChannel);
    EXPECT_EQ(SndDisposeChannel(nullptr, true), badChannel);
    SndChannelPtr none = nullptr;
    EXPECT_EQ(SndNewChannel(&none, 5, 0, nullptr), badChannel);
    EXPECT_EQ(none, nullptr);
}
