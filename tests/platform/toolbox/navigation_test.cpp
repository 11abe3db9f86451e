// The file dialogs on the headless screen, answered by clicks and keys queued once each dialog has
// started.

#include "../files/temp_folder.h"
#include "platform/alert/alert.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Navigation.h"
#include "platform/toolbox/widgets.h"
#include "toolbox_fixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;
using test::FileDialogPart;

namespace
{

constexpr uint8_t kReturnKey = 0x24, kEscapeKey = 0x35, kDeleteKey = 0x33;

class NavigationTest : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        test::Reset();
        test::SetFileDialogFolder(mPath);
    }
    void TearDown() override
    {
        test::Reset();
        TempFolder::TearDown();
    }

    void MakeFile(const char* name, OSType type)
    {
        WriteFile(name, "data");
        if (type)
        {
            FSSpec spec = Spec(name);
            FInfo info{};
            ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
            info.fdType = type;
            ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        }
    }

    static void TypeText(const std::string& text)
    {
        for (char c : text)
            test::Type(0, c);
    }

    static std::string PathOfItem(const AEDescList& list, long index)
    {
        FSRef ref;
        EXPECT_EQ(AEGetNthPtr(&list, index, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr), noErr);
        uint8_t path[1024] = {};
        EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
        return reinterpret_cast<const char*>(path);
    }
};

// Shows files of type 'AIFF' and files named *.wav; folders always.
Boolean AudioOnly(AEDesc* item, void* info, void*, NavFilterModes)
{
    auto* i = static_cast<NavFileOrFolderInfo*>(info);
    if (i->isFolder)
        return true;
    if (i->fileAndFolder.fileInfo.finderInfo.fdType == platform::FourCC("AIFF"))
        return true;
    FSRef ref;
    uint8_t path[1024];
    AEDesc asRef;
    if (AECoerceDesc(item, typeFSRef, &asRef) != noErr)
        return false;
    AEGetDescData(&asRef, &ref, sizeof ref);
    AEDisposeDesc(&asRef);
    return FSRefMakePath(&ref, path, sizeof path) == noErr &&
           std::filesystem::path(reinterpret_cast<const char*>(path)).extension() == ".wav";
}

TEST_F(NavigationTest, OpenDialogListsWhatTheFilterPassesAndAnswersTheRowChosen)
{
    MakeFile("take.aif", platform::FourCC("AIFF"));
    MakeFile("notes.txt", platform::FourCC("TEXT"));
    MakeFile("loop.wav", 0);
    MakeFile(".hidden.wav", 0);
    std::filesystem::create_directory(PathOf("Takes"));
    NavDialogCreationOptions options;
    ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, AudioOnly, nullptr, &dialog),
              noErr);
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 1));
            test::Type(kReturnKey, '\r');
        });
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    // take.aif passes by its type, loop.wav by its name; notes.txt, the dot file and the sidecars not.
    EXPECT_EQ(test::FileDialogListing(), (std::vector<std::string>{"loop.wav", "take.aif", "Takes/"}));
    EXPECT_EQ(NavDialogGetUserAction(dialog), kNavUserActionOpen);
    NavReplyRecord reply;
    ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
    EXPECT_TRUE(reply.validRecord);
    long count = 0;
    AECountItems(&reply.selection, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(PathOfItem(reply.selection, 1), PathOf("take.aif"));
    NavDisposeReply(&reply);
    NavDialogDispose(dialog);
    EXPECT_TRUE(platform::toolbox::WindowList().empty());
}

