// CD-Text, ISRC and catalogue number: the codes' checks and the texts' Latin-1 form against hand-worked
// values, the CD-Text dialog on the headless screen opened from the event list's cells and the Burn
// Info button, what it stores in the blocks, the undo steps and the saved playlist file (read back
// from the file's chunk layout); and the script runner with a stand-in xdg-open that records its
// arguments.

#include "editor/common/rur_menubar.h"
#include "editor/documents/rur_markers.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_script.h"
#include "editor/windows/aps_plwindow.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/list_fixture.h"
#include "tests/editor/modal_script.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

std::string Slot(const unsigned char* slot)
{
    return std::string(reinterpret_cast<const char*>(slot + 1), slot[0]);
}

// What a typed ISRC with a "!" in its registrant code is refused with.
const char* const kRegistrantMessage =
    "ISRC Registrant Code cannot hold \"!\": its country and registrant codes are letters and digits.";

// ---- codes -------------------------------------------------------------------------------------------

// A typed code, cleaned (upper case; spaces, dashes and characters a code never holds removed) and
// checked for a track (1) or the disc (0). An ISRC is 12 characters: country 2, registrant 3, year 2
// (characters 6-7), serial 5 (8-12); an MCN 13 digits.
TEST(CDTextCodes, TypedCodesAreCleanedAndCheckedByTheirRules)
{
    struct Case
    {
        const char* typed;
        int32_t track;
        const char* cleaned;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {"us-abc-07-12345", 1, "USABC0712345", nullptr},
        {"us abc 07 12345", 1, "USABC0712345", nullptr},
        {"US/ABC.07_12345", 1, "USABC0712345", nullptr},             // '/', '.', '_' become spaces, then go
        {"USABC0X12345", 1, "USABC0X12345", kISRCYearCodeMessage},   // year "0X"
        {"USABC07123", 1, "USABC07123", kISRCSerialCodeMessage},     // serial "123": 3 digits
        {"USABC071234A", 1, "USABC071234A", kISRCSerialCodeMessage}, // serial "1234A"
        {"USABC0712345X", 1, "USABC0712345X", kISRCLengthMessage},   // year and serial fine, 13 long
        {"USABC", 1, "USABC", kISRCLengthMessage},                   // no year or serial to test
        {"USABC0", 1, "USABC0", kISRCYearCodeMessage},               // a year of one character
        {"", 1, "", nullptr},
        {"", 0, "", nullptr},
        {"- -", 0, "", nullptr},
        {"4-006381-33393-1", 0, "4006381333931", nullptr},
        {"400638133393", 0, "400638133393", kMCNLengthMessage},     // 12 characters
        {"40063813339312", 0, "40063813339312", kMCNLengthMessage}, // 14
        {"400638133393a", 0, "400638133393A", kMCNDigitsMessage},   // 13 characters, not all digits
        {"USABC0712345", 0, "USABC0712345", kMCNLengthMessage},
        // The check digit: 0,0,1,2,3,4,5,6,7,8,9,0 weighted 1,3,1,3,... sum to 85, so the 13th is 5.
        {"0012345678901", 0, "0012345678901", kMCNCheckDigitMessage},
        {"0012345678905", 0, "0012345678905", nullptr},
        {"4006381333932", 0, "4006381333932", kMCNCheckDigitMessage}, // 4006381333931 checks to 1
        {"0123456789012", 0, "0123456789012", nullptr},               // checks to 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        char code[256];
        std::snprintf(code, sizeof code, "%s", c.typed);
        RUR_CleanCDTextCode(code);
        EXPECT_STREQ(code, c.cleaned);
        const char* problem = RUR_CDTextCodeProblem(code, c.track);
        if (c.message)
            EXPECT_STREQ(problem, c.message);
        else
            EXPECT_EQ(problem, nullptr) << problem;
    }
}

