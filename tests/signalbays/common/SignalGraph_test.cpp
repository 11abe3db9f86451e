// A network read from XML (input bay -> thru -> meter and difference bays -> output bay) run block
// by block through the signal looper: latency, element changes posted from another thread, presets,
// copies of the network, the input underrun, and the simple bays' own behaviour.

#include "baylib/common/ZSignalLooper.h"
#include "signalbays/common/ZDiffBay.h"
#include "signalbays/common/ZElementBay.h"
#include "signalbays/common/ZMeterBay.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "signalbays/common/ZThruBay.h"
#include "signalbays/restoration/ZNoiseGateBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvel;

namespace
{

boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

const char* const kNetwork =
    "<bay name=\"net\" class=\"ZSignalBayClass\"><bays>"
    "<bay name=\"thru\" class=\"ZThruBayClass\" numchannels=\"2\"></bay>"
    "<bay name=\"meter\" class=\"ZMeterBayClass\" numchannels=\"2\"></bay>"
    "<bay name=\"diff\" class=\"ZDiffBayClass\" numchannels=\"2\" computeFFT=\"0\"></bay>"
    "</bays><routes>"
    "<route outbay=\"thru\" export=\"0\" inbay=\"meter\" import=\"0\"></route>"
    "<route outbay=\"thru\" export=\"1\" inbay=\"meter\" import=\"1\"></route>"
    "<route outbay=\"thru\" export=\"0\" inbay=\"diff\" import=\"0\"></route>"
    "<route outbay=\"thru\" export=\"1\" inbay=\"diff\" import=\"1\"></route>"
    "<route outbay=\"meter\" export=\"0\" inbay=\"diff\" import=\"2\"></route>"
    "<route outbay=\"meter\" export=\"1\" inbay=\"diff\" import=\"3\"></route>"
    "</routes>"
    "<publish bay=\"thru\" import=\"0\"></publish><publish bay=\"thru\" import=\"1\"></publish>"
    "<publish bay=\"diff\" export=\"0\"></publish><publish bay=\"diff\" export=\"1\"></publish>"
    "</bay>";

class GraphApp : public tessel_test::TestPlugin
{
public:
    GraphApp() { RegisterSignalBayClasses(ClassRegistry()); }
};

// A signal looper driven by the host, with a network between its boundary bays.
class Engine
{
public:
    Engine(GraphApp& app, boost::shared_ptr<ZSignalBay> net, unsigned long internal = 256,
           unsigned long external = 512)
        : mLooper(&app), mNet(net)
    {
        mLooper.SetDriverModel(std::make_shared<ZSignalDriver>());
        mLooper.SetBufferSizes(internal, external);
        mNet->SetLooper(&mLooper);
        for (long c = 0; c < 2; c++)
            mNet->Route(c, mLooper.InputBay(), c);
        for (long c = 0; c < 2; c++)
            mLooper.OutputBay()->Route(c, mNet.get(), c);
        mLooper.Initialize();
    }
    ~Engine()
    {
        mLooper.Stop();
        mNet->SetLooper(nullptr);
    }

    // One host block: what the plug-in's audio callback does.
    void Block(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>& outLeft,
               std::vector<float>& outRight)
    {
        const unsigned long n = left.size();
        const std::vector<float>* in[2] = {&left, &right};
        std::vector<float>* out[2] = {&outLeft, &outRight};
        for (long c = 0; c < 2; c++)
            if (mLooper.FramesWriteable(c) >= n)
                mLooper.Write(in[c]->data(), n, c);
        mLooper.ProcessMessages();
        if (mLooper.FramesReadable(0) < n)
            mLooper.ProcessInputToOutput(n);
        for (long c = 0; c < 2; c++)
        {
            out[c]->assign(n, 0.0f);
            if (mLooper.FramesReadable(c) >= n)
                mLooper.Read(out[c]->data(), n, c);
        }
    }

