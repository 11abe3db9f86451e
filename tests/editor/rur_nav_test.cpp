// The editor's file dialogs on the headless screen: name extensions, the open dialog's filter and its
// preview of the selected file, the audio save dialog's File Type pop-up and its rules, the type and
// folder it proposes, the extension a typed name gets, cancel, and a save that touches no file.

#include "audio_fixtures.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm_version.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/formats_upcalls.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_mp3.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/navigation.h"
#include "editor/navigation/rur_nav.h"
#include "editor/navigation/rur_open_dialog.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_open.h"
#include "platform/alert/alert.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/play_queue_access.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace test = platform::toolbox::test;
using test::FileDialogPart;

namespace
{

constexpr uint8_t kReturnKey = 0x24, kEscapeKey = 0x35;
constexpr int kRow = 18; // a menu row

std::string Text(CFStringRef s)
{
    return s ? platform::cf::ToUTF8(s) : std::string();
}

std::string Name(const FSSpec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

class NavTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zeph-rurnav-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        test::Reset();
        test::SetFileDialogFolder(mFolder);
        FSSpec spec = SpecOf("Zeph Resources");
        FSpCreateResFile(&spec, 0, 0, 0);
        mResources = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_GT(mResources, 0);
        // Zeph's resources: the custom items of the save and open dialogs.
        for (int16_t id : {3779, 3780})
        {
            std::ifstream in(std::string(ZEPH_RESOURCES_DIR) + "/DITL/" + std::to_string(id) + ".txt",
                             std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            ASSERT_FALSE(text.empty());
            Handle h = NewHandle(Size(text.size()));
            std::memcpy(*h, text.data(), text.size());
            AddResource(h, platform::FourCC("DITL"), id, nullptr);
        }
        // The open dialog's preview opens the selected file as the editor opens any audio file.
        ASSERT_EQ(RUR_AQInit(), 1);
        RUR_WinInit();
        RUR_InstallFileFormats();
        platform::alert::ClearRecordedAlerts();
        TheFileFormats().save.gFileType = kRURFileAIFF;
        TheFileFormats().save.gBitDepthSetting = 2;
        TheFileFormats().save.gCompressor = 1;
        TheNavigation().dialogs.gAutoFileTypeExtensions = 1;
    }
    void TearDown() override
    {
        CloseResFile(mResources);
        test::Reset();
        std::filesystem::remove_all(mFolder);
    }

    FSSpec SpecOf(const std::string& relative)
    {
        std::string path = mFolder + "/" + relative;
        std::string parent = std::filesystem::path(path).parent_path();
        FSRef ref;
        FSSpec folder{}, spec{};
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(parent.c_str()), &ref, nullptr), noErr);
        EXPECT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &folder, nullptr), noErr);
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = folder.name;
        pb.dirInfo.ioVRefNum = folder.vRefNum;
        pb.dirInfo.ioDrDirID = folder.parID;
        EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
        Str255 name;
        std::string leaf = std::filesystem::path(path).filename();
        name[0] = uint8_t(leaf.size());
        std::memcpy(name + 1, leaf.data(), leaf.size());
        OSErr err = FSMakeFSSpec(folder.vRefNum, pb.dirInfo.ioDrDirID, name, &spec);
        EXPECT_TRUE(err == noErr || err == fnfErr);
        return spec;
    }

    void MakeFile(const std::string& name, const char* type, const std::string& contents = "data",
                  const char* creator = nullptr)
    {
        std::ofstream(mFolder + "/" + name, std::ios::binary) << contents;
        if (!type)
            return;
        FSSpec spec = SpecOf(name);
        FInfo info{};
        ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
        auto code = [](const char* c)
        {
            return OSType(uint8_t(c[0])) << 24 | OSType(uint8_t(c[1])) << 16 | OSType(uint8_t(c[2])) << 8 |
                   uint8_t(c[3]);
        };
        info.fdType = code(type);
        if (creator)
            info.fdCreator = code(creator);
        ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
    }
    static std::string Contents(const fixtures::Bytes& b) { return std::string(b.v.begin(), b.v.end()); }

    // Where custom item k of the running save dialog is (near its left edge, where a pop-up's
    // menu opens).
    static Point CustomItem(int16_t k)
    {
        int16_t first = 0;
        EXPECT_EQ(NavCustomControl(TheNavigation().dialogs.gNavSaveDialog, kNavCtlGetFirstControlID, &first),
                  noErr);
        WindowRef w = NavDialogGetWindow(TheNavigation().dialogs.gNavSaveDialog);
        Rect box{};
        GetDialogItem(GetDialogFromWindow(w), DialogItemIndex(first + k), nullptr, nullptr, &box);
        Rect content{};
        GetWindowBounds(w, kWindowContentRgn, &content);
        return Point{int16_t(content.top + (box.top + box.bottom) / 2),
                     int16_t(content.left + box.left + 10)};
    }

    static void ChooseFileType(int rowsDown)
    {
        Point popup = CustomItem(2);
        test::Drag(popup, Point{int16_t(popup.v + rowsDown * kRow), popup.h});
    }

    std::string mFolder;
    int16_t mResources = 0;
};

TEST_F(NavTest, FileNamesTakeTheExtensionOfTheFileType)
{
    struct Case
    {
        int16_t type;
        const char* name;
        const char* expected;
    } cases[] = {
        {kRURFileAIFF, "Take 1.aiff", "Take 1.aif"}, {kRURFileQuickTime, "Take 1.wav", "Take 1.mov"},
        {kRURFileAU, "Take 1", "Take 1.au"},         {kRURFileAIFF, "x.au", "x.au.aif"},
        {kRURFileWorkspace, "a", "a.doc"},
        // A name that ends in the type's own extension keeps it once: an AU document re-saved as AU
        // is not named "Take 1.au.au".
        {kRURFileAU, "Take 1.au", "Take 1.au"},      {kRURFileAU, "Take 1.AU", "Take 1.au"},
        {kRURFileMP3, "Take 1.mp3", "Take 1.mp3"},
    };
    for (const Case& c : cases)
    {
        TheFileFormats().save.gFileType = c.type;
        CFStringRef name = CFStringCreateWithCString(nullptr, c.name, kCFStringEncodingMacRoman);
        CFMutableStringRef result = RUR_CreateFileNameWithExtension(name);
        EXPECT_EQ(Text(result), c.expected) << c.name;
        CFRelease(result);
        CFRelease(name);
    }
    // A name past 255 characters loses its own ending too, read at its end: 256 'a's and ".wav".
    TheFileFormats().save.gFileType = kRURFileAIFF;
    const std::string stem(256, 'a');
    CFStringRef name = CFStringCreateWithCString(nullptr, (stem + ".wav").c_str(), kCFStringEncodingMacRoman);
    CFMutableStringRef result = RUR_CreateFileNameWithExtension(name);
    EXPECT_EQ(Text(result), stem + ".aif");
    CFRelease(result);
    CFRelease(name);
}

