// The equaliser bay inside a small network: control sources feed its band ports, the band elements
// sit in the network's group. Defaults, re-initialisation keeping the band values, the Q range on a
// type change, bypass and output gain, and the response through the whole bay.

#include "baylib/common/ZSignalLooper.h"
#include "marlo/common/ZParametricBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/marlo/common/eq_response.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace orvel;

namespace
{

// A bay whose control exports carry values the test sets, as the element bays of a real network do.
class ControlSource : public ZSignalBay
{
public:
    explicit ControlSource(long count) : ZSignalBay("controls"), mValues(size_t(count), 0.0f)
    {
        for (long i = 0; i < count; i++)
            AddExport(new ZSignalPort("control", kControlPort));
    }
    void Process(long long, unsigned long frames, long, long) override
    {
        for (long i = 0; i < CountControlExports(); i++)
        {
            ZSignalPort* port = GetControlExport(i);
            float* data = port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long k = 0; k < port->Buffer()->Count(); k++)
                data[k] = mValues[size_t(i)];
            port->SetReceivedFrames(frames);
        }
    }
    std::vector<float> mValues;
};

boost::shared_ptr<ZElement> Float(const char* format, long i, float min, float max)
{
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    boost::shared_ptr<ZElement> e(new ZElement(name, ZFLOAT, nullptr));
    e->SetRange(min, max, true);
    return e;
}

// network { controls -> eq }, the band elements in the network's group, in a host-driven looper.
class EqFixture : public testing::Test
{
protected:
    void Build(long bands, unsigned long block = 512)
    {
        mBands = bands;
        mNet.reset(new ZSignalBay("net"));
        for (long i = 0; i < bands; i++)
        {
            mNet->AddChildElement(Float("Freq%ld", i, 20.0f, 20000.0f));
            mNet->AddChildElement(Float("Gain%ld", i, -24.0f, 24.0f));
            mNet->AddChildElement(Float("Q%ld", i, 0.05f, 10.0f));
        }
        mNet->AddChildElement(Float("OutputGain", 0, -32.0f, 16.0f));
        mControls.reset(new ControlSource(3 * bands + 1));
        mEq.reset(new ZParametricBay("eq", bands, 2));
        mNet->AddBay(mControls);
        mNet->AddBay(mEq);
        for (long i = 0; i < bands; i++)
        {
            mEq->RouteFilterFreq(i, mControls.get(), 3 * i);
            mEq->RouteFilterGain(i, mControls.get(), 3 * i + 1);
            mEq->RouteFilterQ(i, mControls.get(), 3 * i + 2);
        }
        mEq->Route(mEq->GetControlImport(3 * bands)->Index(), mControls.get(), 3 * bands);
        mLooper.reset(new ZSignalLooper(&mApp));
        mLooper->SetDriverModel(std::make_shared<ZSignalDriver>());
        mLooper->SetBufferSizes(block, block);
        mLooper->SetSampleRate(48000.0f);
        for (long c = 0; c < 2; c++)
            mEq->RouteInputChannel(c, mLooper->InputBay(), c);
        for (long c = 0; c < 2; c++)
            mEq->RouteOutputChannel(c, mLooper->OutputBay(), c);
        mNet->SetLooper(mLooper.get());
        mLooper->Initialize();
    }
    void TearDown() override
    {
        if (mLooper)
        {
            mLooper->Stop();
            mNet->SetLooper(nullptr);
        }
    }
    boost::shared_ptr<ZElement> Find(const char* format, long i)
    {
        char name[32];
        std::snprintf(name, sizeof name, format, i);
        boost::shared_ptr<ZElement> e;
        mNet->Element()->GetElement(ZString(name), e);
        return e;
    }
    // Sets band i's controls and its type element.
    void SetBand(long i, long type, float freq, float gain, float q)
    {
        mControls->mValues[size_t(3 * i)] = freq;
        mControls->mValues[size_t(3 * i + 1)] = gain;
        mControls->mValues[size_t(3 * i + 2)] = q;
        mEq->FilterTypeElement(i)->SetDiscrete(type, false, nullptr);
        mLooper->ProcessMessages();
    }
    // One host block of n frames through the looper, channel 0 and 1 alike.
    void Block(float* data, long n)
    {
        for (long c = 0; c < 2; c++)
            mLooper->Write(data, static_cast<unsigned long>(n), c);
        mLooper->ProcessMessages();
        if (mLooper->FramesReadable(0) < static_cast<unsigned long>(n))
            mLooper->ProcessInputToOutput(static_cast<unsigned long>(n));
        std::vector<float> right(static_cast<size_t>(n));
        mLooper->Read(data, static_cast<unsigned long>(n), 0);
        mLooper->Read(right.data(), static_cast<unsigned long>(n), 1);
    }

