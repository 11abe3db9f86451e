// The transport bay: binding the document's play elements, the pre-roll, lead-in, loop, end and
// run-out requests it sends upstream, seeks, its position writes, its XML form and copies, leaving its
// elements when it goes, and a signal looper running it while another thread changes its elements.

#include "baylib/common/ZSignalLooper.h"
#include "signalbays/common/ZElementBay.h"
#include "signalbays/common/ZRegionBay.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "signalbays/common/ZTransportBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvel
{

// Stands in for the document class, which this build does not have: a document is the root group
// element of its element tree, and the bays find its elements by name through it.
class ZDocument : public ZElement
{
public:
    ZDocument() : ZElement("document", ZGROUP, nullptr) {}
};

ZElement* DocumentAsElement(ZDocument* document)
{
    return document;
}

} // namespace orvel

using namespace orvel;

namespace
{

boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

// An audio document's play and selection elements.
struct PlayDocument
{
    PlayDocument()
    {
        auto add = [](ZElement* parent, const char* name, zelementtype type)
        {
            boost::shared_ptr<ZElement> element(new ZElement(name, type, nullptr));
            parent->AddChildElement(element);
            return element;
        };
        group = add(&document, "PlayInfoGroup", ZGROUP);
        state = add(group.get(), "PlayInfoState", ZDISCRETE);
        for (const char* choice : {"Stopped", "Playing"})
        {
            ZString label(choice);
            state->AddDiscreteValue(&label);
        }
        position = add(group.get(), "PlayInfoPosition", ZPOS);
        end = add(group.get(), "PlayInfoEndPosition", ZPOS);
        loop = add(&document, "LoopState", ZDISCRETE);
        for (const char* choice : {"Off", "On"})
        {
            ZString label(choice);
            loop->AddDiscreteValue(&label);
        }
        begin = add(&document, "SelectionInfoBegin", ZPOS);
        selectionEnd = add(&document, "SelectionInfoEnd", ZPOS);
    }

    std::vector<boost::shared_ptr<ZElement>> All() const
    {
        return {group, state, position, end, loop, begin, selectionEnd};
    }

    ZDocument document;
    boost::shared_ptr<ZElement> group, state, position, end, loop, begin, selectionEnd;
};

// The bay upstream of the transport: it records every request it gets, and its samples are their
// own frame positions, so what passes through shows where it was asked for.
class Source : public ZSignalBay
{
public:
    explicit Source(unsigned long latency) : ZSignalBay("source")
    {
        AddExport(new ZSignalPort("out", kAudioPort));
        SetLatency(latency);
    }
    void MakeRequests() override
    {
        mRequests.emplace_back(Position(), LastBuffer());
        ZSignalBay::MakeRequests();
    }
    void Process(long long position, unsigned long frames, long, long) override
    {
        float* samples = GetAudioExport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long i = 0; i < frames; i++)
            samples[i] = float(position + (long long)i);
        GetAudioExport(0)->SetReceivedFrames(frames);
    }
    std::vector<std::pair<long long, unsigned long>> mRequests;
};

// The root of demand, one audio import.
class Sink : public ZSignalBay
{
public:
    Sink() : ZSignalBay("sink") { AddImport(new ZSignalPort("in", kAudioPort)); }
};

// source -> transport (one channel) -> sink, 512-frame buffers, with the transport's messages drained
// before every cycle as the signal looper does.
class Transport : public ::testing::Test
{
protected:
    void Build(unsigned long latency)
    {
        mSource.reset(new Source(latency));
        mTransport.SetChannelCount(1);
        mTransport.Route(0, mSource.get(), 0);
        mSink.Route(0, &mTransport, 0);
        for (ZSignalBay* bay : {static_cast<ZSignalBay*>(mSource.get()),
                                static_cast<ZSignalBay*>(&mTransport), static_cast<ZSignalBay*>(&mSink)})
        {
            bay->SetMaxBuffer(512);
            bay->Initialize();
        }
        mSink.SetRoot(true);
        mSink.Activate();
        mTransport.SetLooper(&mLooper);
        mTransport.SetDocument(&mDoc.document);
        mLooper.ProcessAllMessages();
    }
    void TearDown() override
    {
        mTransport.SetLooper(nullptr);
        mSink.ClearAllRoutes();
        mTransport.ClearAllRoutes();
    }