TEST_F(NavTest, NameEndingsAreFourCharactersFromTheLastDot)
{
    struct Case
    {
        const char* name;
        const char ending[4];
    } cases[] = {{"take.aiff", {'.', 'a', 'i', 'f'}},
                 {"song.au", {'.', 'a', 'u', 0}},
                 {".aif", {'?', '?', '?', '?'}},
                 {"noextension", {'?', '?', '?', '?'}}};
    for (const Case& c : cases)
    {
        FSSpec spec{};
        spec.name[0] = uint8_t(std::strlen(c.name));
        std::memcpy(spec.name + 1, c.name, spec.name[0]);
        char ending[4];
        EXPECT_EQ(GetFourLetterWord(spec, ending), spec.name[0]);
        EXPECT_EQ(std::memcmp(ending, c.ending, 4), 0) << c.name;
    }
}

TEST_F(NavTest, OpenDialogShowsAudioByEndingOrTypeAndAnswersTheChoice)
{
    std::filesystem::create_directory(mFolder + "/Takes");
    MakeFile("song.MP3", nullptr);
    MakeFile("take.aiff", nullptr);
    MakeFile("notes.txt", "TEXT");
    MakeFile("mix.wav", "TEXT"); // the ending decides
    MakeFile("session", "Sd2f"); // no ending: the Finder type decides
    StandardFileReply reply{};
    test::OnNextFileDialog([] { test::Type(kEscapeKey, 27); });
    EXPECT_FALSE(GetSFRFilePointer(&reply)) << "cancel";
    EXPECT_EQ(test::FileDialogListing(),
              (std::vector<std::string>{"mix.wav", "session", "song.MP3", "take.aiff", "Takes/"}));
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 3));
            test::Type(kReturnKey, '\r');
        });
    ASSERT_TRUE(GetSFRFilePointer(&reply));
    EXPECT_EQ(Name(reply.sfFile), "take.aiff");
}

// Damaged files chosen in File > Open's dialog are each reported once, when Open opens them, and in
// the order the dialog lists them: selecting one (which describes it in the preview) shows no alert,
// a Shift-click up the list opens the files top to bottom all the same, and a damaged left half of a
// dual-mono pair (whose channel count the open looks at first) is reported once too.
TEST_F(NavTest, DamagedFilesChosenToOpenAreEachReportedOnceInListOrder)
{
    const uint8_t dualMono = ThePreferences().autoImportDualMono;
    ThePreferences().autoImportDualMono = 1;
    MakeFile("a.aif", nullptr, "not a sound file at all");
    MakeFile("b.aif", nullptr, Contents(fixtures::GoodAIFF()));
    MakeFile("c.L.wav", nullptr, "not a sound file either");
    test::OnNextFileDialog(
        []
        {
            // The last file, then a Shift-click on the first: the three, chosen bottom to top.
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 2));
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 0), shiftKey);
            test::Type(kReturnKey, '\r');
        });
    EXPECT_EQ(MyOpenDocument(nullptr, nullptr, true), noErr);
    ThePreferences().autoImportDualMono = dualMono;
    ASSERT_EQ(test::FileDialogListing(), (std::vector<std::string>{"a.aif", "b.aif", "c.L.wav"}));
    std::vector<std::string> named;
    for (const platform::alert::AlertRecord& a : platform::alert::RecordedAlerts())
    {
        const std::string said = a.title + " " + a.text;
        named.push_back(said.find("\"a.aif\"") != std::string::npos     ? "a.aif"
                        : said.find("\"c.L.wav\"") != std::string::npos ? "c.L.wav"
                                                                        : said);
    }
    EXPECT_EQ(named, (std::vector<std::string>{"a.aif", "c.L.wav"}));
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(Name(gafmWin[0].fileSpec), "b.aif");
    while (numRURWin > 0)
        RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
}

// File > Open's dialog takes several files (a click, then a Shift-click) and opens each one as a
// document; a file that does not open is reported and the others still open.
TEST_F(NavTest, OpenNowOpensEveryFileChosenAndGoesOnPastOneThatFails)
{
    MakeFile("a.aif", nullptr, Contents(fixtures::GoodAIFF()));
    MakeFile("b.aif", nullptr, "not a sound file at all");
    MakeFile("c.wav", nullptr, Contents(fixtures::GoodWAVE()));
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 0));
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 2), shiftKey);
            test::Type(kReturnKey, '\r');
        });
    EXPECT_EQ(MyOpenDocument(nullptr, nullptr, true), noErr);
    std::vector<std::string> opened;
    for (int16_t i = 0; i < numRURWin; ++i)
        opened.push_back(Name(gafmWin[i].fileSpec));
    EXPECT_EQ(opened, (std::vector<std::string>{"a.aif", "c.wav"}));
    EXPECT_FALSE(platform::alert::RecordedAlerts().empty()) << "b.aif's failure is reported";
    while (numRURWin > 0)
        RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
}

// Files that other programs write carry no Finder type: the open dialog lists every one the editor
// opens through the movie layer by its extension, in any case, and still hides the rest.
TEST_F(NavTest, OpenDialogListsEverySoundFileTheMovieLayerReads)
{
    for (const char* name : {"a.flac", "b.ogg", "c.opus", "d.wma", "e.FLAC", "f.aifc", "g.mkv", "notes.txt",
                             "flash.fla", "noextension", "flac"})
        MakeFile(name, nullptr);
    StandardFileReply reply{};
    test::OnNextFileDialog([] { test::Type(kEscapeKey, 27); });
    EXPECT_FALSE(GetSFRFilePointer(&reply)) << "cancel";
    EXPECT_EQ(test::FileDialogListing(),
              (std::vector<std::string>{"a.flac", "b.ogg", "c.opus", "d.wma", "e.FLAC", "f.aifc", "g.mkv"}));
}

