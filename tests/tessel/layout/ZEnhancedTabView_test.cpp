// The enhanced tab view: its strip box keeping a run of fixed-width labels around the active tab (the
// cases use faces 100 wide, as the strip's own examples do), its labels' widths, clicks on labels and
// on controls in their faces, the faces and the "DefaultView" preference across attaching, detaching
// and attaching again, and the label height the faces raise.

#include "tessel/layout/ZEnhancedTabView.h"
#include "tests/tessel/layout/layout_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace layout_test;

namespace
{

// A stand-alone view to serve as a label's face. Its width decides the width of the label; the
// default height is that of the strip.
boost::shared_ptr<ZView> Face(long width, long height = 37)
{
    return boost::shared_ptr<ZView>(
        new ZView("face", ZRect(0, 0, int32_t(width), int32_t(height)), nullptr, 0));
}

// Drives the strip box alone, without a tab view or a window around it.
struct EnhancedStrip : ::testing::Test
{
    // Builds a new box with one tab for each width. A test may call it twice: the box is replaced,
    // while the panes of the earlier call stay in the vector.
    void Fill(long width, std::vector<long> labelWidths)
    {
        box.reset(
            new ZEnhancedTabBox("tabbox", ZRect(0, 0, int32_t(width), 37), kBoxHorizontal, nullptr, nullptr));
        EXPECT_EQ(box->NumChildren(), 0) << "no leading join";
        for (size_t i = 0; i < labelWidths.size(); i++)
        {
            panes.push_back(MakeChild({10, 10}, false, int(i)));
            // Takes the pane from the back of the vector, since after a second Fill the index i
            // would find a pane of the first.
            box->AddTab(ZString(("tab" + std::to_string(i)).c_str()), long(i), panes.back());
            box->SetTabViewContents(Face(labelWidths[i]), long(i));
        }
        // Resizing once all the faces are in place lets the run be worked out from the final label
        // widths.
        box->Resize(width, 37);
    }
    // "first-last active" and each tab's label showing (1) or not (0).
    std::string State()
    {
        std::string s = std::to_string(box->FirstVisibleTab()) + "-" + std::to_string(box->LastVisibleTab()) +
                        " " + std::to_string(box->ActiveTab()) + " ";
        for (long i = 0; i < box->TabCount(); i++)
            s += box->Label(i)->IsShowing() ? "1" : "0";
        return s;
    }
    boost::shared_ptr<ZEnhancedTabBox> box;
    std::vector<boost::shared_ptr<ZView>> panes;
};

// A box 320 wide holds three labels of 100, as a fourth would need 400. The run moves when the new
// active tab lies outside it: tab 3 is not in 0-2, so the run becomes 2-4, and tab 4 is then
// already inside and moves nothing.
TEST_F(EnhancedStrip, KeepsARunOfTabsAroundTheActiveOne)
{
    Fill(320, {100, 100, 100, 100, 100});
    EXPECT_EQ(State(), "0-2 0 11100");
    box->ActivateTab(3);
    EXPECT_EQ(State(), "2-4 3 00111");
    box->ActivateTab(4);
    EXPECT_EQ(State(), "2-4 4 00111");
    box->ActivateTab(0);
    EXPECT_EQ(State(), "0-2 0 11100");
    EXPECT_TRUE(box->Label(0)->Active());
    EXPECT_FALSE(box->Label(4)->Active());
}

// The digits in the state tell just showing or not, so the counts are checked too: none may drop
// below 0, not even for tabs 0 and 1, which are still hidden.
TEST_F(EnhancedStrip, ATabBehindTheRunBringsItsNeighboursBackOnce)
{
    Fill(320, {100, 100, 100, 100, 100});
    box->ActivateTab(4); // hides tab 3 a second time
    EXPECT_EQ(State(), "2-4 4 00111");
    for (long i = 0; i < 5; i++)
        EXPECT_GE(box->Label(i)->ShowCount(), 0) << i;
}

// Follows the run through narrower and wider boxes with tab 2 active, the last one of the run 0-2.
TEST_F(EnhancedStrip, FillsExactlyAndFollowsItsWidth)
{
    Fill(300, {100, 100, 100, 100, 100});
    EXPECT_EQ(State(), "0-2 0 11100") << "300 of 300 is no overflow; a fourth would need 400";
    Fill(320, {100, 100, 100, 100, 100});
    box->ActivateTab(2);
    // 210 has room for two labels, and the run gives up tab 0 at its front, not the active tab at
    // its end.
    box->Resize(210, 37);
    EXPECT_EQ(State(), "1-2 2 01100");
    box->Resize(110, 37);
    EXPECT_EQ(State(), "2-2 2 00100");
    // Growing again brings back tabs 1 and 0 before the active one, although tabs 3 and 4 would
    // fit as well.
    box->Resize(320, 37);
    EXPECT_EQ(State(), "0-2 2 11100");
}

// At first tab 0 stands alone, as 100 + 200 exceeds 150. Tab 1 is wider than the whole box and is
// still shown, so the strip does not go empty.
TEST_F(EnhancedStrip, TheActiveTabStaysEvenWhenWiderThanTheBox)
{
    Fill(150, {100, 200, 100});
    EXPECT_EQ(State(), "0-0 0 100");
    box->ActivateTab(1);
    EXPECT_EQ(State(), "1-1 1 010");
}

// The maximum adds up all the labels, 100 + 60 + 30 = 190, hidden or not. The minimum depends on
// what is shown and drops to 0 once the last label is hidden.
TEST_F(EnhancedStrip, WidthsComeFromTheLabelsAndTabsCanBeRemoved)
{
    Fill(1000, {100, 60, 30});
    EXPECT_EQ(box->MinWidth(), 100);
    EXPECT_EQ(box->MaxWidth(), 190);
    for (long i = 0; i < 3; i++)
        box->HideTab(i);
    EXPECT_EQ(box->MinWidth(), 0);
    EXPECT_EQ(box->MaxWidth(), 190) << "hidden labels count too";
    // An index that names no tab is ignored.
    box->RemoveTab(5);
    EXPECT_EQ(box->TabCount(), 3);
    box->RemoveTab(0);
    EXPECT_EQ(box->TabCount(), 2);
    EXPECT_EQ(box->LastVisibleTab(), 1);
    EXPECT_EQ(box->NumChildren(), 2);
    // After a removal a label's position and its own index differ: the label now at position 0 was
    // made as tab 1.
    EXPECT_EQ(box->Label(0)->Index(), 1) << "the labels keep the index they were made with";
}

// A label is as wide as its face, or 0 without one. The launch area is the exception, with a fixed
// 25 that a face of 80 does not change.
TEST(EnhancedTabLabel, HasTheWidthOfItsFaceOrOfTheLaunchArea)
{
    // A null name is passed on as the view's name, while the label's text becomes an empty string.
    auto label = [](const char* name)
    {
        return boost::shared_ptr<ZEnhancedTabLabel>(new ZEnhancedTabLabel(
            name, ZRect(0, 0, 0, 37), ZString(name ? name : ""), 0, nullptr, nullptr, nullptr));
    };
    auto launch = label("Launch Area");
    EXPECT_EQ(launch->MinWidth(), 25);
    launch->AddChild(Face(80), false);
    EXPECT_EQ(launch->MaxWidth(), 25) << "also with a face";
    // The name must match exactly: another case, a trailing space, a shorter name and a null name
    // all give an ordinary label.
    for (const char* other : {"launch area", "Launch Area ", "Launch", static_cast<const char*>(nullptr)})
    {
        auto plain = label(other);
        EXPECT_FALSE(plain->IsLaunchAreaTab()) << (other ? other : "(no name)");
        EXPECT_EQ(plain->MinWidth(), 0);
    }
    auto faced = label("b");
    faced->AddChild(Face(30), false);
    // With faces of 30 and 60 the label is 60 wide, not their sum of 90.
    faced->AddChild(Face(60), false);
    EXPECT_EQ(faced->MinWidth(), 60);
    EXPECT_EQ(faced->MaxWidth(), 60);
    faced->SetActive(true);
    EXPECT_EQ(faced->FrameFillColor(), (ZColor{118, 118, 118, 255}));
    EXPECT_TRUE(faced->Active());
    EXPECT_FALSE(faced->IsDrawBackground());
}

const char* const kWindow =
    "<window name=\"w\"><rect left=\"0\" top=\"0\" width=\"400\" height=\"300\"/></window>";

// Writes one tab element, tied to its pane by viewname. The two bitmaps differ in their type:
// "active" is recognised, "Inactive" with a capital is not. Whatever is passed as inner lands
// inside the face, which is how a test puts a control there.
std::string FaceXML(const char* pane, long width, long height, const std::string& inner = "")
{
    return std::string("<tab viewname=\"") + pane +
           "\"><view class=\"ZEnhancedTabLabelContentsClass\" name=\"face\"><rect name=\"bounds\" left=\"0\" "
           "top=\"0\" "
           "width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>" +
           "<bitmap type=\"active\" id=\"no_such_active.png\"/><bitmap type=\"Inactive\" id=\"x.png\"/>" +
           inner + "</view></tab>";
}

// Builds whole tab views from XML and attaches them to a window. The app is declared before the
// window because the window is given its address, and so it is also destroyed later.
struct EnhancedView : ::testing::Test
{
    void SetUp() override
    {
        // The label height is static and a tall face raises it, so it is reset before and after
        // each test to keep one test from changing the next.
        ZEnhancedTabView::sEnhancedLabelHeight = 37;
        LogView::sLog = &log;
    }
    void TearDown() override
    {
        ZEnhancedTabView::sEnhancedLabelHeight = 37;
        // The static pointer would otherwise outlive the log it points to, which belongs to this
        // fixture.
        LogView::sLog = nullptr;
    }
    // The panes are the same in each view: a, b and c, 300 by 100, in that order. Just the tabs
    // differ, and their order does not matter, because labels follow the panes.
    boost::shared_ptr<ZEnhancedTabView> Make(const std::string& tabs)
    {
        std::string panes;
        for (const char* name : {"a", "b", "c"})
            panes += std::string("<view class=\"ZViewClass\" name=\"") + name +
                     "\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"300\" height=\"100\"/></view>";
        return boost::dynamic_pointer_cast<ZEnhancedTabView>(app.ClassRegistry()->ClassInstance(
            "ZEnhancedTabViewClass", ReadXML("<view class=\"ZEnhancedTabViewClass\" name=\"tabs\"><rect "
                                             "name=\"bounds\" left=\"0\" top=\"0\" "
                                             "width=\"300\" height=\"100\"/><subviews>" +
                                             panes + "</subviews><tabs>" + tabs + "</tabs></view>")));
    }
    // The strip comes after the panes among the children, so these indexes hold whether the view
    // is attached or not.
    boost::shared_ptr<ZView> Pane(long i)
    {
        boost::shared_ptr<ZView> pane;
        view->Child(pane, i);
        return pane;
    }
    // Sends the press straight to the target with both items its handler asks for; the 4 reappears
    // in the log of a control that receives it.
    void Press(ZView* target, ZPoint p)
    {
        auto m = Message(ZMOUSEDOWN);
        m->AddObject("ClickPoint", p);
        m->AddObject("MouseMods", 4ul);
        target->HandleZMessage(m);
    }
    // The cast is unchecked and relies on the view's strip being an enhanced one. Fetching it on
    // each call avoids keeping a pointer across a detach.
    ZEnhancedTabBox* Box() { return static_cast<ZEnhancedTabBox*>(view->TabBox().get()); }

