// Windows on the screen: frames, z-order by class, activation, updates, sheets, drawers and groups.

#include "toolbox_fixture.h"

namespace
{

namespace test = platform::toolbox::test;
using WindowsTest = ToolboxTest;

TEST_F(WindowsTest, NewWindowsAreHiddenUntilShown)
{
    WindowRef w =
        Make(kDocumentWindowClass, Rect{100, 100, 300, 400}, kWindowStandardDocumentAttributes, false);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(FrontWindow(), nullptr);
    ShowWindow(w);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(FrontWindow(), w);
    EXPECT_TRUE(IsWindowActive(w));
    HideWindow(w);
    EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(WindowsTest, StructureSurroundsContentAndFindWindowNamesTheParts)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 300, 400},
                       kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute);
    Rect content, structure;
    GetWindowBounds(w, kWindowContentRgn, &content);
    GetWindowBounds(w, kWindowStructureRgn, &structure);
    EXPECT_EQ(content.top, 100);
    EXPECT_LT(structure.top, content.top); // the title bar
    EXPECT_LE(structure.left, content.left);
    Rect close, grow;
    GetWindowBounds(w, kWindowCloseBoxRgn, &close);
    GetWindowBounds(w, kWindowGrowRgn, &grow);

    struct Case
    {
        Point where;
        WindowPartCode part;
    };
    const Case kCases[] = {
        {Pt(200, 200), inContent},
        {Pt(250, structure.top + 3), inDrag},
        {Pt((close.left + close.right) / 2, (close.top + close.bottom) / 2), inGoAway},
        {Pt(grow.right - 2, grow.bottom - 2), inGrow},
        {Pt(600, 600), inDesk},
        {Pt(600, 5), inMenuBar},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.part);
        WindowRef found = nullptr;
        EXPECT_EQ(FindWindow(c.where, &found), c.part);
        EXPECT_EQ(found, (c.part == inDesk || c.part == inMenuBar) ? nullptr : w);
    }
}

// A press in the title bar of a window behind another brings it forward as the drag moves it, as a
// click in it does; with Command held the window is moved where it lies in the order. The drag moves
// the window by as much as the pointer went: 20 right and 10 down.
TEST_F(WindowsTest, DraggingAWindowBehindBringsItForwardUnlessCommandIsHeld)
{
    for (const EventModifiers modifiers : {EventModifiers(0), EventModifiers(cmdKey)})
    {
        SCOPED_TRACE(modifiers);
        WindowRef back =
            Make(kDocumentWindowClass, Rect{100, 100, 300, 400}, kWindowStandardDocumentAttributes);
        WindowRef front =
            Make(kDocumentWindowClass, Rect{150, 200, 350, 500}, kWindowStandardDocumentAttributes);
        ASSERT_EQ(FrontWindow(), front);
        Rect structure;
        GetWindowBounds(back, kWindowStructureRgn, &structure);
        const Point from = Pt(150, structure.top + 3), to = Pt(170, structure.top + 13);
        test::MouseDown(from, modifiers);
        test::MouseMove(to, modifiers);
        test::MouseUp(to, modifiers);
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        WindowRef found = nullptr;
        ASSERT_EQ(FindWindow(e.where, &found), inDrag);
        ASSERT_EQ(found, back);
        DragWindow(back, e.where, nullptr);
        Rect content;
        GetWindowBounds(back, kWindowContentRgn, &content);
        EXPECT_EQ(content.top, 110);
        EXPECT_EQ(content.left, 120);
        EXPECT_EQ(FrontWindow(), modifiers ? front : back);
        DisposeWindow(front);
        DisposeWindow(back);
    }
}

