// The toolbar widget on the headless screen, with the tool bar images beside the test: grouping
// and spacers, the button grid, clicks with their callbacks, disabled buttons, size snapping, help
// delays and name cutting.
#include "dialog_fixture.h"
#include "editor/common/rur_newtoolbar.h"
#include "platform/toolbox/MacHelp.h"
#include "platform/toolbox/Menus.h"

#include <cstring>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

struct Call
{
    OSType command;
    long refCon;
    int16_t state;
};
std::vector<Call> sCalls;

void Record(OSType command, long refCon, KTBToolbar*, int16_t state)
{
    sCalls.push_back({command, refCon, state});
}

} // namespace

class ToolbarTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        sCalls.clear();
        MakeWindow(400, 200);
    }
    void TearDown() override
    {
        KTB_DisposeToolbar(mToolbar);
        if (mWindow)
            DisposeWindow(mWindow);
        DialogFixture::TearDown();
    }
    void MakeWindow(int16_t width, int16_t height)
    {
        const Rect content{100, 100, int16_t(100 + height), int16_t(100 + width)};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &mWindow),
                  noErr);
        ShowWindow(mWindow);
    }
    KTBToolbar* New(int16_t alignment = 0, Boolean halfSpacers = false, float scale = 1.0f)
    {
        mToolbar =
            KTB_NewToolbar(mWindow, Point{0, 0}, false, halfSpacers, false, alignment, scale, Record, 77);
        return mToolbar;
    }
    // The centre of a button on the screen.
    Point Centre(int16_t index)
    {
        float x = 0, y = 0, w = 0, h = 0;
        EXPECT_TRUE(TB_GetButtonLocation(mToolbar, index, &x, &y, &w, &h));
        return Point{int16_t(100 + int(y + h / 2)), int16_t(100 + int(x + w / 2))};
    }
    WindowRef mWindow = nullptr;
    KTBToolbar* mToolbar = nullptr;
};

// Buttons of groups A, A, B: a spacer of group B comes before the third; a missing image refuses
// the button; buttons lie in a grid of whole columns, a spacer half a button wide with half spacers.
TEST_F(ToolbarTest, GroupsAddSpacersAndButtonsFillTheGrid)
{
    New(0, true);
    const int32_t A = 65, B = 66;
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Pencil Tool", platform::FourCC("PNCL"), A, "Pencil"), 0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Hand Tool", platform::FourCC("HAND"), A, nullptr), 0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Arrow Tool...", platform::FourCC("ARRW"), B, nullptr), 0);
    EXPECT_EQ(KTB_AddItemToToolbar(mToolbar, "No Such Button", platform::FourCC("NONE"), B, nullptr),
              kKTBImageMissing);
    EXPECT_EQ(KTB_AddItemToToolbar(nullptr, "Hand Tool", platform::FourCC("HAND"), A, nullptr), -1);
    ASSERT_EQ(mToolbar->tbItemCount, 4);
    const auto* items = reinterpret_cast<const KTBToolbarItem*>(*mToolbar->tbItems);
    EXPECT_EQ(items[2].itemCommand, kKTBSpacer);
    EXPECT_EQ(items[2].itemGroup, B);
    EXPECT_EQ(mToolbar->tbItemWidth, 40);
    EXPECT_EQ(mToolbar->tbItemHeight, 40);
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_FALSE(TB_GetButtonLocation(mToolbar, 2, &x, &y, &w, &h));
    ASSERT_TRUE(TB_GetButtonLocation(mToolbar, 3, &x, &y, &w, &h));
    // Slot 3 of 40-pixel columns starts at 120; one spacer before it moves it half a button left.
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(h, 40.0f);
}

// A window narrower than one button still lays its buttons out: one column, one button a row.
TEST_F(ToolbarTest, AToolbarNarrowerThanOneButtonHasOneColumn)
{
    DisposeWindow(mWindow);
    MakeWindow(10, 200);
    New(0);
    for (OSType c : {platform::FourCC("PNCL"), platform::FourCC("HAND"), platform::FourCC("ARRW")})
        ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Hand Tool", c, 0, nullptr), 0);
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(TB_GetButtonLocation(mToolbar, 2, &x, &y, &w, &h));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 80.0f);
    KTB_ToolbarRefresh(mToolbar);
    EXPECT_FALSE(KTB_ToolbarIdle(mToolbar, false, Point{5, 5}));
}

