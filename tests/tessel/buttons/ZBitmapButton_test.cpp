// The bitmap button built from XML in a headless window: reading and writing its vocabulary, the image
// on show (each test image is one colour: Off red, On green 160, Press blue, DisOff grey 128, Over
// yellow, ...), and toggle, momentary and command buttons driven by injected clicks and drags, with
// the element's values, the commands run and the edit gestures a plug-in host hears.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/buttons/ZBitmapButton.h"
#include "tessel/commands/ZCommand.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/drawing/ZBitmap.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// Colours are written as "red,green,blue" text, the form in which the tests compare them with what
// Colour() reads from the screen.
const char* const kRed = "255,0,0";
const char* const kGreen = "0,160,0";
const char* const kBlue = "0,0,255";
const char* const kGrey = "128,128,128";
const char* const kYellow = "255,255,0";

// A button at (40, 40); its images are 20 x 12.
std::string Button(const std::string& attributes, const std::string& children)
{
    // The bounds ask for 50 x 50, but a button with an off image takes that image's size. With
    // Off.png it covers 40 to 60 across and 40 to 52 down, so (50, 46) is its middle and the click
    // points below depend on that.
    return "<view class=\"ZBitmapButtonClass\" name=\"button\" " + attributes +
           "><rect name=\"bounds\" left=\"40\" top=\"40\" width=\"50\" height=\"50\"/>" + children + "</view>";
}

// There is no disabled or over image here; a test that needs one appends it, and without a
// disabled image a disabled button keeps its ordinary look.
const char* const kImages = "<bitmap type=\"off\" id=\"Off.png\"/><bitmap type=\"on\" id=\"On.png\"/>"
                            "<bitmap type=\"press\" id=\"Press.png\"/>";
// Left out by the command tests: their button then has no element, so a click can only run a
// command.
const char* const kBound = "<element target=\"power\"/>";

// Compares addresses. The parameter type converts the button to its ZHandler base first, so the
// pointer is compared as the handler it would be registered as.
bool IsTargetOf(ZElement& element, ZHandler* handler)
{
    for (long i = 0; i < element.CountTargets(); i++)
        if (element.Target(i) == handler)
            return true;
    return false;
}

class ButtonTest : public ButtonWindow
{
protected:
    // Creates the element before the window, since the button binds to "power" by name while it is
    // built. The third value, "Boost", lets a test start from a value that is neither 0 nor 1.
    void OpenWith(long value, const std::string& views)
    {
        power = DiscreteElement("power", {"Off", "On", "Boost"}, value, app.get());
        Add(power);
        Open(views);
        button = View<ZBitmapButton>("button");
    }
    // Looks the command up in the application's list, so repeated calls can be compared by pointer
    // with what a button holds.
    boost::shared_ptr<ZCommand> Command(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        EXPECT_TRUE(app->CommandList()->GetCommand(ZString(name), command));
        return command;
    }
    boost::shared_ptr<ZElement> power;
    // Not an owner: it is valid only as long as the window's view tree, or a test, keeps the view
    // alive.
    ZBitmapButton* button = nullptr;
};

// ---- Gestures ----

enum class Gesture
{
    Click,          // press and release in the middle
    EdgeRelease,    // press in the middle, release on the right and bottom edge pixels
    DragOff,        // press, drag off, release outside
    DragOffAndBack, // press, drag off and back, release inside
    DisabledMidDrag // press, the element is disabled for the user, release inside
};

// `start` is the element's value before the press and `expected` its value after the release;
// equal values mean that the gesture must change nothing and that the host must hear no value.
struct GestureCase
{
    bool momentary;
    Gesture gesture;
    long start;
    long expected;
    // Also tells whether the button should report itself held: the test takes kBlue, the press
    // image, to mean yes and other colours to mean no.
    const char* held;  // the image while the mouse button is down (after the last move)
    const char* after; // the image once everything is settled
};

class ButtonGestures : public ButtonTest, public ::testing::WithParamInterface<GestureCase>
{
};

