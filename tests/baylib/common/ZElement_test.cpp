// Elements: values stored unclamped, typed operations refusing other types, discrete choices,
// the tree and its search, notifications with merging and a skipped source, and the XML form.

#include "baylib_test_support.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>
#include <thread>

using namespace orvel;
using baylib_test::ReadXML;
using baylib_test::Recorder;

namespace
{

class ElementTest : public ::testing::Test
{
protected:
    // Declared before the recorders, which take its address when they are built, and so destroyed
    // after them. Messages wait here until Drain() handles them on the test's own thread.
    ZLooper mLooper{"targets", nullptr};
    Recorder mA{&mLooper};
    Recorder mB{&mLooper};

    void Drain() { mLooper.ProcessAllMessages(); }
    // Handles what is waiting before it empties the records. Without that, the ZELEMENTATTACHED
    // messages from AddTarget() would turn up in a later check. mIDs is not emptied, so after a
    // Clear() its positions need not match those in mCodes.
    void Clear()
    {
        Drain();
        mA.mCodes.clear();
        mB.mCodes.clear();
    }
};

} // namespace

TEST_F(ElementTest, FloatValuesAreStoredUnclampedAndNotifyAllButTheSource)
{
    ZElement e("gain", ZFLOAT, nullptr);
    EXPECT_EQ(e.Min(), -1.0f);
    EXPECT_EQ(e.Max(), 1.0f);
    EXPECT_EQ(e.Range(), 2.0f);
    e.AddTarget(&mA);
    e.AddTarget(&mB);
    Clear();

    // The value 2 lies above the maximum of 1 and is kept as it is. The false lets the
    // notification out, and the last argument names the target that caused the change and so is
    // skipped.
    e.SetZFloat(2.0f, false, &mA);
    Drain();
    EXPECT_EQ(e.GetZFloat(), 2.0f);
    EXPECT_TRUE(mA.mCodes.empty());
    ASSERT_EQ(mB.mCodes.size(), 1u);
    EXPECT_EQ(mB.mCodes[0], ZELEMENTCHANGED);
    EXPECT_EQ(mB.mIDs[0], e.ElementID());

    e.SetZFloat(3.0f, true, nullptr);
    // With true the call is silent, so mB still has the one message from before. A range may also
    // run backwards: from 1 to 0 its size is 0 - 1 = -1.
    e.SetRange(1.0f, 0.0f, true);
    Drain();
    EXPECT_EQ(mB.mCodes.size(), 1u);
    EXPECT_EQ(e.Range(), -1.0f);
}

// A change only says that the value is new, so one waiting message is enough for a target however
// many changes follow.
TEST_F(ElementTest, ChangesMergeUntilTheTargetIsDrained)
{
    ZElement e("gain", ZFLOAT, nullptr);
    e.AddTarget(&mA);
    e.AddTarget(&mA);
    Clear();
    // Two changes to a target that is listed twice could make four messages, yet one arrives. Once
    // it has been drained, the next change sends a new one.
    e.SetZFloat(0.1f, false, nullptr);
    e.SetZFloat(0.2f, false, nullptr);
    Drain();
    EXPECT_EQ(mA.mCodes, std::vector<long>{ZELEMENTCHANGED});
    e.SetZFloat(0.3f, false, nullptr);
    Drain();
    EXPECT_EQ(mA.mCodes.size(), 2u);

    // Updates are never merged: a target listed twice hears each one twice.
    ZElement d("mode", ZDISCRETE, nullptr);
    d.AddTarget(&mB);
    d.AddTarget(&mB);
    Clear();
    ZString label("one");
    d.AddDiscreteValue(&label);
    Drain();
    EXPECT_EQ(mB.mCodes, (std::vector<long>{ZELEMENTUPDATED, ZELEMENTUPDATED}));
}

// The first AddTarget() reaches mA alone and the second reaches mA and mB, which gives two
// messages and one. The new target hears of its own attachment too.
TEST_F(ElementTest, AttachingATargetTellsEveryTarget)
{
    ZElement e("gain", ZFLOAT, nullptr);
    e.AddTarget(&mA);
    e.AddTarget(&mB);
    Drain();
    EXPECT_EQ(mA.mCodes, (std::vector<long>{ZELEMENTATTACHED, ZELEMENTATTACHED}));
    EXPECT_EQ(mB.mCodes, (std::vector<long>{ZELEMENTATTACHED}));
    // Removal closes the gap: mB moves from index 1 to index 0.
    e.RemoveTarget(&mA);
    EXPECT_EQ(e.CountTargets(), 1);
    EXPECT_EQ(e.Target(0), &mB);
}