// With several files allowed, the list selects as this desktop's lists do: a Shift-click selects the
// files from the row clicked before to this one, a Control-click (the Command key here) adds a file or
// takes it out; folders are never part of such a selection. Without the flag a click chooses one row.
TEST_F(NavigationTest, ShiftClickSelectsARangeAndControlClickTogglesAFile)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        MakeFile(name, 0);
    std::filesystem::create_directory(PathOf("e folder"));
    struct Case
    {
        bool several;
        std::vector<std::string> chosen;
    };
    for (const Case& c : {Case{true, {"a.wav", "c.wav", "d.wav"}}, Case{false, {"b.wav"}}})
    {
        NavDialogCreationOptions options;
        ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
        if (c.several)
            options.optionFlags |= kNavAllowMultipleFiles;
        else
            options.optionFlags &= ~kNavAllowMultipleFiles;
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog),
                  noErr);
        test::OnNextFileDialog(
            []
            {
                // a; a Shift-click on the folder below d: a to d, the folder left out; a Command-click
                // on b takes it out again.
                test::Click(test::FileDialogPoint(FileDialogPart::Row, 0));
                test::Click(test::FileDialogPoint(FileDialogPart::Row, 4), shiftKey);
                test::Click(test::FileDialogPoint(FileDialogPart::Row, 1), cmdKey);
                test::Type(kReturnKey, '\r');
            });
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        NavReplyRecord reply;
        ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
        long count = 0;
        AECountItems(&reply.selection, &count);
        std::vector<std::string> chosen;
        for (long i = 1; i <= count; ++i)
            chosen.push_back(std::filesystem::path(PathOfItem(reply.selection, i)).filename().string());
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, c.chosen) << (c.several ? "several files" : "one file");
        NavDisposeReply(&reply);
        NavDialogDispose(dialog);
    }
}

// The caller's message shows as given, characters outside Mac Roman too ("−" is not in it).
// The files chosen come back in the order the dialog lists them, however they were clicked: the
// caller opens them in that order, so that what opening them says comes file by file down the list.
TEST_F(NavigationTest, SeveralFilesChosenComeBackInTheListsOrder)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        MakeFile(name, 0);
    struct Case
    {
        const char* how;
        std::vector<std::pair<int, EventModifiers>> clicks;
        std::vector<std::string> chosen;
    };
    const Case cases[] = {
        {"a Shift-click up the list", {{3, 0}, {0, shiftKey}}, {"a.wav", "b.wav", "c.wav", "d.wav"}},
        {"Command-clicks from the bottom", {{3, 0}, {1, cmdKey}, {0, cmdKey}}, {"a.wav", "b.wav", "d.wav"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        NavDialogCreationOptions options;
        ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
        options.optionFlags |= kNavAllowMultipleFiles;
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog),
                  noErr);
        test::OnNextFileDialog(
            [&c]
            {
                for (const auto& [row, modifiers] : c.clicks)
                    test::Click(test::FileDialogPoint(FileDialogPart::Row, row), modifiers);
                test::Type(kReturnKey, '\r');
            });
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        NavReplyRecord reply;
        ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
        long count = 0;
        AECountItems(&reply.selection, &count);
        std::vector<std::string> chosen;
        for (long i = 1; i <= count; ++i)
            chosen.push_back(std::filesystem::path(PathOfItem(reply.selection, i)).filename().string());
        EXPECT_EQ(chosen, c.chosen);
        NavDisposeReply(&reply);
        NavDialogDispose(dialog);
    }
}

TEST_F(NavigationTest, TheMessageShowsItsCharactersAsGiven)
{
    const std::string message = "Pick the take at \xE2\x88\x92\xE2\x88\x9E dB for Zeph\xE2\x84\xA2";
    NavDialogCreationOptions options;
    ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
    options.message = CFStringCreateWithCString(nullptr, message.c_str(), kCFStringEncodingUTF8);
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog), noErr);
    std::vector<std::string> shown;
    test::OnNextFileDialog(
        [&]
        {
            DialogRef d = GetDialogFromWindow(FrontWindow());
            for (DialogItemIndex i = 1; d && i <= CountDITL(d); ++i)
            {
                ControlRef c = nullptr;
                CFStringRef text = nullptr;
                if (GetDialogItemAsControl(d, i, &c) == noErr && c &&
                    GetControlData(c, 0, kControlStaticTextCFStringTag, sizeof text, &text, nullptr) ==
                        noErr &&
                    text)
                {
                    shown.push_back(platform::cf::ToUTF8(text));
                    CFRelease(text);
                }
            }
            test::Type(kEscapeKey, 27);
        });
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_NE(std::find(shown.begin(), shown.end(), message), shown.end());
    NavDialogDispose(dialog);
    CFRelease(options.message);
}

TEST_F(NavigationTest, CancelIsReportedAsCancel)
{
    MakeFile("take.aif", 0);
    struct Case
    {
        const char* how;
        std::function<void()> script;
    } cases[] = {
        {"Escape", [] { test::Type(kEscapeKey, 27); }},
        {"Cancel button", [] { test::Click(test::FileDialogPoint(FileDialogPart::CancelButton)); }},
    };
    for (const Case& c : cases)
    {
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreatePutFileDialog(nullptr, 0, kNavGenericSignature, nullptr, nullptr, &dialog), noErr);
        test::OnNextFileDialog(c.script);
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        EXPECT_EQ(NavDialogGetUserAction(dialog), kNavUserActionCancel) << c.how;
        NavReplyRecord reply;
        EXPECT_EQ(NavDialogGetReply(dialog, &reply), userCanceledErr) << c.how;
        EXPECT_FALSE(reply.validRecord);
        NavDialogDispose(dialog);
    }
}

