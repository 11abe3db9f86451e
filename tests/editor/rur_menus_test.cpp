// The menus of Zeph's shell over real documents on the headless screen: every item's enabled state in
// the situations that matter, compared with a table of the rules (no document; a document with an
// insertion point or a selection; modified; playing; with the clipboard filled), and the File, New
// and Action commands that write files or change documents, checked in the files they write. Also
// the recent documents and the Delete key.

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/common/sd_control.h"
#include "editor/documents/aam.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_devices.h"
#include "editor/formats/file_formats.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_regions.h"
#include "editor/events/rur_win_menus.h"
#include "modal_script.h"
#include "platform/base/byte_order.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Appearance.h"
#include "shell_fixture.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playlist_file_bytes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

int32_t Cmd(int16_t menu, int16_t item)
{
    return int32_t(uint32_t(uint16_t(menu)) << 16 | uint16_t(item));
}

std::string ItemText(int16_t menu, int16_t item)
{
    Str255 text{};
    GetMenuItemText(RUR_Menu(menu), MenuItemIndex(item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool Separator(int16_t menu, int16_t item)
{
    const std::string text = ItemText(menu, item);
    return !text.empty() && text[0] == '-';
}

// A sound file as this test reads it back: big-endian AIFF, mono 16-bit.
struct AIFF
{
    int32_t frames = -1;
    std::vector<int16_t> samples;
    std::vector<std::pair<uint32_t, std::string>> markers; // position, name
};

AIFF ReadAIFF(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto u32 = [&](size_t at)
    {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    };
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])); };
    AIFF a;
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0)
        return a;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            break;
        if (id == "COMM")
            a.frames = int32_t(u32(body + 2));
        else if (id == "SSND")
            for (size_t p = body + 8; p + 1 < body + size; p += 2)
                a.samples.push_back(int16_t(u16(p)));
        else if (id == "MARK")
        {
            size_t p = body + 2;
            for (uint16_t n = u16(body), k = 0; k < n; ++k)
            {
                const uint32_t position = u32(p + 2);
                const uint8_t length = uint8_t(bytes[p + 6]);
                a.markers.emplace_back(position, bytes.substr(p + 7, length));
                p += 7 + length + ((length + 1) % 2);
            }
        }
        at = body + size + (size & 1);
    }
    return a;
}

// The sample the fixture's AIFF holds at frame i (it writes i x 7).
int16_t Written(int i)
{
    return int16_t(i * 7);
}

FSSpec sSaveChoice{};

// Stands in for the save dialog: saves as AIFF at 16 bits into the file the test chose.
Boolean ChooseAIFF(CFStringRef, StandardFileReply* reply)
{
    reply->sfGood = true;
    reply->sfFile = sSaveChoice;
    TheFileFormats().save.gFileType = kRURFileAIFF;
    return true;
}

class MenuTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        gSoundOutputDevice = kDefaultSoundOutput;
        for (int i = 0; i < kRecentDocuments; ++i)
            ForgetRecent(i);
        UpdateFrequentFileMenuItems();
        gLastLocation = LastLocation{-1, -1};
    }
    void TearDown() override
    {
        ThePlayback().queue.numAQ.store(0);
        if (currPL)
        {
            currPL->modified = 0;
            APS_KillPlaylist(currPL);
        }
        if (mHomeChanged)
        {
            if (mHome.empty())
                unsetenv("HOME");
            else
                setenv("HOME", mHome.c_str(), 1);
        }
        RUR_SetSaveDialog(nullptr);
        RUR_SetOpenDialog(nullptr);
        SPACE_HELD = 0;
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].modified = 0;
        CCP_Clear();
        for (int i = 0; i < kRecentDocuments; ++i)
            ForgetRecent(i);
        SearchKill();
        ShellFixture::TearDown();
    }
    static void ForgetRecent(int i)
    {
        if (ThePreferences().lastDocument[i])
            DisposeHandle(ThePreferences().lastDocument[i]);
        ThePreferences().lastDocument[i] = nullptr;
        ThePreferences().lastDocumentName[i].reset();
    }
    // Opens a mono AIFF of `frames` frames (sample i is i x 7) as the Finder would.
    RURWin* Open(const char* name, int frames)
    {
        OpenMonoAIFF(PathOf(name), frames);
        EXPECT_GT(numRURWin, 0);
        return numRURWin > 0 ? &gafmWin[currRURWin] : nullptr;
    }
    static bool Enabled(int16_t menu, int16_t item)
    {
        MenuHandle m = RUR_Menu(menu);
        return m && IsMenuItemEnabled(m, MenuItemIndex(item));
    }
    void Choose(int16_t menu, int16_t item) { DoCommand(Cmd(menu, item)); }
    // File > Open, with the dialog's row chosen by a click and Return.
    void OpenRowByFileOpen(int row)
    {
        namespace test = platform::toolbox::test;
        test::OnNextFileDialog(
            [row]
            {
                test::Click(test::FileDialogPoint(test::FileDialogPart::Row, row));
                test::Type(0x24, '\r');
            });
        Choose(kFileMenuID, kFileMenuOpen);
        test::OnNextFileDialog(nullptr);
    }
    // File > Open's dialog and its opener, as the program installs them at start-up, for a test's life.
    struct FileOpenInstalled
    {
        FileOpenInstalled()
        {
            RUR_InstallOpenHooks();
            RUR_SetOpenDocumentsDialog([] { MyOpenDocument(nullptr, nullptr, true); });
        }
        ~FileOpenInstalled() { RUR_SetOpenDocumentsDialog(nullptr); }
    };
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto& a : platform::alert::RecordedAlerts())
            texts.push_back(a.title + "|" + a.text);
        return texts;
    }
    // Makes `folder` the user's home for the rest of the test.
    void SetHome(const std::string& folder)
    {
        if (!mHomeChanged)
            if (const char* home = std::getenv("HOME"))
                mHome = home;
        mHomeChanged = true;
        setenv("HOME", folder.c_str(), 1);
    }
    // Clicks a window's title bar where no other window covers it and lets the main loop take the click
    // and what follows.
    static void ClickTitleBar(WindowRef window)
    {
        Rect structure{}, content{};
        GetWindowBounds(window, kWindowStructureRgn, &structure);
        GetWindowBounds(window, kWindowContentRgn, &content);
        Point where{int16_t((structure.top + content.top) / 2), -1};
        for (int16_t h = int16_t(content.left + 40); h < content.right - 40 && where.h < 0;
             h = int16_t(h + 10))
        {
            WindowRef hit = nullptr;
            if (FindWindow(Point{where.v, h}, &hit) == inDrag && hit == window)
                where.h = h;
        }
        ASSERT_GE(where.h, 0) << "the title bar is covered";
        platform::toolbox::test::Click(where);
        for (int i = 0; i < 8; ++i)
            MainEvent();
    }
    bool mHomeChanged = false;
    std::string mHome;
};

// Which items are enabled in each situation, written from the menu rules:
// - Always: File New (1), Open (2), Import CD Track (10, but not while playing), Import Dual Mono (11),
//   Recover Audio (12), Quit (34); New Mono and
//   Stereo Document; Action's Go To and Location submenus; Audio's output devices and Meters; the
//   Options switches and their submenus; Window's Transport, Toolbar, list window, Tile, Stack, Hide
//   All.
// - With a document: Close, Close All, Save As, Save A Copy As (it has audio); Edits, Insert Silence,
//   the selection items (Select All to Next Selection); the Action commands but the Zoom Outs (the view
//   shows the whole document) and the selection's own items; New Region and Nudge; Audio 1-6;
//   Use Loop in Playback, Show Overview, Audio Info.
// - A selection adds Cut, Copy, Silence, Delete, Delete except Audio, Crop, Export Regions, Document
//   from Selection, Fit Selection, the three snaps, Loop this Selection and Guess Tempo, and takes Split
//   Region (an insertion point's) away.
// - Modified adds Save; an undoable step adds Undo.
// - Playing takes Close, Close All, Save, Save As, Save A Copy As, Import CD, Export Dual Mono and
//   Export Regions away.
// - The clipboard adds Paste, Replace, Duplicate, Insert and Clear Clipboard; without a document only
//   Replace and Clear Clipboard.
// - A document adds New Playlist Document while nothing plays, and Capture Region To Playlist; Export as
//   Text and Document from Playlist need an open playlist, Window > Playlist too (none is here).
// - A document adds Burn Audio CD, also while playing.
// - Never: Batch Processor (it only carries the check mark while a script runs), Hardware Settings
//   (the output is not the audio driver, and the sound input has no options panel), the Documents
//   heading and the plug-in windows. A mono document never enables Export Dual Mono.
struct Expected
{
    std::set<int16_t> file, edit, action, audio, newItems, options;
};

const std::set<int16_t> kWindowEnabled = {1, 2, 3, 5, 8, 9, 10};

Expected NoDocument(bool clipboard)
{
    Expected e;
    e.file = {1, 2, 10, 11, 12, 34};
    if (clipboard)
        e.edit = {8, 17};
    e.action = {10, 28};
    // Record and Record Settings: the output is the Sound Manager's and nothing plays.
    e.audio = {7, 8, 10, 12};
    e.newItems = {1, 2, 4};
    e.options = {1, 2, 5, 6, 7, 8, 9, 11, 13, 14, 17, 18, 20, 24};
    return e;
}

Expected Document(bool selection, bool modified, bool undoable, bool playing, bool clipboard)
{
    Expected e;
    e.file = {1, 2, 11, 12, 19, 34};
    if (!playing)
    {
        e.file.insert({3, 4, 7, 8, 10});
        if (modified)
            e.file.insert(6);
        if (selection)
            e.file.insert(15);
    }
    e.edit = {3, 11, 19, 20, 21, 22, 23, 24, 25};
    if (selection)
        e.edit.insert({5, 6, 12, 13, 14, 15});
    if (undoable)
        e.edit.insert(1);
    if (clipboard)
        e.edit.insert({7, 8, 9, 10, 17});
    e.action = {2, 3, 4, 7, 8, 10, 16, 17, 19, 20, 21, 23, 24, 25, 27, 28};
    if (selection)
        e.action.insert({5, 11, 12, 13, 15, 30});
    else
        e.action.insert(22);
    e.audio = {1, 2, 3, 4, 5, 6, 10, 12};
    if (!playing)
        e.audio.insert({7, 8}); // Record and Record Settings
    e.newItems = {1, 2};
    if (!playing)
        e.newItems.insert(4);
    if (selection)
        e.newItems.insert(3);
    e.options = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 17, 18, 20, 24};
    return e;
}

} // namespace

