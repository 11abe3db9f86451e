// The pop-up slider in a headless window over a float element: opening below the view, dragging the
// slider (one edit for the host per drag), closing at a press outside that still reaches the view
// under it, reopening, and leaving nothing behind when detached or destroyed while open.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/buttons/ZCheckBox.h"
#include "tessel/buttons/ZPopupSlider.h"
#include "tessel/controls/ZSlider.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/drawing/ZBitmap.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// The view at (200, 20), 30 x 16: its 100 x 20 slider opens at (130, 37), right edges aligned and one
// row below the view. A check box sits at (20, 100).
const char* const kViews =
    "<view class=\"ZPopupSliderClass\" name=\"pop\" thumbsize=\"6\" thumbheight=\"10\"><element target=\"gain\"/>"
    "<rect name=\"bounds\" left=\"200\" top=\"20\" width=\"30\" height=\"16\"/>"
    "<rect name=\"sliderframe\" left=\"0\" top=\"0\" width=\"100\" height=\"20\"/>"
    "<bitmap type=\"thumb\" id=\"Thumb.png\"/><bgcolor red=\"0\" green=\"0\" blue=\"0\"/></view>"
    "<view class=\"ZCheckBoxClass\" name=\"box\"><element target=\"loud\"/>"
    "<rect name=\"bounds\" left=\"20\" top=\"100\" width=\"60\" height=\"20\"/>"
    "<bitmap type=\"off\" id=\"Box16.png\"/><bitmap type=\"on\" id=\"Tick16.png\"/></view>";

// Keeps gain ahead of loud in the document, so gain is the host's parameter 0 and the edits read
// "begin 0" and "end 0". Open() clears the host's record once the window is up, so the tests see
// only the calls made after that.
class PopupSliderTest : public ButtonWindow
{
protected:
    // The elements go into the document before Open() builds the views that name them as targets.
    // Only then is there a view to fetch. pop is a raw pointer into the window's views, so it must
    // not be used once the view is removed.
    void OpenWith(float value, const std::string& views = kViews)
    {
        gain = FloatElement("gain", 0.0f, 1.0f, value, app.get());
        loud = DiscreteElement("loud", {"Off", "On"}, 0, app.get());
        Add(gain);
        Add(loud);
        Open(views);
        pop = View<ZPopupSlider>("pop");
    }
    void OpenSlider()
    {
        // The point lies inside the view, which covers columns 200 to 230 and rows 20 to 36. The
        // assertion below ends only this helper when it fails, and the calling test runs on.
        ClickAt(210, 28);
        ASSERT_TRUE(pop->IsOpen());
    }
    boost::shared_ptr<ZElement> gain, loud;
    ZPopupSlider* pop = nullptr;
};

TEST_F(PopupSliderTest, APressOpensTheSliderBelowTheViewBoundToTheSameElement)
{
    OpenWith(0.5f);
    boost::shared_ptr<ZSlider> slider = pop->Slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->Target(), gain) << "bound while closed";
    EXPECT_EQ(slider->Window(), nullptr);
    ASSERT_NE(pop->Shadow(), nullptr) << "made at the first attachment";
    OpenSlider();
    EXPECT_EQ(slider->Window(), window.get());
    EXPECT_EQ(slider->Frame(), ZRect(130, 37, 230, 57));
    EXPECT_EQ(slider->ThumbSize(), 6);
    EXPECT_EQ(slider->ThumbHeight(), 10);
    // Row 38 is just below the slider's top at row 37, and column 180 is halfway across it, clear
    // of the rounded corners.
    EXPECT_EQ(Colour(180, 38), "206,206,206") << "the rounded light-grey frame";
    EXPECT_TRUE(host->mCalls.empty()) << "opening is no edit";
}

struct DragCase
{
    // The element's value before the drag. It places the thumb, not the mouse, which goes down at
    // the slider's middle in each case.
    float start;
    int toX; // the drag from the slider's middle ends here (window x, on the slider's row)
    float expected;
};

class PopupSliderDrags : public PopupSliderTest, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P(PopupSliderDrags, ADragInTheOpenSliderSetsTheElementAsOneEditAndLeavesItOpen)
{
    const DragCase& c = GetParam();
    OpenWith(c.start);
    OpenSlider();
    // (180, 47) is the middle of the slider's frame (130, 37, 230, 57). The moves are delivered
    // before Settle() lets the values through to the element and the host.
    input::Drag(At(180, 47), At(c.toX, 47), 4);
    Settle();
    EXPECT_NEAR(gain->GetZFloat(), c.expected, 1e-6);
    EXPECT_TRUE(pop->IsOpen());
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    // How many values the host hears depends on the steps of the drag, so the test asks only for
    // at least one between the begin and the end.
    EXPECT_FALSE(host->Calls("value").empty());
}