TEST_F(WindowsTest, LayersOrderWindowsByClass)
{
    WindowRef floating = Make(kFloatingWindowClass, Rect{100, 100, 200, 200});
    WindowRef doc = Make(kDocumentWindowClass, Rect{120, 120, 300, 300});
    WindowRef help = Make(kHelpWindowClass, Rect{130, 130, 150, 250});
    WindowRef modal = Make(kMovableModalWindowClass, Rect{400, 400, 500, 500});
    // A document shown last still sits below the floating window; the modal sits above both.
    std::vector<Window*> order = platform::toolbox::VisibleWindowsFrontToBack();
    auto pos = [&](WindowRef w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    EXPECT_LT(pos(help), pos(modal));
    EXPECT_LT(pos(modal), pos(floating));
    EXPECT_LT(pos(floating), pos(doc));
    EXPECT_EQ(FrontNonFloatingWindow(), modal);
    WindowRef hit = nullptr;
    EXPECT_EQ(FindWindow(Pt(150, 150), &hit), inContent);
    EXPECT_EQ(hit, floating); // help tags take no clicks
}

// A sheet on a document (a question that must be answered first) shows and takes clicks above the
// floating and utility windows that lie over its document, and below a modal dialog and help tags.
TEST_F(WindowsTest, ASheetComesAboveFloatingAndUtilityWindows)
{
    WindowRef doc = Make(kDocumentWindowClass, Rect{100, 100, 400, 500});
    WindowRef floating = Make(kFloatingWindowClass, Rect{90, 90, 300, 600});
    WindowRef utility = Make(kUtilityWindowClass, Rect{95, 95, 300, 600});
    WindowRef sheet = Make(kSheetWindowClass, Rect{0, 0, 100, 200}, kWindowStandardHandlerAttribute, false);
    ASSERT_EQ(ShowSheetWindow(sheet, doc), noErr);
    WindowRef help = Make(kHelpWindowClass, Rect{130, 130, 150, 250});
    WindowRef modal = Make(kMovableModalWindowClass, Rect{400, 400, 500, 500});
    std::vector<Window*> order = platform::toolbox::VisibleWindowsFrontToBack();
    auto pos = [&](WindowRef w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    ASSERT_LT(pos(sheet), std::ptrdiff_t(order.size()));
    EXPECT_LT(pos(help), pos(modal));
    EXPECT_LT(pos(modal), pos(sheet));
    EXPECT_LT(pos(sheet), pos(utility));
    EXPECT_LT(pos(utility), pos(floating));
    EXPECT_LT(pos(floating), pos(doc));
    Rect s;
    GetWindowBounds(sheet, kWindowContentRgn, &s);
    WindowRef hit = nullptr;
    EXPECT_EQ(FindWindow(Pt(s.left + 10, s.top + 10), &hit), inContent);
    EXPECT_EQ(hit, sheet);
}

// SendBehind moves a window within its own layer: a document sent behind the second of two nested
// modal dialogs stays below both (and below the floating window), so closing the second leaves the
// first in front; sent behind a document it goes just behind that one.
TEST_F(WindowsTest, SendBehindKeepsAWindowInItsLayer)
{
    WindowRef floating = Make(kFloatingWindowClass, Rect{100, 100, 200, 200});
    WindowRef back = Make(kDocumentWindowClass, Rect{110, 110, 300, 300});
    WindowRef doc = Make(kDocumentWindowClass, Rect{120, 120, 300, 300});
    WindowRef outer = Make(kMovableModalWindowClass, Rect{400, 400, 500, 500});
    WindowRef inner = Make(kMovableModalWindowClass, Rect{420, 420, 520, 520});
    SendBehind(doc, inner);
    std::vector<Window*> order = platform::toolbox::VisibleWindowsFrontToBack();
    auto pos = [&](WindowRef w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    EXPECT_LT(pos(inner), pos(outer));
    EXPECT_LT(pos(outer), pos(floating));
    EXPECT_LT(pos(floating), pos(doc));
    EXPECT_LT(pos(doc), pos(back));
    DisposeWindow(inner);
    EXPECT_EQ(FrontWindow(), outer);
    EXPECT_EQ(FrontNonFloatingWindow(), outer);
    SendBehind(doc, back);
    order = platform::toolbox::VisibleWindowsFrontToBack();
    EXPECT_LT(pos(back), pos(doc));
    EXPECT_LT(pos(outer), pos(back));
}

TEST_F(WindowsTest, ActivationMovesWithTheFrontDocument)
{
    WindowRef a = Make(kDocumentWindowClass, Rect{100, 100, 200, 200});
    WindowRef b = Make(kDocumentWindowClass, Rect{150, 150, 250, 250});
    EXPECT_FALSE(IsWindowActive(a));
    EXPECT_TRUE(IsWindowActive(b));
    Drain();
    SelectWindow(a);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(activMask, &e));
    EXPECT_EQ(reinterpret_cast<WindowRef>(e.message), b);
    EXPECT_FALSE(e.modifiers & activeFlag);
    ASSERT_TRUE(GetNextEvent(activMask, &e));
    EXPECT_EQ(reinterpret_cast<WindowRef>(e.message), a);
    EXPECT_TRUE(e.modifiers & activeFlag);
    EXPECT_TRUE(IsWindowHilited(a));
    EXPECT_FALSE(IsWindowHilited(b));
}

// BringToFront orders a window in front without activating it: the document that was active stays
// highlighted, gets no deactivate event and keeps the keyboard, also through later changes that leave
// the brought window in front (a help tag shown, another window hidden). Selecting a window ends it;
// hiding the active one activates the front window.
TEST_F(WindowsTest, BringToFrontLeavesTheActiveWindowActive)
{
    WindowRef transport = Make(kDocumentWindowClass, Rect{600, 10, 650, 900});
    WindowRef doc = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
    WindowRef other = Make(kDocumentWindowClass, Rect{120, 500, 300, 700});
    SelectWindow(doc);
    ASSERT_TRUE(IsWindowActive(doc));
    Drain();

    BringToFront(transport);
    EXPECT_EQ(FrontNonFloatingWindow(), transport);
    EXPECT_TRUE(IsWindowActive(doc));
    EXPECT_FALSE(IsWindowActive(transport));
    EventRecord e;
    EXPECT_FALSE(GetNextEvent(activMask, &e)) << "an activate event for " << reinterpret_cast<void*>(e.message);
    EXPECT_EQ(GetUserFocusWindow(), doc);

    WindowRef tag = Make(kHelpWindowClass, Rect{200, 200, 220, 260});
    HideWindow(other);
    EXPECT_TRUE(IsWindowActive(doc));
    EXPECT_FALSE(IsWindowActive(transport));
    DisposeWindow(tag);

    // Selecting the brought window activates it.
    SelectWindow(transport);
    EXPECT_TRUE(IsWindowActive(transport));
    EXPECT_FALSE(IsWindowActive(doc));
    EXPECT_EQ(GetUserFocusWindow(), transport);

    // The active window hidden while another is only brought in front: the front one is activated.
    SelectWindow(doc);
    BringToFront(transport);
    HideWindow(doc);
    EXPECT_TRUE(IsWindowActive(transport));
    EXPECT_EQ(GetUserFocusWindow(), transport);
}

// A document window too narrow for even an ellipsis between its boxes shows no title: the title bar
// of a window 66 pixels wide (its boxes end at 8 + 2 x 20 + 12 = 60 of 68, leaving no room) holds no
// pixel of the title's dark text, where a 400-pixel one holds its whole title.
TEST_F(WindowsTest, ATitleWithNoRoomIsNotDrawnOverTheBoxes)
{
    auto darkInTitleBar = [](WindowRef w)
    {
        Rect bar{};
        GetWindowBounds(w, kWindowTitleBarRgn, &bar);
        int dark = 0;
        for (int v = bar.top; v < bar.bottom; ++v)
            for (int h = bar.left; h < bar.right; ++h)
            {
                const auto p = test::ScreenPixel(Pt(h, v));
                dark += p.r < 50 && p.g < 50 && p.b < 50;
            }
        return dark;
    };
    for (const auto& [width, titled] : {std::pair{66, false}, std::pair{400, true}})
    {
        WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 300, int16_t(100 + width)},
                           kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute);
        SetWTitle(w, reinterpret_cast<const unsigned char*>("\x0Elong.wav title"));
        SelectWindow(w);
        if (titled)
            EXPECT_GT(darkInTitleBar(w), 20) << width;
        else
            EXPECT_EQ(darkInTitleBar(w), 0) << width;
        DisposeWindow(w);
    }
}

