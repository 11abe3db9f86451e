// The preferences hub, opened from the application menu, and the settings dialogs it opens, driven
// by clicks, drags on pop-ups and typing: each shows the current settings, takes the changes, and
// Save & Close writes them to the preferences file, which reads back equal.

#include "editor/common/apm_blend.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_colors.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dither.h"
#include "editor/formats/rur_mp3.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/windows/rur_win_open.h"
#include "modal_script.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/display.h"
#include "shell_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

// Runs the settings dialogs with scripts of titled steps: a step names the window it expects, acts
// on it with simulated clicks, drags or keys, and returns false when the state it needs is not
// there. Input and its check are usually split over two steps, so that the dialog's own loop
// handles the events in between. The fixture classes stack up: the shell, then the dialog helpers,
// then an open document. Tests set the globals to known values first, run a script, compare the
// globals, and often wipe them and reload them from disk to prove that they were written.
constexpr int kRow = 18, kSeparatorRow = 8; // a pop-up menu's row, and a separator's

// Holds the building blocks of the scripts. The helpers that return a step capture the item number
// by value, because the step runs long after the helper has returned.
class PrefsDialogsTest : public ShellFixture
{
protected:
    // GoogleTest calls the most derived SetUp alone, so the base's has to be called by hand, here
    // before the dialog helpers and the event handlers are set up.
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
    }
    // Opens the hub from the application menu and runs the script on it and the dialogs it opens.
    void RunFromMenu(std::vector<TitledModalStep> steps)
    {
        // The count is taken before the vector is moved into PlayModal; afterwards steps no longer
        // holds them.
        const size_t count = steps.size();
        // A menu command packs the menu's ID into the high 16 bits and the item number into the
        // low 16; item 3 of the application menu opens the hub.
        const size_t ran = PlayModal(std::move(steps), [] { DoCommand(int32_t(kAppleMenuID) << 16 | 3); });
        EXPECT_EQ(ran, count) << "stopped before step " << ran;
    }
    // The hub's steps around a settings dialog: open it with its button, and Save & Close at the end.
    static TitledModalStep Hub(DialogItemIndex button)
    {
        // All hub steps carry the same title, so a script with several dialogs has to name a hub
        // step between any two of them.
        return {"Preferences", [button](DialogRef d)
                {
                    test::Click(ItemCentre(d, button));
                    return true;
                }};
    }
    // Item 2 of the hub ends it, so this belongs last in a script; the call to PlayModal returns
    // after it.
    static TitledModalStep SaveAndClose() { return Hub(2); }
    // Serves for steps that need one click and no check of what the dialog shows.
    static TitledModalStep Click(const std::string& title, DialogItemIndex item)
    {
        return {title, [item](DialogRef d)
                {
                    test::Click(ItemCentre(d, item));
                    return true;
                }};
    }
    // Picks the pop-up's item `rows` below the one shown by dragging from it (`separators` of those
    // rows being separator lines).
    static void ChoosePopup(DialogRef d, DialogItemIndex item, int rows, int separators = 0)
    {
        // The menu opens with the current item over the box, so the distance to drag is relative
        // to the value shown, not to the top of the menu. Two rows down is 2 x 18 = 36 pixels; 18
        // rows of which one is a separator is 17 x 18 + 8 = 314.
        const Rect box = GlobalItemBox(d, item);
        const Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 10)};
        test::Drag(at, Point{int16_t(at.v + (rows - separators) * kRow + separators * kSeparatorRow), at.h});
    }
    // The item's pixels on the screen along the middle of its text (the rows at a third and a half of its
    // height), to tell whether what it shows changed.
    static std::vector<uint32_t> ItemPixels(DialogRef d, DialogItemIndex item)
    {
        // Both calls for one item must be made with the dialog at the same size, since the result
        // holds two rows of the box's width and is compared as a whole.
        const Rect box = GlobalItemBox(d, item);
        std::vector<uint32_t> pixels;
        for (int v : {box.top + (box.bottom - box.top) / 3, (box.top + box.bottom) / 2})
            for (int h = box.left; h < box.right; ++h)
            {
                // Each pixel is packed as 0xRRGGBB, so that two samples compare with a plain
                // vector comparison.
                const auto p = test::ScreenPixel(Point{int16_t(v), int16_t(h)});
                pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return pixels;
    }
    static int16_t Value(DialogRef d, DialogItemIndex item) { return GetDialogItemControlValue(d, item); }
    // The preferences file read back over changed globals.
    static void ReadBack()
    {
        // A failed ASSERT leaves this function and not the test that called it; the test then goes
        // on with the globals as they were, without the reload.
        ASSERT_TRUE(std::filesystem::exists(RUR_PreferencesPath(false)));
        // Without the defaults in between, a value that was never written would still be in memory
        // and look as if it had been read.
        RUR_DefaultPreferences();
        ReadPreferences();
    }
};

// Sizes double from item to item: playback item n is 8192 << (n - 1), so item 6 is 262144, and
// document item n is 131072 << (n - 1), so item 4 is 1048576.
TEST(PrefsBufferSizes, PopupItemsAndSizesMapBothWays)
{
    // The tables: a size not in them shows as item 1; an item not in them gives the default.
    const std::pair<int32_t, int16_t> kPlayback[] = {{8192, 1},   {16384, 2},  {32768, 3}, {65536, 4},
                                                     {131072, 5}, {262144, 6}, {12345, 1}, {0, 1}};
    for (const auto& [bytes, item] : kPlayback)
        EXPECT_EQ(GetPlaybackBufferSize(bytes), item) << bytes;
    const std::pair<int32_t, int16_t> kDocument[] = {{131072, 1},  {262144, 2}, {524288, 3},
                                                     {1048576, 4}, {65536, 1},  {2097152, 1}};
    for (const auto& [bytes, item] : kDocument)
        EXPECT_EQ(GetDocumentBufferSize(bytes), item) << bytes;
    // For playback the two fallbacks do not agree: an unknown size shows as item 1 (8192), but an
    // unknown item gives 32768, the size of item 3. Going from size to item and back therefore
    // turns 12345 into 8192, not 32768.
    const std::pair<int16_t, int32_t> kPlaybackItems[] = {{1, 8192}, {6, 262144}, {0, 32768}, {7, 32768}};
    for (const auto& [item, bytes] : kPlaybackItems)
        EXPECT_EQ(GetPlaybackBufferSizeFromMenuItem(item), bytes) << item;
    // For documents both fallbacks meet at the first entry: item 5 or -1 gives 131072, and that
    // size is item 1.
    const std::pair<int16_t, int32_t> kDocumentItems[] = {
        {1, 131072}, {4, 1048576}, {5, 131072}, {-1, 131072}};
    for (const auto& [item, bytes] : kDocumentItems)
        EXPECT_EQ(GetDocumentBufferSizeFromMenuItem(item), bytes) << item;
}

