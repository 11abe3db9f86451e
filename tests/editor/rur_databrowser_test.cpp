#include "editor/common/rur_newtoolbar.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/file_formats.h"
#include "editor/events/rur_databrowser.h"
#include "editor/formats/rur_save.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/windows/HIContentsList.h"
#include "editor/windows/rur_region_export.h"
#include "editor/windows/rur_win_open.h"
#include "list_fixture.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/port.h"

#include <cstdio>
#include <sys/stat.h>

namespace test = platform::toolbox::test;
namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kName = 0x6461746E, kTime = 0x74696D65;

// The samples sox reads from a file, as signed 16-bit values.
std::vector<int16_t> SoxSamples(const std::string& path)
{
    const std::string raw = path + ".raw";
    const std::string command = "sox \"" + path + "\" -t raw -e signed-integer -b 16 -L \"" + raw + "\" 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> out;
    uint8_t b[2];
    while (in.read(reinterpret_cast<char*>(b), 2))
        out.push_back(int16_t(uint16_t(b[0] | b[1] << 8)));
    fs::remove(raw);
    return out;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The files of a folder, without the "._" files that keep Finder types and creators.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("._", 0) != 0)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ListIDs, CreateAndDecode)
{
    EXPECT_EQ(CreateID(0, -1), 2000u);
    EXPECT_EQ(CreateID(2, 5), 2u * 65536u + 6u + 2000u);
    int16_t d = 0, i = 0;
    DecodeID(CreateID(2, 5), &d, &i);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(i, 5);
    DecodeID(CreateID(199, -1), &d, &i);
    EXPECT_EQ(d, 199);
    EXPECT_EQ(i, -1);
    Str255 s;
    GenerateString(12, kName, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "Item 12");
    GenerateString(2006, 0x636F6C34, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "2006, col4");
    Str255 full;
    full[0] = 250;
    std::memset(full + 1, 'x', 250);
    const unsigned char six[] = "\x06" "abcdef";
    EXPECT_FALSE(AppendString(full, six));
    EXPECT_EQ(full[0], 250);
}

