// The pass over element bays with no imports (their consumers record the requests themselves, and a
// held value that stands is not written again) leaves every bay and port as the general pass does:
// the same graph is run twice, once over element bays and once over element bays made to take the
// general path, through a script of value changes, disturbed buffers, method switches, reroutes,
// cross-fades and offsets, and what both show after every pass is compared. Values the script makes
// plain are also checked against hand-derived figures.

#include "baylib/common/ZSignalBay.h"
#include "signalbays/common/ZElementBay.h"
#include "tessel/core/ZLooper.h"
#include "tessel/elements/ZElement.h"
#include "tests/baylib/common/baylib_test_support.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvel;

namespace
{

// The buffer length given to every bay of both graphs. A held value fills all of it whatever the
// pass asks for, so the checks compare this many samples even after a shorter pass.
constexpr unsigned long kMaxBuffer = 8;

// The range of -100 to 100 leaves room for each value the script sets, from -2 to 9, so a clamp
// cannot hide a difference between the two graphs.
std::string FloatXML(const char* name, const char* interpolation, float value)
{
    std::ostringstream text;
    text << "<bay name=\"" << name << "\" class=\"ZElementBayClass\" interpolation=\"" << interpolation
         << "\"><element name=\"value\" type=\"ZFLOAT\" floatvalue=\"" << value
         << "\" min=\"-100\" max=\"100\"></element></bay>";
    return text.str();
}

// An element bay made to take the general pass: its requests through AddRequest, Process on every
// pass (as a subclass it records no held value for the pass to skip on).
class GeneralElementBay : public ZElementBay
{
public:
    GeneralElementBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZElementBay(xml, looper)
    {
        // Done in the constructor, so the setting is in place before the graph routes the bay or
        // makes a request. Nothing else differs between the two kinds of element bay.
        SetPlainRequests(false);
    }
};

// A consumer of control signals: notes the first sample and frame count of each import its Process
// sees, and writes their sum over its audio export.
class Consumer : public ZSignalBay
{
public:
    // The control imports are added first, so control import i is also signal import i here.
    // Imports that a graph adds afterwards follow them and leave these numbers alone.
    Consumer(const char* name, long controls) : ZSignalBay(name)
    {
        for (long i = 0; i < controls; i++)
            AddImport(new ZSignalPort("control", kControlPort));
        AddExport(new ZSignalPort("out", kAudioPort));
    }
    long ChannelCount() const override { return 1; }
    void Process(long long, unsigned long frames, long, long) override
    {
        float sum = 0.0f;
        std::ostringstream seen;
        for (long i = 0; i < CountControlImports(); i++)
        {
            const ZBuffer* buffer = GetControlImport(i)->Buffer();
            const float first = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0];
            // Each import adds its first sample, a slash, its received frames and a space: a held
            // 0.5 reads "0.5/1 ". The expected texts in the script therefore end in a space.
            seen << first << "/" << GetControlImport(i)->ReceivedFrames() << " ";
            sum += first;
        }
        // One line is added for each call of Process, so the last entry belongs to the latest pass
        // in which this consumer ran.
        mSeen.push_back(seen.str());
        float* out = GetAudioExport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        // Writes as many samples as were asked for without looking at the buffer's length, so a
        // pass must not ask for more than kMaxBuffer frames.
        for (unsigned long i = 0; i < frames; i++)
            out[i] = sum;
        GetAudioExport(0)->SetReceivedFrames(frames);
    }
    std::vector<std::string> mSeen;
};

class Sink : public ZSignalBay
{
public:
    Sink() : ZSignalBay("sink")
    {
        for (int i = 0; i < 2; i++)
            AddImport(new ZSignalPort("in", kAudioPort));
    }
    long ChannelCount() const override { return 2; }
};

