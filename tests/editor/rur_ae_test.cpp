// Apple events and dropped files: the open-documents handler with dual-mono pairs, the folder walk
// (links, depth, right channels, unrecognised files), the private open-and-select event and the
// hand-off file with selections from outside clamped to the document that opened, the text events, and
// the close and print events.

#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_status.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_open.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_win_open.h"
#include "modal_script.h"
#include "platform/base/byte_order.h"
#include "platform/mp/timing.h"
#include "shell_fixture.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using platform::FourCC;

class AETest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        InstallAEHandlers();
        ThePreferences().autoImportDualMono = 0;
        gMasterCancel = 0;
    }
    void TearDown() override
    {
        SearchKill();
        ShellFixture::TearDown();
    }
    // An Apple event of the class and ID whose direct object lists the paths.
    static AppleEvent EventWithFiles(AEEventClass cls, AEEventID id, const std::vector<std::string>& paths)
    {
        AppleEvent ae;
        AECreateAppleEvent(cls, id, nullptr, 0, 0, &ae);
        AEDescList list;
        AECreateList(nullptr, 0, false, &list);
        for (const std::string& p : paths)
        {
            FSRef ref;
            EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(p.c_str()), &ref, nullptr), noErr) << p;
            AEPutPtr(&list, 0, typeFSRef, &ref, sizeof ref);
        }
        AEPutParamDesc(&ae, keyDirectObject, &list);
        AEDisposeDesc(&list);
        return ae;
    }
    OSErr Drop(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const std::string& n : names)
            paths.push_back(mPath + "/" + n);
        AppleEvent ae = EventWithFiles(kCoreEventClass, kAEOpenDocuments, paths);
        OSErr err = platform::toolbox::DispatchAppleEvent(&ae);
        AEDisposeDesc(&ae);
        return err;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(AETest, ChannelNamesFollowTheirMarkAndExtension)
{
    struct Case
    {
        const char* name;
        bool right;
        bool is;
        const char* base;
    };
    const Case kCases[] = {
        {"take.R", true, true, "take"},
        {"take.r", true, true, "take"},
        {"take.R.aif", true, true, "take"},
        {"take.r.wav", true, true, "take"},
        {"take.L.aif", false, true, "take"},
        {"x.l", false, true, "x"},
        {"take.R.aif", false, false, ""},
        {"takeR.aif", true, false, ""},
        {"take.aif", true, false, ""},
        {"R", true, false, ""},
        {".R", true, true, ""},
        {"a.R.x.", true, false, ""},
    };
    for (const Case& c : kCases)
    {
        std::string base;
        EXPECT_EQ(RUR_ChannelName(c.name, c.right, &base), c.is) << c.name;
        if (c.is)
        {
            EXPECT_EQ(base, c.base) << c.name;
        }
    }
}

TEST_F(AETest, DroppedPairsOpenOnceWithAutoImportAndApartWithout)
{
    struct Case
    {
        bool autoImport;
        std::vector<std::string> dropped;
        std::vector<std::string> documents; // the files of the documents opened, sorted
        int16_t channelsOfFirst;
    };
    const Case kCases[] = {
        {true, {"take.L.aif", "take.R.aif"}, {"take.L.aif"}, 2},
        {false, {"take.L.aif", "take.R.aif"}, {"take.L.aif", "take.R.aif"}, 1},
        {true, {"take.R.aif"}, {"take.R.aif"}, 1},
        {true, {"X.r", "x.l"}, {"X.r", "x.l"}, 1}, // base names differ in case: no pair
    };
    for (const Case& c : kCases)
    {
        for (const std::string& n : c.dropped)
            WriteAt(mPath + "/" + n, MonoAIFF(100));
        ThePreferences().autoImportDualMono = c.autoImport;
        EXPECT_EQ(Drop(c.dropped), noErr);
        std::vector<std::string> names = OpenNames();
        // A joined pair is a new document named from the left file's name.
        if (c.channelsOfFirst == 2)
        {
            ASSERT_EQ(numRURWin, 1) << c.dropped[0];
            EXPECT_EQ(gafmWin[0].editList->channels, 2);
            EXPECT_TRUE(gafmWin[0].dualMono);
        }
        else
        {
            EXPECT_EQ(Sorted(names), c.documents) << c.dropped[0];
            EXPECT_EQ(gafmWin[0].editList->channels, c.channelsOfFirst);
        }
        EXPECT_EQ(currRURWin, numRURWin - 1) << "the newest document is current";
        EXPECT_EQ(gDisableGUITasks, 0);
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        RUR_TakeDeliveredFiles();
    }
}