TEST_F(MenuTest, EveryItemIsEnabledByTheRulesInEachSituation)
{
    auto check = [](const char* situation, const Expected& e, std::set<int16_t> recent)
    {
        MaintainMenus();
        const std::map<int16_t, const std::set<int16_t>*> menus = {
            {kFileMenuID, &e.file},          {kEditMenuID, &e.edit},    {kActionMenuID, &e.action},
            {kAudioMenuID, &e.audio},        {kNewMenuID, &e.newItems}, {kOptionsMenuID, &e.options},
            {kWindowMenuID, &kWindowEnabled}};
        for (const auto& [menu, enabled] : menus)
        {
            const int16_t last = menu == kWindowMenuID ? 18 : int16_t(CountMenuItems(RUR_Menu(menu)));
            for (int16_t item = 1; item <= last; ++item)
            {
                if (Separator(menu, item))
                    continue;
                const bool want = enabled->count(item) > 0 || (menu == kFileMenuID && recent.count(item) > 0);
                EXPECT_EQ(Enabled(menu, item), want) << situation << ": menu " << menu << " item " << item
                                                     << " \"" << ItemText(menu, item) << "\"";
            }
        }
        // Whole menus: the Process menu is dimmed while it lists no process (none is registered here)
        // and the sampler menu always; Go To needs a document; the Location menu lists the current
        // document's markers. The Plug-ins menu offers the five insert slots, Nubix (7) and Bounce
        // (9); each slot its VST and Audio Unit menus.
        EXPECT_FALSE(Enabled(kProcessMenuID, 0)) << situation;
        EXPECT_FALSE(Enabled(kSamplerMenuID, 0)) << situation;
        EXPECT_TRUE(Enabled(kPlugInsMenuID, 0)) << situation;
        for (int16_t item : {1, 2, 3, 4, 5})
            EXPECT_TRUE(Enabled(kPlugInsMenuID, item)) << situation << ": Insert " << item;
        EXPECT_TRUE(Enabled(kPlugInsMenuID, 7)) << situation;
        EXPECT_TRUE(Enabled(kPlugInsMenuID, 9)) << situation;
        for (int16_t slot = 168; slot <= 172; ++slot)
        {
            EXPECT_TRUE(Enabled(slot, 1) && Enabled(slot, 2)) << situation << ": slot menu " << slot;
            EXPECT_TRUE(Enabled(slot, 3)) << situation << ": slot menu " << slot;
        }
        EXPECT_EQ(Enabled(kGoToMenuID, 0), numRURWin > 0) << situation;
        EXPECT_TRUE(Enabled(kLocationMenuID, 0)) << situation;
    };

    check("no document", NoDocument(false), {});
    // Hardware Settings shows the audio driver's own settings: with the driver as output it is on.
    gSoundOutputDevice = kDeviceDriver;
    MaintainMenus();
    EXPECT_TRUE(Enabled(kAudioMenuID, 11));
    gSoundOutputDevice = kDefaultSoundOutput;

    RURWin* w = Open("a.aif", 4000);
    ASSERT_NE(w, nullptr);
    const std::set<int16_t> recent = {21}; // the opened file is the one recent document
    EXPECT_EQ(ItemText(kFileMenuID, 21), "a.aif");
    EXPECT_EQ(ItemText(kFileMenuID, 22), "<none>");
    check("document, insertion point", Document(false, false, false, false, false), recent);
    EXPECT_EQ(ItemText(kEditMenuID, 1), "Undo");

    w->selStart = 1000;
    w->selEnd = 2000;
    check("document, selection", Document(true, false, false, false, false), recent);

    // New Marker changes the document: Save and Undo come on.
    Choose(kActionMenuID, 19);
    ASSERT_EQ(w->modified, 1);
    check("document, selection, modified", Document(true, true, true, false, false), recent);
    EXPECT_EQ(ItemText(kEditMenuID, 1), "Undo New Marker");
    EXPECT_EQ(ItemText(kEditMenuID, 2), "Redo");

    // A queued play request.
    ThePlayback().queue.audio_Q[0] = AQEvent{};
    ThePlayback().queue.audio_Q[0].source = w;
    ThePlayback().queue.audio_Q[0].state = 1;
    ThePlayback().queue.numAQ.store(1);
    check("document, selection, modified, playing", Document(true, true, true, true, false), recent);
    ThePlayback().queue.numAQ.store(0);

    Choose(kEditMenuID, kEditCopy);
    ASSERT_NE(CCP.file, nullptr);
    check("document, selection, modified, clipboard", Document(true, true, true, false, true), recent);

    // Undo takes the marker away again: Redo names it, nothing is left to undo.
    Choose(kEditMenuID, kEditUndo);
    MaintainMenus();
    EXPECT_EQ(ItemText(kEditMenuID, 1), "Undo");
    EXPECT_EQ(ItemText(kEditMenuID, 2), "Redo New Marker");
    EXPECT_FALSE(Enabled(kEditMenuID, 1));
    EXPECT_TRUE(Enabled(kEditMenuID, 2));

    w->modified = 0;
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 0);
    check("no document, clipboard", NoDocument(true), recent);
    EXPECT_EQ(ItemText(kEditMenuID, 2), "Redo");
}

// The Go To menu's items stand where its handler numbers them: a person choosing "Time…" is asked
// for a time, not taken to the loop's start.
TEST_F(MenuTest, TheGoToItemsAreNumberedAsTheirHandlerTakesThem)
{
    ASSERT_EQ(CountMenuItems(RUR_Menu(kGoToMenuID)), 6u);
    const std::pair<int16_t, const char*> items[] = {{kGoToMenuSelectionStart, "Selection Start"},
                                                     {kGoToMenuSelectionEnd, "Selection End"},
                                                     {kGoToMenuLoopStart, "Loop Start"},
                                                     {kGoToMenuLoopEnd, "Loop End"},
                                                     {kGoToMenuMarker, "Marker"},
                                                     {kGoToMenuTime, "Time"}};
    for (const auto& [item, text] : items)
        EXPECT_EQ(ItemText(kGoToMenuID, item).rfind(text, 0), 0u) << "item " << item << " reads "
                                                                   << ItemText(kGoToMenuID, item);
}

TEST_F(MenuTest, ExportDualMonoNeedsAStereoDocument)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    MaintainMenus();
    EXPECT_FALSE(Enabled(kFileMenuID, 14));
    w->editList->channels = 2;
    MaintainMenus();
    EXPECT_TRUE(Enabled(kFileMenuID, 14));
    w->editList->channels = 1;
}

// Audio > Play Selection run to its end by itself: the selection's frames play, nothing stays queued,
// and the items refused while something is queued (Close, Close All, Save As) come back without any
// other command re-reading the menus.
TEST_F(MenuTest, APlayThatEndsByItselfGivesTheFileItemsBack)
{
    const std::string capture = PathOf("played.raw");
    setenv("ZEPH_SOUND_CAPTURE", capture.c_str(), 1);
    RURWin* w = Open("a.aif", 6000);
    ASSERT_NE(w, nullptr);
    w->selStart = 1000;
    w->selEnd = 3000;
    Choose(kAudioMenuID, 3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    const int16_t kClose = 3, kCloseAll = 4, kSaveAs = 7;
    for (int16_t item : {kClose, kCloseAll, kSaveAs})
        EXPECT_FALSE(Enabled(kFileMenuID, item)) << "item " << item << " while playing";
    // The idle pump as the main loop runs it, until the play has ended (a minute at most).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ThePlayback().queue.numAQ.load() > 0 && std::chrono::steady_clock::now() < until)
    {
        RUR_TaskManager();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 0) << "the play did not end";
    for (int16_t item : {kClose, kCloseAll, kSaveAs})
        EXPECT_TRUE(Enabled(kFileMenuID, item)) << "item " << item << " after the play's end";
    RUR_DisposeSoundChannel();
    unsetenv("ZEPH_SOUND_CAPTURE");
    // The device's capture: frames 1000..2999 (sample i is i x 7), on both sides of the mono document.
    std::vector<int16_t> played;
    if (std::FILE* f = std::fopen(capture.c_str(), "rb"))
    {
        int16_t pair[2];
        while (std::fread(pair, 4, 1, f) == 1)
            played.insert(played.end(), pair, pair + 2);
        std::fclose(f);
    }
    ASSERT_EQ(played.size(), size_t(2 * 2000));
    EXPECT_EQ(played[0], Written(1000));
    EXPECT_EQ(played[2 * 1999], Written(2999));
}

// Save writes an edited document over its own file; the file reads back with the edit.
TEST_F(MenuTest, SaveWritesTheEditIntoTheDocumentsFile)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    w->selStart = 100;
    w->selEnd = 300;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->editList->length, 800);
    MaintainMenus();
    ASSERT_TRUE(Enabled(kFileMenuID, 6));
    Choose(kFileMenuID, 6);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(w->modified, 0);
    MaintainMenus();
    EXPECT_FALSE(Enabled(kFileMenuID, 6)); // nothing left to save

    const AIFF back = ReadAIFF(PathOf("a.aif"));
    ASSERT_EQ(back.frames, 800);
    ASSERT_EQ(back.samples.size(), 800u);
    // Frames 0-99 stay, 300-999 follow them.
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(back.samples[size_t(i)], Written(i < 100 ? i : i + 200)) << "frame " << i;

    // The saved document goes on: an edit after the save is undone without a word.
    w = &gafmWin[currRURWin];
    w->selStart = 0;
    w->selEnd = 800;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->editList->length, 0);
    Choose(kEditMenuID, kEditUndo);
    EXPECT_EQ(w->editList->length, 800);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

// A save while another program has the document's file open (another Zeph reading it, which holds a
// shared lock on it) replaces the file without a word and leaves no temporary file behind: the other
// program goes on reading the old contents it has open.
TEST_F(MenuTest, ASaveWhileAnotherProgramHasTheFileOpenLeavesNothingBehind)
{
    RURWin* w = Open("held.aif", 1000);
    ASSERT_NE(w, nullptr);
    const int other = open(PathOf("held.aif").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    w->selStart = 100;
    w->selEnd = 300;
    Choose(kEditMenuID, kEditDelete);
    Choose(kFileMenuID, 6);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(gafmWin[currRURWin].modified, 0);
    EXPECT_EQ(ReadAIFF(PathOf("held.aif")).frames, 800);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(mPath))
        if (e.path().filename().string().rfind("ZephSaveTEMP.", 0) == 0)
            left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    // The other program still reads the whole old file: 1000 frames of 2 bytes after the header.
    struct stat st
    {
    };
    ASSERT_EQ(fstat(other, &st), 0);
    EXPECT_GE(st.st_size, 2000);
    close(other);
}

// The screen window's title on the desktop names the front document and marks it while it has unsaved
// changes; saving takes the mark away, and with no document it is the program's name.
TEST_F(MenuTest, TheDesktopTitleNamesTheFrontDocumentAndItsUnsavedState)
{
    namespace ti = platform::toolbox::test;
    auto settle = []
    {
        for (int i = 0; i < 3; ++i)
            MainEvent();
        ti::RunUntilIdle(0.5);
    };
    settle();
    EXPECT_EQ(ti::ScreenWindowTitle(), "Zeph");
    RURWin* w = Open("song.aif", 1000);
    ASSERT_NE(w, nullptr);
    settle();
    EXPECT_EQ(ti::ScreenWindowTitle(), "song.aif - Zeph");
    w->selStart = 100;
    w->selEnd = 300;
    Choose(kEditMenuID, kEditDelete);
    settle();
    EXPECT_EQ(ti::ScreenWindowTitle(), "*song.aif - Zeph");
    Choose(kFileMenuID, 6); // Save
    settle();
    EXPECT_EQ(ti::ScreenWindowTitle(), "song.aif - Zeph");
    Open("other.aif", 500);
    settle();
    EXPECT_EQ(ti::ScreenWindowTitle(), "other.aif - Zeph");
    while (numRURWin > 0)
        RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
    settle();
    EXPECT_EQ(ti::ScreenWindowTitle(), "Zeph");
}