// hold: a held value routed to c's import 0 and d's import 0 (two consumers);
// ramp: a linear ramp into c's import 1; spare: a held value into c's import 2;
// discrete: a discrete element into d's import 1, spectrum: a buffer element into d's import 2 (their
// ports are filed nowhere, so d's Process does not read them).
struct Graph
{
    explicit Graph(bool general)
    {
        // Both kinds are returned as the base type, so the routing and the script below treat the
        // two graphs alike. This choice is the one place where they differ.
        auto make = [&](const std::string& text) -> std::unique_ptr<ZElementBay> {
            auto xml = baylib_test::ReadXML(text);
            if (general)
                return std::make_unique<GeneralElementBay>(xml, &looper);
            return std::make_unique<ZElementBay>(xml, &looper);
        };
        hold = make(FloatXML("hold", "0", 0.5f));
        ramp = make(FloatXML("ramp", "1", 0.0f));
        spare = make(FloatXML("spare", "0", -2.0f));
        discrete = make("<bay name=\"discrete\" class=\"ZElementBayClass\"><element name=\"mode\" "
                        "type=\"ZDISCRETE\"></element></bay>");
        spectrum = make("<bay name=\"spectrum\" class=\"ZElementBayClass\"><element name=\"spec\" "
                        "type=\"ZBUFFER\"><buffer name=\"b\" length=\"6\"></buffer></element></bay>");
        // These must be added before the routes below, which address them as imports 1 and 2 of d.
        // Import 0 is the control port that the Consumer constructor made.
        d.AddImport(new ZSignalPort("mode", kDiscretePort));
        d.AddImport(new ZSignalPort("spectrum", kBufferPort));
        c.Route(0, hold.get(), 0);
        c.Route(1, ramp.get(), 0);
        c.Route(2, spare.get(), 0);
        d.Route(0, hold.get(), 0);
        d.Route(1, discrete.get(), 0);
        d.Route(2, spectrum.get(), 0);
        sink.Route(0, &c, 0);
        sink.Route(1, &d, 0);
        // The buffer length is set on every bay before Initialize is called on any of them, with
        // routing and activation done in between.
        for (ZSignalBay* bay : Bays())
            bay->SetMaxBuffer(kMaxBuffer);
        sink.SetRoot(true);
        sink.Activate();
        for (ZSignalBay* bay : Bays())
            bay->Initialize();
    }
    // The order decides the order of the text from State, so it has to be the same for both
    // graphs. It also decides which name a shared buffer gets, since the first bay that matches
    // wins.
    std::vector<ZSignalBay*> Bays()
    {
        return {hold.get(), ramp.get(), spare.get(), discrete.get(), spectrum.get(), &c, &d, &sink};
    }

    // The sink is the root, so a pass is started there: it sets the frame count, lets the requests
    // travel up to the element bays, and then processes what was requested. Processing first would
    // find no requests of this pass.
    void Pass(unsigned long frames)
    {
        sink.SetFrameCount(frames);
        sink.MakeRequests();
        sink.ProcessRequests();
    }

    // Everything a pass leaves that another bay or the host can see; a buffer is named by the bay and
    // port it belongs to.
    std::string State()
    {
        std::ostringstream s;
        // Addresses differ between the two graphs, so a buffer is described by its place. This
        // tells a lent export buffer from an import's own one even when both hold the same
        // samples.
        auto name = [&](const ZBuffer* buffer) -> std::string {
            for (ZSignalBay* bay : Bays())
            {
                for (long e = 0; e < bay->CountExports(); e++)
                    if (bay->GetSignalExport(e)->Buffer() == buffer)
                        return std::string(bay->mName) + ".out" + std::to_string(e);
                for (long i = 0; i < bay->CountImports(); i++)
                    if (bay->GetSignalImport(i)->OwnBuffer() == buffer)
                        return std::string(bay->mName) + ".own" + std::to_string(i);
            }
            return buffer ? "other" : "none";
        };
        // The whole buffer is listed, not just the received frames, so stale samples behind the
        // last frame show up too. The sign is printed apart from the magnitude, which keeps minus
        // zero distinct from plus zero.
        auto samples = [&](const ZBuffer* buffer) {
            std::ostringstream t;
            if (buffer)
                for (unsigned long k = 0; k < buffer->Count(); k++)
                {
                    const float v = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[k];
                    t << (std::signbit(v) ? "-" : "+") << std::fabs(v) << ",";
                }
            return t.str();
        };
        for (ZSignalBay* bay : Bays())
        {
            s << bay->mName << ": position " << bay->Position() << " frames " << bay->LastBuffer() << " requests "
              << bay->RequestCount() << " active " << bay->IsActive() << "\n";
            for (long i = 0; i < bay->CountImports(); i++)
            {
                ZSignalPort* p = bay->GetSignalImport(i);
                s << "  in" << i << " request " << p->RequestPosition() << "+" << p->RequestFrames() << " new "
                  << p->NewData() << " received " << p->ReceivedFrames() << " state " << p->State() << " ramp "
                  << p->RampLevel() << " buffer " << name(p->Buffer()) << " " << samples(p->Buffer()) << "\n";
            }
            for (long e = 0; e < bay->CountExports(); e++)
            {
                ZSignalPort* p = bay->GetSignalExport(e);
                s << "  out" << e << " received " << p->ReceivedFrames() << " " << samples(p->Buffer()) << "\n";
            }
        }
        // Only the latest line of each consumer is shown. It stays empty until the consumer has
        // processed for the first time.
        for (Consumer* consumer : {&c, &d})
            s << consumer->mName << " saw " << (consumer->mSeen.empty() ? "" : consumer->mSeen.back()) << "\n";
        return s.str();
    }

