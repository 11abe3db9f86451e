// Signal ports, the signal bay's activation and format messages, the pull-model pass (each bay once
// per pass, buffers lent by pointer, the smallest audio count limiting a bay), the route cross-fade,
// the consumer limit, presets, and the boundary FIFOs.

#include "baylib/common/ZCounterClock.h"
#include "baylib/common/ZInputBay.h"
#include "baylib/common/ZSignalBay.h"
#include "baylib_test_support.h"
#include "tessel/core/ZException.h"
#include "tessel/elements/ZFifoBuffer.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace orvel;
using baylib_test::ReadXML;

namespace
{

// A leaf with audio imports and exports that counts its passes, writes `mValue` (or copies its
// first import when it has one, plus `mValue`) and produces the frames it is given, or a fixed
// number when `mProduce` is set.
class CountingBay : public ZSignalBay
{
public:
    CountingBay(const char* name, long imports, long exports, float value = 0.0f)
        : ZSignalBay(name), mValue(value)
    {
        for (long i = 0; i < imports; i++)
            AddImport(new ZSignalPort("in", kAudioPort));
        for (long e = 0; e < exports; e++)
            AddExport(new ZSignalPort("out", kAudioPort));
    }
    long ChannelCount() const override { return CountAudioImports(); }
    void Process(long long position, unsigned long frames, long, long) override
    {
        mPasses++;
        mLastFrames = frames;
        mLastPosition = position;
        for (long e = 0; e < CountAudioExports(); e++)
        {
            float* out = GetAudioExport(e)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            const float* in =
                CountAudioImports() > 0
                    ? GetAudioImport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()
                    : nullptr;
            for (unsigned long i = 0; i < frames; i++)
                out[i] = (in ? in[i] : 0.0f) + mValue;
            GetAudioExport(e)->SetReceivedFrames(mProduce ? mProduce : frames);
        }
    }
    float mValue;
    unsigned long mProduce = 0;
    int mPasses = 0;
    unsigned long mLastFrames = 0;
    long long mLastPosition = 0;
};

// Activates `sink` as the root of its network and gives every bay its port buffers.
void Start(CountingBay& sink, std::initializer_list<CountingBay*> others)
{
    for (CountingBay* bay : others)
        bay->Initialize();
    sink.SetRoot(true);
    sink.Activate();
    sink.Initialize();
}

void Pass(CountingBay& sink, unsigned long frames)
{
    sink.SetFrameCount(frames);
    sink.MakeRequests();
    sink.ProcessRequests();
}

} // namespace

TEST(ZSignalPort, StartsSilentAndFallsBackToItsOwnBuffer)
{
    CountingBay home("home", 1, 1);
    ZSignalPort* in = home.GetSignalImport(0);
    EXPECT_EQ(in->State(), kRouteDefault);
    EXPECT_EQ(in->RampLevel(), 0.0f);
    EXPECT_EQ(in->Buffer(), nullptr);
    home.Initialize();
    ASSERT_NE(in->Buffer(), nullptr);
    EXPECT_EQ(in->Buffer()->Count(), 512u);
    EXPECT_STREQ(in->Buffer()->Name(), "ZBuffer");
    in->SetState(kRouteSteady);
    EXPECT_EQ(in->RampLevel(), 1.0f);
    in->SetState(kRouteFadingOut);
    EXPECT_EQ(in->RampLevel(), 1.0f);

    ZSignalPort* out = home.GetSignalExport(0);
    in->SetBuffer(out->Buffer());
    in->RouteRemoved(nullptr, nullptr, 0);
    EXPECT_EQ(in->Buffer(), in->OwnBuffer());
    ZBuffer* kept = out->Buffer();
    out->RouteRemoved(nullptr, nullptr, 0);
    EXPECT_EQ(out->Buffer(), kept);

    std::unique_ptr<ZPort> clone(in->Clone());
    EXPECT_EQ(static_cast<ZSignalPort*>(clone.get())->Buffer(), nullptr);
    EXPECT_EQ(clone->PortType(), kAudioPort);
}

TEST(ZSignalBay, ActivationFollowsRoutesFromTheSink)
{
    CountingBay src("src", 0, 1), mid("mid", 1, 1), sink("sink", 1, 0);
    mid.Route(0, &src, 0);
    sink.Route(0, &mid, 0);
    EXPECT_FALSE(mid.IsActive());
    Start(sink, {&src, &mid});
    EXPECT_TRUE(mid.IsActive());
    EXPECT_TRUE(src.IsActive());
    EXPECT_EQ(mid.Root(), &sink);

    sink.Unroute(0, &mid, 0);
    EXPECT_FALSE(mid.IsActive());
    EXPECT_FALSE(src.IsActive());
    sink.Route(0, &mid, 0);
    EXPECT_TRUE(src.IsActive());
    EXPECT_EQ(src.ActiveRouteCount(), 1);
}