// Each drag ends beyond the slider: 290 is 60 pixels past its right edge at 230, and 60 is 70
// pixels short of its left edge at 130. The value must therefore stop at the end of the range. In
// the third case the press at 180 is far from the thumb, which rests at the left end for 0.0, and
// the drag still reaches 1.0.
INSTANTIATE_TEST_SUITE_P(Table, PopupSliderDrags,
                         ::testing::Values(DragCase{0.5f, 290, 1.0f}, DragCase{0.5f, 60, 0.0f},
                                           DragCase{0.0f, 250, 1.0f}));

// The open slider takes the wheel as a slider does: each turn steps the element as one edit.
TEST_F(PopupSliderTest, TheWheelOverTheOpenSliderStepsTheElementAsOneEditPerTurn)
{
    OpenWith(0.5f);
    OpenSlider();
    input::Wheel(At(180, 47), 1);
    Settle();
    // The size of a step is left open. The value is kept only to show that the turn back moves it
    // again.
    const float once = gain->GetZFloat();
    EXPECT_NE(once, 0.5f);
    input::Wheel(At(180, 47), -1);
    Settle();
    EXPECT_NE(gain->GetZFloat(), once) << "a turn back steps the other way";
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0", "begin 0", "end 0"}));
    EXPECT_TRUE(pop->IsOpen());
}

TEST_F(PopupSliderTest, APressOutsideClosesTheSliderAndGoesOnToTheViewUnderIt)
{
    OpenWith(0.5f);
    OpenSlider();
    ClickAt(230, 57); // the slider's right and bottom edge pixels count as inside
    EXPECT_TRUE(pop->IsOpen());
    // This is inside the check box, which covers columns 20 to 80 and rows 100 to 120. One click
    // has to do both things: close the slider and switch the box from 0 to 1.
    ClickAt(25, 105);
    EXPECT_FALSE(pop->IsOpen());
    EXPECT_EQ(pop->Slider()->Window(), nullptr);
    EXPECT_EQ(loud->GetDiscrete(), 1) << "the closing press reached the check box";
    EXPECT_EQ(Colour(180, 47), "255,255,255") << "the slider is gone from the screen";
    ClickAt(25, 105);
    EXPECT_EQ(loud->GetDiscrete(), 0) << "no handler is left to swallow or misroute presses";
    EXPECT_TRUE(host->EditsPaired());
}

// The view ends at row 36 and the slider starts at row 37, so this press is outside the slider and
// on the view at once. The first would close the slider and the second opens it, which is why it
// ends open but with another handler.
TEST_F(PopupSliderTest, APressOnTheViewWhileOpenLeavesItOpenWithANewHandler)
{
    OpenWith(0.5f);
    OpenSlider();
    // Holding the old handler keeps its address from being reused, so the comparison with the new
    // one means something, and it lets the test read mPopupSlider afterwards.
    boost::shared_ptr<ZPSSpecialMsgHandler> first = pop->MsgHandler();
    ClickAt(210, 28);
    EXPECT_TRUE(pop->IsOpen());
    EXPECT_NE(pop->MsgHandler(), first);
    EXPECT_EQ(first->mPopupSlider, nullptr) << "the old handler is cut loose";
    EXPECT_EQ(pop->Slider()->Frame(), ZRect(130, 37, 230, 57));
    // Shows that the replacement handler does the whole job: it closes the slider and lets the
    // same press reach the check box.
    ClickAt(25, 105);
    EXPECT_FALSE(pop->IsOpen());
    EXPECT_EQ(loud->GetDiscrete(), 1);
}

TEST_F(PopupSliderTest, AnElementDisabledDuringTheDragStillEndsTheEdit)
{
    OpenWith(0.5f);
    OpenSlider();
    input::MouseDown(At(180, 47));
    Settle();
    // The edit has begun with the press and the mouse is still down. The disabled element must not
    // keep the release from ending that edit, or the host would be left with a begin and no end.
    gain->UIDisable(false);
    Settle();
    input::MouseMove(At(220, 47));
    input::MouseUp(At(220, 47));
    Settle();
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    EXPECT_TRUE(host->EditsPaired());
    // Rules out a run in which no edit was begun at all, where the pairing check would say little.
    ASSERT_FALSE(host->Edits().empty());
}

// Removed from its window while open, in the middle of a drag: the slider and the handler go with it.
TEST_F(PopupSliderTest, DetachedWhileOpenAndDraggingLeavesNothingBehind)
{
    OpenWith(0.5f);
    OpenSlider();
    input::MouseDown(At(180, 47));
    Settle();
    // These two references outlive the view, so the state of the handler and the slider can still
    // be read after it has gone.
    boost::shared_ptr<ZPSSpecialMsgHandler> handler = pop->MsgHandler();
    boost::shared_ptr<ZSlider> slider = pop->Slider();
    boost::shared_ptr<ZView> view;
    ASSERT_TRUE(window->FindView(view, "pop"));
    window->RemoveChild(view);
    // The raw pointer is dropped along with the test's own reference to the view. The two checks
    // that follow come before any Settle(), so the slider must leave the window and the handler
    // must be cut loose during the removal itself, not by a queued message.
    pop = nullptr;
    view.reset();
    EXPECT_EQ(slider->Window(), nullptr);
    EXPECT_EQ(handler->mPopupSlider, nullptr);
    Settle(); // the end follows the gesture's value reports through the application's queue
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    // The release of the interrupted drag arrives with no slider to take it. The click after it
    // must reach the check box as usual.
    input::MouseUp(At(180, 47));
    ClickAt(25, 105);
    Settle();
    EXPECT_EQ(loud->GetDiscrete(), 1);
    // The element outlives the view, so its change notice must go out without trouble when the
    // pop-up slider is no longer there.
    gain->SetZFloat(0.25f, false, nullptr);
    Settle();
}