// A playlist copied without its Finder type (`cat a.zpl > b.zpl` drops the extended attribute that
// holds it) is listed by its extension, in any case, damaged or not; a file of another ending is not.
TEST_F(NavTest, OpenDialogListsPlaylistsThatLostTheirFileType)
{
    MakeFile("a.zpl", "PlV5", "PlV5");
    MakeFile("b.zpl", nullptr, "PlV5");
    MakeFile("c.ZPL", nullptr, "PlV5");
    MakeFile("damaged.zpl", nullptr, "not a playlist");
    MakeFile("d.zplx", nullptr, "PlV5");
    MakeFile("zpl", nullptr, "PlV5");
    StandardFileReply reply{};
    test::OnNextFileDialog([] { test::Type(kEscapeKey, 27); });
    EXPECT_FALSE(GetSFRFilePointer(&reply)) << "cancel";
    EXPECT_EQ(test::FileDialogListing(),
              (std::vector<std::string>{"a.zpl", "b.zpl", "c.ZPL", "damaged.zpl"}));
}

TEST_F(NavTest, TheFileTypePopupRewritesTheNameAndNothingOnDiskChanges)
{
    MakeFile("Take 1.wav", "WAVE", "old contents");
    StandardFileReply reply{};
    test::OnNextFileDialog(
        []
        {
            ChooseFileType(2); // AIFF to WAVE
            test::Type(kReturnKey, '\r');
        });
    ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take 1"), nullptr, false, 0, 0), noErr);
    ASSERT_TRUE(reply.sfGood);
    EXPECT_EQ(TheFileFormats().save.gFileType, kRURFileWAVE);
    EXPECT_EQ(Name(reply.sfFile), "Take 1.wav");
    EXPECT_EQ(Text(reply.sfReserved1), "Take 1.wav");
    EXPECT_EQ(reply.sfType, platform::FourCC("WAVE"));
    EXPECT_TRUE(reply.sfReplacing);
    CFRelease(reply.sfReserved1);
    std::ifstream in(mFolder + "/Take 1.wav", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old contents");
}

// Choosing another type in the pop-up changes only the name's extension: letters outside Mac Roman
// (Cyrillic, Greek, Japanese, an emoji) are kept byte for byte, there and back again.
TEST_F(NavTest, TheFileTypePopupKeepsEveryOtherByteOfTheName)
{
    const std::string stem =
        "\xD0\x9E\xD1\x87\xD0\xB5\xD0\xBD\xD1\x8C_96k_"                     // "Очень_96k_"
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAE_" // "Ελληνική_"
        "\xE6\x97\xA5\xE6\x9C\xAC_\xF0\x9F\x8E\xB8_stereo";                 // "日本_🎸_stereo"
    const struct
    {
        int16_t given;    // the type the dialog starts with
        const char* name; // the name it proposes
        std::vector<int> moves;
        int16_t saved;
        const char* extension;
    } cases[] = {
        {kRURFileAIFF, ".aif", {2}, kRURFileWAVE, ".wav"},     // AIFF to WAVE
        {kRURFileAIFF, ".aif", {2, -2}, kRURFileAIFF, ".aif"}, // and back
        {kRURFileWAVE, ".wav", {-2}, kRURFileAIFF, ".aif"},    // WAVE to AIFF
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " to " + c.extension);
        CFStringRef proposed = platform::cf::MakeStringFromUTF8(stem + c.name);
        StandardFileReply reply{};
        test::OnNextFileDialog(
            [&]
            {
                for (int rows : c.moves)
                    ChooseFileType(rows);
                test::Type(kReturnKey, '\r');
            });
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, proposed, nullptr, true, c.given, 1), noErr);
        CFRelease(proposed);
        ASSERT_TRUE(reply.sfGood);
        EXPECT_EQ(TheFileFormats().save.gFileType, c.saved);
        EXPECT_EQ(Text(reply.sfReserved1), stem + c.extension);
        CFRelease(reply.sfReserved1);
    }
}

// A document whose file's name holds a byte that is not UTF-8 is proposed with a stand-in for it; saved
// under the name as proposed, the reply names the document's own file (its bytes), which is there to
// be replaced, not a new file beside it. Another type keeps those bytes and changes the extension.
TEST_F(NavTest, TheProposedNameOfAFileWithABadByteNamesThatFile)
{
    MakeFile("bad\xFFname.wav", "WAVE", "old contents");
    auto window = std::make_unique<RURWin>();
    window->fileType = kRURFileWAVE;
    window->bits = 16;
    window->fileSpec = SpecOf("bad\xFFname.wav");
    const struct
    {
        int rowsDown;
        const char* file; // the bytes of the name answered
        bool replacing;
    } cases[] = {{0, "bad\xFFname.wav", true}, {-2, "bad\xFFname.aif", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        StandardFileReply reply{};
        test::OnNextFileDialog(
            [&]
            {
                if (c.rowsDown)
                    ChooseFileType(c.rowsDown);
                test::Type(kReturnKey, '\r');
            });
        CFStringRef shown = platform::cf::MakeStringFromUTF8("bad\xEF\xBF\xBDname.wav");
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, shown, window.get(), false, 0, 0), noErr);
        CFRelease(shown);
        ASSERT_TRUE(reply.sfGood);
        EXPECT_EQ(Name(reply.sfFile), c.file);
        EXPECT_EQ(bool(reply.sfReplacing), c.replacing);
        CFRelease(reply.sfReserved1);
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Zeph Resources", "bad\xFFname.wav"}));
}

TEST_F(NavTest, ACancelledSaveDialogLeavesTheReplyNotGood)
{
    StandardFileReply reply{};
    reply.sfGood = true;
    test::OnNextFileDialog([] { test::Click(test::FileDialogPoint(FileDialogPart::CancelButton)); });
    EXPECT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take 1"), nullptr, false, 0, 0), noErr);
    EXPECT_FALSE(reply.sfGood);
    EXPECT_EQ(reply.sfReserved1, nullptr);
}