TEST_F(AETest, AFileThatFailsToOpenIsPassedAndTheRestOpen)
{
    WriteAt(mPath + "/good.aif", MonoAIFF(10));
    WriteAt(mPath + "/bad.aif", "FORM but not really");
    EXPECT_EQ(Drop({"bad.aif", "good.aif"}), noErr);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"good.aif"});
    EXPECT_FALSE(AlertTitles().empty()) << "the failed open said why";

    // Dropping an open file again opens nothing new and makes it current.
    WriteAt(mPath + "/other.aif", MonoAIFF(10));
    EXPECT_EQ(Drop({"other.aif"}), noErr);
    EXPECT_EQ(Drop({"good.aif"}), noErr);
    EXPECT_EQ(numRURWin, 2);
    EXPECT_EQ(currRURWin, 0);
}

// A hand-off that names a new file and one already open: the open one comes forward while the new
// one's window is still waiting to be shown; once shown, the document the menus act on is the one
// whose window is in front.
TEST_F(AETest, AHandOffOfANewAndAnOpenFileLeavesTheFrontWindowCurrent)
{
    WriteAt(mPath + "/open.aif", MonoAIFF(10));
    WriteAt(mPath + "/new.aif", MonoAIFF(20));
    ASSERT_EQ(Drop({"open.aif"}), noErr);
    RUR_ShowPendingWindows();
    ASSERT_EQ(numRURWin, 1);
    ASSERT_EQ(Drop({"new.aif", "open.aif"}), noErr);
    RUR_ShowPendingWindows();
    ASSERT_EQ(numRURWin, 2);
    ASSERT_GE(currRURWin, 0);
    ASSERT_NE(FrontNonFloatingWindow(), nullptr);
    EXPECT_EQ(FrontNonFloatingWindow(), gafmWin[currRURWin].window)
        << "current is " << OpenNames()[size_t(currRURWin)];
    EXPECT_TRUE(IsWindowVisible(gafmWin[0].window));
    EXPECT_TRUE(IsWindowVisible(gafmWin[1].window));
}