    // Declared first because the element bays are given its address: members are destroyed in
    // reverse order, so the looper outlives them. The consumers and the sink, declared last, go
    // before the bays that feed them.
    ZLooper looper{"leaf pass", nullptr};
    std::unique_ptr<ZElementBay> hold, ramp, spare, discrete, spectrum;
    Consumer c{"c", 3};
    Consumer d{"d", 1};
    Sink sink;
};

// Copies the buffer the import currently shows, be it lent or its own, at its full length. For the
// import fed by the buffer element that is 6 samples and not kMaxBuffer.
std::vector<float> Import(Consumer& consumer, long i)
{
    const ZBuffer* buffer = consumer.GetSignalImport(i)->Buffer();
    const float* s = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    return std::vector<float>(s, s + buffer->Count());
}

struct Step
{
    const char* what;
    // Applied to both graphs before the pass, so it must not keep state of its own that would make
    // the second call act differently.
    std::function<void(Graph&)> change;
    unsigned long frames;
    // Hand-derived checks of the graph over element bays after the pass, or null.
    std::function<void(Graph&)> check;
};

// The steps build on one another, so moving or removing one changes what the later ones start
// from. The final "3/1 1/8 9/1 " needs the 3 set while hold was half routed, the 1 the ramp
// reached earlier, and the 9 of the last step.
const std::vector<Step>& Script()
{
    // Captured by value in the steps, because the vector is static and outlives this local.
    auto set = [](ZElementBay* bay, float v) { bay->Element()->SetZFloat(v, true, nullptr); };
    static const std::vector<Step> steps = {
        {"first pass", [](Graph&) {}, 8,
         [](Graph& g) {
             EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, 0.5f));
             EXPECT_EQ(Import(g.c, 2), std::vector<float>(kMaxBuffer, -2.0f));
             EXPECT_EQ(g.c.GetSignalImport(0)->ReceivedFrames(), 1u);
             // The import shows the very buffer of the bay's export, so the samples are lent and
             // not copied. That is why writes by a consumer, as in later steps, can disturb the
             // held value.
             EXPECT_EQ(g.c.GetSignalImport(0)->Buffer(), g.hold->GetSignalExport(0)->Buffer());
             EXPECT_EQ(g.c.mSeen.back(), "0.5/1 0/8 -2/1 ");
         }},
        {"nothing changed", [](Graph&) {}, 8,
         [](Graph& g) {
             EXPECT_EQ(Import(g.d, 0), std::vector<float>(kMaxBuffer, 0.5f));
             // Once the pass is over no request is left on the bay, which is back at no requests,
             // no frames and no duration. The consumer's import still reports new data, although
             // the value did not change.
             EXPECT_EQ(g.hold->RequestCount(), 0);
             EXPECT_EQ(g.hold->LastBuffer(), 0u);
             EXPECT_EQ(g.hold->TotalDuration(), 0u);
             EXPECT_TRUE(g.d.GetSignalImport(0)->NewData());
         }},
        {"nothing changed, shorter pass", [](Graph&) {}, 5, nullptr},
        {"a new held value", [set](Graph& g) { set(g.hold.get(), 0.25f); }, 8,
         [](Graph& g) {
             EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, 0.25f));
             // Only the held import changed: the ramp still rests at 0 and reports the 8 frames of
             // the pass, while both held values report 1.
             EXPECT_EQ(g.c.mSeen.back(), "0.25/1 0/8 -2/1 ");
             EXPECT_EQ(g.d.mSeen.back(), "0.25/1 ");
         }},
        {"a buffer element's samples written",
         [](Graph& g) {
             float* samples = g.spectrum->Element()->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
             for (int k = 0; k < 6; k++)
                 samples[k] = float(k) - 2.5f;
         },
         8,
         [](Graph& g) {
             EXPECT_EQ(Import(g.d, 2), (std::vector<float>{-2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f}));
             EXPECT_EQ(g.d.GetSignalImport(2)->ReceivedFrames(), 6u);
         }},
        {"the same value written again", [set](Graph& g) { set(g.hold.get(), 0.25f); }, 8, nullptr},
        {"zero", [set](Graph& g) { set(g.spare.get(), 0.0f); }, 8, nullptr},
        {"negative zero", [set](Graph& g) { set(g.spare.get(), -0.0f); }, 8,
         [](Graph& g) {
             // Comparing with 0 would accept either zero, so the sign bit itself is tested.
             for (float v : Import(g.c, 2))
                 EXPECT_TRUE(std::signbit(v));
         }},
        {"the export silenced", [](Graph& g) { g.hold->GetSignalExport(0)->SetDefault(); }, 8,
         [](Graph& g) { EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, 0.25f)); }},
        {"a consumer wrote the first sample it was lent",
         [](Graph& g) { g.c.GetSignalImport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = 7.0f; },
         8, [](Graph& g) { EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, 0.25f)); }},
        {"a consumer wrote the last sample it was lent",
         [](Graph& g) {
             // The first sample stays correct here, so this catches a pass that judges by the
             // first sample alone whether the held value still stands.
             g.d.GetSignalImport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[kMaxBuffer - 1] = 7.0f;
         },
         8, [](Graph& g) { EXPECT_EQ(Import(g.d, 0), std::vector<float>(kMaxBuffer, 0.25f)); }},
        {"the buffer zeroed", [](Graph& g) { g.hold->GetSignalExport(0)->Buffer()->Zero(); }, 8, nullptr},
        {"the export's frame count changed", [](Graph& g) { g.spare->GetSignalExport(0)->SetReceivedFrames(0); }, 8,
         [](Graph& g) { EXPECT_EQ(g.c.GetSignalImport(2)->ReceivedFrames(), 1u); }},
        {"the export given another buffer",
         [](Graph& g) { g.spare->GetSignalExport(0)->SetBuffer(g.c.GetSignalImport(2)->OwnBuffer()); }, 8, nullptr},
        {"the bays made ready again",
         [](Graph& g) {
             // After Initialize the held value has to be in the buffer again, even though it is
             // the same value as before.
             g.hold->Initialize();
             g.spare->Initialize();
         },
         8,
         [](Graph& g) { EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, 0.25f)); }},
        {"the ramp moves", [set](Graph& g) { set(g.ramp.get(), 1.0f); }, 4,
         [](Graph& g) {
             // From 0 to 1 over the pass's 4 frames.
             const std::vector<float> got = Import(g.c, 1);
             // The import holds 8 samples but the pass wrote 4, so only those are compared. What
             // lies behind them is left to the comparison of the two states.
             EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
             EXPECT_EQ(g.c.GetSignalImport(1)->ReceivedFrames(), 4u);
         }},
        {"the held bay switched to a ramp",
         [set](Graph& g) {
             // Method and value change in the same step, so the ramp has to find its starting
             // point in the last value held. The 1.0 between 0.25 and 1.25 is spread over 4 frames
             // in steps of 0.25.
             g.hold->SetInterpMethod(kInterpLinear);
             set(g.hold.get(), 1.25f);
         },
         4,
         [](Graph& g) {
             // From the held 0.25 to 1.25 over 4 frames.
             const std::vector<float> got = Import(g.c, 0);
             EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 4), (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f}));
         }},
        {"and back to holding", [](Graph& g) { g.hold->SetInterpMethod(kInterpHold); }, 8,
         [](Graph& g) { EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, 1.25f)); }},
        {"held again, nothing changed", [](Graph&) {}, 8, nullptr},
        {"a position set on the sink", [](Graph& g) { g.sink.SetPosition(1000, true); }, 8,
         [](Graph& g) {
             // The position set on the sink reaches the element bays through the requests. In the
             // next two steps spare alone is put at 40 while the sink stands at 1000, an offset of
             // -960, so moving the sink to 2000 puts spare at 1040.
             EXPECT_EQ(g.c.GetSignalImport(0)->RequestPosition(), 1000);
             EXPECT_EQ(g.hold->Position(), 1000);
         }},
        {"a position set on a leaf", [](Graph& g) { g.spare->SetPosition(40, false); }, 8,
         [](Graph& g) { EXPECT_EQ(g.spare->Position(), 40); }},
        {"the leaf's offset holds", [](Graph& g) { g.sink.SetPosition(2000, false); }, 8,
         [](Graph& g) { EXPECT_EQ(g.spare->Position(), 40 + 2000 - 1000); }},
        {"unrouted from one consumer", [](Graph& g) { g.d.Unroute(0, g.hold.get(), 0); }, 8,
         [](Graph& g) {
             EXPECT_EQ(g.hold->ActiveRouteCount(), 1);
             // An import without a route reports no frames and reads as silence, not as the value
             // it was last lent. The route to c is untouched.
             EXPECT_EQ(g.d.GetSignalImport(0)->ReceivedFrames(), 0u);
             EXPECT_EQ(Import(g.d, 0), std::vector<float>(kMaxBuffer, 0.0f));
         }},
        {"a value change while half routed", [set](Graph& g) { set(g.hold.get(), 3.0f); }, 8, nullptr},
        {"routed again", [](Graph& g) { g.d.Route(0, g.hold.get(), 0); }, 8,
         [](Graph& g) { EXPECT_EQ(Import(g.d, 0), std::vector<float>(kMaxBuffer, 3.0f)); }},
        {"the route fading out",
         [](Graph& g) {
             ZSignalPort* in = g.c.GetSignalImport(2);
             // The fade is driven by hand: this step marks the route as fading out and has it
             // processed once. The next step's call comes after a pass in that state and removes
             // the route.
             in->SetState(kRouteFadingOut);
             g.c.ProcessRoutes(in);
         },
         8, nullptr},
        {"the route gone after its fade",
         [](Graph& g) {
             ZSignalPort* in = g.c.GetSignalImport(2);
             g.c.ProcessRoutes(in);
         },
         8, [](Graph& g) { EXPECT_EQ(g.c.GetSignalImport(2)->FirstRoutePort(), nullptr); }},
        {"a new route fading in",
         [](Graph& g) {
             ZSignalPort* in = g.c.GetSignalImport(2);
             // The bay and port wanted have to be set before ProcessRoutes is called, because they
             // say what the fading-in route connects to. Since spare holds minus zero, the check
             // passes for either zero and the states compare the sign.
             in->SetRouteBayRequest(g.spare.get());
             in->SetRoutePortRequest(0);
             in->SetState(kRouteFadingIn);
             g.c.ProcessRoutes(in);
         },
         8, [](Graph& g) { EXPECT_EQ(Import(g.c, 2), std::vector<float>(kMaxBuffer, -0.0f)); }},
        {"the network stopped", [](Graph& g) { g.sink.Deactivate(); }, 8, nullptr},
        {"and started again", [](Graph& g) { g.sink.Activate(); }, 8, nullptr},
        {"a value change after the restart", [set](Graph& g) { set(g.spare.get(), 9.0f); }, 8,
         [](Graph& g) { EXPECT_EQ(g.c.mSeen.back(), "3/1 1/8 9/1 "); }},
    };
    return steps;
}

} // namespace

