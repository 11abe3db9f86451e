// The plug-in scan at start-up into the menu bar's insert-slot menus, and choosing from them through
// the shell's dispatch: a file that crashes or hangs while it is examined is named in one message at
// the first start and never again, and is not offered; a plug-in chosen in a slot menu fills the slot
// and carries the slot's check mark, "None" empties it again. Start-up offers the cached plug-ins at
// once and appends the new ones when their examinations end; a quit stops the examinations.

#include "editor/plugins/plugins_upcalls.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/shell/rur_menus.h"
#include "shell_fixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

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
        // Far above what examining a plug-in takes on a busy machine under the sanitizers: a plug-in
        // that ran out of time is not offered, and the test would fail for the machine's load.
        mOptions.timeLimitMs = 60000;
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

TEST_F(VSTMenus, AFileThatCrashesIsNamedOnceOneThatHangsAtEachStartAndAChosenPlugInFillsItsSlot)
{
    // The file that hangs holds each scan for the whole limit: long enough for the others on a busy
    // machine, short enough for the test.
    mOptions.timeLimitMs = 20000;
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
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

    // The next start: the same menus from the cache before any examination ends. The crash is not
    // named again; the file that ran out of time is examined again and, still hanging, named again.
    platform::alert::ClearRecordedAlerts();
    ASSERT_TRUE(SetUpMenus());
    RUR_MakeRarezeroMenus(mOptions);
    // Until the main loop has taken the scan's end, the menu says the scan still runs.
    EXPECT_EQ(Items(163), (std::vector<std::string>{"None", "", "test-accumulate", "Scanning plug-ins..."}));
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    const auto again = platform::alert::RecordedAlerts();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].title.find("test-abort.so"), std::string::npos) << again[0].title;
    EXPECT_NE(again[0].title.find("test-hang.so (it did not finish loading in time)"), std::string::npos)
        << again[0].title;
    EXPECT_EQ(Items(163), (std::vector<std::string>{"None", "", "test-accumulate"}));
}

// The menus list the plug-ins where the scan's walk meets them, the plug-in folders in their order
// and each folder's files in name order, at the first start (whose examinations end while the program
// runs) as at the next (which offers them from the cache at once); a plug-in chosen after the restart
// carries its slot's check mark.
TEST_F(VSTMenus, ThePlugInsStandInTheWalksOrderAtEveryStartAndTheChosenOneIsChecked)
{
    const std::string first = mPath + "/first", second = mPath + "/second";
    for (const auto& [folder, names] : std::map<std::string, std::vector<std::string>>{
             {first, {"Zed", "Mid"}}, {second, {"Alpha", "Omega"}}})
    {
        fs::create_directories(folder);
        for (const std::string& name : names)
            fs::create_symlink(std::string(ZEPH_TEST_EFFECTS) + "/test-accumulate.so",
                               folder + "/" + name + ".so");
    }
    mOptions.folders = {first, second};
    const std::vector<std::string> walked = {"None", "", "Mid", "Zed", "Alpha", "Omega"};
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    EXPECT_EQ(Items(158), walked);

    ASSERT_TRUE(SetUpMenus());
    RUR_MakeRarezeroMenus(mOptions);
    std::vector<std::string> scanning = walked;
    scanning.push_back("Scanning plug-ins...");
    EXPECT_EQ(Items(158), scanning); // from the cache, before any examination ends
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    EXPECT_EQ(Items(158), walked);
    DoCommand((158 << 16) | 5); // Insert 1's "Alpha"
    EXPECT_EQ(gVSTPlugInW[0].active.load(), 1);
    for (uint16_t item = 1; item <= walked.size(); ++item)
        EXPECT_EQ(Checked(158, item), item == 5) << walked[item - 1];
}