// Save A Copy As writes the document to another file and leaves it as it was (modified, its own
// file); Save As writes it and makes that file the document's.
TEST_F(MenuTest, SaveAsAndSaveACopyAsWriteTheChosenFile)
{
    RURWin* w = Open("a.aif", 600);
    ASSERT_NE(w, nullptr);
    w->selStart = 0;
    w->selEnd = 100;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->modified, 1);
    RUR_SetSaveDialog(ChooseAIFF);

    sSaveChoice = Spec("copy.aif");
    Choose(kFileMenuID, 8);
    const AIFF copy = ReadAIFF(PathOf("copy.aif"));
    ASSERT_EQ(copy.frames, 500) << ::testing::PrintToString(Messages());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(copy.samples[size_t(i)], Written(i + 100)) << "frame " << i;
    EXPECT_EQ(w->modified, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0]), "a.aif");
    EXPECT_EQ(ReadAIFF(PathOf("a.aif")).frames, 600); // the original is untouched

    sSaveChoice = Spec("renamed.aif");
    Choose(kFileMenuID, 7);
    const AIFF renamed = ReadAIFF(PathOf("renamed.aif"));
    ASSERT_EQ(renamed.frames, 500) << ::testing::PrintToString(Messages());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(renamed.samples[size_t(i)], Written(i + 100)) << "frame " << i;
    EXPECT_EQ(w->modified, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w->fileSpec.name + 1), w->fileSpec.name[0]),
              "renamed.aif");
    EXPECT_EQ(ReadAIFF(PathOf("a.aif")).frames, 600);
}

// After Save As the document is the saved file, as if it had been opened from it: its record, its
// window and its Window menu item carry the file's name, the recent documents list the file first (the
// original after it), an edit made after it is undone, a later Save writes that file and not the
// original, and the recent item reopens it. Save A Copy As before it changes none of these and adds
// nothing to the recent documents.
TEST_F(MenuTest, SaveAsMakesTheSavedFileTheDocument)
{
    RURWin* w = Open("a.aif", 600);
    ASSERT_NE(w, nullptr);
    // The names the document shows: its record's title, its window's title, its Window menu item.
    auto names = [&]
    {
        std::vector<std::string> shown{std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0])};
        CFStringRef text = nullptr;
        shown.push_back(w->window && CopyWindowTitleAsCFString(w->window, &text) == noErr
                            ? platform::cf::ToUTF8(text)
                            : "(no window title)");
        if (text)
            CFRelease(text);
        text = nullptr;
        std::string item = "(no Window menu item)";
        MenuHandle menu = RUR_Menu(kWindowMenuID);
        for (int16_t k = kFirstWindowMenuDocument; menu && k <= int16_t(CountMenuItems(menu)); ++k)
            if (RUR_DocumentForWindowMenuItem(k) == currRURWin &&
                CopyMenuItemTextAsCFString(menu, MenuItemIndex(k), &text) == noErr)
            {
                item = platform::cf::ToUTF8(text);
                CFRelease(text);
            }
        shown.push_back(item);
        return shown;
    };
    auto recent = [&]
    {
        MaintainMenus();
        return std::vector<std::string>{ItemText(kFileMenuID, 21), ItemText(kFileMenuID, 22),
                                        ItemText(kFileMenuID, 23)};
    };
    using Names = std::vector<std::string>;
    ASSERT_EQ(names(), (Names{"a.aif", "a.aif", "a.aif"}));
    ASSERT_EQ(recent(), (Names{"a.aif", "<none>", "<none>"}));
    w->selStart = 0;
    w->selEnd = 100;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->modified, 1);
    RUR_SetSaveDialog(ChooseAIFF);

    sSaveChoice = Spec("copy.aif");
    Choose(kFileMenuID, 8);
    ASSERT_EQ(ReadAIFF(PathOf("copy.aif")).frames, 500) << ::testing::PrintToString(Messages());
    EXPECT_EQ(names(), (Names{"a.aif", "a.aif", "a.aif"}));
    EXPECT_EQ(recent(), (Names{"a.aif", "<none>", "<none>"}));
    EXPECT_EQ(w->modified, 1);

    sSaveChoice = Spec("renamed.aif");
    Choose(kFileMenuID, 7);
    ASSERT_EQ(ReadAIFF(PathOf("renamed.aif")).frames, 500) << ::testing::PrintToString(Messages());
    ASSERT_EQ(numRURWin, 1);
    w = &gafmWin[currRURWin];
    EXPECT_EQ(names(), (Names{"renamed.aif", "renamed.aif", "renamed.aif"}));
    EXPECT_EQ(recent(), (Names{"renamed.aif", "a.aif", "<none>"}));
    EXPECT_EQ(w->modified, 0);
    EXPECT_FALSE(Enabled(kFileMenuID, 6)); // nothing left to save

    // An edit after the save is undone; the same edit again is saved into renamed.aif (frames 150-599
    // of the original), without the save dialog, which is taken away so that asking would fail.
    w->selStart = 0;
    w->selEnd = 50;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->editList->length, 450);
    Choose(kEditMenuID, kEditUndo);
    EXPECT_EQ(w->editList->length, 500);
    w->selStart = 0;
    w->selEnd = 50;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->editList->length, 450);
    RUR_SetSaveDialog(nullptr);
    Choose(kFileMenuID, 6);
    const AIFF later = ReadAIFF(PathOf("renamed.aif"));
    ASSERT_EQ(later.frames, 450) << ::testing::PrintToString(Messages());
    for (int i = 0; i < 450; ++i)
        ASSERT_EQ(later.samples[size_t(i)], Written(i + 150)) << "frame " << i;
    EXPECT_EQ(ReadAIFF(PathOf("a.aif")).frames, 600); // the original is untouched
    EXPECT_EQ(w->modified, 0);
    EXPECT_EQ(recent(), (Names{"renamed.aif", "a.aif", "<none>"})); // a Save keeps the order
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // Closed, the first recent item reopens the saved file.
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 0);
    Choose(kFileMenuID, 21);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"renamed.aif"});
    EXPECT_EQ(gafmWin[0].editList->length, 450);
}

// A file name as Linux allows it: `bytes` bytes of UTF-8 with accents, CJK and an emoji, ending in
// `extension`, far beyond the 63 bytes of a catalog name.
std::string LongUtf8Name(const std::string& start, size_t bytes, const std::string& extension)
{
    std::string name = start + " Opéra à Genève – 東京ライブ録音 🎻 ";
    while (name.size() + extension.size() + 2 <= bytes)
        name += "é";
    while (name.size() + extension.size() < bytes)
        name += "x";
    return name + extension;
}

// The text of a menu item as the menu holds it, in UTF-8.
std::string ItemTextUTF8(int16_t menu, int16_t item)
{
    CFStringRef text = nullptr;
    if (CopyMenuItemTextAsCFString(RUR_Menu(menu), MenuItemIndex(item), &text) != noErr || !text)
        return "(no text)";
    const std::string utf8 = platform::cf::ToUTF8(text);
    CFRelease(text);
    return utf8;
}

// A menu item's text read as the name it shows: `whole` when the item is that name, whole or shortened in
// its middle (its first bytes, an ellipsis, its last bytes); the item's own text otherwise.
std::string ItemShowing(const std::string& item, const std::string& whole)
{
    const size_t cut = item.find("\xE2\x80\xA6");
    if (item == whole)
        return whole;
    if (cut == std::string::npos || cut == 0)
        return item;
    const std::string head = item.substr(0, cut), tail = item.substr(cut + 3);
    const bool shortened = tail.size() > 4 && head.size() + tail.size() < whole.size() &&
                           whole.compare(0, head.size(), head) == 0 &&
                           whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
    return shortened ? whole : item;
}

std::vector<std::string> sProposedNames;

// The save dialog, noting the name it proposes, then choosing as ChooseAIFF does.
Boolean NoteNameAndChooseAIFF(CFStringRef name, StandardFileReply* reply)
{
    sProposedNames.push_back(name ? platform::cf::ToUTF8(name) : "(none)");
    return ChooseAIFF(name, reply);
}

