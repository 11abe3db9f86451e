// The plug-in scan at start-up into the menu bar's insert-slot menus, and choosing from them through
// the shell's dispatch: a file that crashes or hangs while it is examined is named in one message at
// the first start and never again, and is not offered; a plug-in chosen in a slot menu fills the slot
// and carries the slot's check mark, "None" empties it again.

#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/shell/rur_menus.h"
#include "shell_fixture.h"

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

class VSTMenus : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(RUR_InitVSTPlugs());
        const std::string folder = mPath + "/vst";
        fs::create_directories(folder);
        for (const char* name : {"test-accumulate", "test-abort", "test-hang"})
            fs::create_symlink(std::string(ZEPH_TEST_EFFECTS) + "/" + name + ".so",
                               folder + "/" + name + ".so");
        mOptions.folders = {folder};
        mOptions.probe = ZEPH_VST_PROBE;
        mOptions.cacheFile = mPath + "/cache/vst-scan.txt";
        mOptions.timeLimitMs = 2000;
    }
    void TearDown() override
    {
        RUR_QuitVST();
        ShellFixture::TearDown();
    }
    static std::vector<std::string> Items(int16_t menuID)
    {
        std::vector<std::string> items;
        MenuRef m = RUR_Menu(menuID);
        for (uint16_t k = 1; m && k <= CountMenuItems(m); ++k)
        {
            Str255 t;
            GetMenuItemText(m, k, t);
            items.emplace_back(reinterpret_cast<const char*>(t + 1), t[0]);
        }
        return items;
    }
    static bool Checked(int16_t menuID, uint16_t item)
    {
        CharParameter mark = 0;
        GetItemMark(RUR_Menu(menuID), item, &mark);
        return mark != 0;
    }
    VSTScanOptions mOptions;
};

} // namespace

TEST_F(VSTMenus, AFileThatCrashesOrHangsIsNamedOnceAndAChosenPlugInFillsItsSlot)
{
    RUR_MakeRarezeroMenus(mOptions);
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].title.find("test-abort.so (it crashed while loading"), std::string::npos)
        << alerts[0].title;
    EXPECT_NE(alerts[0].title.find("test-hang.so (it did not finish loading in time)"), std::string::npos);
    for (int16_t id : {158, 159, 161, 162, 163})
        EXPECT_EQ(Items(id), (std::vector<std::string>{"None", "", "test-accumulate"})) << id;

    // Insert 3's VST menu (161): the plug-in fills slot 2 and takes the check mark from "None".
    DoCommand((161 << 16) | 3);
    EXPECT_EQ(gVSTPlugInW[2].active.load(), 1);
    EXPECT_TRUE(Checked(161, 3));
    EXPECT_FALSE(Checked(161, 1));
    // The Window menu's item for slot 2 (16) names the plug-in's window and brings it back once
    // its close box has hidden it; the other slots' items read "Plug-In Effect n" and are disabled.
    MaintainMenus();
    MenuRef window = RUR_Menu(kWindowMenuID);
    EXPECT_EQ(Items(kWindowMenuID)[15], "test-accumulate");
    EXPECT_TRUE(IsMenuItemEnabled(window, 16));
    EXPECT_EQ(Items(kWindowMenuID)[14], "Plug-In Effect 2");
    EXPECT_FALSE(IsMenuItemEnabled(window, 15));
    RUR_HideVSTWindow(2);
    EXPECT_FALSE(IsWindowVisible(gVSTPlugInW[2].window));
    DoCommand((kWindowMenuID << 16) | 16);
    EXPECT_TRUE(IsWindowVisible(gVSTPlugInW[2].window));
    EXPECT_EQ(gVSTPlugInW[2].shown, 1);
    DoCommand((161 << 16) | 1);
    EXPECT_EQ(gVSTPlugInW[2].active.load(), 0);
    EXPECT_TRUE(Checked(161, 1));
    EXPECT_FALSE(Checked(161, 3));
    EXPECT_EQ(Items(kWindowMenuID)[15], "Plug-In Effect 3");
    EXPECT_FALSE(IsMenuItemEnabled(RUR_Menu(kWindowMenuID), 16));

    // The next start: the same menus from the cache, and no message.
    platform::alert::ClearRecordedAlerts();
    ASSERT_TRUE(SetUpMenus());
    RUR_MakeRarezeroMenus(mOptions);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    EXPECT_EQ(Items(163), (std::vector<std::string>{"None", "", "test-accumulate"}));
}