// More than four dropped items, or a folder, open under the status window "Open Audio Documents": its
// range is the number of items (0 for a folder, whose files are not counted first), its bar stands at
// the item being opened and its line names it; four files open without it, and it goes when the drop
// is done. Seen from the alert that the damaged file raises while it opens.
TEST_F(AETest, ADropOfMoreThanFourFilesOrAFolderOpensUnderTheStatusWindow)
{
    for (const char* name : {"a.aif", "b.aif", "c.aif", "d.aif"})
        WriteAt(mPath + "/" + name, MonoAIFF(10));
    WriteAt(mPath + "/bad.aif", "FORM but not really");
    fs::create_directories(mPath + "/folder");
    WriteAt(mPath + "/folder/bad.aif", "FORM but not really");
    struct Case
    {
        const char* what;
        std::vector<std::string> dropped;
        bool shown;
        int32_t maximum, value;
    };
    const Case kCases[] = {
        {"five files", {"a.aif", "b.aif", "c.aif", "d.aif", "bad.aif"}, true, 5, 5},
        {"four files", {"a.aif", "b.aif", "c.aif", "bad.aif"}, false, 0, 0},
        {"a folder", {"folder"}, true, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        bool alerted = false, shown = false;
        std::string title, line;
        int32_t maximum = -1, value = -1;
        platform::alert::SetAlertRunner(
            [&](const platform::alert::AlertRecord&)
            {
                if (alerted)
                    return DialogItemIndex(1);
                alerted = true;
                shown = TheDialogs().status.statusW != nullptr;
                if (!shown)
                    return DialogItemIndex(1);
                Str255 t;
                GetWTitle(TheDialogs().status.statusW, t);
                title.assign(reinterpret_cast<const char*>(t + 1), t[0]);
                maximum = GetControl32BitMaximum(TheDialogs().status.statusBAR);
                value = GetControl32BitValue(TheDialogs().status.statusBAR);
                CFStringRef text = nullptr;
                GetControlData(TheDialogs().status.statusMESS, kControlNoPart, kControlStaticTextCFStringTag,
                               sizeof text, &text, nullptr);
                line = platform::cf::ToUTF8(text);
                if (text)
                    CFRelease(text);
                return DialogItemIndex(1);
            });
        EXPECT_EQ(Drop(c.dropped), noErr);
        platform::alert::SetAlertRunner(nullptr);
        ASSERT_TRUE(alerted) << "the damaged file said why it did not open";
        EXPECT_EQ(shown, c.shown);
        if (c.shown)
        {
            EXPECT_EQ(title, "Open Audio Documents");
            EXPECT_EQ(maximum, c.maximum);
            if (c.value)
            {
                EXPECT_EQ(value, c.value);
            }
            EXPECT_EQ(line, "bad.aif");
        }
        EXPECT_EQ(TheDialogs().status.statusW, nullptr) << "the status window goes when the drop is done";
        EXPECT_EQ(gShowOpenStatus, 0);
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        RUR_TakeDeliveredFiles();
    }
}

// Every file reaches the editor through OpenAudio, which sorts it by its type.
TEST_F(AETest, OpenAudioSortsFilesByType)
{
    struct Case
    {
        const char* name;
        uint32_t type; // the Finder type, 0 for none
        std::string bytes;
        bool opened;
        size_t documents;
        const char* message; // a part of the one message shown, "" for none
    };
    const std::string script = std::string("\0\0\0\x01NONE\0\x02", 10);
    const Case kCases[] = {
        {"preset", FourCC("PRMa"), "x", false, 0, "preset file"},
        // A playlist that cannot be read names itself and says why in words.
        {"list", FourCC("PlV5"), "x", false, 0,
         "The playlist \"list\" could not be read: it is damaged or cut short"}, // cut short
        {"old list", FourCC("PlV5"), std::string("PlV5\x04\x00\0\0\0\0\xAC\x44", 12), false, 0,
         "The playlist \"old list\" could not be read: it was saved in an early playlist format"},
        {"other list", FourCC("PlV5"), std::string("PlV4\x05\x00\0\0\0\0\xAC\x44", 12), false, 0,
         "The playlist \"other list\" could not be read: it does not begin as a Zeph™ playlist does"},
        {"track.cdda", 0, "x", false, 0, "import a CD track"},
        {"script", FourCC("Bscr"), script, true, 0, ""},
        {"sound", 0, MonoAIFF(20), true, 1, ""}, // no type: looked for inside
        // A Finder type of no sound format: the movie import reads it.
        {"take.aif", FourCC("TEXT"), MonoAIFF(20), true, 1, ""},
    };
    for (const Case& c : kCases)
    {
        WriteAt(mPath + "/" + c.name, c.bytes);
        FSSpec spec = Spec(c.name);
        FInfo info{};
        FSpGetFInfo(&spec, &info);
        info.fdType = c.type;
        ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        platform::alert::ClearRecordedAlerts();
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = spec;
        reply.sfType = info.fdType;
        // A script runs at once: it asks for the files to process (cancelled here).
        static bool sAsked;
        sAsked = false;
        platform::toolbox::test::OnNextFileDialog(
            []
            {
                sAsked = true;
                platform::toolbox::test::Type(53, 27);
            });
        EXPECT_EQ(OpenAudio(reply, 1, nullptr, 0), c.opened) << c.name;
        platform::toolbox::test::OnNextFileDialog(nullptr);
        EXPECT_EQ(sAsked, c.type == FourCC("Bscr")) << c.name;
        EXPECT_EQ(size_t(numRURWin), c.documents) << c.name;
        std::vector<std::string> titles = AlertTitles();
        if (*c.message)
        {
            ASSERT_EQ(titles.size(), 1u) << c.name;
            EXPECT_NE(titles[0].find(c.message), std::string::npos) << titles[0];
        }
        else
            EXPECT_TRUE(titles.empty()) << c.name << ": " << (titles.empty() ? "" : titles[0]);
        if (c.documents && numRURWin > 0)
        {
            EXPECT_EQ(gafmWin[0].editList->length, 20);
            EXPECT_EQ(gafmWin[0].editList->editCount, 1);
            EXPECT_EQ(gafmWin[0].viewEnd, 20);
        }
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
    }
}

// The walk opens every qualifying file below the dropped folder, passes over links (a link back to the
// folder would otherwise never end), right-channel files with auto-import on, files of no known kind, and
// folders nested deeper than the cap, which it reports once.
TEST_F(AETest, ADroppedFolderIsWalkedSafely)
{
    const std::string drop = mPath + "/drop";
    WriteAt(drop + "/a.aif", MonoAIFF(10));
    WriteAt(drop + "/notes.txt", "not sound");
    WriteAt(drop + "/sub/b.wav.aif", MonoAIFF(10));
    WriteAt(drop + "/sub/take.R.aif", MonoAIFF(10));
    WriteAt(mPath + "/outside.aif", MonoAIFF(10));
    fs::create_directory_symlink(drop, drop + "/loop");
    fs::create_symlink(mPath + "/outside.aif", drop + "/link.aif");
    fs::create_directory_symlink(mPath, drop + "/up");
    // A chain of folders 40 deep with one file at each depth.
    std::string chain = drop + "/sub";
    for (int depth = 2; depth <= 40; ++depth)
    {
        chain += "/d" + std::to_string(depth);
        WriteAt(chain + "/f" + std::to_string(depth) + ".aif", MonoAIFF(4));
    }
    // A file whose Finder type says text but whose name says sound is tried (and opens through the
    // movie import); notes.txt is passed over without a word.
    WriteAt(drop + "/typed.aif", MonoAIFF(10));
    FSSpec typed;
    FSRef typedRef;
    ASSERT_EQ(
        FSPathMakeRef(reinterpret_cast<const uint8_t*>((drop + "/typed.aif").c_str()), &typedRef, nullptr),
        noErr);
    ASSERT_EQ(FSGetCatalogInfo(&typedRef, 0, nullptr, nullptr, &typed, nullptr), noErr);
    FInfo info{};
    FSpGetFInfo(&typed, &info);
    info.fdType = FourCC("TEXT");
    ASSERT_EQ(FSpSetFInfo(&typed, &info), noErr);
    ThePreferences().autoImportDualMono = 1;
    EXPECT_EQ(Drop({"drop"}), noErr);

    std::vector<std::string> expected{"a.aif", "b.wav.aif", "typed.aif"};
    for (int depth = 2; depth <= kMaxDropFolderDepth; ++depth)
        expected.push_back("f" + std::to_string(depth) + ".aif");
    EXPECT_EQ(Sorted(OpenNames()), Sorted(expected));
    std::vector<std::string> titles = AlertTitles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NE(titles[0].find("nested more than 32 deep"), std::string::npos) << titles[0];
}

TEST_F(AETest, ACancelStopsTheWalk)
{
    WriteAt(mPath + "/drop/a.aif", MonoAIFF(10));
    gMasterCancel = 1; // Command-period was confirmed earlier in this drop
    EXPECT_EQ(Drop({"drop"}), noErr);
    EXPECT_EQ(numRURWin, 0);
    gMasterCancel = 0;
}

class SelectEvent : public AETest
{
protected:
    OSErr Send(const std::string& path, const std::vector<std::pair<uint32_t, int32_t>>& items)
    {
        AppleEvent ae;
        AECreateAppleEvent(FourCC("Sd2a"), FourCC("ORgn"), nullptr, 0, 0, &ae);
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr)
            AEPutParamPtr(&ae, FourCC("FILE"), typeFSRef, &ref, sizeof ref);
        AERecord record;
        AECreateList(nullptr, 0, true, &record);
        for (const auto& [key, value] : items)
        {
            AEDesc d;
            AECreateDesc(FourCC("long"), &value, sizeof value, &d);
            AEPutParamDesc(&record, key, &d);
            AEDisposeDesc(&d);
        }
        AEPutParamDesc(&ae, FourCC("Rgn "), &record);
        AEDisposeDesc(&record);
        OSErr err = platform::toolbox::DispatchAppleEvent(&ae);
        AEDisposeDesc(&ae);
        return err;
    }
};

