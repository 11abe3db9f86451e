// The label button: which text and colour its label takes in each state (pressed and pointer-over
// texts follow the held and hover states), and its vocabulary written back.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/buttons/ZLabelButton.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// Wraps one label element in the rest of the view's XML: a 50 x 50 button at (40, 40), so (45, 45)
// is inside it and (200, 150) outside. No "labeloffcolor" is given, which leaves the default off
// colour visible to the tests.
std::string Label(const std::string& label)
{
    return "<view class=\"ZLabelButtonClass\" name=\"button\"><element target=\"power\"/>"
           "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"50\" height=\"50\"/>"
           "<bitmap type=\"off\" id=\"Off.png\"/><bitmap type=\"press\" id=\"Press.png\"/>"
           "<bitmap type=\"over\" id=\"Over.png\"/>" +
           label +
           "<rect name=\"labelframe\" left=\"4\" top=\"2\" width=\"40\" height=\"12\"/>"
           "<color name=\"labeloncolor\" red=\"0\" green=\"0\" blue=\"200\"/>"
           "<color name=\"disabledcolor\" red=\"90\" green=\"90\" blue=\"90\" alpha=\"128\"/></view>";
}

// Each state has its own text, so the text shown tells which state won when several hold at once.
const char* const kAll = "<label text=\"Plain\" on_text=\"On\" press_text=\"Pressed\" disabledOff_text=\"Dim\" "
                         "disabledOn_text=\"DimOn\" over_text=\"Over\" align=\"center\"/>";

class LabelTest : public ButtonWindow
{
protected:
    // Call this first in a test: button is null until Open has built the view and it can be looked
    // up by name.
    void OpenWith(long value, const std::string& label)
    {
        power = DiscreteElement("power", {"Off", "On"}, value, app.get());
        Add(power);
        Open(Label(label));
        button = View<ZLabelButton>("button");
    }
    std::string Shown() { return Text(button->LabelText()); }
    boost::shared_ptr<ZElement> power;
    ZLabelButton* button = nullptr;
};

TEST_F(LabelTest, TheLabelFollowsTheState)
{
    OpenWith(0, kAll);
    EXPECT_EQ(Shown(), "Plain") << "a press image alone does not make the pressed text show";
    EXPECT_EQ(button->LabelColor(), (ZColor{0, 255, 0, 255})) << "the default off colour";
    input::MouseMove(At(45, 45));
    Settle();
    EXPECT_EQ(Shown(), "Over");
    // The button is now on, held and under the pointer, so the on, pressed and over texts all
    // compete, and the on text wins.
    input::MouseDown(At(45, 45));
    Settle();
    EXPECT_EQ(Shown(), "On") << "turned on at the press: the on text comes first";
    EXPECT_EQ(button->LabelColor(), (ZColor{0, 0, 200, 255}));
    // Release and leave before the element goes back to 0, or the over text would still apply and
    // "Plain" could not show.
    input::MouseUp(At(45, 45));
    input::MouseMove(At(200, 150));
    Settle();
    power->SetDiscrete(0, false, nullptr);
    Settle();
    EXPECT_EQ(Shown(), "Plain");
    power->UIDisable(false);
    Settle();
    EXPECT_EQ(Shown(), "Dim");
    EXPECT_EQ(button->LabelColor(), (ZColor{90, 90, 90, 128}));
    // The value still changes while the button is disabled. Text and colour are chosen separately:
    // the text follows the on state, the colour the disabled one.
    power->SetDiscrete(1, false, nullptr);
    Settle();
    EXPECT_EQ(Shown(), "On") << "the on text before the disabled-on one, in the disabled colour";
    EXPECT_EQ(button->LabelColor(), (ZColor{90, 90, 90, 128}));
}

TEST_F(LabelTest, APressedTextShowsWhileHeldOnly)
{
    // With no on text, the press that turns the element on cannot hide the pressed text, as it
    // does with kAll.
    OpenWith(0, "<label text=\"Plain\" press_text=\"Pressed\"/>");
    input::MouseDown(At(45, 45));
    Settle();
    EXPECT_EQ(Shown(), "Pressed");
    // The element stays at 1 after the release, so the label falls back to the plain text.
    input::MouseUp(At(45, 45));
    Settle();
    EXPECT_EQ(Shown(), "Plain") << "on now, without an on text";
}

TEST_F(LabelTest, WritesItsLabelFrameAndColours)
{
    OpenWith(0, kAll);
    // Width and height become right and bottom edges: 4 + 40 = 44 and 2 + 12 = 14. The writer
    // below turns them back into 40 and 12.
    EXPECT_EQ(button->LabelFrame(), ZRect(4, 2, 44, 14));
    EXPECT_EQ(button->LabelAlign(), kZStringAlignCenter);
    const std::string written = Written(*button);
    EXPECT_NE(written.find("class=\"ZLabelButtonClass\""), std::string::npos);
    EXPECT_NE(written.find("<label text=\"Plain\" on_text=\"On\" press_text=\"Pressed\" disabledOff_text=\"Dim\" "
                           "disabledOn_text=\"DimOn\" over_text=\"Over\" align=\"center\">"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<rect name=\"labelframe\" left=\"4\" top=\"2\" width=\"40\" height=\"12\">"),
              std::string::npos);
    // This colour was not in the XML read, so the default green is written out in full.
    EXPECT_NE(written.find("<color red=\"0\" green=\"255\" blue=\"0\" alpha=\"255\" name=\"labeloffcolor\">"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("id=\"Press.png\""), std::string::npos) << "the bitmap button's body follows";
}

TEST_F(LabelTest, AnAlignmentOtherThanTheThreeWordsKeepsLeft)
{
    // Keywords are matched by case, so "Right" is not "right". The left alignment that remains is
    // written without an align attribute.
    OpenWith(0, "<label text=\"Plain\" align=\"Right\"/>");
    EXPECT_EQ(button->LabelAlign(), kZStringAlignLeft);
    EXPECT_EQ(Written(*button).find("align="), std::string::npos);
}

} // namespace
