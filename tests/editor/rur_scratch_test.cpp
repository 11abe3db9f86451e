// The scratch disks: which mounted volumes are listed, the permission test and its fallback to the
// temporary folder, the order of the table, and the Scratch Disks dialog driven by clicks, with the
// choices kept in the preferences.

#include "dialog_fixture.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_scratch_dialog.h"
#include "editor/documents/rur_scratch.h"
#include "editor/navigation/rur_nav.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_prefsfile.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <mntent.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test = platform::toolbox::test;

constexpr uint8_t kReturnKey = 0x24, kEscapeKey = 0x35;

namespace
{

// The mount points mounted read-only, read straight from the system's table.
std::set<std::string> ReadOnlyMounts()
{
    std::set<std::string> readOnly;
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    while (mntent* m = mounts ? getmntent(mounts) : nullptr)
        if (hasmntopt(m, "ro"))
            readOnly.insert(m->mnt_dir);
        else
            readOnly.erase(m->mnt_dir); // a later read-write mount over the same point wins
    if (mounts)
        endmntent(mounts);
    return readOnly;
}

std::string RootPath(int16_t vRefNum)
{
    FSSpec root{};
    if (FSMakeFSSpec(vRefNum, fsRtDirID, reinterpret_cast<const unsigned char*>("\0"), &root) != noErr)
        return {};
    FSRef ref;
    uint8_t path[1024];
    if (FSpMakeFSRef(&root, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return reinterpret_cast<const char*>(path);
}

// A folder the current user may not create files in: read-only for a normal user; for the super-user,
// who ignores modes, immutable where the file system allows it.
class DeniedFolder
{
public:
    explicit DeniedFolder(const std::string& path) : mPath(path)
    {
        std::filesystem::create_directories(path);
        if (geteuid() != 0)
        {
            mDenied = chmod(path.c_str(), 0555) == 0;
            return;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags |= FS_IMMUTABLE_FL;
            mDenied = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close(fd);
    }
    ~DeniedFolder()
    {
        if (geteuid() != 0)
        {
            chmod(mPath.c_str(), 0755);
            return;
        }
        const int fd = open(mPath.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            close(fd);
    }
    bool Denied() const { return mDenied; }

private:
    std::string mPath;
    bool mDenied = false;
};

class ScratchDisksTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        DialogHelpersInit();
        ThePreferences().gUseNetworkDisks = 0;
        numDrives = 0;
        const char* tmp = std::getenv("TMPDIR");
        mOldTmp = tmp ? tmp : "";
        mHadTmp = tmp != nullptr;
        platform::alert::ClearRecordedAlerts();
    }
    void TearDown() override
    {
        if (mHadTmp)
            setenv("TMPDIR", mOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        numDrives = 0;
        DialogFixture::TearDown();
    }
    // A folder of the test as its volume and directory ID.
    ScratchDisk Folder(const std::string& name)
    {
        std::filesystem::create_directories(PathOf(name.c_str()));
        ScratchDisk disk{};
        FSSpec spec = Spec(name.c_str());
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = spec.name;
        pb.dirInfo.ioVRefNum = spec.vRefNum;
        pb.dirInfo.ioDrDirID = spec.parID;
        EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
        disk.vRefNum = spec.vRefNum;
        disk.dirID = pb.dirInfo.ioDrDirID;
        disk.used = 1;
        PStrFromUTF8(name.c_str(), disk.name);
        return disk;
    }
    // A disk on a volume the file layer does not know: its free space stays what the test sets.
    static ScratchDisk Phantom(int16_t vRefNum, uint64_t freeBytes)
    {
        ScratchDisk disk{};
        disk.vRefNum = vRefNum;
        disk.dirID = fsRtDirID;
        disk.freeBytes = freeBytes;
        disk.used = 1;
        return disk;
    }
    std::string mOldTmp;
    bool mHadTmp = false;
};

// Every writable volume is listed; temporary files go only to the user's cache folder (here the
// test's own, through XDG_CACHE_HOME), never to a volume's root: run as root, the old default put
// clipboard files of hundreds of megabytes into "/".
TEST_F(ScratchDisksTest, ListsEveryWritableVolumeAndUsesOnlyTheCacheFolder)
{
    RUR_GetDisks();
    ASSERT_GE(numDrives, 1);
    // The folder the listing made, $XDG_CACHE_HOME/Zeph, found through the catalog.
    const ScratchDisk parent = Folder(".cache");
    FSSpec zeph{};
    ASSERT_EQ(
        FSMakeFSSpec(parent.vRefNum, parent.dirID, reinterpret_cast<const unsigned char*>("\x04Zeph"), &zeph),
        noErr);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = zeph.name;
    pb.dirInfo.ioVRefNum = zeph.vRefNum;
    pb.dirInfo.ioDrDirID = zeph.parID;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    ScratchDisk cache{};
    cache.vRefNum = zeph.vRefNum;
    cache.dirID = pb.dirInfo.ioDrDirID;
    const std::set<std::string> readOnly = ReadOnlyMounts();
    bool sawTestVolume = false;
    int used = 0;
    for (int i = 0; i < numDrives; ++i)
    {
        SCOPED_TRACE(i);
        const std::string root = RootPath(drives[i].vRefNum);
        EXPECT_FALSE(root.empty());
        EXPECT_EQ(readOnly.count(root), 0u) << root << " is mounted read-only";
        EXPECT_EQ(drives[i].preferred, 0);
        EXPECT_GT(drives[i].name[0], 0);
        if (drives[i].used)
        {
            ++used;
            EXPECT_EQ(drives[i].vRefNum, cache.vRefNum);
            EXPECT_EQ(drives[i].dirID, cache.dirID);
        }
        sawTestVolume = sawTestVolume || drives[i].vRefNum == mVRefNum;
    }
    EXPECT_EQ(used, 1);
    EXPECT_TRUE(sawTestVolume) << "the volume of " << mPath << " is not listed";
}

// Preferences written when temporary files defaulted to the volume's root name that root; read back,
// they leave a disk in its cache folder (and a disk at its root where it was).
TEST_F(ScratchDisksTest, AStoredRootDoesNotTakeADiskOutOfItsCacheFolder)
{
    numDrives = 1;
    drives[0] = Folder("cache");
    const int32_t cacheDir = drives[0].dirID;
    ASSERT_NE(cacheDir, fsRtDirID);
    const uint16_t volume = uint16_t(drives[0].vRefNum);
    // Version 592, then 'DSKd': length 6, the volume, folder 2 (the root).
    const std::vector<uint8_t> image = {
        0x02, 0x50, 'D', 'S', 'K', 'd', 0, 0, 0, 6, uint8_t(volume >> 8), uint8_t(volume), 0, 0, 0, 2};
    std::string problem;
    ASSERT_TRUE(RUR_ApplyPreferencesImage(image, &problem)) << problem;
    EXPECT_EQ(drives[0].dirID, cacheDir);
}

// A scratch folder chosen inside a volume is kept by its path: the folder numbers of one run mean
// nothing to the next, so the next run (here: the disk back in another folder, the stored number made
// meaningless) finds the folder again by the record, and a folder that is gone by then leaves the disk
// where it is, with a message naming the folder.
TEST_F(ScratchDisksTest, AChosenFolderIsFoundAgainByItsPath)
{
    struct Case
    {
        bool folderStays;
    };
    for (const Case c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.folderStays);
        numDrives = 1;
        const ScratchDisk chosen = Folder("chosen");
        drives[0] = chosen;
        std::vector<uint8_t> image = RUR_PreferencesImage();
        // The folder number written for the disk becomes one no folder of this run has.
        const uint8_t dskd[] = {'D', 'S', 'K', 'd', 0, 0, 0, 6};
        auto at = std::search(image.begin(), image.end(), std::begin(dskd), std::end(dskd));
        ASSERT_NE(at, image.end());
        at[10] = at[11] = at[12] = 0x7F;
        at[13] = 0x01;

        drives[0] = Folder("elsewhere");
        const int32_t elsewhere = drives[0].dirID;
        if (!c.folderStays)
            std::filesystem::remove(PathOf("chosen"));
        std::string problem;
        ASSERT_TRUE(RUR_ApplyPreferencesImage(image, &problem)) << problem;
        if (c.folderStays)
        {
            EXPECT_EQ(drives[0].dirID, chosen.dirID);
            EXPECT_EQ(gScratchFolderProblem, "");
        }
        else
        {
            EXPECT_EQ(drives[0].dirID, elsewhere);
            EXPECT_NE(gScratchFolderProblem.find("/chosen\" chosen earlier"), std::string::npos)
                << gScratchFolderProblem;
        }
        gScratchFolderProblem.clear();
    }
}

TEST_F(ScratchDisksTest, TheTableIsOrderedByFreeSpaceAndEqualDisksKeepTheirOrder)
{
    // Volumes the file layer does not know keep the free space set here.
    numDrives = 4;
    drives[0] = Phantom(-901, 5);
    drives[1] = Phantom(-902, 7);
    drives[2] = Phantom(-903, 5);
    drives[3] = Phantom(-904, 9);
    RUR_UpdateDisks();
    const int16_t expected[] = {-904, -902, -901, -903};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(drives[i].vRefNum, expected[i]) << i;
}

TEST_F(ScratchDisksTest, APermissionTestLeavesNoFileBehind)
{
    numDrives = 1;
    drives[0] = Folder("scratch");
    RUR_TestPermissions();
    EXPECT_EQ(drives[0].noPermission, 0);
    EXPECT_EQ(drives[0].used, 1);
    EXPECT_EQ(gHasPermissionsErrs, 0);
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("scratch")));
}

TEST_F(ScratchDisksTest, ADiskThatCannotBeWrittenIsDroppedAndAnotherUsedOneRemains)
{
    DeniedFolder denied(PathOf("locked"));
    if (!denied.Denied())
        GTEST_SKIP() << "this file system cannot refuse the test's user a folder";
    numDrives = 2;
    drives[0] = Folder("scratch");
    drives[1] = Folder("locked");
    RUR_TestPermissions();
    EXPECT_EQ(drives[0].noPermission, 0);
    EXPECT_EQ(drives[0].used, 1);
    EXPECT_EQ(drives[1].noPermission, 1);
    EXPECT_EQ(drives[1].used, 0);
    EXPECT_EQ(gHasPermissionsErrs, 0);
}

TEST_F(ScratchDisksTest, WithNoUsableDiskTheTemporaryFolderTakesOverOnItsVolume)
{
    DeniedFolder denied(PathOf("locked"));
    if (!denied.Denied())
        GTEST_SKIP() << "this file system cannot refuse the test's user a folder";
    std::filesystem::create_directories(PathOf("tmp"));
    setenv("TMPDIR", PathOf("tmp").c_str(), 1);
    numDrives = 1;
    drives[0] = Folder("locked");
    const ScratchDisk tmp = Folder("tmp");
    RUR_TestPermissions();
    EXPECT_EQ(gHasPermissionsErrs, 0);
    EXPECT_EQ(drives[0].used, 1);
    EXPECT_EQ(drives[0].vRefNum, tmp.vRefNum);
    EXPECT_EQ(drives[0].dirID, tmp.dirID);
}

// Runs a script against the Scratch Disks dialog once it is up, from a timer of the modal loop.
std::function<void(DialogRef)> sScript;
bool sScriptRan = false;

void RunScriptOnDialog(EventLoopTimerRef timer, void*)
{
    WindowRef front = FrontWindow();
    if (!front)
        return;
    Str255 title;
    GetWTitle(front, title);
    if (std::string(reinterpret_cast<char*>(title + 1), title[0]) != "Scratch Disks:")
        return;
    RemoveEventLoopTimer(timer);
    sScriptRan = true;
    sScript(GetDialogFromWindow(front));
}

class ScratchDialogTest : public ScratchDisksTest
{
protected:
    void Run(std::function<void(DialogRef)> script, const std::function<void()>& open)
    {
        sScript = std::move(script);
        sScriptRan = false;
        InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, RunScriptOnDialog, nullptr, nullptr);
        open();
        EXPECT_TRUE(sScriptRan);
    }
    static bool Visible(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        GetDialogItemAsControl(d, item, &c);
        return c && IsControlVisible(c);
    }
    static int16_t Value(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        GetDialogItemAsControl(d, item, &c);
        return c ? GetControlValue(c) : -1;
    }
};