// Selections come from other programs: they are clamped to the document and ordered, and applied only
// to the document this event opened.
TEST_F(SelectEvent, SelectsInTheDocumentItOpenedClampedToIt)
{
    struct Case
    {
        int32_t start, stop;
        int32_t wantStart, wantEnd;
    };
    const Case kCases[] = {
        {10, 50, 10, 50},           // inside
        {-500, 50, 0, 50},          // before the start
        {10, 2000000000, 10, 1000}, // past the end (1000 frames)
        {80, 20, 20, 80},           // reversed
        {-5, -1, 0, 0},             // wholly before
    };
    WriteAt(mPath + "/take.aif", MonoAIFF(1000));
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Send(mPath + "/take.aif", {{FourCC("Star"), c.start}, {FourCC("Stop"), c.stop}}), noErr);
        ASSERT_EQ(numRURWin, 1);
        EXPECT_EQ(gafmWin[0].selStart, c.wantStart) << c.start << " " << c.stop;
        EXPECT_EQ(gafmWin[0].selEnd, c.wantEnd) << c.start << " " << c.stop;
        RUR_WinKillRecord(0);
    }
}

TEST_F(SelectEvent, AFailedOpenLeavesEveryOtherDocumentAlone)
{
    WriteAt(mPath + "/open.aif", MonoAIFF(100));
    ASSERT_EQ(Drop({"open.aif"}), noErr);
    gafmWin[0].selStart = 3;
    gafmWin[0].selEnd = 7;
    WriteAt(mPath + "/broken.aif", "FORM");
    // A file that cannot be opened, one that is missing, and the one already open.
    for (const char* name : {"broken.aif", "missing.aif", "open.aif"})
    {
        EXPECT_EQ(Send(mPath + "/" + name, {{FourCC("Star"), 40}, {FourCC("Stop"), 60}}), noErr) << name;
        EXPECT_EQ(numRURWin, 1) << name;
        EXPECT_EQ(gafmWin[0].selStart, 3) << name;
        EXPECT_EQ(gafmWin[0].selEnd, 7) << name;
    }
}