TEST_P(ButtonGestures, EveryGestureIsOneEditAndTheButtonFollowsTheElement)
{
    const GestureCase& c = GetParam();
    OpenWith(c.start, Button(c.momentary ? "momentary=\"true\"" : "", std::string(kBound) + kImages));
    const Point middle = At(50, 46), outside = At(150, 150);
    input::MouseDown(middle);
    Settle();
    switch (c.gesture)
    {
    case Gesture::DragOff:
        input::MouseMove(outside);
        break;
    case Gesture::DragOffAndBack:
        input::MouseMove(outside);
        // Lets the button handle the pointer leaving before it comes back, so the drag is seen as
        // two separate steps.
        Settle();
        input::MouseMove(At(55, 48));
        break;
    case Gesture::DisabledMidDrag:
        power->UIDisable(false);
        break;
    default:
        break;
    }
    Settle();
    // Wrapped in a string so that the text is compared; two plain char pointers would compare
    // addresses.
    EXPECT_TRUE(button->HeldDown() == (std::string(c.held) == kBlue));
    // One pixel inside the top left corner is enough, because each test image is a single colour.
    EXPECT_EQ(Colour(41, 41), c.held);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0"})) << "touched at the press";
    // The frame runs to right 60 and bottom 52, and a release at exactly (60, 52) has to count as
    // inside; the momentary EdgeRelease row expects 0 to become 1.
    input::MouseUp(c.gesture == Gesture::EdgeRelease ? At(60, 52) : c.gesture == Gesture::DragOff ? outside : middle);
    Settle();
    EXPECT_EQ(power->GetDiscrete(), c.expected);
    EXPECT_FALSE(button->HeldDown()) << "no button stays pressed after the release";
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    // Holds for cancelled gestures too: a momentary press dragged off still opens and closes one
    // edit, it just reports no value between them.
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    if (c.expected != c.start)
        EXPECT_EQ(host->Calls("value"), (std::vector<std::string>{"value 0 " + std::to_string(c.expected)}));
    else
        EXPECT_TRUE(host->Calls("value").empty());
    // A button disabled while held drops its pressed look at the release all the same.
    EXPECT_EQ(Colour(41, 41), c.after);
}

// The toggle row that starts at 2 ends at 0, so a value other than 0 counts as on and a click
// turns it off. The two DisabledMidDrag rows differ because the toggle has already written 1 at
// the press, while the momentary button would write at the release and by then is refused, so it
// stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonGestures,
    ::testing::Values(
        // A toggle button acts on the press, whatever follows.
        GestureCase{false, Gesture::Click, 0, 1, kBlue, kGreen},
        GestureCase{false, Gesture::Click, 1, 0, kBlue, kRed},
        GestureCase{false, Gesture::Click, 2, 0, kBlue, kRed},
        GestureCase{false, Gesture::DragOff, 0, 1, kBlue, kGreen},
        GestureCase{false, Gesture::DisabledMidDrag, 0, 1, kBlue, kGreen},
        // A momentary button acts on a release inside it, edges included.
        GestureCase{true, Gesture::Click, 0, 1, kBlue, kGreen},
        GestureCase{true, Gesture::Click, 1, 0, kBlue, kRed},
        GestureCase{true, Gesture::EdgeRelease, 0, 1, kBlue, kGreen},
        GestureCase{true, Gesture::DragOff, 0, 0, kRed, kRed},
        GestureCase{true, Gesture::DragOffAndBack, 0, 1, kBlue, kGreen},
        GestureCase{true, Gesture::DisabledMidDrag, 0, 0, kBlue, kRed}));

TEST_F(ButtonTest, ADisabledElementRefusesPressesUntilItIsEnabledAgain)
{
    // The disabled image is added so that the refusal can be seen; with kImages alone the button
    // would stay red while disabled.
    OpenWith(0, Button("", std::string(kBound) + kImages + "<bitmap type=\"disabled_off\" id=\"DisOff.png\"/>"));
    power->UIDisable(false);
    Settle();
    EXPECT_EQ(Colour(41, 41), kGrey);
    ClickAt(50, 46);
    EXPECT_EQ(power->GetDiscrete(), 0);
    EXPECT_TRUE(host->mCalls.empty()) << "a refused press tells the host nothing";
    power->UIEnable(false);
    Settle();
    EXPECT_EQ(Colour(41, 41), kRed);
    ClickAt(50, 46);
    // One click takes 0 to 1, which also shows that the refused click was not kept and applied
    // later.
    EXPECT_EQ(power->GetDiscrete(), 1);
}

// ---- Commands ----