    tessel_test::TestPlugin mApp;
    long mBands = 0;
    boost::shared_ptr<ZSignalBay> mNet;
    boost::shared_ptr<ControlSource> mControls;
    boost::shared_ptr<ZParametricBay> mEq;
    std::unique_ptr<ZSignalLooper> mLooper;
};

} // namespace

TEST_F(EqFixture, WritesLogEvenDefaultsWhenFirstInitialized)
{
    Build(5);
    const float kExpected[] = {63.25f, 200.0f, 632.46f, 2000.0f, 6324.55f};
    for (long i = 0; i < 5; i++)
    {
        EXPECT_NEAR(Find("Freq%ld", i)->GetZFloat(), kExpected[i], 0.01f);
        EXPECT_EQ(Find("Q%ld", i)->GetZFloat(), 2.0f);
        EXPECT_EQ(Find("Gain%ld", i)->GetZFloat(), 0.0f);
        EXPECT_EQ(mEq->FilterTypeElement(i)->GetDiscrete(), 1);
        EXPECT_EQ(mEq->FilterBypassElement(i)->GetDiscrete(), 0);
    }
}

TEST_F(EqFixture, ReinitialisationKeepsBandValuesAndClearsOnlyFilterState)
{
    Build(2);
    Find("Freq%ld", 0)->SetZFloat(440.0f, false, nullptr);
    Find("Gain%ld", 1)->SetZFloat(-6.0f, false, nullptr);
    SetBand(1, 3, 5000.0f, -6.0f, 1.0f);
    mEq->FilterBypassElement(0)->SetDiscrete(1, false, nullptr);
    std::vector<float> data(512, 0.5f);
    Block(data.data(), 512);
    // What resume, a new block size or a new rate do to the graph.
    mLooper->SetExternalBufferSize(1024);
    mLooper->Initialize();
    mLooper->ProcessMessages();
    EXPECT_EQ(Find("Freq%ld", 0)->GetZFloat(), 440.0f);
    EXPECT_EQ(Find("Gain%ld", 1)->GetZFloat(), -6.0f);
    EXPECT_EQ(mEq->FilterTypeElement(1)->GetDiscrete(), 3);
    EXPECT_EQ(mEq->FilterBypassElement(0)->GetDiscrete(), 1);
    EXPECT_EQ(mEq->Filter(0, 1)->Type(), ZParametricFilter::kHighShelf);
    // An explicit request still writes the defaults.
    mEq->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    EXPECT_EQ(mEq->FilterTypeElement(1)->GetDiscrete(), 1);
    EXPECT_NEAR(Find("Freq%ld", 0)->GetZFloat(), 200.0f, 0.01f);
}

TEST_F(EqFixture, ATypeChangeKeepsQAtItsPlaceInTheNewRange)
{
    Build(1);
    auto q = Find("Q%ld", 0);
    mEq->FilterTypeElement(0)->SetDiscrete(2, false, nullptr);
    mLooper->ProcessMessages();
    EXPECT_FLOAT_EQ(q->Max(), 2.0f);
    q->SetZFloat(1.0f, true, nullptr);
    mEq->FilterTypeElement(0)->SetDiscrete(1, false, nullptr);
    mLooper->ProcessMessages();
    EXPECT_FLOAT_EQ(q->Max(), 10.0f);
    EXPECT_NEAR(q->GetZFloat(), 4.897f, 0.001f);
    mEq->FilterTypeElement(0)->SetDiscrete(4, false, nullptr);
    mLooper->ProcessMessages();
    EXPECT_FLOAT_EQ(q->Max(), 10.0f);
    EXPECT_NEAR(q->GetZFloat(), 4.897f, 0.001f);
}

