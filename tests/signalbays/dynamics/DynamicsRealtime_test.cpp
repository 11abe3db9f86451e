// The audio thread's rules for the multiband compressor, EQ match and analysis bays: with a watcher
// on every buffer the bay recomputes (spectra, curves, the raw blocks), a stereo network runs 2,000
// blocks while another thread changes the bay's settings, and the processing thread allocates,
// frees and waits on locks not once; the watcher still hears of every buffer, from the bay's
// notifier on the configuring thread.

#include "signalbays/dynamics/ZAnalysisBay.h"
#include "signalbays/dynamics/ZEQMatchBay.h"
#include "signalbays/dynamics/ZLinPhMBCompressorBay.h"
#include "tests/signalbays/dynamics/dynamics_test_network.h"
#include "tests/support/realtime_pass.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvel;
using namespace dynamics_test;

namespace
{

struct RealtimeCase
{
    const char* name;
    const char* attributes;
    std::vector<Control> controls;
    std::vector<const char*> watched;
    // Settings before the run, and one round of changes from the configuring thread.
    std::function<void(ZSignalBay&)> setup;
    std::function<void(ZSignalBay&, int)> change;
    std::function<ZElementNotifier&(ZSignalBay&)> notifier;
};

template <typename T> ZElementNotifier& NotifierOf(ZSignalBay& net)
{
    return static_cast<T*>(net.FindBay("dut").get())->Notifier();
}

std::vector<RealtimeCase> Cases()
{
    return {
        {"compressor",
         "class=\"ZLinPhMBCompressorBayClass\" numchannels=\"2\" numbands=\"3\"",
         // Network elements the bay binds by name, not routed.
         {{"Ratio0", 4, 0.05f, 50, -1}, {"Threshold0", -30, -90, 0, -1}, {"CrossFreq1", 5000, 0, 30000, -1}},
         {"Spectrum0", "Spectrum1", "InstantFreqResp", "NoCompFreqResp", "MaxCompFreqResp", "BandEnergy0",
          "CrossFreq1"},
         [](ZSignalBay& net)
         {
             Find(net, "SpectrographMode")->SetDiscrete(1, false, nullptr);
             Find(net, "Threshold0")->SetZFloat(-30.0f, false, nullptr);
         },
         [](ZSignalBay& net, int i)
         {
             Find(net, "OutputGain")->SetZFloat(float(i % 5), false, nullptr);
             Find(net, "SpectrographMode")->SetDiscrete(1 + (i / 7) % 2, false, nullptr);
             Find(net, "Ratio0")->SetZFloat(2.0f + float(i % 4), false, nullptr);
             // Past the top of its range now and then: the pass puts it back.
             Find(net, "CrossFreq1")->SetZFloat(i % 3 ? 5000.0f : 25000.0f, false, nullptr);
         },
         NotifierOf<ZLinPhMBCompressorBay>},
        {"eqmatch",
         "class=\"ZEQMatchBayClass\" numchannels=\"2\"",
         {},
         {"EQ", "OutputSpectrum", "SaveSpectrum"},
         [](ZSignalBay& net) { Find(net, "Mode")->SetDiscrete(1, false, nullptr); },
         [](ZSignalBay& net, int i)
         {
             // Learning and filtering in turn; each new matching rebuilds the curve and the filter.
             Find(net, "Mode")->SetDiscrete((i / 20) % 2 ? 2 : 1, false, nullptr);
             Find(net, "MatchingPercent")->SetZFloat(30.0f + float(i % 50), false, nullptr);
         },
         NotifierOf<ZEQMatchBay>},
        {"eqmatch learning throughout",
         "class=\"ZEQMatchBayClass\" numchannels=\"2\"",
         {},
         {"EQ", "OutputSpectrum", "SaveSpectrum"},
         [](ZSignalBay& net) { Find(net, "Mode")->SetDiscrete(1, false, nullptr); },
         // Learning all along, so the long analyses (every 4096 frames once 16384 are learned) run in
         // the armed blocks whatever the pace of the changes.
         [](ZSignalBay& net, int i)
         { Find(net, "MatchingPercent")->SetZFloat(30.0f + float(i % 50), false, nullptr); },
         NotifierOf<ZEQMatchBay>},
        {"analysis",
         "class=\"ZAnalysisBayClass\" numchannels=\"2\"",
         {},
         {"MagSpectrumLeft", "MagSpectrumRight", "PeakMagSpectrumLeft", "RMSMagSpectrumRight", "SignalLeft",
          "SignalRight"},
         [](ZSignalBay&) {},
         [](ZSignalBay& net, int i)
         { Find(net, "SmoothTimeConstant")->SetZFloat(20.0f + float(i % 50), false, nullptr); },
         NotifierOf<ZAnalysisBay>},
    };
}

} // namespace

TEST(DynamicsRealtime, APassWithWatchedSpectraAndCurvesNeitherAllocatesNorLocks)
{
    for (const RealtimeCase& bay : Cases())
    {
        App app;
        auto net = BuildNetwork(app, NetworkXML(bay.attributes, 2, bay.controls));
        Engine engine(app, net, 2);
        bay.setup(*net);
        engine.mLooper.ProcessMessages();

        ZLooper ui("ui", nullptr);
        realtime_pass::Watcher watcher;
        watcher.SetLooper(&ui);
        std::vector<boost::shared_ptr<ZElement>> watched;
        for (const char* name : bay.watched)
        {
            watched.push_back(Find(*net, name));
            ASSERT_TRUE(watched.back()) << bay.name << " " << name;
            watched.back()->AddTarget(&watcher);
        }

        const realtime_pass::Result run = realtime_pass::Run(engine.mLooper, 2, 512, 100, 2000, ui,
                                                             [&](int i) { bay.change(*net, i); });
        EXPECT_GT(run.changes, 20) << bay.name;
        EXPECT_GT(run.audible, 1000) << bay.name;
        EXPECT_EQ(run.counts.allocations, 0) << bay.name;
        EXPECT_EQ(run.counts.frees, 0) << bay.name;
        EXPECT_EQ(run.counts.locks, 0) << bay.name;

        // Whatever the timer has not announced yet, a delivery here does.
        bay.notifier(*net).Deliver();
        ui.ProcessAllMessages();
        for (size_t k = 0; k < watched.size(); k++)
            EXPECT_TRUE(watcher.Heard(watched[k])) << bay.name << " " << bay.watched[k];

        for (auto& element : watched)
            element->RemoveTarget(&watcher);
        watcher.SetLooper(nullptr);
    }
}
