// A program that uses only the display layer: a document window, a floating window and a drawer, drawn
// with QuickDraw and Quartz, one moved and one grown by injected drags, checked on the composited screen.

#include "../files/temp_folder.h"
#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/text_layout.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Cursors.h"
#include "toolbox_fixture.h"

#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

namespace input = platform::toolbox::test;
using DisplayTest = ToolboxTest;

// Paints a window's whole content in one colour when asked to draw, with QuickDraw or with Quartz.
struct Painter
{
    RGBColor color;
    bool quartz;
    int draws = 0;
};

OSStatus DrawContent(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* p = static_cast<Painter*>(userData);
    WindowRef w = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof w, nullptr, &w);
    ++p->draws;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(GetWindowPort(w));
    Rect bounds;
    GetWindowPortBounds(w, &bounds);
    if (p->quartz)
    {
        CGContextRef c;
        QDBeginCGContext(GetWindowPort(w), &c);
        CGContextSetRGBFillColor(c, p->color.red / 65535.0, p->color.green / 65535.0, p->color.blue / 65535.0,
                                 1);
        CGContextFillRect(c, CGRectMake(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top));
        CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
        CGContextSetLineWidth(c, 3);
        CGContextMoveToPoint(c, 0, 5); // a line near the bottom edge, y up
        CGContextAddLineToPoint(c, bounds.right - bounds.left, 5);
        CGContextStrokePath(c);
        QDEndCGContext(GetWindowPort(w), &c);
    }
    else
    {
        RGBForeColor(&p->color);
        PaintRect(&bounds);
        ForeColor(blackColor);
        MoveTo(10, 30);
        DrawString((const unsigned char*)"\x05Hello");
    }
    SetPort(saved);
    return noErr;
}

WindowRef Open(WindowClass cls, Rect r, Painter* painter)
{
    WindowRef w = nullptr;
    CreateNewWindow(cls, kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute, &r, &w);
    const EventTypeSpec spec{kEventClassWindow, kEventWindowDrawContent};
    InstallWindowEventHandler(w, DrawContent, 1, &spec, painter, nullptr);
    return w;
}

bool Near(platform::graphics::Pixel p, const RGBColor& c)
{
    return std::abs(p.r - (c.red >> 8)) < 8 && std::abs(p.g - (c.green >> 8)) < 8 &&
           std::abs(p.b - (c.blue >> 8)) < 8;
}

TEST_F(DisplayTest, WindowsDrawnWithQuickDrawAndQuartzShowWhereTheyShould)
{
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF}, green{0, 0xC000, 0};
    Painter docPaint{red, false}, floatPaint{blue, true}, drawerPaint{green, false};
    WindowRef doc = Open(kDocumentWindowClass, Rect{100, 100, 400, 500}, &docPaint);
    WindowRef floater = Open(kFloatingWindowClass, Rect{150, 700, 250, 900}, &floatPaint);
    WindowRef drawer = Open(kDrawerWindowClass, Rect{0, 0, 200, 120}, &drawerPaint);
    ShowWindow(doc);
    ShowWindow(floater);
    SetDrawerParent(drawer, doc);
    OpenDrawer(drawer, kWindowEdgeRight, false);
    input::RunUntilIdle();
    EXPECT_EQ(docPaint.draws, 1);
    EXPECT_EQ(floatPaint.draws, 1);
    EXPECT_EQ(drawerPaint.draws, 1);

    EXPECT_TRUE(Near(input::ScreenPixel(Pt(300, 250)), red));
    EXPECT_TRUE(Near(input::ScreenPixel(Pt(800, 200)), blue));
    Rect d;
    GetWindowBounds(drawer, kWindowContentRgn, &d);
    EXPECT_TRUE(Near(input::ScreenPixel(Pt(d.left + 20, d.top + 20)), green));
    // The Quartz line lies at the bottom of the floating window's content.
    EXPECT_TRUE(Near(input::ScreenPixel(Pt(800, 250 - 6)), RGBColor{0, 0, 0}));
    // QuickDraw text left ink near the pen.
    int inked = 0;
    for (int v = 118; v < 132; ++v)
        for (int h = 110; h < 150; ++h)
            inked += input::ScreenPixel(Pt(h, v)).r < 100;
    EXPECT_GT(inked, 10);

    // Move the document by its title bar: the drawer follows, the old place shows the desktop.
    input::Drag(Pt(300, 90), Pt(250, 190));
    // Grow the floating window by its grow box.
    Rect f;
    GetWindowBounds(floater, kWindowContentRgn, &f);
    input::Drag(Pt(f.right - 3, f.bottom - 3), Pt(f.right + 97, f.bottom + 47));
    input::RunUntilIdle();
    EXPECT_EQ(floatPaint.draws, 2); // a resized window is redrawn
    EXPECT_TRUE(Near(input::ScreenPixel(Pt(300 - 50 + 20, 250 + 100)), red));
    EXPECT_FALSE(Near(input::ScreenPixel(Pt(110, 110)), red));
    EXPECT_TRUE(Near(input::ScreenPixel(Pt(980, 280)), blue));
    GetWindowBounds(drawer, kWindowContentRgn, &d);
    EXPECT_EQ(d.left, 500 - 50 + 1 + 1);
    EXPECT_TRUE(Near(input::ScreenPixel(Pt(d.left + 20, d.top + 20)), green));
    // The menu bar strip covers the top of the screen.
    EXPECT_EQ(input::ScreenPixel(Pt(700, 5)).r, input::ScreenPixel(Pt(20, 5)).r);

    std::string path = ::testing::TempDir() + "display_screen.png";
    ASSERT_TRUE(input::SaveScreenPNG(path));
    std::string windowPath = ::testing::TempDir() + "display_document.png";
    ASSERT_TRUE(input::SaveWindowPNG(doc, windowPath));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char signature[4] = {};
    EXPECT_EQ(std::fread(signature, 1, 4, file), 4u);
    std::fclose(file);
    EXPECT_EQ(signature[1], 'P');
    std::remove(path.c_str());
    std::remove(windowPath.c_str());
}

