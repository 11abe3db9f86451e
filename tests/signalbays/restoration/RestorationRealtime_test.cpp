// The audio thread's rules for the broadband noise reduction bay: with a watcher on its spectrum, its
// analysis and mode switches and the network's threshold buffer, a stereo network runs 2,000 blocks
// while another thread keeps starting one-shot analyses (each ends in the pass, which writes the
// learned profile and switches the bay on) and the processing thread allocates, frees and waits on
// locks not once; the watcher still hears of every change, from the bay's notifier.

#include "signalbays/restoration/ZBroadBandReductionBay.h"
#include "signalbays/restoration/ZHumReductionBay.h"
#include "signalbays/restoration/ZHumReductionBayLinPh.h"
#include "tests/signalbays/restoration/restoration_rig.h"
#include "tests/support/realtime_pass.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orvel;
using namespace restoration_test;

TEST(RestorationRealtime, TheBroadbandPassNeitherAllocatesNorLocksWhileWatched)
{
    RigApp app;
    Rig rig(app, "ZBroadBandReductionBayClass", 2, 512);
    rig.SetChoice("BroadBandMode", 1);
    auto thresholds = rig.Find("BroadBandThresholds0");
    const float floor = thresholds->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[100];

    ZLooper ui("ui", nullptr);
    realtime_pass::Watcher watcher;
    watcher.SetLooper(&ui);
    const char* names[] = {"BroadBandSpectrumPower", "BroadBandAnalyze", "BroadBandMode", "BroadBandThresholds0"};
    std::vector<boost::shared_ptr<ZElement>> watched;
    for (const char* name : names)
    {
        watched.push_back(rig.Find(name));
        ASSERT_TRUE(watched.back()) << name;
        watched.back()->AddTarget(&watcher);
    }
    auto analyze = rig.Find("BroadBandAnalyze");
    const realtime_pass::Result run = realtime_pass::Run(rig.mLooper, 2, 512, 100, 2000, ui,
                                                         [&](int i)
                                                         {
                                                             if (i % 50 == 0)
                                                                 analyze->SetDiscrete(1, false, nullptr);
                                                         });
    EXPECT_GT(run.changes, 20);
    EXPECT_GT(run.audible, 1000);
    EXPECT_EQ(run.counts.allocations, 0);
    EXPECT_EQ(run.counts.frees, 0);
    EXPECT_EQ(run.counts.locks, 0);
    // The sine was learned: the profile left the -96 dB floor the defaults wrote.
    EXPECT_GT(thresholds->GetZBuffer()->MaxAbs(), 1000.0f * floor);

    static_cast<ZBroadBandReductionBay&>(rig.Bay()).Notifier().Deliver();
    ui.ProcessAllMessages();
    for (size_t k = 0; k < watched.size(); k++)
        EXPECT_TRUE(watcher.Heard(watched[k])) << names[k];
    for (auto& element : watched)
        element->RemoveTarget(&watcher);
    watcher.SetLooper(nullptr);
}

// The hum bays with a watcher on their "HumBandPower" meter, the hum and the rumble filter on: passes
// of 1 frame and of 4096 frames (the linear-phase bay gathers its own blocks of 512, so a block
// completes in one pass of 512 or eight in one pass) allocate, free and wait on locks not once on the
// processing thread (the meter written with notice allocated and locked at every pass), and the
// watcher hears of the meter from the bay's notifier.
TEST(RestorationRealtime, TheHumPassesNeitherAllocateNorLockWhileTheirMeterIsWatched)
{
    for (const char* cls : {"ZHumReductionBayClass", "ZHumReductionBayLinPhClass"})
        for (unsigned long pass : {1ul, 4096ul})
        {
            RigApp app;
            Rig rig(app, cls, 2, pass);
            rig.SetChoice("HumMode", 1);
            rig.SetChoice("HumHarmonics", 8);
            rig.SetChoice("RumbleMode", 1);
            ZLooper ui("ui", nullptr);
            realtime_pass::Watcher watcher;
            watcher.SetLooper(&ui);
            auto power = rig.Find("HumBandPower");
            ASSERT_TRUE(power);
            power->AddTarget(&watcher);
            const int blocks = pass == 1 ? 20000 : 40;
            const realtime_pass::Result run =
                realtime_pass::Run(rig.mLooper, 2, pass, pass == 1 ? 2000 : 4, blocks, ui, [](int) {});
            EXPECT_GT(run.audible, pass == 1 ? 10000 : 20) << cls << ", pass " << pass;
            EXPECT_EQ(run.counts.allocations, 0) << cls << ", pass " << pass;
            EXPECT_EQ(run.counts.frees, 0) << cls << ", pass " << pass;
            EXPECT_EQ(run.counts.locks, 0) << cls << ", pass " << pass;
            if (auto* linear = dynamic_cast<ZHumReductionBayLinPh*>(&rig.Bay()))
                linear->Notifier().Deliver();
            else
                static_cast<ZHumReductionBay&>(rig.Bay()).Notifier().Deliver();
            ui.ProcessAllMessages();
            EXPECT_TRUE(watcher.Heard(power)) << cls << ", pass " << pass;
            EXPECT_TRUE(std::isfinite(power->GetZFloat())) << cls << ", pass " << pass;
            power->RemoveTarget(&watcher);
            watcher.SetLooper(nullptr);
        }
}