class HandOffFile : public AETest
{
protected:
    void SetUp() override
    {
        AETest::SetUp();
        int16_t v;
        int32_t dir;
        ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &v, &dir), noErr);
        FSSpec folder;
        ASSERT_EQ(FSMakeFSSpec(v, dir, nullptr, &folder), noErr);
        FSRef ref;
        uint8_t path[4096];
        ASSERT_EQ(FSpMakeFSRef(&folder, &ref), noErr);
        ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
        mFile = std::string(reinterpret_cast<char*>(path)) + "/DigiCommFile";
    }
    struct Record
    {
        std::string name;
        int32_t start, end;
        int nameLength = -1; // the length byte when it should differ from the name's
    };
    static constexpr int32_t kCountOfRecords = INT32_MIN;
    // A hand-off file written `age` seconds ago naming the records, with `count` in its header.
    void Write(uint32_t age, const std::vector<Record>& records, int32_t count = kCountOfRecords,
               size_t cut = 0)
    {
        auto be32 = [](std::string& s, size_t at, uint32_t v)
        { s[at] = char(v >> 24), s[at + 1] = char(v >> 16), s[at + 2] = char(v >> 8), s[at + 3] = char(v); };
        std::string bytes(28 + 62 * records.size(), '\xEE'); // unread bytes hold anything
        UInt32 now;
        GetDateTime(&now);
        be32(bytes, 4, now - age);
        be32(bytes, 16, uint32_t(count == kCountOfRecords ? int32_t(records.size()) : count));
        for (size_t i = 0; i < records.size(); ++i)
        {
            const size_t at = 28 + 62 * i;
            const Record& r = records[i];
            bytes[at] = char(r.nameLength < 0 ? r.name.size() : size_t(r.nameLength));
            std::memcpy(&bytes[at + 1], r.name.data(), std::min<size_t>(r.name.size(), 31));
            be32(bytes, at + 32, uint32_t(mDirID));
            bytes[at + 36] = char(uint16_t(mVRefNum) >> 8);
            bytes[at + 37] = char(mVRefNum);
            be32(bytes, at + 38, uint32_t(r.start));
            be32(bytes, at + 42, uint32_t(r.end));
        }
        if (cut)
            bytes.resize(bytes.size() - cut);
        WriteAt(mFile, bytes);
    }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string mFile;
};

TEST_F(HandOffFile, AFreshFileOpensItsDocumentsAtTheirSelections)
{
    WriteAt(mPath + "/one.aif", MonoAIFF(500));
    WriteAt(mPath + "/two.aif", MonoAIFF(300));
    Write(19, {{"one.aif", 100, 200}, {"missing.aif", 1, 2}, {"two.aif", -40, 900000}});
    RUR_CheckDigiComm();
    ASSERT_EQ(OpenNames(), (std::vector<std::string>{"one.aif", "two.aif"}));
    EXPECT_EQ(gafmWin[0].selStart, 100);
    EXPECT_EQ(gafmWin[0].selEnd, 200);
    EXPECT_EQ(gafmWin[1].selStart, 0) << "clamped to the document";
    EXPECT_EQ(gafmWin[1].selEnd, 300);
    EXPECT_FALSE(fs::exists(mFile)) << "acted on once, then deleted";
}