// A typed ISRC with a character no ISRC holds is refused by that character and the part it stands in,
// counted among the code's characters with the grouping marks left out: in "GB-XY!-26-00003" the "!"
// is the fifth, in the registrant code (3-5), and not a short serial code after cleaning drops it.
TEST(CDTextCodes, ACharacterNoISRCHoldsIsNamedWithItsPart)
{
    const std::pair<const char*, const char*> cases[] = {
        {"GB-XY!-26-00003", "ISRC Registrant Code cannot hold \"!\": its country and registrant codes are "
                            "letters and digits."},
        {"G#-XYZ-26-00003",
         "ISRC Country Code cannot hold \"#\": its country and registrant codes are letters and digits."},
        {"GB-XYZ-2?-00003", "ISRC Year Code cannot hold \"?\": its year and serial codes are digits."},
        {"GB-XYZ-26-0*003", "ISRC Serial Code cannot hold \"*\": its year and serial codes are digits."},
        {"GB-XYZ-26-0\xC3\xA9" "003", "ISRC Serial Code cannot hold \"\xC3\xA9\": its year and serial codes are digits."},
        {"GB-XYZ-26-00003", ""},
        {"us abc 07 12345", ""},
        {"US/ABC.07_12345", ""}, // grouping marks
        {"USABC07123", ""},      // too short: the length and part checks say so
        {"", ""},
    };
    for (const auto& [typed, message] : cases)
    {
        SCOPED_TRACE(typed);
        EXPECT_EQ(RUR_TypedISRCProblem(typed), message);
    }
}

// The burn's checks: an ISRC's first 12 characters (letters or digits, then seven digits), an MCN's
// first 13 digits, and digits alone.
TEST(CDTextCodes, TheBurnChecksTakeTheCodesFirstCharacters)
{
    const std::pair<const char*, bool> isrcs[] = {
        {"USABC0712345", true},  {"USABC0712345XYZ", true},
        {"GB1230012345", true},  {"USABC071234", false},
        {"USABC07123 5", false}, {"US ABC0712345", false},
        {"usabc0712345", false}, {"US*BC0712345", false},
        {"USABC0X12345", false}, {"", false},
    };
    for (const auto& [text, valid] : isrcs)
        EXPECT_EQ(isISRCValid(text), valid) << text;
    const std::pair<const char*, bool> digits[] = {
        {"", true}, {"0123456789", true}, {"12a", false}, {" 1", false}};
    for (const auto& [text, valid] : digits)
        EXPECT_EQ(RUR_JustDigits(text), valid) << text;
    const std::pair<const char*, bool> mcns[] = {
        {"4006381333931", true}, {"40063813339310", true}, {"400638133393", false}, {"400638133393A", false}};
    for (const auto& [text, valid] : mcns)
        EXPECT_EQ(RUR_IsMCNValid(text), valid) << text;

    // A track's ISRC is read from the code's 12 characters whatever its length byte says; the disc's
    // MCN needs 13 stored digits.
    CDTextBlock block{};
    std::memcpy(block.code, "\x00USABC0712345", 13);
    char isrc[13], mcn[14];
    EXPECT_TRUE(RUR_TrackISRC(&block, isrc));
    EXPECT_STREQ(isrc, "USABC0712345");
    EXPECT_FALSE(RUR_DiscMCN(&block, mcn));
    EXPECT_STREQ(mcn, "");
    std::memcpy(block.code,
                "\x0D"
                "4006381333931",
                14);
    EXPECT_TRUE(RUR_DiscMCN(&block, mcn));
    EXPECT_STREQ(mcn, "4006381333931");
    EXPECT_EQ(RUR_CDTextCodeShown(&block, 0), "40-063-81-333931");
    RUR_SetCDTextCode(&block, "USABC0712345");
    EXPECT_EQ(RUR_CDTextCodeShown(&block, 1), "US-ABC-07-12345");
    EXPECT_EQ(block.code[13], 0) << "the rest of the slot is cleared";
    RUR_SetCDTextCode(&block, "");
    EXPECT_EQ(RUR_CDTextCodeShown(&block, 1), "");
}