    ZSignalLooper mLooper;
    boost::shared_ptr<ZSignalBay> mNet;
};

boost::shared_ptr<ZSignalBay> BuildNetwork(GraphApp& app)
{
    return boost::shared_ptr<ZSignalBay>(new ZSignalBay(ReadXML(kNetwork), &app));
}

// Sample i of the test signal of channel c: distinct in every frame, so a repeat or a skip shows.
float Signal(long c, long i)
{
    return float(std::sin(0.01 * double(i) + double(c))) * 0.5f;
}

boost::shared_ptr<ZElement> Find(ZSignalBay& net, const char* name)
{
    boost::shared_ptr<ZElement> found;
    net.Element()->GetElement(ZString(name), found);
    return found;
}

// Runs `blocks` host blocks of `n` frames from frame `start`; returns the output of channel c.
std::vector<float> RunBlocks(Engine& engine, long c, long start, long blocks, long n)
{
    std::vector<float> result, l, r, ol, orr;
    for (long b = 0; b < blocks; b++)
    {
        l.resize(size_t(n));
        r.resize(size_t(n));
        for (long i = 0; i < n; i++)
        {
            l[size_t(i)] = Signal(0, start + b * n + i);
            r[size_t(i)] = Signal(1, start + b * n + i);
        }
        engine.Block(l, r, ol, orr);
        const std::vector<float>& out = c == 0 ? ol : orr;
        result.insert(result.end(), out.begin(), out.end());
    }
    return result;
}

} // namespace

TEST(SignalGraph, ANetworkFromXMLPassesTheSignalBlockByBlock)
{
    GraphApp app;
    auto net = BuildNetwork(app);
    Engine engine(app, net);
    EXPECT_TRUE(engine.mLooper.OutputBay()->IsActive());
    EXPECT_TRUE(net->FindBay("thru")->IsA("ZObject"));
    EXPECT_EQ(net->Latency(), 0u);
    const std::vector<float> left = RunBlocks(engine, 0, 0, 8, 512);
    for (long i = 0; i < long(left.size()); i++)
        ASSERT_FLOAT_EQ(left[size_t(i)], Signal(0, i)) << i;
    EXPECT_EQ(engine.mLooper.OutputLatency(), 0u);

    auto level = Find(*net, "meterChannel1");
    ASSERT_TRUE(level);
    EXPECT_GT(level->GetZFloat(), 0.4f);
}

TEST(SignalGraph, ShortHostBlocksGetSilenceNotARepeatAndKeepTheirOrder)
{
    GraphApp app;
    auto net = BuildNetwork(app);
    Engine engine(app, net);
    const std::vector<float> out = RunBlocks(engine, 0, 0, 60, 100);
    // The first pass cannot be supplied whole: it is silence, and from then on the signal comes
    // through whole and in order, one pass late.
    for (long i = 0; i < 256; i++)
        ASSERT_EQ(out[size_t(i)], 0.0f) << i;
    for (long i = 256; i < long(out.size()); i++)
        ASSERT_FLOAT_EQ(out[size_t(i)], Signal(0, i - 256)) << i;
}

TEST(SignalGraph, ElementChangesFromAnotherThreadReachTheBaysBetweenBlocks)
{
    GraphApp app;
    auto net = BuildNetwork(app);
    Engine engine(app, net);
    auto diff = boost::static_pointer_cast<ZDiffBay>(net->FindBay("diff"));
    auto noiseOnly = Find(*net, "NoiseOnlyMode");
    ASSERT_TRUE(noiseOnly);
    std::thread ui([&] { noiseOnly->SetDiscrete(1, false, nullptr); });
    ui.join();
    // With Noise Only Mode on the output is the input less the (unchanged) processed signal.
    std::vector<float> out = RunBlocks(engine, 0, 0, 2, 512);
    for (float sample : out)
        ASSERT_EQ(sample, 0.0f);

    // A meter setting reaches the meter bay through its looper: calibration changes the dB ranges.
    auto calibration = Find(*net, "meterMeterCalibration");
    ASSERT_TRUE(calibration);
    calibration->SetDiscrete(0, false, nullptr);
    RunBlocks(engine, 0, 1024, 1, 512);
    EXPECT_EQ(Find(*net, "meterRMSChannel0")->Min(), -48.0f);
}