namespace
{

// The scan with a stand-in for the examining program: each examination notes its process ID
// ("started.<pid>" in the scratch folder), waits until the test creates "release", then answers "ok",
// or for a file whose name holds "crash" dies of a segmentation fault. The plug-in files are plain
// files of different sizes: only their names and the cache's verdicts matter here.
class VSTMenusStandIn : public VSTMenus
{
protected:
    void SetUp() override
    {
        VSTMenus::SetUp();
        mFolder = mPath + "/stand-in";
        mSignals = mPath + "/signals";
        fs::create_directories(mFolder);
        fs::create_directories(mSignals);
        const std::string script = mPath + "/examine.sh";
        std::ofstream(script)
            << "#!/bin/sh\n"
               "dir='"
            << mSignals
            << "'\n"
               "echo $$ > \"$dir/started.$$.tmp\" && mv \"$dir/started.$$.tmp\" \"$dir/started.$$\"\n"
               "while [ ! -e \"$dir/release\" ]; do sleep 0.01; done\n"
               "case \"$1\" in *crash*) ulimit -c 0; kill -SEGV $$ ;; esac\n"
               "echo ok\n";
        fs::permissions(script, fs::perms::owner_all);
        mOptions.folders = {mFolder};
        mOptions.probe = script;
        mOptions.timeLimitMs = 600000; // no examination ends before the test releases it
    }
    void Add(const std::string& name)
    {
        fs::create_directories(fs::path(mFolder + "/" + name).parent_path());
        std::ofstream(mFolder + "/" + name) << name;
    }
    void Release() { std::ofstream(mSignals + "/release"); }
    void Hold() { fs::remove(mSignals + "/release"); }
    // The process IDs of the examinations that have started.
    std::vector<pid_t> Started() const
    {
        std::vector<pid_t> pids;
        for (const fs::directory_entry& e : fs::directory_iterator(mSignals))
        {
            const std::string name = e.path().filename().string();
            if (name.rfind("started.", 0) == 0 && name.find(".tmp") == std::string::npos)
                pids.push_back(pid_t(std::stol(name.substr(8))));
        }
        return pids;
    }
    static MenuRef Submenu(MenuRef menu, uint16_t item)
    {
        MenuID id = 0;
        return GetMenuItemHierarchicalID(menu, item, &id) == noErr && id ? GetMenuHandle(id) : nullptr;
    }
    static MenuCommand Command(MenuRef menu, uint16_t item)
    {
        MenuCommand command = 0;
        GetMenuItemCommandID(menu, item, &command);
        return command;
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
    std::string mFolder, mSignals;
};

constexpr int16_t kSlotMenuIDs[kVSTSlots] = {158, 159, 161, 162, 163};

} // namespace

// A start with a filled cache offers the cached plug-ins at once, while the new files' examinations
// still wait; once they end the main loop's poll adds the usable new plug-ins with the next table
// indexes where their names fall among the items (as a start that found them all lists them), into the
// folder submenus made before or into new ones, and names the crashing file in one message. Nothing
// offered before changes its command or its submenu.
TEST_F(VSTMenusStandIn, TheCachedPlugInsAreOfferedAtOnceAndTheNewOnesAddedInOrderWhenTheirExaminationsEnd)
{
    for (const char* name : {"Alpha.so", "Gamma.so", "Sub/Beta.so"})
        Add(name);
    fs::create_directories(mFolder + "/Empty");
    // An earlier run examined these and filled the cache.
    Release();
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    ASSERT_EQ(gNumVSTPlugs, 3);

    // The next start, with new files the examinations hold back.
    Hold();
    for (const char* name : {"Early.so", "New/Zeta.so", "ORVEL Tone.so", "Sub/Delta.so", "crash.so"})
        Add(name);
    ASSERT_TRUE(SetUpMenus());
    platform::alert::ClearRecordedAlerts();
    RUR_MakeRarezeroMenus(mOptions);
    EXPECT_EQ(gNumVSTPlugs, 3);
    MenuRef sub[kVSTSlots] = {};
    for (int16_t s = 0; s < kVSTSlots; ++s)
    {
        SCOPED_TRACE(s);
        MenuRef slot = RUR_Menu(kSlotMenuIDs[s]);
        // While the examinations run, the menu says so in a last, disabled item.
        ASSERT_EQ(Items(slot),
                  (std::vector<std::string>{"None", "", "Alpha", "Gamma", "Sub", "Scanning plug-ins..."}));
        EXPECT_FALSE(IsMenuItemEnabled(slot, 6));
        sub[s] = Submenu(slot, 5);
        ASSERT_NE(sub[s], nullptr);
        EXPECT_EQ(Items(sub[s]), std::vector<std::string>{"Beta"});
        EXPECT_EQ(Items(RUR_Menu(int16_t(180 + s))), (std::vector<std::string>{"None", ""}));
        EXPECT_EQ(Command(slot, 3), MenuCommand(s) << 16 | 0u);
        EXPECT_EQ(Command(slot, 4), MenuCommand(s) << 16 | 1u);
        EXPECT_EQ(Command(sub[s], 1), MenuCommand(s) << 16 | 2u);
    }
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());