// Another program names files by their paths: records with parent directory ID 0 take the paths that
// follow the records in turn (a big-endian length, then the path); a path cut short opens nothing.
TEST_F(HandOffFile, RecordsNameFilesByThePathsThatFollowThem)
{
    WriteAt(mPath + "/one.aif", MonoAIFF(500));
    WriteAt(mPath + "/two.aif", MonoAIFF(300));
    WriteAt(mPath + "/three.aif", MonoAIFF(300));
    Write(0, {{"", 10, 20}, {"two.aif", 30, 40}, {"", 50, 60}});
    std::string bytes = ReadAll(mFile);
    for (size_t at : {size_t(28), size_t(28 + 62 * 2)})
        bytes[at + 32] = bytes[at + 33] = bytes[at + 34] = bytes[at + 35] = 0;
    for (const std::string& path : {mPath + "/one.aif", mPath + "/three.aif"})
        bytes += std::string{char(path.size() >> 8), char(path.size() & 0xFF)} + path;
    WriteAt(mFile, bytes);
    RUR_CheckDigiComm();
    ASSERT_EQ(OpenNames(), (std::vector<std::string>{"one.aif", "two.aif", "three.aif"}));
    EXPECT_EQ(gafmWin[0].selStart, 10);
    EXPECT_EQ(gafmWin[0].selEnd, 20);
    EXPECT_EQ(gafmWin[2].selStart, 50);
    EXPECT_EQ(gafmWin[2].selEnd, 60);
    EXPECT_FALSE(fs::exists(mFile));
    while (numRURWin > 0)
        RUR_WinKillRecord(0);

    Write(0, {{"", 10, 20}});
    bytes = ReadAll(mFile);
    bytes[28 + 32] = bytes[28 + 33] = bytes[28 + 34] = bytes[28 + 35] = 0;
    const std::string path = mPath + "/one.aif";
    bytes += std::string{char(path.size() >> 8), char(path.size() & 0xFF)} + path.substr(0, path.size() - 1);
    WriteAt(mFile, bytes);
    RUR_CheckDigiComm();
    EXPECT_EQ(numRURWin, 0) << "a path cut short names nothing";
}

TEST_F(HandOffFile, AnOldFileIsLeftAlone)
{
    WriteAt(mPath + "/one.aif", MonoAIFF(500));
    Write(20, {{"one.aif", 1, 2}});
    RUR_CheckDigiComm();
    EXPECT_EQ(numRURWin, 0);
    EXPECT_TRUE(fs::exists(mFile));
}

TEST_F(HandOffFile, DamagedFilesOpenOnlyWhatTheyHoldWhole)
{
    WriteAt(mPath + "/one.aif", MonoAIFF(500));
    struct Case
    {
        const char* what;
        std::vector<Record> records;
        int32_t count;
        size_t cut;
        size_t opened;
    };
    const Case kCases[] = {
        {"count past the records", {{"one.aif", 1, 2}}, 1000, 0, 1},
        {"last record cut short", {{"one.aif", 1, 2}}, kCountOfRecords, 1, 0},
        {"negative count", {{"one.aif", 1, 2}}, -7, 0, 0},
        {"name length past its field", {{"one.aif", 1, 2, 200}}, kCountOfRecords, 0, 0},
    };
    for (const Case& c : kCases)
    {
        Write(0, c.records, c.count, c.cut);
        RUR_CheckDigiComm();
        EXPECT_EQ(size_t(numRURWin), c.opened) << c.what;
        EXPECT_FALSE(fs::exists(mFile)) << c.what;
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
    }
    // Too short to tell its age: left where it is.
    WriteAt(mFile, "abc");
    RUR_CheckDigiComm();
    EXPECT_TRUE(fs::exists(mFile));
}

