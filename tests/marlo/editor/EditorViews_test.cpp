// The bitmap pop-up menu, the filter-shape menu, the logo and version view and the editor background,
// in a headless window whose pixels are read back, with the window's timers for the logo. On this
// drawing layer a one-pixel line along y = k (or x = k) covers pixel row (column) k - 1.

#include "tests/marlo/editor/editor_views_test_support.h"

#include "marlo/editor/MarloFilterMenu.h"
#include "marlo/editor/ZFreqPopupMenu.h"
#include "marlo/editor/ZPluginBackground.h"
#include "marlo/editor/ZPluginLogoView.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/drawing/ZGraphicRegion.h"

using namespace orvel;
using namespace marlo_editor_test;

namespace
{

std::string Frame(int left, int top, int width, int height)
{
    return "<rect name=\"bounds\" left=\"" + std::to_string(left) + "\" top=\"" + std::to_string(top) +
           "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>";
}

std::string Describe(platform::graphics::Pixel p)
{
    return std::to_string(p.r) + " " + std::to_string(p.g) + " " + std::to_string(p.b);
}

class EditorViews : public EditorWindow
{
};

// Each pop-up is 40 x 20 on a row of its own; the faces are 20 x 10 and drawn at the view's corner.
TEST_F(EditorViews, TheBitmapPopupShowsItsLastEnabledPictureOnly)
{
    AddBand(0, 1000, 0, 2, 1);
    struct Case
    {
        const char* what;
        std::string bitmaps;
        int r, g, b;
    } cases[] = {
        {"enabled", "<bitmap type=\"enabled\" id=\"FaceRed20x10.png\"/>", 255, 0, 0},
        {"the second enabled", "<bitmap type=\"enabled\" id=\"FaceRed20x10.png\"/><bitmap type=\"enabled\" id=\"FaceBlue20x10.png\"/>", 0, 0, 255},
        {"disabled only", "<bitmap type=\"disabled\" id=\"FaceRed20x10.png\"/>", 255, 255, 255},
        {"other case and types", "<bitmap type=\"Enabled\" id=\"FaceRed20x10.png\"/><bitmap type=\"pressed\" id=\"FaceBlue20x10.png\"/>", 255, 255, 255},
        {"menubitmap is not drawn", "<bitmap type=\"enabled\" id=\"FaceBlue20x10.png\"/>", 0, 0, 255},
    };
    std::string views;
    int row = 0;
    for (const Case& c : cases)
    {
        const std::string extra = row == 4 ? " menubitmap=\"Yellow40.png\"" : "";
        views += "<view class=\"ZFreqPopupMenuClass\" name=\"menu" + std::to_string(row) + "\"" + extra + ">" +
                 Frame(10, 10 + 30 * row, 40, 20) + "<element target=\"filter type 0\"/>" + c.bitmaps + "</view>";
        row++;
    }
    Open(views);
    row = 0;
    for (const Case& c : cases)
    {
        const int top = 10 + 30 * row;
        EXPECT_TRUE(Is(Pixel(15, top + 5), c.r, c.g, c.b)) << c.what << ": " << Describe(Pixel(15, top + 5));
        EXPECT_TRUE(Is(Pixel(40, top + 15), 255, 255, 255)) << c.what << " beyond the face: " << Describe(Pixel(40, top + 15));
        row++;
    }
    auto* menu = View<ZFreqPopupMenu>("menu0");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Text(menu->classNameString()), "ZFreqPopupMenuClass");
    EXPECT_FALSE(menu->DisabledFace());
    ASSERT_NE(View<ZFreqPopupMenu>("menu2"), nullptr);
    EXPECT_EQ(View<ZFreqPopupMenu>("menu2")->DisabledFace()->Width(), 20);
    EXPECT_EQ(Thrown([&] { menu->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
}

// Shape menus 60 x 20 with the string rectangle at (6, 4): the value's 27 x 10 tile covers view
// columns 6 to 32 and rows 4 to 13; the metal face shows around it.
TEST_F(EditorViews, TheFilterShapeMenuShowsTheTileOfTheCurrentValue)
{
    Band band = AddBand(0, 1000, 0, 2, 3);
    const std::string inside = "<rect name=\"stringrect\" left=\"6\" top=\"4\" width=\"40\" height=\"12\"/>"
                               "<bitmap type=\"filtershapes\" id=\"FaceRed20x10.png\"/>"
                               "<bitmap type=\"filtershapes\" id=\"Shapes162x10.png\"/>";
    Open("<view class=\"MarloFilterMenuClass\" name=\"shape\">" + Frame(10, 10, 60, 20) +
         "<element target=\"filter type 0\"/>" + inside + "</view>"
         "<view class=\"MarloFilterMenuClass\" name=\"unbound\">" + Frame(10, 50, 60, 20) + inside + "</view>");
    auto tile = [&](int top) { return Pixel(10 + 6 + 13, top + 4 + 5); };
    // Value 3, "highshelf": strip columns 81 to 107, yellow.
    EXPECT_TRUE(Is(tile(10), 255, 255, 0)) << Describe(tile(10));
    EXPECT_TRUE(Is(Pixel(16, 14), 255, 255, 0)) << Describe(Pixel(16, 14));
    EXPECT_TRUE(Is(Pixel(42, 23), 255, 255, 0)) << Describe(Pixel(42, 23));
    EXPECT_FALSE(Is(Pixel(43, 19), 255, 255, 0)) << "past the tile: " << Describe(Pixel(43, 19));
    // The metal face is grey, not the backdrop.
    const auto face = Pixel(12, 26);
    EXPECT_FALSE(Is(face, 255, 255, 255)) << Describe(face);
    EXPECT_EQ(face.r, face.b) << Describe(face);
    // Without a target only the face shows.
    const auto bare = tile(50);
    EXPECT_EQ(bare.r, bare.b) << Describe(bare);
    EXPECT_EQ(bare.r, bare.g) << Describe(bare);

    // A new value (picked, or set by the host) shows at the repaint that its notice brings.
    band.type->SetDiscrete(5, false, app.get());
    Settle();
    EXPECT_TRUE(Is(tile(10), 0, 255, 255)) << Describe(tile(10));
    band.type->SetDiscrete(0, false, app.get());
    Settle();
    EXPECT_TRUE(Is(tile(10), 255, 0, 0)) << Describe(tile(10));

    auto* shape = View<MarloFilterMenu>("shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Text(shape->classNameString()), "ZMetalPopupMenuClass");
    EXPECT_EQ(shape->Strip()->Width(), 162);
    EXPECT_EQ(Thrown([&] { shape->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { shape->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

TEST_F(EditorViews, TheLogoViewBuildsItsVersionTextFromTheFirstVersionChild)
{
    struct Case
    {
        std::string children, text;
    } cases[] = {
        {"<version major=\"2\" minor=\"0\" sub=\"1\" build=\"345\"/>", "V 2.0.1.345"},
        {"<version major=\"2\"/>", "V 2.Y.Z.bbbb"},
        {"<version/>", "V X.Y.Z.bbbb"},
        {"", "V X.Y.Z.bbb"},
        {"<label text=\"Hidden\" align=\"right\"/><version major=\"1\"/><version major=\"9\"/>", "V 1.Y.Z.bbbb"},
    };
    for (const Case& c : cases)
    {
        ZPluginLogoView logo(ReadXML("<view class=\"ZPluginLogoViewClass\" name=\"logo\">" + Frame(0, 0, 40, 20) +
                                     c.children + "</view>"),
                             app.get());
        EXPECT_EQ(Text(logo.String()), c.text);
        EXPECT_TRUE(logo.Font()->Bold());
        EXPECT_FALSE(logo.VersionShown());
    }
}

// The logo is the green background picture; the version text is drawn at the top left, so the bottom
// right corner of the view shows the logo or, while the text shows, the white backdrop.
TEST_F(EditorViews, AClickSwapsLogoAndVersionAndTheOwnTimerBringsTheLogoBack)
{
    Open("<view class=\"ZPluginLogoViewClass\" name=\"logo\">" + Frame(20, 20, 40, 20) +
         "<bgbitmap resource=\"Logo40x20.png\"/><version major=\"2\" minor=\"0\" sub=\"1\" build=\"345\"/></view>");
    auto* logo = View<ZPluginLogoView>("logo");
    ASSERT_NE(logo, nullptr);
    const long timers = window->NumTimers();
    EXPECT_TRUE(Is(Pixel(57, 37), 0, 200, 0)) << Describe(Pixel(57, 37));

    ClickAt(30, 30);
    EXPECT_TRUE(logo->VersionShown());
    EXPECT_FALSE(logo->IsDrawBackground());
    EXPECT_EQ(window->NumTimers(), timers + 1);
    EXPECT_TRUE(Is(Pixel(57, 37), 255, 255, 255)) << Describe(Pixel(57, 37));
    const unsigned long first = logo->PendingTimer();
    ASSERT_NE(first, kNoViewTimer);

    // Another timer's tick is not the view's.
    EXPECT_FALSE(logo->Timer(first + 1));
    EXPECT_TRUE(logo->VersionShown());

    // A second click brings the logo back at once and restarts the wait with a new timer.
    ClickAt(30, 30);
    EXPECT_FALSE(logo->VersionShown());
    EXPECT_EQ(window->NumTimers(), timers + 1);
    EXPECT_TRUE(Is(Pixel(57, 37), 0, 200, 0)) << Describe(Pixel(57, 37));

    // A third shows the text again; its timer's tick brings the logo back and the timer goes.
    ClickAt(30, 30);
    ASSERT_TRUE(logo->VersionShown());
    EXPECT_TRUE(logo->Timer(logo->PendingTimer()));
    EXPECT_FALSE(logo->VersionShown());
    EXPECT_EQ(logo->PendingTimer(), kNoViewTimer);
    EXPECT_EQ(window->NumTimers(), timers);
    Settle();
    EXPECT_TRUE(Is(Pixel(57, 37), 0, 200, 0)) << Describe(Pixel(57, 37));

    // Destroyed while the text shows: its timer leaves the window with it.
    ClickAt(30, 30);
    EXPECT_EQ(window->NumTimers(), timers + 1);
    ASSERT_NO_FATAL_FAILURE(Destroy("logo"));
    EXPECT_EQ(window->NumTimers(), timers);
}

// A background over the whole window in grey 200 with the title frame left 0, top 30, width 250: the
// 2-pixel black rule along y = 30, the grey-22 rule along y = 32, the lip from y = 33 to 39 filled
// with the title ramp (at x = 100, t = 0.4: 88 + 0.8 * (162 - 88) = 147), narrowing to x = 22 .. 228
// at its lower edge, and the bevel lines along the top and left edges.
TEST_F(EditorViews, TheBackgroundLaysItsBevelRulesAndLipOverTheViewBackground)
{
    Open("<view class=\"ZPluginBackgroundClass\" name=\"background\">" + Frame(0, 0, 300, 200) +
         "<bgcolor red=\"200\" green=\"200\" blue=\"200\"/>"
         "<rect name=\"titleframe\" left=\"5\" top=\"3\" width=\"9\" height=\"9\"/>"
         "<rect name=\"titleframe\" left=\"0\" top=\"30\" width=\"250\" height=\"10\"/></view>");
    auto* background = View<ZPluginBackground>("background");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->TitleFrame(), ZRect(0, 30, 250, 10));
    EXPECT_EQ(background->OpaqueRegion().Bounds(), ZRect(0, 0, 300, 200));
    EXPECT_EQ(Text(background->classNameString()), "ZPluginBackgroundClass");

    auto grey = [&](int x, int y) { return int(Pixel(x, y).r); };
    EXPECT_EQ(grey(100, 28), 200) << "above the black rule";
    EXPECT_EQ(grey(100, 29), 0) << "black rule";
    EXPECT_EQ(grey(100, 30), 0) << "black rule";
    EXPECT_EQ(grey(100, 31), 22) << "second rule";
    EXPECT_NEAR(grey(100, 33), 147, 3) << "lip";
    EXPECT_NEAR(grey(100, 38), 147, 3) << "lip";
    // Near the frame's end, t = 225 / 250 = 0.9: 162 - 0.8 * (162 - 73) = 91.
    EXPECT_NEAR(grey(225, 38), 91, 3) << "lip";
    EXPECT_EQ(grey(100, 45), 200) << "below the lip";
    EXPECT_EQ(grey(270, 29), 200) << "right of the title frame";
    EXPECT_EQ(grey(3, 38), 200) << "beside the lip's lower edge";
    EXPECT_EQ(grey(100, 0), 85) << "top bevel";
    EXPECT_EQ(grey(100, 1), 61) << "top bevel";
    EXPECT_EQ(grey(0, 100), 61) << "left bevel";
    EXPECT_EQ(grey(1, 100), 47) << "left bevel";
    EXPECT_EQ(grey(150, 100), 200) << "the view's own background";
}

} // namespace