TEST(SignalGraph, PresetsSaveAndLoadThroughTheNetworkXML)
{
    GraphApp app;
    auto net = BuildNetwork(app);
    Engine engine(app, net);
    auto noiseOnly = Find(*net, "NoiseOnlyMode");
    auto hold = Find(*net, "meterPeakHold");
    noiseOnly->SetDiscrete(1, true, nullptr);
    hold->SetDiscrete(4, true, nullptr);
    auto saved = net->Extract();
    noiseOnly->SetDiscrete(0, true, nullptr);
    hold->SetDiscrete(0, true, nullptr);
    net->Load(saved);
    engine.mLooper.ProcessMessages();
    EXPECT_EQ(noiseOnly->GetDiscrete(), 1);
    EXPECT_EQ(hold->GetDiscrete(), 4);

    ZSignalBay presets("presets");
    presets.LoadPresets(ReadXML("<presets><preset name=\"A\"></preset></presets>"));
    EXPECT_EQ(presets.CountPresets(), 1);
}

TEST(SignalGraph, ACopyOfTheNetworkBehavesAsTheOriginal)
{
    GraphApp app;
    auto original = BuildNetwork(app);
    boost::shared_ptr<ZSignalBay> copy(static_cast<ZSignalBay*>(original->CloneBay()));
    ASSERT_EQ(copy->CountBays(), 3);
    EXPECT_EQ(copy->CountImports(), 2);
    EXPECT_EQ(copy->CountExports(), 2);
    Engine engine(app, copy);
    const std::vector<float> right = RunBlocks(engine, 1, 0, 4, 512);
    for (long i = 0; i < long(right.size()); i++)
        ASSERT_FLOAT_EQ(right[size_t(i)], Signal(1, i)) << i;
}

TEST(SignalGraph, TheLooperRunsWhileAnotherThreadChangesElements)
{
    GraphApp app;
    auto net = BuildNetwork(app);
    Engine engine(app, net);
    auto noiseOnly = Find(*net, "NoiseOnlyMode");
    auto attack = Find(*net, "meterAttackTime");
    auto meter = boost::static_pointer_cast<ZMeterBay>(net->FindBay("meter"));
    std::atomic<bool> done{false};
    std::thread ui(
        [&]
        {
            for (int i = 0; !done.load(); i++)
            {
                noiseOnly->SetDiscrete(i % 2, false, nullptr);
                attack->SetZFloat(float(10 + i % 50), false, nullptr);
                meter->ResetClipCount(0);
                (void)Find(*net, "meterRMSChannel0")->GetZFloat();
            }
        });
    RunBlocks(engine, 0, 0, 200, 512);
    done.store(true);
    ui.join();
    engine.mLooper.ProcessMessages();
    // After the race the graph still takes changes and passes the signal: Noise Only Mode on gives
    // silence (the input less the unchanged signal), off gives the input through.
    long start = 200 * 512;
    noiseOnly->SetDiscrete(1, false, nullptr);
    for (float sample : RunBlocks(engine, 0, start, 2, 512))
        ASSERT_EQ(sample, 0.0f);
    start += 2 * 512;
    noiseOnly->SetDiscrete(0, false, nullptr);
    const std::vector<float> left = RunBlocks(engine, 0, start, 2, 512);
    for (long i = 0; i < long(left.size()); i++)
        ASSERT_FLOAT_EQ(left[size_t(i)], Signal(0, start + i)) << i;
}

// ---------------------------------------------------------------------------------------------------
// The simple bays

TEST(SimpleBays, RefuseChannelCountsOutsideOneToTwo)
{
    GraphApp app;
    for (const char* cls : {"ZThruBayClass", "ZMeterBayClass", "ZDiffBayClass"})
        for (const char* count : {"", " numchannels=\"0\"", " numchannels=\"3\"", " numchannels=\"-1\""})
        {
            const std::string text = std::string("<bay name=\"b\" class=\"") + cls + "\"" + count + "></bay>";
            EXPECT_THROW(app.ClassRegistry()->ClassInstance(cls, ReadXML(text)), ZException) << text;
        }
    auto two = app.ClassRegistry()->ClassInstance(
        "ZMeterBayClass", ReadXML("<bay name=\"m\" class=\"ZMeterBayClass\" numchannels=\"2\"></bay>"));
    EXPECT_EQ(boost::dynamic_pointer_cast<ZMeterBay>(two)->Element()->NumChildren(), 20);
}