// A name longer than the 255 bytes a file name may have here (a long name re-saved with its extension
// added again): Save is answered with an alert that names the file and asks for a shorter name, and
// the reply is not good, so nothing is written.
TEST_F(NavTest, ANameTooLongForAFileIsRefusedWithAnAlert)
{
    std::string name;
    for (int i = 0; i < 126; ++i)
        name += "\xC3\xB1"; // "ñ": 252 bytes in all
    name += ".au.au.au";    // 261 bytes
    CFStringRef proposed = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    StandardFileReply reply{};
    test::OnNextFileDialog([] { test::Type(kReturnKey, '\r'); });
    RUR_SaveAudioDocument(&reply, proposed, nullptr, false, 0, 0);
    CFRelease(proposed);
    EXPECT_FALSE(reply.sfGood);
    EXPECT_EQ(reply.sfReserved1, nullptr);
    const std::vector<platform::alert::AlertRecord> alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    const std::string said = alerts[0].title + " " + alerts[0].text;
    EXPECT_NE(said.find(name.substr(0, 252)), std::string::npos) << said;
    EXPECT_NE(said.find("shorter name"), std::string::npos) << said;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        if (entry.path().filename() != "Zeph Resources")
            files.push_back(entry.path().filename());
    EXPECT_TRUE(files.empty()) << files.front();
}

// A save dialog whose folder takes no file (here one removed while the dialog shows it) is answered
// with the name, the system's reason and what has not been done, in the words of the dialog's caller: a
// document's Save As says the document has not been saved, the new-folder dialog (DDP export) that no
// folder has been made. The reply is not good.
TEST_F(NavTest, AFolderThatTakesNoFileIsSaidInTheWordsOfTheCaller)
{
    const struct
    {
        const char* caller;
        std::function<bool()> run;
        const char* said;
    } kCases[] = {
        {"document",
         []
         {
             StandardFileReply reply{};
             RUR_SaveAudioDocument(&reply, CFSTR("Take 1"), nullptr, false, 0, 0);
             return bool(reply.sfGood);
         },
         "The document has not been saved; please choose another folder."},
        {"new folder",
         []
         {
             StandardFileReply reply{};
             Str255 title, name, button;
             PStrFromUTF8("Choose where the DDP files go", title);
             PStrFromUTF8("DDP", name);
             PStrFromUTF8("Choose", button);
             RUR_GetNavFolder(&reply, true, title, name, button);
             return bool(reply.sfGood);
         },
         "No folder has been made; please choose another folder."},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.caller);
        const std::string folder = mFolder + "/gone";
        std::filesystem::create_directories(folder);
        test::SetFileDialogFolder(folder);
        platform::alert::ClearRecordedAlerts();
        test::OnNextFileDialog(
            [&folder]
            {
                std::filesystem::remove_all(folder);
                test::Type(0x00, 'a', cmdKey);
                test::Type(0, 'x');
                test::Type(kReturnKey, '\r');
                test::Type(kEscapeKey, 27); // cancels a dialog shown again
            });
        EXPECT_FALSE(c.run());
        FlushEvents(everyEvent, 0);
        const std::vector<platform::alert::AlertRecord> alerts = platform::alert::RecordedAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title.rfind("Zeph\xE2\x84\xA2 could not write \"x", 0), 0u) << alerts[0].title;
        EXPECT_NE(alerts[0].title.find("\" there: No such file or directory.  " + std::string(c.said)),
                  std::string::npos)
            << alerts[0].title;
    }
}

TEST_F(NavTest, TheFileTypeDecidesTheBitDepthAndCompressionOfA24BitDocument)
{
    auto window = std::make_unique<RURWin>();
    window->bits = 24;
    window->fileType = kRURFileAIFF;
    struct Case
    {
        int rowsDown;
        int16_t depth;
        int16_t compressor;
    } cases[] = {
        {3, 2, 0}, // QuickTime has no 24 bits: 16
        {0, 3, 0}, // AIFF keeps 24 bits; a 24-bit document is not compressed
    };
    for (const Case& c : cases)
    {
        TheFileFormats().save.gBitDepthSetting = 3;
        TheFileFormats().save.gCompressor = 1;
        StandardFileReply reply{};
        test::OnNextFileDialog(
            [&]
            {
                if (c.rowsDown)
                    ChooseFileType(c.rowsDown);
                test::Type(kEscapeKey, 27);
            });
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), window.get(), false, 0, 0), noErr);
        EXPECT_EQ(TheFileFormats().save.gBitDepthSetting, c.depth) << c.rowsDown;
        EXPECT_EQ(TheFileFormats().save.gCompressor, c.compressor) << c.rowsDown;
    }
}

// A type that cannot hold the document's depth lowers it only while it is chosen: a 24-bit document
// shown QuickTime (16 bits) and then WAVE is saved at 24 bits again, never cut to 16 without a word. A
// depth chosen in the pop-up is the one kept from then on.
TEST_F(NavTest, TheDocumentsDepthComesBackWhenATypeThatHoldsItIsChosen)
{
    auto window = std::make_unique<RURWin>();
    window->bits = 24;
    window->fileType = kRURFileAIFF;
    TheFileFormats().save.gBitDepthSetting = 3;
    StandardFileReply reply{};
    test::OnNextFileDialog(
        [&]
        {
            ChooseFileType(3); // AIFF to QuickTime Movie
            ChooseFileType(-1); // QuickTime Movie to WAVE
            test::Type(kEscapeKey, 27);
        });
    ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), window.get(), false, 0, 0), noErr);
    EXPECT_EQ(TheFileFormats().save.gFileType, kRURFileWAVE);
    EXPECT_EQ(TheFileFormats().save.gBitDepthSetting, 3);

    // 16 bits chosen in the pop-up stay 16 whatever type follows.
    TheFileFormats().save.gBitDepthSetting = 3;
    test::OnNextFileDialog(
        [&]
        {
            Point depth = CustomItem(3);
            test::Drag(depth, Point{int16_t(depth.v - kRow), depth.h}); // 24 bits to 16
            ChooseFileType(2);                                          // AIFF to WAVE
            test::Type(kEscapeKey, 27);
        });
    ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), window.get(), false, 0, 0), noErr);
    EXPECT_EQ(TheFileFormats().save.gFileType, kRURFileWAVE);
    EXPECT_EQ(TheFileFormats().save.gBitDepthSetting, 2);
}