TEST_F(ElementTest, TypedOperationsRefuseOtherTypes)
{
    ZElement e("gain", ZFLOAT, nullptr);
    // Written out instead of EXPECT_THROW because the code and the text are checked as well.
    // FAIL() catches the case in which nothing is thrown.
    try
    {
        e.GetZPos();
        FAIL();
    }
    catch (const ZException& x)
    {
        EXPECT_EQ(x.Code(), -1);
        EXPECT_TRUE(x.Message().IsEqual("GetZPos() called on a non zpos element."));
    }
    EXPECT_THROW(e.SetDiscrete(0, true, nullptr), ZException);
    EXPECT_THROW(e.GetZBuffer(), ZException);
    EXPECT_THROW(e.GetValue(), ZException);
    ZElement d("mode", ZDISCRETE, nullptr);
    EXPECT_THROW(d.SetZFloat(1.0f, true, nullptr), ZException);
    // The refusal goes by the element's type, so the form that takes a datum is refused on a float
    // element too.
    EXPECT_THROW(e.AddDiscreteValue<bool>(boost::shared_ptr<ZString>(new ZString("x")), true), ZException);
}

TEST_F(ElementTest, DiscreteChoicesKeepTheIndexInside)
{
    ZElement d("mode", ZDISCRETE, nullptr);
    for (const char* text : {"a", "b", "c"})
    {
        ZString label(text);
        d.AddDiscreteValue(&label);
    }
    d.SetDiscrete(1, true, nullptr);
    d.AddTarget(&mA);
    Clear();
    ZString inserted("z");
    // The new choice goes in at 0, but the answer is 3, the last index of the four choices there
    // are now.
    EXPECT_EQ(d.InsertDiscreteValue(&inserted, 0), 3);
    // The selection follows its choice: "b" was at 1 and is at 2 after the insertion. Since the
    // index moved, targets get ZELEMENTCHANGED as well as ZELEMENTUPDATED.
    EXPECT_EQ(d.GetDiscrete(), 2);
    EXPECT_TRUE(d.GetDiscreteString(2)->IsEqual("b"));
    Drain();
    EXPECT_EQ(mA.mCodes, (std::vector<long>{ZELEMENTCHANGED, ZELEMENTUPDATED}));

    // With z, a, b, c the last index is 3. The 5 and the default of 4 are both past it, and
    // DiscreteChoicesChanged() brings both to 3.
    d.SetDiscrete(5, true, nullptr);
    d.SetDiscreteDefault(4);
    d.DiscreteChoicesChanged(nullptr);
    EXPECT_EQ(d.GetDiscrete(), 3);
    EXPECT_EQ(d.GetDiscreteDefault(), 3);

    Clear();
    d.RemoveDiscreteValues(true);
    Drain();
    // With no choices left the index rests at 0. It falls from 3 to 0 here, but targets hear only
    // ZELEMENTUPDATED.
    EXPECT_EQ(d.GetDiscrete(), 0);
    EXPECT_EQ(mA.mCodes, std::vector<long>{ZELEMENTUPDATED});
}

// The message of the ZException that `call` throws, or "" when it throws none.
template <typename F> std::string Refusal(F call)
{
    // Only a ZException is turned into text; anything else passes through and fails the test. Each
    // refusal is also checked for the code -1, so callers compare just the message.
    try
    {
        call();
    }
    catch (const ZException& x)
    {
        EXPECT_EQ(x.Code(), -1);
        return Zboost_char_array(x.Message()).get();
    }
    return "";
}