    Release();
    while (!RUR_ServePlugInScans())
        MainEvent();
    // By path: Early, New/Zeta, ORVEL Tone (the maker menus), Sub/Delta; crash.so is not offered.
    EXPECT_EQ(gNumVSTPlugs, 7);
    for (int16_t s = 0; s < kVSTSlots; ++s)
    {
        SCOPED_TRACE(s);
        MenuRef slot = RUR_Menu(kSlotMenuIDs[s]);
        ASSERT_EQ(Items(slot),
                  (std::vector<std::string>{"None", "", "Alpha", "Early", "Gamma", "New", "Sub"}));
        EXPECT_EQ(Submenu(slot, 7), sub[s]);
        EXPECT_EQ(Items(sub[s]), (std::vector<std::string>{"Beta", "Delta"}));
        MenuRef added = Submenu(slot, 6);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(Items(added), std::vector<std::string>{"Zeta"});
        MenuRef maker = RUR_Menu(int16_t(180 + s));
        EXPECT_EQ(Items(maker), (std::vector<std::string>{"None", "", "ORVEL Tone"}));
        const MenuCommand base = MenuCommand(s) << 16;
        EXPECT_EQ(Command(slot, 3), base | 0u); // Alpha
        EXPECT_EQ(Command(slot, 5), base | 1u); // Gamma
        EXPECT_EQ(Command(sub[s], 1), base | 2u);
        EXPECT_EQ(Command(slot, 4), base | 3u); // Early
        EXPECT_EQ(Command(added, 1), base | 4u);
        EXPECT_EQ(Command(maker, 3), base | 5u);
        EXPECT_EQ(Command(sub[s], 2), base | 6u);
    }
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "These VST plug-ins could not be opened and are not offered:\r"
                               "crash.so (it crashed while loading (Segmentation fault))");
}