TEST_F(WindowsTest, UpdatesCoverWhatWasInvalidatedAndEndWithEndUpdate)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 300});
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(updateMask, &e)); // a shown window needs drawing
    EXPECT_EQ(reinterpret_cast<WindowRef>(e.message), w);
    BeginUpdate(w);
    EndUpdate(w);
    EXPECT_FALSE(GetNextEvent(updateMask, &e));

    Rect part{0, 0, 10, 10};
    InvalWindowRect(w, &part);
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    SetPort(GetWindowPort(w));
    BeginUpdate(w);
    Rect all{0, 0, 100, 200};
    PaintRect(&all); // only the invalid part is drawn
    EndUpdate(w);
    using platform::graphics::ReadPixel;
    EXPECT_EQ(ReadPixel(GetWindowPort(w)->surface, 5, 5).r, 0);
    EXPECT_EQ(ReadPixel(GetWindowPort(w)->surface, 50, 50).r, 255);
    EXPECT_FALSE(GetNextEvent(updateMask, &e));
    Rect again{0, 0, 5, 5};
    InvalWindowRect(w, &again);
    ValidWindowRect(w, &again);
    EXPECT_FALSE(GetNextEvent(updateMask, &e));
}

TEST_F(WindowsTest, SheetsHangFromTheParentAndDrawersOpenBesideIt)
{
    WindowRef parent = Make(kDocumentWindowClass, Rect{100, 100, 400, 500});
    WindowRef sheet = Make(kSheetWindowClass, Rect{0, 0, 100, 200}, kWindowStandardHandlerAttribute, false);
    ASSERT_EQ(ShowSheetWindow(sheet, parent), noErr);
    Rect s;
    GetWindowBounds(sheet, kWindowContentRgn, &s);
    EXPECT_EQ(s.left, 100 + (400 - 200) / 2);
    EXPECT_LE(s.top, 102);
    WindowRef p = nullptr;
    GetSheetWindowParent(sheet, &p);
    EXPECT_EQ(p, parent);

    WindowRef drawer = Make(kDrawerWindowClass, Rect{0, 0, 200, 150}, kWindowStandardHandlerAttribute, false);
    SetDrawerParent(drawer, parent);
    ASSERT_EQ(OpenDrawer(drawer, kWindowEdgeRight, false), noErr);
    EXPECT_EQ(GetDrawerState(drawer), kWindowDrawerOpen);
    Rect d, ps;
    GetWindowBounds(drawer, kWindowStructureRgn, &d);
    GetWindowBounds(parent, kWindowStructureRgn, &ps);
    EXPECT_EQ(d.left, ps.right);
    EXPECT_EQ(d.right - d.left, 150 + 2);

    // Both follow the parent when it moves, and go when it goes.
    MoveWindow(parent, 200, 150, false);
    GetWindowBounds(drawer, kWindowStructureRgn, &d);
    GetWindowBounds(parent, kWindowStructureRgn, &ps);
    EXPECT_EQ(d.left, ps.right);
    GetWindowBounds(sheet, kWindowContentRgn, &s);
    EXPECT_EQ(s.left, 200 + (400 - 200) / 2);
    DisposeWindow(parent);
    EXPECT_FALSE(platform::toolbox::IsAlive(sheet));
    EXPECT_FALSE(platform::toolbox::IsAlive(drawer));
}