TEST_F(ScratchDialogTest, ClicksSetTheChoicesWhichThePreferencesKeep)
{
    // One disk per volume, as the table lists them: the test's own and one the file layer does not know.
    numDrives = 2;
    drives[0] = Folder("a");
    drives[1] = Phantom(-901, 1000);
    drives[0].preferred = 1;
    bool drawn = false;
    Run(
        [&](DialogRef d)
        {
            // Two rows shown with their state, the other eight hidden.
            EXPECT_TRUE(Visible(d, 5));
            EXPECT_TRUE(Visible(d, 6));
            EXPECT_FALSE(Visible(d, 7));
            EXPECT_FALSE(Visible(d, 24));
            EXPECT_EQ(Value(d, 15), 1);
            EXPECT_EQ(Value(d, 27), 1); // row 1 lies in a folder, not at the volume's root
            // The free-space text is drawn to the right of the first row's box.
            Rect box;
            GetDialogItem(d, 5, nullptr, nullptr, &box);
            Point o = ItemCentre(d, 5);
            int dark = 0;
            for (int h = 130; h < 250; ++h)
                for (int v = -6; v <= 6; ++v)
                {
                    const auto p = test::ScreenPixel(Point{int16_t(o.v + v), int16_t(o.h + h - 10)});
                    dark += (p.r < 128 && p.g < 128 && p.b < 128) ? 1 : 0;
                }
            drawn = dark > 10;
            // And the disk's name between the box and the free space.
            dark = 0;
            for (int h = 30; h < 90; ++h)
                for (int v = -6; v <= 6; ++v)
                {
                    const auto p = test::ScreenPixel(Point{int16_t(o.v + v), int16_t(o.h + h - 10)});
                    dark += (p.r < 128 && p.g < 128 && p.b < 128) ? 1 : 0;
                }
            drawn = drawn && dark > 5;
            test::Click(ItemCentre(d, 16)); // prefer the second disk
            test::Click(ItemCentre(d, 5));  // stop using the first
            test::Click(ItemCentre(d, 1));
        },
        [] { SetScratchDisks(); });
    EXPECT_TRUE(drawn);
    // The table may have been reordered by free space: find the disks by volume.
    const ScratchDisk a = Folder("a"), b = Phantom(-901, 0);
    auto find = [](const ScratchDisk& want) -> ScratchDisk*
    {
        for (int i = 0; i < numDrives; ++i)
            if (drives[i].vRefNum == want.vRefNum)
                return &drives[i];
        return nullptr;
    };
    ASSERT_NE(find(a), nullptr);
    ASSERT_NE(find(b), nullptr);
    EXPECT_EQ(find(a)->used, 0);
    EXPECT_EQ(find(a)->preferred, 0);
    EXPECT_EQ(find(b)->used, 1);
    EXPECT_EQ(find(b)->preferred, 1);

    // Written to the preferences and read back over a table whose choices were reset.
    const std::vector<uint8_t> image = RUR_PreferencesImage();
    for (int i = 0; i < numDrives; ++i)
    {
        drives[i].used = 1;
        drives[i].preferred = 0;
        drives[i].dirID = fsRtDirID;
    }
    std::string problem;
    ASSERT_TRUE(RUR_ApplyPreferencesImage(image, &problem)) << problem;
    // The folder inside the volume is found again by its path.
    EXPECT_EQ(find(a)->dirID, a.dirID);
    EXPECT_EQ(find(a)->used, 0);
    EXPECT_EQ(find(b)->preferred, 1);
    EXPECT_EQ(find(b)->used, 1);
}