    // One cycle: the frames that reached the sink.
    unsigned long Cycle()
    {
        mLooper.ProcessAllMessages();
        mSink.SetFrameCount(512);
        mSink.MakeRequests();
        mSink.ProcessRequests();
        return mSink.GetSignalImport(0)->ReceivedFrames();
    }
    float FirstSample()
    {
        return mSink.GetSignalImport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
    }
    void Play(long long from)
    {
        mDoc.position->SetZPos(from);
        mLooper.ProcessAllMessages();
        mDoc.state->SetDiscrete(1, false, nullptr);
    }
    // Runs cycles until the source has had `n` requests (or 100 cycles); returns them.
    std::vector<std::pair<long long, unsigned long>> RunUntil(size_t n)
    {
        for (int i = 0; i < 100 && mSource->mRequests.size() < n; i++)
            Cycle();
        return mSource->mRequests;
    }

    ZLooper mLooper{"processing", nullptr};
    PlayDocument mDoc;
    std::unique_ptr<Source> mSource;
    ZTransportBay mTransport{"transport"};
    Sink mSink;
};

using RequestList = std::vector<std::pair<long long, unsigned long>>;

} // namespace

TEST_F(Transport, StoppedItRunsNothingUpstreamAndPassesSilence)
{
    Build(0);
    mDoc.end->SetZPos(100000);
    EXPECT_EQ(mTransport.Element(), mDoc.group);
    for (const auto& element : mDoc.All())
        EXPECT_EQ(element->CountTargets(), 1);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(Cycle(), 0u);
        EXPECT_EQ(FirstSample(), 0.0f);
    }
    EXPECT_TRUE(mSource->mRequests.empty());
    // Nothing is written to the document while stopped.
    EXPECT_EQ(mDoc.position->GetZPos(), 0);
}

TEST_F(Transport, WithoutLatencyPlayPassesThroughToTheEndThenStopsAndRewinds)
{
    Build(0);
    mDoc.end->SetZPos(2000);
    Play(0);
    for (long long at : {0, 512, 1024, 1536})
    {
        EXPECT_EQ(Cycle(), 512u);
        EXPECT_EQ(FirstSample(), float(at));
    }
    // The end is reached: one run-out buffer at the end position, then the stop.
    EXPECT_EQ(Cycle(), 512u);
    EXPECT_EQ(FirstSample(), 2000.0f);
    EXPECT_EQ(mDoc.state->GetDiscrete(), 1);
    EXPECT_EQ(Cycle(), 0u);
    EXPECT_EQ(FirstSample(), 0.0f);
    EXPECT_EQ(mDoc.state->GetDiscrete(), 0);
    EXPECT_EQ(mDoc.position->GetZPos(), 0);
    EXPECT_EQ(mSource->mRequests, (RequestList{{0, 512}, {512, 512}, {1024, 512}, {1536, 512}, {2000, 512}}));
    EXPECT_EQ(Cycle(), 0u);
    EXPECT_EQ(mSource->mRequests.size(), 5u);
}

TEST_F(Transport, PreRollAndLeadInRunTheUpstreamLatencySilently)
{
    Build(1200);
    mDoc.end->SetZPos(100000);
    Play(10000);
    std::vector<unsigned long> received;
    for (int i = 0; i < 7; i++)
        received.push_back(Cycle());
    EXPECT_EQ(
        mSource->mRequests,
        (RequestList{
            {8800, 512}, {9312, 512}, {9824, 176}, {10000, 512}, {10512, 512}, {11024, 176}, {11200, 512}}));
    // Nothing passes through before play proper.
    EXPECT_EQ(received, (std::vector<unsigned long>{0, 0, 0, 0, 0, 0, 512}));
    EXPECT_EQ(FirstSample(), 11200.0f);
}