TEST(ExportNames, StayInsideTheFolder)
{
    struct Case
    {
        std::string region, file; // expected by hand
    };
    const std::string longName = std::string(269, 'q') + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"; // 300 bytes
    const Case kCases[] = {
        {"Verse", "Verse"},
        {"a:b", "a-b"},
        {"a/b", "a-b"},
        {"../x", "..-x"},
        {"..", "--"},
        {".", "-"},
        {"", "Region"},
        {longName, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        {"1234567890123456789012345678901\xC3\xA9", "34567890123456789012345678901\xC3\xA9"},
        // 33 bytes whose last 31 begin inside a character: that character goes whole.
        {"x" + Repeat("\xC3\xA9", 16), Repeat("\xC3\xA9", 15)},
    };
    for (const Case& c : kCases)
    {
        char out[64];
        RUR_ExportFileName(c.region.c_str(), out);
        EXPECT_EQ(std::string(out), c.file) << c.region;
        EXPECT_LE(std::strlen(out), 31u);
    }
}

class RegionExport : public ListTest
{
protected:
    static constexpr int32_t kFrames = 4000;
    RURWin* mDoc = nullptr;
    std::string mFolder;
    void SetUp() override
    {
        ListTest::SetUp();
        mDoc = Document(kFrames);
        mFolder = PathOf("drop");
        fs::create_directory(mFolder);
        gRMLMode = 0;
    }
    void TearDown() override
    {
        test::DropDragsOnFolder("");
        EmptyExportParms(); // what a failed test left queued
        ListTest::TearDown();
    }
    // Drags the rows of these regions (as the list would) and drops them on the folder.
    OSErr DragRegions(int16_t document, const std::vector<int16_t>& regionIDs)
    {
        test::DropDragsOnFolder(mFolder);
        DragRef drag = nullptr;
        NewDrag(&drag);
        for (int16_t id : regionIDs)
        {
            EXPECT_GT(id, 0);
            DragItemRef ref = CreateID(document, id);
            EXPECT_TRUE(addDragItemCallback(nullptr, drag, CreateID(document, id), &ref));
        }
        EventRecord event{};
        const OSErr err = TrackDrag(drag, &event, nullptr);
        DisposeDrag(drag);
        return err;
    }
    void ExpectRegionFile(const std::string& name, int32_t start, int32_t end)
    {
        const std::vector<int16_t> samples = SoxSamples(mFolder + "/" + name);
        ASSERT_EQ(samples.size(), size_t(end - start)) << name;
        for (int32_t f = start; f < end; ++f)
            ASSERT_EQ(samples[size_t(f - start)], Value(f, 0, 16)) << name << " frame " << f;
    }
};

TEST_F(RegionExport, DroppedRegionsBecomeAIFFFilesWithTheirSamples)
{
    const int16_t verse = RUR_NewRegion(mDoc, 100, 400, 0, 0, "Verse", false, true);
    const int16_t up = RUR_NewRegion(mDoc, 200, 300, 0, 0, "../x", false, true);
    const int16_t slash = RUR_NewRegion(mDoc, 0, 50, 0, 0, "a/b", false, true);
    const std::string longName = std::string(269, 'q') + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";
    const int16_t longOne = RUR_NewRegion(mDoc, 1000, 1500, 0, 0, longName.c_str(), false, true);
    // A file the user has under the first region's name is never written over.
    std::ofstream(mFolder + "/Verse") << "user data";

    ASSERT_EQ(DragRegions(0, {verse, up, slash, longOne}), noErr);
    EXPECT_EQ(TheFileFormats().save.gNumExportParms, 4);
    // Nothing is written until the main loop drains the queue.
    EXPECT_EQ(Listing(mFolder), std::vector<std::string>{"Verse"});
    // Each row carries its item ID, its drag text, and the promise of an AIFF file.
    const auto items = test::LastDraggedItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].ref, CreateID(0, verse));
    std::vector<uint32_t> types;
    for (const auto& f : items[0].flavors)
        types.push_back(f.type);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x70686673, 0x66737350, 0x76655641, 0x6D61676E}));
    EXPECT_EQ(items[0].flavors[2].data, std::to_string(CreateID(0, verse)) + ", col4\n");

    EmptyExportParms();
    EXPECT_EQ(TheFileFormats().save.gNumExportParms, 0);
    // The 300-byte name was kept as its first 255 bytes, all 'q', and the file takes the last 31.
    const std::string q31(31, 'q');
    EXPECT_EQ(Listing(mFolder), (std::vector<std::string>{"..-x", "Verse", "Verse.1", "a-b", q31}));
    std::ifstream user(mFolder + "/Verse");
    std::string kept((std::istreambuf_iterator<char>(user)), {});
    EXPECT_EQ(kept, "user data");
    ExpectRegionFile("Verse.1", 100, 400);
    ExpectRegionFile("..-x", 200, 300);
    ExpectRegionFile("a-b", 0, 50);
    ExpectRegionFile(q31, 1000, 1500);
    // Nothing was written outside the folder, and the clip documents are gone.
    EXPECT_FALSE(fs::exists(PathOf("x")));
    EXPECT_EQ(numRURWin, 1);
    // The source's selection is the last exported span.
    EXPECT_EQ(mDoc->selStart, 1000);
    EXPECT_EQ(mDoc->selEnd, 1500);
}

TEST_F(RegionExport, QueuedExportsFollowTheirDocumentAcrossCloses)
{
    RURWin* second = Document(kFrames);
    RUR_NewRegion(mDoc, 10, 20, 0, 0, "first", false, true);
    const int16_t keep = RUR_NewRegion(second, 500, 900, 0, 0, "second", false, true);
    const int16_t gone = RUR_NewRegion(mDoc, 30, 40, 0, 0, "closed", false, true);
    ASSERT_EQ(DragRegions(1, {keep}), noErr);
    EXPECT_EQ(TheFileFormats().save.gNumExportParms, 1);
    ASSERT_EQ(DragRegions(0, {gone}), noErr);
    EXPECT_EQ(TheFileFormats().save.gNumExportParms, 2);
    // The first document closes: the second moves to index 0 while its export waits.
    RUR_WinKillRecord(0);
    ASSERT_EQ(numRURWin, 1);
    EmptyExportParms();
    EXPECT_EQ(Listing(mFolder), std::vector<std::string>{"second"});
    ExpectRegionFile("second", 500, 900);
}