// A document whose file's name is 200 bytes of UTF-8 opens as the Finder opens it; its window, the
// desktop's title and the names Save As and Save A Copy As propose all give the whole name as it is,
// its Window menu item and the recent list its start and end around an ellipsis; Save As writes a file
// of a name as long and as varied, which the recent item opens again.
TEST_F(MenuTest, NamesOfAnyLengthAndAnyUtf8AreShownWholeAndSaved)
{
    namespace ti = platform::toolbox::test;
    const std::string name = LongUtf8Name("Live", 200, ".aif");
    const std::string saved = LongUtf8Name("Saved", 200, ".aif");
    const std::string copy = LongUtf8Name("Copy", 120, ".aif");
    ASSERT_EQ(name.size(), 200u);
    RURWin* w = Open(name.c_str(), 600);
    ASSERT_NE(w, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
    // A menu shortens a long name in its middle, keeping its start and its end: the item is the name's
    // first bytes, an ellipsis and its last bytes.
    auto shortenedFrom = [](const std::string& item, const std::string& whole)
    {
        const size_t cut = item.find("\xE2\x80\xA6");
        if (cut == std::string::npos || cut == 0)
            return false;
        const std::string head = item.substr(0, cut), tail = item.substr(cut + 3);
        return tail.size() > 4 && whole.compare(0, head.size(), head) == 0 &&
               whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The window's title, its Window menu item ("shortened" and the whole name when it is the name
    // shortened) and the desktop's title.
    auto shown = [&](const std::string& whole)
    {
        w = &gafmWin[currRURWin];
        std::vector<std::string> names;
        CFStringRef text = nullptr;
        names.push_back(w->window && CopyWindowTitleAsCFString(w->window, &text) == noErr
                            ? platform::cf::ToUTF8(text)
                            : "(no window title)");
        if (text)
            CFRelease(text);
        std::string item = "(no Window menu item)";
        MenuHandle menu = RUR_Menu(kWindowMenuID);
        for (int16_t k = kFirstWindowMenuDocument; menu && k <= int16_t(CountMenuItems(menu)); ++k)
            if (RUR_DocumentForWindowMenuItem(k) == currRURWin)
                item = ItemTextUTF8(kWindowMenuID, k);
        names.push_back(shortenedFrom(item, whole) ? "shortened " + whole : item);
        for (int i = 0; i < 3; ++i)
            MainEvent();
        ti::RunUntilIdle(0.5);
        names.push_back(ti::ScreenWindowTitle());
        return names;
    };
    auto recent = [&]
    {
        MaintainMenus();
        return std::vector<std::string>{ItemTextUTF8(kFileMenuID, 21), ItemTextUTF8(kFileMenuID, 22)};
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(shown(name), (Names{name, "shortened " + name, name + " - Zeph"}));
    Names items = recent();
    EXPECT_TRUE(shortenedFrom(items[0], name)) << items[0];
    EXPECT_EQ(items[1], "<none>");

    w->selStart = 0;
    w->selEnd = 100;
    Choose(kEditMenuID, kEditDelete);
    ASSERT_EQ(w->modified, 1);

    sProposedNames.clear();
    RUR_SetSaveDialog(NoteNameAndChooseAIFF);
    sSaveChoice = Spec(copy.c_str());
    Choose(kFileMenuID, 8); // Save A Copy As…
    ASSERT_EQ(ReadAIFF(PathOf(copy.c_str())).frames, 500) << ::testing::PrintToString(Messages());
    EXPECT_EQ(shown(name), (Names{name, "shortened " + name, "*" + name + " - Zeph"}));

    sSaveChoice = Spec(saved.c_str());
    Choose(kFileMenuID, 7); // Save As…
    ASSERT_EQ(ReadAIFF(PathOf(saved.c_str())).frames, 500) << ::testing::PrintToString(Messages());
    EXPECT_EQ(sProposedNames, (Names{name, name}));
    EXPECT_EQ(shown(saved), (Names{saved, "shortened " + saved, saved + " - Zeph"}));
    items = recent();
    EXPECT_TRUE(shortenedFrom(items[0], saved)) << items[0];
    EXPECT_TRUE(shortenedFrom(items[1], name)) << items[1];
    EXPECT_EQ(ReadAIFF(PathOf(name.c_str())).frames, 600); // the original is untouched
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // Closed, the recent item opens the saved file again under its whole name.
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 0);
    Choose(kFileMenuID, 21);
    ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
    EXPECT_EQ(shown(saved), (Names{saved, "shortened " + saved, saved + " - Zeph"}));
    EXPECT_EQ(gafmWin[0].editList->length, 500);
}

// A document shows its file's name as the file's catalog reads it, in its window title, its Window menu
// item (a long one shortened in its middle), the desktop's title and its recent item: a name in any
// script whole, and a byte of a Linux name that is not part of a UTF-8 character (a Latin-1 "é", E9) as
// U+FFFD (EF BF BD) in its place.
TEST_F(MenuTest, ANameShowsInTheTitlesAndMenusAsTheCatalogReadsIt)
{
    namespace ti = platform::toolbox::test;
    // Cyrillic, Japanese and an emoji: 104 bytes of UTF-8.
    const std::string take = "\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C \xD0\xBA\xD0\xBE\xD0\xBD\xD1\x86\xD0\xB5"
                             "\xD1\x80\xD1\x82\xD0\xB0 \xD0\xB2 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB5 "
                             "\xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE9\x8C\xB2"
                             "\xE9\x9F\xB3 \xF0\x9F\x8E\xBB \xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB9 "
                             "\xD0\xB4\xD1\x83\xD0\xB1\xD0\xBB\xD1\x8C.aif";
    ASSERT_EQ(take.size(), 104u);
    struct Case
    {
        std::string file;  // the file's name on disk
        std::string shown; // the name every title and item shows
    };
    for (const Case& c : {Case{take, take}, Case{"caf\xE9 take.aif", "caf\xEF\xBF\xBD take.aif"}})
    {
        SCOPED_TRACE(c.shown);
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        for (int i = 0; i < kRecentDocuments; ++i)
            ForgetRecent(i);
        RURWin* w = Open(c.file.c_str(), 300);
        ASSERT_NE(w, nullptr) << ::testing::PrintToString(Messages());
        ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
        CFStringRef title = nullptr;
        ASSERT_EQ(CopyWindowTitleAsCFString(w->window, &title), noErr);
        EXPECT_EQ(platform::cf::ToUTF8(title), c.shown);
        CFRelease(title);
        ASSERT_EQ(RUR_DocumentForWindowMenuItem(kFirstWindowMenuDocument), 0);
        EXPECT_EQ(ItemShowing(ItemTextUTF8(kWindowMenuID, kFirstWindowMenuDocument), c.shown), c.shown);
        MaintainMenus();
        EXPECT_EQ(ItemShowing(ItemTextUTF8(kFileMenuID, 21), c.shown), c.shown);
        for (int i = 0; i < 3; ++i)
            MainEvent();
        ti::RunUntilIdle(0.5);
        EXPECT_EQ(ti::ScreenWindowTitle(), c.shown + " - Zeph");
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    }
}

// New Marker numbers the stored name on ("Verse 9" gives "Verse 10"), puts the marker at the
// selection start (with Shift at its end), and the saved file holds it.
TEST_F(MenuTest, NewMarkerIsAddedAndSaved)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    PStrFromUTF8("Verse 9", w->defaultMarkerName);
    w->selStart = 250;
    w->selEnd = 400;
    Choose(kActionMenuID, 19);
    kbdSHIFT = 1;
    Choose(kActionMenuID, 19);
    kbdSHIFT = 0;
    ASSERT_EQ(w->markerCount, 2);
    EXPECT_EQ(w->markers[0].position, 250);
    EXPECT_STREQ(w->markers[0].name, "Verse 10");
    EXPECT_EQ(w->markers[1].position, 400);
    EXPECT_STREQ(w->markers[1].name, "Verse 11");
    EXPECT_STREQ(w->undoNewest->undoName, "New Marker");

    // The Location menu lists both; choosing one shows it and puts the insertion point there (with
    // Option the selection stays).
    MaintainMenus();
    ASSERT_EQ(CountMenuItems(RUR_Menu(kLocationMenuID)), 2);
    EXPECT_EQ(ItemText(kLocationMenuID, 2), "Verse 11");
    kbdOPT = 1;
    Choose(kLocationMenuID, 1);
    kbdOPT = 0;
    EXPECT_EQ(w->selStart, 250);
    EXPECT_EQ(w->selEnd, 400);
    w->viewStart = 0;
    w->viewEnd = 100;
    Choose(kLocationMenuID, 2);
    EXPECT_EQ(w->selStart, 400);
    EXPECT_EQ(w->selEnd, 400);
    EXPECT_LE(w->viewStart, 400);
    EXPECT_GE(w->viewEnd, 400);
    w->selStart = 250;
    w->selEnd = 400;

    RUR_SetSaveDialog(ChooseAIFF);
    sSaveChoice = Spec("marked.aif");
    Choose(kFileMenuID, 7);
    const AIFF back = ReadAIFF(PathOf("marked.aif"));
    ASSERT_EQ(back.frames, 1000) << ::testing::PrintToString(Messages());
    const std::vector<std::pair<uint32_t, std::string>> want = {{250, "Verse 10"}, {400, "Verse 11"}};
    EXPECT_EQ(back.markers, want);

    // Closed, the document's markers leave the Location menu; another document with as many
    // markers at the same index lists its own.
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 0);
    MaintainMenus();
    EXPECT_EQ(CountMenuItems(RUR_Menu(kLocationMenuID)), 0);
    RURWin* other = Open("b.aif", 1000);
    ASSERT_NE(other, nullptr);
    ASSERT_GE(RUR_NewMarker(other, 10, "Intro", 0, 1), 0);
    ASSERT_GE(RUR_NewMarker(other, 20, "Beijing_\xC3\xA9 \xE5\x8C\x97\xE4\xBA\xAC", 0, 1), 0);
    MaintainMenus();
    ASSERT_EQ(CountMenuItems(RUR_Menu(kLocationMenuID)), 2);
    EXPECT_EQ(ItemText(kLocationMenuID, 1), "Intro");
    // A name beyond ASCII is listed with its own characters ("Beijing_é 北京"), the CJK ones too.
    EXPECT_EQ(ItemTextUTF8(kLocationMenuID, 2), "Beijing_\xC3\xA9 \xE5\x8C\x97\xE4\xBA\xAC");
}

// New Mono Document makes an empty, unmodified "Untitled" document whose history starts at "to
// Original"; New Stereo Document the same with two channels, both selected. Audio pasted into the
// mono one is saved through the dialog, since it has no file yet.
TEST_F(MenuTest, NewDocumentsAreEmptyAndSaveThroughTheDialog)
{
    RURWin* source = Open("a.aif", 500);
    ASSERT_NE(source, nullptr);
    source->selStart = 0;
    source->selEnd = 200;
    Choose(kEditMenuID, kEditCopy);
    ASSERT_NE(CCP.file, nullptr);

    Choose(kNewMenuID, 2);
    ASSERT_EQ(numRURWin, 2);
    RURWin* stereo = &gafmWin[1];
    EXPECT_EQ(currRURWin, 1);
    EXPECT_EQ(stereo->editList->channels, 2);
    EXPECT_EQ(stereo->selChannel, 2);
    EXPECT_EQ(stereo->editList->length, 0);
    EXPECT_EQ(stereo->modified, 0);
    EXPECT_TRUE(RUR_WindowNameIsUntitled(stereo));
    ASSERT_NE(stereo->undoNewest, nullptr);
    EXPECT_STREQ(stereo->undoNewest->undoName, "to Original");
    EXPECT_EQ(RUR_UndoChainLength(stereo), 1);
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 1);

    Choose(kNewMenuID, 1);
    ASSERT_EQ(numRURWin, 2);
    RURWin* mono = &gafmWin[1];
    EXPECT_EQ(mono->editList->channels, 1);
    EXPECT_EQ(mono->modified, 0);
    EXPECT_STREQ(mono->undoNewest->undoName, "to Original");
    Choose(kEditMenuID, kEditPaste);
    ASSERT_EQ(mono->editList->length, 200);
    ASSERT_EQ(mono->modified, 1);

    RUR_SetSaveDialog(ChooseAIFF);
    sSaveChoice = Spec("new.aif");
    Choose(kFileMenuID, 6);
    const AIFF back = ReadAIFF(PathOf("new.aif"));
    ASSERT_EQ(back.frames, 200) << ::testing::PrintToString(Messages());
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(back.samples[size_t(i)], Written(i)) << "frame " << i;
    EXPECT_EQ(mono->modified, 0);

    // Saved, it is no longer untitled: a second paste is saved into new.aif without the dialog (taken
    // away, so that asking would save nothing).
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mono->title + 1), mono->title[0]), "new.aif");
    EXPECT_FALSE(RUR_WindowNameIsUntitled(mono));
    mono->selStart = mono->selEnd = 200;
    Choose(kEditMenuID, kEditPaste);
    ASSERT_EQ(mono->editList->length, 400);
    RUR_SetSaveDialog(nullptr);
    Choose(kFileMenuID, 6);
    const AIFF twice = ReadAIFF(PathOf("new.aif"));
    ASSERT_EQ(twice.frames, 400) << ::testing::PrintToString(Messages());
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(twice.samples[size_t(i)], Written(i % 200)) << "frame " << i;
    EXPECT_EQ(mono->modified, 0);
}

// Document from Selection: a new document holding a copy of the selection.
TEST_F(MenuTest, DocumentFromSelectionHoldsTheSelection)
{
    RURWin* source = Open("a.aif", 500);
    ASSERT_NE(source, nullptr);
    source->selStart = 100;
    source->selEnd = 150;
    Choose(kNewMenuID, 3);
    ASSERT_EQ(numRURWin, 2);
    EXPECT_EQ(gafmWin[1].editList->length, 50);
    EXPECT_EQ(gafmWin[1].editList->channels, 1);
    EXPECT_EQ(gafmWin[0].editList->length, 500); // the source keeps its audio

    // One side of a stereo document is refused by Copy; the clipboard's older contents (the 50 frames
    // above) do not become a new document.
    ChangeCurrRURWin(0);
    source = &gafmWin[0];
    source->editList->channels = 2;
    source->selChannel = 0;
    platform::alert::ClearRecordedAlerts();
    Choose(kNewMenuID, 3);
    source->editList->channels = 1;
    source->selChannel = 1;
    EXPECT_EQ(numRURWin, 2);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("This operation cannot be completed on just one side of a stereo document."),
              std::string::npos)
        << messages[0];
}