    LayoutApp app;
    ZWindow window{ReadXML(kWindow), &app};
    boost::shared_ptr<ZEnhancedTabView> view;
    std::vector<std::string> log;
};

// Attaching takes the strip's 37 pixels from each pane, 100 down to 63, and detaching gives them
// back but leaves the top at 37. The second round starts from that moved pane and must reach the
// same frames, so nothing adds up over repeated attaching.
TEST_F(EnhancedView, KeepsItsFacesAndOneStripAcrossDetachAndAttach)
{
    app.mDefaultView = 2;
    view = Make(FaceXML("a", 100, 37) + FaceXML("c", 80, 37) + "<tab viewname=\"b\"/>");
    ASSERT_TRUE(view);
    boost::shared_ptr<ZView> faceA = view->LabelContents("a");
    ASSERT_TRUE(faceA);
    EXPECT_FALSE(view->LabelContents("b"));
    auto contents = boost::dynamic_pointer_cast<ZEnhancedTabLabelContents>(faceA);
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->ActiveBitmap());
    EXPECT_FALSE(contents->InactiveBitmap()) << "\"Inactive\" is not a type";
    window.AddChild(view);
    window.Attach();
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(view->NumChildren(), 4);
        EXPECT_EQ(Box()->TabCount(), 3);
        EXPECT_EQ(faceA->Parent(), Box()->Label(0).get());
        EXPECT_EQ(Box()->Label(1)->NumChildren(), 0);
        EXPECT_EQ(RectText(Pane(1)->Frame()), "0,37,300,100");
        EXPECT_EQ(RectText(view->EnclosingBox()->Frame()), "0,0,300,36");
        // Tab b has no face and counts 0, so the labels need 100 + 80 = 180, and (300 - 180) / 2 =
        // 60 is left on either side.
        EXPECT_EQ(RectText(Box()->Frame()), "60,0,241,36") << "the labels' 180 centred, one leftover pixel";
        EXPECT_EQ(Box()->ActiveTab(), 2) << "the DefaultView preference";
        EXPECT_FALSE(Pane(0)->IsShowing());
        EXPECT_TRUE(Pane(2)->IsShowing());
        window.RemoveChild(view);
        EXPECT_EQ(view->NumChildren(), 3);
        EXPECT_EQ(RectText(Pane(1)->Frame()), "0,37,300,137") << "the height given back, not moved";
        // The window is attached by now, so adding the view is enough to bring the strip back.
        window.AddChild(view);
    }
}

