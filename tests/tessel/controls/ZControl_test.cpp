// The control base: binding and the default nudge amount, reading, writing and nudging the element,
// range conversion, invoking, enabling, and the XML form. Values worked out by hand beside each case.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/controls/ZControl.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;

namespace
{

// A control that notes the codes it receives.
class NotingControl : public ZControl
{
public:
    using ZControl::ZControl;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        mCodes.push_back(message->what);
        ZControl::HandleZMessage(message);
    }
    void HandleElementChanged(long id) override { mChanges++; }
    std::vector<long> mCodes;
    int mChanges = 0;
};

class ZControlTest : public ::testing::Test
{
protected:
    boost::shared_ptr<NotingControl> Make(const char* xml = "<view class=\"ZControlClass\" name=\"c\"/>")
    {
        return boost::shared_ptr<NotingControl>(new NotingControl(ReadXML(xml), &app));
    }
    ControlsApp app;
};

TEST_F(ZControlTest, BindingChoosesANudgeAmountByTheRange)
{
    struct Case
    {
        float minimum, maximum;
        const char* xml;
        float nudge;
    } cases[] = {
        {0, 99.5f, "<view class=\"ZControlClass\" name=\"c\"/>", 0.1f},                      // range < 100
        {0, 100, "<view class=\"ZControlClass\" name=\"c\"/>", 1.0f},                        // exactly 100
        {20, 20000, "<view class=\"ZControlClass\" name=\"c\"/>", 1.0f},                     // 19980
        {0, 1, "<view class=\"ZControlClass\" name=\"c\" nudgeamount=\"0.5\"/>", 0.5f},      // from XML
        {20, 20000, "<view class=\"ZControlClass\" name=\"c\" nudgeamount=\"0.5\"/>", 0.5f}, // from XML
    };
    for (const Case& k : cases)
    {
        auto control = Make(k.xml);
        control->SetTarget(FloatElement("gain", k.minimum, k.maximum, 0, &app));
        EXPECT_FLOAT_EQ(control->GetNudgeAmount(), k.nudge) << k.minimum << ".." << k.maximum;
    }
    // A discrete element gets no nudge amount.
    auto control = Make();
    control->SetTarget(DiscreteElement("mode", {"a", "b"}, 0, &app));
    EXPECT_EQ(control->GetNudgeAmount(), 0.0f);
}

TEST_F(ZControlTest, WithoutATargetNothingIsReadOrWritten)
{
    auto control = Make();
    EXPECT_EQ(control->Value(), 0.0f);
    control->SetValue(3);
    control->NudgeValue(2);
    EXPECT_EQ(control->Value(), 0.0f);
    EXPECT_EQ(control->ConvertToRange(0.25f), 0.25f);
    EXPECT_EQ(control->ConvertFromRange(0.25f), 0.25f);

    // Invoke posts the message to the control itself; without a message it posts nothing.
    control->Invoke();
    app.ProcessAllMessages();
    EXPECT_TRUE(control->mCodes.empty());
    control->SetMessage(Message(ZSLIDER));
    control->Invoke();
    app.ProcessAllMessages();
    EXPECT_EQ(control->mCodes, std::vector<long>{ZSLIDER});
}

