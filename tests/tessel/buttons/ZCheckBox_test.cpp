// The check box and the check-box group, built from XML in a headless window, bound to a discrete
// element and clicked: the element's values, the image on show (read back as pixels: Box16.png is
// red, Tick16.png green) and the edit gestures a plug-in host hears.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/buttons/ZCheckBox.h"
#include "tessel/buttons/ZCheckBoxGroup.h"
#include "tessel/drawing/ZBitmap.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

const char* const kBox = "<view class=\"ZCheckBoxClass\" name=\"box\" title=\"Loud\"><element target=\"loud\"/>"
                         "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"100\" height=\"40\"/>"
                         "<bitmap type=\"off\" id=\"Box16.png\"/><bitmap type=\"on\" id=\"Tick16.png\"/></view>";

const char* const kGroup =
    "<view class=\"ZCheckBoxGroupClass\" name=\"group\" title=\"Plain\"><element target=\"loud\"/>"
    "<rect name=\"bounds\" left=\"20\" top=\"80\" width=\"200\" height=\"100\"/>"
    "<bitmap type=\"off\" id=\"Box16.png\"/><bitmap type=\"on\" id=\"Tick16.png\"/>"
    "<label text=\"Heading\" key=\"21\"/><color name=\"labelcolor\" red=\"1\" green=\"2\" blue=\"3\"/></view>";

class CheckBoxWindow : public ButtonWindow
{
protected:
    void OpenWith(long value, const std::string& views)
    {
        loud = DiscreteElement("loud", {"Off", "On", "Max"}, value, app.get());
        Add(loud);
        Open(views);
    }
    boost::shared_ptr<ZElement> loud;
};

struct ClickCase
{
    long start;
    long expected;
    const char* before; // the image on show before the click
    const char* after;
};

class CheckBoxClicks : public CheckBoxWindow, public ::testing::WithParamInterface<ClickCase>
{
};

// A value above 0 is on for a click, but only exactly 1 shows the on image.
TEST_P(CheckBoxClicks, AClickWritesTheOtherStateAndTheBoxFollows)
{
    const ClickCase& c = GetParam();
    OpenWith(c.start, kBox);
    EXPECT_EQ(Colour(24, 24), c.before);
    ClickAt(60, 25);
    EXPECT_EQ(loud->GetDiscrete(), c.expected);
    EXPECT_EQ(Colour(24, 24), c.after);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_EQ(host->Calls("value"), (std::vector<std::string>{"value 0 " + std::to_string(c.expected)}));
}

INSTANTIATE_TEST_SUITE_P(Table, CheckBoxClicks,
                         ::testing::Values(ClickCase{0, 1, "255,0,0", "0,160,0"},
                                           ClickCase{1, 0, "0,160,0", "255,0,0"},
                                           ClickCase{2, 0, "255,0,0", "255,0,0"},
                                           ClickCase{-1, 1, "255,0,0", "0,160,0"}));

TEST_F(CheckBoxWindow, TakesTheOffImagesHeightAndTogglesFromAnywhereInItsFrame)
{
    OpenWith(0, kBox);
    ZCheckBox* box = View<ZCheckBox>("box");
    EXPECT_EQ(box->Frame(), ZRect(20, 20, 120, 36));
    EXPECT_EQ(Text(box->Title()), "Loud");
    ClickAt(110, 34); // on the title's side, far from the image
    EXPECT_EQ(loud->GetDiscrete(), 1);
    ClickAt(121, 30); // outside
    EXPECT_EQ(loud->GetDiscrete(), 1);
    EXPECT_TRUE(host->EditsPaired());
}

TEST_F(CheckBoxWindow, TwoBoxesOnOneElementBothRepaint)
{
    OpenWith(0, std::string(kBox) +
                    "<view class=\"ZCheckBoxClass\" name=\"twin\"><element target=\"loud\"/>"
                    "<rect name=\"bounds\" left=\"150\" top=\"20\" width=\"40\" height=\"40\"/>"
                    "<bitmap type=\"off\" id=\"Box16.png\"/><bitmap type=\"on\" id=\"Tick16.png\"/></view>");
    ClickAt(24, 24);
    EXPECT_EQ(Colour(154, 24), "0,160,0");
}

TEST_F(CheckBoxWindow, EnableAndDisableChangeNothing)
{
    OpenWith(0, kBox);
    loud->UIDisable(false);
    Settle();
    ClickAt(24, 24);
    EXPECT_EQ(loud->GetDiscrete(), 1);
}