// The panes are 0 to 2, so 3 is the first value past the end; the negative values test the other
// side. Each view is removed again so that the next one is alone in the window.
TEST_F(EnhancedView, ADefaultViewNamingNoPaneShowsTheFirst)
{
    for (long preference : {3l, -1l, -100000l})
    {
        app.mDefaultView = preference;
        view = Make(FaceXML("a", 50, 37));
        window.AddChild(view);
        window.Attach();
        EXPECT_EQ(Box()->ActiveTab(), 0) << preference;
        EXPECT_TRUE(Pane(0)->IsShowing());
        window.RemoveChild(view);
    }
}

// The label passes a press to a control under the point and activates its tab just when there is
// none. The control spans 10 to 30 and 5 to 25, so (30, 25) still counts as inside and arrives in
// its own coordinates as (20, 20).
TEST_F(EnhancedView, APressOnAControlInAFaceGoesToTheControl)
{
    view = Make(
        FaceXML("a", 100, 37) +
        FaceXML(
            "b", 100, 37,
            "<subviews><view class=\"LogViewClass\" name=\"ctl\"><rect name=\"bounds\" left=\"10\" top=\"5\" "
            "width=\"20\" height=\"20\"/></view></subviews>"));
    window.AddChild(view);
    window.Attach();
    ZTabLabel* label = Box()->Label(1).get();
    // Drops whatever was logged while the window was attached.
    log.clear();
    Press(label, ZPoint{30, 25}); // the control's bottom-right corner
    EXPECT_EQ(log, (std::vector<std::string>{"ctl down 20,20 4"}));
    EXPECT_EQ(Box()->ActiveTab(), 0) << "the tab is not activated";
    Press(label, ZPoint{60, 20}); // an empty spot of the face
    EXPECT_EQ(Box()->ActiveTab(), 1);
    EXPECT_TRUE(Pane(1)->IsShowing());
    // The click point is read before the modifiers, so this message gets as far as the second item
    // and the empty one below fails on the first.
    auto noMods = Message(ZMOUSEDOWN);
    noMods->AddObject("ClickPoint", ZPoint{1, 1});
    EXPECT_EQ(Thrown([&] { label->HandleZMessage(noMods); }), "-1 Couldn't find MouseMods in Message");
    EXPECT_EQ(Thrown([&] { label->HandleZMessage(Message(ZMOUSEDOWN)); }),
              "-1 Couldn't find ClickPoint in message");
}

// The height is raised while the XML is read, before any attaching, and does not come down again:
// 30 leaves it at 37, 40 raises it, and the next view with a face of 30 still gets labels 40 high
// and panes starting at 40.
TEST_F(EnhancedView, ATallFaceRaisesTheStripForEveryViewBuiltAfter)
{
    view = Make(FaceXML("a", 100, 30));
    EXPECT_EQ(ZEnhancedTabView::sEnhancedLabelHeight, 37);
    view = Make(FaceXML("a", 100, 40));
    EXPECT_EQ(ZEnhancedTabView::sEnhancedLabelHeight, 40);
    view = Make(FaceXML("a", 100, 30));
    window.AddChild(view);
    window.Attach();
    EXPECT_EQ(RectText(Pane(0)->Frame()), "0,40,300,100");
    EXPECT_EQ(Box()->Label(0)->Height(), 40);
}

// The error leaves Make itself, so no view is returned, not even one without the face.
TEST_F(EnhancedView, AnUnregisteredFaceClassFailsTheView)
{
    EXPECT_EQ(Thrown([&] { Make("<tab viewname=\"a\"><view class=\"NoSuchFace\"/></tab>"); }),
              "-1 Unregistered Class found in xml\n");
}

} // namespace