// The title of a dialog item's control.
std::string Title(DialogRef d, DialogItemIndex item)
{
    ControlRef c = nullptr;
    CFStringRef title = nullptr;
    char text[1024] = {};
    if (GetDialogItemAsControl(d, item, &c) == noErr && CopyControlTitleAsCFString(c, &title) == noErr &&
        title)
    {
        CFStringGetCString(title, text, sizeof text, kCFStringEncodingUTF8);
        CFRelease(title);
    }
    return text;
}

// Steps run against the Scratch Disks dialog in turn from a timer of the modal loop, while the dialog
// is in front (not while a dialog that a step opened is up); a step that answers false is tried again
// at the next tick, as when what it waits for has not happened yet.
std::vector<std::function<bool(DialogRef)>> sSteps;
size_t sStep = 0;

void RunStepOnDialog(EventLoopTimerRef timer, void*)
{
    WindowRef front = FrontWindow();
    Str255 title;
    if (front)
        GetWTitle(front, title);
    if (!front || std::string(reinterpret_cast<char*>(title + 1), title[0]) != "Scratch Disks:")
        return;
    if (sStep < sSteps.size() && sSteps[sStep](GetDialogFromWindow(front)))
        ++sStep;
    if (sStep >= sSteps.size())
        RemoveEventLoopTimer(timer);
}