// A name of 100 bytes is kept whole; one past 255 bytes is cut there, never inside a character.
TEST_F(AETest, TextEventsKeepTheLastItemCutToItsBuffer)
{
    struct Case
    {
        AEEventID id;
        char* buffer;
    };
    for (const Case& c : {Case{FourCC("SFFV"), sv}, Case{FourCC("SFFF"), sf}})
    {
        AppleEvent ae;
        AECreateAppleEvent(FourCC("MERW"), c.id, nullptr, 0, 0, &ae);
        AEDescList list;
        AECreateList(nullptr, 0, false, &list);
        const std::string texts[] = {"first volume", "second", "third"};
        for (const std::string& t : texts)
            AEPutPtr(&list, 0, typeAEText, t.data(), Size(t.size()));
        AEPutParamDesc(&ae, keyDirectObject, &list);
        EXPECT_EQ(platform::toolbox::DispatchAppleEvent(&ae), noErr);
        EXPECT_STREQ(c.buffer, "third");

        AEDisposeDesc(&list);
        AECreateList(nullptr, 0, false, &list);
        const std::string longText(100, 'v');
        AEPutPtr(&list, 0, typeAEText, longText.data(), Size(longText.size()));
        AEPutParamDesc(&ae, keyDirectObject, &list);
        EXPECT_EQ(platform::toolbox::DispatchAppleEvent(&ae), noErr);
        EXPECT_EQ(std::string(c.buffer), longText);
        AEDisposeDesc(&list);

        AECreateList(nullptr, 0, false, &list);
        // "é" (two bytes) and 100 characters of three: byte 255 falls inside the 85th, so 254 bytes stay.
        std::string cjk = "é";
        for (int i = 0; i < 100; ++i)
            cjk += "東";
        AEPutPtr(&list, 0, typeAEText, cjk.data(), Size(cjk.size()));
        AEPutParamDesc(&ae, keyDirectObject, &list);
        EXPECT_EQ(platform::toolbox::DispatchAppleEvent(&ae), noErr);
        EXPECT_EQ(std::string(c.buffer), cjk.substr(0, 254));
        AEDisposeDesc(&list);
        AEDisposeDesc(&ae);
    }
}

TEST_F(AETest, ThePrivateCloseEventClosesTheCurrentDocumentWithoutAPrompt)
{
    const EventRecord close{kHighLevelEvent, FourCC("MERW"), 0,
                            Point{int16_t(FourCC("CLOS") >> 16), int16_t(FourCC("CLOS") & 0xFFFF)}, 0};
    DoHighLevelEvent(&close); // nothing open: it only goes on to the Apple Event Manager
    EXPECT_EQ(numRURWin, 0);
    WriteAt(mPath + "/a.aif", MonoAIFF(10));
    WriteAt(mPath + "/b.aif", MonoAIFF(10));
    ASSERT_EQ(Drop({"a.aif", "b.aif"}), noErr);
    currRURWin = 0;
    DoHighLevelEvent(&close);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"b.aif"});
    EXPECT_TRUE(AlertTitles().empty());
}

TEST_F(AETest, PrintingIsRefusedWithAMessage)
{
    AppleEvent ae = EventWithFiles(kCoreEventClass, kAEPrintDocuments, {});
    EXPECT_EQ(platform::toolbox::DispatchAppleEvent(&ae), noErr);
    AEDisposeDesc(&ae);
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Zeph™ cannot print documents."});
}

TEST_F(AETest, TheSearchBuffersLiveFromInstallToKill)
{
    ASSERT_NE(gTheResults, nullptr);
    ASSERT_NE(gBuffer, nullptr);
    EXPECT_EQ(GetPtrSize(gTheResults), 210000);
    EXPECT_EQ(GetPtrSize(gBuffer), 16384);
    SearchKill();
    EXPECT_EQ(gTheResults, nullptr);
    EXPECT_EQ(gBuffer, nullptr);
}

// A second install (a second start-up in one process) keeps the first install's tables, cleared,
// instead of dropping them unfreed for a new pair.
TEST_F(AETest, InstallingTwiceKeepsOnePairOfSearchTables)
{
    Ptr results = gTheResults, buffer = gBuffer;
    ASSERT_NE(results, nullptr);
    ASSERT_NE(buffer, nullptr);
    results[209999] = 1;
    buffer[16383] = 1;
    InstallAEHandlers();
    EXPECT_EQ(gTheResults, results);
    EXPECT_EQ(gBuffer, buffer);
    EXPECT_EQ(GetPtrSize(gTheResults), 210000);
    EXPECT_EQ(GetPtrSize(gBuffer), 16384);
    EXPECT_EQ(gTheResults[209999], 0);
    EXPECT_EQ(gBuffer[16383], 0);
}