TEST_F(ButtonTest, ACommandButtonRunsItsCommandOnAReleaseInsideOnly)
{
    // The button is not bound to "power", so the command is the only thing a click can do, and the
    // element and the host must stay untouched to the end.
    OpenWith(0, Button("momentary=\"true\"", std::string(kImages) +
                                                 "<action when=\"OnMomentaryClick\" command=\"about\"/>"));
    EXPECT_EQ(button->MomentaryCommand(), Command("about"));
    ClickAt(50, 46);
    EXPECT_EQ(app->mAbouts, 1);
    input::Drag(At(50, 46), At(150, 150), 2);
    Settle();
    EXPECT_EQ(app->mAbouts, 1) << "released outside: cancelled";
    Command("about")->Disable();
    Settle();
    ClickAt(50, 46);
    EXPECT_EQ(app->mAbouts, 1) << "a disabled command does not run";
    EXPECT_EQ(power->GetDiscrete(), 0);
    EXPECT_TRUE(host->mCalls.empty()) << "no element, nothing for the host";
}

// The control's own state gates every press: an enabled command does not make a disabled button
// clickable.
TEST_F(ButtonTest, ADisabledButtonIsNotClickableWhateverItsCommandsSay)
{
    OpenWith(0, Button("momentary=\"true\"", std::string(kImages) +
                                                 "<action when=\"OnMomentaryClick\" command=\"about\"/>"));
    // Only the button is disabled; "about" stays enabled, so a button that asked its command alone
    // would accept this press.
    button->SetEnabled(false);
    // Press and release are sent separately because the capture can only be checked between them.
    input::MouseDown(At(50, 46));
    Settle();
    EXPECT_EQ(window->MouseTrackingView(), nullptr) << "no capture for a refused press";
    input::MouseUp(At(50, 46));
    Settle();
    EXPECT_EQ(app->mAbouts, 0);
}

// Only the command the click would run decides: turning on asks the turn-on command, turning off the
// turn-off command.
TEST_F(ButtonTest, TheTurnCommandsRunBeforeTheWriteAndEachGatesItsOwnDirection)
{
    OpenWith(0, Button("", std::string(kBound) + kImages + "<action when=\"OnTurnOn\" command=\"about\"/>" +
                               "<action when=\"OnTurnOff\" command=\"other\"/>"));
    // The element starts at 0, so the first click turns on and asks "about"; the disabled "other"
    // must not block it. The second click would turn off, asks "other" and is refused, leaving the
    // value at 1.
    Command("other")->Disable();
    Settle();
    ClickAt(50, 46);
    EXPECT_EQ(power->GetDiscrete(), 1);
    EXPECT_EQ(app->mAbouts, 1);
    ClickAt(50, 46);
    EXPECT_EQ(power->GetDiscrete(), 1) << "turning off is refused while its command is disabled";
    Command("other")->Enable();
    Settle();
    ClickAt(50, 46);
    EXPECT_EQ(power->GetDiscrete(), 0);
    // Running "other" raises mAbouts as well, so the count goes 1, 1, 2 over the three clicks.
    EXPECT_EQ(app->mAbouts, 2) << "the turn-off command ran";
    EXPECT_TRUE(host->EditsPaired());
}

// A command lists the handlers it notifies. The button has to join that list when it takes a
// command and leave it when it swaps the command or is destroyed, or the command would notify a
// dead button.
TEST_F(ButtonTest, AButtonLeavesTheTargetsOfACommandItNoLongerHolds)
{
    OpenWith(0, Button("momentary=\"true\"", std::string(kImages) +
                                                 "<action when=\"OnMomentaryClick\" command=\"about\"/>"));
    boost::shared_ptr<ZCommand> about = Command("about"), other = Command("other");
    ASSERT_TRUE(IsTargetOf(*about, button));
    button->SetMomentaryCommand(other);
    EXPECT_FALSE(IsTargetOf(*about, button)) << "replaced";
    EXPECT_TRUE(IsTargetOf(*other, button));
    button->SetMomentaryCommand(other);
    EXPECT_EQ(other->CountTargets(), 1) << "the same command again is not joined twice";
    // Destroyed: the command must not keep a pointer to the button.
    boost::shared_ptr<ZView> held;
    ASSERT_TRUE(window->FindView(held, "button"));
    window->RemoveChild(held);
    // The last reference: the button is destroyed here, and `button` must not be used from this
    // point on.
    held.reset();
    EXPECT_EQ(other->CountTargets(), 0);
    other->Disable(); // notifies its targets: none left
    Settle();
}

// ---- Images ----