// A walk through a folder dialog from a volume's root down to a folder, as a person takes it: each
// folder on the way selected by typing its name and opened with a double click, the last one chosen
// with Return. One step per tick of a timer, as each step needs the list the one before it showed; the
// double click waits a few ticks for the typed name to have selected its row, and is tried again while
// the folder has not opened.
struct FolderWalk
{
    std::vector<std::string> names; // the folders from the root down, the last the one to choose
    int typedAt = -1;               // the depth whose name was typed, and the ticks since
    int wait = 0;
    int ticks = 0;
    bool chose = false, ended = false;
};
FolderWalk sWalk;

void WalkTick(EventLoopTimerRef timer, void*)
{
    const std::vector<std::string> rows = test::FileDialogListing();
    if (++sWalk.ticks > 500)
    {
        RemoveEventLoopTimer(timer);
        sWalk.ended = true;
        test::Type(kEscapeKey, 27);
        return;
    }
    // The deepest folder of the way that the list shows is the next one.
    int depth = -1, row = -1;
    for (size_t k = 0; k < sWalk.names.size(); ++k)
        if (const auto at = std::find(rows.begin(), rows.end(), sWalk.names[k] + "/"); at != rows.end())
            depth = int(k), row = int(at - rows.begin());
    if (depth < 0)
        return;
    if (depth != sWalk.typedAt)
    {
        for (char c : sWalk.names[size_t(depth)])
            test::Type(0, c);
        sWalk.typedAt = depth;
        sWalk.wait = 0;
        return;
    }
    if (++sWalk.wait < 10)
        return;
    if (depth + 1 == int(sWalk.names.size()))
    {
        RemoveEventLoopTimer(timer);
        sWalk.chose = sWalk.ended = true;
        test::Type(kReturnKey, '\r');
        return;
    }
    // The double click, again every few ticks while the list still shows this depth (a click the
    // dialog took before the typed name had selected the row opens nothing); after a few tries the
    // name is typed afresh.
    if (sWalk.wait % 10 == 0)
    {
        const Point at = test::FileDialogPoint(test::FileDialogPart::Row, row);
        test::Click(at);
        test::Click(at);
    }
    if (sWalk.wait >= 50)
        sWalk.typedAt = -1;
}