// Right alignment from the top (the document tool bar) and on a line from the bottom (the drawer's).
TEST_F(ToolbarTest, AlignedButtonsCountFromTheRight)
{
    mToolbar = KTB_NewToolbar(mWindow, Point{0, 17}, false, false, false, 1, 0.4f, Record, 0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Pencil Tool", platform::FourCC("PNCL"), 0, nullptr), 0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Magnify Tool", platform::FourCC("ZOOM"), 0, nullptr), 0);
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(TB_GetButtonLocation(mToolbar, 1, &x, &y, &w, &h));
    // 0.4 x 40 = 16-pixel buttons: (400 - 17) - 16 - 16.
    EXPECT_EQ(x, 351.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(w, 16.0f);
    KTB_DisposeToolbar(mToolbar);
    mToolbar = KTB_NewToolbar(mWindow, Point{120, 0}, false, false, false, 2, 1.0f, Record, 0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "History", platform::FourCC("HIST"), 0, nullptr), 0);
    ASSERT_TRUE(TB_GetButtonLocation(mToolbar, 0, &x, &y, &w, &h));
    EXPECT_EQ(x, 360.0f);
    EXPECT_EQ(y, 80.0f);
}

// A click on an off button ends with it on and one callback with 4; a second click switches it
// off (state 2) with one callback with 2; a disabled button neither changes nor calls back.
TEST_F(ToolbarTest, ClicksToggleButtonsAndCallBack)
{
    New(0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Hand Tool", platform::FourCC("HAND"), 0, nullptr), 0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Arrow Tool", platform::FourCC("ARRW"), 0, nullptr), 0);
    KTB_ToolbarRefresh(mToolbar);
    test::Click(Centre(0));
    test::RunUntilIdle();
    ASSERT_EQ(sCalls.size(), 1u);
    EXPECT_EQ(sCalls[0].command, OSType(platform::FourCC("HAND")));
    EXPECT_EQ(sCalls[0].refCon, 77);
    EXPECT_EQ(sCalls[0].state, kKTBOn);
    EXPECT_EQ(KTB_GetToolbarItemState(mToolbar, platform::FourCC("HAND")), kKTBOn);
    // The "on" image's face is drawn in the window.
    const auto p = test::ScreenPixel(Point{int16_t(Centre(0).v + 16), int16_t(Centre(0).h + 16)});
    EXPECT_NEAR(p.b, 220, 30);
    test::Click(Centre(0));
    test::RunUntilIdle();
    ASSERT_EQ(sCalls.size(), 2u);
    EXPECT_EQ(sCalls[1].state, kKTBHover);
    KTB_SetToolbarItemState(mToolbar, platform::FourCC("ARRW"), kKTBDisabled, false);
    EXPECT_FALSE(KTB_ToolbarIdle(mToolbar, true, Point{20, 60}));
    test::Click(Centre(1));
    test::RunUntilIdle();
    EXPECT_EQ(sCalls.size(), 2u);
    EXPECT_EQ(KTB_GetToolbarItemState(mToolbar, platform::FourCC("ARRW")), kKTBDisabled);
    // Setting a state with notification calls back as a click would; without, silently.
    KTB_SetToolbarItemState(mToolbar, platform::FourCC("ARRW"), kKTBOn, true);
    EXPECT_EQ(sCalls.size(), 3u);
    KTB_SetToolbarItemState(mToolbar, platform::FourCC("HAND"), kKTBOn, false);
    EXPECT_EQ(sCalls.size(), 3u);
    EXPECT_EQ(KTB_GetToolbarItemState(mToolbar, platform::FourCC("NONE")), -2);
}

