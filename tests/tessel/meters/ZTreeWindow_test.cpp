// A tree of a document's elements in a window on the headless display: the rows it lays, the
// triangles that open and close nodes under injected clicks, the live controls of a float row, and
// what a click does when the source behind a row fails. Positions are worked out by hand beside each
// case: rows are 20 pixels apart below the 20-pixel heading row, a cell stands 3 pixels into its
// column and 2 below its row's top, and each level indents a row's item by 20 more.

#include "tests/tessel/meters/tree_test_support.h"

#include "platform/alert/alert.h"
#include "tessel/controls/ZFloatView.h"
#include "tessel/controls/ZSlider.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;
using namespace tree_test;

namespace
{

class ElementTreeWindow : public TreeWindow
{
protected:
    // Mixer (group): Gain (float 0..1 at 0.5), Bus (group: Pan, float -1..1 at 0), Mode (discrete),
    // Level (float 0..1 at 0.25).
    void SetUp() override
    {
        TreeWindow::SetUp();
        mixer.reset(new ZElement("Mixer", ZGROUP, app.get()));
        gain = FloatElement("Gain", 0, 1, 0.5f, app.get());
        boost::shared_ptr<ZElement> bus(new ZElement("Bus", ZGROUP, app.get()));
        bus->AddChildElement(FloatElement("Pan", -1, 1, 0, app.get()));
        mixer->AddChildElement(gain);
        mixer->AddChildElement(bus);
        mixer->AddChildElement(DiscreteElement("Mode", {"A", "B"}, 0, app.get()));
        mixer->AddChildElement(FloatElement("Level", 0, 1, 0.25f, app.get()));
        Add(mixer);
        Open(TreeXML("<treedata class=\"ZElementTreeDataClass\" element=\"Mixer\"/>"));
    }
    // Whether the pixel is the black-at-half triangle rather than the column's shade.
    bool Dark(int x, int y)
    {
        const auto p = Pixel(x, y);
        const ZColor shade = Tree()->Column(0)->BackgroundColor();
        return p.r + 40 < shade.red && p.g + 40 < shade.green;
    }
    // A cell of the given column whose row starts at `top`; null when there is none.
    ZView* CellAt(long column, int top)
    {
        for (const Cell& c : Cells(Tree()))
            if (c.column == column && c.frame.top == top)
                return c.view;
        return nullptr;
    }
    boost::shared_ptr<ZElement> mixer, gain;
};

TEST_F(ElementTreeWindow, TrianglesOpenAndCloseNodesUnderClicks)
{
    // Closed: one row, Mixer, at depth 0: item at x 3, y 20 + 2.
    EXPECT_EQ(Items(Tree()), (std::vector<std::string>{"Mixer@3,22"}));
    // The closed triangle (2,4)-(8,7)-(2,10) covers item pixel (3,7) but not (6,5); the open one
    // (2,4)-(8,4)-(5,10) covers both. Item pixel (x, y) is window pixel (3 + x, 22 + y).
    EXPECT_TRUE(Dark(6, 29));
    EXPECT_FALSE(Dark(9, 27));
    // The heading's bevel: a light left edge at x 0 and a dark right edge at x 119 of the first column.
    EXPECT_GT(Pixel(0, 8).r, Tree()->Column(0)->BackgroundColor().red);
    EXPECT_LT(Pixel(119, 8).r, Tree()->Column(0)->BackgroundColor().red);

    // A click inside the triangle (item 5,9) opens Mixer: its four children one level deeper.
    ClickAt(3 + 5, 22 + 9);
    EXPECT_EQ(Items(Tree()),
              (std::vector<std::string>{"Mixer@3,22", "Gain@23,42", "Bus@23,62", "Mode@23,82", "Level@23,102"}));
    EXPECT_TRUE(Dark(9, 27)) << "the triangle points down";
    // The float rows have a slider in column 1 (110 - 3 wide) and a display in column 2 (70 - 3 wide);
    // the group and the discrete row have none.
    ASSERT_NE(dynamic_cast<ZSlider*>(CellAt(1, 42)), nullptr);
    EXPECT_EQ(CellAt(1, 42)->Frame(), ZRect(3, 42, 110, 60));
    EXPECT_EQ(std::string(CellAt(1, 42)->mName), "treetimeline");
    ASSERT_NE(dynamic_cast<ZFloatView*>(CellAt(2, 42)), nullptr);
    EXPECT_EQ(CellAt(2, 42)->Frame(), ZRect(3, 42, 70, 60));
    EXPECT_EQ(std::string(CellAt(2, 42)->mName), "treevalue");
    EXPECT_EQ(CellAt(1, 62), nullptr);
    EXPECT_EQ(CellAt(1, 82), nullptr);
    EXPECT_NE(dynamic_cast<ZSlider*>(CellAt(1, 102)), nullptr);

    // Bus's triangle (item at 23,62): Pan two levels deep, the rows below move down by one.
    ClickAt(23 + 5, 62 + 9);
    EXPECT_EQ(Items(Tree()), (std::vector<std::string>{"Mixer@3,22", "Gain@23,42", "Bus@23,62", "Pan@43,82",
                                                       "Mode@23,102", "Level@23,122"}));

    // A click on the row's text, outside the triangle, twists nothing.
    ClickAt(23 + 40, 62 + 9);
    EXPECT_EQ(Items(Tree()).size(), 6u);

    // Closing Mixer drops every row below it, controls included; reopening shows Bus closed again.
    ClickAt(3 + 5, 22 + 9);
    EXPECT_EQ(Items(Tree()), (std::vector<std::string>{"Mixer@3,22"}));
    EXPECT_EQ(Tree()->Column(1)->NumChildren(), 1) << "only the heading";
    ClickAt(3 + 5, 22 + 9);
    EXPECT_EQ(Items(Tree()),
              (std::vector<std::string>{"Mixer@3,22", "Gain@23,42", "Bus@23,62", "Mode@23,82", "Level@23,102"}));
}

TEST_F(ElementTreeWindow, AFloatRowsControlsStayBoundToTheirElementWithoutARebuild)
{
    ClickAt(3 + 5, 22 + 9);
    auto* slider = dynamic_cast<ZSlider*>(CellAt(1, 42));
    auto* value = dynamic_cast<ZFloatView*>(CellAt(2, 42));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(Text(value->ValueText()), "0.50");

    // A click near the slider's left end (column 1 starts at window x 120) moves the element toward
    // its minimum.
    ClickAt(120 + 3 + 4, 42 + 9);
    EXPECT_LT(gain->GetZFloat(), 0.3f);
    // The same two views, now showing the new value: the number followed without a rebuild.
    EXPECT_EQ(CellAt(1, 42), slider);
    EXPECT_EQ(CellAt(2, 42), value);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.2f", double(gain->GetZFloat()));
    EXPECT_EQ(Text(value->ValueText()), expected);

    // A change made elsewhere reaches the display too.
    gain->SetZFloat(0.75f, false, nullptr);
    Settle();
    EXPECT_EQ(Text(value->ValueText()), "0.75");
}

TEST_F(ElementTreeWindow, AClickWhoseSourceFailsIsReportedAndLeavesTheHandler)
{
    std::vector<std::string> log;
    boost::shared_ptr<RecordingSource> failing(new RecordingSource("Broken", &log, true));
    failing->mThrowOnOpen = true;
    Tree()->AppendTreeData(failing);
    Tree()->Update();
    Settle();
    // The second root's row follows Mixer's: item at (3, 42).
    ASSERT_EQ(Items(Tree()), (std::vector<std::string>{"Mixer@3,22", "Broken@3,42"}));
    platform::alert::ClearRecordedAlerts();
    log.clear();

    // Straight to the window's handler, as a host's editor window delivers it.
    auto down = Message(ZMOUSEDOWN);
    down->AddObject("ClickPoint", ZPoint{3 + 5, 42 + 9});
    down->AddObject("MouseMods", 0ul);
    EXPECT_NO_THROW(window->HandleZMessage(down));
    Settle();

    // The open failed: the person is told, the source stays marked open, and the rows are laid again
    // from what the sources hold; the failure ended the click before OnClick.
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("cannot open"), std::string::npos) << alerts[0].text;
    EXPECT_TRUE(failing->IsOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"Broken open", "Broken rows"}));
    EXPECT_EQ(Items(Tree()), (std::vector<std::string>{"Mixer@3,22", "Broken@3,42"}));
}