// MP3 is offered only while the encoder bundle is bound, and for 16-bit documents; chosen, it puts
// ".mp3" on the name, and the options button opens the MP3 Settings.
TEST_F(NavTest, MP3IsOfferedWithTheEncoderForSixteenBitDocuments)
{
    static int sSettingsShown = 0;
    const FormatsUpcalls::Dialogs installed{TheFileFormats().mp3.sSettingsDialog};
    ASSERT_TRUE(InstallFormatsUpcalls(FormatsUpcalls::Dialogs{[](const RURWin*) { ++sSettingsShown; }}));
    struct Case
    {
        uint8_t bound;
        int16_t bits;
        int16_t type; // after choosing the eleventh item
        const char* name;
    } cases[] = {
        {1, 16, kRURFileMP3, "Take.mp3"},
        {1, 24, kRURFileAIFF, "Take.aif"},
        {0, 16, kRURFileAIFF, "Take.aif"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bound) + " " + std::to_string(c.bits));
        auto window = std::make_unique<RURWin>();
        window->bits = c.bits;
        window->fileType = kRURFileAIFF;
        TheFileFormats().mp3.gLoadedMachoLAME = c.bound;
        TheFileFormats().save.gFileType = kRURFileAIFF;
        sSettingsShown = 0;
        StandardFileReply reply{};
        test::OnNextFileDialog(
            [&]
            {
                ChooseFileType(10); // AIFF to MP3
                if (c.type == kRURFileMP3)
                    test::Click(CustomItem(5));
                test::Type(kReturnKey, '\r');
            });
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), window.get(), false, 0, 0), noErr);
        EXPECT_EQ(TheFileFormats().save.gFileType, c.type);
        EXPECT_EQ(Name(reply.sfFile), c.name);
        EXPECT_EQ(sSettingsShown, c.type == kRURFileMP3 ? 1 : 0);
        if (reply.sfReserved1)
            CFRelease(reply.sfReserved1);
    }
    TheFileFormats().mp3.gLoadedMachoLAME = 0;
    EXPECT_TRUE(InstallFormatsUpcalls(installed)); // the program's own dialog again
}

// With "Append file extension" ticked, a typed name without the chosen type's extension is saved with
// it, for every written format (MP3 and movies too); unticked, or with the extension there already
// (in any case), the name stays as typed. The reply says whether a file of the final name is there.
TEST_F(NavTest, TheExtensionBoxPutsTheTypesExtensionOnATypedName)
{
    MakeFile("taken.wav", "WAVE", "old");
    const struct
    {
        int16_t type;
        uint8_t box;
        const char* typed;
        const char* saved;
        bool replacing;
    } cases[] = {
        {kRURFileWAVE, 1, "z_cbr", "z_cbr.wav", false},      {kRURFileMP3, 1, "z_cbr", "z_cbr.mp3", false},
        {kRURFileQuickTime, 1, "z_cbr", "z_cbr.mov", false}, {kRURFileWAVE, 1, "taken", "taken.wav", true},
        {kRURFileWAVE, 1, "Mix.WAV", "Mix.WAV", false},      {kRURFileAIFF, 1, "Mix.aiff", "Mix.aiff", false},
        {kRURFileWAVE, 1, "z_cbr.mp3", "z_cbr.wav", false},  {kRURFileWAVE, 0, "z_cbr", "z_cbr", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + " as " + std::to_string(c.type));
        TheNavigation().dialogs.gAutoFileTypeExtensions = c.box;
        StandardFileReply reply{};
        test::OnNextFileDialog(
            [&]
            {
                test::Type(0x00, 'a', cmdKey); // Select All, then the name typed over it
                for (const char* p = c.typed; *p; ++p)
                    test::Type(0, *p);
                test::Type(kReturnKey, '\r');
            });
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), nullptr, true, c.type, 1), noErr);
        ASSERT_TRUE(reply.sfGood);
        EXPECT_EQ(Name(reply.sfFile), c.saved);
        EXPECT_EQ(Text(reply.sfReserved1), c.saved);
        EXPECT_EQ(bool(reply.sfReplacing), c.replacing);
        CFRelease(reply.sfReserved1);
    }
}