// Typed text (UTF-8) becomes the ISO Latin-1 bytes a burn writes: U+0000-U+00FF are their own byte, any
// other character (and any byte that is not UTF-8) is '?'. At most 255 bytes fit a slot.
TEST(CDTextTexts, TypedTextIsStoredAsLatin1)
{
    struct Case
    {
        const char* utf8;
        std::string latin1;
        int32_t replaced;
    };
    const Case cases[] = {
        {"Abbey Road", "Abbey Road", 0},
        {"Caf\xC3\xA9", "Caf\xE9", 0}, // é U+00E9
        {"Stra\xC3\x9F"
         "e",
         "Stra\xDF"
         "e",
         0},                                   // ß U+00DF
        {"\xC2\xBD \xC3\xBE", "\xBD \xFE", 0}, // ½ U+00BD, þ U+00FE: Latin-1, not Mac Roman
        {"5 \xE2\x82\xAC", "5 ?", 1},          // € U+20AC: no Latin-1 form
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??", 2}, // two CJK characters
        {"\xF0\x9F\x8E\xB5!", "?!", 1},        // U+1F3B5, four bytes, one character
        {"\xFF"
         "a",
         "?a", 1},             // not UTF-8
        {"a\xC3", "a?", 1},    // a sequence cut off
        {"\xC0\xAF", "??", 2}, // an overlong '/': two stray bytes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        unsigned char slot[256];
        std::memset(slot, 0x55, sizeof slot);
        EXPECT_EQ(RUR_CDTextSlotFromUTF8(c.utf8, slot), c.replaced);
        EXPECT_EQ(Slot(slot), c.latin1);
        EXPECT_EQ(slot[1 + slot[0]], 0) << "the rest of the slot is cleared";
    }
    unsigned char slot[256];
    RUR_CDTextSlotFromUTF8("Caf\xC3\xA9 \xC2\xBD", slot);
    EXPECT_EQ(RUR_CDTextSlotToUTF8(slot), "Caf\xC3\xA9 \xC2\xBD");
    const std::string longText(300, 'a');
    RUR_CDTextSlotFromUTF8(longText.c_str(), slot);
    EXPECT_EQ(slot[0], 255);
    EXPECT_EQ(Slot(slot), std::string(255, 'a'));
}

} // namespace

// ---- the dialog ------------------------------------------------------------------------------------------