// A root source naming a float element lays its row, with its controls, while the document is being
// set: the controls must come out of that still bound to the element.
class SoloTreeWindow : public TreeWindow
{
protected:
    void SetUp() override
    {
        TreeWindow::SetUp();
        solo = FloatElement("Solo", 0, 10, 2.5f, app.get());
        Add(solo);
        Open(TreeXML("<treedata class=\"ZElementTreeDataClass\" element=\"Solo\"/>"));
    }
    boost::shared_ptr<ZElement> solo;
};

TEST_F(SoloTreeWindow, ControlsLaidWhileTheDocumentIsSetFollowTheirElement)
{
    // One leaf row: no triangle, the name, a slider and a display.
    ASSERT_EQ(Items(Tree()), (std::vector<std::string>{"Solo@3,22"}));
    ZFloatView* value = nullptr;
    for (const Cell& c : Cells(Tree()))
        if (c.column == 2)
            value = dynamic_cast<ZFloatView*>(c.view);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(Text(value->ValueText()), "2.50");
    EXPECT_TRUE(IsTargetOf(solo, value));
    solo->SetZFloat(7.25f, false, nullptr);
    Settle();
    EXPECT_EQ(Text(value->ValueText()), "7.25");
    // A click on the slider (column 1 from window x 120) edits the element: the slider is bound too.
    ClickAt(120 + 3 + 4, 22 + 9);
    EXPECT_LT(solo->GetZFloat(), 3.0f);
}

} // namespace