TEST_F(ButtonTest, HoverImagesFollowThePointerAndDisabledImagesTheState)
{
    OpenWith(0, Button("", std::string(kBound) + kImages +
                               "<bitmap type=\"over\" id=\"Over.png\"/><bitmap type=\"overwhileon\" id=\"OverOn.png\"/>"
                               "<bitmap type=\"disabled_off\" id=\"DisOff.png\"/>"));
    input::MouseMove(At(50, 46));
    Settle();
    EXPECT_TRUE(button->MouseOver());
    EXPECT_EQ(Colour(41, 41), kYellow);
    power->SetDiscrete(1, false, nullptr);
    Settle();
    EXPECT_EQ(Colour(41, 41), "255,128,0") << "over while on";
    power->SetDiscrete(0, false, nullptr);
    // The pointer has not moved, so the button is off, hovered and disabled at once; the disabled
    // image wins over the hover image.
    power->UIDisable(false);
    Settle();
    EXPECT_EQ(Colour(41, 41), kGrey) << "the plain over image serves an enabled button only";
    input::MouseMove(At(200, 150));
    Settle();
    EXPECT_FALSE(button->MouseOver());
}

// The drawing layer has no inversion of its own: the button inverts the colours of its image (green
// 0, 160, 0 becomes 255, 95, 255), for an on button only.
TEST_F(ButtonTest, InvertedModeInvertsTheImageOfAnOnButton)
{
    OpenWith(1, Button("", std::string(kBound) + kImages));
    EXPECT_EQ(Colour(41, 41), kGreen);
    button->SetInvertedMode(true);
    // The test asks for the repaint itself, so it makes no claim that changing the mode redraws
    // the button.
    button->Invalidate();
    Settle();
    EXPECT_EQ(Colour(41, 41), "255,95,255");
    power->SetDiscrete(0, false, nullptr);
    Settle();
    EXPECT_EQ(Colour(41, 41), kRed) << "an off button is not inverted";
}

// Needs no window: the button is built directly and asked which bitmap it would show. The bundle
// and the identifier are set before the application is constructed, and `app` is declared before
// the bitmaps and the button so that it outlives them.
TEST(ZBitmapButtonImages, TheChoiceOfTheImageOnShow)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    auto Load = [&](const char* name) { return boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(name), &app)); };
    boost::shared_ptr<ZBitmap> off = Load("Off.png"), on = Load("On.png"), disOff = Load("DisOff.png");
    ZBitmapButton button("b", off, on, &app);
    EXPECT_EQ(button.Frame(), ZRect(0, 0, 20, 12)) << "sized to the off image";
    EXPECT_EQ(button.CurrentBitmap(), off);
    button.SetEnabled(false);
    EXPECT_EQ(button.CurrentBitmap(), off) << "no disabled image: the last one stays";
    // The choice is made again as soon as an image is set; the button is already disabled and its
    // state does not change here.
    button.SetDisabledOff(disOff);
    EXPECT_EQ(button.CurrentBitmap(), disOff);
    button.SetEnabled(true);
    // An empty pointer removes the image. The on image is still there but does not stand in for
    // it.
    button.SetOffBitmap({});
    EXPECT_EQ(button.CurrentBitmap(), nullptr) << "an off button without an off image shows nothing";
    EXPECT_FALSE(button.IsMomentary());
    // Setting a momentary command makes the button momentary even when the command is null. In XML
    // it is the attribute that decides, as the MomentaryAttribute cases show.
    button.SetMomentaryCommand({});
    EXPECT_TRUE(button.IsMomentary());
    EXPECT_EQ(button.MomentaryCommand(), nullptr);
}

// ---- XML ----