// A file named on the command line is queued at the end of start-up and served by the main loop's
// pass. A modal dialog that runs its own loop before the main loop waits again (the plug-in scan's
// report, an alert) must not take the launch's event and drop it: the file is open all the same.
TEST_F(AETest, ALaunchServedBeforeAModalDialogStillOpensItsFile)
{
    const std::string path = mPath + "/named.aif";
    WriteAt(path, MonoAIFF(4410));
    RUR_QueueLaunch({path});
    RUR_ServeLaunches(); // as the main loop's pass does before it waits
    Str255 text{};
    PlayModal("Name",
              {[](DialogRef d)
               {
                   platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 2)));
                   return true;
               }},
              [&] { APM_PollUserETString("Name", "Enter a name:", "", "Help", text); });
    for (int i = 0; i < 6; ++i)
        MainEvent();
    platform::toolbox::test::RunUntilIdle(1.0);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"named.aif"});
    RUR_StopListening();
}

} // namespace

namespace
{

// A damaged file opened with the import of dual-mono pairs on (as the program starts), by a later
// launch or a drop, says so once: one alert to answer, not the same words again behind it (the first
// click or Return seemed not to take). Its name has no channel mark, so nothing reads it before the open.
TEST_F(AETest, ADamagedFileOpenedWithDualMonoImportOnShowsOneAlert)
{
    ThePreferences().autoImportDualMono = 1;
    WriteAt(mPath + "/empty.wav", "");
    EXPECT_EQ(Drop({"empty.wav"}), noErr);
    EXPECT_EQ(AlertTitles().size(), 1u) << ::testing::PrintToString(AlertTitles());
    EXPECT_EQ(numRURWin, 0);
    ThePreferences().autoImportDualMono = 0;
}

} // namespace

namespace
{

// A folder named to be opened (on the command line, where "folder.wav" looked like a sound file, or by a
// later launch's hand-off) that holds no sound file says so, naming its whole path, once; a folder with a
// sound file opens it without that word; a name that is no file (mistyped) is told it is none. Before,
// nothing opened and nothing was said.
TEST_F(AETest, AFolderWithoutSoundFilesIsNamedAndTheWayOnTold)
{
    fs::create_directories(mPath + "/folder.wav");
    fs::create_directories(mPath + "/notes é 東京");
    WriteAt(mPath + "/notes é 東京/read me.txt", "not a sound");
    fs::create_directories(mPath + "/takes");
    WriteAt(mPath + "/takes/one.aif", MonoAIFF(10));
    struct Case
    {
        const char* what;
        std::string folder;
        bool launch; // handed over as a later launch is, else dropped
        bool told;
        size_t opened;
    };
    const Case kCases[] = {
        {"an empty folder dropped", "folder.wav", false, true, 0},
        {"an empty folder handed over by a launch", "folder.wav", true, true, 0},
        {"a folder of other files", "notes é 東京", false, true, 0},
        {"a folder with a sound file", "takes", true, false, 1},
        {"a name that is no file", "no such take é.wav", true, true, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        platform::alert::ClearRecordedAlerts();
        const std::string path = mPath + "/" + c.folder;
        if (c.launch)
        {
            RUR_QueueLaunch({path});
            RUR_ServeLaunches();
            RUR_StopListening();
        }
        else
            EXPECT_EQ(Drop({c.folder}), noErr);
        EXPECT_EQ(size_t(numRURWin), c.opened);
        const std::vector<std::string> alerts = AlertTitles();
        const std::string expected =
            fs::exists(path) ? "Zeph™ opened nothing from \"" + path +
                                   "\": it is a folder, and no sound file that Zeph™ can open is in it.  "
                                   "Give the name of "
                                   "a sound file itself, or choose one with Open... in the File menu."
                             : "Zeph™ cannot open \"" + path +
                                   "\": there is no file or folder of that name.  Check the name and the "
                                   "folder it is in, "
                                   "or choose the file with Open... in the File menu.";
        if (c.told)
            EXPECT_EQ(alerts, std::vector<std::string>{expected});
        else
            EXPECT_TRUE(alerts.empty()) << ::testing::PrintToString(alerts);
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        RUR_TakeDeliveredFiles();
    }
}

} // namespace