TEST_F(NavigationTest, DoubleClickingAFolderOpensItAndUpGoesBack)
{
    std::filesystem::create_directory(PathOf("Takes"));
    MakeFile("Takes/inner.aif", 0);
    MakeFile("outer.aif", 0);
    // A double click on Takes; the Up button and a choice follow from the event callback.
    test::OnNextFileDialog(
        []
        {
            Point takes = test::FileDialogPoint(FileDialogPart::Row, 1);
            test::Click(takes);
            test::Click(takes);
        });
    std::vector<std::string> inside;
    struct Steps
    {
        std::vector<std::string>* inside;
        int calls = 0;
    } steps{&inside};
    auto proc = [](NavEventCallbackMessage selector, NavCBRecPtr, void* ud)
    {
        auto* s = static_cast<Steps*>(ud);
        if (selector != kNavCBNewLocation)
            return;
        if (++s->calls == 2) // entered Takes
        {
            *s->inside = test::FileDialogListing();
            test::Click(test::FileDialogPoint(FileDialogPart::ParentButton));
        }
        else if (s->calls == 3) // back
        {
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 0));
            test::Type(kReturnKey, '\r');
        }
    };
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(nullptr, nullptr, proc, nullptr, nullptr, &steps, &dialog), noErr);
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_EQ(inside, std::vector<std::string>{"inner.aif"});
    NavReplyRecord reply;
    ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
    EXPECT_EQ(PathOfItem(reply.selection, 1), PathOf("outer.aif"));
    NavDisposeReply(&reply);
    NavDialogDispose(dialog);
}

// Records the format pop-up's choices and puts the chosen format's extension on the name.
struct SaveLog
{
    std::vector<OSType> formats;
    int16_t firstCustom = 0;
    bool selectedWave = false;
    std::vector<int16_t> itemsHit;
};

void SaveEvents(NavEventCallbackMessage selector, NavCBRecPtr params, void* ud)
{
    auto* log = static_cast<SaveLog*>(ud);
    switch (selector)
    {
    case kNavCBCustomize:
        params->customRect.bottom = int16_t(params->customRect.top + 40);
        params->customRect.right = int16_t(params->customRect.left + 300);
        break;
    case kNavCBStart:
    {
        static const char kItems[] = "checkbox 10 10 30 200 \"Hide extension\"\n";
        Handle h = NewHandle(Size(sizeof kItems - 1));
        std::memcpy(*h, kItems, sizeof kItems - 1);
        EXPECT_EQ(NavCustomControl(params->context, kNavCtlAddControlList, h), noErr);
        DisposeHandle(h);
        EXPECT_EQ(NavCustomControl(params->context, kNavCtlGetFirstControlID, &log->firstCustom), noErr);
        NavMenuItemSpec wave{};
        wave.menuType = 1;
        // Fails, and changes nothing, in a dialog without formats.
        log->selectedWave = NavCustomControl(params->context, kNavCtlSelectCustomType, &wave) == noErr;
        break;
    }
    case kNavCBPopupMenuSelect:
    {
        auto* spec = static_cast<NavMenuItemSpec*>(params->eventData.eventDataParms.param);
        log->formats.push_back(spec->menuType);
        Str255 name;
        ASSERT_EQ(NavCustomControl(params->context, kNavCtlGetEditFileName, name), noErr);
        std::string text(reinterpret_cast<char*>(name + 1), name[0]);
        text = text.substr(0, text.rfind('.')) + (spec->menuType == 0 ? ".aif" : ".wav");
        name[0] = uint8_t(text.size());
        std::memcpy(name + 1, text.data(), text.size());
        ASSERT_EQ(NavCustomControl(params->context, kNavCtlSetEditFileName, name), noErr);
        break;
    }
    case kNavCBEvent:
        if (params->eventData.itemHit > log->firstCustom)
            log->itemsHit.push_back(params->eventData.itemHit);
        break;
    default:
        break;
    }
}