TEST(ZSignalBay, ABayProcessesOncePerPassAndLendsOneBufferToAllConsumers)
{
    CountingBay src("src", 0, 1, 0.5f), left("left", 1, 1, 1.0f), right("right", 1, 1, 2.0f),
        sink("sink", 2, 0);
    left.Route(0, &src, 0);
    right.Route(0, &src, 0);
    sink.Route(0, &left, 0);
    sink.Route(1, &right, 0);
    Start(sink, {&src, &left, &right});
    EXPECT_EQ(src.ActiveRouteCount(), 2);

    Pass(sink, 256);
    EXPECT_EQ(src.mPasses, 1);
    EXPECT_EQ(left.mPasses, 1);
    EXPECT_EQ(left.GetSignalImport(0)->Buffer(), src.GetSignalExport(0)->Buffer());
    EXPECT_EQ(right.GetSignalImport(0)->Buffer(), src.GetSignalExport(0)->Buffer());
    EXPECT_EQ(sink.GetSignalImport(1)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[255],
              2.5f);
    EXPECT_EQ(sink.mLastFrames, 256u);
    for (CountingBay* bay : {&src, &left, &right, &sink})
    {
        EXPECT_EQ(bay->RequestCount(), 0);
        EXPECT_EQ(bay->LastBuffer(), 0u);
    }
}

// A bay's pass figures include the bays it pulled; a bay that declares its pass brief reads no clock and
// shows 0, while its time still counts in its consumer's figure. Each source sleeps 3 ms in Process.
TEST(ZSignalBay, PassTimesIncludeThePulledBaysAndABriefBayReadsNoClock)
{
    class SleepingBay : public CountingBay
    {
    public:
        SleepingBay(const char* name, bool brief) : CountingBay(name, 0, 1) { SetBriefPass(brief); }
        void Process(long long position, unsigned long frames, long first, long last) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            CountingBay::Process(position, frames, first, last);
        }
    };
    SleepingBay timed("timed", false), brief("brief", true);
    CountingBay sink("sink", 2, 0);
    sink.Route(0, &timed, 0);
    sink.Route(1, &brief, 0);
    Start(sink, {&timed, &brief});
    Pass(sink, 64);
    ASSERT_EQ(brief.mPasses, 1);
    EXPECT_GE(timed.TotalDuration(), 3000u);
    EXPECT_LT(timed.TotalDuration(), 1000000u);
    EXPECT_EQ(brief.TotalDuration(), 0u);
    EXPECT_GE(sink.TotalDuration(), 6000u);
    EXPECT_LT(sink.TotalDuration(), 1000000u);
}

TEST(ZSignalBay, TheSmallestAudioCountLimitsTheBlock)
{
    CountingBay a("a", 0, 1), b("b", 0, 1), sink("sink", 2, 0);
    b.mProduce = 100;
    sink.Route(0, &a, 0);
    sink.Route(1, &b, 0);
    Start(sink, {&a, &b});
    Pass(sink, 256);
    EXPECT_EQ(sink.mLastFrames, 100u);

    CountingBay c("c", 0, 1), half("half", 2, 0);
    half.Route(0, &c, 0);
    Start(half, {&c});
    Pass(half, 256);
    EXPECT_EQ(half.mLastFrames, 0u);
}

TEST(ZSignalBay, PositionsFollowTheConsumerLessTheOffset)
{
    CountingBay src("src", 0, 1), sink("sink", 1, 0);
    sink.Route(0, &src, 0);
    Start(sink, {&src});
    src.SetPosition(1000, false);
    sink.SetPosition(5000, false);
    Pass(sink, 256);
    EXPECT_EQ(src.mLastPosition, 1000);
    sink.SetPosition(5256, false);
    Pass(sink, 256);
    EXPECT_EQ(src.Position(), 1256);
    EXPECT_EQ(src.Duration(512), 11609);
    EXPECT_EQ(src.Duration(0), 0);
}

