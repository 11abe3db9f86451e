// What every restoration bay survives, checked over a table of the seven bays, each built by registry
// name in a network of element bays and run through a signal looper: passes of 1, 37, 512 and 4,096
// frames in mono and stereo, re-initialisation, a preset round trip through the network's XML text,
// a copy of the network, non-finite input, silence after sound, the "On" switch and the channel count.

#include "tests/signalbays/restoration/restoration_rig.h"

#include "baylib/common/ZSignalBay.h"
#include "signalbays/restoration/ZHumReductionBay.h"
#include "signalbays/restoration/ZHumReductionBayLinPh.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace orvel;
using namespace restoration_test;

namespace
{

struct BayCase
{
    const char* cls;
    const char* mode;    // the bay's mode element: 0 "Bypass", 1 "On"
    const char* setting; // a float setting a preset carries
    float value;         // a value for it other than its default
    float bypassTolerance;
    long defaultMode; // the mode that SetDefaults chooses
};

// The broadband bay's pass path runs through its windowed overlap-add, exact to window precision.
const BayCase kBays[] = {
    {"ZNoiseGateBayClass", "NoiseGateMode", "NoiseGateAttack", 77.0f, 0.0f, 0},
    {"ZNoiseGateBayAdvClass", "NoiseGateMode", "NoiseGateHold", 250.0f, 0.0f, 1},
    {"ZHumReductionBayClass", "HumMode", "HumHarmonicsTilt", 0.5f, 0.0f, 0},
    {"ZHumReductionBayLinPhClass", "HumMode", "HumHarmonicsTilt", 0.5f, 1e-6f, 0},
    {"ZClickAndCrackleBayClass", "ClickCrackleMode", "ClickThreshold", 7.0f, 0.0f, 0},
    {"ZClickRemovalBayClass", "ClickMode", "ClickSensitivity", 0.8f, 0.0f, 0},
    {"ZBroadBandReductionBayClass", "BroadBandMode", "BroadBandAttack", 90.0f, 2e-3f, 0},
};

std::string Name(const testing::TestParamInfo<BayCase>& info)
{
    std::string name = info.param.cls;
    return name.substr(1, name.size() - 9);
}

// Channel c's test signal: two sines, different in each channel, so a repeat or a gap shows.
std::vector<std::vector<float>> Signal(long channels, size_t frames, size_t offset = 0)
{
    std::vector<std::vector<float>> x{size_t(channels), std::vector<float>(frames)};
    for (long c = 0; c < channels; c++)
        for (size_t i = 0; i < frames; i++)
        {
            const double t = double(i + offset) / 44100.0;
            x[size_t(c)][i] = float(0.4 * std::sin(2 * M_PI * (440.0 + 110.0 * double(c)) * t) +
                                    0.1 * std::sin(2 * M_PI * 1234.5 * t));
        }
    return x;
}

size_t Frames(size_t latency, unsigned long pass, size_t extra)
{
    const size_t n = latency + extra + 2 * pass;
    return (n + pass - 1) / pass * pass;
}

// The output is the input delayed by the bay's latency, sample for sample, from the latency on.
void ExpectDelayedCopy(const std::vector<std::vector<float>>& in, const std::vector<std::vector<float>>& out,
                       size_t latency, float tolerance, const std::string& what)
{
    for (size_t c = 0; c < in.size(); c++)
    {
        ASSERT_EQ(out[c].size(), in[c].size());
        for (size_t i = latency; i < out[c].size(); i++)
            ASSERT_NEAR(out[c][i], in[c][i - latency], tolerance) << what << " channel " << c << " frame " << i;
    }
}

double TailRMS(const std::vector<float>& x, size_t frames)
{
    return std::sqrt(Energy(x, x.size() - frames, x.size()) / double(frames));
}

class EveryBay : public testing::TestWithParam<BayCase>
{
protected:
    RigApp mApp;
};

// Drives the bay itself with blocks of the given lengths, in turn, below its maximum buffer: what a
// graph does when its input runs short. The imports keep the values the network last gave them.
std::vector<std::vector<float>> RunDirect(ZSignalBay& bay, const std::vector<std::vector<float>>& in,
                                          const std::vector<unsigned long>& pattern)
{
    std::vector<std::vector<float>> out(in.size());
    for (auto& channel : out)
        channel.reserve(in[0].size());
    size_t at = 0;
    for (size_t k = 0; at < in[0].size(); k++)
    {
        const unsigned long n = std::min<unsigned long>(pattern[k % pattern.size()], in[0].size() - at);
        for (size_t c = 0; c < in.size(); c++)
        {
            float* x = bay.GetAudioImport(long(c))->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            std::copy(in[c].begin() + long(at), in[c].begin() + long(at + n), x);
        }
        bay.Process(0, n, 0, bay.CountExports());
        for (size_t c = 0; c < in.size(); c++)
        {
            ZSignalPort* port = bay.GetAudioExport(long(c));
            EXPECT_EQ(port->ReceivedFrames(), n);
            const float* y = port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            out[c].insert(out[c].end(), y, y + n);
        }
        at += n;
    }
    return out;
}

TEST_P(EveryBay, PassesAnyBlockLengthExactlyInMonoAndStereo)
{
    const BayCase& bay = GetParam();
    for (long channels : {1L, 2L})
        for (unsigned long pass : {1UL, 512UL, 4096UL})
        {
            const std::string what = std::string(bay.cls) + " pass " + std::to_string(pass) + " channels " +
                                     std::to_string(channels);
            Rig rig(mApp, bay.cls, channels, pass);
            const size_t latency = rig.Bay().Latency();
            rig.SetChoice(bay.mode, 0);
            const size_t frames = Frames(latency, pass, 6000);
            auto in = Signal(channels, frames);
            // A hand-over into "Bypass" keeps the old path for one latency; run it out first.
            rig.Run(Signal(channels, Frames(latency, pass, 0)));
            rig.mLooper.Reset();
            rig.mLooper.ProcessMessages();
            ExpectDelayedCopy(in, rig.Run(in), latency, bay.bypassTolerance, what);
            if (pass == 512)
            {
                // Blocks of odd lengths below the maximum buffer, processed exactly as they come.
                rig.mLooper.Reset();
                rig.mLooper.ProcessMessages();
                ExpectDelayedCopy(in, RunDirect(rig.Bay(), in, {37, 1, 300, 511, 512, 2}), latency, bay.bypassTolerance,
                                  what + " odd blocks");
            }

            // Processing: the audio goes on, finite and not silenced.
            rig.SetChoice(bay.mode, 1);
            auto more = Signal(channels, frames + latency, frames);
            auto out = pass == 512 ? RunDirect(rig.Bay(), more, {37, 1, 300, 511}) : rig.Run(more);
            for (long c = 0; c < channels; c++)
            {
                for (float v : out[size_t(c)])
                    ASSERT_TRUE(std::isfinite(v)) << what;
                EXPECT_GT(TailRMS(out[size_t(c)], 3000), 0.1) << what;
            }
        }
}

TEST_P(EveryBay, KeepsItsSettingsThroughReinitialisationAndTakesDefaultsOnlyWhenAsked)
{
    const BayCase& bay = GetParam();
    Rig rig(mApp, bay.cls, 2, 512);
    rig.SetChoice(bay.mode, 1);
    rig.SetFloat(bay.setting, bay.value);
    rig.Run(Signal(2, 4096));
    // A host resume re-initialises every bay; a new maximum buffer re-initialises it too.
    rig.mLooper.Initialize();
    rig.mLooper.ProcessMessages();
    EXPECT_EQ(rig.Find(bay.mode)->GetDiscrete(), 1) << bay.cls;
    EXPECT_EQ(rig.Find(bay.setting)->GetZFloat(), bay.value) << bay.cls;
    rig.SetChoice(bay.mode, 1 - bay.defaultMode);
    rig.Bay().HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    rig.mLooper.ProcessMessages();
    EXPECT_EQ(rig.Find(bay.mode)->GetDiscrete(), bay.defaultMode) << bay.cls;
}

TEST_P(EveryBay, APresetOfTheNetworkRestoresItsSettingsAfterReinitialisation)
{
    const BayCase& bay = GetParam();
    Rig rig(mApp, bay.cls, 2, 512);
    rig.SetChoice(bay.mode, 1);
    rig.SetFloat(bay.setting, bay.value);
    // The state as text, the way a host keeps a chunk, and read back.
    boost::shared_ptr<ZXMLElement> root(new ZXMLElement());
    root->AddChildElement(rig.mNet->Extract(), 0);
    const std::string text(root->mText, size_t(root->mLength));
    ASSERT_NE(text.find(bay.setting), std::string::npos);
    rig.SetChoice(bay.mode, 0);
    rig.SetFloat(bay.setting, 1.0f);
    ZXMLDocument chunk(text.data(), int(text.size()));
    rig.mNet->Load(chunk.GetChildElement(0));
    rig.mLooper.Initialize();
    rig.mLooper.ProcessMessages();
    EXPECT_EQ(rig.Find(bay.mode)->GetDiscrete(), 1) << bay.cls;
    EXPECT_EQ(rig.Find(bay.setting)->GetZFloat(), bay.value) << bay.cls;
}

TEST_P(EveryBay, ACopyProcessesThroughItsOwnPorts)
{
    const BayCase& bay = GetParam();
    Rig rig(mApp, bay.cls, 2, 512);
    rig.SetChoice(bay.mode, 1);
    std::unique_ptr<ZSignalBay> copy(static_cast<ZSignalBay*>(rig.Bay().CloneBay()));
    ASSERT_EQ(copy->CountImports(), rig.Bay().CountImports());
    for (long i = 0; i < copy->CountImports(); i++)
        EXPECT_STREQ(copy->GetImport(i)->Name(), rig.Bay().GetImport(i)->Name());
    ZLooper looper("copy", nullptr);
    copy->SetLooper(&looper);
    copy->Initialize();
    looper.ProcessAllMessages();
    boost::shared_ptr<ZElement> mode;
    copy->Element()->GetElement(ZString(bay.mode), mode);
    ASSERT_TRUE(mode);
    // Its control imports have no routes: each reads its range's lower end.
    mode->SetDiscrete(0, false, nullptr);
    looper.ProcessAllMessages();
    const size_t latency = copy->Latency();
    EXPECT_EQ(latency, rig.Bay().Latency());
    RunDirect(*copy, Signal(2, latency + 512), {512});
    copy->Reset();
    auto in = Signal(2, latency + 4096);
    ExpectDelayedCopy(in, RunDirect(*copy, in, {512}), latency, bay.bypassTolerance, bay.cls);
    mode->SetDiscrete(1, false, nullptr);
    looper.ProcessAllMessages();
    auto out = RunDirect(*copy, Signal(2, latency + 8192), {512});
    EXPECT_GT(TailRMS(out[1], 4096), 0.1) << bay.cls;
    copy->SetLooper(nullptr);
}

TEST_P(EveryBay, OutputIsFiniteOnceNonFiniteInputHasPassed)
{
    const BayCase& bay = GetParam();
    Rig rig(mApp, bay.cls, 2, 512);
    rig.SetChoice(bay.mode, 1);
    const size_t latency = rig.Bay().Latency();
    auto in = Signal(2, Frames(latency, 512, 3 * 44100));
    for (size_t i = 5000; i < 5300; i++)
    {
        in[0][i] = std::numeric_limits<float>::quiet_NaN();
        in[1][i] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    auto out = rig.Run(in);
    for (size_t c = 0; c < 2; c++)
        for (size_t i = out[c].size() - 44100; i < out[c].size(); i++)
            ASSERT_TRUE(std::isfinite(out[c][i])) << bay.cls << " channel " << c << " frame " << i;
    EXPECT_GT(TailRMS(out[0], 4096), 0.05) << bay.cls;
}

TEST_P(EveryBay, SilenceAfterSoundGivesNoDenormals)
{
    const BayCase& bay = GetParam();
    Rig rig(mApp, bay.cls, 2, 512);
    rig.SetChoice(bay.mode, 1);
    auto in = Signal(2, 44032 * 3);
    for (size_t c = 0; c < 2; c++)
        std::fill(in[c].begin() + 44032, in[c].end(), 0.0f);
    auto out = rig.Run(in);
    for (size_t c = 0; c < 2; c++)
        for (size_t i = 0; i < out[c].size(); i++)
            ASSERT_NE(std::fpclassify(out[c][i]), FP_SUBNORMAL) << bay.cls << " frame " << i;
}

TEST_P(EveryBay, SwitchedOffByItsOnPortItPassesTheInputThroughItsLatency)
{
    const BayCase& bay = GetParam();
    std::vector<Control> controls = DefaultControls(bay.cls, 2);
    controls.push_back({"BayOn", OnImport(bay.cls, 2), 0.0f});
    Rig rig(mApp, bay.cls, 2, 512, controls);
    rig.SetChoice(bay.mode, 1);
    const size_t latency = rig.Bay().Latency();
    auto in = Signal(2, Frames(latency, 512, 4096));
    ExpectDelayedCopy(in, rig.Run(in), latency, bay.bypassTolerance, bay.cls);
}

TEST_P(EveryBay, LeavesNoElementTargetBehind)
{
    const BayCase& bay = GetParam();
    std::vector<boost::shared_ptr<ZElement>> elements;
    {
        Rig rig(mApp, bay.cls, 2, 512);
        boost::shared_ptr<ZElement> group = rig.Bay().Element();
        for (long i = 0; i < group->NumChildren(); i++)
        {
            boost::shared_ptr<ZElement> child;
            group->Child(child, i);
            elements.push_back(child);
        }
    }
    for (auto& element : elements)
        EXPECT_EQ(element->CountTargets(), 0) << bay.cls << " " << (element->mName ? element->mName : "");
}

INSTANTIATE_TEST_SUITE_P(RestorationBays, EveryBay, testing::ValuesIn(kBays), Name);

// ---------------------------------------------------------------------------------------------------

TEST(RestorationBays, RefuseChannelCountsTheyCannotServe)
{
    RigApp app;
    const char* twoSlot[] = {"ZHumReductionBayClass", "ZHumReductionBayLinPhClass",
                             "ZClickAndCrackleBayClass", "ZBroadBandReductionBayClass"};
    const char* anyCount[] = {"ZNoiseGateBayClass", "ZNoiseGateBayAdvClass", "ZClickRemovalBayClass"};
    auto make = [&](const char* cls, const std::string& count)
    {
        const std::string text = std::string("<bay name=\"b\" class=\"") + cls + "\"" + count + "></bay>";
        ZXMLDocument doc(text.data(), int(text.size()));
        return app.ClassRegistry()->ClassInstance(cls, doc.GetChildElement(0));
    };
    for (const char* cls : twoSlot)
        for (const char* count : {"", " numchannels=\"0\"", " numchannels=\"3\"", " numchannels=\"-1\""})
            EXPECT_THROW(make(cls, count), ZException) << cls << count;
    for (const char* cls : anyCount)
    {
        for (const char* count : {"", " numchannels=\"0\"", " numchannels=\"-1\""})
            EXPECT_THROW(make(cls, count), ZException) << cls << count;
        EXPECT_EQ(boost::dynamic_pointer_cast<ZSignalBay>(make(cls, " numchannels=\"3\""))->CountAudioExports(), 3);
    }
    try
    {
        make("ZBroadBandReductionBayClass", " numchannels=\"3\"");
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_TRUE(e.Message().IsEqual("Noise Reduction does not support that many channels."));
    }
}

TEST(RestorationBays, EachRegistryNameBuildsItsOwnClassAndWritesItBack)
{
    RigApp app;
    for (const BayCase& bay : kBays)
    {
        const std::string text = std::string("<bay name=\"b\" class=\"") + bay.cls + "\" numchannels=\"2\"></bay>";
        ZXMLDocument doc(text.data(), int(text.size()));
        auto made = boost::dynamic_pointer_cast<ZSignalBay>(app.ClassRegistry()->ClassInstance(bay.cls, doc.GetChildElement(0)));
        ASSERT_TRUE(made);
        EXPECT_EQ(made.use_count(), 1);
        auto header = made->ExtractHeader();
        EXPECT_TRUE(header->IsValue("class", bay.cls));
        EXPECT_TRUE(header->IsValue("name", "b"));
        EXPECT_EQ(header->GetInt32("numchannels"), 2);
    }
}

} // namespace

// The hum bays' "HumHarmonics" choices are "1" .. "9", stored and shown without a line feed (every
// reader of the choices, GetDiscreteString included, gets the clean digit): choice 8 (nine filters) is
// found by "9" (and by "9" with a trailing line feed, as older presets named it) and shows as "9", and a
// text that names no choice finds none.
TEST(RestorationBays, HumHarmonicsChoicesAreFoundAndShownByTheirVisibleLabels)
{
    ZHumReductionBay plain("hum", 1);
    ZHumReductionBayLinPh linear("humlin", 1);
    for (ZSignalBay* bay : {static_cast<ZSignalBay*>(&plain), static_cast<ZSignalBay*>(&linear)})
    {
        boost::shared_ptr<ZElement> harmonics;
        bay->Element()->GetElement(ZString("HumHarmonics"), harmonics);
        ASSERT_TRUE(harmonics);
        ASSERT_EQ(harmonics->CountDiscreteValues(), 9);
        for (long i = 0; i < 9; i++)
        {
            const std::string visible = std::to_string(i + 1);
            EXPECT_EQ(harmonics->FindDiscreteLabel(ZString(visible.c_str())), i) << visible;
            EXPECT_TRUE(harmonics->GetDiscreteLabel(i)->IsEqual(visible.c_str())) << visible;
            EXPECT_TRUE(harmonics->GetDiscreteString(i)->IsEqual(visible.c_str())) << visible;
            EXPECT_EQ(harmonics->FindDiscreteLabel(ZString((visible + "\n").c_str())), i) << visible;
        }
        EXPECT_EQ(harmonics->FindDiscreteLabel(ZString("10")), -1);
        EXPECT_EQ(harmonics->FindDiscreteLabel(ZString("")), -1);
    }
}