TEST_F(RegionExport, MarkerRowsPromiseNoFile)
{
    const int16_t m = RUR_NewMarker(mDoc, 10, "mark", false, false);
    gRMLMode = 1;
    DragRef drag = nullptr;
    NewDrag(&drag);
    DragItemRef ref = CreateID(0, m);
    EXPECT_TRUE(addDragItemCallback(nullptr, drag, CreateID(0, m), &ref));
    test::DropDragsOnFolder(mFolder);
    EventRecord event{};
    EXPECT_EQ(TrackDrag(drag, &event, nullptr), noErr);
    DisposeDrag(drag);
    const auto items = test::LastDraggedItems();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].flavors.size(), 2u);
    EXPECT_EQ(items[0].flavors[0].type, 0x76655641u);
    EXPECT_EQ(TheFileFormats().save.gNumExportParms, 0);
    EXPECT_TRUE(Listing(mFolder).empty());
}

class ContentsList : public ListTest
{
protected:
    WindowRef mWindow = nullptr;
    HIContentsList* mList = nullptr;
    void SetUp() override
    {
        ListTest::SetUp();
        const Rect bounds{100, 100, 400, 400};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &mWindow), noErr);
        ShowWindow(mWindow);
        gRML = mWindow;
        gRMLBrowser = nullptr;
    }
    void TearDown() override
    {
        if (gRMLBrowser)
            HIContentsList_Dispose(gRMLBrowser);
        gRMLBrowser = nullptr;
        gRML = nullptr;
        ListTest::TearDown();
    }
    void Rebuild()
    {
        AWM_UpdateRMLWindow(false, true, gRML, &gRMLBrowser, true, 0, false);
        mList = HIContentsList_FromControl(gRMLBrowser);
        ASSERT_NE(mList, nullptr);
    }
    std::vector<uint32_t> Rows()
    {
        std::vector<uint32_t> rows;
        DataBrowserItemID id = 0;
        for (int32_t r = 0; mList->GetDataItemIDForDisplayedRow(r, &id); ++r)
            rows.push_back(id);
        return rows;
    }
    std::string Cell(uint32_t item, uint32_t property)
    {
        CFStringRef s = CreateCellLabelText(gRMLBrowser, item, property);
        const std::string text = s ? platform::cf::ToUTF8(s) : std::string("(none)");
        if (s)
            CFRelease(s);
        return text;
    }
};

TEST_F(ContentsList, DocumentsHoldTheirRegionsMarkersOrLoops)
{
    RURWin* w = Document(44100);
    const unsigned char title[] = "\x04Song";
    std::memcpy(w->title, title, 5);
    const int16_t r7 = RUR_NewRegion(w, 300, 400, 0, 0, "late", false, false);
    const int16_t r3 = RUR_NewRegion(w, 100, 200, 0, 0, "early", false, false);
    const int16_t plain = RUR_NewMarker(w, 50, "cue", false, false);
    RUR_MakeLoop(w, 10, 20);
    Rebuild();
    EXPECT_EQ(Rows(), std::vector<uint32_t>{CreateID(0, -1)});
    EXPECT_EQ(Cell(CreateID(0, -1), kName), "Song");
    EXPECT_EQ(Cell(CreateID(0, -1), kTime), "0000044100");
    // Opening the document lists its regions in table order.
    HIContentsList_OpenContainer(gRMLBrowser, CreateID(0, -1));
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(0, r7), CreateID(0, r3)}));
    EXPECT_EQ(Cell(CreateID(0, r3), kName), "early");
    EXPECT_EQ(Cell(CreateID(0, r3), kTime), "0000000100");
    // A rebuild keeps the document open; the markers kind lists only the plain marker.
    gRMLMode = 1;
    Rebuild();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(0, plain)}));
    gRMLMode = 2;
    Rebuild();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(0, 0)}));
    EXPECT_EQ(Cell(CreateID(0, 0), kName), "beg loop");
    EXPECT_EQ(Cell(CreateID(0, 0), kTime), "0000000010");
    // Sorting by time keeps documents in their order and children by time.
    gRMLMode = 0;
    Rebuild();
    mList->selectedColumn = 1;
    mList->SetSelectedColumn(1); // a second press: ascending
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(0, r3), CreateID(0, r7)}));
}

