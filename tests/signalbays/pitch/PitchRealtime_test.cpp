// The audio thread's rules for the pitch correction bay: a stereo network runs 2,000 blocks while
// another thread switches correction and transposition and changes the key and the correction time,
// and the processing thread allocates, frees and waits on locks not once.

#include "tests/signalbays/dynamics/dynamics_test_network.h"
#include "tests/support/realtime_pass.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace dynamics_test;

TEST(PitchRealtime, APassNeitherAllocatesNorLocks)
{
    App app;
    auto net = BuildNetwork(app, NetworkXML("class=\"ZPsolaBayClass\" numchannels=\"2\"", 2, {}));
    Engine engine(app, net, 2);
    Find(*net, "pitchCorrectionOnOff")->SetDiscrete(1, false, nullptr);
    engine.mLooper.ProcessMessages();

    ZLooper ui("ui", nullptr);
    const realtime_pass::Result run =
        realtime_pass::Run(engine.mLooper, 2, 512, 100, 2000, ui,
                           [&](int i)
                           {
                               Find(*net, "transposeOnOff")->SetDiscrete((i / 5) % 2, false, nullptr);
                               Find(*net, "key")->SetDiscrete(i % 12, false, nullptr);
                               Find(*net, "pitchCorrectionTime")->SetZFloat(float(i % 200), false, nullptr);
                           });
    EXPECT_GT(run.changes, 20);
    EXPECT_GT(run.audible, 1000);
    EXPECT_EQ(run.counts.allocations, 0);
    EXPECT_EQ(run.counts.frees, 0);
    EXPECT_EQ(run.counts.locks, 0);
}