// Without an off image there is no size for the box nor a place for its title: the description is
// refused instead of drawing through an empty image.
TEST(ZCheckBox, RefusesADescriptionWithoutAnOffImage)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    EXPECT_EQ(Thrown([&] { ZCheckBox box(ReadXML("<view name=\"b\"><bitmap type=\"on\" id=\"Tick16.png\"/></view>"),
                                         &app); }),
              "-1 ZCheckBox: no bitmap of type \"off\" is given");
    EXPECT_EQ(Thrown([&] { ZCheckBox box(ReadXML("<view name=\"b\"><bitmap type=\"Off\" id=\"Box16.png\"/></view>"),
                                         &app); }),
              "-1 ZCheckBox: no bitmap of type \"off\" is given");
    EXPECT_EQ(Thrown([&] { ZCheckBox box(ReadXML("<view name=\"b\"><bitmap type=\"off\"/></view>"), &app); }),
              "-1 ZCheckBox: the bitmap of type \"off\" names no image (\"id\" is missing)");
    EXPECT_EQ(Thrown([&] { ZCheckBoxGroup group(ReadXML("<view name=\"g\"><bitmap type=\"off\" id=\"Box16.png\"/>"
                                                        "<label key=\"21\"/></view>"),
                                                &app); }),
              "-1 ZCheckBoxGroup: the label has no \"text\"");
    // The second "off" wins; the view's XML is all that is written.
    ZCheckBox box(ReadXML("<view name=\"b\" title=\"T\"><bitmap type=\"off\" id=\"Tick16.png\"/>"
                          "<bitmap type=\"off\" id=\"Box16.png\"/></view>"),
                  &app);
    EXPECT_EQ(Text(box.OffBitmap()->ResourceName()), "Box16.png");
    EXPECT_EQ(box.OnBitmap(), nullptr);
    const std::string written = Written(box);
    EXPECT_NE(written.find("class=\"ZCheckBoxClass\""), std::string::npos) << written;
    EXPECT_EQ(written.find("title"), std::string::npos) << written;
    EXPECT_EQ(written.find("bitmap"), std::string::npos) << written;
}

// Corner radii by hand: height >= 10 gives 5, else half the height; then at most half the width.
TEST(ZCheckBoxGroup, CornerRadius)
{
    EXPECT_EQ(ZCheckBoxGroup::CornerRadius(100, 8), 4);
    EXPECT_EQ(ZCheckBoxGroup::CornerRadius(100, 9), 4);
    EXPECT_EQ(ZCheckBoxGroup::CornerRadius(7, 9), 3);
    EXPECT_EQ(ZCheckBoxGroup::CornerRadius(6, 40), 3);
    EXPECT_EQ(ZCheckBoxGroup::CornerRadius(100, 40), 5);
}

TEST_F(CheckBoxWindow, TheGroupTakesPressesOnItsHeadingOnly)
{
    OpenWith(0, kGroup);
    ZCheckBoxGroup* group = View<ZCheckBoxGroup>("group");
    EXPECT_EQ(group->Frame(), ZRect(20, 80, 220, 180)) << "the group keeps the frame of its XML";
    EXPECT_EQ(Text(group->Title()), "Twenty-one") << "the key's localised text replaces the label's";
    EXPECT_EQ(group->LabelColor(), (ZColor{1, 2, 3, 255}));
    const long tw = group->StringWidth(group->Title());
    ASSERT_GT(tw, 10);
    // The heading runs from x = 6 to 16 + tw + 12, y = 0 to 16, in the group's coordinates.
    ClickAt(20 + 5, 80 + 8);
    EXPECT_EQ(loud->GetDiscrete(), 0) << "left of the heading";
    ClickAt(20 + 6, 80 + 8);
    EXPECT_EQ(loud->GetDiscrete(), 1);
    ClickAt(20 + 16 + int(tw) + 12, 80 + 16);
    EXPECT_EQ(loud->GetDiscrete(), 0);
    ClickAt(20 + 16 + int(tw) + 13, 80 + 8);
    ClickAt(20 + 30, 80 + 17);
    ClickAt(20 + 100, 80 + 60);
    EXPECT_EQ(loud->GetDiscrete(), 0) << "right of, below and inside the frame";
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0", "begin 0", "end 0"}));
    // The image sits at (6, 0): green once the element is 1.
    loud->SetDiscrete(1, false, nullptr);
    Settle();
    EXPECT_EQ(Colour(20 + 10, 80 + 4), "0,160,0");
}

TEST_F(CheckBoxWindow, AGroupWithoutLabelColourTitlesInGreenAndAMissingKeyKeepsTheText)
{
    OpenWith(0, "<view class=\"ZCheckBoxGroupClass\" name=\"group\"><element target=\"loud\"/>"
                "<rect name=\"bounds\" left=\"20\" top=\"80\" width=\"200\" height=\"100\"/>"
                "<bitmap type=\"off\" id=\"Box16.png\"/><label text=\"Heading\" key=\"99\"/>"
                "<color name=\"labelColor\" red=\"1\"/></view>");
    ZCheckBoxGroup* group = View<ZCheckBoxGroup>("group");
    EXPECT_EQ(Text(group->Title()), "Heading");
    EXPECT_EQ(group->LabelColor(), (ZColor{0, 255, 0, 255}));
    EXPECT_EQ(Written(*group).find("Heading"), std::string::npos);
}

} // namespace
