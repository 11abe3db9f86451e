// The element bay (an element as a signal: ramp or hold, buffers handed on, its XML form, ranges and
// presets) and the region bay (a gate over a region whose points lie in its element).

#include "baylib/common/ZPort.h"
#include "signalbays/common/ZElementBay.h"
#include "signalbays/common/ZRegionBay.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tests/baylib/common/baylib_test_support.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvel;

namespace
{

// The document is a local that dies on return, so the caller keeps the parsed element alive
// through the shared pointer alone. Just the first top-level element is taken, so the text must
// hold its bay there.
boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

class GraphApp : public tessel_test::TestPlugin
{
public:
    // ClassInstance finds a bay by its class name, so the registration has to be done before a
    // test builds its first bay. Doing it in the constructor ensures that, since the fixture holds
    // this app as a member.
    GraphApp() { RegisterSignalBayClasses(ClassRegistry()); }
};

// Builds bays by class name from their descriptions, as a network's XML does.
class ElementBays : public ::testing::Test
{
protected:
    // The cast gives null when the class name builds some other type than T. The tests use the
    // result without checking it, so cls and T have to match.
    template <typename T> boost::shared_ptr<T> Make(const char* cls, const std::string& text)
    {
        return boost::dynamic_pointer_cast<T>(mApp.ClassRegistry()->ClassInstance(cls, ReadXML(text)));
    }
    // The argument is pasted straight into the bay tag, so it must be empty or start with a space.
    // The bay comes back ready to process, with its element at 0.5 in a range of 0 to 1 and an
    // export buffer of 8 samples.
    boost::shared_ptr<ZElementBay> FloatBay(const char* interpolation)
    {
        auto bay = Make<ZElementBay>(
            "ZElementBayClass", std::string("<bay name=\"eb\" class=\"ZElementBayClass\"") + interpolation +
                                    "><element name=\"gain\" type=\"ZFLOAT\" floatvalue=\"0.5\" min=\"0\" "
                                    "max=\"1\"></element></bay>");
        bay->SetMaxBuffer(8);
        bay->Initialize();
        return bay;
    }
    // The message of the ZException that building throws, or "".
    std::string Refusal(const char* cls, const std::string& text)
    {
        try
        {
            mApp.ClassRegistry()->ClassInstance(cls, ReadXML(text));
        }
        catch (const ZException& x)
        {
            // The code is checked here for each refusal, so the callers need to compare no more
            // than the message text.
            EXPECT_EQ(x.Code(), -1);
            // The temporary character array lives until the end of this statement, long enough for
            // the returned string to copy its text.
            return Zboost_char_array(x.Message()).get();
        }
        return "";
    }

    GraphApp mApp;
};

// Copies from the start of the port's current buffer without looking at its length, so n must not
// exceed the buffer's count. It may exceed the received frames, which is how the tests see what
// lies beyond them.
std::vector<float> Samples(ZSignalPort* port, unsigned long n)
{
    const float* s = port->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    return std::vector<float>(s, s + n);
}

} // namespace

TEST_F(ElementBays, AFloatElementRampsLinearlyFromTheLastCycle)
{
    auto bay = FloatBay(" interpolation=\"1\"");
    ZSignalPort* out = bay->GetSignalExport(0);
    EXPECT_STREQ(out->Name(), "Element Bay");
    EXPECT_EQ(out->PortType(), kControlPort);
    EXPECT_EQ(bay->CountControlExports(), 1);
    EXPECT_EQ(bay->CountImports(), 0);

    // The first cycle ramps up from 0; each later one from where the previous ended.
    bay->Process(0, 4, 0, 1);
    // From 0 to 0.5 over 4 frames is a step of 0.125. The first sample is already one step along
    // and the last one is exactly the target.
    EXPECT_EQ(Samples(out, 4), (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));
    EXPECT_EQ(out->ReceivedFrames(), 4u);
    bay->Process(0, 4, 0, 1);
    EXPECT_EQ(Samples(out, 4), std::vector<float>(4, 0.5f));
    bay->Element()->SetZFloat(1.0f, true, nullptr);
    bay->Process(0, 2, 0, 1);
    // The ramp starts at the 0.5 where the last cycle ended: two frames to 1.0 give steps of 0.25,
    // so 0.75 and then 1.0.
    EXPECT_EQ(Samples(out, 2), (std::vector<float>{0.75f, 1.0f}));

    // No frames: nothing written, and the next cycle starts at the new value without a ramp.
    bay->Element()->SetZFloat(0.0f, true, nullptr);
    bay->Process(0, 0, 0, 1);
    EXPECT_EQ(out->ReceivedFrames(), 0u);
    EXPECT_EQ(Samples(out, 2), (std::vector<float>{0.75f, 1.0f}));
    bay->Process(0, 2, 0, 1);
    // The empty cycle has already taken 0 as the value to start from. Had it been skipped
    // entirely, this ramp would run from 1.0 and give 0.5 and 0.
    EXPECT_EQ(Samples(out, 2), std::vector<float>(2, 0.0f));

    // A consumer asking for more than the buffer holds gets the buffer.
    bay->Process(0, 100, 0, 1);
    EXPECT_EQ(out->ReceivedFrames(), 8u);
}