// A quit while examinations still wait returns: the worker stops, its children are killed and
// reaped, and the files it did not finish stay out of the cache, to be examined at the next start.
TEST_F(VSTMenusStandIn, FreeingTheTableDuringTheExaminationsEndsThemAndKeepsNoVerdict)
{
    for (const char* name : {"One.so", "Two.so"})
        Add(name);
    RUR_MakeRarezeroMenus(mOptions);
    while (Started().size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<pid_t> children = Started();
    RUR_FreeVSTTable();
    for (pid_t pid : children)
    {
        // Killed and waited for: not even a zombie is left to signal.
        errno = 0;
        EXPECT_EQ(kill(pid, 0), -1) << pid;
        EXPECT_EQ(errno, ESRCH) << pid;
    }
    EXPECT_EQ(gVSTPlugIns, nullptr);
    std::ifstream cache(mOptions.cacheFile);
    const std::string verdicts((std::istreambuf_iterator<char>(cache)), {});
    EXPECT_EQ(verdicts.find(".so"), std::string::npos) << verdicts;
}

namespace
{

std::string sReported;
bool CaptureReport(const char* utf8)
{
    sReported = utf8;
    return true;
}

} // namespace

// Twelve files that cannot be offered (ten that crash, one with too many channels, by the stand-in's
// answers) are all named, with their folders and reasons, in one text too long for an alert, which
// goes to the scrolling text dialog's show; a helper library with no VST 2 entry is no plug-in and is
// not named. A bundle is one item named after its folder, whatever its binary is called and whether
// or not its name ends ".vst", never nested folders. The next start names nothing.
TEST_F(VSTMenusStandIn, EveryPlugInNotOfferedIsNamedOnceAndABundleIsOneItem)
{
    const std::string script = mPath + "/examine.sh";
    std::ofstream(script, std::ios::trunc)
        << "#!/bin/sh\n"
           "case \"$1\" in\n"
           "*crash*) ulimit -c 0; kill -SEGV $$ ;;\n"
           "*Wide*) echo 'it has more than 16 inputs or outputs'; exit 1 ;;\n"
           "*helper*) echo 'it has no VST 2 entry'; exit 1 ;;\n"
           "esac\n"
           "echo ok\n";
    std::vector<std::string> named;
    for (int i = 0; i < 10; ++i)
    {
        const std::string name = "crash-plug-in-number-" + std::to_string(i) + ".so";
        Add(name);
        named.push_back(fs::canonical(mFolder + "/" + name).string() +
                        " (it crashed while loading (Segmentation fault))");
    }
    Add("Wide.so");
    named.push_back(fs::canonical(mFolder + "/Wide.so").string() +
                    " (it has more than 16 inputs or outputs)");
    Add("helper.so");
    Add("Echo.vst/Contents/x86_64-linux/echo-x86_64.so");
    Add("Delay/Contents/x86_64-linux/Delay.so");
    std::sort(named.begin(), named.end());
    std::string want = "These VST plug-ins could not be opened and are not offered:";
    for (const std::string& n : named)
        want += "\r" + n;
    ASSERT_GT(want.size(), 255u);

    const PluginsUpcalls::Dialogs installed = ThePluginsUpcalls().dialogs;
    ASSERT_TRUE(InstallPluginsUpcalls(PluginsUpcalls::Dialogs{&CaptureReport}));
    sReported.clear();
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    EXPECT_EQ(sReported, want);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    for (int16_t s = 0; s < kVSTSlots; ++s)
    {
        MenuRef slot = RUR_Menu(kSlotMenuIDs[s]);
        EXPECT_EQ(Items(slot), (std::vector<std::string>{"None", "", "Delay", "Echo"})) << s;
        EXPECT_EQ(Submenu(slot, 3), nullptr);
        EXPECT_EQ(Submenu(slot, 4), nullptr);
    }

    // The next start: nothing changed, nothing named.
    sReported.clear();
    ASSERT_TRUE(SetUpMenus());
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true));
    EXPECT_EQ(sReported, "");
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    EXPECT_TRUE(InstallPluginsUpcalls(installed)); // the dialogs' own show again
}

// The main loop serves the scans without their report while the person is busy (a click on its way to
// the Plug-ins menu would be refused by a report that came up first): the report waits, the menus are
// filled, and the report comes whole when shown.
TEST_F(VSTMenus, TheScansReportWaitsUntilItIsAskedFor)
{
    // Without the file that hangs, whose examination would hold the scan for the whole time limit:
    // the crash alone makes a report.
    fs::remove(mPath + "/vst/test-hang.so");
    RUR_MakeRarezeroMenus(mOptions);
    ASSERT_TRUE(RUR_ServePlugInScans(true, false));
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    EXPECT_TRUE(RUR_PlugInReportWaiting());
    EXPECT_EQ(Items(158), (std::vector<std::string>{"None", "", "test-accumulate"}));
    RUR_ShowPlugInReports();
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].title.find("test-abort.so (it crashed while loading"), std::string::npos)
        << alerts[0].title;
    EXPECT_FALSE(RUR_PlugInReportWaiting());
}