// Drives one dialog through a slider and a pop-up, and relies on OK storing both sizes from their
// menu items even where the user touched just one of them.
TEST_F(PrefsDialogsTest, PlaybackShowsTheSizesAndAChangedSizeIsKeptWithTheRestartMessage)
{
    ThePreferences().OurVolume = 5;
    ThePreferences().gBufferSizePref = 12345; // not in the table: shown as the first item
    ThePreferences().gDocBufferSizePref = 131072;
    // Starts at 0, and no step clicks a control for it, so the 1 expected at the end has to come
    // from running the dialog.
    TheDialogs().prefs.spaceBarFromInsertion = 0;
    // No pop-up has the value -1, so a step that never ran cannot pass for one that saw item 1.
    int16_t shownPlayback = -1, shownDocument = -1;
    std::vector<uint32_t> before, after;
    RunFromMenu({Hub(12),
                 {"Playback",
                  [&](DialogRef d)
                  {
                      shownPlayback = Value(d, 8);
                      shownDocument = Value(d, 11);
                      // The volume slider's thumb dragged to its left end: volume 0.
                      Rect box, content;
                      // Only the box is wanted, hence the null type and handle. It is in the
                      // window's own coordinates, which is why the content region's top and left
                      // are added below to get screen points.
                      GetDialogItem(d, 3, nullptr, nullptr, &box);
                      GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
                      const int16_t v = int16_t(content.top + (box.top + box.bottom) / 2);
                      // Volume 5 puts the thumb at 5/7 of the slider's width. A press elsewhere
                      // would miss it, so this has to agree with the volume set at the start of
                      // the test.
                      const int16_t thumb = int16_t(content.left + box.left + (box.right - box.left) * 5 / 7);
                      // The drop point lies 20 pixels left of the slider, which makes the test
                      // cover the clamp at the low end as well: the volume must be 0, not
                      // negative.
                      test::Drag(Point{v, thumb}, Point{v, int16_t(content.left + box.left - 20)});
                      // Has to come before the drag on the pop-up, as this is the picture with the
                      // old size.
                      before = ItemPixels(d, 11);
                      ChoosePopup(d, 11, 2); // 131072 -> 524288
                      return true;
                  }},
                 {"Playback",
                  [&](DialogRef d)
                  {
                      // Item 3 is 524288. The pixels are sampled after this check, so that they
                      // belong to the new value.
                      if (Value(d, 11) != 3)
                          return false;
                      after = ItemPixels(d, 11);
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(shownPlayback, 1);
    EXPECT_EQ(shownDocument, 1);
    EXPECT_EQ(TheDialogs().prefs.spaceBarFromInsertion, 1);
    // Only the document size changed: both are stored (the unknown playback size as the first item's).
    EXPECT_EQ(ThePreferences().gDocBufferSizePref, 524288);
    // The 12345 set above was shown as item 1, and item 1 stores 8192.
    EXPECT_EQ(ThePreferences().gBufferSizePref, 8192);
    EXPECT_EQ(ThePreferences().OurVolume, 0);
    // The pop-up shows the new size.
    ASSERT_EQ(before.size(), after.size());
    EXPECT_NE(before, after);
    // One message is expected although both stored sizes differ from what they were.
    const auto titles = AlertTitles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Buffer size changes will not take effect until the next time you launch Zeph™.");
    ReadBack();
    EXPECT_EQ(ThePreferences().gDocBufferSizePref, 524288);
    EXPECT_EQ(ThePreferences().gBufferSizePref, 8192);
    EXPECT_EQ(ThePreferences().OurVolume, 0);
}

// Goes through four dialogs in one run of the hub, so it also shows that the hub takes another
// button after a settings dialog has closed. The file is written once, at the end, with the
// changes of all four.
TEST_F(PrefsDialogsTest, BlendingAuditioningDitherAndFloatersShowTheirValuesAndKeepTheChanges)
{
    // The starting values all differ from the ones entered below, except for the transport
    // floater, which is meant to stay as it is.
    gBlendInMilliseconds = 100;
    gBlendIsLinear = 0;
    // Kept in milliseconds but shown and typed in seconds with six decimals: 1000 shows as
    // 1.000000.
    ThePreferences().prerollTime = 1000;
    ThePreferences().postrollTime = 2000;
    // The pop-up's items count from 1 and the kinds from 0, so kind 4 shows as item 5.
    TheFileFormats().dither.gWhichPOWR = 4;
    ThePreferences().gFloatTransportPref = 1;
    ThePreferences().gAudioDocumentLiveResize = 0;
    std::string blendShown, prerollShown, postrollShown;
    int16_t ditherShown = 0, transportShown = 0;
    RunFromMenu({Hub(5),
                 {"Blending",
                  [&](DialogRef d)
                  {
                      blendShown = FieldText(d, 6);
                      // The field is typed into first and the check box clicked second; the next
                      // step then finds both, which shows that the click did not disturb the typed
                      // text.
                      RetypeField(d, 6, "250");
                      test::Click(ItemCentre(d, 8));
                      return true;
                  }},
                 {"Blending",
                  [&](DialogRef d)
                  {
                      if (Value(d, 8) != 1 || FieldText(d, 6) != "250")
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 Hub(6),
                 {"Auditioning",
                  [&](DialogRef d)
                  {
                      prerollShown = FieldText(d, 3);
                      postrollShown = FieldText(d, 4);
                      RetypeField(d, 3, "1.5");
                      RetypeField(d, 4, "0.25");
                      return true;
                  }},
                 {"Auditioning",
                  [&](DialogRef d)
                  {
                      // Field 4 was typed last. Once it reads 0.25, the keys sent before it to
                      // field 3 have been handled too.
                      if (FieldText(d, 4) != "0.25")
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 Hub(15),
                 {"Dither",
                  [&](DialogRef d)
                  {
                      ditherShown = Value(d, 4);
                      // One row down from item 5 is item 6, which is kind 5.
                      ChoosePopup(d, 4, 1);
                      return true;
                  }},
                 {"Dither",
                  [&](DialogRef d)
                  {
                      if (Value(d, 4) != 6)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 Hub(14),
                 {"Floaters",
                  [&](DialogRef d)
                  {
                      transportShown = Value(d, 4);
                      test::Click(ItemCentre(d, 9)); // live resize only: takes effect at once
                      return true;
                  }},
                 {"Floaters",
                  [&](DialogRef d)
                  {
                      if (Value(d, 9) != 1)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(blendShown, "100");
    EXPECT_EQ(prerollShown, "1.000000");
    EXPECT_EQ(postrollShown, "2.000000");
    EXPECT_EQ(ditherShown, 5); // kind 4
    EXPECT_EQ(transportShown, 1);
    // The transport floater's setting did not change, and a change of live resize alone brings up
    // no message about the next launch.
    EXPECT_TRUE(AlertTitles().empty());
    ReadBack();
    EXPECT_EQ(gBlendInMilliseconds, 250);
    EXPECT_EQ(gBlendIsLinear, 1);
    // The typed 1.5 seconds are stored as 1500 milliseconds, and 0.25 below as 250.
    EXPECT_EQ(ThePreferences().prerollTime, 1500);
    EXPECT_EQ(ThePreferences().postrollTime, 250);
    EXPECT_EQ(TheFileFormats().dither.gWhichPOWR, 5);
    EXPECT_EQ(ThePreferences().gAudioDocumentLiveResize, 1);
    EXPECT_EQ(ThePreferences().gFloatTransportPref, 1);
}

// MP3 Settings shows the encoder settings and the tag, and OK stores them: the texts cut to their
// widths, the genre as the chosen entry's number, "TAG" in front.
TEST_F(PrefsDialogsTest, MP3SettingsShowTheTagAndOKStoresIt)
{
    ThePreferences().gSWAQuality = 5; // 128 kbit/s
    TheFileFormats().mp3.gSWAAlwaysMono = 0;
    ThePreferences().gLAMEQuality = 2;
    // Clears what earlier settings left, so that the fields not filled in below are empty and a
    // short text is followed by zeros.
    std::memset(ThePreferences().gMPEGTag, 0, sizeof ThePreferences().gMPEGTag);
    // The 12 bytes are the 3 of the marker and the 9 of the title that follows it directly. The
    // literal's closing zero is not copied.
    std::memcpy(ThePreferences().gMPEGTag,
                "TAG"
                "Old title",
                12);
    std::memcpy(ThePreferences().gMPEGTag + kTagAlbum, "Caf\xE9",
                4); // ISO Latin 1, as ID3 version 1 holds it
    std::memcpy(ThePreferences().gMPEGTag + kTagYear, "1999", 4);
    // The genre byte holds the ID3 number plus one, which leaves 0 free for no choice.
    ThePreferences().gMPEGTag[kTagGenre] = 0; // none chosen: the first entry shows
    std::string titleShown, yearShown, genreShown, albumShown;
    int16_t rateShown = 0, monoShown = -1;
    // Five characters longer than the 30 bytes an ID3 version 1 title has, so that the cut can be
    // seen.
    const std::string title35 = "A title of thirty-five characters!!";
    const size_t ran =
        PlayModal("MP3 Settings",
                  {[&](DialogRef d)
                   {
                       titleShown = FieldText(d, 10);
                       yearShown = FieldText(d, 19);
                       albumShown = FieldText(d, 12);
                       rateShown = Value(d, 5);
                       monoShown = Value(d, 3);
                       Str255 text{};
                       // The genre menu exists only while the dialog is open, so its text has to
                       // be fetched inside the step.
                       GetMenuItemText(GetMenuHandle(kGenreMenuID), MenuItemIndex(Value(d, 21)), text);
                       // A Pascal string keeps its length in byte 0 and its characters from byte 1
                       // on, with no closing zero to rely on.
                       genreShown.assign(reinterpret_cast<const char*>(text + 1), text[0]);
                       RetypeField(d, 10, title35);
                       RetypeField(d, 19, "2024");
                       // Typed keys carry Mac Roman characters: 0x9A o-umlaut, 0xDB the euro sign.
                       RetypeField(d, 11, "Bj\x9Ark \xDB");
                       test::Click(ItemCentre(d, 3));
                       // The pop-up's value is the quality index itself: two rows down from 5 is
                       // 7, and index 7 is 80 kbit/s.
                       ChoosePopup(d, 5, 2);  // 128 to 80 kbit/s
                       ChoosePopup(d, 21, 1); // the genre after "A capella": Acid
                       ChoosePopup(d, 23, 1); // quality 2 to 3
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       // Item 4 is quality 3, as this pop-up's items are one above the stored
                       // value. The year was typed before the artist, and the quality chosen last,
                       // so the second half of the test covers the whole of the input.
                       if (FieldText(d, 19) != "2024" || Value(d, 23) != 4)
                           return false;
                       test::Click(ItemCentre(d, 1));
                       return true;
                   }},
                  [] { RUR_DoMPEG3Settings(nullptr); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(titleShown, "Old title");
    EXPECT_EQ(yearShown, "1999");
    EXPECT_EQ(albumShown, "Caf\xC3\xA9"); // shown in UTF-8
    // Stored in ISO Latin 1: o-umlaut is 0xF6; the euro sign is not in Latin 1 and becomes '?'.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ThePreferences().gMPEGTag + kTagArtist)), "Bj\xF6rk ?");
    // The menu's text ends in a space, and the comparison includes it.
    EXPECT_EQ(genreShown, "A capella ");
    EXPECT_EQ(rateShown, 5);
    EXPECT_EQ(monoShown, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ThePreferences().gMPEGTag), 3), "TAG");
    // A title that fills its 30 bytes has no closing zero, so the length is given. The artist
    // above is shorter than its field and can be read as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ThePreferences().gMPEGTag + kTagTitle), 30),
              title35.substr(0, 30));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ThePreferences().gMPEGTag + kTagYear), 4), "2024");
    // The genre menu is in alphabetical order, so the second row does not store 2: the entry is
    // looked up in the ID3 list, and 34 + 1 = 35 is kept.
    EXPECT_EQ(ThePreferences().gMPEGTag[kTagGenre], 35); // Acid, number 34 of the ID3 list
    EXPECT_EQ(ThePreferences().gSWAQuality, 7);
    EXPECT_EQ(RUR_GetSWABitRate(ThePreferences().gSWAQuality), 80);
    EXPECT_EQ(TheFileFormats().mp3.gSWAAlwaysMono, 1);
    EXPECT_EQ(ThePreferences().gLAMEQuality, 3);
    // A handle to this menu must not be held on to after the dialog has closed.
    EXPECT_EQ(GetMenuHandle(kGenreMenuID), nullptr); // the genre menu goes with the dialog
}

// MP3 Settings for a document: the bit rates the encoder cannot write at its rate are dimmed (at
// 22050 Hz, an MPEG-2 rate, 320, 256 and 192 kbit/s, items 1 to 3; at 44100 Hz, 24, 16 and 8, items 12
// to 14), and a stored 320 shows as 160 (item 4), the highest written at 22050 Hz. The tag typed for
// one document is not offered for another, whose texts start empty, while the first shows it again.
TEST_F(PrefsDialogsTest, MP3SettingsOfferWhatTheEncoderWritesAndEachDocumentsOwnTag)
{
    // Puts the window record and the edit list it points to into one object, so that they live
    // equally long. No window is opened for it; the test fills in the sample rate, the link and
    // the serial number.
    struct Doc
    {
        AAMEditList list{};
        RURWin window{};
    };
    auto low = std::make_unique<Doc>(), cd = std::make_unique<Doc>();
    low->list.rate = 22050.0;
    low->window.editList = &low->list;
    // The two serial numbers must differ, since they are what tells one document's tag from the
    // other's.
    low->window.serial = 41;
    cd->list.rate = 44100.0;
    cd->window.editList = &cd->list;
    cd->window.serial = 42;
    std::memset(ThePreferences().gMPEGTag, 0, sizeof ThePreferences().gMPEGTag);
    // Equals neither 41 nor 42, so the stored tag starts out as belonging to neither document.
    TheFileFormats().mp3.gMPEGTagDocument = 0;
    ThePreferences().gSWAQuality = 1; // 320 kbit/s
    // Copies out what the dialog showed, because the menu and the fields are gone once it has
    // closed.
    struct Shown
    {
        std::vector<bool> enabled; // items 1 to 14
        int16_t rate = 0;
        std::string title;
    };
    // Opens the dialog for a document, records what it shows, types a title if there is one, and
    // clicks OK. OK stores the bit rate and the tag, so each call starts from what the one before
    // it left, and the order of the calls matters.
    const auto show = [&](const RURWin* document, const char* typeTitle)
    {
        Shown shown;
        const size_t ran = PlayModal("MP3 Settings",
                                     {[&](DialogRef d)
                                      {
                                          // Menu 5070 holds the bit rates. A menu that is not
                                          // there counts as all items disabled, which then fails
                                          // the comparison instead of crashing.
                                          MenuRef rates = GetMenuHandle(5070);
                                          for (MenuItemIndex k = 1; k <= 14; ++k)
                                              shown.enabled.push_back(rates && IsMenuItemEnabled(rates, k));
                                          shown.rate = Value(d, 5);
                                          shown.title = FieldText(d, 10);
                                          if (typeTitle)
                                              RetypeField(d, 10, typeTitle);
                                          test::Click(ItemCentre(d, 1));
                                          return true;
                                      }},
                                     [document] { RUR_DoMPEG3Settings(document); });
        EXPECT_EQ(ran, 1u);
        return shown;
    };
    // Quality 1 is 320 kbit/s, which is dimmed at 22050 Hz, so the dialog moves down past items 2
    // and 3 to item 4. OK stores that 4 even though nobody touched the pop-up.
    const Shown first = show(&low->window, "Low song");
    EXPECT_EQ(first.enabled, (std::vector<bool>{false, false, false, true, true, true, true, true, true, true, true,
                                                 true, true, true}));
    EXPECT_EQ(first.rate, 4);
    EXPECT_EQ(ThePreferences().gSWAQuality, 4);
    EXPECT_EQ(RUR_GetSWABitRate(ThePreferences().gSWAQuality), 160);
    // Passing null leaves the title as the dialog offers it.
    const Shown second = show(&cd->window, nullptr);
    EXPECT_EQ(second.enabled, (std::vector<bool>{true, true, true, true, true, true, true, true, true, true, true,
                                                  false, false, false}));
    EXPECT_EQ(second.title, "") << "the other document's tag is not offered";
    const Shown third = show(&low->window, nullptr);
    EXPECT_EQ(third.title, "") << "OK for the second document stored its own (empty) tag";
    // 48000 and 32000 Hz are MPEG-1 rates like 44100, where Layer III has 320 kbit/s but nothing
    // as low as 8. At 11025 Hz it is the reverse: 8 fits and 192 does not.
    EXPECT_TRUE(RUR_MP3BitRateFits(320, 48000.0));
    EXPECT_FALSE(RUR_MP3BitRateFits(8, 32000.0));
    EXPECT_TRUE(RUR_MP3BitRateFits(8, 11025.0));
    EXPECT_FALSE(RUR_MP3BitRateFits(192, 11025.0));
    EXPECT_TRUE(RUR_MP3BitRateFits(320, 96000.0)); // resampled by the encoder: every rate is taken
}

// Opens the same envelope twice: the first visit adds a point and keeps it with OK, the second
// deletes it and takes that back with Cancel. Three points at the end therefore prove both halves.
TEST_F(PrefsDialogsTest, FadeInEnvelopeTakesAClickedPointAndCancelKeepsTheOldShape)
{
    // A straight ramp from (0, 0) to (1, 1), so a click at (0.5, 0.5) lands on the line between
    // the two points.
    NewEnvelope(&ThePreferences().fadeInEnvelope);
    NewSegment(&ThePreferences().fadeInEnvelope, 0, 0);
    NewSegment(&ThePreferences().fadeInEnvelope, 1, 1);
    ThePreferences().lastLoopColor = 4; // the points' discs: red
    // Item 3 is (14, 14)-(254, 446); the plot is inset by 4 and its left 32 pixels are the scale, so
    // positions run from h = 50 over 392 pixels and levels from v = 250 (0) up 232 pixels to v = 18 (1):
    // (246, 134) is position 196 / 392 = 0.5 and level 1 - 116 / 232 = 0.5.
    auto local = [](DialogRef d, int h, int v)
    {
        // Turns a point of the window into one of the screen. The arguments are h before v, as in
        // the sums above, while a Point is built v first.
        Rect content;
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + v), int16_t(content.left + h)};
    };
    platform::graphics::Pixel disc{};
    RunFromMenu({Hub(7),
                 {"Fade In Envelope",
                  [&](DialogRef d)
                  {
                      test::Click(local(d, 246, 134));
                      return true;
                  }},
                 {"Fade In Envelope",
                  [&](DialogRef d)
                  {
                      // Points are kept in order of position, so the new one at 0.5 goes between
                      // the two ends and has index 1.
                      if (TheProcessing().envDialog.lastSegment != 1)
                          return false;
                      // Has to be read while the dialog is still up; the click on OK that follows
                      // takes it off the screen.
                      disc = test::ScreenPixel(local(d, 248, 134)); // the disc's rim, beside its black centre
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 Hub(7),
                 {"Fade In Envelope",
                  [&](DialogRef d)
                  {
                      // The arguments are the virtual key code and the character it carries.
                      test::Type(0x33, 8); // Delete: the selected middle point goes
                      test::Click(ItemCentre(d, 2));
                      return true;
                  }},
                 SaveAndClose()});
    // Colours have 16 bits a channel and the screen 8: 60096 is 0xEAC0, and its high byte is 0xEA.
    EXPECT_EQ(disc.r, 0xEA); // waveColor 4: (60096, 0, 0)
    EXPECT_EQ(disc.g, 0);
    // Fatal on purpose: with fewer points, the access to points[1] below would be out of range.
    ASSERT_EQ(ThePreferences().fadeInEnvelope.points.size(), 3u);
    EXPECT_FLOAT_EQ(ThePreferences().fadeInEnvelope.points[1].position, 0.5f);
    EXPECT_FLOAT_EQ(ThePreferences().fadeInEnvelope.points[1].level, 0.5f);
    ReadBack();
    ASSERT_EQ(ThePreferences().fadeInEnvelope.points.size(), 3u);
    EXPECT_FLOAT_EQ(ThePreferences().fadeInEnvelope.points[1].position, 0.5f);
}

// Checks the envelope editor's arithmetic without opening a dialog, so it needs no fixture.
TEST(EnvelopeEditor, ReadoutAndBoxGeometry)
{
    // The dB are those of the gain applied at the level: the level itself on the fade scales, twice the
    // level on the -100 % to +100 % scale (Gain Envelope, meter calibration). 20 log10(0.5) = -6.02;
    // 20 log10(2 x 0.5043) = 20 log10(1.0086) = +0.07; 20 log10(2) = +6.02; 20 log10(2 x 0.05) = -20.
    struct Case
    {
        // The position is a fraction of the whole length, given as 2000 ms below: 0.75 is 1500 ms
        // and is written in seconds, 0.25 is 500 ms and is written in milliseconds, padded to six
        // characters.
        float position, level;
        int16_t kind;
        const char* text;
    };
    // The percentage depends on the scale: level - 1 on the negative one (0.5 gives -50), the
    // level itself on the positive one, and 2 x level - 1 on the bipolar one (0.05 gives -90,
    // 0.5043 gives +0.86). The infinity sign's literal is broken before "dB" because d and B are
    // hexadecimal digits and would otherwise be read as part of the \x escape.
    const Case cases[] = {
        {0.75f, 0.5f, kEnvelopeScaleNegative, "(1.5000 sec, -50.00% -6.02dB)"},
        {0.25f, 0.5f, kEnvelopeScaleNegative, "(   500msec, -50.00% -6.02dB)"},
        {0.25f, 1.0f, kEnvelopeScaleNegative, "(   500msec, +0.00% +0.00dB)"},
        {0.25f, 0.0f, kEnvelopeScaleNegative,
         "(   500msec, -100.00% -\xE2\x88\x9E"
         "dB)"},
        {0.25f, 1.0f, kEnvelopeScalePositive, "(   500msec, +100.00% +0.00dB)"},
        {0.25f, 0.5f, kEnvelopeScaleBipolar, "(   500msec, +0.00% +0.00dB)"}, // the flat envelope: unchanged
        {0.25f, 0.5043f, kEnvelopeScaleBipolar, "(   500msec, +0.86% +0.07dB)"},
        {0.25f, 1.0f, kEnvelopeScaleBipolar, "(   500msec, +100.00% +6.02dB)"},
        {0.25f, 0.05f, kEnvelopeScaleBipolar, "(   500msec, -90.00% -20.00dB)"},
        {0.25f, 0.0f, kEnvelopeScaleBipolar,
         "(   500msec, -100.00% -\xE2\x88\x9E"
         "dB)"}, // silence
    };
    char text[128];
    for (const Case& c : cases)
    {
        // Names the failing case by its expected text, as all the cases share one loop.
        SCOPED_TRACE(c.text);
        EnvelopeReadoutText(c.position, c.level, c.kind, 2000, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    const Rect box{14, 14, 254, 446};
    float position = 0, level = 0;
    // A Point is v first, so this is 14 pixels above and 4 left of the box. Both values are
    // clamped to the ends of their scales, level 1 being at the top.
    TrackEnvelopeClick(box, Point{int16_t(0), int16_t(10)}, &position, &level); // above and left of the box
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(level, 1.0f);
    // h = 246 is (246 - 50) / 392 = 0.5. The two axes are clamped separately, so a pointer far
    // below the box still sets the position.
    TrackEnvelopeClick(box, Point{int16_t(400), int16_t(246)}, &position, &level); // below it
    EXPECT_EQ(level, 0.0f);
    EXPECT_FLOAT_EQ(position, 0.5f);
    Envelope e;
    NewSegment(&e, 0, 0);
    // With points at both corners the hit tests below can tell index 0, index 1 and no hit (-1)
    // apart.
    NewSegment(&e, 1, 1);
    // The last point's pixel is (442, 18); its square reaches 6 pixels left and up, 5 right and down.
    EXPECT_EQ(DetermineEnvelopeClick(box, e, Point{int16_t(23), int16_t(447)}), 1);
    // v = 24 is 18 + 6, one pixel past the square's lower reach, although h is exact. The call
    // before it, at 18 + 5 and 442 + 5, is the last pixel that hits.
    EXPECT_EQ(DetermineEnvelopeClick(box, e, Point{int16_t(24), int16_t(442)}), -1);
    // The very centre of the first point: position 0 is h = 50 and level 0 is v = 250.
    EXPECT_EQ(DetermineEnvelopeClick(box, e, Point{int16_t(250), int16_t(50)}), 0);
}

// Adds one open audio document to the preferences tests, for the dialogs that work on a document.
class ColorDialogTest : public PrefsDialogsTest
{
protected:
    void SetUp() override
    {
        PrefsDialogsTest::SetUp();
        ThePreferences().mousePosMode = 1;
        const std::string path = mPath + "/take.aif";
        OpenMonoAIFF(path, 44100);
        // Guards the pointer taken next. If it fails, GoogleTest skips the test's body, so no test
        // runs with w still null.
        ASSERT_EQ(numRURWin, 1);
        w = &gafmWin[0];
    }
    // Points into the program's table of documents and does not own the entry.
    RURWin* w = nullptr;
};

// A document open, with the dialogs that open over it.
class DocumentUnderDialogsTest : public ColorDialogTest
{
};

// MP3 Settings opened from a dialog that runs over the document (the save dialog's Options button)
// puts the document behind itself only among the documents: after its OK the dialog that opened it is
// in front again, active (its title dark, with the keyboard), and the document behind it.
TEST_F(DocumentUnderDialogsTest, MP3SettingsOverADialogLeaveThatDialogInFrontAndActive)
{
    // A Rect is top, left, bottom, right: this window is 560 wide and 400 high.
    const Rect bounds{60, 440, 460, 1000};
    WindowRef save = nullptr;
    // A plain movable modal window plays the part of the save dialog, as only its place in the
    // window order and its active state matter.
    ASSERT_EQ(CreateNewWindow(kMovableModalWindowClass, 0, &bounds, &save), noErr);
    ShowWindow(save);
    SelectWindow(save);
    // The starting order is made certain first; otherwise the checks after the dialog would say
    // nothing about who changed it.
    ASSERT_EQ(FrontNonFloatingWindow(), save);
    const size_t ran = PlayModal("MP3 Settings",
                                 {[&](DialogRef d)
                                  {
                                      test::Click(ItemCentre(d, 1));
                                      return true;
                                  }},
                                 [&] { RUR_DoMPEG3Settings(w); });
    EXPECT_EQ(ran, 1u);
    const std::vector<platform::toolbox::Window*> order = platform::toolbox::VisibleWindowsFrontToBack();
    // The list runs from front to back, so a smaller index is nearer the front. A window that is
    // not in it counts as being behind all the others.
    const auto at = [&](WindowRef window)
    { return std::find(order.begin(), order.end(), window) - order.begin(); };
    EXPECT_EQ(FrontNonFloatingWindow(), save);
    // Order and highlight are checked separately, since a window can be in front and still be
    // drawn as inactive.
    EXPECT_TRUE(IsWindowHilited(save));
    EXPECT_FALSE(IsWindowHilited(w->window));
    EXPECT_LT(at(save), at(w->window)) << "the document is in front of the dialog that opened MP3 Settings";
    // The test created this window itself, so it also disposes of it.
    DisposeWindow(save);
}

// A theme is a number that stands for five colour indexes, compared here in the order background,
// wave, marker, loop, region.
TEST(ColorThemes, TheTableGivesItsFiveIndexesAndOtherValuesNone)
{
    ColorTheme t{};
    ASSERT_TRUE(RUR_ColorTheme(6, &t));
    EXPECT_EQ((std::vector<int16_t>{t.back, t.wave, t.marker, t.loop, t.region}),
              (std::vector<int16_t>{10, 0, 0, 0, 0}));
    ASSERT_TRUE(RUR_ColorTheme(19, &t));
    EXPECT_EQ((std::vector<int16_t>{t.back, t.wave, t.marker, t.loop, t.region}),
              (std::vector<int16_t>{0, 10, 10, 10, 10}));
    ASSERT_TRUE(RUR_ColorTheme(8, &t));
    EXPECT_EQ((std::vector<int16_t>{t.back, t.wave, t.marker, t.loop, t.region}),
              (std::vector<int16_t>{1, 2, 10, 6, 3}));
    // The numbers have a gap: 5 gives no theme although 6 does. A caller must look at the result
    // before it uses the five indexes.
    for (int16_t none : {0, 5, 20, 21, -1})
        EXPECT_FALSE(RUR_ColorTheme(none, &t)) << none;
}

TEST_F(ColorDialogTest, AThemeChosenAndOKColoursTheDocumentRecordsAnUndoStepAndIsKept)
{
    // Theme 1 is the value the drag below counts its rows from.
    ThePreferences().gLastTheme = 1;
    // Taken before the dialog opens, so the check needs no fixed length: whatever the document
    // already has, one more step is expected.
    const int32_t steps = RUR_UndoChainLength(w);
    int16_t themeShown = 0;
    std::string shadeShown;
    RunFromMenu({Hub(3),
                 {"Colors",
                  [&](DialogRef d)
                  {
                      themeShown = Value(d, 8);
                      shadeShown = FieldText(d, 5);
                      // The theme's number is its item number: 18 rows below item 1 is item 19.
                      ChoosePopup(d, 8, 18, 1); // theme 19: background 0, the rest 10
                      return true;
                  }},
                 {"Colors",
                  [&](DialogRef d)
                  {
                      // Shown on the document at once.
                      if (w->waveColorIndex != 10)
                          return false;
                      // The new colours are already on the document here, so OK has to record them
                      // for undo and keep them, not apply them.
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(themeShown, 1);
    EXPECT_EQ(shadeShown, std::to_string(ThePreferences().gShadeAmount));
    EXPECT_EQ((std::vector<int16_t>{w->backColorIndex, w->waveColorIndex, w->markerColorIndex,
                                    w->loopColorIndex, w->regionColorIndex}),
              (std::vector<int16_t>{0, 10, 10, 10, 10}));
    // One undo step covers all five colours.
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    ReadBack();
    // Both the theme's number and the five indexes it stands for are written to the file.
    EXPECT_EQ(ThePreferences().gLastTheme, 19);
    EXPECT_EQ((std::vector<int16_t>{ThePreferences().lastBackColor, ThePreferences().lastWaveColor,
                                    ThePreferences().lastMarkerColor, ThePreferences().lastLoopColor,
                                    ThePreferences().lastRegionColor}),
              (std::vector<int16_t>{0, 10, 10, 10, 10}));
}

// The text colours (red, green, blue) the colour table gives the colour pop-up's items 17 to 22;
// black for an item without an entry.
using Rgb = std::array<uint16_t, 3>;
// An item's number is one above its colour's index: item 17 shows colour 16, and item 22 shows
// colour 21.
std::vector<Rgb> CustomItemTextColours()
{
    std::vector<Rgb> colours;
    for (int16_t item = 17; item <= 22; ++item)
    {
        // GetMCEntry gives null for an item without an entry, which is checked before the entry is
        // read.
        const MCEntry* entry = GetMCEntry(5391, item);
        colours.push_back(entry ? Rgb{entry->mctRGB2.red, entry->mctRGB2.green, entry->mctRGB2.blue} : Rgb{});
    }
    return colours;
}

// Two things with different lifetimes are told apart: the definition of a custom colour, which
// survives Cancel, and the choice of it for the document, which does not.
TEST_F(ColorDialogTest, ACustomColourPickedStaysAfterCancelWhichPutsTheDocumentsColoursBack)
{
    ThePreferences().lastBackColor = 0;
    // Saved before the dialog opens, to be compared after Cancel.
    const int16_t back = w->backColorIndex, wave = w->waveColorIndex;
    platform::graphics::Pixel swatch{};
    int16_t backDuring = -1;
    // Custom colours 16 to 21, shown by the pop-up's items 17 to 22; the picker makes 16 red below.
    const std::vector<Rgb> custom = {{0, 0, 0x1000},    {0, 65535, 0},     {0, 0, 65535},
                                     {65535, 65535, 0}, {0, 65535, 65535}, {65535, 0, 65535}};
    // Six colours that all differ from each other and from black, so that a swapped or missing
    // item shows up.
    for (int i = 0; i < 6; ++i)
        waveColor[16 + i] = RGBColor{custom[i][0], custom[i][1], custom[i][2]};
    // Entries left from an earlier run are removed, so the ones found later were put there by the
    // dialog.
    DeleteMCEntries(5391, mctAllItems);
    std::vector<Rgb> itemsShown, itemsAfterPick;
    RunFromMenu({Hub(3),
                 {"Colors",
                  [&](DialogRef d)
                  {
                      // Read before the drag, because picking a colour changes the first entry.
                      itemsShown = CustomItemTextColours();
                      // That is 15 x 18 + 8 = 278 pixels. Choosing a custom colour opens the
                      // picker over this dialog, so the next step has another title.
                      ChoosePopup(d, 9, 16,
                                  1); // from Black (item 1) past the separator to Custom 1 (item 17)
                      return true;
                  }},
                 {"Color Picker",
                  [&](DialogRef d)
                  {
                      // Fields 7, 9 and 11 take red, green and blue from 0 to 255. They are stored
                      // with 16 bits, where 255 becomes 65535.
                      RetypeField(d, 7, "255");
                      RetypeField(d, 9, "0");
                      RetypeField(d, 11, "0");
                      return true;
                  }},
                 {"Color Picker",
                  [&](DialogRef d)
                  {
                      if (FieldText(d, 11) != "0")
                          return false;
                      test::Click(ItemCentre(d, 3)); // a click anywhere redraws the new colour's swatch
                      return true;
                  }},
                 {"Color Picker",
                  [&](DialogRef d)
                  {
                      // The swatch is checked before OK, so what the user sees is tested apart
                      // from what is stored.
                      swatch = test::ScreenPixel(ItemCentre(d, 4));
                      if (swatch.r != 0xFF || swatch.g != 0)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 {"Colors",
                  [&](DialogRef d)
                  {
                      // While the dialog is open the document already uses colour 16; that is what
                      // Cancel has to undo.
                      if (w->backColorIndex != 16)
                          return false;
                      backDuring = w->backColorIndex;
                      itemsAfterPick = CustomItemTextColours();
                      test::Click(ItemCentre(d, 2));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(swatch.r, 0xFF);
    EXPECT_EQ(swatch.g, 0);
    EXPECT_EQ(swatch.b, 0);
    EXPECT_EQ(backDuring, 16);
    EXPECT_EQ(itemsShown, custom);
    // Just the first of the six may differ from what was set; the other five must come through the
    // pick unchanged.
    std::vector<Rgb> picked = custom;
    picked[0] = Rgb{65535, 0, 0}; // the picker's 255, 0, 0
    EXPECT_EQ(itemsAfterPick, picked);
    EXPECT_EQ(w->backColorIndex, back);
    EXPECT_EQ(w->waveColorIndex, wave);
    // The colour itself stays red even though the document went back to its old index.
    EXPECT_EQ(waveColor[16].red, 65535);
    EXPECT_EQ(waveColor[16].green, 0);
    ReadBack();
    // The first user colour in the preferences is colour 16 of the table.
    EXPECT_EQ(ThePreferences().gUserColors[0].red, 65535);
    EXPECT_EQ(ThePreferences().gUserColors[0].green, 0);
    EXPECT_EQ(ThePreferences().gUserColors[0].blue, 0);
    EXPECT_EQ(ThePreferences().lastBackColor, 0);
}

// Uses the fixture without a document. The script goes from the hub's button straight to Save &
// Close: no Colors dialog may appear in between, and the hub must still be usable after the
// message.
TEST_F(PrefsDialogsTest, TheColourDialogNeedsADocument)
{
    RunFromMenu({Hub(3), SaveAndClose()});
    const auto titles = AlertTitles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0],
              "Zeph™ cannot configure this dialog without an audio document open.  Please open an audio "
              "document and try again.");
}

// Contrasts a setting that is taken over at once with one that needs a restart. The single message
// expected belongs to the second.
TEST_F(PrefsDialogsTest, AppearanceKeepsTheMetersChoiceAndAFloatingWindowChangeWaitsForTheNextLaunch)
{
    ThePreferences().gAppMetersPref = 0;
    ThePreferences().gFloatTransportPref = 0;
    int16_t metersShown = -1;
    RunFromMenu({Hub(16),
                 {"Appearance",
                  [&](DialogRef d)
                  {
                      metersShown = Value(d, 6);
                      test::Click(ItemCentre(d, 6));
                      return true;
                  }},
                 {"Appearance",
                  [&](DialogRef d)
                  {
                      // The preference is read while the dialog is still open: the click on the
                      // check box has set it before OK.
                      if (ThePreferences().gAppMetersPref != 1)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 Hub(14),
                 Click("Floaters", 4),
                 {"Floaters",
                  [&](DialogRef d)
                  {
                      if (Value(d, 4) != 1)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(metersShown, 0);
    const auto titles = AlertTitles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Changes will not occur until the next time you launch Zeph™.");
    ReadBack();
    EXPECT_EQ(ThePreferences().gAppMetersPref, 1);
    EXPECT_EQ(ThePreferences().gFloatTransportPref, 1);
}

// Opens the dialog three times, for dragging, for Mirror (item 7) and for Reset (item 8). Each run
// ends with OK and starts from the shape the one before it stored.
TEST_F(PrefsDialogsTest, EnvelopePointsDragWithinTheirNeighboursMirrorAndReset)
{
    NewEnvelope(&ThePreferences().fadeOutEnvelope);
    for (auto [position, level] : {std::pair{0.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.0f}})
        NewSegment(&ThePreferences().fadeOutEnvelope, position, level);
    // Pixels as in the fade-in test: h = 50 + 392 x position, v = 250 - 232 x level.
    auto local = [](DialogRef d, int h, int v)
    {
        Rect content;
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        return Point{int16_t(content.top + v), int16_t(content.left + h)};
    };
    std::vector<EnvelopeSegment> afterDrags, afterMirror;
    RunFromMenu({Hub(8),
                 {"Fade Out Envelope",
                  [&](DialogRef d)
                  {
                      // Pressed at (50, 18), the pixel of (0, 1). The drop at h = 150 would be
                      // position 0.26, but an end point moves up and down only; v = 134 is level
                      // 0.5.
                      test::Drag(local(d, 50, 18), local(d, 150, 134));   // the first point: level 0.5 only
                      // 50 + 392 x 0.25 = 148 is where the second point sits, and (400 - 50) / 392
                      // = 0.89 is where it is pulled. The third point, at 0.5, is in the way.
                      test::Drag(local(d, 148, 134), local(d, 400, 134)); // 0.25 towards 0.89: stops at 0.5
                      return true;
                  }},
                 {"Fade Out Envelope",
                  [&](DialogRef d)
                  {
                      if (TheProcessing().envDialog.lastSegment != 1)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 {"Preferences",
                  [&](DialogRef d)
                  {
                      // Copied once the hub is in front again, when OK has stored the shape, and
                      // before the next visit changes it.
                      afterDrags = ThePreferences().fadeOutEnvelope.points;
                      test::Click(ItemCentre(d, 8));
                      return true;
                  }},
                 Click("Fade Out Envelope", 7),
                 Click("Fade Out Envelope", 1),
                 {"Preferences",
                  [&](DialogRef d)
                  {
                      afterMirror = ThePreferences().fadeOutEnvelope.points;
                      test::Click(ItemCentre(d, 8));
                      return true;
                  }},
                 Click("Fade Out Envelope", 8),
                 Click("Fade Out Envelope", 1),
                 SaveAndClose()});
    // Turns the points into plain pairs, which vectors can compare. Exact comparison is fine here,
    // because 0, 0.5 and 1 have exact floating-point values.
    auto pairs = [](const std::vector<EnvelopeSegment>& points)
    {
        std::vector<std::pair<float, float>> out;
        for (const EnvelopeSegment& s : points)
            out.emplace_back(s.position, s.level);
        return out;
    };
    // The first point kept its position; the second stopped at its neighbour's.
    EXPECT_EQ(pairs(afterDrags),
              (std::vector<std::pair<float, float>>{{0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.0f}}));
    // Mirrored, each position p becomes 1 - p
    // and equal positions keep their order: (0, 0), (0.5, 0.5), (0.5, 0.5), (1, 0.5).
    EXPECT_EQ(pairs(afterMirror),
              (std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}}));
    // Reset gives the fade-out shape.
    EXPECT_EQ(pairs(ThePreferences().fadeOutEnvelope.points),
              (std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {1.0f, 0.0f}}));
    ReadBack();
    EXPECT_EQ(pairs(ThePreferences().fadeOutEnvelope.points),
              (std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {1.0f, 0.0f}}));
}

// Starts from the document's toolbar instead of the hub, so the script has no hub steps and ends
// with the dialog.
TEST_F(ColorDialogTest, OptionClickOnTheBlendingButtonOpensTheBlendingSettingsWithoutSwitching)
{
    gBlendInMilliseconds = 40;
    // The button's plain click switches blending; this is kept to show that the Option-click did
    // not.
    const uint8_t blending = w->blending;
    std::string shown;
    const size_t ran =
        PlayModal({{"Blending",
                    [&](DialogRef d)
                    {
                        shown = FieldText(d, 6);
                        test::Click(ItemCentre(d, 2));
                        return true;
                    }}},
                  [&]
                  {
                      // Option held, as the event loop sees it
                      test::MouseUp(Point{int16_t(5), int16_t(5)}, optionKey);
                      // Lets the event be handled before the toolbar's callback is called; the
                      // callback takes no modifiers as an argument, so they have to be known by
                      // then.
                      test::RunUntilIdle(0.5);
                      // The callback is called directly with the button's four-character code, so
                      // no position on the toolbar has to be worked out.
                      myAudioDocTBCB(platform::FourCC("BLEN"), long(w->window), w->docToolbar, 0);
                  });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(shown, "40");
    EXPECT_EQ(w->blending, blending);
}

// An Option-click on the pencil asks how much it smooths: OK keeps the typed amount, Cancel the old one.
TEST_F(ColorDialogTest, OptionClickOnThePencilSetsItsSmoothing)
{
    // Put back at the end, as the cases below overwrite it.
    const int16_t kept = ThePreferences().gDrawSmoothingAmount;
    // The cases run in order and build on each other: OK turns 0 into 40, and Cancel after typing
    // 90 must leave that 40, not the 0 from the start.
    struct Case
    {
        DialogItemIndex button;
        const char* typed;
        int16_t amount;
    } cases[] = {{1, "40", 40}, {2, "90", 40}};
    ThePreferences().gDrawSmoothingAmount = 0;
    for (const Case& c : cases)
    {
        const size_t ran =
            PlayModal({{"Drawing Tool Smoothing",
                        [&](DialogRef d)
                        {
                            RetypeField(d, 5, c.typed);
                            test::Click(ItemCentre(d, c.button));
                            return true;
                        }}},
                      [&]
                      {
                          test::MouseUp(Point{int16_t(5), int16_t(5)}, optionKey);
                          test::RunUntilIdle(0.5);
                          myAudioDocTBCB(platform::FourCC("PNCL"), long(w->window), w->docToolbar, 0);
                      });
        EXPECT_EQ(ran, 1u);
        EXPECT_EQ(ThePreferences().gDrawSmoothingAmount, c.amount) << c.typed;
    }
    ThePreferences().gDrawSmoothingAmount = kept;
}

// Covers the Colors dialog's two settings that belong to the preferences and not to the document's
// five colour indexes.
TEST_F(ColorDialogTest, ATypedShadeAmountAndTheShadingSwitchAreKept)
{
    // Both start at values other than the ones entered, 60 against 30 and on against off.
    ThePreferences().gShadeAmount = 60;
    ThePreferences().gUseShadows = 1;
    int16_t shadowsShown = -1;
    RunFromMenu({Hub(3),
                 {"Colors",
                  [&](DialogRef d)
                  {
                      shadowsShown = Value(d, 7);
                      RetypeField(d, 5, "30");
                      test::Click(ItemCentre(d, 7));
                      return true;
                  }},
                 {"Colors",
                  [&](DialogRef d)
                  {
                      // As with the theme, the changes are in force before OK, here in the
                      // preferences themselves.
                      if (ThePreferences().gUseShadows != 0 || ThePreferences().gShadeAmount != 30)
                          return false;
                      test::Click(ItemCentre(d, 1));
                      return true;
                  }},
                 SaveAndClose()});
    EXPECT_EQ(shadowsShown, 1);
    ReadBack();
    EXPECT_EQ(ThePreferences().gShadeAmount, 30);
    EXPECT_EQ(ThePreferences().gUseShadows, 0);
}

} // namespace
