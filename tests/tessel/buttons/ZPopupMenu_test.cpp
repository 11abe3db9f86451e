// The pop-up menu and the metal pop-up menu, built from XML in a headless window over a discrete
// element: the face's text, the menu of choices, choosing with the mouse (the system menu opens with
// the current item over the string rectangle; its rows are 18 pixels high), what the element and a
// plug-in host see, and the metal face read back as pixels.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "platform/toolbox/Menus.h"
#include "tessel/buttons/ZMetalPopupMenu.h"
#include "tessel/buttons/ZPopupMenu.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/macos/ZMenu.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// The view at (20, 20), 100 x 20; its string rectangle at (4, 2), so the menu's current item opens at
// window point (24, 22).
const char* const kMenu = "<view class=\"ZPopupMenuClass\" name=\"menu\"><element target=\"type\"/>"
                          "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"100\" height=\"20\"/>"
                          "<rect name=\"stringrect\" left=\"4\" top=\"2\" width=\"80\" height=\"16\"/>"
                          "<frame style=\"rounded\"/></view>";

class PopupWindow : public ButtonWindow
{
protected:
    void OpenWith(long value, const std::string& views = kMenu)
    {
        type = DiscreteElement("type", {"Low", "Mid", "High"}, value, app.get());
        Add(type);
        Open(views);
        menu = View<ZPopupMenu>("menu");
    }
    // Presses on the view, moves `rows` rows from the current item and releases there.
    void Choose(int rows, int x = 34)
    {
        input::MouseDown(At(60, 30));
        const int y = 22 + 9 + 18 * rows;
        input::MouseMove(At(x, y));
        input::MouseUp(At(x, y));
        Settle();
    }
    bool Checked(long item)
    {
        CharParameter mark = 0;
        GetItemMark(menu->Menu()->Menu(), MenuItemIndex(item + 1), &mark);
        return mark != 0;
    }
    boost::shared_ptr<ZElement> type;
    ZPopupMenu* menu = nullptr;
};

struct ChooseCase
{
    long start;
    int rows;
    long expected;
};

class PopupChoices : public PopupWindow, public ::testing::WithParamInterface<ChooseCase>
{
};

TEST_P(PopupChoices, TheChosenItemIsWrittenAsOneEdit)
{
    const ChooseCase& c = GetParam();
    OpenWith(c.start);
    Choose(c.rows);
    EXPECT_EQ(type->GetDiscrete(), c.expected);
    const char* const names[] = {"Low", "Mid", "High"};
    EXPECT_EQ(Text(menu->FaceText()), names[c.expected]);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_EQ(host->Calls("value"), (std::vector<std::string>{"value 0 " + std::to_string(c.expected)}))
        << "choosing the current item writes it again";
    for (long i = 0; i < 3; i++)
        EXPECT_EQ(Checked(i), i == c.expected) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, PopupChoices,
                         ::testing::Values(ChooseCase{1, 1, 2}, ChooseCase{1, -1, 0}, ChooseCase{2, -2, 0},
                                           ChooseCase{0, 0, 0}));

