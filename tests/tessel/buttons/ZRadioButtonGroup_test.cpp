// The radio-button group built from XML in a headless window over a discrete element of four choices:
// one button per choice in a centred column, presses that write the choice through the looper, the
// buttons following the element (Off.png red, On.png green 160, Press.png blue, DisOff.png grey), the
// edit gestures a plug-in host hears, and the group's XML.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/buttons/ZRadioButton.h"
#include "tessel/buttons/ZRadioButtonGroup.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/drawing/ZBitmap.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// 120 x 90 at (20, 20); four buttons of 120 x 20 run 80 pixels, so they start 5 pixels down. Each
// button's 20 x 12 image sits 4 pixels down in it: button i's image covers window rows 29 + 20i to
// 40 + 20i from column 20.
const char* const kGroup =
    "<view class=\"ZRadioButtonGroupClass\" name=\"group\"><element target=\"mode\"/>"
    "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"120\" height=\"90\"/>"
    "<rect name=\"buttonbounds\" left=\"0\" top=\"0\" width=\"120\" height=\"20\"/>"
    "<bitmap type=\"off\" id=\"Off.png\"/><bitmap type=\"on\" id=\"On.png\"/>"
    "<bitmap type=\"pressed\" id=\"Press.png\"/><bitmap type=\"disabled_off\" id=\"DisOff.png\"/></view>";

// Puts the group over a single element, which is therefore the host's parameter 0. The state of
// the buttons is read back from the screen, one pixel per button, so the tests check what is drawn
// and not only what the objects report.
class RadioWindow : public ButtonWindow
{
protected:
    void OpenWith(long value, const std::string& views = kGroup)
    {
        mode = DiscreteElement("mode", {"A", "B", "C", "D"}, value, app.get());
        Add(mode);
        Open(views);
        group = View<ZRadioButtonGroup>("group");
    }
    // The third row of button i's image. For i = 2 this is row 71, inside the image's rows 69 to
    // 80. The same row also serves as the height for presses on that button.
    int ImageY(int i) const { return 31 + 20 * i; }
    // The colours of the four buttons' images.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        // Reads four places whatever the element holds, so it fits only a group built with four
        // buttons.
        for (int i = 0; i < 4; i++)
            out.push_back(Colour(25, ImageY(i)));
        return out;
    }
    boost::shared_ptr<ZElement> mode;
    ZRadioButtonGroup* group = nullptr;
};

// The images' colours as Colour() writes them: off, on, held and disabled.
const char* const R = "255,0,0";
const char* const G = "0,160,0";
const char* const B = "0,0,255";
const char* const Grey = "128,128,128";

TEST_F(RadioWindow, MakesOneButtonPerChoiceAndTurnsTheCurrentOneOn)
{
    OpenWith(1);
    ASSERT_NE(group->Box(), nullptr);
    EXPECT_EQ(Text(ZString(group->Box()->mName)), "radiobox");
    ASSERT_EQ(group->Box()->NumChildren(), 4);
    // The frame is relative to the button's parent, not the window. The column starts 5 pixels
    // down and two buttons of 20 come first, so the top is 5 + 2 * 20 = 45.
    EXPECT_EQ(group->Button(2)->Frame(), ZRect(0, 45, 120, 65));
    EXPECT_EQ(Text(group->Button(3)->Label()), "D");
    EXPECT_EQ(Shown(), (std::vector<std::string>{R, G, R, R}));
}

// Both numbers are choice indices, counted from 0: the element's value before the press, and the
// button that is pressed.
struct PressCase
{
    long start;
    int pressed;
};

class RadioPresses : public RadioWindow, public ::testing::WithParamInterface<PressCase>
{
};