// A playlist with its window over a stereo document with one region, added `events` times.
class CDTextDialogTest : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        plUnitsV = 1;
        gEditingTextInDrawer = 0;
    }

    void TearDown() override
    {
        if (currPL)
        {
            currPL->modified = 0;
            APS_KillPlaylist(currPL);
        }
        for (int16_t i = 0; i < numRURWin; ++i)
            if (gafmWin[i].window)
            {
                DisposeWindow(gafmWin[i].window);
                gafmWin[i].window = nullptr;
            }
        ListTest::TearDown();
    }

    void MakePlaylist(int events)
    {
        RURWin* w = MakeDocument(MakeSignal(16, 2, 80000));
        // The document's own file, which the saved playlist names.
        w->fileSpec = reinterpret_cast<AAMEdit*>(*w->editList->edits)[0].file->spec;
        Rect content{700, 1100, 800, 1300};
        ASSERT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
            noErr);
        ASSERT_GT(RUR_NewRegion(w, 0, 23520, 0, 0, "a", false, false), 0);
        ASSERT_NE(APS_NewPlaylist(), nullptr);
        for (int k = 0; k < events; ++k)
            ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
        // The step the window records for added events: what undo goes back to.
        APS_PlaylistMakeUndoable(currPL, "Add Event To Playlist", 0, 0);
        currPL->modified = 0;
    }

    static std::string LastUndo()
    {
        char undo[64], redo[64];
        Boolean canUndo = false, canRedo = false;
        APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
        return undo;
    }

    static std::string Cell(int16_t index, OSType column)
    {
        char text[128] = {};
        APS_EventCellText(currPL, index, column, text, sizeof text);
        return text;
    }

    static bool Shown(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        return GetDialogItemAsControl(d, item, &c) == noErr && IsControlVisible(c);
    }

    // Whether an alert with this text came since the count `before`.
    bool AlertSince(size_t before, const char* text) const
    {
        for (size_t i = before; i < mAlerts.size(); ++i)
            if (mAlerts[i].title == text)
                return true;
        return false;
    }

    void DoubleClickCell(int16_t index, const char (&column)[5])
    {
        APS_HandleDatabrowserDoubleClick(currPL, currPL->eventList, DataBrowserItemID(index + 1),
                                         platform::FourCC(column));
    }

    // The 4098 bytes of each 'cdtx' chunk of the saved file, in file order: the disc's, then each
    // event's (a chunk is a tag, a big-endian length and the data).
    std::vector<std::vector<uint8_t>> SavedBlocks()
    {
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = Spec("disc.zpl");
        EXPECT_EQ(APS_SavePlaylist5(currPL, &reply, true), 1);
        std::ifstream in(PathOf("disc.zpl"), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::vector<uint8_t>> blocks;
        const uint8_t head[8] = {'c', 'd', 't', 'x', 0x00, 0x00, 0x10, 0x02};
        for (size_t i = 12; i + 8 + 4098 <= bytes.size(); ++i)
            if (std::memcmp(bytes.data() + i, head, 8) == 0)
            {
                blocks.emplace_back(bytes.begin() + long(i + 8), bytes.begin() + long(i + 8 + 4098));
                i += 8 + 4098 - 1;
            }
        return blocks;
    }
};

// A double-click on an event's ISRC cell edits its CD-Text: the texts typed in Mac keys (é is 0x8E, € is
// 0xDB) are stored as Latin-1 (é U+00E9 is 0xE9; € has no Latin-1 form and becomes '?'), the code as
// cleaned; the list shows the ISRC grouped 2-3-2-5 and the CD-Text flag on, the step is undone as one,
// and the saved file holds the block at the places the file layout gives (title at 0, performer at 256,
// code at 1792).
TEST_F(CDTextDialogTest, TheISRCCellEditsTheTracksCDTextWithUndo)
{
    MakePlaylist(2);
    bool layout = false;
    const size_t ran = PlayModal("CD-Text for Track 2",
                                 {[&](DialogRef d)
                                  {
                                      layout = Shown(d, 11) && !Shown(d, 21) && !Shown(d, 17) &&
                                               !Shown(d, 18) && !Shown(d, 20) && !Shown(d, 22) &&
                                               !Shown(d, 23) && Shown(d, 16);
                                      RetypeField(d, 12, "Caf\x8E \xDB");
                                      RetypeField(d, 13, "Ana Ruiz");
                                      RetypeField(d, 19, "us-abc-07-12345");
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (FieldText(d, 19) != "us-abc-07-12345" && !ModalLastTry())
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [&] { DoubleClickCell(1, "isrc"); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(ran, 2u);
    EXPECT_TRUE(layout) << "a track's dialog shows the ISRC label and hides the disc's items";
    const CDTextBlock* block = APS_GetEvent(currPL, 1)->trackCDText;
    EXPECT_EQ(Slot(block->title), "Caf\xE9 ?");
    EXPECT_EQ(Slot(block->performer), "Ana Ruiz");
    EXPECT_EQ(Slot(block->code), "USABC0712345");
    EXPECT_EQ(Cell(1, platform::FourCC("isrc")), "US-ABC-07-12345");
    EXPECT_EQ(Cell(1, platform::FourCC("cdtx")), "X") << "the typed texts turn the track's CD-Text on";
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->code), "") << "only the clicked event";
    EXPECT_EQ(Cell(0, platform::FourCC("cdtx")), "");
    EXPECT_EQ(LastUndo(), "Undo Edit CD-TEXT");
    EXPECT_EQ(currPL->modified, 1);

    const std::vector<std::vector<uint8_t>> blocks = SavedBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<uint8_t>& saved = blocks[2];
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 7), "\x06"
                                                             "Caf\xE9 ?");
    EXPECT_EQ(std::string(saved.begin() + 256, saved.begin() + 265), "\x08"
                                                                     "Ana Ruiz");
    EXPECT_EQ(std::string(saved.begin() + 1792, saved.begin() + 1805), "\x0C"
                                                                       "USABC0712345");
    EXPECT_EQ(blocks[1][1792], 0) << "the first event has no code";

    // Reopened, the dialog shows what was stored: the code grouped, the texts back in UTF-8.
    std::string code, title;
    PlayModal("CD-Text for Track 2",
              {[&](DialogRef d)
               {
                   code = FieldText(d, 19);
                   title = FieldText(d, 12);
                   test::Click(BoxCentre(GlobalItemBox(d, 2)));
                   return true;
               }},
              [&] { DoubleClickCell(1, "isrc"); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(code, "US-ABC-07-12345");
    EXPECT_EQ(title, "Caf\xC3\xA9 ?");
    EXPECT_EQ(LastUndo(), "Undo Edit CD-TEXT");

    APS_Undo(currPL, true);
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 1)->trackCDText->code), "");
    EXPECT_EQ(Cell(1, platform::FourCC("isrc")), "  -   -  -     ");
    EXPECT_EQ(Cell(1, platform::FourCC("cdtx")), "") << "undo turns the flag off again";
    APS_Redo(currPL, true);
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 1)->trackCDText->code), "USABC0712345");
}