TEST(ZSignalBay, RouteCrossFadeCompletesAfterOneRamp)
{
    CountingBay a("a", 0, 1, 1.0f), b("b", 0, 1, 1.0f), sink("sink", 1, 0);
    sink.Route(0, &a, 0);
    Start(sink, {&a, &b});
    ZSignalPort* in = sink.GetSignalImport(0);
    in->SetState(kRouteSteady);
    Pass(sink, 512);

    // Fading out with a new route pending: one buffer fades out, the next step switches to the
    // new route in silence, and the step after fades it in and is steady.
    in->SetRouteBayRequest(&b);
    in->SetRoutePortRequest(0);
    in->SetState(kRouteFadingOut);
    sink.ProcessRoutes(in);
    const float* samples = in->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    EXPECT_FLOAT_EQ(samples[0], 1.0f);
    EXPECT_NEAR(samples[511], 0.0f, 1e-5f);
    EXPECT_EQ(in->State(), kRouteFadingOut);

    Pass(sink, 512);
    sink.ProcessRoutes(in);
    EXPECT_EQ(in->State(), kRouteFadingIn);
    EXPECT_TRUE(sink.HasRoute(0, &b, 0));
    EXPECT_FALSE(sink.HasRoute(0, &a, 0));
    EXPECT_EQ(in->Buffer()->MaxAbs(), 0.0f);

    Pass(sink, 512);
    sink.ProcessRoutes(in);
    EXPECT_EQ(in->State(), kRouteSteady);
    EXPECT_EQ(in->RampLevel(), 1.0f);
    samples = in->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    EXPECT_NEAR(samples[0], 0.0f, 1e-5f);
    EXPECT_NEAR(samples[511], 1.0f, 1e-5f);

    // Fading out with nothing pending ends silent and unrouted.
    in->SetState(kRouteFadingOut);
    sink.ProcessRoutes(in);
    Pass(sink, 512);
    sink.ProcessRoutes(in);
    EXPECT_EQ(in->State(), kRouteDefault);
    EXPECT_EQ(sink.CountAbove(0), 0);
    EXPECT_EQ(in->Buffer(), in->OwnBuffer());
    EXPECT_EQ(in->Buffer()->MaxAbs(), 0.0f);
}

TEST(ZSignalBay, RefusesMoreConsumersThanAPassServes)
{
    CountingBay src("src", 0, 1);
    std::vector<std::unique_ptr<CountingBay>> consumers;
    for (long i = 0; i < ZSignalBay::kMaxRequests; i++)
    {
        consumers.emplace_back(new CountingBay("c", 1, 0));
        consumers.back()->Route(0, &src, 0);
    }
    CountingBay extra("extra", 1, 0);
    EXPECT_THROW(extra.Route(0, &src, 0), ZException);
    EXPECT_EQ(src.CountBelow(), ZSignalBay::kMaxRequests);
    EXPECT_EQ(extra.CountAbove(0), 0);
}

TEST(ZSignalBay, FormatMessagesReachTheBayAndItsChildren)
{
    ZSignalBay box("box");
    auto child = boost::shared_ptr<CountingBay>(new CountingBay("c", 1, 1));
    box.AddBay(child);
    box.Initialize();
    boost::shared_ptr<ZMessage> rate(new ZMessage(ZSAMPLERATECHANGED));
    rate->AddObject("rate", 48000.0f);
    box.HandleZMessage(rate);
    EXPECT_EQ(child->SampleRate(), 48000.0f);
    boost::shared_ptr<ZMessage> maxbuf(new ZMessage(ZMAXBUFFERCHANGED));
    maxbuf->AddObject("maxbuf", 256ul);
    box.HandleZMessage(maxbuf);
    EXPECT_EQ(child->MaxBuffer(), 256u);
    EXPECT_EQ(child->GetSignalImport(0)->Buffer()->Count(), 256u);
    EXPECT_THROW(CountingBay("leaf", 0, 0).SetChannelCount(2), ZException);
}

namespace
{

class PresetBay : public ZSignalBay
{
public:
    using ZSignalBay::ZSignalBay;
    void PresetSet(boost::shared_ptr<ZXMLElement> preset) override
    {
        mSet.push_back(preset->GetValue("name"));
    }
    void PresetsLoaded(boost::shared_ptr<ZXMLElement>) override { mSet.push_back("loaded"); }
    std::vector<std::string> mSet;
};

} // namespace