TEST_F(NavigationTest, SaveDialogTakesTheNameTheFormatAndTheCustomItems)
{
    MakeFile("Song.wav", 0);
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.saveFileName = CFSTR("Song.wav");
    options.windowTitle = CFSTR("Save Audio Document");
    const void* formats[] = {CFSTR("AIFF"), CFSTR("WAVE")};
    options.popupExtension = CFArrayCreate(nullptr, formats, 2, &kCFTypeArrayCallBacks);
    SaveLog log;
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreatePutFileDialog(&options, 0, kNavGenericSignature, SaveEvents, &log, &dialog), noErr);
    CFRelease(options.popupExtension);
    test::OnNextFileDialog(
        [&]
        {
            // The pop-up opens with WAVE under the press; one row up is AIFF.
            Point popup = test::FileDialogPoint(FileDialogPart::FormatPopup);
            test::Drag(popup, Point{int16_t(popup.v - 18), popup.h});
            // The name without its new extension is selected again, as when the dialog opened:
            // typing replaces it.
            TypeText("Take");
            test::Type(kReturnKey, '\r');
        });
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_TRUE(log.selectedWave);
    EXPECT_EQ(log.formats, std::vector<OSType>{0});
    EXPECT_EQ(log.firstCustom, 9) << "seven items of its own and the two format items";
    ASSERT_EQ(NavDialogGetUserAction(dialog), kNavUserActionSaveAs);
    NavReplyRecord reply;
    ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
    EXPECT_TRUE(reply.validRecord);
    EXPECT_EQ(platform::cf::ToUTF8(reply.saveFileName), "Take.aif");
    EXPECT_FALSE(reply.replacing);
    EXPECT_EQ(PathOfItem(reply.selection, 1), mPath);
    NavDisposeReply(&reply);
    NavDialogDispose(dialog);
}

// A typed name may carry a path into an existing folder: relative to the folder shown, or whole. A
// path to a folder that is not there, or one that ends in "/" (no name), is refused and the dialog
// stays; a folder that is not there, or not a folder, is named in a message saying so.
TEST_F(NavigationTest, SaveDialogTakesATypedPathIntoAnExistingFolder)
{
    std::filesystem::create_directory(mPath + "/sub");
    MakeFile("sub/take.aif", 0);
    const std::string sub = std::filesystem::canonical(mPath + "/sub").string();
    struct Case
    {
        std::vector<std::string> refused;
        std::string typed, folder, name;
        bool replacing;
        std::vector<std::string> said; // the messages' titles, in order
    };
    const Case cases[] = {
        {{"nosuch/up", "sub/"},
         "sub/take.aif",
         sub,
         "take.aif",
         true,
         {"The folder \"" + mPath + "/nosuch\" does not exist."}},
        {{mPath + "/nosuch/new.aif", "sub/take.aif/new.aif"},
         mPath + "/sub/new.aif",
         sub,
         "new.aif",
         false,
         {"The folder \"" + mPath + "/nosuch\" does not exist.",
          "\"" + mPath + "/sub/take.aif\" is not a folder."}},
        {{".."}, "take.aif", mPath, "take.aif", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        platform::alert::ClearRecordedAlerts();
        NavDialogCreationOptions options;
        NavGetDefaultDialogCreationOptions(&options);
        options.saveFileName = CFSTR("x");
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreatePutFileDialog(&options, 0, 0, nullptr, nullptr, &dialog), noErr);
        test::OnNextFileDialog(
            [&c]
            {
                for (const std::string& typed : c.refused)
                {
                    test::Type(kDeleteKey, 8);
                    TypeText(typed);
                    test::Type(kReturnKey, '\r'); // refused: the dialog stays
                    for (size_t i = 0; i < typed.size(); ++i)
                        test::Type(kDeleteKey, 8);
                }
                test::Type(kDeleteKey, 8);
                TypeText(c.typed);
                test::Type(kReturnKey, '\r');
                test::Type(kEscapeKey, 27); // cancels a dialog that refused the name too
            });
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        FlushEvents(everyEvent, 0);
        ASSERT_EQ(NavDialogGetUserAction(dialog), kNavUserActionSaveAs);
        NavReplyRecord reply;
        ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
        EXPECT_EQ(platform::cf::ToUTF8(reply.saveFileName), c.name);
        EXPECT_EQ(PathOfItem(reply.selection, 1), c.folder);
        EXPECT_EQ(bool(reply.replacing), c.replacing);
        std::vector<std::string> said;
        for (const platform::alert::AlertRecord& alert : platform::alert::RecordedAlerts())
            said.push_back(alert.title);
        EXPECT_EQ(said, c.said);
        NavDisposeReply(&reply);
        NavDialogDispose(dialog);
        test::SetFileDialogFolder(mPath);
    }
    platform::alert::ClearRecordedAlerts();
}