// Walks the next folder dialog, which starts at the root of `root`'s volume, down to `folder`.
void WalkNextFolderDialog(const std::string& root, const std::string& folder)
{
    sWalk = FolderWalk{};
    for (const auto& part : std::filesystem::path(folder).lexically_relative(root))
        sWalk.names.push_back(part.string());
    test::OnNextFileDialog(
        [] { InstallEventLoopTimer(GetMainEventLoop(), 0.02, 0.02, WalkTick, nullptr, nullptr); });
}

// The folder dialog of a disk starts at the disk's scratch location (here the root of its volume), not
// where the last file dialog was; when that location is gone (a volume no longer mounted), in the home
// folder.
TEST_F(ScratchDialogTest, TheFolderDialogStartsAtTheDisksLocationOrAtHome)
{
    std::filesystem::create_directories(PathOf("elsewhere/decoy"));
    std::filesystem::create_directories(PathOf("home/inside"));
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", PathOf("home").c_str(), 1);
    const ScratchDisk here = Folder("here");
    // What a folder dialog shows at the root of the test folder's volume.
    const std::string root = RootPath(here.vRefNum);
    ASSERT_FALSE(root.empty());
    test::SetFileDialogFolder(root);
    test::OnNextFileDialog([] { test::Type(kEscapeKey, 27); });
    StandardFileReply none{};
    RUR_GetNavFolder(&none, false, nullptr, nullptr, nullptr);
    const std::vector<std::string> rootListing = test::FileDialogListing();
    ASSERT_FALSE(rootListing.empty());

    struct Case
    {
        const char* what;
        ScratchDisk disk;
        std::vector<std::string> listing;
    };
    ScratchDisk atRoot = here;
    atRoot.dirID = fsRtDirID;
    const Case cases[] = {{"a disk at its volume's root", atRoot, rootListing},
                          {"a disk whose volume is gone", Phantom(-901, 1 << 30), {"inside/"}}};
    for (const Case& c : cases)
    {
        numDrives = 1;
        drives[0] = c.disk;
        // The last file dialog was elsewhere.
        test::SetFileDialogFolder(PathOf("elsewhere"));
        std::vector<std::string> shown;
        bool asked = false;
        sSteps = {[&](DialogRef d)
                  {
                      test::OnNextFileDialog(
                          [&]
                          {
                              asked = true;
                              shown = test::FileDialogListing();
                              test::Type(kEscapeKey, 27);
                          });
                      test::Click(ItemCentre(d, 27));
                      return true;
                  },
                  [&](DialogRef d)
                  {
                      if (!asked)
                          return false;
                      test::Click(ItemCentre(d, 2));
                      return true;
                  }};
        sStep = 0;
        InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, RunStepOnDialog, nullptr, nullptr);
        SetScratchDisks();
        EXPECT_EQ(sStep, sSteps.size()) << c.what;
        EXPECT_EQ(shown, c.listing) << c.what;
    }
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(ScratchDialogTest, AChosenFolderIsShownByItsPathOnceChosenAndAfterARestart)
{
    // One disk at its volume's root: the folder dialog starts there, and the folder to choose is
    // reached from it folder by folder.
    numDrives = 1;
    drives[0] = Folder("chosen");
    drives[0].dirID = fsRtDirID;
    const std::string chosen = PathOf("chosen");
    test::SetFileDialogFolder(PathOf(""));
    std::string atRoot, afterChoosing, afterRestart;
    int16_t checked = -1;
    sSteps = {[&](DialogRef d)
              {
                  atRoot = Title(d, 27);
                  WalkNextFolderDialog(RootPath(drives[0].vRefNum), chosen);
                  test::Click(ItemCentre(d, 27));
                  return true;
              },
              [&](DialogRef d)
              {
                  // Once the folder dialog has been up and gone.
                  if (!sWalk.ended)
                      return false;
                  afterChoosing = Title(d, 27);
                  checked = Value(d, 27);
                  test::Click(ItemCentre(d, 1));
                  return true;
              }};
    sStep = 0;
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, RunStepOnDialog, nullptr, nullptr);
    SetScratchDisks();
    ASSERT_EQ(sStep, sSteps.size());
    EXPECT_TRUE(sWalk.chose) << "the walk from the volume's root reached the folder";
    // At the root the box keeps its own title; the chosen folder is checked and named by its path.
    EXPECT_EQ(atRoot, "Folder");
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(afterChoosing, chosen);

    // The preferences written at quit and read at the next start, over a table that starts at the root:
    // the dialog shows the folder again.
    const std::vector<uint8_t> image = RUR_PreferencesImage();
    drives[0].dirID = fsRtDirID;
    std::string problem;
    ASSERT_TRUE(RUR_ApplyPreferencesImage(image, &problem)) << problem;
    Run(
        [&](DialogRef d)
        {
            afterRestart = Title(d, 27);
            test::Click(ItemCentre(d, 2));
        },
        [] { SetScratchDisks(); });
    EXPECT_EQ(afterRestart, chosen);
}