TEST(ZSignalBay, PresetsListAllButTheCurrentOneWhichIsApplied)
{
    PresetBay bay("p");
    auto presets = ReadXML("<presets><preset name=\"A\"></preset><preset name=\"current\"></preset>"
                           "<other></other><preset name=\"B\"></preset></presets>");
    bay.LoadPresets(presets);
    EXPECT_EQ(bay.CountPresets(), 2);
    EXPECT_EQ(bay.mSet, (std::vector<std::string>{"current", "loaded"}));
    bay.SelectPreset(1);
    EXPECT_EQ(bay.mSet.back(), "B");
    EXPECT_THROW(bay.SelectPreset(2), ZException);
    bay.LoadPresets(presets);
    EXPECT_EQ(bay.CountPresets(), 4);
    auto saved = bay.SavePreset("Bright");
    EXPECT_TRUE(saved->IsName("preset"));
    EXPECT_STREQ(saved->GetValue("name"), "Bright");
    EXPECT_EQ(saved->NumChildElements(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Boundary FIFOs

// The pass's clock keeps the steady clock's pace, before and after it has measured the processor's
// counter (a tenth of a second after loading): across 300 ms of sleep its reading lies between the
// steady clock's inner and outer brackets of the two reads, give or take 1%.
TEST(ZSignalBay, TheMicrosecondClockKeepsTheSteadyClocksPace)
{
    using namespace std::chrono;
    auto us = [](steady_clock::duration d) { return double(duration_cast<microseconds>(d).count()); };
    for (int round = 0; round < 2; round++)
    {
        const auto before0 = steady_clock::now();
        const unsigned long long clock0 = ZSignalBay::Microseconds();
        const auto after0 = steady_clock::now();
        std::this_thread::sleep_for(milliseconds(300));
        const auto before1 = steady_clock::now();
        const unsigned long long clock1 = ZSignalBay::Microseconds();
        const auto after1 = steady_clock::now();
        ASSERT_GE(clock1, clock0);
        const double measured = double(clock1 - clock0);
        EXPECT_GE(measured, 0.99 * us(before1 - after0) - 2.0) << "round " << round;
        EXPECT_LE(measured, 1.01 * us(after1 - before0) + 2.0) << "round " << round;
    }
}

// The counter's rate comes only from readings placed tightly on the steady clock: a reading whose
// bracket a preemption widened is refused, not taken at one of its ends (which put the clock 1-3 % off
// on a loaded machine). Hand-computed: 200000 ticks between bracket middles 5 and 100005 us -> 0.5 us/tick.
TEST(ZSignalBay, TheCounterClocksRateComesOnlyFromTightReadings)
{
    const ZCounterReading start{1000, 0, 10};
    struct Case
    {
        ZCounterReading start, now;
        double rate;
    } cases[] = {
        {start, {201000, 100000, 100010}, 0.5},
        {start, {401000, 100000, 100010}, 0.25},
        {{1000, 0, 3000}, {201000, 100000, 100010}, 0.0},     // the start's read was preempted for 3 ms
        {start, {201000, 100000, 102000}, 0.0},               // and now the late one's
        {start, {101000, 50000, 50010}, 0.0},                 // not yet a tenth of a second apart
        {start, {1000, 100000, 100010}, 0.0},                 // the counter did not go forward
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ZCounterRate(c.start, c.now, 100000), c.rate)
            << "start bracket " << c.start.before << ".." << c.start.after << ", now " << c.now.before << ".."
            << c.now.after;
}

// Lent samples stand in for the FIFO's for as long as they are lent: the consumers borrow them where they
// lie, the FIFO keeps its frames for the first pass after the lending ends.
TEST(ZInputBay, LentSamplesReachTheConsumersWhileTheFifoKeepsItsFrames)
{
    ZInputBay input("input", 2);
    input.InitializeFifoBuffers(16);
    CountingBay sink("sink", 2, 0);
    sink.Route(0, &input, 0);
    sink.Route(1, &input, 1);
    input.Initialize();
    sink.SetRoot(true);
    sink.Activate();
    sink.Initialize();
    const float queued[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (long c = 0; c < 2; c++)
        ASSERT_EQ(input.Fifo(c)->Write(queued[c], 4), 4u);
    float lent[2][4] = {{10, 11, 12, 13}, {20, 21, 22, 23}};
    for (long c = 0; c < 2; c++)
        input.Lend(c, lent[c], 4);
    input.Lend(2, lent[0], 4); // no such channel: ignored
    Pass(sink, 4);
    for (long c = 0; c < 2; c++)
    {
        const ZBuffer* seen = sink.GetSignalImport(c)->Buffer();
        EXPECT_EQ(seen->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), lent[c]) << "channel " << c;
        EXPECT_EQ(sink.GetSignalImport(c)->ReceivedFrames(), 4u);
        EXPECT_EQ(input.Fifo(c)->FramesReadable(), 4u) << "channel " << c;
    }
    input.EndLending();
    Pass(sink, 4);
    for (long c = 0; c < 2; c++)
    {
        const float* seen = sink.GetSignalImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        EXPECT_NE(seen, lent[c]);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(seen[i], queued[c][i]) << "channel " << c << " frame " << i;
        EXPECT_EQ(input.Fifo(c)->FramesReadable(), 0u);
    }
}

// While the output bay lends its FIFOs' storage, the export feeding each import writes its frames
// straight into it and the pass counts them as written; the lending ends with that pass, so a second
// pass writes the export's own buffer again and goes through the FIFO by copy. One export feeding both
// imports is lent to the first channel only, and the second channel copies from there.
TEST(ZOutputBay, LentFifoStorageTakesThePassInPlaceForOnePass)
{
    auto run = [](ZOutputBay& out) {
        out.SetFrameCount(4);
        out.MakeRequests();
        out.ProcessRequests();
    };
    auto readable = [](ZOutputBay& out, long c) { return out.Fifo(c)->FramesReadable(); };
    {
        CountingBay left("left", 0, 1, 0.5f), right("right", 0, 1, 0.25f);
        ZOutputBay out("output", 2);
        out.InitializeFifoBuffers(16);
        out.Route(0, &left, 0);
        out.Route(1, &right, 0);
        left.Initialize();
        right.Initialize();
        out.Initialize();
        out.LendFifos(4);
        ASSERT_TRUE(left.GetSignalExport(0)->OwnBuffer()->IsLent());
        float* region = left.GetSignalExport(0)->OwnBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        run(out);
        EXPECT_EQ(out.ReceivedFrames(), 4u);
        EXPECT_FALSE(left.GetSignalExport(0)->OwnBuffer()->IsLent());
        EXPECT_FALSE(right.GetSignalExport(0)->OwnBuffer()->IsLent());
        EXPECT_EQ(region[3], 0.5f); // written in place
        out.EndLending();
        run(out); // no lending: copied
        float got[8] = {};
        for (long c = 0; c < 2; c++)
        {
            ASSERT_EQ(readable(out, c), 8u) << "channel " << c;
            ASSERT_EQ(out.Fifo(c)->Read(got, 8), 8u);
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(got[i], c == 0 ? 0.5f : 0.25f) << "channel " << c << " frame " << i;
        }
    }
    {
        CountingBay mono("mono", 0, 1, 0.75f);
        ZOutputBay out("output", 2);
        out.InitializeFifoBuffers(16);
        out.Route(0, &mono, 0);
        out.Route(1, &mono, 0);
        mono.Initialize();
        out.Initialize();
        out.LendFifos(4);
        run(out);
        out.EndLending();
        EXPECT_FALSE(mono.GetSignalExport(0)->OwnBuffer()->IsLent());
        float got[4] = {};
        for (long c = 0; c < 2; c++)
        {
            ASSERT_EQ(out.Fifo(c)->Read(got, 4), 4u) << "channel " << c;
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(got[i], 0.75f) << "channel " << c << " frame " << i;
        }
    }
}

TEST(ZRingBuffer, FillsToItsSizeAndWrapsInTwoRegions)
{
    ZRingBuffer ring(16);
    char data[20] = "abcdefghijklmnopqrs";
    EXPECT_EQ(ring.Write(data, 20), 16);
    EXPECT_EQ(ring.GetReadAvailable(), 16);
    EXPECT_EQ(ring.GetWriteAvailable(), 0);
    EXPECT_EQ(ring.Write(data, 1), 0);
    char out[20] = {};
    EXPECT_EQ(ring.Read(out, 12), 12);
    EXPECT_EQ(ring.Read(out, 4), 4);
    EXPECT_EQ(ring.Write("12345678", 8), 8);
    EXPECT_EQ(ring.Read(out, 8), 8);
    EXPECT_EQ(std::string(out, 8), "12345678");
    // From byte 8 of the 16, twelve bytes go in two regions and come back whole.
    EXPECT_EQ(ring.Write("ABCDEFGHIJKL", 12), 12);
    EXPECT_EQ(ring.Read(out, 20), 12);
    EXPECT_EQ(std::string(out, 12), "ABCDEFGHIJKL");
    // A negative count moves nothing either way (it used to run the index backwards, so that an empty
    // ring claimed more bytes than it holds).
    EXPECT_EQ(ring.Write(data, -4), 0);
    EXPECT_EQ(ring.GetReadAvailable(), 0);
    EXPECT_EQ(ring.Read(out, -4), 0);
    EXPECT_EQ(ring.GetWriteAvailable(), 16);
    EXPECT_THROW(ZRingBuffer(24), ZException);
    ZRingBuffer empty(0);
    EXPECT_EQ(empty.Write(data, 4), 0);
}

// Reads of a kilobyte and more take another copy than short ones: each byte comes back once, in
// order, in one piece and across the end, and the bytes beyond the read are not touched.
TEST(ZRingBuffer, LongReadsComeBackWholeInOneOrTwoPieces)
{
    std::vector<char> in(4096), out(4100);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = char((i * 7 + 3) & 0xff);
    struct Case
    {
        long skip; // bytes written and read first, to place the read
        long count;
    };
    // 3000 from byte 0 (one piece); 3000 from byte 2000 (2096 + 904); 4096 from 1 (4095 + 1); 1024 from
    // 3072 (exactly to the end).
    for (const Case& c : {Case{0, 3000}, Case{2000, 3000}, Case{1, 4096}, Case{3072, 1024}})
    {
        ZRingBuffer fresh(4096);
        std::vector<char> skipped(size_t(c.skip) + 1);
        ASSERT_EQ(fresh.Write(in.data(), c.skip), c.skip);
        ASSERT_EQ(fresh.Read(skipped.data(), c.skip), c.skip);
        ASSERT_EQ(fresh.Write(in.data(), c.count), c.count);
        std::fill(out.begin(), out.end(), char(0x5a));
        ASSERT_EQ(fresh.Read(out.data(), c.count + 4), c.count) << c.skip;
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + c.count, out.begin())) << c.skip << "+" << c.count;
        EXPECT_EQ(out[size_t(c.count)], char(0x5a)) << c.skip << "+" << c.count;
        EXPECT_EQ(fresh.GetReadAvailable(), 0);
    }
}

TEST(ZFifoBuffer, MovesWholeFramesAndRefusesShortBufferTransfers)
{
    ZFifoBuffer fifo(256);
    EXPECT_EQ(fifo.FramesWriteable(), 256u);
    ZBuffer buffer(256, "b");
    buffer.Zero();
    EXPECT_EQ(fifo.Write(buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), 255), 255u);
    try
    {
        fifo.Read(&buffer, 256);
        FAIL();
    }
    catch (const ZException& x)
    {
        EXPECT_TRUE(x.Message().IsEqual("Write first"));
    }
    EXPECT_EQ(fifo.FramesReadable(), 255u);
    EXPECT_THROW(fifo.Write(&buffer, 2), ZException);
    EXPECT_EQ(fifo.Write(&buffer, 0), 0u);
    EXPECT_THROW(ZFifoBuffer(3), ZException);
}