TEST_F(ContentsList, EditedCellsRenameAndRetime)
{
    RURWin* w = Document(44100);
    const int16_t r = RUR_NewRegion(w, 100, 200, 0, 0, "old", false, true);
    const int16_t m = RUR_NewMarker(w, 50, "cue", false, false);
    Rebuild();
    auto set = [&](uint32_t item, uint32_t property, const char* text)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
        const OSStatus err = HIContentsList_itemDataCallback(gRMLBrowser, item, property, &s, true);
        CFRelease(s);
        return err;
    };
    EXPECT_EQ(set(CreateID(0, r), kName, "Bridge"), noErr);
    const RURRegion& region = w->regions[RUR_FindRegion(w, r)];
    EXPECT_STREQ(region.name, "Bridge");
    EXPECT_STREQ(w->markers[FindMarker(w, region.startMarkerID)].name, "Bridge");
    EXPECT_STREQ(w->markers[FindMarker(w, region.endMarkerID)].name, "Bridge");
    // In samples: 1 moves the region's start to frame 1; past the end stores the length.
    EXPECT_EQ(set(CreateID(0, r), kTime, "1"), noErr);
    EXPECT_EQ(w->markers[FindMarker(w, region.startMarkerID)].position, 1);
    EXPECT_EQ(w->markers[FindMarker(w, region.endMarkerID)].position, 200);
    gRMLMode = 1;
    EXPECT_EQ(set(CreateID(0, m), kTime, "99999"), noErr);
    EXPECT_EQ(w->markers[FindMarker(w, m)].position, 44100);
    EXPECT_EQ(w->modified, 1);
    // A document's own row is not edited.
    EXPECT_EQ(set(CreateID(0, -1), kName, "x"), errDataBrowserPropertyNotSupported);
    Boolean editable = true;
    HIContentsList_itemDataCallback(gRMLBrowser, CreateID(0, -1), 3, &editable, false);
    EXPECT_FALSE(editable);
}

// Names are UTF-8, as the files' names and the typed names come: the list shows a document named in
// any script, and its regions, markers and history rows, with their own characters; a name typed into
// a cell is kept as the same UTF-8 that the rest of the editor reads; documents sort by their whole
// names, Japanese ones too.
TEST_F(ContentsList, NamesShowWithTheirOwnCharacters)
{
    const std::string cafe = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC B.aif"; // "Café 日本 B.aif"
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC A.aif";             // "日本 A.aif"
    auto name = [](RURWin* w, const std::string& text)
    {
        // As opening the file names the document: its title the name's bytes, and its long name.
        w->title[0] = uint8_t(text.size());
        std::memcpy(w->title + 1, text.data(), text.size());
        RUR_SetDisplayName(w, text);
    };
    RURWin* first = Document(44100);
    name(first, cafe);
    RURWin* second = Document(44100);
    name(second, japanese);
    const int16_t r = RUR_NewRegion(first, 100, 200, 0, 0, "Refrain \xC3\xA9t\xC3\xA9", false, false);
    const int16_t m = RUR_NewMarker(first, 50, "\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x80", false, false); // "コーダ"
    ASSERT_EQ(RUR_WinMakeUndoable(first, "New Marker", 50, 0, 0), 0);
    gRMLMode = 0;
    Rebuild();
    EXPECT_EQ(Cell(CreateID(0, -1), kName), cafe);
    EXPECT_EQ(Cell(CreateID(1, -1), kName), japanese);
    EXPECT_EQ(Cell(CreateID(0, r), kName), "Refrain \xC3\xA9t\xC3\xA9");
    gRMLMode = 1;
    EXPECT_EQ(Cell(CreateID(0, m), kName), "\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x80");
    // A drawer's history: the row the document stands on begins with a bullet, "•".
    ChangeCurrRURWin(0);
    first->drawerListKind = 3;
    const Rect box{10, 10, 30, 100};
    ControlRef drawerList = nullptr;
    ASSERT_EQ(CreatePushButtonControl(mWindow, &box, nullptr, &drawerList), noErr);
    const int32_t current = RUR_UndoChainPosition(first) - 1;
    ASSERT_GE(current, 0);
    CFStringRef row = CreateCellLabelText(drawerList, CreateID(0, int16_t(current)), kName);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(first->undoNewest, nullptr);
    EXPECT_EQ(platform::cf::ToUTF8(row), "\xE2\x80\xA2" + std::string(first->undoNewest->undoName));
    CFRelease(row);

    // Typed: "Über 日本" becomes the region's name (and its markers') as UTF-8.
    gRMLMode = 0;
    const std::string typed = "\xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC";
    CFStringRef text = CFStringCreateWithCString(nullptr, typed.c_str(), kCFStringEncodingUTF8);
    EXPECT_EQ(HIContentsList_itemDataCallback(gRMLBrowser, CreateID(0, r), kName, &text, true), noErr);
    CFRelease(text);
    const RURRegion& region = first->regions[RUR_FindRegion(first, r)];
    EXPECT_STREQ(region.name, typed.c_str());
    EXPECT_STREQ(first->markers[FindMarker(first, region.startMarkerID)].name, typed.c_str());
    EXPECT_EQ(Cell(CreateID(0, r), kName), typed);

    // Sorted by name: "日本 A" and "日本 B" by their whole names, either way.
    name(first, "\xE6\x97\xA5\xE6\x9C\xAC B.aif");
    Rebuild();
    mList->selectedColumn = 0;
    mList->SetSelectedColumn(0); // a second press: ascending
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(1, -1), CreateID(0, -1)}));
    mList->SetSelectedColumn(0); // descending
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(1, -1)}));
}

