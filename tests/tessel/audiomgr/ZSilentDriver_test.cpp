#include "baylib/common/ZSignalLooper.h"
#include "driver_test_graph.h"
#include "tessel/audiomgr/ZSilentDriver.h"
#include "tessel/core/ZException.h"

#include <gtest/gtest.h>
#include <thread>

using namespace orvel;
using driver_test::RampBay;

namespace
{

// A looper paced by a silent driver, pulling from a ramp bay.
class SilentEngine
{
public:
    explicit SilentEngine(unsigned long external)
        : mLooper(nullptr), mDriver(std::make_shared<ZSilentDriver>())
    {
        mLooper.SetDriverModel(mDriver);
        mLooper.SetBufferSizes(256, external);
        mRamp.SetLooper(&mLooper);
        for (long c = 0; c < 2; c++)
            mLooper.OutputBay()->Route(c, &mRamp, c);
        mLooper.Initialize();
    }
    ~SilentEngine()
    {
        mLooper.Stop();
        mRamp.SetLooper(nullptr);
    }

    // The passes so far: blocks made less than a few milliseconds apart belong to one pass.
    std::vector<std::pair<std::chrono::steady_clock::time_point, unsigned long>> Passes()
    {
        std::vector<std::pair<std::chrono::steady_clock::time_point, unsigned long>> passes;
        for (const RampBay::Block& block : mRamp.Blocks())
            if (!passes.empty() && block.when - passes.back().first < std::chrono::milliseconds(30))
                passes.back().second += block.frames;
            else
                passes.push_back({block.when, block.frames});
        return passes;
    }

    void WaitForPasses(size_t count)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mRamp.Blocks().size() < count * (mLooper.ExternalBufferSize() / 256) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    ZSignalLooper mLooper;
    std::shared_ptr<ZSilentDriver> mDriver;
    RampBay mRamp;
};

} // namespace

TEST(ZSilentDriver, SleepsForWhatIsLeftOfThePeriod)
{
    struct Case
    {
        long elapsed;
        long sleep;
    };
    for (const Case& c : {Case{0, 92879}, Case{2879, 90000}, Case{92879, 0}, Case{100000, 0}})
        EXPECT_EQ(ZSilentDriver::SleepAfterPass(c.elapsed), c.sleep) << c.elapsed;
}

TEST(ZSilentDriver, StartsStoppedWithoutDevicesOrClock)
{
    ZSilentDriver driver;
    EXPECT_TRUE(driver.IsStopped());
    driver.Stop();
    EXPECT_TRUE(driver.IsStopped());
    EXPECT_EQ(driver.GetDeviceCount(true), 0u);
    EXPECT_EQ(driver.GetDeviceCount(false), 0u);
    EXPECT_THROW(driver.GetMsTime(), ZException);
}

TEST(ZSilentDriver, PacesTheLooperAtItsPeriod)
{
    for (unsigned long size : {512ul, 4096ul})
    {
        SCOPED_TRACE(size);
        SilentEngine engine(size);
        EXPECT_EQ(engine.mDriver->BufferSize(), size);
        engine.mLooper.Play();
        EXPECT_FALSE(engine.mDriver->IsStopped());
        engine.WaitForPasses(3);
        engine.mLooper.Stop();
        EXPECT_TRUE(engine.mDriver->IsStopped());
        const auto passes = engine.Passes();
        ASSERT_GE(passes.size(), 3u);
        for (size_t i = 0; i < passes.size(); i++)
            EXPECT_EQ(passes[i].second, size) << "pass " << i;
        // Each pass starts a whole period after the one before (or later, when it overran). The times are
        // taken inside the passes, so one of them taken late makes the next gap look short by as much: the
        // span from the first to the last pass is what the pacing fixes, less 1 ms of slack.
        const auto span = passes.back().first - passes.front().first;
        EXPECT_GE(span, std::chrono::microseconds((ZSilentDriver::kPeriodMicroseconds - 1000) *
                                                  long(passes.size() - 1)));
        // After Stop no pass runs any more.
        const size_t blocks = engine.mRamp.Blocks().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(engine.mRamp.Blocks().size(), blocks);
    }
}

TEST(ZSilentDriver, PlaysAgainAfterAStop)
{
    SilentEngine engine(512);
    engine.mLooper.Play();
    engine.mLooper.Play(); // already playing: no second thread
    engine.WaitForPasses(1);
    engine.mLooper.Stop();
    const size_t first = engine.mRamp.Blocks().size();
    engine.mLooper.Play();
    engine.WaitForPasses(first / 2 + 1);
    engine.mLooper.Stop();
    EXPECT_GT(engine.mRamp.Blocks().size(), first);
}