TEST_F(ButtonTest, ReadsItsVocabularyAndWritesItBack)
{
    // The input mixes valid entries with near misses: "Off", "pressed" and "onTurnOff" differ from
    // the known words in case or spelling and are ignored without an error, and "on" is given
    // twice.
    OpenWith(0, Button("momentary=\"true\"",
                       std::string(kBound) +
                           "<bitmap type=\"over\" id=\"Over.png\"/><bitmap type=\"Off\" id=\"Press.png\"/>"
                           "<bitmap type=\"pressed\" id=\"Press.png\"/><bitmap type=\"on\" id=\"Over.png\"/>"
                           "<bitmap type=\"on\" id=\"On.png\"/><bitmap type=\"off\" id=\"Off.png\"/>"
                           "<action when=\"OnTurnOn\" command=\"about\"/><action when=\"onTurnOff\" command=\"other\"/>"));
    // The 50 x 50 bounds only supply the position: 40 + 20 gives right 60 and 40 + 12 gives bottom
    // 52.
    EXPECT_EQ(button->Frame(), ZRect(40, 40, 60, 52)) << "the off image's size, at the element's place";
    EXPECT_TRUE(button->IsMomentary());
    EXPECT_EQ(Text(button->Bitmap("on")->ResourceName()), "On.png") << "the last one of a type";
    EXPECT_EQ(button->Bitmap("press"), nullptr) << "\"pressed\" and \"Off\" are not types";
    EXPECT_EQ(button->TurnOnCommand(), Command("about"));
    EXPECT_EQ(button->TurnOffCommand(), nullptr);
    const std::string written = Written(*button);
    EXPECT_NE(written.find("class=\"ZBitmapButtonClass\""), std::string::npos);
    EXPECT_NE(written.find("momentary=\"true\""), std::string::npos);
    // The input lists over, on, off, so the expected order can only come from the writer and not
    // from the order of reading.
    const size_t a = written.find("id=\"Off.png\""), b = written.find("id=\"On.png\""),
                 c = written.find("id=\"Over.png\"");
    EXPECT_TRUE(a < b && b < c) << "written in the order off, on, ..., over: " << written;
    EXPECT_NE(written.find("<action when=\"OnTurnOn\" command=\"about\">"), std::string::npos) << written;

    // Read back: the same images, mode and commands.
    ZBitmapButton again(ReadXML(written.substr(written.find("<view"))), app.get());
    EXPECT_TRUE(again.IsMomentary());
    EXPECT_EQ(Text(again.Bitmap("over")->ResourceName()), "Over.png");
    EXPECT_EQ(again.TurnOnCommand(), Command("about"));
}

// `attributes` is pasted into the view tag as it stands; an empty string leaves the attribute out.
struct MomentaryCase
{
    const char* attributes;
    bool momentary;
};

class MomentaryAttribute : public ButtonTest, public ::testing::WithParamInterface<MomentaryCase>
{
};

// Only "true" makes a button momentary, also after an OnMomentaryClick action.
TEST_P(MomentaryAttribute, OnlyTrueMakesAButtonMomentary)
{
    OpenWith(0, Button(GetParam().attributes, std::string(kImages) +
                                                  "<action when=\"OnMomentaryClick\" command=\"about\"/>"));
    EXPECT_EQ(button->IsMomentary(), GetParam().momentary);
    // The command is joined in each case, momentary or not; the attribute decides how the button
    // behaves, not whether it holds the command.
    EXPECT_TRUE(IsTargetOf(*Command("about"), button));
    // The search is case-sensitive, so the "OnMomentaryClick" of the written action does not match
    // and only the attribute itself can be found.
    EXPECT_EQ(Written(*button).find("momentary") != std::string::npos, GetParam().momentary);
}

INSTANTIATE_TEST_SUITE_P(Table, MomentaryAttribute,
                         ::testing::Values(MomentaryCase{"momentary=\"true\"", true},
                                           MomentaryCase{"momentary=\"TRUE\"", false},
                                           MomentaryCase{"momentary=\"1\"", false}, MomentaryCase{"", false}));

TEST(ZBitmapButtonXML, RefusesAnImageWithoutANameAndKeepsTheFrameWithoutAnOffImage)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    // Thrown() gives the exception as its code followed by its message, so both are checked in one
    // comparison.
    EXPECT_EQ(Thrown([&] { ZBitmapButton b(ReadXML("<view name=\"b\"><bitmap type=\"press\"/></view>"), &app); }),
              "-1 ZBitmapButton: the bitmap of type \"press\" names no image (\"id\" is missing)");
    // With no off image to size it, the frame keeps the bounds: left 1 + width 30 = 31 and top 2 +
    // height 40 = 42. The button is off, so its on image is not shown.
    ZBitmapButton onOnly(ReadXML("<view name=\"b\"><rect name=\"bounds\" left=\"1\" top=\"2\" width=\"30\" "
                                 "height=\"40\"/><bitmap type=\"on\" id=\"On.png\"/></view>"),
                         &app);
    EXPECT_EQ(onOnly.Frame(), ZRect(1, 2, 31, 42));
    EXPECT_EQ(onOnly.CurrentBitmap(), nullptr);
    // Reading an action looks its command up in the application, and this bare application has no
    // command manager, so the constructor throws instead of leaving the command empty.
    EXPECT_EQ(Thrown([&] {
                  ZBitmapButton b(ReadXML("<view name=\"b\"><action when=\"OnTurnOn\" command=\"x\"/></view>"), &app);
              }),
              "-1 Unable to return ZCommandManager because it doesn't exist.");
}

} // namespace