// With the playlist window in front, File > Save As and Save save the playlist, whichever window was in
// front before: a click on its title bar brings it forward, and its activation gives the File menu's
// items to the playlist. The save dialog starts in the home folder, although the last dialog was left
// in the cache folder among the editor's temporary files; the file typed there is a playlist file with
// its events. After a change, Command-S writes the same file again without asking.
TEST_F(MenuTest, WithThePlaylistInFrontSaveAsAndSaveWriteThePlaylistFile)
{
    namespace test = platform::toolbox::test;
    const std::string home = PathOf("home");
    std::filesystem::create_directories(home);
    std::ofstream(home + "/notes.txt") << "mine";
    SetHome(home);
    std::string cache;
    int16_t cacheVol = 0;
    int32_t cacheDir = 0;
    ASSERT_TRUE(RUR_CacheFolder(&cacheVol, &cacheDir, &cache));
    std::ofstream(cache + "/RUR.temp.Rec.1") << "take";
    test::SetFileDialogFolder(cache);

    RURWin* w = Open("a.aif", 6000);
    ASSERT_NE(w, nullptr);
    // Ten CD frames: a new playlist is an audio-CD playlist, which cuts events to whole CD frames.
    ASSERT_GT(RUR_NewRegion(w, 0, 5880, 0, 0, "r", false, false), 0);
    Choose(kNewMenuID, 4);
    ASSERT_NE(currPL, nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1) << ::testing::PrintToString(Messages());
    ClickTitleBar(w->window);
    ASSERT_EQ(FrontNonFloatingWindow(), w->window);
    EXPECT_EQ(gPlaylistIsFront, 0);
    ClickTitleBar(currPL->window);
    ASSERT_EQ(FrontNonFloatingWindow(), currPL->window);
    EXPECT_EQ(gPlaylistIsFront, 1);
    EXPECT_TRUE(Enabled(kFileMenuID, 7));

    // Save As: a name typed over the one offered; the dialog puts the playlist's extension on it.
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(test::FileDialogPart::NameField));
            for (int i = 0; i < 40; ++i)
                test::Type(0x33, 8);
            for (char c : std::string("mypl"))
                test::Type(0, c);
            test::Type(0x24, '\r');
        });
    Choose(kFileMenuID, 7);
    EXPECT_EQ(test::FileDialogListing(), (std::vector<std::string>{"notes.txt"}))
        << "the dialog starts in the home folder";
    // A version-5 playlist: 'PlV5', the version 0x0500, the event count (1), the rate (44100).
    auto header = [&] { return ScratchFolder::ReadPath(home + "/mypl.zpl").substr(0, 12); };
    EXPECT_EQ(header(), std::string("PlV5\x05\x00\x00\x01\x00\x00\xAC\x44", 12))
        << ::testing::PrintToString(Messages());
    EXPECT_FALSE(std::filesystem::exists(cache + "/mypl.zpl"));
    EXPECT_EQ(currPL->modified, 0);
    EXPECT_FALSE(Enabled(kFileMenuID, 6)); // nothing left to save

    // A second event, then Command-S: the same file, now with two events, and no dialog.
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    MaintainMenus();
    EXPECT_TRUE(Enabled(kFileMenuID, 6));
    bool asked = false;
    test::OnNextFileDialog(
        [&]
        {
            asked = true;
            test::Click(test::FileDialogPoint(test::FileDialogPart::CancelButton));
        });
    test::Type(0x01, 's', cmdKey);
    for (int i = 0; i < 8; ++i)
        MainEvent();
    test::OnNextFileDialog(nullptr);
    EXPECT_FALSE(asked);
    EXPECT_EQ(header(), std::string("PlV5\x05\x00\x00\x02\x00\x00\xAC\x44", 12));
    EXPECT_EQ(currPL->modified, 0);
}

// Edit > Delete with the playlist in front deletes the playlist's selected events, as its own delete
// does, as one playlist undo step: the document behind it, selected whole, keeps its audio. Without
// a selected event Delete is disabled; the items that change a document's audio or markers stay
// disabled while the playlist is in front (Copy still copies the document's selection).
TEST_F(MenuTest, WithThePlaylistInFrontEditDeleteDeletesItsSelectedEventsAndNotTheDocumentsAudio)
{
    RURWin* w = Open("a.aif", 6000);
    ASSERT_NE(w, nullptr);
    for (const char* name : {"one", "two", "three"})
        ASSERT_GT(RUR_NewRegion(w, 0, 5880, 0, 0, name, false, false), 0);
    Choose(kNewMenuID, 4);
    ASSERT_NE(currPL, nullptr);
    for (int16_t r = 0; r < 3; ++r)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, int16_t(w - gafmWin), r), 1)
            << ::testing::PrintToString(Messages());
    // The adds as one step, as Capture Region To Playlist makes them: Undo of the delete goes back here.
    APS_PlaylistMakeUndoable(currPL, "Add Playlist Event", 0, 0);
    auto names = []
    {
        std::vector<std::string> out;
        for (int16_t i = 0; i < currPL->eventCount; ++i)
            out.emplace_back(APS_GetEvent(currPL, i)->name);
        return out;
    };
    const std::vector<std::string> all = names();
    ASSERT_EQ(all.size(), 3u);
    // The document selected whole, and the clipboard filled from it, as the user had them.
    ClickTitleBar(w->window);
    Choose(kEditMenuID, kEditSelectAll);
    Choose(kEditMenuID, kEditCopy);
    ASSERT_NE(CCP.file, nullptr);
    const int32_t length = w->editList->length;
    const std::string docStep = w->undoNewest ? w->undoNewest->undoName : "";
    ClickTitleBar(currPL->window);
    ASSERT_EQ(gPlaylistIsFront, 1);

    const int16_t documentItems[] = {kEditCut,           kEditPaste,   kEditReplace,           kEditInsert,
                                     kEditInsertSilence, kEditSilence, kEditDeleteExceptAudio, kEditCrop};
    auto checkItems = [&](bool eventSelected)
    {
        MaintainMenus();
        for (int16_t item : documentItems)
            EXPECT_FALSE(Enabled(kEditMenuID, item)) << ItemText(kEditMenuID, item);
        EXPECT_TRUE(Enabled(kEditMenuID, kEditCopy));
        EXPECT_EQ(Enabled(kEditMenuID, kEditDelete), eventSelected);
    };
    checkItems(false);
    Choose(kEditMenuID, kEditDelete); // disabled: nothing happens if it is reached anyway
    EXPECT_EQ(names(), all);
    EXPECT_EQ(w->editList->length, length);

    // The first and last events selected (a click, then a Shift-click in the list selects a run; any
    // set of selected events is deleted alike).
    for (int16_t i : {0, 2})
    {
        APS_GetEvent(currPL, i)->selected = 1;
        SD_SelectDoor(currPL->timeline, i, true);
    }
    APS_SyncDBSelectionStates(currPL);
    checkItems(true);
    Choose(kEditMenuID, kEditDelete);
    EXPECT_EQ(names(), std::vector<std::string>{all[1]});
    EXPECT_EQ(w->editList->length, length);
    EXPECT_EQ(w->undoNewest ? w->undoNewest->undoName : "", docStep);
    EXPECT_EQ(ItemText(kEditMenuID, kEditUndo), "Undo Delete Playlist Events");

    Choose(kEditMenuID, kEditUndo);
    EXPECT_EQ(names(), all);
    EXPECT_EQ(w->editList->length, length);
}

// A playlist copied without its Finder type (`cat a.zpl > b.zpl` drops the extended attribute that
// holds it, as most copies on Linux do) is listed by File > Open for its extension and opens; a
// damaged copy is listed too and, chosen, is read as a playlist, whose reader says what is wrong
// (not "does not support this file type").
TEST_F(MenuTest, APlaylistCopiedWithoutItsFileTypeIsListedAndOpens)
{
    namespace test = platform::toolbox::test;
    const std::string folder = PathOf("copies");
    std::filesystem::create_directories(folder);
    const std::string source = folder + "/src.aif";
    WriteAt(source, MonoAIFF(6000));
    // One event over the source's frames 1000 to 3000.
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 1, 44100);
    b.I16("redB", 1).I16("lvoo", 1).I16("wvoo", 1).F64("wvst", 0).F64("wven", 4000).Tag("EVTS").U32(1);
    b.Header("audE", 0).I16("stat", 8003).F64("begn", 0).F64("end ", 2000).I32("gap ", 0);
    b.Chunk("alis", plbytes::Alias(source)).I16("rgID", 1).Name("Verse").F64("rgRS", 1000).F64("rgRE", 3000);
    b.F64("rgTO", 0).F64("rgPG", 0).F64("gain", 32768).I16("#ixs", 0).I16("#oxs", 0).I32("xfit", 0);
    b.I32("xfot", 0).F64("rstt", 1000).F64("rent", 3000).I16("sele", 1).I16("lrvp", 2);
    const std::string bytes(b.bytes.begin(), b.bytes.end());
    WriteAt(folder + "/b.zpl", bytes);
    WriteAt(folder + "/damaged.zpl", "PlV6" + bytes.substr(4, 40));
    // A playlist whose event names the damaged copy as its source document.
    plbytes::Builder o = plbytes::Header("PlV5", 0x0500, 1, 44100);
    o.I16("redB", 1).I16("lvoo", 1).I16("wvoo", 1).F64("wvst", 0).F64("wven", 4000).Tag("EVTS").U32(1);
    o.Header("audE", 0).I16("stat", 8003).F64("begn", 0).F64("end ", 2000).I32("gap ", 0);
    o.Chunk("alis", plbytes::Alias(folder + "/damaged.zpl")).I16("rgID", 1).Name("Verse").F64("rgRS", 1000);
    o.F64("rgRE", 3000).F64("rgTO", 0).F64("rgPG", 0).F64("gain", 32768).I16("#ixs", 0).I16("#oxs", 0);
    o.I32("xfit", 0).I32("xfot", 0).F64("rstt", 1000).F64("rent", 3000).I16("sele", 1).I16("lrvp", 2);
    WriteAt(folder + "/other.zpl", std::string(o.bytes.begin(), o.bytes.end()));
    test::SetFileDialogFolder(folder);
    const FileOpenInstalled fileOpen;

    OpenRowByFileOpen(0);
    EXPECT_EQ(test::FileDialogListing(),
              (std::vector<std::string>{"b.zpl", "damaged.zpl", "other.zpl", "src.aif"}));
    ASSERT_NE(currPL, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(currPL->file.name + 1), currPL->file.name[0]),
              "b.zpl");
    EXPECT_EQ(currPL->eventCount, 1);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // The damaged copy is told as a playlist that cannot be read; the open playlist stays.
    OpenRowByFileOpen(1);
    const std::vector<std::string> said = Messages();
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("The playlist \"damaged.zpl\" could not be read: it does not begin as a Zeph™ "
                            "playlist does",
                            0),
              0u)
        << said[0];
    ASSERT_NE(currPL, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(currPL->file.name + 1), currPL->file.name[0]),
              "b.zpl");

    // A source document is an audio document only: the damaged copy named as one is not read as a
    // playlist while the playlist that names it is being read.
    platform::alert::ClearRecordedAlerts();
    OpenRowByFileOpen(2);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0].rfind("A source document needed for this playlist could not be opened.", 0), 0u)
        << ::testing::PrintToString(Messages());
    for (const std::string& m : Messages())
        EXPECT_EQ(m.find("damaged.zpl"), std::string::npos) << m;
}

// The recent documents: "<none>" items are disabled; an item reopens its file; a file deleted since
// gives the not-found message, which names it, and its item reads "<none>" again.
TEST_F(MenuTest, RecentDocumentsReopenOrSayTheyAreGone)
{
    MaintainMenus();
    for (int16_t item = 21; item <= 32; ++item)
    {
        EXPECT_EQ(ItemText(kFileMenuID, item), "<none>");
        EXPECT_FALSE(Enabled(kFileMenuID, item)) << item;
    }
    ASSERT_NE(Open("a.aif", 300), nullptr);
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 0);
    MaintainMenus();
    ASSERT_EQ(ItemText(kFileMenuID, 21), "a.aif");
    ASSERT_TRUE(Enabled(kFileMenuID, 21));
    EXPECT_FALSE(Enabled(kFileMenuID, 22));

    Choose(kFileMenuID, 21);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"a.aif"});
    EXPECT_EQ(gafmWin[0].editList->length, 300);
    Choose(kFileMenuID, 3);
    ASSERT_EQ(numRURWin, 0);

    std::filesystem::remove(PathOf("a.aif"));
    platform::alert::ClearRecordedAlerts();
    Choose(kFileMenuID, 21);
    EXPECT_EQ(numRURWin, 0);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message names the file that is gone.
    EXPECT_NE(
        messages[0].find("Zeph™ could not find the requested audio document \"a.aif\".  Try opening the "
                         "file using the Open... command from the File menu."),
        std::string::npos)
        << messages[0];
    EXPECT_EQ(ItemText(kFileMenuID, 21), "<none>");
    EXPECT_FALSE(Enabled(kFileMenuID, 21));
}