TEST_F(WindowsTest, GroupedOverlaysLayerAboveTheirOwnerAndHideWithIt)
{
    WindowRef doc = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
    WindowRef other = Make(kDocumentWindowClass, Rect{120, 120, 320, 420});
    WindowGroupRef group;
    CreateWindowGroup(kWindowGroupAttrHideOnCollapse | kWindowGroupAttrMoveTogether, &group);
    WindowRef overlay = Make(kOverlayWindowClass, Rect{110, 110, 160, 348},
                             kWindowIgnoreClicksAttribute | kWindowNoActivatesAttribute, false);
    SetWindowGroup(overlay, group);
    SetWindowGroupOwner(group, doc);
    ShowWindow(overlay);
    std::vector<Window*> order = platform::toolbox::VisibleWindowsFrontToBack();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], other);
    EXPECT_EQ(order[1], overlay); // just above its owner, below the other document
    EXPECT_EQ(order[2], doc);
    WindowRef hit = nullptr;
    FindWindow(Pt(130, 130), &hit);
    EXPECT_EQ(hit, other);
    FindWindow(Pt(115, 115), &hit);
    EXPECT_EQ(hit, doc); // the overlay ignores clicks

    MoveWindow(doc, 200, 200, false);
    Rect o;
    GetWindowBounds(overlay, kWindowContentRgn, &o);
    EXPECT_EQ(o.left, 210);
    CollapseWindow(doc, true);
    order = platform::toolbox::VisibleWindowsFrontToBack();
    EXPECT_EQ(order.size(), 1u);
    ReleaseWindowGroup(group);
}

TEST_F(WindowsTest, ZoomTogglesBetweenTheUserAndStandardStates)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 200}, kWindowStandardDocumentAttributes);
    ZoomWindow(w, inZoomOut, false);
    Rect r, available;
    GetWindowBounds(w, kWindowContentRgn, &r);
    GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
    EXPECT_GT(r.right - r.left, 1000);
    EXPECT_GE(r.top, available.top);
    EXPECT_EQ(GetWindowPort(w)->Width(), r.right - r.left); // the port follows the size
    ZoomWindow(w, inZoomIn, false);
    GetWindowBounds(w, kWindowContentRgn, &r);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ((**GetMainDevice()).gdRect.right, 1440);
    EXPECT_EQ(available.top, 22);
}