TEST_F(ElementTest, ChoicesCarryDataBesideTheirLabels)
{
    ZElement channels("channels", ZDISCRETE, nullptr);
    channels.AddTarget(&mA);
    Clear();
    boost::shared_ptr<ZString> label(new ZString("Channel"));
    EXPECT_EQ(channels.AddDiscreteValue<bool>(label, true), 0);
    EXPECT_EQ(channels.AddDiscreteValue<bool>(label, false), 1);
    // Changed between two additions, so the choices before it must still read "Channel" and only
    // the one added later reads "Changed".
    label->AssignFrom("Changed");
    ZString plain("plain");
    channels.AddDiscreteValue(&plain);
    EXPECT_EQ(channels.AddDiscreteValue<bool>(label, true), 3);
    Drain();
    // One ZELEMENTUPDATED per choice added (none merged: only element changes are).
    EXPECT_EQ(mA.mCodes, std::vector<long>(4, ZELEMENTUPDATED));
    EXPECT_EQ(channels.GetDiscrete(), 0);

    // Each choice keeps its own copy of the label and its datum; the answer is always true.
    EXPECT_TRUE(channels.GetDiscreteString(1)->IsEqual("Channel"));
    EXPECT_TRUE(channels.GetDiscreteString(3)->IsEqual("Changed"));
    for (long i : {0L, 1L, 3L})
    {
        // Starts as the opposite of the expected datum: false for choices 0 and 3, true for choice
        // 1. A call that answers true without writing the flag would then be caught.
        bool flag = i == 1;
        EXPECT_TRUE(channels.GetDiscreteData<bool>(i, flag));
        EXPECT_EQ(flag, i != 1) << i;
    }

    // A plain choice, one read from XML and one outside the list carry no datum.
    channels.AddDiscreteValue(ReadXML("<discrete name=\"fromxml\"></discrete>"));
    // The list now has five choices, 0 to 4. Index 2 is the plain one, 4 came from XML, 5 is just
    // past the end and -1 before the start. The flag must still be true afterwards: a refusal
    // leaves the caller's variable alone.
    bool flag = true;
    for (long i : {2L, 4L, 5L, -1L})
        EXPECT_EQ(Refusal([&] { channels.GetDiscreteData<bool>(i, flag); }),
                  "GetDiscreteData() called on a non discrete data element")
            << i;
    EXPECT_TRUE(flag);

    ZElement gain("gain", ZFLOAT, nullptr);
    EXPECT_EQ(Refusal([&] { gain.AddDiscreteValue<bool>(label, true); }),
              "AddDiscreteValue() called on a non discrete element.");
    EXPECT_EQ(Refusal([&] { gain.GetDiscreteData<bool>(0, flag); }),
              "GetDiscreteValue() called on a non discrete element.");
    // An element made without units reports 0. Units in XML are given by name and come back as a
    // number.
    EXPECT_EQ(gain.GetUnits(), 0);
    ZElement ms(ReadXML("<element name=\"t\" type=\"ZFLOAT\" units=\"Milliseconds\"></element>"), nullptr);
    EXPECT_EQ(ms.GetUnits(), 10);
}

TEST_F(ElementTest, TreeSearchIsDepthFirstAndSkipsItself)
{
    auto root = boost::shared_ptr<ZElement>(new ZElement("x", ZGROUP, nullptr));
    auto a = boost::shared_ptr<ZElement>(new ZElement("a", ZGROUP, nullptr));
    auto deep = boost::shared_ptr<ZElement>(new ZElement("x", ZFLOAT, nullptr));
    auto shallow = boost::shared_ptr<ZElement>(new ZElement("x", ZPOS, nullptr));
    a->AddChildElement(deep);
    root->AddChildElement(a);
    root->AddChildElement(shallow);
    boost::shared_ptr<ZElement> found;
    // Three elements besides "a" are named "x". The root is skipped as the start of the search,
    // and the branch under "a" is searched before the next sibling, so the deeper one is found and
    // not the one directly below the root.
    ASSERT_TRUE(root->GetElement(ZString("x"), found));
    EXPECT_EQ(found, deep);
    EXPECT_FALSE(deep->GetElement(ZString("x"), found));

    // A child with a parent is not added again.
    auto other = boost::shared_ptr<ZElement>(new ZElement("o", ZGROUP, nullptr));
    // The refusal is silent: there is no exception, the new group stays empty and the child keeps
    // its first parent. A caller that wants to move an element cannot do it by adding it again.
    other->AddChildElement(deep);
    EXPECT_EQ(other->NumChildren(), 0);
    EXPECT_EQ(deep->Parent(), a.get());
}

TEST_F(ElementTest, LabelsFallBackToTheShortestThenTheName)
{
    ZElement e("frequency", ZFLOAT, nullptr);
    EXPECT_TRUE(e.GetLabel(2L).IsEqual("frequency"));
    e.AddLabel(ZString("Frequency"), kFullLabel);
    e.AddLabel(ZString("Freq"), kMediumLabel);
    e.AddLabel(ZString("F"), kShortLabel);
    // A number asks for a label by length: "Frequency" has nine letters and does not fit into 4,
    // "Freq" does. Nothing fits into 0, so the shortest label is given. kMediumLabel asks by kind
    // instead.
    EXPECT_TRUE(e.GetLabel(4L).IsEqual("Freq"));
    EXPECT_TRUE(e.GetLabel(0L).IsEqual("F"));
    EXPECT_TRUE(e.GetLabel(kMediumLabel).IsEqual("Freq"));
}