TEST_F(Transport, TheRunOutLetsTheFirstImportChainLatencyThrough)
{
    Build(700);
    mDoc.end->SetZPos(2000);
    Play(0);
    std::vector<unsigned long> received;
    for (int i = 0; i < 11; i++)
        received.push_back(Cycle());
    // Pre-roll and lead-in over 700 frames, three buffers of play, then three run-out buffers at the
    // end position, the last one 700 - 512 frames long, and the stop.
    EXPECT_EQ(mSource->mRequests, (RequestList{{-700, 512},
                                               {-188, 188},
                                               {0, 512},
                                               {512, 188},
                                               {700, 512},
                                               {1212, 512},
                                               {1724, 512},
                                               {2000, 512},
                                               {2000, 512},
                                               {2000, 188}}));
    EXPECT_EQ(received, (std::vector<unsigned long>{0, 0, 0, 0, 512, 512, 512, 512, 512, 188, 0}));
    EXPECT_EQ(mDoc.state->GetDiscrete(), 0);
    EXPECT_EQ(mDoc.position->GetZPos(), 0);
}

TEST_F(Transport, LoopsOverTheSelectionAtBufferGranularity)
{
    Build(0);
    mDoc.end->SetZPos(100000);
    mDoc.begin->SetZPos(1000);
    mDoc.selectionEnd->SetZPos(5000);
    mDoc.loop->SetDiscrete(1, false, nullptr);
    Play(0);
    const RequestList requests = RunUntil(19);
    std::vector<long long> starts;
    for (const auto& r : requests)
        starts.push_back(r.first);
    EXPECT_EQ(starts, (std::vector<long long>{0, 512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 1000,
                                              1512, 2024, 2536, 3048, 3560, 4072, 4584, 1000}));

    // Equal bounds never wrap; a play position already past the loop end wraps at once.
    mDoc.state->SetDiscrete(0, false, nullptr);
    mDoc.begin->SetZPos(3000);
    mDoc.selectionEnd->SetZPos(3000);
    mSource->mRequests.clear();
    Play(2800);
    EXPECT_EQ(RunUntil(3), (RequestList{{2800, 512}, {3312, 512}, {3824, 512}}));
    mDoc.state->SetDiscrete(0, false, nullptr);
    mDoc.selectionEnd->SetZPos(4000);
    mSource->mRequests.clear();
    Play(20000);
    EXPECT_EQ(RunUntil(1), (RequestList{{3000, 512}}));
}

TEST_F(Transport, SeeksBeyondTheThresholdAndStopsWhereItIs)
{
    Build(0);
    mDoc.end->SetZPos(1000000);
    Play(0);
    Cycle();
    Cycle(); // the signal position is now 512
    // A change within 6144 frames of the signal position is the transport's own write coming back.
    mDoc.position->SetZPos(512 + 6144);
    Cycle();
    EXPECT_EQ(mSource->mRequests.back().first, 1024);
    mDoc.position->SetZPos(1024 + 6145);
    Cycle();
    EXPECT_EQ(mSource->mRequests.back().first, 7169);

    // A stop leaves the play position and the document's position as they are.
    mDoc.position->SetZPos(7169);
    mLooper.ProcessAllMessages();
    mDoc.state->SetDiscrete(0, false, nullptr);
    EXPECT_EQ(Cycle(), 0u);
    EXPECT_EQ(mDoc.position->GetZPos(), 7169);
    mSource->mRequests.clear();
    mDoc.state->SetDiscrete(1, false, nullptr);
    EXPECT_EQ(RunUntil(1), (RequestList{{7681, 512}}));
}

TEST_F(Transport, WritesItsPositionEveryThirdCycleWhileRunning)
{
    Build(0);
    mDoc.end->SetZPos(1000000);
    mDoc.position->SetZPos(-1);
    mLooper.ProcessAllMessages();
    mDoc.state->SetDiscrete(1, false, nullptr);
    std::vector<long long> written;
    for (int i = 0; i < 9; i++)
    {
        Cycle();
        written.push_back(mDoc.position->GetZPos());
    }
    EXPECT_EQ(written, (std::vector<long long>{-1, -1, 1023, 1023, 1023, 2559, 2559, 2559, 4095}));
}