// The type proposed is the document's own where the editor writes it: a file the movie layer imported
// is a movie only when it came from one (it has a picture); an MP3 stays MP3 while the encoder is
// bound; what the editor does not write (FLAC, Ogg), and a deeper document than the type holds (a movie,
// an .au file: 16 bits), gets its default, AIFF. The name's extension matches the type.
TEST_F(NavTest, TheProposedTypeIsTheDocumentsOwnWhereItCanBeWritten)
{
    const struct
    {
        int16_t fileType;
        uint8_t mustSaveAs; // imported without a picture
        const char* file;
        int16_t bits;
        uint8_t lame;
        int16_t proposed;
        const char* name;
    } cases[] = {
        {kRURFileQuickTime, 1, "cbr.mp3", 16, 1, kRURFileMP3, "cbr.mp3"},
        {kRURFileQuickTime, 1, "cbr.mp3", 16, 0, kRURFileAIFF, "cbr.aif"},
        {kRURFileQuickTime, 1, "deep.flac", 24, 1, kRURFileAIFF, "deep.aif"},
        {kRURFileQuickTime, 1, "talk.ogg", 16, 1, kRURFileAIFF, "talk.aif"},
        {kRURFileQuickTime, 1, "song.m4a", 16, 1, kRURFileQuickTime, "song.mov"},
        // A movie holds 16 bits: a 24-bit ALAC import is proposed as AIFF, which keeps them.
        {kRURFileQuickTime, 1, "deep.m4a", 24, 1, kRURFileAIFF, "deep.aif"},
        {kRURFileQuickTime, 0, "clip.mp4", 16, 1, kRURFileQuickTime, "clip.mov"},
        {kRURFileWAVE, 0, "take.wav", 24, 1, kRURFileWAVE, "take.wav"},
        // An .au file holds 8 or 16 bits: a 24-bit one, imported or opened as .au, is proposed as AIFF
        // (before, as .au at 16 bits, which Return wrote cut); a 16-bit one stays .au. (A two-letter
        // ending stays on the name under another type; under its own it is not given twice.)
        {kRURFileQuickTime, 1, "deep.au", 24, 1, kRURFileAIFF, "deep.au.aif"},
        {kRURFileAU, 0, "deep.au", 24, 1, kRURFileAIFF, "deep.au.aif"},
        {kRURFileQuickTime, 1, "talk.au", 16, 1, kRURFileAU, "talk.au"},
        {kRURFileAU, 0, "talk.au", 16, 1, kRURFileAU, "talk.au"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.lame ? " with the encoder" : " without the encoder"));
        auto window = std::make_unique<RURWin>();
        window->fileType = c.fileType;
        window->mustSaveAs = c.mustSaveAs;
        window->bits = c.bits;
        window->fileSpec = SpecOf(c.file);
        TheFileFormats().mp3.gLoadedMachoLAME = c.lame;
        std::string proposed;
        test::OnNextFileDialog(
            [&]
            {
                Str255 name{};
                EXPECT_EQ(
                    NavCustomControl(TheNavigation().dialogs.gNavSaveDialog, kNavCtlGetEditFileName, name),
                    noErr);
                proposed.assign(reinterpret_cast<const char*>(name + 1), name[0]);
                test::Type(kEscapeKey, 27);
            });
        CFStringRef documentName = CFStringCreateWithCString(nullptr, c.file, kCFStringEncodingUTF8);
        StandardFileReply reply{};
        EXPECT_EQ(RUR_SaveAudioDocument(&reply, documentName, window.get(), false, 0, 0), noErr);
        CFRelease(documentName);
        EXPECT_EQ(TheFileFormats().save.gFileType, c.proposed);
        EXPECT_EQ(proposed, c.name);
    }
    TheFileFormats().mp3.gLoadedMachoLAME = 0;
}

// The dialog starts in the folder of the document's file, not in the program's working folder; an
// untitled document's starts in the folder last saved into, before any save in the home folder.
TEST_F(NavTest, TheSaveDialogStartsInTheDocumentsFolder)
{
    std::filesystem::create_directories(mFolder + "/Docs");
    std::filesystem::create_directories(mFolder + "/Home");
    MakeFile("Docs/take.wav", "WAVE");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (mFolder + "/Home").c_str(), 1);
    auto untitled = std::make_unique<RURWin>();
    PStrFromUTF8("Untitled-1", untitled->title);
    auto titled = std::make_unique<RURWin>();
    PStrFromUTF8("take.wav", titled->title);
    titled->fileSpec = SpecOf("Docs/take.wav");
    titled->fileType = kRURFileWAVE;
    const struct
    {
        RURWin* window;
        const char* folder; // where the name typed lands
    } steps[] = {{untitled.get(), "Home"}, {titled.get(), "Docs"}, {untitled.get(), "Docs"}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::string(step.window == titled.get() ? "titled" : "untitled") + " into " +
                     step.folder);
        StandardFileReply reply{};
        test::OnNextFileDialog([] { test::Type(kReturnKey, '\r'); });
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Saved"), step.window, false, 0, 0), noErr);
        ASSERT_TRUE(reply.sfGood);
        EXPECT_EQ(reply.sfFile.parID, SpecOf(std::string(step.folder) + "/x").parID);
        CFRelease(reply.sfReserved1);
    }
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(NavTest, TheCompressionPopupOffersEveryListedCompressor)
{
    SMVersion = {3, 0x90};
    BuildCompressorList();
    ASSERT_EQ(TheFileFormats().compression.gNumSoundCompressors, 8);
    // The pop-up's rows under "None": the separator, then this system's compressors in the order it
    // lists them: IMA 4:1, uLaw 2:1, ALaw 2:1, 32-bit and 64-bit Floating Point, 24-bit and 32-bit
    // Integer, 16-bit Little Endian. The last one writes nothing the editor can use: it is dimmed,
    // and choosing it leaves "None".
    struct Case
    {
        int rowsDown;
        int16_t item;
        OSType type;
    } cases[] = {
        {1, 3, platform::FourCC("ima4")}, // the separator row is a thin line
        {3, 5, platform::FourCC("alaw")},
        {7, 9, platform::FourCC("in32")},
        {8, 1, platform::FourCC("twos")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rowsDown);
        TheFileFormats().save.gCompressor = 1;
        StandardFileReply reply{};
        test::OnNextFileDialog(
            [&]
            {
                Point popup = CustomItem(8);
                test::Drag(popup, Point{int16_t(popup.v + c.rowsDown * kRow), popup.h});
                test::Type(kEscapeKey, 27);
            });
        ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), nullptr, false, 0, 0), noErr);
        EXPECT_EQ(TheFileFormats().save.gCompressor, c.item);
        EXPECT_EQ(CalculateCompressionMenuItem(TheFileFormats().save.gCompressor), c.type);
    }
    // The other tests run with the list empty, as before start-up builds it.
    SMVersion = {3, 0x1F};
    BuildCompressorList();
    SMVersion = {3, 0x90};
}