// The save name opens selected without its extension, as desktop save dialogs have it, so typing
// replaces the name and keeps the extension; Command-A (Control-A on these keyboards) selects it all.
TEST_F(NavigationTest, TheSaveNameOpensSelectedWithoutItsExtension)
{
    const struct
    {
        const char* proposed;
        bool selectAll;
        const char* saved;
    } cases[] = {
        {"Song.wav", false, "New.wav"},
        {"take.1.aif", false, "New.aif"}, // up to the last dot
        {".profile", false, "New"},       // a leading dot starts no extension
        {"Song", false, "New"},
        {"Caf\xC3\xA9 \xC3\xA0.wav", false, "New.wav"}, // counted in characters, not bytes
        {"Song.wav", true, "New"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.proposed);
        NavDialogCreationOptions options;
        NavGetDefaultDialogCreationOptions(&options);
        options.saveFileName = platform::cf::MakeStringFromUTF8(c.proposed);
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreatePutFileDialog(&options, 0, 0, nullptr, nullptr, &dialog), noErr);
        CFRelease(options.saveFileName);
        test::OnNextFileDialog(
            [&]
            {
                if (c.selectAll)
                    test::Type(0x00, 'a', cmdKey);
                TypeText("New");
                test::Type(kReturnKey, '\r');
            });
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        NavReplyRecord reply;
        ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
        EXPECT_EQ(platform::cf::ToUTF8(reply.saveFileName), c.saved);
        NavDisposeReply(&reply);
        NavDialogDispose(dialog);
    }
}

TEST_F(NavigationTest, CustomItemClicksReachTheEventCallback)
{
    SaveLog log;
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreatePutFileDialog(nullptr, 0, 0, SaveEvents, &log, &dialog), noErr);
    test::OnNextFileDialog(
        [&]
        {
            WindowRef w = NavDialogGetWindow(dialog);
            DialogRef d = GetDialogFromWindow(w);
            Rect box;
            GetDialogItem(d, DialogItemIndex(log.firstCustom + 1), nullptr, nullptr, &box);
            // The custom area lies between the list and the buttons, as large as asked.
            Rect list, ok;
            GetDialogItem(d, 5, nullptr, nullptr, &list);
            GetDialogItem(d, 1, nullptr, nullptr, &ok);
            EXPECT_GT(box.top, list.bottom);
            EXPECT_GE(ok.top, box.top - 10 + 40);
            test::Click(
                Point{int16_t(w->content.top + box.top + 5), int16_t(w->content.left + box.left + 5)});
            test::Type(kEscapeKey, 27);
        });
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_EQ(log.firstCustom, 7) << "no format items without formats";
    EXPECT_FALSE(log.selectedWave);
    EXPECT_EQ(log.itemsHit, std::vector<int16_t>{8});
    NavDialogDispose(dialog);
}

// A caller's action label longer than the button's usual width widens the button so the label fits,
// the Cancel button moving left beside it; the usual labels keep the 90-pixel buttons.
TEST_F(NavigationTest, TheActionButtonFitsItsLabel)
{
    struct Case
    {
        const char* label; // null: the dialog's own "Save"
        bool wider;
    } const kCases[] = {{nullptr, false}, {"Save DDP Fileset", true}};
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.label ? k.label : "Save");
        NavDialogCreationOptions options;
        ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
        if (k.label)
            options.actionButtonLabel = CFStringCreateWithCString(nullptr, k.label, kCFStringEncodingUTF8);
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreatePutFileDialog(&options, 0, 0, nullptr, nullptr, &dialog), noErr);
        if (options.actionButtonLabel)
            CFRelease(options.actionButtonLabel);
        Rect ok{}, cancel{};
        double labelWidth = 0;
        test::OnNextFileDialog(
            [&]
            {
                DialogRef d = GetDialogFromWindow(NavDialogGetWindow(dialog));
                GetDialogItem(d, 1, nullptr, nullptr, &ok);
                GetDialogItem(d, 2, nullptr, nullptr, &cancel);
                labelWidth = platform::graphics::MeasureText(k.label ? k.label : "Save",
                                                             platform::toolbox::ThemeText())
                                 .width;
                test::Type(kEscapeKey, 27);
            });
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        NavDialogDispose(dialog);
        EXPECT_GE(ok.right - ok.left, labelWidth + 16) << "the label and a margin on each side";
        EXPECT_EQ(ok.right - ok.left > 90, k.wider);
        EXPECT_LE(cancel.right, ok.left) << "the buttons do not overlap";
    }
}

} // namespace