TEST_F(ElementBays, AnyOtherMethodHoldsTheValueOverTheWholeBuffer)
{
    for (const char* interpolation :
         {"", " interpolation=\"0\"", " interpolation=\"2\"", " interpolation=\"-4\""})
    {
        auto bay = FloatBay(interpolation);
        ZSignalPort* out = bay->GetSignalExport(0);
        bay->Process(0, 3, 0, 1);
        // Three frames were asked for, yet all 8 samples carry the value and the received count is
        // 1. A ramp reports the number of frames it wrote instead, so the count tells a consumer
        // which of the two it got.
        EXPECT_EQ(Samples(out, 8), std::vector<float>(8, 0.5f)) << interpolation;
        EXPECT_EQ(out->ReceivedFrames(), 1u) << interpolation;
    }
    auto bay = FloatBay("");
    // No cycle has run yet, so the ramp starts from 0 and not from the element's initial 0.5: two
    // frames to 1.0 give 0.5 and 1.0. Starting at 0.5 would give 0.75 first.
    bay->SetInterpMethod(kInterpLinear);
    bay->Element()->SetZFloat(1.0f, true, nullptr);
    bay->Process(0, 2, 0, 1);
    EXPECT_EQ(Samples(bay->GetSignalExport(0), 2), (std::vector<float>{0.5f, 1.0f}));
}

TEST_F(ElementBays, AHeldValueIsWholeInTheBufferAfterAnythingElseTouchedIt)
{
    // Each case disturbs the export's buffer (or the value) between two cycles of a held value; the
    // next cycle's buffer must hold the value in every sample, bit for bit.
    struct Case
    {
        const char* name;
        std::function<void(ZElementBay&)> disturb;
        float value;   // the value after the disturbance
        unsigned long length; // the buffer's length after it
    };
    const Case cases[] = {
        {"nothing", [](ZElementBay&) {}, 0.5f, 8},
        {"the port silenced", [](ZElementBay& bay) { bay.GetSignalExport(0)->SetDefault(); }, 0.5f, 8},
        {"a consumer silenced the lent buffer",
         [](ZElementBay& bay) { bay.GetSignalExport(0)->Buffer()->Zero(); }, 0.5f, 8},
        {"a consumer wrote its first sample",
         [](ZElementBay& bay) { bay.GetSignalExport(0)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = 7.0f; },
         0.5f, 8},
        {"the bay made ready again", [](ZElementBay& bay) { bay.Initialize(); }, 0.5f, 8},
        {"a longer buffer",
         [](ZElementBay& bay) {
             // The new length takes effect with Initialize, so the two calls belong together in
             // this order. The held value must then fill the 8 added samples as well.
             bay.SetMaxBuffer(16);
             bay.Initialize();
         },
         0.5f, 16},
        {"minus zero after plus zero",
         [](ZElementBay& bay) {
             // Plus and minus zero compare equal as floats, so a test for a changed value made
             // with == would leave the old zeros standing. The cycle in between puts plus zero
             // into the buffer first.
             bay.Element()->SetZFloat(0.0f, true, nullptr);
             bay.Process(0, 8, 0, 1);
             bay.Element()->SetZFloat(-0.0f, true, nullptr);
         },
         -0.0f, 8},
        // A ramp that ends on the held value again leaves other samples behind: [0.75 1 .5 ...], then
        // [0.5 1 .5 ...].
        {"a ramp in between",
         [](ZElementBay& bay) {
             // The second ramp is one frame long and goes from 1.0 straight to 0.5. That leaves
             // the first sample equal to the value held next while the second is still 1.0, so
             // looking at the first sample alone would not reveal the stale one.
             bay.SetInterpMethod(kInterpLinear);
             bay.Element()->SetZFloat(1.0f, true, nullptr);
             bay.Process(0, 2, 0, 1);
             bay.Element()->SetZFloat(0.5f, true, nullptr);
             bay.Process(0, 1, 0, 1);
             bay.SetInterpMethod(kInterpHold);
         },
         0.5f, 8},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh bay, so no disturbance carries over into the next. The first
        // cycle below fills the buffer with the held 0.5 before the case touches it.
        auto bay = FloatBay("");
        ZSignalPort* out = bay->GetSignalExport(0);
        bay->Process(0, 8, 0, 1);
        c.disturb(*bay);
        bay->Process(0, 8, 0, 1);
        // This has to stop the test on a mismatch, because the next line reads c.length samples
        // and would run past a shorter buffer.
        ASSERT_EQ(out->Buffer()->Count(), c.length) << c.name;
        const std::vector<float> got = Samples(out, c.length);
        // The bytes are compared, since == would accept plus zero where minus zero is expected.
        for (unsigned long i = 0; i < c.length; i++)
            EXPECT_TRUE(std::memcmp(&got[i], &c.value, sizeof(float)) == 0)
                << c.name << ": sample " << i << " is " << got[i] << ", not " << c.value;
        EXPECT_EQ(out->ReceivedFrames(), 1u) << c.name;
    }
}