TEST(LeafPass, LeavesEveryBayAsTheGeneralPassDoes)
{
    Graph fast(false);
    Graph general(true);
    for (const Step& step : Script())
    {
        // Both graphs are changed before either runs, and each runs once per step, so they stay in
        // step through the whole script.
        step.change(fast);
        step.change(general);
        fast.Pass(step.frames);
        general.Pass(step.frames);
        // The states are compared before the hand-derived check. A mismatch does not end the run,
        // so later steps that build on it may be reported as well.
        EXPECT_EQ(fast.State(), general.State()) << step.what;
        if (step.check)
        {
            // The assertions inside a check do not know which step they belong to, so the trace
            // adds the step's name to their messages.
            SCOPED_TRACE(step.what);
            step.check(fast);
        }
    }
}

// A held value set between passes, whatever passes went before, shows in full in the next pass.
TEST(LeafPass, AHeldValueWrittenBetweenPassesShowsInTheNextPass)
{
    Graph g(false);
    for (int pass = 0; pass < 50; pass++)
    {
        // Multiples of an eighth are exact as floats, so the equality checks are too. With a write
        // in every third pass the values run 0, 0.375, 0.75, 0.25 and so on, each different from
        // the one before.
        const float value = float(pass % 7) * 0.125f;
        if (pass % 3 == 0)
            g.hold->Element()->SetZFloat(value, true, nullptr);
        g.Pass(8);
        // Read back from the element because two passes out of three write nothing: passes 1 and 2
        // must still show the 0 of pass 0, not the value computed for them.
        const float expected = g.hold->Element()->GetZFloat();
        EXPECT_EQ(Import(g.c, 0), std::vector<float>(kMaxBuffer, expected)) << pass;
        EXPECT_EQ(Import(g.d, 0), std::vector<float>(kMaxBuffer, expected)) << pass;
    }
}