// Twenty files fill more than the list's twelve rows: four notches of the wheel scroll it to its end
// (three rows a notch, 12 rows, held at the 8 rows past the last screenful), so that a click on the
// fifteenth file's row, shown at the list's seventh row, chooses it.
TEST_F(NavigationTest, TheWheelScrollsTheListToFilesBelowItsRows)
{
    for (int i = 0; i < 20; ++i)
        MakeFile(("take" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".aif").c_str(),
                 platform::FourCC("AIFF"));
    NavDialogCreationOptions options;
    ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, AudioOnly, nullptr, &dialog),
              noErr);
    test::OnNextFileDialog(
        []
        {
            const Point cancel = test::FileDialogPoint(FileDialogPart::CancelButton);
            // The seventh visible row's place, taken before the wheel turns: file 14 once scrolled.
            const Point seventh = test::FileDialogPoint(FileDialogPart::Row, 6);
            test::Wheel(test::FileDialogPoint(FileDialogPart::Row, 5), -4);
            test::Click(seventh);
            test::Type(kReturnKey, '\r');
            // Reached only when the click missed the list and Return opened nothing.
            test::Click(cancel);
        });
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    ASSERT_EQ(NavDialogGetUserAction(dialog), kNavUserActionOpen);
    NavReplyRecord reply;
    ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
    ASSERT_TRUE(reply.validRecord);
    EXPECT_EQ(PathOfItem(reply.selection, 1), PathOf("take14.aif"));
    NavDisposeReply(&reply);
    NavDialogDispose(dialog);
}