TEST_F(ElementBays, DiscreteAndBufferElementsGetTheirOwnPortTypes)
{
    auto discrete = Make<ZElementBay>("ZElementBayClass",
                                      "<bay name=\"d\" class=\"ZElementBayClass\"><element name=\"mode\" "
                                      "type=\"ZDISCRETE\"><discrete name=\"a\"></discrete></element></bay>");
    discrete->Initialize();
    ZSignalPort* out = discrete->GetSignalExport(0);
    EXPECT_EQ(out->PortType(), kDiscretePort);
    EXPECT_EQ(discrete->CountAudioExports() + discrete->CountControlExports(), 0);
    // A sample of 7 and a count of 5 are planted so that the effect of the cycle shows: the count
    // drops to 0 while the sample stays. A discrete element thus hands on no signal data.
    out->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[0] = 7.0f;
    out->SetReceivedFrames(5);
    discrete->Process(0, 64, 0, 1);
    EXPECT_EQ(out->ReceivedFrames(), 0u);
    EXPECT_EQ(Samples(out, 1)[0], 7.0f);

    auto spectrum = Make<ZElementBay>(
        "ZElementBayClass", "<bay name=\"s\" class=\"ZElementBayClass\"><element name=\"spec\" "
                            "type=\"ZBUFFER\"><buffer name=\"b\" length=\"6\"></buffer></element></bay>");
    out = spectrum->GetSignalExport(0);
    EXPECT_EQ(out->PortType(), kBufferPort);
    EXPECT_EQ(spectrum->CountControlExports(), 0);
    spectrum->Initialize();
    // The buffer has the element's own length of 6. The pointer is kept to show below that a cycle
    // goes on handing out the same buffer.
    ZBuffer* handedOn = out->Buffer();
    EXPECT_EQ(handedOn->Count(), 6u);
    float* samples = spectrum->Element()->GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (int i = 0; i < 6; i++)
        samples[i] = float(i);
    spectrum->Process(0, 2, 0, 1);
    EXPECT_EQ(out->Buffer(), handedOn);
    // All 6 samples count as received although the cycle asked for 2 frames: a buffer element is
    // handed on whole, whatever the frame count.
    EXPECT_EQ(out->ReceivedFrames(), 6u);
    EXPECT_EQ(Samples(out, 6), (std::vector<float>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ElementBays, TheElementIsWrittenBackLoadedAndRangedThroughTheBay)
{
    EXPECT_EQ(Refusal("ZElementBayClass", "<bay name=\"x\" class=\"ZElementBayClass\"></bay>"),
              "No Element XML chunk found in Element Bay.");

    auto bay = FloatBay(" interpolation=\"1\"");
    auto saved = bay->Extract();
    EXPECT_TRUE(saved->IsValue("class", "ZElementBayClass"));
    EXPECT_EQ(saved->GetInt32("interpolation"), 1);
    EXPECT_EQ(saved->NumChildElements("element"), 1);
    ZXMLDocument doc;
    doc.AddChildElement(saved, 0);
    // The length is passed explicitly, so the copy is built from exactly the text the document
    // reports. Extracting the copy again shows that the interpolation survives the round trip as
    // well as the name and value.
    auto copy = Make<ZElementBay>("ZElementBayClass", std::string(doc.mText, size_t(doc.mLength)));
    EXPECT_STREQ(copy->mName, "eb");
    EXPECT_EQ(copy->Element()->GetZFloat(), 0.5f);
    EXPECT_EQ(copy->Extract()->GetInt32("interpolation"), 1);

    // A preset puts the saved value back into the bay's element.
    bay->Element()->SetZFloat(0.9f, true, nullptr);
    bay->Load(saved);
    EXPECT_EQ(bay->Element()->GetZFloat(), 0.5f);

    // A range set on the export becomes the element's; the bay follows its element as a target.
    ZLooper looper("bays", nullptr);
    bay->SetLooper(&looper);
    EXPECT_EQ(bay->Element()->CountTargets(), 1);
    baylib_test::Recorder view(&looper);
    bay->Element()->AddTarget(&view);
    // Messages queued so far are delivered and forgotten here, so that what the view records below
    // comes from the range change alone.
    looper.ProcessAllMessages();
    view.mCodes.clear();
    bay->GetSignalExport(0)->SetRange(-2.0f, 3.0f);
    EXPECT_EQ(bay->Element()->Min(), -2.0f);
    EXPECT_EQ(bay->Element()->Max(), 3.0f);
    EXPECT_EQ(bay->Element()->GetZFloat(), 0.5f);
    looper.ProcessAllMessages();
    // One message covers both ends of the range. The value 0.5 lies inside -2 to 3 and is left as
    // it was.
    EXPECT_EQ(view.mCodes, std::vector<long>{ZELEMENTCHANGED});
    // The view has to leave before the target count is checked at the end, where it would
    // otherwise be counted as well.
    bay->Element()->RemoveTarget(&view);

    // A position element also gets a control port, but takes no range.
    auto position = Make<ZElementBay>(
        "ZElementBayClass",
        "<bay name=\"p\" class=\"ZElementBayClass\"><element name=\"m\" type=\"ZPOS\"></element></bay>");
    EXPECT_THROW(position->GetSignalExport(0)->SetRange(0.0f, 1.0f), ZException);

    // A clone is a plain signal bay; the bay leaves its element's targets when it goes.
    std::unique_ptr<ZBay> clone(bay->CloneBay());
    EXPECT_TRUE(clone->ExtractHeader()->IsValue("class", "ZSignalBayClass"));
    // This reference keeps the element alive after the bay is gone, so its targets can still be
    // counted.
    boost::shared_ptr<ZElement> element = bay->Element();
    bay->SetLooper(nullptr);
    bay.reset();
    EXPECT_EQ(element->CountTargets(), 0);
    // A change made after the bay has gone, with the looper then run, shows that no message is
    // delivered to the destroyed bay.
    element->SetZFloat(0.1f, false, nullptr);
    looper.ProcessAllMessages();
}

// ---------------------------------------------------------------------------------------------------
// The region bay

namespace
{

// An empty string gives a group without children, which the refusal test needs. The interpolation
// attribute is there so that the gate test can show it is not written back.
std::string RegionXML(const char* points)
{
    return std::string(
               "<bay name=\"r\" class=\"ZRegionBayClass\" interpolation=\"1\"><element name=\"region\" "
               "type=\"ZGROUP\"><subelements>") +
           points + "</subelements></element></bay>";
}

std::string Point(const char* name, long long value, const char* type = "ZPOS")
{
    return std::string("<element name=\"") + name + "\" class=\"ZElementClass\" type=\"" + type +
           "\" int64value=\"" + std::to_string(value) + "\"></element>";
}

} // namespace

TEST_F(ElementBays, TheRegionGateIsOneFromInPointToOutPointInclusive)
{
    auto bay =
        Make<ZRegionBay>("ZRegionBayClass",
                         RegionXML((Point("SelectionInfoBegin", 0) + Point("SelectionInfoEnd", 0)).c_str()));
    bay->SetMaxBuffer(16);
    bay->Initialize();
    boost::shared_ptr<ZElement> in, out;
    // These are the bay's own points, looked up by name, so setting a position on them below moves
    // the gate without rebuilding the bay.
    bay->Element()->GetElement(ZString("SelectionInfoBegin"), in);
    bay->Element()->GetElement(ZString("SelectionInfoEnd"), out);
    EXPECT_EQ(bay->GetSignalExport(0)->PortType(), kControlPort);

    const struct
    {
        long long in, out, position;
        unsigned long frames;
        const char* gate;
    } cases[] = {
        {10, 10, 8, 5, "00100"},    // in equal to out: one frame
        {10, 12, 8, 8, "00111000"}, // both points included, a run of out - in + 1
        {12, 10, 8, 8, "00000000"}, // in after out: nowhere
        {-3, -1, -5, 6, "001110"},  // negative positions compare signed
        {0, 100, 20, 4, "1111"},    // the whole cycle inside
        {5, 6, 0, 0, ""},           // no frames
    };
    // Sample i stands for position + i. With points 10 and 12 and a cycle from 8, samples 2 to 4
    // are one; from -5, the points -3 and -1 also fall on samples 2 to 4.
    for (const auto& c : cases)
    {
        in->SetZPos(c.in);
        out->SetZPos(c.out);
        bay->Process(c.position, c.frames, 0, 1);
        std::string gate;
        // A sample that is neither exactly 0 nor exactly 1 becomes a question mark, so an
        // in-between value fails the comparison and is not rounded to either side.
        for (float sample : Samples(bay->GetSignalExport(0), c.frames))
            gate += sample == 1.0f ? '1' : sample == 0.0f ? '0' : '?';
        EXPECT_EQ(gate, c.gate) << c.in << ".." << c.out << " at " << c.position;
        EXPECT_EQ(bay->GetSignalExport(0)->ReceivedFrames(), c.frames);
    }

    // Written back without the interpolation; a range on the export leaves the element alone.
    auto header = bay->ExtractHeader();
    EXPECT_TRUE(header->IsValue("class", "ZRegionBayClass"));
    EXPECT_FALSE(header->HasAttr("interpolation"));
    EXPECT_EQ(bay->Extract()->NumChildElements("element"), 1);
    bay->GetSignalExport(0)->SetRange(-5.0f, 5.0f);
    EXPECT_EQ(bay->Element()->NumChildren(), 2);
    // The region bay does not sign up as a target of its points, unlike the element bay, which
    // follows its element once it has a looper.
    EXPECT_EQ(in->CountTargets(), 0);
}

TEST_F(ElementBays, ARegionWithoutItsPointsIsRefused)
{
    const struct
    {
        std::string points;
        const char* refusal;
    } cases[] = {
        {"", "inpoint Element Not Found."},
        {Point("SelectionInfoEnd", 4), "inpoint Element Not Found."},
        {Point("SelectionInfoBegin", 4), "outpoint Element Not Found."},
        {Point("SelectionInfoBegin", 4, "ZFLOAT") + Point("SelectionInfoEnd", 5),
         "inpoint Element is not a position element."},
        {Point("SelectionInfoBegin", 4) + Point("SelectionInfoEnd", 5, "ZDISCRETE"),
         "outpoint Element is not a position element."},
    };
    // The in point is examined first, so an empty region names the in point although both are
    // missing. A point of the right name but another type gets a message of its own.
    for (const auto& c : cases)
        EXPECT_EQ(Refusal("ZRegionBayClass", RegionXML(c.points.c_str())), c.refusal) << c.points;
    EXPECT_EQ(Refusal("ZRegionBayClass", "<bay name=\"r\" class=\"ZRegionBayClass\"></bay>"),
              "No Element XML chunk found in Element Bay.");
}