TEST_F(ContentsList, DocumentsPast199ShowOnlyTheirTitle)
{
    for (int i = 0; i < 201; ++i)
        ASSERT_NE(MakeDocument(nullptr), nullptr);
    RUR_NewRegion(&gafmWin[200], 1, 2, 0, 0, "hidden", false, false);
    gafmWin[200].editList->length = 10;
    const unsigned char title[] = "\x04Last";
    std::memcpy(gafmWin[200].title, title, 5);
    Rebuild();
    EXPECT_EQ(Cell(CreateID(200, -1), kName), "Last");
    EXPECT_EQ(Cell(CreateID(200, -1), kTime), "   ");
    HIContentsList_OpenContainer(gRMLBrowser, CreateID(200, -1));
    EXPECT_EQ(Rows().size(), 201u);
}

TEST_F(RegionExport, DoubleClickingAHistoryRowStepsTheDocumentToThatSnapshot)
{
    // A drawer's list showing the history (a control other than the "Contents" list): rows are the
    // snapshots from the oldest, by index.
    const Rect bounds{100, 100, 300, 300};
    WindowRef drawer = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &drawer), noErr);
    const Rect box{10, 10, 30, 100};
    ControlRef list = nullptr;
    ASSERT_EQ(CreatePushButtonControl(drawer, &box, nullptr, &list), noErr);
    ASSERT_NE(list, gRMLBrowser);
    ChangeCurrRURWin(0);
    mDoc->drawerListKind = 3;
    if (!mDoc->undoNewest)
    {
        ASSERT_EQ(RUR_WinMakeUndoable(mDoc, "to Original", 0, 0, 0), 0);
    }
    RUR_NewMarker(mDoc, 100, "one", false, true);
    ASSERT_EQ(RUR_WinMakeUndoable(mDoc, "New Marker", 100, 0, 0), 0);
    RUR_NewMarker(mDoc, 200, "two", false, true);
    ASSERT_EQ(RUR_WinMakeUndoable(mDoc, "New Marker", 200, 0, 0), 0);
    RURWin* first = RUR_GetFirstEdit(mDoc);
    ASSERT_EQ(RUR_UndoChainLength(mDoc), 3);

    HandleItemDoubleClicked(list, CreateID(0, 0)); // the oldest row: two undos
    EXPECT_EQ(mDoc->undoNewest, first);
    EXPECT_EQ(RUR_UndoChainPosition(mDoc), 1);
    EXPECT_EQ(mDoc->markerCount, 0);

    HandleItemDoubleClicked(list, CreateID(0, 2)); // the newest: two redos
    EXPECT_EQ(RUR_UndoChainPosition(mDoc), 3);
    EXPECT_EQ(mDoc->markerCount, 2);

    HandleItemDoubleClicked(list, CreateID(0, 1)); // one back
    EXPECT_EQ(RUR_UndoChainPosition(mDoc), 2);
    ASSERT_EQ(mDoc->markerCount, 1);
    EXPECT_EQ(mDoc->markers[0].position, 100);

    HandleItemDoubleClicked(list, CreateID(0, 1)); // the row it stands on: nothing changes
    EXPECT_EQ(RUR_UndoChainPosition(mDoc), 2);
    EXPECT_EQ(RUR_UndoChainLength(mDoc), 3);
    DisposeWindow(drawer);
}