TEST_F(Transport, ItLeavesItsElementsWhenItGoesOrIsGivenAnotherDocument)
{
    PlayDocument doc, other;
    ZLooper looper("processing", nullptr);
    auto* transport = new ZTransportBay("t");
    transport->SetLooper(&looper);
    transport->SetDocument(&doc.document);
    transport->SetDocument(&other.document);
    for (const auto& element : doc.All())
        EXPECT_EQ(element->CountTargets(), 0);
    for (const auto& element : other.All())
        EXPECT_EQ(element->CountTargets(), 1);
    // A change queued for the bay, then the bay gone: the queued message goes with it, and later
    // changes reach nothing (under ASan, a post to the destroyed bay would be caught).
    other.state->SetDiscrete(1, false, nullptr);
    delete transport;
    for (const auto& element : other.All())
        EXPECT_EQ(element->CountTargets(), 0);
    other.state->SetDiscrete(0, false, nullptr);
    other.position->SetZPos(5);
    looper.ProcessAllMessages();

    // Elements of the wrong type stay unbound instead of failing later on the processing thread.
    ZDocument odd;
    boost::shared_ptr<ZElement> state(new ZElement("PlayInfoState", ZFLOAT, nullptr));
    odd.AddChildElement(state);
    ZTransportBay bay("t");
    bay.SetLooper(&looper);
    bay.SetDocument(&odd);
    EXPECT_EQ(state->CountTargets(), 0);
    bay.SetLooper(nullptr);
}

TEST(TransportBay, IsBuiltFromXMLAndCopiedWithItsChannels)
{
    tessel_test::TestPlugin app;
    RegisterSignalBayClasses(app.ClassRegistry());
    auto make = [&](const char* count)
    {
        return boost::dynamic_pointer_cast<ZTransportBay>(app.ClassRegistry()->ClassInstance(
            "ZTransportBayClass",
            ReadXML(std::string("<bay name=\"tp\" class=\"ZTransportBayClass\"") + count + "></bay>")));
    };
    auto two = make(" numchannels=\"2\"");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->ChannelCount(), 2);
    EXPECT_EQ(two->CountAudioImports(), 2);
    EXPECT_STREQ(two->GetImport(1)->Name(), "in");
    EXPECT_STREQ(two->GetExport(1)->Name(), "out");
    EXPECT_FALSE(two->Element());
    auto header = two->Extract();
    EXPECT_TRUE(header->IsValue("class", "ZTransportBayClass"));
    EXPECT_FALSE(header->HasAttr("numchannels"));

    std::unique_ptr<ZBay> copy(two->CloneBay());
    auto* transport = dynamic_cast<ZTransportBay*>(copy.get());
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->ChannelCount(), 2);
    EXPECT_NE(transport->GetImport(0), two->GetImport(0));

    // Fewer channels take the last ports away, routes and all.
    ZSignalBay up("up");
    up.AddExport(new ZSignalPort("out", kAudioPort));
    two->Route(1, &up, 0);
    two->SetChannelCount(1);
    EXPECT_EQ(two->CountImports(), 1);
    EXPECT_EQ(two->CountExports(), 1);
    EXPECT_EQ(up.GetExport(0)->CountRoutes(), 0);

    // Absent, the count makes no ports; beyond what the system carries it is refused.
    EXPECT_EQ(make("")->CountImports(), 0);
    EXPECT_EQ(make(" numchannels=\"0\"")->CountExports(), 0);
    EXPECT_THROW(make(" numchannels=\"3\""), ZException);
    EXPECT_THROW(make(" numchannels=\"2000000000\""), ZException);
}

// ---------------------------------------------------------------------------------------------------
// Threads

namespace
{

// Takes the transport's audio and the element and region bays' control signals.
class Mixer : public ZSignalBay
{
public:
    Mixer() : ZSignalBay("mixer")
    {
        for (int c = 0; c < 2; c++)
            AddImport(new ZSignalPort("in", kAudioPort));
        for (int c = 0; c < 2; c++)
            AddImport(new ZSignalPort("control", kControlPort));
        for (int c = 0; c < 2; c++)
            AddExport(new ZSignalPort("out", kAudioPort));
    }
    long ChannelCount() const override { return 2; }
    void Process(long long, unsigned long frames, long, long) override
    {
        const float gain =
            GetControlImport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
        const float gate =
            GetControlImport(1)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
        for (long c = 0; c < 2; c++)
        {
            const float* in = GetAudioImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            float* out = GetAudioExport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < frames; i++)
                out[i] = in[i] * gain * gate;
            GetAudioExport(c)->SetReceivedFrames(frames);
        }
    }
};

} // namespace