TEST(ZFifoBuffer, ReadAddingAddsEachFrameInPlaceAcrossTheEnd)
{
    ZFifoBuffer fifo(8);
    const float first[6] = {1, 2, 3, 4, 5, 6};
    const float second[5] = {10, 20, 30, 40, 50};
    ASSERT_EQ(fifo.Write(first, 6), 6u);
    float skipped[6];
    ASSERT_EQ(fifo.Read(skipped, 6), 6u);
    // From frame 6 of the 8, five frames lie in two pieces: 6, 7 and 0, 1, 2.
    ASSERT_EQ(fifo.Write(second, 5), 5u);
    float out[7] = {0.5f, 0.25f, -1, 100, 0, 7, 7};
    EXPECT_EQ(fifo.ReadAdding(out, 7), 5u);
    const float expected[7] = {10.5f, 20.25f, 29, 140, 50, 7, 7};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(fifo.FramesReadable(), 0u);
    EXPECT_EQ(fifo.ReadAdding(out, 3), 0u);
    EXPECT_EQ(out[0], 10.5f);
    // The writer's region: the next frames in one piece, null when they wrap or do not fit.
    ASSERT_EQ(fifo.Write(first, 1), 1u);
    EXPECT_NE(fifo.WritableRegion(4), nullptr);
    EXPECT_EQ(fifo.WritableRegion(6), nullptr);
    EXPECT_EQ(fifo.WritableRegion(8), nullptr);
    EXPECT_EQ(fifo.WritableRegion(0), nullptr);
}