// Recent documents with long names that differ only near their ends (take 1 and take 2, .aif and
// .aiff) are shortened in the middle in the File menu, as window titles are: each item fits in the
// menu's width (360 pixels in the menu's font) instead of stretching the menu to the screen's edge,
// keeps the name's start and its end with the extension, and the three stay apart. A short name stays
// whole.
TEST_F(MenuTest, LongRecentNamesAreShortenedInTheMiddleAndStayApart)
{
    const std::string stem(180, 'x');
    const std::string names[] = {"Session " + stem + " take 1.aif", "Session " + stem + " take 2.aif",
                                 "Session " + stem + " take 2.aiff", "short.aif"};
    for (const std::string& name : names)
    {
        ASSERT_NE(Open(name.c_str(), 300), nullptr) << name;
        Choose(kFileMenuID, 3);
    }
    ASSERT_EQ(numRURWin, 0);
    MaintainMenus();
    std::set<std::string> shown;
    for (int16_t item = 21; item <= 24; ++item)
    {
        const std::string text = ItemTextUTF8(kFileMenuID, item);
        shown.insert(text);
        if (text == "short.aif")
            continue;
        EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos) << text;
        EXPECT_EQ(text.rfind("Session ", 0), 0u) << text;
        CFStringRef cf = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        Point size{0, 0};
        GetThemeTextDimensions(cf, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
        CFRelease(cf);
        EXPECT_LE(size.h, 360) << text;
    }
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.count("short.aif"), 1u);
    // The three long ones keep their ends: which take, and which extension.
    const std::string ends[] = {" take 1.aif", " take 2.aif", " take 2.aiff"};
    for (const std::string& end : ends)
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [&](const std::string& t)
                                { return t.size() > end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0; }),
                  1)
            << end;
}

// The Window menu lists open documents with long names as the File menu lists recent ones: shortened in
// the middle to 360 pixels in the menu's font, each keeping its start and its end (take and extension)
// and apart from the others; a short name stays whole, and choosing an item still brings its document
// to the front.
TEST_F(MenuTest, LongDocumentNamesAreShortenedInTheWindowMenu)
{
    const std::string stem(180, 'x');
    const std::string names[] = {"Session " + stem + " take 1.aif", "Session " + stem + " take 2.aif",
                                 "Session " + stem + " take 2.aiff", "short.aif"};
    for (const std::string& name : names)
        ASSERT_NE(Open(name.c_str(), 300), nullptr) << name;
    ASSERT_EQ(numRURWin, 4);
    MenuHandle window = RUR_Menu(kWindowMenuID);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(CountMenuItems(window), 20 + 4 - 1);
    const std::string ends[] = {" take 1.aif", " take 2.aif", " take 2.aiff"};
    for (int16_t i = 0; i < 4; ++i)
    {
        const std::string text = ItemTextUTF8(kWindowMenuID, int16_t(20 + i));
        SCOPED_TRACE(text);
        if (i == 3)
        {
            EXPECT_EQ(text, "short.aif");
            continue;
        }
        EXPECT_EQ(text.rfind("Session ", 0), 0u);
        EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos);
        EXPECT_EQ(text.compare(text.size() - ends[i].size(), ends[i].size(), ends[i]), 0);
        CFStringRef cf = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        Point size{0, 0};
        GetThemeTextDimensions(cf, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
        CFRelease(cf);
        EXPECT_LE(size.h, 360);
    }
    Choose(kWindowMenuID, 21);
    EXPECT_EQ(currRURWin, 1);
    ASSERT_NE(gafmWin[1].displayName, nullptr);
    EXPECT_EQ(gafmWin[1].displayName, names[1]);
}

// The Delete key (the one left of the caret, code 51) on a selection deletes its audio as one undoable
// step "Delete audio"; with Option it deletes the markers in it and keeps the audio; without a
// selection it does nothing. The forward delete key (117), which Linux keyboards label Delete, does the
// same as the Delete key.
TEST_F(MenuTest, TheDeleteKeyDeletesTheSelection)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    auto key = [](uint8_t code, EventModifiers modifiers)
    {
        EventRecord e{keyDown, uint32_t(code) << 8 | (code == 51 ? 8u : 127u), 0, Point{0, 0}, modifiers};
        RUR_HandleKey(&e);
    };
    ASSERT_GE(RUR_NewMarker(w, 150, "inside", 0, 1), 0);
    ASSERT_GE(RUR_NewMarker(w, 700, "outside", 0, 1), 0);
    struct Case
    {
        const char* name;
        uint8_t code;
        EventModifiers modifiers;
        int32_t selStart, selEnd;
        int32_t wantLength;
        int16_t wantMarkers;
        const char* wantUndo; // the newest step's name
    };
    const Case kCases[] = {
        {"Delete at an insertion point", 51, 0, 100, 100, 1000, 2, "to Original"},
        {"Option-Delete", 51, optionKey, 100, 200, 1000, 1, "Delete markers"},
        {"Delete", 51, 0, 100, 300, 800, 1, "Delete audio"},
        // Frames 100-200 of the 800 left go; the marker "outside", now at 500, stays.
        {"forward delete", 117, 0, 100, 200, 700, 1, "Delete audio"},
    };
    for (const Case& c : kCases)
    {
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        key(c.code, c.modifiers);
        EXPECT_EQ(w->editList->length, c.wantLength) << c.name;
        EXPECT_EQ(w->markerCount, c.wantMarkers) << c.name;
        EXPECT_STREQ(w->undoNewest->undoName, c.wantUndo) << c.name;
    }
    kbdOPT = 0;
    // The audio after the deleted frames moved up: the insertion point is at the deletions' start.
    EXPECT_EQ(w->selStart, 100);
    EXPECT_EQ(w->selEnd, 100);
}

namespace
{

// The regions of a document as (start, end) frames, in table order.
std::vector<std::pair<int32_t, int32_t>> Regions(RURWin* w)
{
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int16_t i = 0; i < w->regionCount; ++i)
    {
        const int16_t a = FindMarker(w, w->regions[i].startMarkerID),
                      b = FindMarker(w, w->regions[i].endMarkerID);
        spans.emplace_back(a >= 0 ? w->markers[a].position : -1, b >= 0 ? w->markers[b].position : -1);
    }
    std::sort(spans.begin(), spans.end());
    return spans;
}

std::pair<int32_t, int32_t> Loop(RURWin* w)
{
    int32_t s = -1, e = -1;
    GetLoopStartEnd(w, 0, &s, &e);
    return {s, e};
}

} // namespace

// A region's end is the frame after its last, so a region can hold a document's last frame: on a
// document of 1000 frames, Select All then Action > New Region shows End 1000 and Length 1000 (in
// samples) and, after OK, spans 0..1000; an End of 1000 typed into the region dialog of a region
// 0..500 stays 1000 (not 999, which would leave the last frame out of every track made from it).
TEST_F(MenuTest, ARegionHoldsTheDocumentsLastFrame)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    const int16_t units = ThePreferences().mousePosMode;
    ThePreferences().mousePosMode = kUnitSamples;
    const auto clickItem = [](DialogRef d, DialogItemIndex item)
    { platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, item))); };

    w->selStart = 0;
    w->selEnd = 1000; // as Select All leaves it
    std::string end, length;
    EXPECT_EQ(PlayModal("Edit Region",
                        {[&](DialogRef d)
                         {
                             end = FieldText(d, 5);
                             length = FieldText(d, 6);
                             clickItem(d, 1);
                             return true;
                         }},
                        [&] { Choose(kActionMenuID, 21); }),
              1u);
    EXPECT_EQ(end, "1000");
    EXPECT_EQ(length, "1000");
    EXPECT_EQ(Regions(w), (std::vector<std::pair<int32_t, int32_t>>{{0, 1000}}));

    const int16_t id = RUR_NewRegion(w, 0, 500, 0, 0, "half", false, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(PlayModal("Edit Region",
                        {[&](DialogRef d)
                         {
                             RetypeField(d, 5, "1000");
                             return true;
                         },
                         [&](DialogRef d)
                         {
                             clickItem(d, 1);
                             return true;
                         }},
                        [&] { EXPECT_EQ(RUR_EditRegion(w, id), 1); }),
              2u);
    EXPECT_EQ(Regions(w), (std::vector<std::pair<int32_t, int32_t>>{{0, 1000}, {0, 1000}}));
    ThePreferences().mousePosMode = units;
}

// The Action menu's loop, region and zoom items at their edges, as the menu's rules give them.
TEST_F(MenuTest, ActionItemsAtTheirEdges)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);

    // Split Region at 300 inside a region 100..900 leaves 100..300 and 300..900.
    ASSERT_GE(RUR_NewRegion(w, 100, 900, 0, 0, "Song", 1, 1), 0);
    w->selStart = w->selEnd = 300;
    Choose(kActionMenuID, 22);
    EXPECT_EQ(Regions(w), (std::vector<std::pair<int32_t, int32_t>>{{100, 300}, {300, 900}}));
    EXPECT_STREQ(w->undoNewest->undoName, "Split Region");
    // Outside every region the new one runs from the point to the document's end.
    w->selStart = w->selEnd = 950;
    Choose(kActionMenuID, 22);
    EXPECT_EQ(Regions(w), (std::vector<std::pair<int32_t, int32_t>>{{100, 300}, {300, 900}, {950, 1000}}));

    // Loop this Selection on a document without a loop: two steps, "Make Loop" then "Move Loop".
    w->selStart = 200;
    w->selEnd = 600;
    Choose(kActionMenuID, 15);
    EXPECT_EQ(Loop(w), std::make_pair(200, 600));
    ASSERT_NE(w->undoNewest->undoOlder, nullptr);
    EXPECT_STREQ(w->undoNewest->undoName, "Move Loop");
    EXPECT_STREQ(w->undoNewest->undoOlder->undoName, "Make Loop");
    // Chosen again over another selection, the loop moves there.
    w->selStart = 0;
    w->selEnd = 500;
    Choose(kActionMenuID, 15);
    EXPECT_EQ(Loop(w), std::make_pair(0, 500));

    // Nudge Loop Backward with the loop at 0..500 moves only the end; Forward moves both back up.
    Choose(kActionMenuID, 16);
    EXPECT_EQ(Loop(w), std::make_pair(0, 499));
    EXPECT_STREQ(w->undoNewest->undoName, "Nudge Loop Backward");
    Choose(kActionMenuID, 17);
    EXPECT_EQ(Loop(w), std::make_pair(1, 500));

    // Vertical zoom stops at 64 and at 1/8.
    struct Zoom
    {
        int16_t item;
        float from, want;
    };
    for (const Zoom& z :
         {Zoom{3, 16.0f, 32.0f}, Zoom{3, 64.0f, 64.0f}, Zoom{4, 0.5f, 0.25f}, Zoom{4, 0.125f, 0.125f}})
    {
        w->verticalZoom = z.from;
        Choose(kActionMenuID, z.item);
        EXPECT_EQ(w->verticalZoom, z.want) << "item " << z.item << " from " << z.from;
    }
}