// The live window is composited again only when the screen's digest (or the ports' pixel count) moved,
// so each thing a person would see change must move it, and what changes nothing on the screen must
// leave it alone. Each step starts from the state the one before it left.
TEST_F(DisplayTest, EverythingShownChangesTheScreensDigestAndNothingElseDoes)
{
    using platform::toolbox::ScreenSignature;
    WindowRef a = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
    WindowRef b = Make(kDocumentWindowClass, Rect{150, 450, 350, 750});
    MenuRef menu = NewMenu(201, (const unsigned char*)"\x04" "File");
    InsertMenu(menu, 0);
    DrawMenuBar();
    Drain();
    const RGBColor green{0, 0xFFFF, 0};
    const struct
    {
        const char* what;
        std::function<void()> act;
        bool shown;
    } steps[] = {
        {"nothing", [] {}, false},
        {"queries of the windows, the port and the mouse",
         [&]
         {
             GrafPtr saved;
             GetPort(&saved);
             SetPort(GetWindowPort(a));
             Point where;
             GetMouse(&where);
             Rect r;
             GetWindowBounds(b, kWindowContentRgn, &r);
             (void)FrontWindow();
             SetPort(saved);
         },
         false},
        {"QuickDraw painting into a window",
         [&]
         {
             SetPort(GetWindowPort(a));
             RGBForeColor(&green);
             Rect r{0, 0, 20, 20};
             PaintRect(&r);
         },
         true},
        {"Quartz painting into a window",
         [&]
         {
             CGContextRef c;
             QDBeginCGContext(GetWindowPort(b), &c);
             CGContextSetRGBFillColor(c, 0, 0, 1, 1);
             CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
             QDEndCGContext(GetWindowPort(b), &c);
         },
         true},
        {"a window moved", [&] { MoveWindow(a, 120, 110, false); }, true},
        {"a window resized", [&] { SizeWindow(b, 320, 220, false); }, true},
        {"a window retitled", [&] { SetWTitle(a, (const unsigned char*)"\x05" "Other"); }, true},
        {"the other window brought to the front", [&] { SelectWindow(a); }, true},
        {"a window made translucent", [&] { SetWindowAlpha(b, 0.5f); }, true},
        {"a window hidden", [&] { HideWindow(b); }, true},
        {"a window shown again", [&] { ShowWindow(b); }, true},
        {"a menu title highlighted", [&] { HiliteMenu(201); }, true},
        {"the highlight taken off", [&] { HiliteMenu(0); }, true},
        {"a menu disabled", [&] { DisableMenuItem(menu, 0); }, true},
        {"a menu added to the bar", [&] { InsertMenu(NewMenu(202, (const unsigned char*)"\x04" "Edit"), 0); }, true},
    };
    for (const auto& step : steps)
    {
        const uint64_t before = ScreenSignature();
        step.act();
        const uint64_t after = ScreenSignature();
        EXPECT_EQ(before != after, step.shown) << step.what;
    }
}