// A press let go away from its button is taken back: no call, the state it had; let go on the
// button, it acts.
TEST_F(ToolbarTest, APressLetGoAwayFromItsButtonDoesNothing)
{
    New(0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Hand Tool", platform::FourCC("HAND"), 0, nullptr), 0);
    KTB_ToolbarRefresh(mToolbar);
    const Point away{int16_t(Centre(0).v + 80), int16_t(Centre(0).h + 200)};
    test::Drag(Centre(0), away);
    test::RunUntilIdle();
    EXPECT_TRUE(sCalls.empty());
    EXPECT_NE(KTB_GetToolbarItemState(mToolbar, platform::FourCC("HAND")), kKTBOn);
    test::Drag(Centre(0), Point{int16_t(Centre(0).v + 2), int16_t(Centre(0).h + 2)});
    test::RunUntilIdle();
    ASSERT_EQ(sCalls.size(), 1u);
    EXPECT_EQ(sCalls[0].state, kKTBOn);
}

// Size snapping, help-tag delays and cut names, as the worked examples give them.
TEST_F(ToolbarTest, SnappingDelaysAndNames)
{
    New(0, false, 0.8f);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Hand Tool", platform::FourCC("HAND"), 0, nullptr), 0);
    Rect bounds{0, 0, 70, 100}; // 32 x 32 buttons at 0.8
    TB_SnapBoundsRectToToolbarSizes(mToolbar, &bounds);
    EXPECT_EQ(bounds.right, 3 * 32 + 18);
    EXPECT_EQ(bounds.bottom, 2 * 32 + 1);
    bounds = Rect{0, 0, 10, 10};
    TB_SnapBoundsRectToToolbarSizes(mToolbar, &bounds);
    EXPECT_EQ(bounds.right, 32 + 18);
    EXPECT_EQ(bounds.bottom, 32 + 1);

    EXPECT_EQ(TB_HelpDelaySeconds(noErr, 1500), 1.0);
    EXPECT_EQ(TB_HelpDelaySeconds(noErr, 500), 0.0);
    EXPECT_EQ(TB_HelpDelaySeconds(paramErr, 0), 2.0);

    const std::pair<const char*, const char*> names[] = {{"Fade In...", "Fade In"},
                                                         {"1.5x Speed", "1"},
                                                         {"ab.", "ab"},
                                                         {"a.", "a."},
                                                         {"Normalize...", "Normalize"}};
    for (const auto& [in, out] : names)
    {
        char text[64];
        std::strcpy(text, in);
        RemoveDotDotDot(text);
        EXPECT_STREQ(text, out) << in;
    }
}

// A press on a button with a menu ends its help tag, also one still waiting for its delay when the
// press came: the tag would show just below the button, where the menu pops. A second and a half
// later, while the menu is up, no tag's yellow (red and green 255, blue 199) shows below the button.
TEST_F(ToolbarTest, APressedMenuButtonShowsNoHelpTagOverItsMenu)
{
    New(0);
    ASSERT_EQ(KTB_AddItemToToolbar(mToolbar, "Hand Tool", platform::FourCC("HAND"), 0, "Grab and move"), 0);
    MenuRef menu = NewMenu(4001, reinterpret_cast<const unsigned char*>("\x07"
                                                                        "Presets"));
    AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x0C"
                                                            "First Preset"));
    AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x0D"
                                                            "Second Preset"));
    InsertMenu(menu, hierMenu);
    KTB_ToolbarItemAttachMenu(mToolbar, platform::FourCC("HAND"), menu);
    KTB_ToolbarRefresh(mToolbar);
    ASSERT_EQ(HMSetTagDelay(1500), noErr); // the toolbar waits 1 s
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(TB_GetButtonLocation(mToolbar, 0, &x, &y, &w, &h));
    static Point sBelow;
    static platform::graphics::Pixel sSeen;
    // The tag is centred under the button and wider than it: its left end, left of the menu.
    sBelow = Point{int16_t(100 + int(y + h) + 8), int16_t(100 + int(x) - 15)};
    sSeen = {};
    test::MouseMove(Centre(0));
    test::RunUntilIdle(0.2);
    EventLoopTimerRef probe = nullptr;
    InstallEventLoopTimer(
        GetMainEventLoop(), 1.5, 0,
        [](EventLoopTimerRef, void*)
        {
            sSeen = test::ScreenPixel(sBelow);
            test::MouseUp(Point{int16_t(sBelow.v + 200), int16_t(sBelow.h + 300)});
        },
        nullptr, &probe);
    test::MouseDown(Centre(0));
    test::RunUntilIdle(3.0);
    EXPECT_FALSE(sSeen.r == 255 && sSeen.g == 255 && std::abs(int(sSeen.b) - 199) <= 2)
        << int(sSeen.r) << " " << int(sSeen.g) << " " << int(sSeen.b);
    EXPECT_GT(int(sSeen.r) + int(sSeen.g) + int(sSeen.b), 0) << "the probe ran";
    DeleteMenu(4001);
    DisposeMenu(menu);
}