// The press is reported at mouse-down; the buttons change only when the element's change comes back.
TEST_P(RadioPresses, APressWritesItsChoiceAndOnlyThatButtonEndsOn)
{
    const PressCase& c = GetParam();
    OpenWith(c.start);
    // Column 60 is right of the image, which ends at column 39, so the press lands on the label's
    // side. The whole button takes presses, not just its image.
    input::MouseDown(At(60, ImageY(c.pressed)));
    Settle();
    // Checked before the release, since the choice is written when the button goes down. The
    // button still shows its held image, although the element has already changed.
    EXPECT_EQ(mode->GetDiscrete(), c.pressed);
    EXPECT_EQ(Colour(25, ImageY(c.pressed)), B) << "held";
    input::MouseUp(At(60, ImageY(c.pressed)));
    Settle();
    // Every button off but the pressed one. From {0, 2} this gives off, off, on, off, so the
    // button that was on before must have gone off.
    std::vector<std::string> expected(4, R);
    expected[size_t(c.pressed)] = G;
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    // One press gives exactly one report, made of the parameter and the choice's index, as in
    // "value 0 2". Neither the release nor the element's notice to the buttons may add a second.
    EXPECT_EQ(host->Calls("value"), (std::vector<std::string>{"value 0 " + std::to_string(c.pressed)}))
        << "a press on the current choice writes it again";
}

// {1, 1} presses the button that is already on: it must stay on, and the host must still hear a
// full edit.
INSTANTIATE_TEST_SUITE_P(Table, RadioPresses,
                         ::testing::Values(PressCase{0, 2}, PressCase{3, 0}, PressCase{1, 1}, PressCase{2, 3}));

TEST_F(RadioWindow, APressDraggedOffStillChoosesAndADisabledElementDisablesEveryButton)
{
    OpenWith(0);
    // The drag ends outside the group, whose right edge is at 140 and bottom at 110. The choice
    // was made at the press, so leaving the button does not take it back.
    input::Drag(At(60, ImageY(1)), At(250, 180), 3);
    Settle();
    EXPECT_EQ(mode->GetDiscrete(), 1);
    mode->UIDisable(false);
    Settle();
    // Button 1 is on but turns the same grey as the others, because this group's XML gives a
    // disabled_off image and no disabled_on one.
    EXPECT_EQ(Shown(), (std::vector<std::string>{Grey, Grey, Grey, Grey}));
    EXPECT_TRUE(group->IsEnabled()) << "the group's own flag stays";
    ClickAt(60, ImageY(3));
    EXPECT_EQ(mode->GetDiscrete(), 1);
    mode->UIEnable(false);
    Settle();
    // Enabling brings back the choice from before. The click made while disabled left no trace in
    // the element or in the buttons.
    EXPECT_EQ(Shown(), (std::vector<std::string>{R, G, R, R}));
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"})) << "the refused press told nothing";
}

// Pressed, then the element is disabled before the release: the choice stands (it was reported at the
// press) and the host hears the end of the edit.
TEST_F(RadioWindow, AnElementDisabledDuringThePressEndsTheEditAtTheRelease)
{
    OpenWith(0);
    input::MouseDown(At(60, ImageY(2)));
    Settle();
    // Comes between the press and the release, so the button is disabled while it holds the mouse.
    // It must still let go of the mouse and end the edit, or later mouse events would keep going
    // to it.
    mode->UIDisable(false);
    Settle();
    input::MouseUp(At(60, ImageY(2)));
    Settle();
    EXPECT_EQ(mode->GetDiscrete(), 2);
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
}

// Buttons built for four choices outlive a list that shrank to two: the stale ones write nothing.
TEST_F(RadioWindow, AButtonWhoseChoiceIsGoneWritesNothing)
{
    OpenWith(1);
    mode->RemoveDiscreteValues(true);
    mode->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("X")));
    mode->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("Y")));
    // Tells the listeners that the list has changed. The group keeps its four buttons after this,
    // unlike after SetTarget(), which rebuilds them.
    mode->DiscreteChoicesChanged(nullptr);
    Settle();
    // Button 3 stands for index 3, but the element now has only indices 0 and 1.
    ClickAt(60, ImageY(3));
    EXPECT_EQ(mode->GetDiscrete(), 0) << "brought down to the one choice left, and left there";
    // Button 1's index is still in the shorter list, so it works as before.
    ClickAt(60, ImageY(1));
    EXPECT_EQ(mode->GetDiscrete(), 1);
    // A press message names the button it comes from. Without that item the group cannot tell
    // which choice is meant, and it throws.
    auto bad = Message(ZRADIOBUTTONPRESSED);
    EXPECT_EQ(Thrown([&] { group->HandleZMessage(bad); }), "-1 Button not found");
}