TEST_F(ElementTest, BufferAndRangeElements)
{
    // The element is made for 64 samples and the source has 100. Each sample holds its own index,
    // so 63 at position 63 shows that the samples arrived in place up to the element's last one.
    ZElement b("wave", ZBUFFER, nullptr, 64);
    ZBuffer source(100, "source");
    for (unsigned long i = 0; i < 100; i++)
        source.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[i] = float(i);
    b.SetZBuffer(&source, true, nullptr);
    EXPECT_EQ(b.GetZBuffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[63], 63.0f);

    ZElement r("span", ZRANGE, nullptr);
    // The second argument is the end just past the range: 150 - 100 gives a length of 50. The XML
    // form counts its end differently.
    r.SetZRange(boost::shared_ptr<ZRange>(new ZRange(100, 150)));
    auto copy = r.GetZRange();
    EXPECT_EQ(copy->Start(), 100);
    EXPECT_EQ(copy->Length(), 50);
}

// One thread sets the value and notifies while the other changes the target list. How many
// messages come out depends on timing, so only the final value is checked.
TEST_F(ElementTest, ValuesAndTargetsAreSharedAcrossThreads)
{
    ZElement e("gain", ZFLOAT, nullptr);
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 2000; i++)
                e.SetZFloat(float(i), false, nullptr);
        });
    for (int i = 0; i < 200; i++)
    {
        e.AddTarget(&mA);
        e.RemoveTarget(&mA);
        (void)e.GetZFloat();
    }
    // The writer must be finished before the value is compared. Its last pass stores 1999, and no
    // other thread writes.
    writer.join();
    EXPECT_EQ(e.GetZFloat(), 1999.0f);
}

// ---------------------------------------------------------------------------------------------------
// XML

namespace
{

// Adds an application to the fixture, since child elements in XML are created through their class
// names.
class ElementXMLTest : public ElementTest
{
protected:
    baylib_test::GraphApp mApp;
};

} // namespace

TEST_F(ElementXMLTest, BuildsATypedTreeFromItsDescription)
{
    auto xml = ReadXML(
        "<element name=\"root\" class=\"ZElementClass\"><subelements>"
        "<element name=\"gain\" class=\"ZElementClass\" type=\"ZFLOAT\" floatvalue=\"0.5\" "
        "units=\"Decibels\" archivable=\"true\"><label text=\"Gain\" type=\"short\"></label></element>"
        "<element name=\"mode\" class=\"ZElementClass\" type=\"ZDISCRETE\">"
        "<discrete name=\"a\"></discrete><discrete name=\"b\"></discrete><discrete name=\"c\"></discrete>"
        "</element>"
        "<element name=\"span\" class=\"ZElementClass\" type=\"ZRANGE\" rangeStart=\"100\" "
        "rangeEnd=\"99\" rangeMin=\"0\" rangeMax=\"999\"></element>"
        "</subelements></element>");
    ZElement root(xml, &mApp);
    // The root's description has no type, and an element without one is a group.
    EXPECT_EQ(root.Type(), ZGROUP);
    ASSERT_EQ(root.NumChildren(), 3);
    boost::shared_ptr<ZElement> gain, mode, span;
    ASSERT_TRUE(root.GetElement(ZString("gain"), gain));
    EXPECT_EQ(gain->GetZFloat(), 0.5f);
    // With no range in the description both ends are 0, unlike the -1 to 1 of an element made in
    // code. The value 0.5 is kept although it lies outside.
    EXPECT_EQ(gain->Min(), 0.0f);
    EXPECT_EQ(gain->Max(), 0.0f);
    EXPECT_EQ(gain->GetUnits(), 8);
    EXPECT_TRUE(gain->IsArchivable());
    EXPECT_TRUE(gain->GetLabel(kShortLabel).IsEqual("Gain"));
    ASSERT_TRUE(root.GetElement(ZString("mode"), mode));
    EXPECT_EQ(mode->CountDiscreteValues(), 3);
    // Without an int32value the index is -1, which stands for no choice made, even though there
    // are three to choose from.
    EXPECT_EQ(mode->GetDiscrete(), -1);
    EXPECT_FALSE(mode->IsArchivable());
    ASSERT_TRUE(root.GetElement(ZString("span"), span));
    // In XML the end is the last position inside the range. From 100 to 99 is therefore 99 - 100 +
    // 1 = 0, an empty range, and from 0 to 999 is 1000.
    EXPECT_EQ(span->GetZRange()->Length(), 0);
    EXPECT_EQ(span->GetZRangeLimit()->Length(), 1000);
}