TEST_F(EqFixture, FourBandsMatchTheProductOfTheirAnalyticResponses)
{
    Build(4);
    struct
    {
        long type;
        float freq, gain, q;
    } kBands[] = {{2, 120.0f, 6.0f, 1.0f},
                  {1, 1000.0f, -9.0f, 3.0f},
                  {1, 4000.0f, 12.0f, 1.0f},
                  {5, 40.0f, 0.0f, 0.7f}};
    for (long i = 0; i < 4; i++)
        SetBand(i, kBands[i].type, kBands[i].freq, kBands[i].gain, kBands[i].q);
    for (double f : {60.0, 300.0, 1000.0, 2500.0, 4000.0, 12000.0})
    {
        const double probe = marlo_test::BinFrequency(48000.0, f, 16384);
        double analytic = 0.0;
        for (auto& b : kBands)
            analytic += marlo_test::AnalyticDb(int(b.type), 48000.0, b.freq, b.q, b.gain, probe);
        const double measured = marlo_test::MeasuredDb(
            48000.0, probe, 32768, 16384, [&](float* data, long n) { Block(data, n); }, 512);
        EXPECT_NEAR(measured, analytic, 0.1) << probe;
    }
}

TEST_F(EqFixture, BypassedBandsPassWithOnlyTheOutputGainRamp)
{
    Build(2);
    SetBand(0, 1, 1000.0f, 12.0f, 1.0f);
    SetBand(1, 3, 3000.0f, 12.0f, 1.0f);
    for (long i = 0; i < 2; i++)
        mEq->FilterBypassElement(i)->SetDiscrete(1, false, nullptr);
    mControls->mValues[6] = 16.0f;
    std::vector<float> data(512, 1.0f);
    // The first pass is at the output's +16 dB (10^(16/20) = 6.3096) from its first frame.
    Block(data.data(), 512);
    EXPECT_NEAR(data[0], 6.3096f, 1e-3);
    EXPECT_NEAR(data[511], 6.3096f, 1e-3);
    EXPECT_NEAR(mEq->LastOutputGain(), 6.3096f, 1e-3);
    // A change ramps over the next pass: from 6.3096 at its first frame to 1 (0 dB) at its last.
    mControls->mValues[6] = 0.0f;
    std::fill(data.begin(), data.end(), 1.0f);
    Block(data.data(), 512);
    EXPECT_NEAR(data[0], 6.3096f, 1e-3);
    EXPECT_NEAR(data[256], (6.3096f + 1.0f) / 2.0f, 0.02f);
    EXPECT_NEAR(data[511], 1.0f, 1e-3);
    std::fill(data.begin(), data.end(), 1.0f);
    Block(data.data(), 512);
    EXPECT_FLOAT_EQ(data[0], 1.0f);
}

// After a reset the bay gives what a fresh bay gives, bit for bit: the filter states and the settings
// of the audio before (other band gains, another output gain, still ramping) leave no trace, and the
// first pass is at the settings its controls deliver (as a fresh bay's is).
TEST_F(EqFixture, AfterAResetTheOutputIsAFreshBaysFromTheFirstFrame)
{
    std::vector<float> signal(4 * 512);
    for (size_t i = 0; i < signal.size(); i++)
        signal[i] = 0.4f * float(std::sin(0.05 * double(i)) + std::sin(0.9 * double(i)));
    auto settings = [&](float gain)
    {
        SetBand(0, 1, 1000.0f, gain, 1.0f);
        SetBand(1, 3, 6000.0f, -gain, 0.7f);
        mControls->mValues[6] = gain / 2.0f;
    };
    auto run = [&]
    {
        std::vector<float> out = signal;
        for (size_t start = 0; start < out.size(); start += 512)
            Block(out.data() + start, 512);
        return out;
    };
    Build(2);
    settings(12.0f);
    const std::vector<float> fresh = run();
    // Other audio at other settings, the last pass stopped while its ramps are under way.
    settings(-9.0f);
    run();
    std::vector<float> loud(512, 0.9f);
    settings(12.0f);
    Block(loud.data(), 512);
    settings(3.0f);
    mEq->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
    settings(12.0f);
    const std::vector<float> again = run();
    for (size_t i = 0; i < fresh.size(); i++)
        ASSERT_EQ(again[i], fresh[i]) << "frame " << i;
}