TEST_F(PopupWindow, FillsItsMenuFromTheChoicesAndShowsTheCurrentOne)
{
    OpenWith(1);
    ASSERT_EQ(menu->Menu()->CountItems(), 3);
    Str255 text;
    GetMenuItemText(menu->Menu()->Menu(), 3, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "High");
    EXPECT_EQ(Text(menu->FaceText()), "Mid");
    EXPECT_EQ(menu->StringRect(), ZRect(4, 2, 84, 18));
    EXPECT_EQ(Thrown([&] { menu->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { menu->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
    try
    {
        menu->ExtractHeader();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(Text(e.File()), "tessel/common/ZPopupMenu");
        EXPECT_EQ(e.Line(), 34u);
    }
}

// Choices whose stored labels end in a line feed ("1\n" .. "3\n", as the hum bays' harmonic counts)
// show in the menu and on the face as the digits alone.
TEST_F(PopupWindow, LabelsEndingInALineFeedShowWithoutIt)
{
    type = DiscreteElement("type", {"1\n", "2\n", "3\n"}, 1, app.get());
    Add(type);
    Open(kMenu);
    menu = View<ZPopupMenu>("menu");
    ASSERT_EQ(menu->Menu()->CountItems(), 3);
    for (short item = 1; item <= 3; item++)
    {
        Str255 text;
        GetMenuItemText(menu->Menu()->Menu(), item, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), std::to_string(item));
    }
    EXPECT_EQ(Text(menu->FaceText()), "2");
}

TEST_F(PopupWindow, ACancelledPopChangesNothingButTheHostStillHearsTheEndOfTheEdit)
{
    OpenWith(1);
    Choose(0, -60); // released left of the menu
    EXPECT_EQ(type->GetDiscrete(), 1);
    EXPECT_TRUE(Checked(1));
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_TRUE(host->Calls("value").empty());
}

// A value from a host's chunk that names no choice: the face says so, the menu opens at the nearest
// item with no mark on any, and a choice repairs the value.
TEST_F(PopupWindow, AnOutOfRangeValueShowsNoChoiceAndOpensAtTheNearestItem)
{
    OpenWith(1);
    type->SetDiscrete(7, false, nullptr);
    Settle();
    EXPECT_EQ(Text(menu->FaceText()), "--");
    Choose(-1);
    EXPECT_EQ(type->GetDiscrete(), 1) << "one row above the last item";
    type->SetDiscrete(-3, false, nullptr);
    Settle();
    EXPECT_EQ(Text(menu->FaceText()), "--");
    Choose(1);
    EXPECT_EQ(type->GetDiscrete(), 1) << "one row below the first item";
    EXPECT_TRUE(host->EditsPaired());
}

TEST_F(PopupWindow, NewChoicesRebuildTheMenuWithoutMarks)
{
    OpenWith(2);
    Choose(0);
    ASSERT_TRUE(Checked(2));
    type->RemoveDiscreteValues(false);
    type->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("Only")));
    type->DiscreteChoicesChanged(nullptr);
    Settle();
    EXPECT_EQ(menu->Menu()->CountItems(), 1);
    EXPECT_FALSE(Checked(0));
    EXPECT_EQ(Text(menu->FaceText()), "Only") << "the element brought its value down to the last choice";
    type->RemoveDiscreteValues(false);
    Settle();
    EXPECT_EQ(Text(menu->FaceText()), "--");
    Choose(0);
    EXPECT_EQ(type->GetDiscrete(), 0) << "an empty menu offers nothing to choose";
}

TEST_F(PopupWindow, WithoutATargetTheFaceSaysUnknownAndAPressDoesNothing)
{
    type = DiscreteElement("type", {"Low"}, 0, app.get());
    Add(type);
    Open("<view class=\"ZPopupMenuClass\" name=\"menu\"><element target=\"nothere\"/>"
         "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"100\" height=\"20\"/></view>");
    menu = View<ZPopupMenu>("menu");
    EXPECT_EQ(Text(menu->FaceText()), "Unknown");
    ClickAt(60, 30);
    EXPECT_TRUE(host->mCalls.empty());
}

// Without a string rectangle the menu opens with its current item at the click point.
TEST_F(PopupWindow, WithoutAStringRectangleTheMenuOpensAtTheClick)
{
    OpenWith(0, "<view class=\"ZPopupMenuClass\" name=\"menu\"><element target=\"type\"/>"
                "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"100\" height=\"20\"/></view>");
    input::MouseDown(At(60, 30));
    input::MouseMove(At(70, 30 + 9 + 18));
    input::MouseUp(At(70, 30 + 9 + 18));
    Settle();
    EXPECT_EQ(type->GetDiscrete(), 1);
}

// The metal face of a 100 x 20 view at (20, 60), by hand: the body is grey 233 where the two shading
// lines that straddle a row are both 233 (rows 10 to 12); the strip's row 11 is straddled by lines of
// 154 and 148; the up arrow is black around (90, 6); the corners outside the radius-6 arcs stay
// transparent.
TEST_F(PopupWindow, TheMetalFaceIsRenderedOnceAtTheViewsSize)
{
    OpenWith(0, std::string(kMenu) +
                    "<view class=\"ZMetalPopupMenuClass\" name=\"metal\"><element target=\"type\"/>"
                    "<rect name=\"bounds\" left=\"20\" top=\"60\" width=\"100\" height=\"20\"/>"
                    "<rect name=\"stringrect\" left=\"60\" top=\"2\" width=\"20\" height=\"16\"/></view>");
    ZMetalPopupMenu* metal = View<ZMetalPopupMenu>("metal");
    ASSERT_NE(metal->MenuBitmap(), nullptr);
    EXPECT_EQ(metal->MenuBitmap()->Width(), 100);
    EXPECT_EQ(metal->MenuBitmap()->Height(), 20);
    EXPECT_EQ(Colour(20 + 30, 60 + 11), "233,233,233");
    const platform::graphics::Pixel strip = Pixel(20 + 97, 60 + 11);
    EXPECT_NEAR(strip.r, 151, 4);
    EXPECT_EQ(strip.r, strip.g);
    EXPECT_LT(Pixel(20 + 90, 60 + 6).r, 60) << "the up arrow";
    EXPECT_LT(Pixel(20 + 90, 60 + 13).r, 60) << "the down arrow";
    EXPECT_EQ(Colour(20, 60), "255,255,255") << "a transparent corner shows the backdrop";
    ZBitmap* face = metal->MenuBitmap().get();
    metal->Resize(120, 20);
    metal->Invalidate();
    Settle();
    EXPECT_EQ(metal->MenuBitmap().get(), face) << "not rendered again when resized";
    EXPECT_EQ(Thrown([&] { metal->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

} // namespace