// The disclosure triangle of a document's row opens it when clicked, as opening it from code does,
// also with the click served by the application's own main loop (which leaves the content of this
// window to the window): the list lies at the window's top, its rows (16 high) under an 18-pixel
// header, the triangle at the row's left; a second click closes it.
TEST_F(ContentsList, ClickingADocumentsTriangleListsItsRegions)
{
    RURWin* w = Document(44100);
    const int16_t r1 = RUR_NewRegion(w, 100, 200, 0, 0, "one", false, false);
    const int16_t r2 = RUR_NewRegion(w, 300, 400, 0, 0, "two", false, false);
    gRMLMode = 0;
    RUR_InstallRMLWindowHandler();
    Rebuild();
    ASSERT_EQ(Rows(), std::vector<uint32_t>{CreateID(0, -1)});
    // Two points on the triangle (12 pixels wide) more than 4 apart, so that the second click is not
    // taken for the second half of a double-click.
    const Point triangle{int16_t(100 + 18 + 8), int16_t(100 + 2)};
    const Point again{triangle.v, int16_t(100 + 10)};
    test::Click(triangle);
    for (int i = 0; i < 10; ++i)
        MainEvent();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(0, r1), CreateID(0, r2)}));
    test::Click(again);
    for (int i = 0; i < 10; ++i)
        MainEvent();
    EXPECT_EQ(Rows(), std::vector<uint32_t>{CreateID(0, -1)});
    KTB_DisposeToolbar(gRMLTB);
    gRMLTB = nullptr;
}

// The kind buttons Loops, Regions and Markers stand right-aligned (16 pixels in from the right) on the
// line 24 pixels above the bottom of the 300 x 300 window, drawn 24 pixels square, below the list
// (which ends 40 pixels above the bottom): Markers, the third from the right, covers x 300 - 16 - 3 x
// 24 = 212 to 236 and y 276 to 300. A click on a button lists that kind under the opened document and
// switches the button on, the others off; a marker added later is listed as soon as its step is
// recorded.
TEST_F(ContentsList, TheKindButtonsBelowTheListChooseWhatItLists)
{
    RURWin* w = Document(44100);
    const int16_t region = RUR_NewRegion(w, 300, 400, 0, 0, "verse", false, false);
    const int16_t marker = RUR_NewMarker(w, 50, "cue", false, false);
    RUR_MakeLoop(w, 10, 20);
    gRMLMode = 0;
    RUR_InstallRMLWindowHandler();
    Rebuild();
    HIContentsList_OpenContainer(gRMLBrowser, CreateID(0, -1));
    Rect pane{};
    GetControlBounds(gRMLBrowser, &pane);
    EXPECT_EQ(pane.top, 0);
    EXPECT_EQ(pane.bottom, 300 - 40);
    float x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(TB_GetButtonLocation(gRMLTB, 2, &x, &y, &width, &height));
    EXPECT_EQ(x, 212.0f);
    EXPECT_EQ(y, 276.0f);
    EXPECT_EQ(width, 24.0f);
    EXPECT_EQ(height, 24.0f);
    constexpr OSType kLoops = 0x4C4F4F50, kRegions = 0x5245474E, kMarkers = 0x4D41524B;
    struct Case
    {
        OSType button;
        int16_t left; // the button's left edge in the window
        int16_t mode;
        uint32_t child;
    };
    const Case cases[] = {
        {kLoops, 260, 2, CreateID(0, 0)},
        {kRegions, 236, 0, CreateID(0, region)},
        {kMarkers, 212, 1, CreateID(0, marker)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        test::Click(Point{int16_t(100 + 276 + 12), int16_t(100 + c.left + 12)});
        for (int i = 0; i < 10; ++i)
            MainEvent();
        EXPECT_EQ(gRMLMode, c.mode);
        EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), c.child}));
        for (const OSType b : {kLoops, kRegions, kMarkers})
            EXPECT_EQ(KTB_GetToolbarItemState(gRMLTB, b), b == c.button ? kKTBOn : kKTBOff) << b;
    }
    // A marker added and recorded as a step shows in the markers list at once.
    ASSERT_EQ(gRMLMode, 1);
    const int16_t added = RUR_NewMarker(w, 70, "bridge", false, false);
    ASSERT_GE(added, 0);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "New Marker", 70, 0, false), 0);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(0, marker), CreateID(0, added)}));
    KTB_DisposeToolbar(gRMLTB);
    gRMLTB = nullptr;
}

