// The Audio Units through the shell: the start-up scan fills each insert slot's Audio Unit menu
// (Plug-ins > Insert n > Audio Unit, menus 173 to 177) with a submenu per maker once the platform's
// scan has ended; a unit chosen there fills its slot and carries the slot's check mark; the slot
// menu's Bypass toggles and checks; the Window menu's item for the slot names the unit and builds its
// window again after it was closed; File > Close closes the unit's window in front; "None" empties the
// slot. The plug-in path holds only the test bundle (Zeph Test: Tail, Velocity).

#include "editor/documents/rur_sm.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/shell/rur_menus.h"
#include "shell_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace
{

const bool sPluginPath = (setenv("LV2_PATH", ZEPH_TEST_LV2, 1), true);

class AUMenus : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(RUR_InitVSTPlugs());
        mOptions.folders = {mPath + "/no-vst"};
        mOptions.probe = "/bin/false";
        mOptions.cacheFile = mPath + "/cache/vst-scan.txt";
        gSoundOutputDevice = kOutputDeviceDriver;
    }
    void TearDown() override
    {
        RUR_QuitVST();
        ShellFixture::TearDown();
    }
    static std::vector<std::string> Items(MenuRef m)
    {
        std::vector<std::string> items;
        for (uint16_t k = 1; m && k <= CountMenuItems(m); ++k)
        {
            Str255 t;
            GetMenuItemText(m, k, t);
            items.emplace_back(reinterpret_cast<const char*>(t + 1), t[0]);
        }
        return items;
    }
    static bool Checked(MenuRef m, uint16_t item)
    {
        CharParameter mark = 0;
        GetItemMark(m, item, &mark);
        return mark != 0;
    }
    VSTScanOptions mOptions;
};

} // namespace

TEST_F(AUMenus, AUnitChosenFromItsMakersSubmenuFillsTheSlotAndTheWindowMenuBringsItsWindowBack)
{
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    // Insert 2's Audio Unit menu: the fixed items (menu texts are Mac Roman: the ellipsis is 0xC9),
    // then the one maker.
    MenuRef menu = RUR_Menu(174);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(menu), (std::vector<std::string>{"None", "", "Bypass", "", "Load Preset\xC9",
                                                     "Save Preset\xC9", "", "Zeph Test"}));
    MenuID sub = 0;
    ASSERT_EQ(GetMenuItemHierarchicalID(menu, 8, &sub), noErr);
    ASSERT_EQ(Items(GetMenuHandle(sub)), (std::vector<std::string>{"Tail", "Velocity"}));

    DoCommand((uint32_t(sub) << 16) | 1);
    ASSERT_EQ(gAUWin[1].active.load(), 1);
    EXPECT_TRUE(Checked(GetMenuHandle(sub), 1));
    EXPECT_FALSE(Checked(menu, 1));
    MaintainMenus();
    MenuRef window = RUR_Menu(kWindowMenuID);
    EXPECT_EQ(Items(window)[14], "Zeph Test: Tail");
    EXPECT_TRUE(IsMenuItemEnabled(window, 15));
    EXPECT_TRUE(IsMenuItemEnabled(RUR_Menu(169), 3)); // Insert 2 > Audio Unit

    // Bypass from the slot menu: checked while bypassed.
    DoCommand((174u << 16) | 3);
    EXPECT_EQ(gAUWin[1].bypass.load(), 1);
    EXPECT_TRUE(Checked(menu, 3));
    DoCommand((174u << 16) | 3);
    EXPECT_EQ(gAUWin[1].bypass.load(), 0);
    EXPECT_FALSE(Checked(menu, 3));

    // The window closed (its close box), the unit stays; the Window menu builds the window again.
    APM_SetupAUWindow(1, true);
    EXPECT_EQ(gAUWin[1].window, nullptr);
    DoCommand((uint32_t(kWindowMenuID) << 16) | 15);
    ASSERT_NE(gAUWin[1].window, nullptr);
    EXPECT_TRUE(IsWindowVisible(gAUWin[1].window));
    EXPECT_EQ(gAUWin[1].shown, 1);
    // File > Close with the unit's window in front closes the window; the unit stays.
    ASSERT_EQ(FrontNonFloatingWindow(), gAUWin[1].window);
    DoCommand((uint32_t(kFileMenuID) << 16) | 3);
    EXPECT_EQ(gAUWin[1].window, nullptr);
    EXPECT_EQ(gAUWin[1].shown, 0);
    EXPECT_EQ(gAUWin[1].active.load(), 1);

    DoCommand((174u << 16) | 1);
    EXPECT_EQ(gAUWin[1].active.load(), 0);
    EXPECT_EQ(gAUWin[1].window, nullptr);
    EXPECT_FALSE(Checked(GetMenuHandle(sub), 1));
    MaintainMenus();
    EXPECT_EQ(Items(window)[14], "Plug-In Effect 2");
    EXPECT_FALSE(IsMenuItemEnabled(window, 15));
}

// With an output other than the audio driver, a unit's item only says why it is not offered.
TEST_F(AUMenus, AUnitIsRefusedWithAnotherOutputThanTheDriver)
{
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    gSoundOutputDevice = 1; // the sound layer's output device
    MenuID sub = 0;
    ASSERT_EQ(GetMenuItemHierarchicalID(RUR_Menu(173), 8, &sub), noErr);
    DoCommand((uint32_t(sub) << 16) | 1);
    EXPECT_EQ(gAUWin[0].active.load(), 0);
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Audio Unit Plug-Ins are only available when used with CoreAudio.");
    EXPECT_FALSE(Checked(GetMenuHandle(sub), 1));
}
