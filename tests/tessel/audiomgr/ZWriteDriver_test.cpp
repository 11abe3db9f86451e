/*
 * Drives a write driver through whole renders and checks what lands in the target, which tokens
 * come back and how stopping behaves. Render wires the path: the ramp bay feeds the looper's
 * output bay, the driver writes the result into audio data in memory, and its done message goes to
 * a handler on a separate looper. That reply looper moves only when a test pumps it, so a test
 * must call WaitForDone or ProcessAllMessages before looking at tokens.
 */
#include "baylib/common/ZSignalLooper.h"
#include "driver_test_graph.h"
#include "tessel/audiomgr/ZWriteDriver.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"

#include <gtest/gtest.h>
#include <thread>

using namespace orvel;
using driver_test::MemoryAudioData;
using driver_test::RampBay;

namespace
{

// Keeps the tokens of the ZDONEBOUNCING messages it is handed.
class DoneHandler : public ZHandler
{
public:
    explicit DoneHandler(ZLooper* looper) : ZHandler("done", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        // A done message without a BounceToken is dropped, so an entry in mTokens proves both the
        // code and the token arrived.
        long token = -1;
        if (message->what == ZDONEBOUNCING && message->FindObject("BounceToken", token))
            mTokens.push_back(token);
    }
    std::vector<long> mTokens;
};

// A looper rendering a ramp bay into audio data through a write driver, as a bounce sets it up.
class Render
{
public:
    Render(long channels, int64_t frames, long token = 7)
        : mTarget(new MemoryAudioData(channels, frames)), mReplies("replies", nullptr), mHandler(&mReplies),
          mLooper(nullptr), mDriver(std::make_shared<ZWriteDriver>(mTarget, &mHandler, token))
    {
        mRamp.SetLooper(&mLooper);
        for (long c = 0; c < 2; c++)
            mLooper.OutputBay()->Route(c, &mRamp, c);
        mLooper.SetDriverModel(mDriver);
        // With both sizes at 512, full writes are 512 frames long, which the expected write lists
        // rely on.
        mLooper.SetBufferSizes(512, 512);
        mLooper.Initialize();
    }
    ~Render()
    {
        // Stopping comes first, so that no pass is still pulling from the ramp when it is
        // detached.
        mLooper.Stop();
        mRamp.SetLooper(nullptr);
    }

    // Delivers the replies posted so far, waiting up to a few seconds for the first.
    void WaitForDone()
    {
        // The deadline turns a missing reply into a failed expectation in the caller instead of a
        // hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mHandler.mTokens.empty() && std::chrono::steady_clock::now() < limit)
        {
            mReplies.ProcessAllMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Declaration order matters: mHandler takes the address of mReplies, and mDriver is built from
    // mTarget and mHandler.
    boost::shared_ptr<MemoryAudioData> mTarget;
    ZLooper mReplies;
    DoneHandler mHandler;
    ZSignalLooper mLooper;
    RampBay mRamp;
    std::shared_ptr<ZWriteDriver> mDriver;
};

// Matches what RampBay plays: sign 1 gives 0, 1, 2 for channel 0, and sign -1 gives 0, -1, -2 for
// channel 1.
std::vector<float> Ramp(long first, long count, float sign)
{
    std::vector<float> values;
    for (long i = 0; i < count; i++)
        values.push_back(float(first + i) * sign);
    return values;
}

} // namespace

TEST(ZWriteDriver, RendersExactlyTheTargetsLength)
{
    struct Case
    {
        int64_t frames;
        std::vector<unsigned long> writes;
    };
    // 1000 frames leave 488 after one full write; an empty target gets no write but must still
    // report done.
    const Case cases[] = {{1000, {512, 488}}, {1024, {512, 512}}, {0, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        Render render(2, c.frames);
        EXPECT_EQ(render.mDriver->AudioData(), render.mTarget);
        EXPECT_TRUE(render.mDriver->IsStopped());
        render.mLooper.Play();
        render.WaitForDone();
        EXPECT_EQ(render.mHandler.mTokens, std::vector<long>{7});
        // The render is over, yet the driver reports running until it is stopped.
        EXPECT_FALSE(render.mDriver->IsStopped());
        render.mLooper.Stop();
        EXPECT_TRUE(render.mDriver->IsStopped());
        EXPECT_EQ(render.mTarget->Writes(), c.writes);
        EXPECT_EQ(render.mTarget->Channel(0), Ramp(0, long(c.frames), 1.0f));
        EXPECT_EQ(render.mTarget->Channel(1), Ramp(0, long(c.frames), -1.0f));
        // Pumping once more would bring out a second done message.
        render.mReplies.ProcessAllMessages();
        EXPECT_EQ(render.mHandler.mTokens.size(), 1u);
    }
}

TEST(ZWriteDriver, AMonoTargetReceivesChannelZero)
{
    Render render(1, 600);
    render.mLooper.Play();
    render.WaitForDone();
    render.mLooper.Stop();
    EXPECT_EQ(render.mTarget->Channel(0), Ramp(0, 600, 1.0f));
    // 600 frames take two writes, 512 and 88, each handed one channel.
    EXPECT_EQ(render.mTarget->ChannelsHanded(), (std::vector<long>{1, 1}));
}

TEST(ZWriteDriver, AStopEndsTheRenderAfterThePassUnderWay)
{
    // 2^40 frames cannot be finished within the test, so only Stop can end this render.
    Render render(2, int64_t(1) << 40);
    render.mLooper.Play();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (render.mTarget->Writes().size() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    render.mLooper.Stop();
    const size_t written = render.mTarget->Writes().size();
    EXPECT_GE(written, 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(render.mTarget->Writes().size(), written);
    render.mReplies.ProcessAllMessages();
    // A render cut short posts no done token.
    EXPECT_TRUE(render.mHandler.mTokens.empty());

    // Played again, it starts a new render from frame 0 of the target.
    render.mLooper.Play();
    while (render.mTarget->Writes().size() < written + 1 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    render.mLooper.Stop();
}