TEST_F(NavTest, ThePreviewDescribesAudioFilesAndNamesOtherKinds)
{
    const int16_t unit = ThePreferences().mousePosMode;
    ThePreferences().mousePosMode = kUnitHMS;
    std::filesystem::create_directory(mFolder + "/Takes");
    MakeFile("take.aif", nullptr, Contents(fixtures::GoodAIFF()));
    MakeFile("mix.wav", nullptr, Contents(fixtures::GoodWAVE()));
    MakeFile("broken.aif", nullptr, "FORM and nothing more");
    MakeFile("song.mp3", nullptr);
    MakeFile("Set list", "PlV5");
    MakeFile("notes.txt", "TEXT");
    struct Case
    {
        const char* name;
        bool described;
        const char* lines[3];
    } cases[] = {
        // Two frames at 44.1 kHz last 45 microseconds, shown to the nearest 10 above.
        {"take.aif", true, {"44100.00Hz 16 bit Stereo AIFF", "Duration = 00:00.00005", "Compression = raw "}},
        {"mix.wav", true, {"48000.00Hz 16 bit Stereo WAVE", "Duration = 00:00.00005", "Compression = raw "}},
        // A damaged file is not described: a note says so, and no alert (Open tells why).
        {"broken.aif", false, {"No preview: this file could not be read.", "", ""}},
        {"song.mp3", false, {"QuickTime Media", "", ""}},
        {"Set list", false, {"Zeph\xE2\x84\xA2 Playlist", "", ""}},
        {"notes.txt", false, {"", "", ""}},
        {"Takes", false, {"", "", ""}},
        {"missing.aif", false, {"", "", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char lines[3][256];
        std::memset(lines, 'x', sizeof lines);
        EXPECT_EQ(bool(CustomShowFileInfo(SpecOf(c.name), lines[0], lines[1], lines[2])), c.described);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(lines[i], c.lines[i]);
    }
    // The duration is written in the unit the Units menu chose: the same two frames in samples, and
    // in CD frames int(2 / (44100 / 75)) = 0.
    const struct
    {
        int16_t unit;
        const char* duration;
    } units[] = {{kUnitSamples, "Duration = 2"}, {kUnitCDFrames, "Duration = 0"}};
    for (const auto& u : units)
    {
        ThePreferences().mousePosMode = u.unit;
        char lines[3][256];
        EXPECT_TRUE(CustomShowFileInfo(SpecOf("take.aif"), lines[0], lines[1], lines[2]));
        EXPECT_STREQ(lines[1], u.duration) << "unit " << u.unit;
    }
    ThePreferences().mousePosMode = unit;
    // Describing the damaged file showed no alert, and no file stays open after a description.
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    for (int i = 0; i < kRURFileCount; ++i)
        EXPECT_EQ(availRUR[i].dataRef, 0) << i;
}

namespace
{

// The open dialog's preview lines and whether its Play button is live, read from the dialog on screen:
// its last four items are the preview area's.
struct Preview
{
    std::vector<std::string> lines;
    bool playActive = true;
};
Preview sPreview;
int sPreviewsLeft = 0;

void ReadPreview(EventLoopTimerRef timer, void*)
{
    DialogRef d = GetDialogFromWindow(FrontWindow());
    DialogItemIndex play = DialogItemIndex(CountDITL(d) - 3);
    Preview now;
    for (DialogItemIndex i = play + 1; i <= play + 3; ++i)
    {
        ControlRef c = nullptr;
        CFStringRef s = nullptr;
        GetDialogItemAsControl(d, i, &c);
        GetControlData(c, 0, kControlStaticTextCFStringTag, sizeof s, &s, nullptr);
        now.lines.push_back(Text(s));
        CFRelease(s);
    }
    ControlRef button = nullptr;
    GetDialogItemAsControl(d, play, &button);
    now.playActive = IsControlActive(button);
    sPreview = now;
    if (--sPreviewsLeft > 0 && now.lines[0].empty())
        return; // the selection is not described yet
    RemoveEventLoopTimer(timer);
    test::Type(kEscapeKey, 27);
}

} // namespace

TEST_F(NavTest, SelectingAFileInTheOpenDialogShowsItsDescription)
{
    std::filesystem::create_directory(mFolder + "/Takes");
    MakeFile("take.aif", nullptr, Contents(fixtures::GoodAIFF()));
    for (int row : {0, 1}) // the file, then the folder
    {
        sPreview = Preview{};
        sPreviewsLeft = row == 0 ? 20 : 1;
        test::OnNextFileDialog(
            [row]
            {
                test::Click(test::FileDialogPoint(FileDialogPart::Row, row));
                InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.05, ReadPreview, nullptr, nullptr);
            });
        StandardFileReply reply{};
        EXPECT_FALSE(GetSFRFilePointer(&reply));
        ASSERT_EQ(sPreview.lines.size(), 3u);
        EXPECT_EQ(test::FileDialogListing(), (std::vector<std::string>{"take.aif", "Takes/"}));
        EXPECT_EQ(sPreview.lines[0], row == 0 ? "44100.00Hz 16 bit Stereo AIFF" : "");
        EXPECT_EQ(sPreview.lines[2], row == 0 ? "Compression = raw " : "");
        // A described file can be played; a folder cannot.
        EXPECT_EQ(sPreview.playActive, row == 0);
        EXPECT_EQ(Name(TheNavigation().dialogs.gOpenFSSpec), row == 0 ? "take.aif" : "Takes");
    }
}

} // namespace

namespace
{

// The Play button pressed twice in the open dialog, and what each press left: the button's title, the
// queue's entries, the documents open and the file the first entry plays.
struct PlayStep
{
    std::string title;
    int queued = -1;
    int documents = -1;
    std::string playing;
};
std::vector<PlayStep> sPlaySteps;
int sPlayTicks = 0;

ControlRef PlayButton(DialogRef d)
{
    ControlRef button = nullptr;
    GetDialogItemAsControl(d, DialogItemIndex(CountDITL(d) - 3), &button);
    return button;
}

void PressPlay(EventLoopTimerRef timer, void*)
{
    DialogRef d = GetDialogFromWindow(FrontWindow());
    ControlRef button = PlayButton(d);
    if (sPlaySteps.empty() && !IsControlActive(button) && ++sPlayTicks < 40)
        return; // the selection is not described yet
    if (!sPlaySteps.empty())
    {
        PlayStep& last = sPlaySteps.back();
        CFStringRef title = nullptr;
        CopyControlTitleAsCFString(button, &title);
        last.title = Text(title);
        if (title)
            CFRelease(title);
        last.queued = ThePlayback().queue.numAQ.load();
        last.documents = numRURWin;
        if (RURWin* w = last.queued > 0 ? AQDocument(ThePlayback().queue.audio_Q[0]) : nullptr)
            last.playing = Name(w->fileSpec);
    }
    if (sPlaySteps.size() == 2)
    {
        RemoveEventLoopTimer(timer);
        test::Type(kEscapeKey, 27);
        return;
    }
    sPlaySteps.push_back(PlayStep{});
    Rect box{}, content{};
    GetControlBounds(button, &box);
    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
    test::Click(
        Point{int16_t(content.top + (box.top + box.bottom) / 2), int16_t(content.left + box.left + 10)});
}

} // namespace