// Use Loop in Playback on a document without a loop and with an insertion point first loops the whole
// document (0 to its last frame), then switches looping on; chosen again it switches it off.
TEST_F(MenuTest, UseLoopInPlaybackMakesALoopFirst)
{
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    w->selStart = w->selEnd = 300;
    Choose(kOptionsMenuID, 4);
    EXPECT_EQ(w->loopCount, 1);
    EXPECT_EQ(Loop(w), std::make_pair(0, 999));
    EXPECT_EQ(w->loopPlayback, 1);
    MaintainMenus();
    CharParameter mark = 0;
    GetItemMark(RUR_Menu(kOptionsMenuID), 4, &mark);
    EXPECT_NE(mark, 0); // checked
    Choose(kOptionsMenuID, 4);
    EXPECT_EQ(w->loopCount, 1);
    EXPECT_EQ(w->loopPlayback, 0);
}

namespace
{

std::vector<std::string> sProposed; // the names the save dialog was given
std::string sFolder;                // where the stand-in dialogs choose
FSSpec sOpenChoice{};

// Saves as AIFF under the name the save dialog proposes, in the test's folder.
Boolean SaveAsProposed(CFStringRef name, StandardFileReply* reply)
{
    const std::string text = platform::cf::ToUTF8(name);
    sProposed.push_back(text);
    Str255 p;
    PStrFromUTF8(text.c_str(), p);
    reply->sfGood = FSMakeFSSpec(sSaveChoice.vRefNum, sSaveChoice.parID, p, &reply->sfFile) != -1;
    TheFileFormats().save.gFileType = kRURFileAIFF;
    return true;
}

Boolean OpenChoice(StandardFileReply* reply)
{
    reply->sfGood = true;
    reply->sfFile = sOpenChoice;
    reply->sfType = platform::FourCC("AIFF");
    return true;
}

} // namespace

// Export Dual Mono writes one file per channel under the names it proposes ("s.l", "s.r"); Import Dual
// Mono, given the left one, finds the right one beside it and joins them into a stereo document.
TEST_F(MenuTest, DualMonoExportAndImport)
{
    WriteAt(PathOf("s.aif"), AIFF16(300, 2));
    platform::toolbox::test::OpenDocuments({PathOf("s.aif")});
    for (int i = 0; i < 6; ++i)
        MainEvent();
    platform::toolbox::test::RunUntilIdle(1.0);
    ASSERT_EQ(numRURWin, 1);
    RURWin* w = &gafmWin[0];
    ASSERT_EQ(w->editList->channels, 2);
    MaintainMenus();
    ASSERT_TRUE(Enabled(kFileMenuID, 14));

    sProposed.clear();
    sSaveChoice = Spec("s.aif");
    RUR_SetSaveDialog(SaveAsProposed);
    Choose(kFileMenuID, 14);
    EXPECT_EQ(sProposed, (std::vector<std::string>{"s.l", "s.r"}));
    const AIFF left = ReadAIFF(PathOf("s.l")), right = ReadAIFF(PathOf("s.r"));
    ASSERT_EQ(left.frames, 300) << ::testing::PrintToString(Messages());
    ASSERT_EQ(right.frames, 300);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ(left.samples[size_t(i)], int16_t(i * 7)) << i;
        ASSERT_EQ(right.samples[size_t(i)], int16_t(-(i * 5))) << i;
    }
    EXPECT_EQ(numRURWin, 1); // the channels' own documents are gone again

    sOpenChoice = Spec("s.l");
    RUR_SetOpenDialog(OpenChoice);
    Choose(kFileMenuID, 11);
    RUR_SetOpenDialog(nullptr);
    ASSERT_EQ(numRURWin, 2) << ::testing::PrintToString(Messages());
    RURWin* joined = &gafmWin[1];
    EXPECT_EQ(joined->editList->channels, 2);
    EXPECT_EQ(joined->editList->length, 300);
}

// A pair joined by File > Import Dual Mono or by File > Open of its left file is a document window like
// any other: current, titled after the left file, listed in the Window menu among the open documents,
// and closing either document (the joined one or the other) takes away that document's item only. The
// opening lists the left file first among the recent documents.
TEST_F(MenuTest, AJoinedPairIsAWindowOfTheWindowMenu)
{
    namespace test = platform::toolbox::test;
    ThePreferences().autoImportDualMono = 1;
    const FileOpenInstalled fileOpen;
    // File > Open's listing: other.aif, then the pair's left and right files, by name.
    auto windowTitle = [](const RURWin& w)
    {
        CFStringRef text = nullptr;
        std::string title = "(no window title)";
        if (w.window && CopyWindowTitleAsCFString(w.window, &text) == noErr)
            title = platform::cf::ToUTF8(text);
        if (text)
            CFRelease(text);
        return title;
    };
    // The Window menu's document items, and the documents they bring forward.
    auto windowItems = []
    {
        std::vector<std::string> items;
        MenuHandle menu = RUR_Menu(kWindowMenuID);
        for (int16_t k = kFirstWindowMenuDocument; menu && k <= int16_t(CountMenuItems(menu)); ++k)
            items.push_back(ItemText(kWindowMenuID, k));
        return items;
    };
    using Names = std::vector<std::string>;

    // The pair as sox names one (ramp.L.aif) and as Export Dual Mono does (x.l.aif).
    struct Case
    {
        const char* how;
        bool byOpen;      // File > Open of the left file, else File > Import Dual Mono
        bool closeJoined; // close the joined document, else the other one
        const char* left;
        const char* right;
    };
    int made = 0;
    for (const Case& c : {Case{"open, close joined", true, true, "ramp.L.aif", "ramp.R.aif"},
                          Case{"open, close other", true, false, "ramp.L.aif", "ramp.R.aif"},
                          Case{"import, close joined", false, true, "ramp.L.aif", "ramp.R.aif"},
                          Case{"import, close other", false, false, "ramp.L.aif", "ramp.R.aif"},
                          Case{"open exported pair", true, true, "x.l.aif", "x.r.aif"},
                          Case{"import exported pair", false, false, "x.l.aif", "x.r.aif"}})
    {
        SCOPED_TRACE(c.how);
        const std::string folder = PathOf(("pair" + std::to_string(made++)).c_str());
        WriteAt(folder + "/other.aif", AIFF16(500, 1));
        WriteAt(folder + "/" + c.left, AIFF16(300, 1));
        WriteAt(folder + "/" + c.right, AIFF16(200, 1));
        test::SetFileDialogFolder(folder);
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        for (int i = 0; i < kRecentDocuments; ++i)
            ForgetRecent(i);
        OpenRowByFileOpen(0);
        ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
        if (c.byOpen)
            OpenRowByFileOpen(1);
        else
        {
            // Import Dual Mono asks for the left file only: its partner is found beside it.
            const FSSpec& other = gafmWin[0].fileSpec;
            Str255 name;
            PStrFromUTF8(c.left, name);
            ASSERT_EQ(FSMakeFSSpec(other.vRefNum, other.parID, name, &sOpenChoice), noErr);
            RUR_SetOpenDialog(OpenChoice);
            Choose(kFileMenuID, kFileMenuImportDualMono);
            RUR_SetOpenDialog(nullptr);
        }
        ASSERT_EQ(numRURWin, 2) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        ASSERT_EQ(currRURWin, 1);
        const RURWin& joined = gafmWin[1];
        EXPECT_EQ(joined.dualMono, 1);
        EXPECT_EQ(joined.editList->channels, 2);
        EXPECT_EQ(joined.editList->length, 300); // the longer side's
        ASSERT_NE(joined.window, nullptr);
        EXPECT_EQ(windowTitle(joined), c.left);
        EXPECT_EQ(windowItems(), (Names{"other.aif", c.left}));
        EXPECT_EQ(RUR_DocumentForWindowMenuItem(kFirstWindowMenuDocument + 1), 1);
        ASSERT_NE(joined.undoNewest, nullptr);
        EXPECT_STREQ(joined.undoNewest->undoName, "to Original");
        if (c.byOpen)
        {
            MaintainMenus();
            EXPECT_EQ(ItemText(kFileMenuID, 21), c.left);
        }

        const int16_t closing = c.closeJoined ? 1 : 0;
        ChangeCurrRURWin(closing);
        Choose(kFileMenuID, kFileMenuClose);
        ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
        const std::string kept = c.closeJoined ? "other.aif" : c.left;
        EXPECT_EQ(windowTitle(gafmWin[0]), kept);
        EXPECT_EQ(windowItems(), Names{kept});
        EXPECT_EQ(RUR_DocumentForWindowMenuItem(kFirstWindowMenuDocument), 0);
        // Opening the same file again brings its document forward: still one item.
        OpenRowByFileOpen(c.closeJoined ? 0 : 1);
        EXPECT_EQ(numRURWin, 1);
        EXPECT_EQ(windowItems(), Names{kept});
    }
}

// File > Open of the left file of a pair joins the pair whatever the length of the names: also when the
// FSSpecs carry only the catalog's short form of them (64 bytes or more). One stereo document is made,
// titled with the left file's whole name, its left channel the left file's samples and its right
// channel the right file's.
TEST_F(MenuTest, FileOpenJoinsAPairOfLongNames)
{
    namespace test = platform::toolbox::test;
    ThePreferences().autoImportDualMono = 1;
    const FileOpenInstalled fileOpen;
    // The right file: the fixture's mono AIFF with sample i made -(i x 5) by hand. Its samples start at
    // byte 54: FORM's 12 bytes, COMM's 8 and 18, SSND's 8 and its offset and block size.
    std::string rightFile = AIFF16(200, 1);
    ASSERT_EQ(rightFile.size(), 54u + 400u);
    for (int i = 0; i < 200; ++i)
    {
        const uint16_t v = uint16_t(-(i * 5));
        rightFile[54 + 2 * size_t(i)] = char(v >> 8);
        rightFile[55 + 2 * size_t(i)] = char(v);
    }
    // 100 bytes of UTF-8: Cyrillic two bytes a letter, Japanese three, the emoji four.
    const std::string stem = "Запись концерта в Токио — 東京ライブ録音 🎺🎻 день второй";
    ASSERT_EQ(stem.size(), 100u);
    struct Case
    {
        std::string left, right;
    };
    const Case cases[] = {
        {std::string(57, 'm') + ".L.aif", std::string(57, 'm') + ".R.aif"}, // 63 bytes: held whole
        {std::string(58, 'm') + ".L.aif", std::string(58, 'm') + ".R.aif"}, // 64 bytes: the short form
        {stem + ".L.aif", stem + ".R.aif"},
        {stem + ".l.aif", stem + ".r.aif"},
    };
    int made = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.left);
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        platform::alert::ClearRecordedAlerts();
        // File > Open's listing: the left file, then the right one.
        const std::string folder = PathOf(("long" + std::to_string(made++)).c_str());
        WriteAt(folder + "/" + c.left, AIFF16(300, 1));
        WriteAt(folder + "/" + c.right, rightFile);
        test::SetFileDialogFolder(folder);
        OpenRowByFileOpen(0);
        ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        RURWin* joined = &gafmWin[0];
        EXPECT_EQ(joined->dualMono, 1);
        ASSERT_EQ(joined->editList->channels, 2);
        ASSERT_EQ(joined->editList->length, 300);
        EXPECT_EQ(RUR_WholeFileName(joined->leftFile), c.left);
        EXPECT_EQ(RUR_WholeFileName(joined->rightFile), c.right);
        CFStringRef title = nullptr;
        ASSERT_NE(joined->window, nullptr);
        ASSERT_EQ(CopyWindowTitleAsCFString(joined->window, &title), noErr);
        EXPECT_EQ(platform::cf::ToUTF8(title), c.left);
        CFRelease(title);
        Ptr p = nullptr;
        ASSERT_EQ(AAM_GetSample(joined, 0, 2, joined->editList, 0, -1, -1, 300, &p, nullptr, false), 300);
        const int16_t* frames = reinterpret_cast<const int16_t*>(p);
        for (int i = 0; i < 300; ++i)
        {
            ASSERT_EQ(frames[2 * i], Written(i)) << i;
            ASSERT_EQ(frames[2 * i + 1], i < 200 ? int16_t(-(i * 5)) : 0) << i;
        }
    }
}