// Constraining a window to the screen as a window manager places it: a document window's frame is
// 22 pixels of title bar above the content and 1 pixel on the other sides, so content {t, l, b, r}
// has the structure {t - 22, l - 1, b + 1, r + 1}. The screen here is {22, 0, 800, 1000}: below a
// 22-pixel menu bar.
TEST_F(WindowsTest, ConstrainingBringsTheTitleBarBelowTheMenuBarAndOnTheScreen)
{
    const Rect screen{22, 0, 800, 1000};
    struct Case
    {
        const char* what;
        Rect content;
        WindowConstrainOptions options;
        Rect structure; // expected
    };
    const Case kCases[] = {
        // Structure {-22, -1, 101, 491}: moved down to the screen's top; partly off the left edge is
        // allowed, wholly on the screen moves it right by 1.
        {"under the menu bar, partial", {0, 0, 100, 490}, kWindowConstrainAllowPartial, {22, -1, 145, 491}},
        {"under the menu bar, whole", {0, 0, 100, 490}, kWindowConstrainStandardOptions, {22, 0, 145, 492}},
        // Structure {1978, 2999, 2101, 3201}, 202 x 123: its title bar's top goes to 800 - 22 = 778 and
        // its left to 1000 - 64 = 936, leaving 64 pixels of title bar on the screen.
        {"off the bottom right, partial",
         {2000, 3000, 2100, 3200},
         kWindowConstrainAllowPartial,
         {778, 936, 901, 1138}},
        // Wholly: bottom at 800 (top 800 - 123 = 677), right at 1000 (left 1000 - 202 = 798).
        {"off the bottom right, whole",
         {2000, 3000, 2100, 3200},
         kWindowConstrainStandardOptions,
         {677, 798, 800, 1000}},
        // Structure {-72, -51, 1001, 1201} is larger than the screen.
        {"too large, top left placed",
         {-50, -50, 1000, 1200},
         kWindowConstrainMoveRegardlessOfFit,
         {22, 0, 1095, 1252}},
        {"too large, left alone", {-50, -50, 1000, 1200}, 0, {-72, -51, 1001, 1201}},
        {"too large, made smaller", {-50, -50, 1000, 1200}, kWindowConstrainMayResize, {22, 0, 800, 1000}},
        {"already on the screen", {100, 100, 200, 300}, kWindowConstrainAllowPartial, {78, 99, 201, 301}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        WindowRef w = Make(kDocumentWindowClass, c.content, kWindowStandardDocumentAttributes);
        Rect answered{}, structure{}, content{};
        ASSERT_EQ(ConstrainWindowToScreen(w, kWindowStructureRgn, c.options, &screen, &answered), noErr);
        GetWindowBounds(w, kWindowStructureRgn, &structure);
        GetWindowBounds(w, kWindowContentRgn, &content);
        EXPECT_TRUE(EqualRect(&answered, &c.structure));
        EXPECT_TRUE(EqualRect(&structure, &c.structure));
        // The frame keeps its 22 and 1 pixel edges around the content.
        EXPECT_EQ(content.top, c.structure.top + 22);
        EXPECT_EQ(content.left, c.structure.left + 1);
        EXPECT_EQ(content.right, c.structure.right - 1);
        DisposeWindow(w);
    }

    // Without a screen given, the screen below the menu bar; with kWindowConstrainCalcOnly the
    // window stays where it was and the answer says where it would go.
    WindowRef w = Make(kFloatingWindowClass, Rect{0, 0, 60, 490}, kWindowStandardFloatingAttributes);
    Rect answered{}, content{};
    ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainCalcOnly | kWindowConstrainAllowPartial,
                            nullptr, &answered);
    GetWindowBounds(w, kWindowContentRgn, &content);
    EXPECT_EQ(content.top, 0);
    EXPECT_EQ(answered.top, platform::toolbox::kMenuBarHeight);
    ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainAllowPartial, nullptr, nullptr);
    GetWindowBounds(w, kWindowContentRgn, &content);
    EXPECT_EQ(content.top, platform::toolbox::kMenuBarHeight + 16); // a floating window's title is 16
    EXPECT_EQ(ConstrainWindowToScreen(nullptr, kWindowStructureRgn, 0, nullptr, nullptr),
              errInvalidWindowRef);
}

} // namespace