TEST_F(ScratchDialogTest, AFolderPathTooLongForTheBoxKeepsItsStartAndItsEnd)
{
    // A folder nested deep enough that its path cannot fit beside the box: the title is shortened in
    // its middle, so the folder's own name stays whole at the end.
    const std::vector<std::string> below{std::string(60, 'x'), std::string(60, 'y'), "the end"};
    numDrives = 1;
    drives[0] = Folder("a");
    std::string deep = "a";
    for (const std::string& name : below)
    {
        deep += "/" + name;
        std::filesystem::create_directory(PathOf(deep.c_str()));
        Str255 pname;
        PStrFromUTF8(name.c_str(), pname);
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = pname;
        pb.dirInfo.ioVRefNum = drives[0].vRefNum;
        pb.dirInfo.ioDrDirID = drives[0].dirID;
        ASSERT_EQ(PBGetCatInfoSync(&pb), noErr) << deep;
        drives[0].dirID = pb.dirInfo.ioDrDirID;
    }
    std::string shown;
    Run(
        [&](DialogRef d)
        {
            shown = Title(d, 27);
            test::Click(ItemCentre(d, 2));
        },
        [] { SetScratchDisks(); });
    const std::string whole = PathOf(deep.c_str());
    ASSERT_LT(shown.size(), whole.size());
    ASSERT_GT(shown.size(), 12u) << shown;
    EXPECT_EQ(shown.substr(0, 5), whole.substr(0, 5));
    EXPECT_EQ(shown.substr(shown.size() - 7), "the end");
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos); // the ellipsis, in UTF-8
}

TEST_F(ScratchDialogTest, UseAllPutsEveryDiskBackAtItsRoot)
{
    numDrives = 2;
    drives[0] = Folder("a");
    drives[1] = Folder("b");
    drives[1].used = 0;
    Run(
        [](DialogRef d)
        {
            test::Click(ItemCentre(d, 4));
            test::Click(ItemCentre(d, 2));
        },
        [] { SetScratchDisks(); });
    for (int i = 0; i < numDrives; ++i)
    {
        EXPECT_EQ(drives[i].used, 1) << i;
        EXPECT_EQ(drives[i].dirID, fsRtDirID) << i;
    }
}

TEST_F(ScratchDialogTest, AnAccessDeniedErrorOpensTheDialogAfterItsMessage)
{
    numDrives = 1;
    drives[0] = Folder("a");
    Run([](DialogRef d) { test::Click(ItemCentre(d, 2)); },
        [] { FileErrorText(afpAccessDenied, "Creating a file."); });
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("do not have permissions for this User"), std::string::npos);
}

} // namespace