// A narrow dialog without window boxes shows its whole title: the audio driver's 244-pixel dialog
// showed "CoreAudio Playback" cut to "CoreAu…yback" when every title kept clear of three boxes on
// each side. The title's ink spans the full title's measured width; a document window of the same
// width, with its three boxes, still cuts it short of them.
TEST_F(DisplayTest, ATitleKeepsClearOnlyOfTheBoxesTheWindowHas)
{
    const char* const title = "CoreAudio Playback";
    const double full = platform::graphics::MeasureText(title, {"Lucida Grande", 13.0, normal}).width;
    struct Case
    {
        WindowClass cls;
        WindowAttributes attributes;
        bool whole;
        int from; // where the bar's boxes end (at 8 + 2 x 20 + 12 pixels for three)
    } cases[] = {{kMovableModalWindowClass, kWindowStandardHandlerAttribute, true, 2},
                 {kDocumentWindowClass, kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute,
                  false, 62}};
    for (const Case& c : cases)
    {
        Rect r{200, 300, 490, 544}; // 244 wide
        WindowRef w = nullptr;
        ASSERT_EQ(CreateNewWindow(c.cls, c.attributes, &r, &w), noErr);
        CFStringRef t = CFSTR("CoreAudio Playback");
        SetWindowTitleWithCFString(w, t);
        ShowWindow(w);
        input::RunUntilIdle();
        // The title's ink: the darker pixels of the bar between the boxes' end and the right edge.
        int first = 10000, last = -1;
        cairo_surface_t* screen = platform::toolbox::CompositeScreen();
        cairo_surface_flush(screen);
        for (int v = r.top - 20; v < r.top - 3; ++v)
            for (int h = r.left + c.from; h < r.right - 2; ++h)
                if (platform::graphics::ReadPixel(screen, h, v).r < 170)
                {
                    first = std::min(first, h);
                    last = std::max(last, h);
                }
        ASSERT_GE(last, first) << "no title drawn";
        const int span = last - first + 1;
        if (c.whole)
            EXPECT_GE(span, int(full) - 3) << "the title is cut";
        else
            EXPECT_LT(span, int(full) - 3) << "the title runs over the boxes";
        DisposeWindow(w);
    }
}

TEST_F(DisplayTest, CursorsFollowTheProgram)
{
    InitCursor();
    EXPECT_EQ(input::CurrentCursor().id, int(kThemeArrowCursor));
    CursHandle watch = GetCursor(watchCursor);
    ASSERT_NE(watch, nullptr);
    SetCursor(*watch);
    EXPECT_EQ(input::CurrentCursor().id, watchCursor);
    EXPECT_FALSE(input::CurrentCursor().themeCursor);
    SetAnimatedThemeCursor(kThemeWatchCursor, 3);
    EXPECT_TRUE(input::CurrentCursor().themeCursor);
    EXPECT_EQ(GetCursor(999), nullptr); // no resource loader, no such cursor
    HideCursor();
    EXPECT_FALSE(input::CurrentCursor().visible);
    ShowCursor();
    EXPECT_TRUE(input::CurrentCursor().visible);
}

// Cursor resources in a real resource file, read through the Resource Manager.
class CursorResources : public TempFolder
{
};

TEST_F(CursorResources, GetCursorReadsCURSResources)
{
    FSSpec spec = Spec("Zeph Resources");
    FSpCreateResFile(&spec, 0, 0, 0);
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // Sixteen rows of image, sixteen of mask, the hot spot at (v 3, h 5).
    std::vector<uint8_t> curs(68, 0);
    curs[0] = 0x80;  // image row 0: the top-left pixel
    curs[32] = 0xC0; // mask row 0: the two top-left pixels
    curs[65] = 3;
    curs[67] = 5;
    Handle h = NewHandle(Size(curs.size()));
    std::memcpy(*h, curs.data(), curs.size());
    AddResource(h, platform::FourCC("CURS"), 300, nullptr);
    Handle shortOne = NewHandle(10);
    std::memset(*shortOne, 0, 10);
    AddResource(shortOne, platform::FourCC("CURS"), 301, nullptr);
    ASSERT_EQ(ResError(), noErr);

    CursHandle c = GetCursor(300);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*c)->data[0], 0x8000);
    EXPECT_EQ((*c)->mask[0], 0xC000);
    EXPECT_EQ((*c)->hotSpot.v, 3);
    EXPECT_EQ((*c)->hotSpot.h, 5);
    EXPECT_EQ(GetCursor(300), c); // loaded once
    SetCursor(*c);
    EXPECT_EQ(platform::toolbox::test::CurrentCursor().id, 300);
    EXPECT_EQ(GetCursor(301), nullptr); // too short to be a cursor
    CloseResFile(ref);
}

} // namespace