// A code that cannot be stored shows its message and the dialog stays open; Cancel then leaves the
// block and the undo history as they were.
TEST_F(CDTextDialogTest, ARefusedCodeKeepsTheDialogOpenAndCancelChangesNothing)
{
    MakePlaylist(1);
    RUR_SetCDTextCode(APS_GetEvent(currPL, 0)->trackCDText, "GBXYZ9900001");
    const std::string undoBefore = LastUndo();
    const size_t alerts = mAlerts.size();
    bool registrant = false, year = false, length = false;
    const size_t ran = PlayModal("CD-Text for Track 1",
                                 {[&](DialogRef d)
                                  {
                                      RetypeField(d, 19, "GB-XY!-26-00003");
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      registrant = AlertSince(alerts, kRegistrantMessage);
                                      if (!registrant && !ModalLastTry())
                                          return false;
                                      RetypeField(d, 19, "USABC0X12345");
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      year = AlertSince(alerts, kISRCYearCodeMessage);
                                      if (!year && !ModalLastTry())
                                          return false;
                                      RetypeField(d, 19, "USABC0712345X");
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      length = AlertSince(alerts, kISRCLengthMessage);
                                      if (!length && !ModalLastTry())
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [&] { DoubleClickCell(0, "isrc"); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(ran, 4u);
    EXPECT_TRUE(registrant) << "the \"!\" is named, not a short serial code";
    EXPECT_FALSE(AlertSince(alerts, kISRCSerialCodeMessage));
    EXPECT_TRUE(year);
    EXPECT_TRUE(length);
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->code), "GBXYZ9900001");
    EXPECT_EQ(LastUndo(), undoBefore);
    EXPECT_EQ(currPL->modified, 0);
}

// Burn Info edits the disc's block: its title "CD-Text for Audio CD", the message and disc
// identification fields, the genre pop-up (item n is genre n - 1: the sixth item, "Classical", is 5)
// and the radio pair shown, the ISRC label hidden; the MCN must be 13 digits. The file holds the genre
// and choice big-endian at 2048 and 2050.
TEST_F(CDTextDialogTest, BurnInfoEditsTheDiscsCatalogueNumberGenreAndTexts)
{
    MakePlaylist(1);
    const size_t alerts = mAlerts.size();
    bool layout = false, shortRefused = false, letterRefused = false;
    const size_t ran =
        PlayModal("CD-Text for Audio CD",
                  {[&](DialogRef d)
                   {
                       layout = !Shown(d, 11) && Shown(d, 21) && Shown(d, 17) && Shown(d, 18) &&
                                Shown(d, 20) && Shown(d, 22) && Shown(d, 23) &&
                                GetDialogItemControlValue(d, 23) == 1 &&
                                GetDialogItemControlValue(d, 20) == 1;
                       RetypeField(d, 12, "Greatest Hits");
                       RetypeField(d, 17, "Thanks for listening");
                       RetypeField(d, 19, "400638133393");
                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       shortRefused = AlertSince(alerts, kMCNLengthMessage);
                       if (!shortRefused && !ModalLastTry())
                           return false;
                       RetypeField(d, 19, "400638133393A");
                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       letterRefused = AlertSince(alerts, kMCNDigitsMessage);
                       if (!letterRefused && !ModalLastTry())
                           return false;
                       RetypeField(d, 19, "4-006381-33393-1");
                       ChoosePopupRow(d, 20, 5);
                       test::Click(BoxCentre(GlobalItemBox(d, 22)));
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       if ((GetDialogItemControlValue(d, 20) != 6 || GetDialogItemControlValue(d, 22) != 1) &&
                           !ModalLastTry())
                           return false;
                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                       return true;
                   }},
                  [&] { myPlaylistTBCB(platform::FourCC("DSDI"), long(currPL), nullptr, 4); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(ran, 4u);
    EXPECT_TRUE(layout) << "the disc's dialog shows its own items, genre 0 and the second button on";
    EXPECT_TRUE(shortRefused);
    EXPECT_TRUE(letterRefused);
    const CDTextBlock* disc = currPL->discCDText;
    EXPECT_EQ(Slot(disc->title), "Greatest Hits");
    EXPECT_EQ(Slot(disc->message), "Thanks for listening");
    EXPECT_EQ(Slot(disc->code), "4006381333931");
    EXPECT_EQ(disc->genre, 5);
    EXPECT_EQ(disc->choice, 1);
    EXPECT_EQ(currPL->modified, 1) << "the disc's block is saved with the playlist";

    const std::vector<std::vector<uint8_t>> blocks = SavedBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    const std::vector<uint8_t>& saved = blocks[0];
    EXPECT_EQ(std::string(saved.begin() + 1792, saved.begin() + 1806), "\x0D"
                                                                       "4006381333931");
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 2048, saved.begin() + 2052),
              (std::vector<uint8_t>{0, 5, 0, 1}));
    EXPECT_EQ(std::string(saved.begin() + 1280, saved.begin() + 1301), "\x14Thanks for listening");

    std::string shown;
    PlayModal("CD-Text for Audio CD",
              {[&](DialogRef d)
               {
                   shown = FieldText(d, 19);
                   test::Click(BoxCentre(GlobalItemBox(d, 2)));
                   return true;
               }},
              [&] { myPlaylistTBCB(platform::FourCC("DSDI"), long(currPL), nullptr, 4); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(shown, "40-063-81-333931");
}

// The CD-Text column: a double click shows the event's dialog, as the ISRC cell does. Cancel changes
// and records nothing (a flag that is off stays off); OK turns the flag on, and one that is on stays
// on, the title typed next going into the dialog, not to the playlist window. With Option the flag is turned
// over without the dialog. A typed ISRC cell stores the cleaned code as its own undo step; a typed code
// that is no ISRC is refused with its message.
TEST_F(CDTextDialogTest, TheCDTextFlagAndTheTypedISRCCell)
{
    MakePlaylist(1);
    int opened = 0;
    auto doubleClick = [&](const char* title)
    {
        PlayModal("CD-Text for Track 1",
                  {[&](DialogRef d)
                   {
                       ++opened;
                       if (!title)
                       {
                           test::Click(BoxCentre(GlobalItemBox(d, 2)));
                           return true;
                       }
                       RetypeField(d, 12, title);
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       if (title && FieldText(d, 12) != title && !ModalLastTry())
                           return false;
                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                       return true;
                   }},
                  [&] { DoubleClickCell(0, "cdtx"); });
        FlushEvents(everyEvent, 0);
    };
    const std::string undoBefore = LastUndo();
    doubleClick(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(APS_GetEvent(currPL, 0)->cdTextEnabled, 0) << "Cancel leaves the flag off";
    EXPECT_EQ(Cell(0, platform::FourCC("cdtx")), "");
    EXPECT_EQ(LastUndo(), undoBefore) << "Cancel records nothing";
    EXPECT_EQ(currPL->modified, 0);
    doubleClick("Prelude");
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(APS_GetEvent(currPL, 0)->cdTextEnabled, 1) << "OK turns the flag on";
    EXPECT_EQ(Cell(0, platform::FourCC("cdtx")), "X");
    EXPECT_EQ(LastUndo(), "Undo Edit CD-TEXT");
    const int16_t eventsBefore = currPL->eventCount;
    doubleClick("Opening");
    EXPECT_EQ(opened, 3) << "a flag that is on opens its dialog too";
    EXPECT_EQ(APS_GetEvent(currPL, 0)->cdTextEnabled, 1);
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->title), "Opening");
    EXPECT_EQ(currPL->eventCount, eventsBefore);
    kbdOPT = 1;
    DoubleClickCell(0, "cdtx");
    FlushEvents(everyEvent, 0);
    kbdOPT = 0;
    EXPECT_EQ(opened, 3) << "with Option the flag is turned off and nothing opens";
    EXPECT_EQ(APS_GetEvent(currPL, 0)->cdTextEnabled, 0);

    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("isrc"), "gb-xyz-99-00001"), noErr);
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->code), "GBXYZ9900001");
    EXPECT_EQ(Cell(0, platform::FourCC("isrc")), "GB-XYZ-99-00001");
    EXPECT_EQ(LastUndo(), "Undo Edit ISRC");
    const size_t alerts = mAlerts.size();
    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("isrc"), "GBXYZ9900X01"), noErr);
    EXPECT_TRUE(AlertSince(alerts, kISRCSerialCodeMessage));
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->code), "GBXYZ9900001");
    const size_t before = mAlerts.size();
    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("isrc"), "GB-XY!-26-00003"), noErr);
    EXPECT_TRUE(AlertSince(before, kRegistrantMessage));
    EXPECT_FALSE(AlertSince(before, kISRCSerialCodeMessage));
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->code), "GBXYZ9900001");
    APS_Undo(currPL, true);
    EXPECT_EQ(Slot(APS_GetEvent(currPL, 0)->trackCDText->code), "");
}