TEST_F(RadioWindow, BindingAnotherElementRebuildsTheButtons)
{
    OpenWith(0);
    boost::shared_ptr<ZElement> other = DiscreteElement("other", {"P", "Q"}, 1, app.get());
    Add(other);
    // Held so the old button can be asked for its window after the group has let it go.
    boost::shared_ptr<ZRadioButton> old = group->Button(0);
    group->SetTarget(other);
    Settle();
    EXPECT_EQ(group->Box()->NumChildren(), 2);
    EXPECT_EQ(Text(group->Button(1)->Label()), "Q");
    // The new element stands at index 1, and the rebuilt buttons must show that at once, without
    // waiting for a change.
    EXPECT_TRUE(group->Button(1)->IsOn());
    EXPECT_EQ(old->Window(), nullptr) << "the old buttons left the window with their box";
}

struct OrientCase
{
    const char* attributes;
    ZBoxOrient orientation;
    ZLabelLocation location;
};

class RadioOrientation : public ::testing::TestWithParam<OrientCase>
{
};

TEST_P(RadioOrientation, OrientAndLabelLocationAreReadExactly)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    // Built without a window, since only the reading of attributes is tested. The off image is
    // there because a group without one is refused.
    ZRadioButtonGroup group(ReadXML("<view name=\"g\" " + std::string(GetParam().attributes) +
                                    "><bitmap type=\"off\" id=\"Off.png\"/></view>"),
                            &app);
    EXPECT_EQ(group.Orientation(), GetParam().orientation);
    EXPECT_EQ(group.LabelLocation(), GetParam().location);
}

// Without a labellocation, the place follows the orientation: right for vertical and below for
// horizontal. A given one wins over that. In the fourth case "Vertical" and "Below" have the wrong
// case and are not recognised. The orientation would be vertical either way, so it is the label
// staying at the right that shows it.
INSTANTIATE_TEST_SUITE_P(Table, RadioOrientation,
                         ::testing::Values(OrientCase{"", kBoxVertical, kLabelRight},
                                           OrientCase{"orient=\"horizontal\"", kBoxHorizontal, kLabelBelow},
                                           OrientCase{"orient=\"horizontal\" labellocation=\"right\"",
                                                      kBoxHorizontal, kLabelRight},
                                           OrientCase{"orient=\"Vertical\" labellocation=\"Below\"", kBoxVertical,
                                                      kLabelRight},
                                           OrientCase{"labellocation=\"below\"", kBoxVertical, kLabelBelow}));