TEST_F(ZControlTest, WritesAreUnclampedAndEveryTargetHearsThem)
{
    auto control = Make();
    auto other = Make();
    auto gain = FloatElement("gain", 0, 1, 0.25f, &app);
    control->SetTarget(gain);
    other->SetTarget(gain);
    app.ProcessAllMessages();
    control->mChanges = other->mChanges = 0;

    control->SetValue(5);
    EXPECT_EQ(gain->GetZFloat(), 5.0f) << "the control does not clamp";
    EXPECT_EQ(control->Value(), 5.0f);
    app.ProcessAllMessages();
    EXPECT_EQ(control->mChanges, 1) << "the writer hears its own write";
    EXPECT_EQ(other->mChanges, 1);

    // Range 0..1: 0.25 is a quarter of the way, and back.
    gain->SetZFloat(0.25f, true, nullptr);
    EXPECT_FLOAT_EQ(control->ConvertFromRange(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(control->ConvertToRange(0.5f), 0.5f);
    // Range 20..220 (200 wide): 0.5 -> 0.5 * 200 + 20 = 120; 70 -> (70 - 20) / 200 = 0.25.
    gain->SetRange(20, 220, true);
    EXPECT_FLOAT_EQ(control->ConvertToRange(0.5f), 120.0f);
    EXPECT_FLOAT_EQ(control->ConvertFromRange(70.0f), 0.25f);
    // An empty range (20..20) is one value: its fraction is 0, not a division by zero.
    gain->SetRange(20, 20, true);
    EXPECT_EQ(control->ConvertFromRange(20.0f), 0.0f);
}

TEST_F(ZControlTest, NudgesStayInsideTheRangeOrAreDropped)
{
    // Range 0..1, nudge 0.1 (chosen at binding): start, n, expected.
    struct Case
    {
        float start;
        long n;
        float expected;
    } cases[] = {
        {0.95f, 1, 0.95f},  // 1.05 is outside: dropped, not clamped
        {0.9f, 1, 1.0f},    // 0.9f + 0.1f is exactly 1.0f, and the bound itself is accepted
        {0.25f, -3, 0.25f}, // -0.05 is outside
        {0.5f, 2, 0.7f},    // 2 * 0.1 + 0.5
        {0.0f, -1, 0.0f},   // below the minimum
    };
    for (const Case& k : cases)
    {
        auto control = Make();
        auto gain = FloatElement("gain", 0, 1, k.start, &app);
        control->SetTarget(gain);
        control->NudgeValue(k.n);
        EXPECT_FLOAT_EQ(gain->GetZFloat(), k.expected) << k.start << " " << k.n;
    }
    // Another type is not nudged, and its float accessors refuse through the control.
    auto control = Make();
    auto mode = DiscreteElement("mode", {"a", "b", "c"}, 1, &app);
    control->SetTarget(mode);
    control->NudgeValue(1);
    EXPECT_EQ(mode->GetDiscrete(), 1);
    EXPECT_EQ(Thrown([&] { control->Value(); }), "-1 GetZFloat() called on a non float element.");
    EXPECT_EQ(Thrown([&] { control->SetValue(1); }), "-1 SetZFloat() called on a non float element.");
    EXPECT_EQ(Thrown([&] { control->ConvertToRange(1); }), "-1 Range() called on a non float element.");
    EXPECT_EQ(Thrown([&] { control->ConvertFromRange(1); }), "-1 Min() called on a non float element.");
}

TEST_F(ZControlTest, EnableAndDisableStopAtTheControl)
{
    auto control = Make();
    auto child = Make();
    control->AddChild(child, false);
    control->HandleZMessage(Message(ZDISABLE));
    EXPECT_FALSE(control->IsEnabled());
    EXPECT_TRUE(child->IsEnabled()) << "a control does not pass ZDISABLE on to its children";
    EXPECT_TRUE(child->mCodes.empty());
    control->HandleZMessage(Message(ZENABLE));
    EXPECT_TRUE(control->IsEnabled());
    // The element's own enabling reaches the control as these messages.
    auto gain = FloatElement("gain", 0, 1, 0, &app);
    control->SetTarget(gain);
    gain->UIDisable(false);
    app.ProcessAllMessages();
    EXPECT_FALSE(control->IsEnabled());
    gain->UIEnable(false);
    app.ProcessAllMessages();
    EXPECT_TRUE(control->IsEnabled());
}

TEST_F(ZControlTest, WritesItsNudgeAmountAlways)
{
    auto control = Make("<view class=\"ZControlClass\" name=\"c\"><element target=\"gain\"/></view>");
    const std::string before = Written(*control);
    EXPECT_EQ(before.rfind("<view class=\"ZControlClass\" name=\"c\" nudgeamount=\"0\">\n<element target=\"gain\">", 0), 0u)
        << before;
    control->SetTarget(FloatElement("gain", 0, 1, 0, &app));
    const std::string after = Written(*control);
    EXPECT_EQ(after.rfind("<view class=\"ZControlClass\" name=\"c\" nudgeamount=\"0.1\">", 0), 0u) << after;
    // Read back, the amount stays whatever the element's range.
    auto again = Make(after.c_str());
    again->SetTarget(FloatElement("gain", 0, 1000, 0, &app));
    EXPECT_FLOAT_EQ(again->GetNudgeAmount(), 0.1f);
}

class ZControlWindow : public ControlWindow
{
};

TEST_F(ZControlWindow, IsBuiltFromXMLAndBoundByName)
{
    auto gain = FloatElement("gain", 0, 200, 50, app.get());
    Add(gain);
    Open("<view class=\"ZControlClass\" name=\"c\"><rect name=\"bounds\" left=\"10\" top=\"10\" width=\"40\" "
         "height=\"20\"/><element target=\"gain\"/></view>"
         "<view class=\"ZControlClass\" name=\"unbound\"><rect name=\"bounds\" left=\"60\" top=\"10\" width=\"40\" "
         "height=\"20\"/><element target=\"nothing\"/></view>");
    auto* c = View<ZControl>("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Text(c->classNameString()), "ZControlClass");
    EXPECT_EQ(c->Target().get(), gain.get());
    EXPECT_EQ(c->GetNudgeAmount(), 1.0f) << "range 200";
    EXPECT_EQ(c->Value(), 50.0f);
    auto* unbound = View<ZControl>("unbound");
    ASSERT_NE(unbound, nullptr);
    EXPECT_FALSE(unbound->Target()) << "a name the document does not hold leaves the control unbound";
}

} // namespace
