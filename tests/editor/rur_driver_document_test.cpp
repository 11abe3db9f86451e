// A document played through the driver as the Space key plays it: queued, started by the idle pump
// through the driver's start hook, prefilled and refilled by the Sound Manager engine's reads, and
// played out by the buffer switch of the dummy clock stepped by hand. What reaches the 32-bit outputs
// must be the selection's 16-bit samples (x 65536), faded in over its first 63 frames (1.45 ms at
// 44100 Hz) and out over its last block.
#include "tests/editor/driver_fixture.h"
#include "tests/editor/editor_fixture.h"

#include "editor/rur_driver_link.h"
#include "editor/rur_driver_play.h"
#include "editor/rur_playqueue.h"
#include "editor/rur_task.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace driver_test;

namespace
{

constexpr int32_t kFrames = 256;

class DriverDocumentTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        MakeTable();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        Dummy().configure(&s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
    }
    void TearDown() override
    {
        while (numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_WaitRefillIdle();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        EditorTest::TearDown();
    }
    // Waits until the refill the last switch asked for has been read and converted.
    static void SettleRefills()
    {
        RUR_WaitRefillIdle();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RUR_ReadRequestsArePending() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static void Collect(int half, std::vector<int32_t>* out)
    {
        const ASIODriverRecord& r = gASIODrivers[kTamsin];
        const auto* l = static_cast<const int32_t*>(r.bufferInfos[0].buffers[half]);
        const auto* rr = static_cast<const int32_t*>(r.bufferInfos[1].buffers[half]);
        for (int32_t i = 0; i < kFrames; ++i)
        {
            out->push_back(l[i]);
            out->push_back(rr[i]);
        }
    }
};

TEST_F(DriverDocumentTest, AQueuedSelectionPlaysThroughTheDriverSampleForSample)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selChannel = 2;
    const int32_t start = 5000, frames = 2 * 44100; // 88200: several refills of 16384 frames
    Dummy().step(1); // an idle switch: half 0 is the one asked for
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager(); // starts the entry through the driver
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    ASSERT_EQ(dbIncSize.load(), 16384);

    std::vector<int32_t> played;
    Collect(0, &played); // the start's own block
    int half = 1;
    for (int i = 0; i < 1000 && gASIODrivers[kTamsin].mode.load() == kASIOModePlaying; ++i)
    {
        Dummy().step(1);
        Collect(half, &played);
        half ^= 1;
        SettleRefills();
    }
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
    // The play ends once the position has passed the end by a playback buffer.
    ASSERT_GE(played.size(), size_t(2 * frames));
    size_t mismatches = 0;
    const int32_t fadeIn = 63;
    const int32_t lastBlock = (frames - 1) / kFrames * kFrames; // frames from here lie in the faded block
    for (int32_t k = fadeIn; k < lastBlock && mismatches < 5; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const int64_t want = int64_t(Value(start + k, c, 16)) * 65536;
            if (played[size_t(2 * k + c)] != want)
            {
                ADD_FAILURE() << "frame " << k << " side " << c << ": " << played[size_t(2 * k + c)] << " != " << want;
                ++mismatches;
            }
        }
    // The fade-in: frame k of the first 63 is the sample x k / 63, truncated.
    for (int32_t k = 1; k < fadeIn; ++k)
        ASSERT_EQ(played[size_t(2 * k)], int32_t(int64_t(Value(start + k, 0, 16)) * 65536 * k / fadeIn)) << k;

    // The switch has stopped the driver and raised the flag from which the play-cursor follow ends
    // the entry.
    EXPECT_EQ(gTimeToStop.load(), 1);
}

} // namespace