TEST(TransportBay, TheLooperRunsWhileAnotherThreadChangesTheElements)
{
    tessel_test::TestPlugin app;
    RegisterSignalBayClasses(app.ClassRegistry());
    PlayDocument doc;
    auto make = [&](const char* cls, const std::string& text) {
        return boost::dynamic_pointer_cast<ZSignalBay>(
            app.ClassRegistry()->ClassInstance(cls, ReadXML(text)));
    };
    auto transport =
        make("ZTransportBayClass", "<bay name=\"tp\" class=\"ZTransportBayClass\" numchannels=\"2\"></bay>");
    auto gain =
        make("ZElementBayClass", "<bay name=\"g\" class=\"ZElementBayClass\" interpolation=\"1\"><element "
                                 "name=\"gain\" type=\"ZFLOAT\" floatvalue=\"1\"></element></bay>");
    auto region = make(
        "ZRegionBayClass",
        "<bay name=\"r\" class=\"ZRegionBayClass\"><element name=\"region\" type=\"ZGROUP\"><subelements>"
        "<element name=\"SelectionInfoBegin\" class=\"ZElementClass\" type=\"ZPOS\" int64value=\"0\">"
        "</element><element name=\"SelectionInfoEnd\" class=\"ZElementClass\" type=\"ZPOS\" "
        "int64value=\"100000\"></element></subelements></element></bay>");
    Mixer mixer;
    boost::shared_ptr<ZElement> gainValue = gain->Element(), regionEnd;
    region->Element()->GetElement(ZString("SelectionInfoEnd"), regionEnd);

    ZSignalLooper looper(&app);
    looper.SetDriverModel(std::make_shared<ZSignalDriver>());
    looper.SetBufferSizes(256, 512);
    for (long c = 0; c < 2; c++)
    {
        transport->Route(c, looper.InputBay(), c);
        mixer.Route(c, transport.get(), c);
        looper.OutputBay()->Route(c, &mixer, c);
    }
    mixer.Route(2, gain.get(), 0);
    mixer.Route(3, region.get(), 0);
    for (ZSignalBay* bay : {transport.get(), gain.get(), region.get(), static_cast<ZSignalBay*>(&mixer)})
        bay->SetLooper(&looper);
    transport->SetDocument(&doc.document);
    doc.end->SetZPos(1 << 30);
    looper.Initialize();

    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread ui(
        [&]
        {
            for (int i = 0; !done.load(); i++, changes++)
            {
                gainValue->SetZFloat(float(i % 7) / 7.0f, false, nullptr);
                regionEnd->SetZPos(50000 + i % 1000);
                doc.state->SetDiscrete(i % 5 == 0 ? 0 : 1, false, nullptr);
                doc.position->SetZPos((long long)(i % 3) * 20000);
                doc.loop->SetDiscrete(i % 2, false, nullptr);
                (void)doc.position->GetZPos();
            }
        });
    // The processing thread runs until the other thread has made its changes and the transport has
    // let some of the signal through.
    bool heard = false;
    std::thread audio(
        [&]
        {
            std::vector<float> block(512, 0.25f), out(512);
            for (int b = 0; b < 20000 && (b < 300 || changes.load() < 100 || !heard); b++)
            {
                for (long c = 0; c < 2; c++)
                    if (looper.FramesWriteable(c) >= 512)
                        looper.Write(block.data(), 512, c);
                looper.ProcessMessages();
                if (looper.FramesReadable(0) < 512)
                    looper.ProcessInputToOutput(512);
                for (long c = 0; c < 2; c++)
                    if (looper.FramesReadable(c) >= 512)
                    {
                        looper.Read(out.data(), 512, c);
                        for (float sample : out)
                            heard = heard || sample != 0.0f;
                    }
            }
        });
    audio.join();
    done.store(true);
    ui.join();
    EXPECT_TRUE(heard);
    looper.ProcessMessages();
    looper.Stop();
    for (ZSignalBay* bay : {transport.get(), gain.get(), region.get(), static_cast<ZSignalBay*>(&mixer)})
        bay->SetLooper(nullptr);
    transport.reset();
    EXPECT_EQ(doc.state->CountTargets(), 0);
}