// ---- the script runner -----------------------------------------------------------------------------------

// The guide installed below a temporary data folder, and a stand-in xdg-open first on PATH that writes
// its arguments, one a line, to a record file (through a temporary name, so the record appears whole).
class ScriptRunnerTest : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        mOldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        mHadDirs = dirs != nullptr;
        mOldDirs = dirs ? dirs : "";
        mData = PathOf("share");
        mGuide = mData + "/" + kRURUserGuidePath;
        std::filesystem::create_directories(std::filesystem::path(mGuide).parent_path());
        std::ofstream(mGuide) << "%PDF-1.4\n";
        mBin = PathOf("bin");
        std::filesystem::create_directories(mBin);
        mRecord = PathOf("xdg-open-argv.txt");
        const std::string fake = mBin + "/xdg-open";
        std::ofstream(fake)
            << "#!/bin/sh\n"
               "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$XDG_OPEN_RECORD.part\"\n"
               "mv \"$XDG_OPEN_RECORD.part\" \"$XDG_OPEN_RECORD\"\n";
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        setenv("XDG_OPEN_RECORD", mRecord.c_str(), 1);
        setenv("PATH", (mBin + ":" + mOldPath).c_str(), 1);
        setenv("XDG_DATA_DIRS", ("relative/share:" + mData).c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", mOldPath.c_str(), 1);
        if (mHadDirs)
            setenv("XDG_DATA_DIRS", mOldDirs.c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
        unsetenv("XDG_OPEN_RECORD");
        ListTest::TearDown();
    }

    // The stand-in's arguments once its record is there (waiting up to 30 seconds for the child).
    std::vector<std::string> RecordedArguments()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(mRecord) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> lines;
        std::ifstream in(mRecord);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    bool AlertSaid(const std::string& text) const
    {
        for (const auto& a : mAlerts)
            if (a.title.find(text) != std::string::npos || a.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string mOldPath, mOldDirs, mData, mGuide, mBin, mRecord;
    bool mHadDirs = false;
};

// The user's guide script, from the Apple menu's second item, starts xdg-open with the guide's path as
// one argument (its spaces and apostrophe untouched); the same script with other line ends is the
// same script.
TEST_F(ScriptRunnerTest, TheUserGuideScriptOpensTheGuideWithXdgOpen)
{
    const std::vector<std::string> expected = {mBin + "/xdg-open", mGuide};
    EXPECT_EQ(RUR_ScriptCommand(kRURUserGuideScript), (std::vector<std::string>{"xdg-open", mGuide}));
    std::string unix = kRURUserGuideScript;
    for (char& c : unix)
        if (c == '\r')
            c = '\n';
    EXPECT_EQ(RUR_ScriptCommand(("  " + unix + "\n\n").c_str()),
              (std::vector<std::string>{"xdg-open", mGuide}));

    DoCommand(int32_t(kAppleMenuID) << 16 | 2);
    EXPECT_EQ(RecordedArguments(), expected);
    EXPECT_TRUE(mAlerts.empty());
}

// Any other script is refused as a script error, and nothing is started for it. The guide script
// says that the guide is not installed, and where it looked (the absolute folders of XDG_DATA_DIRS),
// when it is missing, and that no PDF viewer could be started when xdg-open is not installed: both
// read "unknown script error" and the CD-burning script's context before.
TEST_F(ScriptRunnerTest, OtherScriptsAndAMissingGuideOrViewerFailWithTheirMessages)
{
    const char* kScriptError =
        "Zeph™ was unable to perform requested action because of an unknown script error.";
    const char* others[] = {
        "tell application \"Finder\" to delete every file of startup disk",
        "do shell script \"rm -rf ~\"",
        "tell application \"Finder\"\ractivate\rend tell\r",
        "",
    };
    for (const char* script : others)
    {
        SCOPED_TRACE(script);
        mAlerts.clear();
        EXPECT_TRUE(RUR_ScriptCommand(script).empty());
        EXPECT_EQ(RUR_PerformScript(script), -1);
        ASSERT_EQ(mAlerts.size(), 1u);
        EXPECT_EQ(mAlerts[0].title, kScriptError);
    }
    EXPECT_EQ(RUR_PerformScript(nullptr), -1);

    std::filesystem::remove(mGuide);
    mAlerts.clear();
    EXPECT_TRUE(RUR_ScriptCommand(kRURUserGuideScript).empty());
    EXPECT_EQ(RUR_PerformScript(kRURUserGuideScript), -1);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0].title, "The Zeph User's Guide is not installed on this computer: no \"" +
                                    std::string(kRURUserGuidePath) + "\" in \"" + mData + "/\".");

    std::ofstream(mGuide) << "%PDF-1.4\n";
    setenv("PATH", PathOf("nowhere").c_str(), 1);
    mAlerts.clear();
    EXPECT_EQ(RUR_PerformScript(kRURUserGuideScript), -1);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0].title, "No PDF viewer could be started: xdg-open is not installed.");
    EXPECT_FALSE(std::filesystem::exists(mRecord));
}