TEST(ZRadioButtonGroupXML, WritesWhatItReadsAndRefusesAGroupWithoutAnOffImage)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    ZRadioButtonGroup group(ReadXML("<view name=\"g\" orient=\"horizontal\"><bitmap type=\"over\" id=\"Over.png\"/>"
                                    "<bitmap type=\"off\" id=\"Off.png\"/><bitmap type=\"press\" id=\"Press.png\"/>"
                                    "<rect name=\"buttonbounds\" left=\"1\" top=\"2\" width=\"30\" height=\"40\"/></view>"),
                            &app);
    EXPECT_EQ(group.ButtonBounds(), ZRect(1, 2, 31, 42));
    EXPECT_EQ(group.Bitmap("pressed"), nullptr) << "the group's pressed type is \"pressed\"";
    const std::string written = Written(group);
    // The XML gave no labellocation, yet the value that follows from the orientation is written
    // out.
    EXPECT_NE(written.find("orient=\"horizontal\" labellocation=\"below\""), std::string::npos) << written;
    // The off image is written first although the XML listed the over image before it.
    EXPECT_LT(written.find("Off.png"), written.find("Over.png"));
    // The rect is kept as edges, (1, 2, 31, 42), but written as a width and a height: 31 - 1 = 30
    // and 42 - 2 = 40.
    EXPECT_NE(written.find("<rect name=\"buttonbounds\" left=\"1\" top=\"2\" width=\"30\" height=\"40\">"),
              std::string::npos)
        << written;
    // Reading starts at the view's tag, so whatever the writer puts ahead of it is skipped.
    ZRadioButtonGroup again(ReadXML(written.substr(written.find("<view"))), &app);
    EXPECT_EQ(again.ButtonBounds(), ZRect(1, 2, 31, 42));
    EXPECT_EQ(again.Orientation(), kBoxHorizontal);
    EXPECT_EQ(Text(again.Bitmap("over")->ResourceName()), "Over.png");

    EXPECT_EQ(Thrown([&] { ZRadioButtonGroup g(ReadXML("<view name=\"g\"><bitmap type=\"on\" id=\"On.png\"/></view>"),
                                               &app); }),
              "-1 ZRadioButtonGroup: no bitmap of type \"off\" is given");
}

// The button's layouts by hand, for a 100 x 30 button and a 20 x 12 off image.
TEST(ZRadioButton, PlacesItsImageAndLabelByOrientationAndLocation)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    ZRadioButtonGroup group(ReadXML("<view name=\"g\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"100\" "
                                    "height=\"30\"/><bitmap type=\"off\" id=\"Off.png\"/></view>"),
                            &app);
    boost::shared_ptr<ZBitmap> off(new ZBitmap(ZString("Off.png"), &app));
    auto Make = [&](ZBoxOrient o, ZLabelLocation l)
    {
        boost::shared_ptr<ZRadioButton> b(new ZRadioButton("b", Message(ZRADIOBUTTONPRESSED), ZString("Label"), off,
                                                           {}, {}, {}, {}, {}, &group, o, l, &app));
        // A new button takes its size from the group and the image, so it is resized here to give
        // the layouts 30 rows to work with.
        b->Resize(100, 30);
        return b;
    };
    auto vr = Make(kBoxVertical, kLabelRight);
    // The image is centred in the height: (30 - 12) / 2 = 9. The label starts 4 pixels past the
    // 20-pixel image, at 24, and takes the full height.
    EXPECT_EQ(vr->BitmapOrigin(), (ZPoint{0, 9}));
    EXPECT_EQ(vr->LabelRect(), ZRect(24, 0, 100, 30));
    auto hb = Make(kBoxHorizontal, kLabelBelow);
    // Here the image is centred across the width: (100 - 20) / 2 = 40. The label starts 4 pixels
    // below the 12-pixel image, at 16, and takes the full width.
    EXPECT_EQ(hb->BitmapOrigin(), (ZPoint{40, 0}));
    EXPECT_EQ(hb->LabelRect(), ZRect(0, 16, 100, 30));
    auto vb = Make(kBoxVertical, kLabelBelow);
    // With this pair the label is not set below the image: it gets the whole button.
    EXPECT_EQ(vb->LabelRect(), ZRect(0, 0, 100, 30));
    EXPECT_EQ(Thrown([&] { vb->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { vb->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
    EXPECT_EQ(Text(vb->classNameString()), "ZRadioButtonClass");
    // Sized from the group at construction: vertical takes the group's width and the image's height.
    ZRadioButton fresh("f", Message(ZRADIOBUTTONPRESSED), ZString("L"), off, {}, {}, {}, {}, {}, &group,
                       kBoxVertical, kLabelRight, &app);
    // The height is the image's 12, not the group's 30.
    EXPECT_EQ(fresh.Frame(), ZRect(0, 0, 100, 12));
}

} // namespace