TEST_F(PopupSliderTest, DestroyedWithItsWindowWhileOpen)
{
    OpenWith(0.5f);
    OpenSlider();
    // At() asks the window for its place on the screen, so the point is worked out while there is
    // still a window and used again for the release.
    const Point press = At(180, 47);
    input::MouseDown(press);
    Settle();
    auto closed = Message(ZDOCUMENTCLOSED);
    closed->AddObject("CloseDocument", document);
    // The test gives up its own reference first, so it does not keep the window alive when the
    // manager closes the document's windows.
    window.reset();
    app->WindowManager()->HandleZMessage(closed);
    Settle();
    input::MouseUp(press);
    gain->SetZFloat(0.25f, false, nullptr);
    Settle();
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
}

TEST_F(PopupSliderTest, APressWithoutAPointIsRefused)
{
    OpenWith(0.5f);
    OpenSlider();
    // The message carries no point. The refusal must come before anything is closed, as the next
    // check shows.
    EXPECT_EQ(Thrown([&] { pop->ExternalMouseDown(Message(ZMOUSEDOWN)); }),
              "-1 Couldn't find ClickPoint in Message");
    EXPECT_TRUE(pop->IsOpen());
    EXPECT_EQ(Thrown([&] { pop->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { pop->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

// One view description and what the slider should take from it. A negative scaleMarks stands for
// the slider's own default.
struct XMLCase
{
    const char* xml;
    ZRect frame;
    long thumbSize;
    long scaleMarks;
};

class PopupSliderXML : public ::testing::TestWithParam<XMLCase>
{
};

TEST_P(PopupSliderXML, ReadsItsVocabulary)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    // The default is read from a plain slider, so the table need not repeat the number.
    const long defaultMarks = ZSlider("s", ZRect(), false, &app).NumberScaleMarks();
    ZPopupSlider pop(ReadXML(GetParam().xml), &app);
    EXPECT_EQ(pop.SliderFrame(), GetParam().frame);
    EXPECT_EQ(pop.Slider()->Frame(), GetParam().frame);
    EXPECT_EQ(pop.Slider()->ThumbSize(), GetParam().thumbSize);
    EXPECT_EQ(pop.Slider()->NumberScaleMarks(), GetParam().scaleMarks < 0 ? defaultMarks : GetParam().scaleMarks);
    EXPECT_EQ(Text(pop.Slider()->classNameString()), "ZSliderClass");
    EXPECT_EQ(Text(ZString(pop.Slider()->mName)), "popupslider");
}

// In the second case the missing left counts as -1, so a width of 40 ends at 39, and top 5 with
// height 10 ends at 15. In the third, numberscalemarks="0" leaves the default in place, and the
// later rect spelt "SliderFrame" does not replace the first, which gives (1, 1, 10, 10).
INSTANTIATE_TEST_SUITE_P(
    Table, PopupSliderXML,
    ::testing::Values(XMLCase{"<view name=\"p\"/>", ZRect(0, 0, 0, 0), -1, -1},
                      XMLCase{"<view name=\"p\" thumbsize=\"7\" numberscalemarks=\"3\"><rect name=\"sliderframe\" "
                              "top=\"5\" width=\"40\" height=\"10\"/></view>",
                              ZRect(-1, 5, 39, 15), 7, 3},
                      XMLCase{"<view name=\"p\" numberscalemarks=\"0\"><rect name=\"sliderframe\" left=\"1\" "
                              "top=\"1\" width=\"9\" height=\"9\"/><rect name=\"SliderFrame\" left=\"0\" top=\"0\" "
                              "width=\"50\" height=\"50\"/></view>",
                              ZRect(1, 1, 10, 10), -1, -1}));

TEST(ZPopupSliderThumb, AThumbWithoutANameIsRefused)
{
    LoadButtonsBundle();
    ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
    ButtonsApp app;
    EXPECT_EQ(Thrown([&] { ZPopupSlider p(ReadXML("<view name=\"p\"><bitmap type=\"thumb\"/></view>"), &app); }),
              "-1 ZPopupSlider: the bitmap of type \"thumb\" names no image (\"id\" is missing)");
}

} // namespace