TEST_F(EqFixture, WithoutBandsBothChannelsPassWithOnlyTheOutputGain)
{
    Build(0);
    // Two different channels through the looper; with the output at 0 dB every sample comes back as
    // it went in, then a step to +16 dB ramps both channels from 1 to about 6.3096 (10^(16/20)).
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; c++)
    {
        in[c].resize(512);
        out[c].resize(512);
        for (size_t i = 0; i < 512; i++)
            in[c][i] = c == 0 ? float(i) / 512.0f : -0.25f - float(i % 7) / 8.0f;
    }
    auto block = [&]() {
        for (long c = 0; c < 2; c++)
            mLooper->Write(in[c].data(), 512, c);
        mLooper->ProcessMessages();
        mLooper->ProcessInputToOutput(512);
        for (long c = 0; c < 2; c++)
            ASSERT_EQ(mLooper->Read(out[c].data(), 512, c), 512u);
    };
    block();
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    mControls->mValues[0] = 16.0f;
    block();
    for (int c = 0; c < 2; c++)
    {
        EXPECT_NEAR(out[c][0], in[c][0], 0.02f) << c;
        EXPECT_NEAR(out[c][511], in[c][511] * 6.3096f, 1e-3f * 6.3096f) << c;
    }
}

TEST(ZParametricBay, ReadsAndWritesItsXMLAndRefusesNegativeCounts)
{
    tessel_test::TestPlugin app;
    RegisterParametricBay(app.ClassRegistry());
    const std::string text =
        "<bay name=\"eq\" class=\"ZParametricBayClass\" numfilters=\"3\" numchannels=\"2\"></bay>";
    ZXMLDocument doc(text.data(), int(text.size()));
    auto object = app.ClassRegistry()->ClassInstance("ZParametricBayClass", doc.GetChildElement(0));
    auto bay = boost::dynamic_pointer_cast<ZParametricBay>(object);
    ASSERT_TRUE(bay);
    EXPECT_EQ(bay->NumFilters(), 3);
    EXPECT_EQ(bay->CountControlImports(), 10);
    EXPECT_EQ(std::string(bay->GetControlImport(9)->Name()), "OutputGain");
    auto header = bay->ExtractHeader();
    EXPECT_STREQ(header->GetValue("class"), "ZParametricBayClass");
    EXPECT_EQ(header->GetInt32("numfilters"), 3);
    const std::string bad = "<bay name=\"eq\" class=\"ZParametricBayClass\" numchannels=\"2\"></bay>";
    ZXMLDocument badDoc(bad.data(), int(bad.size()));
    EXPECT_THROW(ZParametricBay(badDoc.GetChildElement(0), &app), ZException);
    // The band types and bypasses travel in the bay's XML.
    bay->FilterTypeElement(2)->SetDiscrete(3, true, nullptr);
    bay->FilterBypassElement(1)->SetDiscrete(1, true, nullptr);
    auto saved = bay->Extract();
    ZParametricBay fresh(doc.GetChildElement(0), &app);
    fresh.Load(saved);
    EXPECT_EQ(fresh.FilterTypeElement(2)->GetDiscrete(), 3);
    EXPECT_EQ(fresh.FilterBypassElement(1)->GetDiscrete(), 1);
    EXPECT_EQ(fresh.FilterTypeElement(0)->GetDiscrete(), 0);
    // A copy has its own ports and fresh elements.
    std::unique_ptr<ZBay> copy(bay->CloneBay());
    auto* eq = static_cast<ZParametricBay*>(copy.get());
    EXPECT_NE(eq->GetControlImport(9), bay->GetControlImport(9));
    EXPECT_NE(eq->FilterTypeElement(0), bay->FilterTypeElement(0));
}