// Play in the open dialog plays the selected file, opened hidden for it, and reads Stop; pressed again
// it stops, the queue empties and the hidden document is closed. Nothing stays open after the dialog.
TEST_F(NavTest, PlayInTheOpenDialogPlaysTheSelectedFileUntilStopped)
{
    // Ten seconds of silence: still playing when the button is read.
    MakeFile(
        "long.aif", nullptr,
        Contents(fixtures::PlainAIFC(2, 441000, 16, "NONE", 441000 * 4, std::vector<uint8_t>(441000 * 4))));
    sPlaySteps.clear();
    sPlayTicks = 0;
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 0));
            InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, PressPlay, nullptr, nullptr);
        });
    StandardFileReply reply{};
    EXPECT_FALSE(GetSFRFilePointer(&reply));
    ASSERT_EQ(sPlaySteps.size(), 2u);
    EXPECT_EQ(sPlaySteps[0].title, "Stop");
    EXPECT_EQ(sPlaySteps[0].queued, 1);
    EXPECT_EQ(sPlaySteps[0].documents, 1) << "the file opened hidden";
    EXPECT_EQ(sPlaySteps[0].playing, "long.aif");
    EXPECT_EQ(sPlaySteps[1].title, "Play");
    EXPECT_EQ(sPlaySteps[1].queued, 0);
    EXPECT_EQ(sPlaySteps[1].documents, 0);
    EXPECT_EQ(numRURWin, 0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

// The save dialog as a person uses it: a new name typed over the one offered, a folder opened from the
// list with a double click, and the File Type pop-up putting its extension on the typed name. A file of
// that name in the folder is reported as replaced (the save asks about it); the dialog itself touches
// nothing on disk.
TEST_F(NavTest, ATypedNameGoesIntoTheFolderOpenedInTheDialog)
{
    std::filesystem::create_directory(mFolder + "/Out");
    std::ofstream(mFolder + "/Out/Mix.wav", std::ios::binary) << "old";
    StandardFileReply reply{};
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(FileDialogPart::NameField));
            for (int i = 0; i < 12; ++i)
                test::Type(0x33, 8); // Delete, back over "Take.aif"
            for (char c : std::string("Mix"))
                test::Type(0, c);
            const Point out = test::FileDialogPoint(FileDialogPart::Row, 0);
            test::Click(out);
            test::Click(out);  // a double click opens the folder
            ChooseFileType(2); // AIFF to WAVE: "Mix" becomes "Mix.wav"
            test::Type(kReturnKey, '\r');
        });
    ASSERT_EQ(RUR_SaveAudioDocument(&reply, CFSTR("Take"), nullptr, false, 0, 0), noErr);
    ASSERT_TRUE(reply.sfGood);
    EXPECT_EQ(Text(reply.sfReserved1), "Mix.wav");
    EXPECT_EQ(Name(reply.sfFile), "Mix.wav");
    const FSSpec inOut = SpecOf("Out/Mix.wav");
    EXPECT_EQ(reply.sfFile.parID, inOut.parID) << "the file is in the folder opened";
    EXPECT_TRUE(reply.sfReplacing);
    EXPECT_EQ(TheFileFormats().save.gFileType, kRURFileWAVE);
    CFRelease(reply.sfReserved1);
    std::ifstream in(mFolder + "/Out/Mix.wav", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old");
}

// The folder dialog's new-folder form proposes the name it is given; Return makes that folder in the
// folder the dialog shows and answers it; a second time the folder is there already and is used as it
// is (the reply says it existed, the files in it stay); a file of that name is refused with a message
// and no answer; Escape answers nothing.
TEST_F(NavTest, TheNewFolderDialogMakesOrReusesTheFolderItProposes)
{
    Str255 title, name, button;
    title[0] = 0;
    const std::string proposed = "DDP File Set";
    name[0] = uint8_t(proposed.size());
    std::memcpy(name + 1, proposed.data(), proposed.size());
    button[0] = 0;
    std::vector<platform::alert::AlertRecord> alerts;
    platform::alert::SetAlertRunner(
        [&](const platform::alert::AlertRecord& r)
        {
            alerts.push_back(r);
            return r.defaultItem;
        });
    struct Case
    {
        const char* step;
        bool cancel;
        bool good, existed;
    } const kCases[] = {
        {"made", false, true, false},
        {"reused", false, true, true},
        {"cancelled", true, false, false},
    };
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.step);
        if (k.existed)
            std::ofstream(mFolder + "/DDP File Set/kept.txt") << "kept";
        StandardFileReply reply{};
        const bool cancel = k.cancel;
        test::OnNextFileDialog([cancel]
                               { cancel ? test::Type(kEscapeKey, 27) : test::Type(kReturnKey, '\r'); });
        RUR_GetNavFolder(&reply, true, title, name, button);
        EXPECT_EQ(bool(reply.sfGood), k.good);
        if (!k.good)
            continue;
        EXPECT_EQ(Name(reply.sfFile), proposed);
        EXPECT_EQ(bool(reply.sfReplacing), k.existed);
        EXPECT_TRUE(std::filesystem::is_directory(mFolder + "/DDP File Set"));
        const FSSpec there = SpecOf("DDP File Set");
        EXPECT_EQ(reply.sfFile.parID, there.parID);
        if (k.existed)
        {
            std::ifstream in(mFolder + "/DDP File Set/kept.txt");
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "kept");
        }
    }
    EXPECT_TRUE(alerts.empty());

    // A file where the folder would go.
    std::filesystem::remove_all(mFolder + "/DDP File Set");
    std::ofstream(mFolder + "/DDP File Set") << "a file";
    StandardFileReply reply{};
    test::OnNextFileDialog([] { test::Type(kReturnKey, '\r'); });
    RUR_GetNavFolder(&reply, true, title, name, button);
    EXPECT_FALSE(reply.sfGood);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].title.find("A file of that name is in the way"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(mFolder + "/DDP File Set"));
    platform::alert::SetAlertRunner(nullptr);
}