// File > Open of a left file that cannot join its pair opens it as the mono file it is, with nothing
// else left behind: when no partner is beside it, and when the partner has another sample rate (which
// is said first). Only that document is in the Window menu and first among the recent documents.
TEST_F(MenuTest, ALeftFileThatCannotJoinItsPairOpensAsMono)
{
    namespace test = platform::toolbox::test;
    ThePreferences().autoImportDualMono = 1;
    const FileOpenInstalled fileOpen;
    // The same file at 22.05 kHz: the rate's extended float 0x400EAC44... (44100) less one in its
    // exponent.
    std::string halfRate = AIFF16(300, 1);
    const size_t rate = halfRate.find(std::string("\x40\x0E\xAC\x44", 4));
    ASSERT_NE(rate, std::string::npos);
    halfRate[rate + 1] = '\x0D';
    struct Case
    {
        const char* folder;
        const char* partner; // beside solo.L.aif, or none
        std::vector<std::string> said;
    };
    for (const Case& c :
         {Case{"alone", nullptr, {}},
          Case{"rates", "solo.R.aif", {"You cannot import two files with different sample rates."}}})
    {
        SCOPED_TRACE(c.folder);
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        for (int i = 0; i < kRecentDocuments; ++i)
            ForgetRecent(i);
        const std::string folder = PathOf(c.folder);
        WriteAt(folder + "/solo.L.aif", AIFF16(300, 1));
        if (c.partner)
            WriteAt(folder + "/" + c.partner, halfRate);
        test::SetFileDialogFolder(folder);
        const size_t before = Messages().size();
        OpenRowByFileOpen(0);
        const std::vector<std::string> all = Messages();
        const std::vector<std::string> said(all.begin() + std::ptrdiff_t(before), all.end());
        ASSERT_EQ(said.size(), c.said.size()) << ::testing::PrintToString(said);
        for (size_t i = 0; i < said.size(); ++i)
            EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
        ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(Messages());
        const RURWin& w = gafmWin[0];
        EXPECT_EQ(w.dualMono, 0);
        EXPECT_EQ(w.editList->channels, 1);
        EXPECT_EQ(w.editList->length, 300);
        MaintainMenus();
        EXPECT_EQ(ItemText(kWindowMenuID, kFirstWindowMenuDocument), "solo.L.aif");
        EXPECT_EQ(CountMenuItems(RUR_Menu(kWindowMenuID)), kFirstWindowMenuDocument);
        EXPECT_EQ(ItemText(kFileMenuID, 21), "solo.L.aif");
        EXPECT_EQ(ItemText(kFileMenuID, 22), "<none>");
    }
}

namespace
{

int sProcessRuns = 0;
int32_t sProcessSelStart = -1, sProcessSelEnd = -1;

int16_t NoteProcessRun(ProcessDescriptor*)
{
    ++sProcessRuns;
    sProcessSelStart = gafmWin[currRURWin].selStart;
    sProcessSelEnd = gafmWin[currRURWin].selEnd;
    return 0;
}

} // namespace

// The processing menu lists the registered DSP processes in registration order, names with menu
// metacharacters as they are; it is dimmed while no document is open, and an item runs its process
// through the run path (the whole document when nothing is selected).
TEST_F(MenuTest, TheProcessingMenuListsAndRunsRegisteredProcesses)
{
    sProcessRuns = 0;
    APM_RegisterFunction("Fade (In/Out)^!", 1, platform::FourCC("TFAD"), kRegistryDSP, 0, 0, 1, 0, nullptr,
                         &NoteProcessRun);
    APM_RegisterFunction("Not a process", 4, platform::FourCC("TDLG"), kRegistryDialog, 0, 0, 1, 0, nullptr,
                         &NoteProcessRun);
    APM_RegisterFunction("Second;<B", 1, platform::FourCC("TSEC"), kRegistryDSP, 0, 0, 1, 0, nullptr,
                         &NoteProcessRun);
    APM_FillProcessMenu();
    ASSERT_EQ(CountMenuItems(RUR_Menu(kProcessMenuID)), 2);
    EXPECT_EQ(ItemText(kProcessMenuID, 1), "Fade (In/Out)^!");
    EXPECT_EQ(ItemText(kProcessMenuID, 2), "Second;<B");

    MaintainMenus();
    EXPECT_FALSE(Enabled(kProcessMenuID, 0));
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    MaintainMenus();
    EXPECT_TRUE(Enabled(kProcessMenuID, 0));
    w->selStart = w->selEnd = 400;
    Choose(kProcessMenuID, 1);
    EXPECT_EQ(sProcessRuns, 1);
    EXPECT_EQ(sProcessSelStart, 0);
    EXPECT_EQ(sProcessSelEnd, 1000);
}

// The contextual menu lists the entries marked for it in registry order: processes apart from menu
// commands, the commands of each menu apart, no separator at the top; a command whose own item is
// disabled is disabled here too.
TEST_F(MenuTest, TheContextualMenuGroupsItsEntriesAndFollowsTheirMenus)
{
    APM_RegisterFunction("Cut", 1, Cmd(kEditMenuID, 5), kRegistryMenuCommand, 0, 0, 16, 0, nullptr, nullptr);
    APM_RegisterFunction("Copy", 0, Cmd(kEditMenuID, 6), kRegistryMenuCommand, 0, 0, 17, 0, nullptr, nullptr);
    APM_RegisterFunction("Select All", 0, Cmd(kEditMenuID, 19), kRegistryMenuCommand, 0, 0, 1, 0, nullptr,
                         nullptr);
    APM_RegisterFunction("New Marker", 0, Cmd(kActionMenuID, 19), kRegistryMenuCommand, 0, 0, 16, 0, nullptr,
                         nullptr);
    APM_RegisterFunction("Fade In", 1, platform::FourCC("FAIN"), kRegistryDSP, 0, 0, 16, 0, nullptr,
                         &NoteProcessRun);
    APM_RegisterFunction("Colors...", 4, platform::FourCC("COLO"), kRegistryDialog, 0, 0, 17, 0, nullptr,
                         &NoteProcessRun);
    APM_RegisterFunction("Fade Out", 1, platform::FourCC("FAOU"), kRegistryDSP, 0, 0, 16, 0, nullptr,
                         &NoteProcessRun);
    RURWin* w = Open("a.aif", 1000);
    ASSERT_NE(w, nullptr);
    w->selStart = w->selEnd = 10; // no selection: Cut and Copy are disabled
    MaintainMenus();
    MenuHandle menu = APM_BuildContextualMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    std::vector<bool> enabled;
    for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i)
    {
        Str255 text{};
        GetMenuItemText(menu, i, text);
        // A separator line has no text of its own.
        items.emplace_back(text[0] == 0 ? std::string("-")
                                        : std::string(reinterpret_cast<const char*>(text + 1), text[0]));
        enabled.push_back(IsMenuItemEnabled(menu, i));
    }
    DisposeMenu(menu);
    EXPECT_EQ(items, (std::vector<std::string>{"Cut", "Copy", "-", "New Marker", "-", "Fade In", "-",
                                               "Colors...", "-", "Fade Out"}));
    EXPECT_FALSE(enabled[0]);
    EXPECT_FALSE(enabled[1]);
    EXPECT_TRUE(enabled[3]);
    EXPECT_TRUE(enabled[5]);
}

namespace
{

// The text a dialog's pop-up button shows: its menu's item at its value.
std::string PopupText(DialogRef d, DialogItemIndex item)
{
    ControlRef control = nullptr;
    MenuRef menu = nullptr;
    if (GetDialogItemAsControl(d, item, &control) != noErr ||
        GetControlData(control, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr) != noErr ||
        !menu)
        return "(no pop-up)";
    Str255 text;
    GetMenuItemText(menu, MenuItemIndex(GetControlValue(control)), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

// The marker and region dialogs' unit pop-ups name the unit their times are shown in, by the Units
// menu's names: a region shown in hours, minutes and seconds ("00:01.10282") no longer has its pop-up
// read "Milliseconds", nor a region in CD frames a blank button.
TEST_F(MenuTest, TheMarkerAndRegionDialogsUnitPopupsNameTheirUnit)
{
    RURWin* w = Open("a.aif", 44100);
    ASSERT_NE(w, nullptr);
    const int16_t units = ThePreferences().mousePosMode;
    const int16_t region = RUR_NewRegion(w, 100, 900, 0, 0, "Song", false, false);
    const int16_t marker = RUR_NewMarker(w, 300, "Cue", false, false);
    ASSERT_GT(region, 0);
    ASSERT_GE(marker, 0);
    struct Case
    {
        int16_t unit;
        const char* name; // the Units menu's item
    };
    const Case kCases[] = {{kUnitSamples, "Samples"},
                           {2, "Hours:Minutes:Seconds"},
                           {5, "SMPTE 25"},
                           {9, "Bars/Beats"},
                           {kUnitCDFrames, "CD Frames"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ThePreferences().mousePosMode = c.unit;
        std::string regionUnit, markerUnit;
        const auto cancel = [](DialogRef d)
        { platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 2))); };
        EXPECT_EQ(PlayModal("Edit Region",
                            {[&](DialogRef d)
                             {
                                 regionUnit = PopupText(d, 18);
                                 cancel(d);
                                 return true;
                             }},
                            [&] { EXPECT_EQ(RUR_EditRegion(w, region), -1); }),
                  1u);
        EXPECT_EQ(regionUnit, c.name);
        EXPECT_EQ(PlayModal("Edit Marker " + std::to_string(marker),
                            {[&](DialogRef d)
                             {
                                 markerUnit = PopupText(d, 13);
                                 cancel(d);
                                 return true;
                             }},
                            [&] { EXPECT_EQ(RUR_EditMarker(w, FindMarker(w, marker)), 0); }),
                  1u);
        EXPECT_EQ(markerUnit, c.name);
    }
    ThePreferences().mousePosMode = units;
}

// Set Selection's OK shows the new selection's start on the Transport's counter: the counter no longer
// keeps the insertion point the mouse left while the dialog has moved the selection.
TEST_F(MenuTest, SetSelectionShowsItsStartOnTheTransport)
{
    RURWin* w = Open("a.aif", 44100);
    ASSERT_NE(w, nullptr);
    const int16_t units = ThePreferences().preferredUnits;
    ThePreferences().preferredUnits = kUnitSamples;
    w->selStart = w->selEnd = 300;
    WT_UpdateTime(300, 44100);
    EXPECT_EQ(PlayModal("Set Selection",
                        {[&](DialogRef d)
                         {
                             RetypeField(d, 6, "1000");
                             return true;
                         },
                         [&](DialogRef d)
                         {
                             RetypeField(d, 7, "2500");
                             return true;
                         },
                         [&](DialogRef d)
                         {
                             platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 1)));
                             return true;
                         }},
                        [&] { Choose(kEditMenuID, 22); }),
              3u);
    EXPECT_EQ(w->selStart, 1000);
    EXPECT_EQ(w->selEnd, 2500);
    EXPECT_EQ(ThePlayback().queue.gTransportShownFrames, 1000);
    ThePreferences().preferredUnits = units;
}