TEST_F(ElementXMLTest, RefusesUnknownTypesAndUnits)
{
    EXPECT_THROW(ZElement(ReadXML("<element name=\"e\" type=\"ZINT\"></element>"), nullptr), ZException);
    EXPECT_THROW(ZElement(ReadXML("<element name=\"e\" type=\"ZFLOAT\" units=\"Volts\"></element>"), nullptr),
                 ZException);
    // The unknown class sits one level down, so a failure in a child must reach the caller that
    // builds the root. This case passes the application because a child's class name has to be
    // looked up.
    EXPECT_THROW(ZElement(ReadXML("<element name=\"r\"><subelements><element name=\"c\" class=\"ZNope\">"
                                  "</element></subelements></element>"),
                          &mApp),
                 ZException);
}

TEST_F(ElementXMLTest, ExtractThenLoadRestoresValuesAndTellsTargets)
{
    auto root = boost::shared_ptr<ZElement>(new ZElement("root", ZGROUP, nullptr));
    auto gain = boost::shared_ptr<ZElement>(new ZElement("gain", ZFLOAT, nullptr));
    auto hidden = boost::shared_ptr<ZElement>(new ZElement("hidden", ZFLOAT, nullptr));
    // Extract() leaves out elements that are not archivable, which is why this name must be
    // missing from the text.
    hidden->SetArchivable(false);
    root->AddChildElement(gain);
    root->AddChildElement(hidden);
    gain->SetZFloat(0.25f, true, nullptr);
    auto saved = root->Extract();
    std::string text = baylib_test::WriteXML(saved);
    EXPECT_NE(text.find("gain"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);

    // The value and the range both change after saving. Loading brings back 0.25 but leaves the
    // maximum at 10, so a load restores values and not limits.
    gain->SetZFloat(0.9f, true, nullptr);
    gain->SetRange(0.0f, 10.0f, true);
    gain->AddTarget(&mA);
    Clear();
    root->Load(baylib_test::ReadXML(text));
    Drain();
    EXPECT_EQ(gain->GetZFloat(), 0.25f);
    EXPECT_EQ(gain->Max(), 10.0f);
    EXPECT_EQ(mA.mCodes, std::vector<long>{ZELEMENTCHANGED});

    // The name in the XML must match the element it is loaded into. A mismatch throws, so a value
    // cannot end up in the wrong element.
    EXPECT_THROW(gain->Load(ReadXML("<element name=\"other\" floatvalue=\"1\"></element>")), ZException);
}

TEST_F(ElementXMLTest, LoadingADiscreteIndexPullsItIntoTheChoices)
{
    // Presets and host chunks are outside input: an index past the choices, negative or absent
    // becomes a valid one.
    ZElement d("mode", ZDISCRETE, nullptr);
    for (const char* text : {"a", "b", "c"})
    {
        ZString label(text);
        d.AddDiscreteValue(&label);
    }
    d.AddTarget(&mA);
    struct Case
    {
        const char* xml;
        long expected;
    };
    // Three choices make 2 the last index: 7 comes down to 2, -1 goes up to 0, a missing index
    // counts as 0, and 1 is kept.
    for (const Case& c : {Case{"<element name=\"mode\" int32value=\"7\"></element>", 2},
                          Case{"<element name=\"mode\" int32value=\"-1\"></element>", 0},
                          Case{"<element name=\"mode\"></element>", 0},
                          Case{"<element name=\"mode\" int32value=\"1\"></element>", 1}})
    {
        Clear();
        d.Load(ReadXML(c.xml));
        Drain();
        EXPECT_EQ(d.GetDiscrete(), c.expected) << c.xml;
        // Both messages come with every load, even in the third case, where the index was 0
        // already and stays 0.
        EXPECT_EQ(mA.mCodes, (std::vector<long>{ZELEMENTUPDATED, ZELEMENTCHANGED})) << c.xml;
    }
}

TEST_F(ElementXMLTest, ChoicesCarryTheirSettingsThroughTheWrittenForm)
{
    auto xml =
        ReadXML("<element name=\"mode\" type=\"ZDISCRETE\" int32value=\"1\">"
                "<discrete name=\"soft\"><element name=\"gain\" floatvalue=\"0.5\"></element></discrete>"
                "<discrete name=\"loud\"></discrete></element>");
    ZElement d(xml, nullptr);
    auto out = d.Extract();
    // The selected index is written along with the choices, so the reader of this form can restore
    // the selection.
    EXPECT_EQ(out->GetInt32("int32value"), 1);
    ASSERT_EQ(out->NumChildElements("discrete"), 2);
    auto first = out->GetChildElement("discrete", 0);
    EXPECT_STREQ(first->GetValue("name"), "soft");
    // The element nested inside the choice "soft" must survive the trip, as it holds the settings
    // that belong to that choice. The choices also keep their order, so "soft" is still the first.
    EXPECT_EQ(first->NumChildElements("element"), 1);
}