TEST(SimpleBays, ThruCopiesEachChannelAndItsCopyHasItsOwnPorts)
{
    ZThruBay thru("t", 2);
    EXPECT_STREQ(thru.GetImport(1)->Name(), "input");
    EXPECT_STREQ(thru.GetExport(1)->Name(), "output");
    std::unique_ptr<ZBay> copy(thru.CloneBay());
    EXPECT_EQ(static_cast<ZThruBay*>(copy.get())->ChannelCount(), 2);
    EXPECT_NE(copy->GetImport(0), thru.GetImport(0));
    EXPECT_TRUE(thru.Extract()->IsValue("class", "ZSignalBayClass"));
}

TEST(SimpleBays, MeterChoicesOutsideTheTablesAreClamped)
{
    ZLooper looper("meter", nullptr);
    ZMeterBay meter("m", 1);
    meter.CreateElements();
    meter.SetLooper(&looper);
    meter.Initialize();
    looper.ProcessAllMessages();
    boost::shared_ptr<ZElement> calibration, level;
    meter.Element()->GetElement(ZString("mMeterCalibration"), calibration);
    meter.Element()->GetElement(ZString("mRMSChannel0"), level);
    calibration->SetDiscrete(9, false, nullptr);
    looper.ProcessAllMessages();
    EXPECT_EQ(level->Min(), -144.0f);
    calibration->SetDiscrete(-3, false, nullptr);
    looper.ProcessAllMessages();
    EXPECT_EQ(level->Min(), -48.0f);
    meter.SetLooper(nullptr);
}

TEST(SimpleBays, ClipCountResetsTakeEffectOnTheProcessingSide)
{
    ZLooper looper("meter", nullptr);
    ZMeterBay meter("m", 1);
    meter.CreateElements();
    meter.SetLooper(&looper);
    ZSignalBay source("src");
    meter.Initialize();
    looper.ProcessAllMessages();
    boost::shared_ptr<ZElement> clips;
    meter.Element()->GetElement(ZString("mClipCountChannel0"), clips);
    ZBuffer* in = meter.GetSignalImport(0)->Buffer();
    float* samples = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    in->Zero();
    samples[10] = 1.5f;
    samples[20] = 1.5f;
    meter.Process(0, 512, 0, 1);
    EXPECT_EQ(clips->GetZFloat(), 2.0f);
    meter.ResetClipCount(0);
    EXPECT_EQ(clips->GetZFloat(), 0.0f);
    in->Zero();
    meter.Process(0, 512, 0, 1);
    EXPECT_EQ(clips->GetZFloat(), 0.0f);
    meter.SetLooper(nullptr);
}

TEST(SimpleBays, ADestroyedBayHearsNothingMore)
{
    // A change queued for a bay, then the bay destroyed while a view still holds its element: the
    // queued message is dropped with the bay, and later changes find no target.
    ZLooper looper("meter", nullptr);
    auto* meter = new ZMeterBay("m", 1);
    meter->CreateElements();
    meter->SetLooper(&looper);
    meter->Initialize();
    looper.ProcessAllMessages();
    boost::shared_ptr<ZElement> attack;
    meter->Element()->GetElement(ZString("mAttackTime"), attack);
    attack->SetZFloat(5.0f, false, nullptr);
    delete meter;
    EXPECT_EQ(attack->CountTargets(), 0);
    attack->SetZFloat(6.0f, false, nullptr);
    looper.ProcessAllMessages();
    EXPECT_EQ(attack->GetZFloat(), 6.0f);
}

TEST(SignalGraph, TheLooperSizesItsFifosAndResetsOnStop)
{
    GraphApp app;
    auto net = BuildNetwork(app);
    Engine engine(app, net);
    ZSignalLooper& looper = engine.mLooper;
    EXPECT_EQ(looper.FramesWriteable(0), 8192u);
    EXPECT_EQ(looper.FramesReadable(1), 0u);
    EXPECT_EQ(looper.ProcessInputToOutput(0), 0u);

    // Passes run in the internal size: 300 frames asked take two passes.
    std::vector<float> block(300, 0.25f);
    looper.Write(block.data(), 300, 0);
    looper.Write(block.data(), 300, 1);
    EXPECT_EQ(looper.ProcessInputToOutput(300), 512u);
    EXPECT_EQ(looper.OutputLatency(), 512u);

    // The host-driven model always runs, and Stop still resets every bay before it returns.
    looper.Stop();
    EXPECT_EQ(looper.FramesReadable(0), 0u);

    // A refused external size changes nothing: the FIFOs of the last good size still take the host's
    // blocks. Before, the refusal came after the input FIFOs were dropped, and the next Write read
    // through a missing FIFO.
    const unsigned long writable = looper.FramesWriteable(0);
    looper.SetBufferSizes(256, 384);
    EXPECT_THROW(looper.Initialize(), ZException);
    EXPECT_EQ(looper.FramesWriteable(0), writable);
    looper.Write(block.data(), 300, 0);
    EXPECT_EQ(looper.FramesWriteable(0), writable - 300);
    looper.SetBufferSizes(256, 512);
    looper.Initialize();
    EXPECT_EQ(looper.FramesWriteable(0), 8192u);
}