// The list of 28 files (a_file to z_file, with cherry and chestnut after c_file) is longer than its
// twelve rows: a scroll bar 15 pixels wide lies inside its frame at its right edge, which is the Up
// button's right edge, 30 pixels right of the button's centre; its top is 10 pixels above the first
// row's centre. By hand, from the list's top t: the up arrow covers t + 1 to t + 16, the down arrow
// t + 202 to t + 217, the track between them is 186 pixels long, and the thumb 186 * 12 / 28 = 79 long,
// leaving it 107 pixels to travel over the 16 rows the list scrolls. After each gesture a click on the
// first row's place chooses the file scrolled to the top: a row for each arrow click (3 down: cherry,
// the fourth file), 11 rows for a click on the track below the thumb (j_file), 45 * 16 / 107 = 6.7,
// so 7 rows, for the thumb dragged 45 pixels down (f_file), and the 16 rows to the end for a drag past
// the bottom (o_file). Typing a name's first letters selects it: the first name at or after them.
TEST_F(NavigationTest, TheListScrollsByItsScrollBarAndSelectsANameTyped)
{
    for (char c = 'a'; c <= 'z'; ++c)
        MakeFile((std::string(1, c) + "_file").c_str(), 0);
    MakeFile("cherry", 0);
    MakeFile("chestnut", 0);
    struct Geometry
    {
        Point firstRow, up, down, belowThumb, thumb;
    };
    const struct
    {
        const char* what;
        std::function<void(const Geometry&)> act;
        const char* chosen;
    } cases[] = {
        {"three clicks on the down arrow",
         [](const Geometry& g)
         {
             for (int i = 0; i < 3; ++i)
                 test::Click(g.down);
             test::Click(g.firstRow);
         },
         "cherry"},
        {"two clicks on the down arrow and one on the up arrow",
         [](const Geometry& g)
         {
             test::Click(g.down);
             test::Click(g.down);
             test::Click(g.up);
             test::Click(g.firstRow);
         },
         "b_file"},
        {"a click on the track below the thumb",
         [](const Geometry& g)
         {
             test::Click(g.belowThumb);
             test::Click(g.firstRow);
         },
         "j_file"},
        {"the thumb dragged 45 pixels down",
         [](const Geometry& g)
         {
             test::Drag(g.thumb, Pt(g.thumb.h, g.thumb.v + 45));
             test::Click(g.firstRow);
         },
         "f_file"},
        {"the thumb dragged past the bottom",
         [](const Geometry& g)
         {
             test::Drag(g.thumb, Pt(g.thumb.h, g.thumb.v + 300));
             test::Click(g.firstRow);
         },
         "o_file"},
        {"m typed", [](const Geometry&) { test::Type(0x2E, 'm'); }, "m_file"},
        {"x typed, a name below the rows shown", [](const Geometry&) { test::Type(0x07, 'x'); }, "x_file"},
        {"che typed", [](const Geometry&) { TypeText("che"); }, "cherry"},
        {"CHEST typed", [](const Geometry&) { TypeText("CHEST"); }, "chestnut"},
        {"cz typed, which no name begins with", [](const Geometry&) { TypeText("cz"); }, "d_file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The Cancel click queued behind the last case's Return is not this dialog's.
        EventRecord left;
        while (GetNextEvent(everyEvent, &left))
        {
        }
        NavDialogCreationOptions options;
        ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog),
                  noErr);
        test::OnNextFileDialog(
            [&]
            {
                const Point cancel = test::FileDialogPoint(FileDialogPart::CancelButton);
                const Point first = test::FileDialogPoint(FileDialogPart::Row, 0);
                const int16_t bar = int16_t(test::FileDialogPoint(FileDialogPart::ParentButton).h + 30 - 9);
                const int16_t top = int16_t(first.v - 10);
                c.act(Geometry{first, Pt(bar, top + 8), Pt(bar, top + 209), Pt(bar, top + 150),
                               Pt(bar, top + 16 + 40)});
                test::Type(kReturnKey, '\r');
                // Reached only when nothing was selected and Return opened nothing.
                test::Click(cancel);
            });
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        ASSERT_EQ(NavDialogGetUserAction(dialog), kNavUserActionOpen);
        NavReplyRecord reply;
        ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
        ASSERT_TRUE(reply.validRecord);
        EXPECT_EQ(PathOfItem(reply.selection, 1), PathOf(c.chosen));
        NavDisposeReply(&reply);
        NavDialogDispose(dialog);
    }
}

namespace
{

// A save dialog whose custom "Options" button runs a settings dialog modally over it, as an export
// format's settings are reached; what the screen shows of the save dialog is measured while the
// settings dialog runs.
struct NestedRun
{
    int16_t firstCustom = 0;
    std::vector<Rect> parts; // global: the save dialog's parts that the settings dialog leaves uncovered
    std::vector<int> inkBefore, inkDuring;
    bool settingsInFront = false;
    int settingsInk = 0;
    int nullEvents = 0;
};
NestedRun* sNested = nullptr;

// Pixels of the composited screen inside `r` darker than light grey: text, highlights, frames.
int ScreenInk(const Rect& r)
{
    cairo_surface_t* screen = platform::toolbox::CompositeScreen();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
        {
            const platform::graphics::Pixel p = platform::graphics::ReadPixel(screen, x, y);
            n += (p.r * 30 + p.g * 59 + p.b * 11) / 100 < 160 ? 1 : 0;
        }
    return n;
}

// Measures once the settings dialog's loop has gone idle (every pending event taken), then closes it.
Boolean MeasureWhenIdle(DialogRef settings, EventRecord* event, DialogItemIndex* itemHit)
{
    if (event->what != nullEvent || ++sNested->nullEvents < 3)
        return false;
    sNested->settingsInFront = FrontWindow() == GetDialogWindow(settings);
    Rect box;
    GetDialogItem(settings, 2, nullptr, nullptr, &box); // its static text
    const Rect& c = GetDialogWindow(settings)->content;
    OffsetRect(&box, c.left, c.top);
    sNested->settingsInk = ScreenInk(box);
    for (const Rect& r : sNested->parts)
        sNested->inkDuring.push_back(ScreenInk(r));
    *itemHit = 1;
    return true;
}

void NestedEvents(NavEventCallbackMessage selector, NavCBRecPtr params, void*)
{
    switch (selector)
    {
    case kNavCBCustomize:
        params->customRect.bottom = int16_t(params->customRect.top + 40);
        params->customRect.right = int16_t(params->customRect.left + 300);
        break;
    case kNavCBStart:
    {
        static const char kItems[] = "button 10 10 30 110 \"Options\"\n";
        Handle h = NewHandle(Size(sizeof kItems - 1));
        std::memcpy(*h, kItems, sizeof kItems - 1);
        EXPECT_EQ(NavCustomControl(params->context, kNavCtlAddControlList, h), noErr);
        DisposeHandle(h);
        EXPECT_EQ(NavCustomControl(params->context, kNavCtlGetFirstControlID, &sNested->firstCustom), noErr);
        break;
    }
    case kNavCBEvent:
        if (params->eventData.itemHit == sNested->firstCustom + 1)
        {
            DialogRef settings = GetNewDialog(600, nullptr, reinterpret_cast<WindowRef>(-1));
            ASSERT_NE(settings, nullptr);
            DialogItemIndex item = 0;
            ModalDialog(NewModalFilterUPP(MeasureWhenIdle), &item);
            DisposeDialog(settings);
            test::Type(kEscapeKey, 27); // then the save dialog is cancelled
        }
        break;
    default:
        break;
    }
}

} // namespace