// Closing a document takes its row out of the list; the documents after it move up a place, and
// their rows name them (rows name documents by their place in the table).
TEST_F(ContentsList, AClosedDocumentLeavesTheList)
{
    RURWin* a = Document(1000);
    std::memcpy(a->title, "\x05" "First", 6);
    RURWin* b = Document(2000);
    std::memcpy(b->title, "\x06" "Second", 7);
    Rebuild();
    ASSERT_EQ(Rows(), (std::vector<uint32_t>{CreateID(0, -1), CreateID(1, -1)}));
    ASSERT_EQ(RUR_WinKill(0, true, true, true), 0);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(Rows(), std::vector<uint32_t>{CreateID(0, -1)});
    EXPECT_EQ(Cell(CreateID(0, -1), kName), "Second");
}

// Resizing the window takes the whole list along: the pane, the rows and the scroll bar fill the
// window from its top down to the 32-pixel strip of kind buttons, the bar the rightmost 16 columns,
// the rows under the 18-row header.
TEST_F(ContentsList, TheListFollowsTheWindowsSize)
{
    Document(1000);
    RUR_InstallRMLWindowHandler();
    Rebuild();
    for (const auto& [width, height] : {std::pair{500, 400}, std::pair{260, 180}})
    {
        SCOPED_TRACE(width);
        SizeWindow(gRML, int16_t(width), int16_t(height), true);
        Rect pane{}, rows{}, bar{};
        GetControlBounds(gRMLBrowser, &pane);
        GetControlBounds(mList->rowsView, &rows);
        GetControlBounds(mList->scrollBar, &bar);
        EXPECT_EQ(pane.top, 0);
        EXPECT_EQ(pane.right, width);
        EXPECT_EQ(pane.bottom, height - 32);
        EXPECT_EQ(bar.left, width - 16);
        EXPECT_EQ(bar.right, width);
        EXPECT_EQ(bar.top, 18);
        EXPECT_EQ(bar.bottom, height - 32);
        EXPECT_EQ(rows.left, 0);
        EXPECT_EQ(rows.right, width - 16);
        EXPECT_EQ(rows.top, 18);
        EXPECT_EQ(rows.bottom, height - 32);
    }
    KTB_DisposeToolbar(gRMLTB);
    gRMLTB = nullptr;
}

// The list draws into its own window whatever port is current: drawn while a document window's port
// is current, it leaves that window as it was (a copy of the list used to be painted onto it). The
// header's cells are light grey (224); the other window is painted black where the header would be.
TEST_F(ContentsList, TheListDrawsOnlyIntoItsOwnWindow)
{
    Document(1000);
    Rebuild();
    WindowRef other = nullptr;
    const Rect bounds{100, 100, 400, 400};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &other), noErr);
    ShowWindow(other);
    SetPort(GetWindowPort(other));
    Rect all{0, 0, 300, 300};
    ForeColor(blackColor);
    PaintRect(&all);
    // The list's own window loses its drawing, so that what the draw puts there shows.
    SetPort(GetWindowPort(gRML));
    ForeColor(blackColor);
    PaintRect(&all);
    SetPort(GetWindowPort(other));
    Draw1Control(gRMLBrowser);
    auto pixel = [](WindowRef w, int x, int y)
    { return platform::graphics::ReadPixel(platform::graphics::PortSurface(GetWindowPort(w)), x, y); };
    // Inside the first header cell (86 wide, 18 high at the window's top), right of its title: x 70, y 9.
    const auto there = pixel(other, 70, 9);
    EXPECT_EQ(int(there.r) + there.g + there.b, 0);
    const auto own = pixel(gRML, 70, 9);
    EXPECT_EQ(own.r, 224);
    EXPECT_EQ(own.g, 224);
    DisposeWindow(other);
}