// A handler may be given the signal looper in its constructor instead of joining it afterwards: an
// element, and bays built from XML (the thru bay, the noise gate bay, an element bay). Each joins the
// looper; the bays take its pass size and rate (128 frames and 48 kHz, not a bay's own 512 and
// 44.1 kHz) when it next drains its queue, and a thru bay so built passes the signal as it stands.
// Joining from the constructor ran the looper's bay initialisation on a handler not yet built, and
// crashed.
TEST(SignalGraph, HandlersGivenTheSignalLooperInTheirConstructorJoinItAndTakeItsFormat)
{
    GraphApp app;
    ZSignalLooper looper(&app);
    looper.SetDriverModel(std::make_shared<ZSignalDriver>());
    looper.SetBufferSizes(128, 512);
    looper.SetSampleRate(48000.0f);

    boost::shared_ptr<ZElement> element(new ZElement("x", ZFLOAT, &looper));
    EXPECT_EQ(element->Looper(), &looper);
    element->SetZFloat(0.25f, false, nullptr);
    looper.ProcessMessages();
    EXPECT_EQ(element->GetZFloat(), 0.25f);

    struct Case
    {
        const char* xml;
        std::function<ZSignalBay*(boost::shared_ptr<ZXMLElement>, ZLooper*)> make;
    };
    const std::vector<Case> cases = {
        {"<bay name=\"thru\" class=\"ZThruBayClass\" numchannels=\"2\"></bay>",
         [](auto xml, ZLooper* l) { return new ZThruBay(xml, l); }},
        {"<bay name=\"gate\" class=\"ZNoiseGateBayClass\" numchannels=\"1\"></bay>",
         [](auto xml, ZLooper* l) { return new ZNoiseGateBay(xml, l); }},
        {"<bay name=\"e\" class=\"ZElementBayClass\"><element name=\"g\" type=\"ZFLOAT\" floatvalue=\"0.5\" "
         "min=\"0\" max=\"1\"></element></bay>",
         [](auto xml, ZLooper* l) { return new ZElementBay(xml, l); }},
    };
    std::vector<boost::shared_ptr<ZSignalBay>> bays;
    for (const Case& c : cases)
    {
        boost::shared_ptr<ZSignalBay> bay(c.make(ReadXML(c.xml), &looper));
        EXPECT_EQ(bay->Looper(), &looper) << c.xml;
        looper.ProcessMessages();
        EXPECT_EQ(bay->MaxBuffer(), 128u) << c.xml;
        EXPECT_EQ(bay->SampleRate(), 48000.0f) << c.xml;
        bays.push_back(bay);
    }

    ZSignalBay* thru = bays[0].get();
    for (long c = 0; c < 2; c++)
        thru->Route(c, looper.InputBay(), c);
    for (long c = 0; c < 2; c++)
        looper.OutputBay()->Route(c, thru, c);
    looper.Initialize();
    std::vector<float> in(512), out(512);
    for (long c = 0; c < 2; c++)
    {
        for (long i = 0; i < 512; i++)
            in[size_t(i)] = Signal(c, i);
        looper.Write(in.data(), 512, c);
    }
    looper.ProcessMessages();
    ASSERT_EQ(looper.ProcessInputToOutput(512), 512u);
    for (long c = 0; c < 2; c++)
    {
        ASSERT_EQ(looper.Read(out.data(), 512, c), 512u);
        for (long i = 0; i < 512; i++)
            ASSERT_EQ(out[size_t(i)], Signal(c, i)) << "channel " << c << ", frame " << i;
    }
    looper.Stop();
    for (auto& bay : bays)
        bay->SetLooper(nullptr);
}