// A dialog run modally over the save dialog covers only its own rectangle: the save dialog's name
// field, its labels and its file list, where the settings dialog leaves them uncovered, stay drawn
// as they were (their text and highlights, not a blank) while the settings dialog runs.
TEST_F(NavigationTest, TheSaveDialogStaysDrawnUnderADialogRunOverIt)
{
    MakeFile("Song.wav", 0);
    MakeFile("Take.wav", 0);
    FSSpec spec = Spec("Zeph Resources");
    FSpCreateResFile(&spec, 0, 0, 0);
    const int16_t resources = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_GT(resources, 0);
    // The settings dialog overlaps the save dialog's lower left corner: its custom area and the
    // bottom of its list (the save dialog is 560 wide, centred, its content 60 from the screen's top).
    for (const auto& [type, text] :
         {std::pair{platform::FourCC("DLOG"), "bounds 300 100 520 600\nitems 600\ntitle \"Settings\"\n"},
          std::pair{platform::FourCC("DITL"),
                    "button 180 400 200 480 \"OK\"\nstatic 10 10 30 290 \"Encoding\"\n"}})
    {
        Handle h = NewHandle(Size(std::strlen(text)));
        std::memcpy(*h, text, std::strlen(text));
        AddResource(h, type, 600, nullptr);
    }
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.saveFileName = CFSTR("Song.mp3");
    NestedRun run;
    sNested = &run;
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreatePutFileDialog(&options, 0, 0, NestedEvents, nullptr, &dialog), noErr);
    test::OnNextFileDialog(
        [&]
        {
            WindowRef w = NavDialogGetWindow(dialog);
            DialogRef d = GetDialogFromWindow(w);
            // Items 4 to 7: the folder's path, the list, "Save As:" and the name field; inside their
            // frames, and above the settings dialog's frame (its title bar starts 22 above 300).
            for (DialogItemIndex item = 4; item <= 7; ++item)
            {
                Rect box;
                GetDialogItem(d, item, nullptr, nullptr, &box);
                OffsetRect(&box, w->content.left, w->content.top);
                InsetRect(&box, 2, 2);
                box.bottom = std::min<int16_t>(box.bottom, 300 - 24);
                run.parts.push_back(box);
                run.inkBefore.push_back(ScreenInk(box));
            }
            Rect button;
            GetDialogItem(d, DialogItemIndex(run.firstCustom + 1), nullptr, nullptr, &button);
            test::Click(Pt(w->content.left + button.left + 5, w->content.top + button.top + 5));
        });
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    sNested = nullptr;
    EXPECT_EQ(NavDialogGetUserAction(dialog), kNavUserActionCancel);
    NavDialogDispose(dialog);
    CloseResFile(resources);
    EXPECT_TRUE(run.settingsInFront);
    EXPECT_GT(run.settingsInk, 20) << "the settings dialog draws its text";
    ASSERT_EQ(run.inkDuring.size(), run.inkBefore.size()) << "the settings dialog ran and was measured";
    const char* names[] = {"the folder's path", "the file list", "\"Save As:\"", "the name field"};
    for (size_t i = 0; i < run.inkBefore.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_GT(run.inkBefore[i], 30) << "drawn before the settings dialog opened";
        EXPECT_GE(run.inkDuring[i] * 2, run.inkBefore[i]);
    }
}
