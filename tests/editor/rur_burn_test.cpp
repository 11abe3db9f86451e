// Burning an audio CD to the disc image recorder: a three-event playlist (gaps, an index point, ISRCs,
// the catalogue number, CD-Text, flags) read back with cdrdao and libcdio's cd-info and its audio
// against the playlist's own bounce; document burns of every sample depth against the test signal
// (8-bit widened, 24-bit cut to its upper 16 bits, mono doubled, a 2-second silent pregap); the
// refusals; the options dialog's speed list and its failure to open.

#include "editor/common/rur_newtoolbar.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_burn.h"
#include "editor/dialogs/rur_burnopts.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/driver/rur_devices.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/processing/aps_bounce.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_win_open.h"
#include "modal_script.h"
#include "platform/discrecording/DRSimulated.h"
#include "platform/files/resources.h"
#include "playlist_fixture.h"
#include "vst_half_effect.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace
{

std::string gFolder;
int gFoldersAsked = 0;
Boolean ChooseFolder(std::string* folder)
{
    ++gFoldersAsked;
    *folder = gFolder;
    return true;
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

void SetPString(unsigned char* slot, const char* text)
{
    slot[0] = uint8_t(std::strlen(text));
    std::memcpy(slot + 1, text, slot[0]);
}

// The image's samples, 16-bit little-endian stereo, as left and right pairs.
std::vector<int16_t> BinSamples(const std::string& path)
{
    const std::string bytes = ScratchFolder::ReadPath(path);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return out;
}

} // namespace

class BurnTest : public PlaylistTest
{
protected:
    void SetUp() override
    {
        PlaylistTest::SetUp();
        platform::discrecording::SetDriveScanEnabled(false);
        gFolder = PathOf("image");
        fs::create_directory(gFolder);
        RUR_SetBurnFolderChooser(ChooseFolder);
        // The image recorder is the only writer: index 0.
        ThePreferences().gBurnPrefs = BurnPrefs{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
        TheDialogs().burnOptions.gBurnTextBoxesSet = 0;
        gPlaylistIsFront = 0;
    }
    void TearDown() override
    {
        RUR_SetBurnFolderChooser(nullptr);
        platform::discrecording::RemoveSimulatedDevices();
        platform::discrecording::SetDriveScanEnabled(true);
        gPlaylistIsFront = 0;
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        for (int16_t i = int16_t(numRURWin - 1); i >= 0; --i)
            if (std::find(mWindows.begin(), mWindows.end(), gafmWin[i].window) == mWindows.end())
                RUR_WinKill(i, 1, 1, 1);
        PlaylistTest::TearDown();
    }

    // Runs the burn command (File > Burn Audio CD..., or what is given) with the options dialog answered
    // by its Burn button.
    void BurnWithOK(const std::function<void()>& command = DoBurnAudioCD)
    {
        const size_t ran = PlayModal("Burn Audio CD",
                                     {[](DialogRef d)
                                      {
                                          platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                          return true;
                                      }},
                                     command);
        EXPECT_EQ(ran, 1u);
    }

    std::vector<std::string> ImageFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(gFolder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    bool Alerted(const std::string& text) const
    {
        return std::any_of(mAlerts.begin(), mAlerts.end(),
                           [&text](const platform::alert::AlertRecord& a) {
                               return a.title.find(text) != std::string::npos ||
                                      a.text.find(text) != std::string::npos;
                           });
    }
};

TEST_F(BurnTest, ThreeEventPlaylistBurnsToTheImageAndReadsBack)
{
    // Three documents, one event each of 5 seconds (220500 frames, 375 blocks); gaps of 2 seconds before
    // event 2 and 1 second before event 3, each the event's pause.
    constexpr int32_t kLen = 220500;
    RURWin* docs[3] = {Doc(300000), Doc(300000), Doc(300000)};
    PlaylistRecord* p = NewPlaylist(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add(p, docs[i], Region(docs[i], 1000, 1000 + kLen, ("t" + std::to_string(i)).c_str())), 1);
    // A plain marker 2 seconds into event 1's source range: an index point 150 blocks into track 1.
    ASSERT_GE(RUR_NewMarker(docs[0], 1000 + 88200, "index", false, true), 0);
    const double starts[3] = {0, kLen + 88200, 2.0 * kLen + 88200 + 44100};
    const double pauses[3] = {0, -88200, -44100};
    for (int16_t i = 0; i < 3; ++i)
    {
        SDDoor* d = SD_GetDoor(p->timeline, i);
        d->start = starts[i];
        d->end = starts[i] + kLen;
        d->pauseOffset = pauses[i];
        d->trackOffset = 0;
        APS_GetEvent(p, i)->start = starts[i] / 44100.0;
        APS_GetEvent(p, i)->end = (starts[i] + kLen) / 44100.0;
    }
    const char* isrcs[3] = {"USABC0712345", "USABC0712346", "USABC0712347"};
    const char* titles[3] = {"One", "Two", "Hidden"};
    for (int16_t i = 0; i < 3; ++i)
    {
        PlaylistEvent* e = APS_GetEvent(p, i);
        ASSERT_NE(e->trackCDText, nullptr);
        SetPString(e->trackCDText->code, isrcs[i]);
        SetPString(e->trackCDText->title, titles[i]);
        e->cdTextEnabled = i < 2; // track 3's text stays off the disc; its ISRC does not
        e->emphasis = i == 0;
        e->copyProtect = i == 1;
    }
    SetPString(p->discCDText->title, "Album");
    SetPString(p->discCDText->performer, "Band");
    SetPString(p->discCDText->code, "0123456789012");
    gPlaylistIsFront = 1;
    ThePreferences().gBurnPrefs.indexPoints = ThePreferences().gBurnPrefs.cdText =
        ThePreferences().gBurnPrefs.isrc = ThePreferences().gBurnPrefs.verify = 1;

    // The playlist toolbar's burn item.
    BurnWithOK([p] { myPlaylistTBCB(OSType(0x4255524E) /* BURN */, long(p), nullptr, kKTBOn); });
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());
    EXPECT_TRUE(Alerted("Your Audio CD is finished!"));
    // No event was selected: all were burned, and stay selected.
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_TRUE(APS_EventIsSelected(p, i));
    // The hidden document the burn bounced into is closed again.
    EXPECT_EQ(numRURWin, 3);

    // The image's audio is the playlist's bounce from the first event's pause to the last door's end:
    // 2 x 220500 + 88200 + 44100 + 220500 frames, the tracks back to back.
    ASSERT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 44100, false, true), 0);
    RURWin* bounce = &gafmWin[numRURWin - 1];
    const int32_t total = 3 * kLen + 88200 + 44100;
    ASSERT_EQ(bounce->editList->length, total);
    const std::vector<int32_t> expected = Samples(bounce, 0, total);
    const std::vector<int16_t> bin = BinSamples(gFolder + "/Untitled Playlist.bin");
    ASSERT_EQ(bin.size(), expected.size());
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), expected.begin()));

    // cdrdao's reading of the TOC file. Track 1: 375 blocks from 0, its index point at block 150;
    // track 2: pregap 150 blocks from 375, start 525, end 900; track 3: pregap 75, start 975, end 1350.
    const std::string toc = Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist.toc'");
    for (const char* line : {"CATALOG NUMBER: 0123456789012", "ISRC US ABC 07 12345", "ISRC US ABC 07 12346",
                             "ISRC US ABC 07 12347", "INDEX  2 00:02:00(   150)", "END    00:05:00(   375)",
                             "PREGAP 00:02:00(   150)", "START  00:07:00(   525)", "END    00:12:00(   900)",
                             "PREGAP 00:01:00(    75)", "START  00:13:00(   975)", "END    00:18:00(  1350)"})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
    // libcdio's reading of the CUE sheet: disc addresses 150 blocks on, copying permitted except on
    // track 2, pre-emphasis on track 1, and CD-Text for the disc and the two tracks that have it on.
    const std::string info = Shell(
        "cd '" + gFolder + "' && cd-info --no-device-info --no-cddb --cue-file 'Untitled Playlist.cue'");
    for (const char* line :
         {"  1: 00:02:00  000000 audio  false  yes   2        yes",
          "  2: 00:09:00  000525 audio  false  no    2        no",
          "  3: 00:15:00  000975 audio  false  yes   2        no", "170: 00:20:00  001350 leadout",
          "Media Catalog Number (MCN): 0123456789012", "CD-TEXT for Disc:\n\tTITLE: Album\n\tPERFORMER: Band",
          "CD-TEXT for Track  1:\n\tTITLE: One", "CD-TEXT for Track  2:\n\tTITLE: Two"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_EQ(info.find("Hidden"), std::string::npos);
}

// A playlist whose second track's 2-second pause begins 300 frames before the end of the first
// event, which ends inside a block: event 1 is 220800 frames (375 blocks and 300 frames) from 0, event
// 2 (220500 frames) starts at 220800 + 88200 - 300 = 308700 (block 525), its pause at 220500. The pause
// gives way to the first event's audio: track 1 ends with the block of its last frame, 376 (not at
// 375, its last 300 frames in track 2's pause), track 2's pregap is 149 blocks and its start stays
// at 525; the image is still the bounce, sample for sample.
TEST_F(BurnTest, ANextTracksPauseNeverTakesTheEndOfTheTrackBeforeIt)
{
    constexpr int32_t kFirst = 220800, kSecond = 220500;
    RURWin* doc = Doc(700000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFirst, "first")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, 300000, 300000 + kSecond, "second")), 1);
    const double starts[2] = {0, kFirst + 88200 - 300}, lengths[2] = {kFirst, kSecond};
    const double pauses[2] = {0, -88200};
    for (int16_t i = 0; i < 2; ++i)
    {
        SDDoor* d = SD_GetDoor(p->timeline, i);
        d->start = starts[i];
        d->end = starts[i] + lengths[i];
        d->pauseOffset = pauses[i];
        d->trackOffset = 0;
        APS_GetEvent(p, i)->start = starts[i] / 44100.0;
        APS_GetEvent(p, i)->end = (starts[i] + lengths[i]) / 44100.0;
    }
    gPlaylistIsFront = 1;
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());
    const std::string toc = Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist.toc'");
    for (const char* line : {"END    00:05:01(   376)", "PREGAP 00:01:74(   149)", "START  00:07:00(   525)"})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
}

// An audio-CD playlist of two regions that end inside a block (588 frames): 0 to 4.5 s of one document
// (198450 frames, 337.5 blocks) and 15.5 to 20 s of another, which ends at that document's end. Every
// frame of both is on the image, each followed by silence only to its block's end: after the 2-second
// pause (88200 frames), track 1 is 338 blocks (the region's 198450 frames, then 294 silent) and so is
// track 2, the last one.
TEST_F(BurnTest, RegionsEndingInsideABlockAreBurnedWholeWithSilenceToTheBlocksEnd)
{
    constexpr int32_t kRegion = 198450, kTrack = 338 * 588, kPause = 88200;
    RURWin* a = Doc(441000);
    RURWin* b = Doc(882000);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, a, Region(a, 0, kRegion, "a")), 1);
    ASSERT_EQ(Add(p, b, Region(b, 882000 - kRegion, 882000, "b")), 1);
    APS_UpdateProgramDuration(p); // as after every change: the first event's 2-second pause
    gPlaylistIsFront = 1;
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());
    const std::vector<int16_t> bin = BinSamples(gFolder + "/Untitled Playlist.bin");
    ASSERT_EQ(bin.size(), size_t(kPause + 2 * kTrack) * 2);
    // Frame f of the image, channel c, against frame `from` of the test signal onwards; 0 for silence.
    const auto check = [&bin](int32_t at, int32_t frames, int32_t from)
    {
        for (int32_t f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const int32_t want = from < 0 ? 0 : Value(from + f, c, 16);
                if (bin[size_t(at + f) * 2 + size_t(c)] != want)
                    return testing::AssertionFailure() << "image frame " << at + f << " channel " << c;
            }
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(check(0, kPause, -1));
    EXPECT_TRUE(check(kPause, kRegion, 0));
    EXPECT_TRUE(check(kPause + kRegion, kTrack - kRegion, -1));
    EXPECT_TRUE(check(kPause + kTrack, kRegion, 882000 - kRegion));
    EXPECT_TRUE(check(kPause + kTrack + kRegion, kTrack - kRegion, -1));
    // cdrdao: track 1 starts at 150 and ends at 488, track 2 ends at 826.
    const std::string toc = Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist.toc'");
    for (const char* line : {"START  00:02:00(   150)", "END    00:06:38(   488)", "END    00:11:01(   826)"})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
}

// A playlist of four events of 1, 5, 2 and 3 seconds (75, 375, 150 and 225 blocks): tracks 1, 3 and 4
// are shorter than 4 seconds. The burn is refused with one message that names all three, before the
// image's folder is asked for.
TEST_F(BurnTest, ShortTracksAreAllNamedBeforeTheFolderIsAskedFor)
{
    RURWin* doc = Doc(600000);
    PlaylistRecord* p = NewPlaylist(true);
    int32_t at = 0;
    const std::pair<int32_t, const char*> events[] = {{44100, "a"}, {220500, "b"}, {88200, "c"}, {132300, "d"}};
    for (const auto& [length, name] : events)
    {
        ASSERT_EQ(Add(p, doc, Region(doc, at, at + length, name)), 1);
        at += length;
    }
    APS_UpdateProgramDuration(p);
    gPlaylistIsFront = 1;
    gFoldersAsked = 0;
    BurnWithOK();
    EXPECT_EQ(gFoldersAsked, 0);
    EXPECT_TRUE(ImageFiles().empty());
    EXPECT_TRUE(Alerted("Audio CD tracks must last at least 4 seconds, but track 1 (\"a\") lasts 1.00 seconds, "
                        "track 3 (\"c\") lasts 2.00 seconds and track 4 (\"d\") lasts 3.00 seconds.  Please make "
                        "them longer, or join them to their neighbours, before burning."))
        << testing::PrintToString(AlertTitles());
}

// The options dialog's "Write CD-Text" and "Write ISRCs" follow what the playlist being burned holds,
// whatever the stored options say: ticked for what it holds (the disc's title; an event's ISRC), not
// ticked for what it does not hold.
TEST_F(BurnTest, CDTextAndISRCBoxesFollowWhatThePlaylistHolds)
{
    constexpr int32_t kFive = 5 * 44100;
    RURWin* doc = Doc(2 * kFive);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, kFive, 2 * kFive, "b")), 1);
    APS_UpdateProgramDuration(p);
    gPlaylistIsFront = 1;
    struct Case
    {
        const char* title;     // the disc's CD-Text title, or ""
        const char* isrc;      // event 2's code, or ""
        uint8_t stored;        // both options as stored
        short cdText, isrcBox; // the boxes as the dialog shows them
    } const cases[] = {{"", "", 0, 0, 0},
                       {"", "", 1, 0, 0},
                       {"Album", "USABC0712346", 0, 1, 1},
                       {"Album", "", 1, 1, 0},
                       {"", "USABC0712346", 1, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.title << "\" \"" << c.isrc << "\" " << int(c.stored));
        SetPString(p->discCDText->title, c.title);
        RUR_SetCDTextCode(APS_GetEvent(p, 1)->trackCDText, c.isrc); // the slot cleared past the code
        ThePreferences().gBurnPrefs.cdText = ThePreferences().gBurnPrefs.isrc = c.stored;
        short cdText = -1, isrc = -1;
        const size_t ran = PlayModal("Burn Audio CD",
                                     {[&](DialogRef d)
                                      {
                                          ControlRef box = nullptr;
                                          GetDialogItemAsControl(d, 15, &box);
                                          cdText = box ? GetControlValue(box) : -1;
                                          GetDialogItemAsControl(d, 16, &box);
                                          isrc = box ? GetControlValue(box) : -1;
                                          platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                          return true;
                                      }},
                                     DoBurnAudioCD);
        EXPECT_EQ(ran, 1u);
        EXPECT_EQ(cdText, c.cdText);
        EXPECT_EQ(isrc, c.isrcBox);
    }
}

// A text box the person sets keeps that choice at the next opening: "Write CD-Text" unticked and kept
// by the Burn button stays unticked for a playlist that holds CD-Text, while "Write ISRCs", never
// touched, still follows the playlist. A click undone by Cancel keeps nothing.
TEST_F(BurnTest, ATextBoxThePersonSetKeepsTheirChoice)
{
    constexpr int32_t kFive = 5 * 44100;
    RURWin* doc = Doc(2 * kFive);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, kFive, 2 * kFive, "b")), 1);
    APS_UpdateProgramDuration(p);
    SetPString(p->discCDText->title, "Album");
    RUR_SetCDTextCode(APS_GetEvent(p, 1)->trackCDText, "USABC0712346");
    // Opens the dialog over the playlist, reads the two boxes, clicks these items in turn.
    auto open = [&](std::vector<DialogItemIndex> clicks)
    {
        gPlaylistIsFront = 1;
        std::pair<short, short> boxes{-1, -1};
        const size_t ran = PlayModal("Burn Audio CD",
                                     {[&](DialogRef d)
                                      {
                                          ControlRef box = nullptr;
                                          GetDialogItemAsControl(d, 15, &box);
                                          boxes.first = box ? GetControlValue(box) : -1;
                                          GetDialogItemAsControl(d, 16, &box);
                                          boxes.second = box ? GetControlValue(box) : -1;
                                          for (DialogItemIndex item : clicks)
                                              platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, item)));
                                          return true;
                                      }},
                                     DoBurnAudioCD);
        EXPECT_EQ(ran, 1u);
        return boxes;
    };
    EXPECT_EQ(open({15, 2}), std::make_pair(short(1), short(1))); // CD-Text unticked, then Cancel
    EXPECT_EQ(open({15, 1}), std::make_pair(short(1), short(1))); // unticked, then Burn
    EXPECT_EQ(ThePreferences().gBurnPrefs.cdText, 0);
    EXPECT_EQ(open({2}), std::make_pair(short(0), short(1)));
}

// While the burn's last note ("Your Audio CD is finished!", asking about another copy) is up, the
// playlist's burn button starts no second burn: one Burn Audio CD dialog, one image.
TEST_F(BurnTest, TheBurnButtonStartsNoSecondBurnWhileTheFirstAsks)
{
    constexpr int32_t kFive = 5 * 44100;
    RURWin* doc = Doc(kFive);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
    APS_UpdateProgramDuration(p);
    gPlaylistIsFront = 1;
    bool pressed = false;
    platform::alert::SetAlertRunner(
        [&](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            if (r.title == "Your Audio CD is finished!" && !pressed)
            {
                pressed = true;
                myPlaylistTBCB(OSType(0x4255524E) /* BURN */, long(p), nullptr, kKTBOn);
            }
            return r.defaultItem;
        });
    // The script's timer can fire again while the dialog is still taking the first step's click: a
    // step acts only once the input before it has been taken, so that only a second dialog runs the
    // second step.
    auto burn = [](DialogRef d)
    {
        EventRecord pending;
        if (Button() || EventAvail(mDownMask | mUpMask, &pending))
            return false;
        platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 1)));
        return true;
    };
    const size_t ran =
        PlayModal("Burn Audio CD", {burn, burn},
                  [p] { myPlaylistTBCB(OSType(0x4255524E) /* BURN */, long(p), nullptr, kKTBOn); });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ran, 1u) << "a second Burn Audio CD dialog opened";
    long finished = std::count_if(mAlerts.begin(), mAlerts.end(),
                                  [](const platform::alert::AlertRecord& a)
                                  { return a.title == "Your Audio CD is finished!"; });
    EXPECT_EQ(finished, 1);
}

// A playlist burned from its window's burn button, the finished note answered with its default "No"
// (no other copy): the playlist window is in front again, with its front flag set, and the keys and
// menus go to it. The burn made its bounce the current document and closed it, which brought the
// event's document (shown behind the playlist) forward.
TEST_F(BurnTest, AFinishedPlaylistBurnLeavesThePlaylistWindowInFront)
{
    constexpr int32_t kFive = 5 * 44100;
    RURWin* doc = Doc(kFive);
    ShowWindow(doc->window);
    ASSERT_TRUE(InstallPlaylistUpcalls(mWindowed)); // the playlist in its window, as the New menu makes it
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_NE(p->window, nullptr);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
    APS_UpdateProgramDuration(p);
    ASSERT_EQ(FrontNonFloatingWindow(), p->window);
    ASSERT_EQ(gPlaylistIsFront, 1);
    BurnWithOK([p] { myPlaylistTBCB(OSType(0x4255524E) /* BURN */, long(p), nullptr, kKTBOn); });
    ASSERT_TRUE(Alerted("Your Audio CD is finished!")) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(numRURWin, 1) << "the burn's bounce is closed";
    EXPECT_EQ(FrontNonFloatingWindow(), p->window) << "the document came in front of the playlist";
    EXPECT_EQ(gPlaylistIsFront, 1);
}

// Two 5-second events of a 48 kHz document on an audio-CD playlist (48 kHz, its first event's rate),
// the second a second after the first: the burn's bounce converts them to the disc's 44.1 kHz. The
// 2-second pregap of track 1 (image frames 0 to 88200) and the 1-second pause before track 2 (frames
// 88200 + 220500 = 308700 to 352800) hold digital silence, with nothing of the events in them (the
// rate converter's filter reaches a few dozen frames either side of an event's sudden start and end);
// the events' frames around them hold their audio. So does the playlist's bounce to a 44.1 kHz
// document.
TEST_F(BurnTest, PausesOfAPlaylistConvertedToTheDiscsRateAreDigitalSilence)
{
    constexpr int32_t kFive = 5 * 48000, kGap = 48000;
    RURWin* doc = Doc(2 * kFive, 16, 48000.0);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, kFive, 2 * kFive, "b")), 1);
    ASSERT_EQ(p->rate, 48000.0f);
    APS_UpdateProgramDuration(p);
    ASSERT_EQ(Door(p, 0).start, 96000); // 2 s at 48 kHz
    // The second event a second later, that second its pause.
    SDDoor* d = SD_GetDoor(p->timeline, 1);
    ASSERT_EQ(d->start, 96000 + kFive);
    d->start += kGap;
    d->end += kGap;
    d->pauseOffset = -kGap;
    APS_GetEvent(p, 1)->start = d->start / 48000.0;
    APS_GetEvent(p, 1)->end = d->end / 48000.0;
    gPlaylistIsFront = 1;
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());
    constexpr int32_t kPregap = 88200, kTrack = 220500, kPause = 44100;
    // The frames of [from, to) that are not silent, and whether the frames just inside the events
    // around them sound.
    const auto loud = [](const auto& samples, int32_t from, int32_t to)
    {
        int32_t n = 0;
        for (int32_t f = from; f < to; ++f)
            n += samples[size_t(f) * 2] != 0 || samples[size_t(f) * 2 + 1] != 0;
        return n;
    };
    const std::vector<int16_t> bin = BinSamples(gFolder + "/Untitled Playlist.bin");
    ASSERT_GE(bin.size(), size_t(kPregap + 2 * kTrack + kPause) * 2);
    EXPECT_EQ(loud(bin, 0, kPregap), 0) << "the pregap of track 1 on the image";
    EXPECT_EQ(loud(bin, kPregap + kTrack, kPregap + kTrack + kPause), 0) << "the pause before track 2";
    EXPECT_GT(loud(bin, kPregap, kPregap + 100), 90);
    EXPECT_GT(loud(bin, kPregap + kTrack - 100, kPregap + kTrack), 90);
    EXPECT_GT(loud(bin, kPregap + kTrack + kPause, kPregap + kTrack + kPause + 100), 90);

    ASSERT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 44100, false, true),
              0);
    RURWin* bounce = &gafmWin[numRURWin - 1];
    ASSERT_EQ(bounce->rate, 44100.0);
    const std::vector<int32_t> bounced = Samples(bounce, 0, bounce->editList->length);
    ASSERT_GE(bounced.size(), size_t(kPregap + 2 * kTrack + kPause) * 2);
    EXPECT_EQ(loud(bounced, 0, kPregap), 0) << "the bounce's first 2 seconds";
    EXPECT_EQ(loud(bounced, kPregap + kTrack, kPregap + kTrack + kPause), 0) << "the bounce's pause";
    EXPECT_GT(loud(bounced, kPregap, kPregap + 100), 90);
}

// CD-Text typed for a track in the dialog its ISRC cell opens (title, performer, composer and the ISRC)
// reaches the disc: OK turns the track's CD-Text flag on, and the TOC file (read by cdrdao) and the CUE
// sheet carry the three texts for that track; the other track, whose texts are empty, carries none in
// the CUE sheet.
TEST_F(BurnTest, CDTextTypedFromTheISRCCellIsBurned)
{
    constexpr int32_t kFive = 5 * 44100;
    RURWin* doc = Doc(2 * kFive);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, kFive, 2 * kFive, "b")), 1);
    APS_UpdateProgramDuration(p);
    const size_t ran = PlayModal("CD-Text for Track 2",
                                 {[](DialogRef d)
                                  {
                                      RetypeField(d, 12, "Finale");
                                      RetypeField(d, 13, "Ana Ruiz");
                                      RetypeField(d, 15, "Jo Bloggs");
                                      RetypeField(d, 19, "GB-XYZ-26-00002");
                                      return true;
                                  },
                                  [](DialogRef d)
                                  {
                                      if (FieldText(d, 19) != "GB-XYZ-26-00002" && !ModalLastTry())
                                          return false;
                                      platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [p] {
                                     APS_HandleDatabrowserDoubleClick(p, p->eventList, DataBrowserItemID(2),
                                                                      platform::FourCC("isrc"));
                                 });
    FlushEvents(everyEvent, 0);
    ASSERT_EQ(ran, 2u);
    EXPECT_EQ(APS_GetEvent(p, 1)->cdTextEnabled, 1) << "the typed texts turn the track's CD-Text on";
    EXPECT_EQ(APS_GetEvent(p, 0)->cdTextEnabled, 0);

    gPlaylistIsFront = 1;
    ThePreferences().gBurnPrefs.cdText = ThePreferences().gBurnPrefs.isrc = 1;
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());
    // cdrdao reads the TOC file whole (its listing reaches track 2, with the ISRC); the file's CD-Text
    // block for track 2 holds the three texts.
    const std::string shown = Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist.toc'");
    EXPECT_NE(shown.find("ISRC GB XYZ 26 00002"), std::string::npos) << shown;
    std::ifstream tocFile(gFolder + "/Untitled Playlist.toc");
    const std::string toc((std::istreambuf_iterator<char>(tocFile)), {});
    const size_t tocTrack2 = toc.find("// Track 2");
    ASSERT_NE(tocTrack2, std::string::npos) << toc;
    for (const char* line : {"TITLE \"Finale\"", "PERFORMER \"Ana Ruiz\"", "COMPOSER \"Jo Bloggs\""})
        EXPECT_NE(toc.find(line, tocTrack2), std::string::npos) << line << "\n" << toc;
    // libcdio's reading of the CUE sheet gives track 2 its title and performer.
    const std::string info = Shell(
        "cd '" + gFolder + "' && cd-info --no-device-info --no-cddb --cue-file 'Untitled Playlist.cue'");
    EXPECT_NE(info.find("CD-TEXT for Track  2:\n\tTITLE: Finale\n\tPERFORMER: Ana Ruiz"), std::string::npos)
        << info;
    std::ifstream in(gFolder + "/Untitled Playlist.cue");
    const std::string cue((std::istreambuf_iterator<char>(in)), {});
    // Track 2's entry holds its texts; track 1's holds none.
    const size_t track2 = cue.find("TRACK 02 AUDIO");
    ASSERT_NE(track2, std::string::npos) << cue;
    const std::string one = cue.substr(0, track2), two = cue.substr(track2);
    for (const char* line : {"TITLE \"Finale\"", "PERFORMER \"Ana Ruiz\"", "COMPOSER \"Jo Bloggs\""})
    {
        EXPECT_NE(two.find(line), std::string::npos) << line << "\n" << cue;
        EXPECT_EQ(one.find(line), std::string::npos) << line << "\n" << cue;
    }
}

// The image recorder's temporary image is noted in the journal of save temporaries while the burn
// runs (so that a killed burn's is removed at the next start); once the burn has given it its name the
// note goes, and the journal names nothing in the image's folder.
TEST_F(BurnTest, AFinishedBurnLeavesNoNoteOfItsTemporaryImage)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 200000, 44100));
    currRURWin = int16_t(doc - gafmWin);
    SetPString(doc->title, "Song.aif");
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Song.bin", "Song.cue", "Song.toc"}))
        << testing::PrintToString(AlertTitles());
    const std::string journal = RUR_SaveJournalPath();
    ASSERT_FALSE(journal.empty());
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);)
        EXPECT_EQ(line.find(gFolder), std::string::npos) << line;
    RUR_WinKill(int16_t(doc - gafmWin), 1, 1, 1);
}

// The image's files take the document's whole name, as its window shows it (less the extension), not
// the short catalog form that its title holds for a long name.
TEST_F(BurnTest, TheImageIsNamedAfterTheDocumentsWholeName)
{
    const std::string base = "\xC3\x89t\xC3\xA9 \xC3\xA0 Montr\xC3\xA9" "al \xE2\x80\x94 "
                             "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5 a long source name for the disc image";
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 200000, 44100));
    currRURWin = int16_t(doc - gafmWin);
    SetPString(doc->title, "\xC3\x89t\xC3\xA9 \xC3\xA0 Montr\xC3\xA9" "al#0000005E");
    RUR_SetDisplayName(doc, base + ".aiff");
    BurnWithOK();
    EXPECT_EQ(ImageFiles(), (std::vector<std::string>{base + ".bin", base + ".cue", base + ".toc"}))
        << testing::PrintToString(AlertTitles());
    RUR_WinKill(int16_t(doc - gafmWin), 1, 1, 1);
}

// A second burn into a folder that holds an image of the same name asks before it replaces it, with the
// question a save asks: "No" (the default) leaves the first image's files as they were, "Overwrite"
// writes the new image over them.
TEST_F(BurnTest, ASecondImageOfTheSameNameAsksBeforeReplacingTheFirst)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 200000, 44100));
    currRURWin = int16_t(doc - gafmWin);
    SetPString(doc->title, "Song.aif");
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Song.bin", "Song.cue", "Song.toc"}))
        << testing::PrintToString(AlertTitles());
    std::ofstream(gFolder + "/Song.cue", std::ios::binary) << "the first image";
    const auto cue = [] {
        std::ifstream in(gFolder + "/Song.cue", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string question = "Are you sure you want to overwrite Song.bin, Song.cue and Song.toc?  This "
                                 "operation will replace the files and cannot be undone.";

    mAlerts.clear();
    BurnWithOK();
    EXPECT_EQ(cue(), "the first image") << "No leaves the first image";
    EXPECT_TRUE(Alerted(question)) << testing::PrintToString(AlertTitles());
    EXPECT_FALSE(Alerted("Your Audio CD is finished!"));

    // Escape presses the question's cancel item: it must keep the image as No does.
    mAlerts.clear();
    platform::alert::SetAlertRunner(
        [this](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            return r.title.find("overwrite") != std::string::npos ? r.cancelItem : r.defaultItem;
        });
    BurnWithOK();
    EXPECT_EQ(cue(), "the first image") << "Escape leaves the first image";
    EXPECT_TRUE(Alerted(question)) << testing::PrintToString(AlertTitles());

    mAlerts.clear();
    platform::alert::SetAlertRunner(
        [this](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            return r.title.find("overwrite") != std::string::npos ? DialogItemIndex(2) : r.defaultItem;
        });
    BurnWithOK();
    EXPECT_TRUE(Alerted(question));
    EXPECT_TRUE(Alerted("Your Audio CD is finished!")) << testing::PrintToString(AlertTitles());
    EXPECT_NE(cue().find("FILE \"Song.bin\" BINARY"), std::string::npos) << cue();
    EXPECT_EQ(ImageFiles(), (std::vector<std::string>{"Song.bin", "Song.cue", "Song.toc"}));
    RUR_WinKill(int16_t(doc - gafmWin), 1, 1, 1);
}

TEST_F(BurnTest, DocumentBurnsOfEveryDepthAndTheRefusals)
{
    struct Case
    {
        const char* name;
        int16_t bits, channels;
        double rate;
        int32_t frames;
        int regions;         // regions of 600 frames from frame 0, `spacing` frames apart, as tracks
        const char* refusal; // the message, or null when the burn goes ahead
        int32_t spacing = 600;
    };
    const Case cases[] = {
        {"16-bit stereo", 16, 2, 44100, 200000, 0, nullptr},
        {"8-bit mono is widened and doubled", 8, 1, 44100, 180000, 0, nullptr},
        // 24-bit stereo takes 8 bytes a frame in memory: more than the read buffer holds in one request.
        {"24-bit stereo keeps its upper 16 bits", 24, 2, 44100, 700000, 0, nullptr},
        {"32-bit is refused", 32, 2, 44100, 50000, 0, "can only burn 16 and 24-bit audio"},
        {"48 kHz is refused", 16, 2, 48000, 50000, 0, "Audio CDs use a sampling rate of 44.1kHz"},
        {"100 regions are refused", 16, 2, 44100, 60000, 100, "at most 99 tracks"},
        // Two regions: the first, of 600 frames (0.0136 seconds), is a track shorter than 4 seconds.
        {"a track shorter than 4 seconds is named", 16, 2, 44100, 200000, 2,
         "Audio CD tracks must last at least 4 seconds, but track 1 (\"r0\") lasts 0.01 seconds."},
        // Two regions from one frame (a region made again over another): the first track is empty.
        {"an empty track is named", 16, 2, 44100, 200000, 2,
         "Audio CD tracks must last at least 4 seconds, but track 1 (\"r0\") lasts 0.00 seconds.", 0},
    };
    // Every burn is verified: the audio produced again compares equal to what the image holds.
    ThePreferences().gBurnPrefs.verify = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mAlerts.clear();
        RURWin* doc = MakeDocument(MakeSignal(c.bits, c.channels, c.frames, c.rate));
        for (int r = 0; r < c.regions; ++r)
            Region(doc, r * c.spacing, r * c.spacing + 600, ("r" + std::to_string(r)).c_str());
        currRURWin = int16_t(doc - gafmWin);
        SetPString(doc->title, "Song.aif");
        // The track count is known once the writer is chosen: that refusal comes after the dialog.
        if (c.refusal && c.regions == 0)
            DoBurnAudioCD();
        else
            BurnWithOK();
        if (c.refusal)
        {
            EXPECT_TRUE(Alerted(c.refusal)) << testing::PrintToString(AlertTitles());
            EXPECT_TRUE(ImageFiles().empty());
        }
        else
        {
            ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Song.bin", "Song.cue", "Song.toc"}))
                << testing::PrintToString(AlertTitles());
            // One track after 150 blocks (2 seconds) of silence, in whole blocks: the last block holds
            // the document's last frames, then silence.
            const int32_t blocks = (c.frames + 587) / 588;
            const std::vector<int16_t> bin = BinSamples(gFolder + "/Song.bin");
            ASSERT_EQ(bin.size(), size_t(150 + blocks) * 588 * 2);
            EXPECT_TRUE(
                std::all_of(bin.begin(), bin.begin() + 150 * 588 * 2, [](int16_t s) { return s == 0; }));
            int64_t wrong = 0;
            for (int32_t f = 0; f < blocks * 588; ++f)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int32_t v = f < c.frames ? Value(f, c.channels == 2 ? ch : 0, c.bits) : 0;
                    const int32_t want = c.bits == 8 ? v * 256 : c.bits == 24 ? v >> 8 : v;
                    wrong += bin[(size_t(150) * 588 + size_t(f)) * 2 + size_t(ch)] != want ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0);
        }
        for (const auto& e : fs::directory_iterator(gFolder))
            fs::remove(e.path());
        RUR_WinKill(int16_t(doc - gafmWin), 1, 1, 1);
    }
}

TEST_F(BurnTest, RegionsBecomeTracksWithIndexPointsAndSilentPregaps)
{
    // Regions at 88199 (taken as 88200; the audio before it is not burned) and 400000; the first
    // region's end marker at 150000 does not end its track, which runs to the second's start. A plain
    // marker 1176 frames (2 blocks) into the second becomes its index point; region markers do not.
    RURWin* doc = Doc(600000);
    currRURWin = int16_t(doc - gafmWin);
    Region(doc, 88199, 150000, "b");
    Region(doc, 400000, 490000, "c");
    ASSERT_GE(RUR_NewMarker(doc, 401176, "index", false, true), 0);
    SetPString(doc->title, "Regions");
    ThePreferences().gBurnPrefs.indexPoints = 1;
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Regions.bin", "Regions.cue", "Regions.toc"}))
        << testing::PrintToString(AlertTitles());
    // Track lengths in blocks: (400000 - 88200) / 588 = 530; track 2 runs to the document's end, 200000
    // frames or 340.1 blocks, and takes 341, the last one's frames past the end silent. Each after a
    // 150-block pregap: track 1 from 150 to 680, track 2 from 830 (00:11:05) to 1171.
    const std::string toc = Shell("cd '" + gFolder + "' && cdrdao show-toc Regions.toc");
    for (const char* line : {"START  00:02:00(   150)", "END    00:09:05(   680)", "START  00:11:05(   830)",
                             "INDEX  2 00:11:07(   832)", "END    00:15:46(  1171)"})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
    // The region markers are no index points: one INDEX line in all.
    size_t indexes = 0;
    for (size_t at = toc.find("INDEX"); at != std::string::npos; at = toc.find("INDEX", at + 1))
        ++indexes;
    EXPECT_EQ(indexes, 1u) << toc;
    const std::vector<int16_t> bin = BinSamples(gFolder + "/Regions.bin");
    ASSERT_EQ(bin.size(), size_t(1171) * 588 * 2);
    // The document's last frame, then silence to the block's end.
    const size_t last = (size_t(830) * 588 + 199999) * 2;
    EXPECT_EQ(bin[last], Value(599999, 0, 16));
    EXPECT_EQ(bin[last + 1], Value(599999, 1, 16));
    EXPECT_TRUE(std::all_of(bin.begin() + long(last) + 2, bin.end(), [](int16_t v) { return v == 0; }));
    // Track 1's first frame is document frame 88200, track 2's frame 400000.
    for (const auto& [block, frame] : {std::pair{size_t(150), 88200}, std::pair{size_t(830), 400000}})
    {
        const size_t at = block * 588 * 2;
        EXPECT_EQ(bin[at], Value(frame, 0, 16));
        EXPECT_EQ(bin[at + 1], Value(frame, 1, 16));
    }
}

TEST_F(BurnTest, SpeedListFromTheWritersStatus)
{
    const auto status = [](float maxMultiple, int listed)
    {
        CFMutableDictionaryRef s = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
        const float kb = maxMultiple * kDRDeviceBurnSpeedCD1x;
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &kb);
        CFDictionarySetValue(s, kDRDeviceMaximumWriteSpeedKey, n);
        CFRelease(n);
        if (listed > 0)
        {
            CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            for (int i = 1; i <= listed; ++i)
            {
                const float v = float(i) * kDRDeviceBurnSpeedCD1x;
                CFNumberRef e = CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
                CFArrayAppendValue(a, e);
                CFRelease(e);
            }
            CFDictionarySetValue(s, kDRDeviceBurnSpeedsKey, a);
            CFRelease(a);
        }
        return s;
    };
    struct Case
    {
        float max;
        int listed;
        std::vector<int16_t> expected;
    };
    std::vector<int16_t> hundred(100);
    for (int i = 0; i < 100; ++i)
        hundred[size_t(i)] = int16_t(i + 1);
    const Case cases[] = {
        {32, 0, {1, 8, 16, 24, 32}},
        {24, 0, {1, 8, 16, 24}},
        {20, 0, {1, 8, 16}},
        {4, 0, {1, 8}},
        {0, 0, {1, 8, 16, 24}},
        {48, 3, {1, 2, 3}},
        // A writer listing 150 speeds fills the list's 100 places and no more.
        {48, 150, hundred},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.max << "x, " << c.listed << " listed");
        CFMutableDictionaryRef s = status(c.max, c.listed);
        int16_t list[kMaxBurnSpeeds + 8];
        std::fill(std::begin(list), std::end(list), int16_t(-7));
        const int16_t n = RUR_MakeBurnSpeedList(s, list, kMaxBurnSpeeds);
        EXPECT_EQ(std::vector<int16_t>(list, list + n), c.expected);
        EXPECT_EQ(list[kMaxBurnSpeeds], -7);
        CFRelease(s);
    }

    // Through the dialog: a writer listing 150 speeds, the stored speed index beyond them.
    CFMutableDictionaryRef info = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFMutableDictionaryRef caps = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(caps, kDRDeviceCanWriteCDRKey, kCFBooleanTrue);
    CFDictionarySetValue(info, kDRDeviceWriteCapabilitiesKey, caps);
    CFDictionarySetValue(info, kDRDeviceVendorNameKey, CFSTR("ACME"));
    CFDictionarySetValue(info, kDRDeviceProductNameKey, CFSTR("Writer"));
    CFMutableDictionaryRef st = status(48, 150);
    platform::discrecording::AddSimulatedDevice(info, st);
    ThePreferences().gBurnPrefs.speedIndex = 140;
    ThePreferences().gBurnPrefs.underrunProtection = 1;
    CFArrayRef devices = DRCopyDeviceArray();
    int16_t menuItems = 0;
    const size_t ran = PlayModal("Burn Audio CD",
                                 {[&menuItems](DialogRef d)
                                  {
                                      menuItems = int16_t(CountMenuItems(GetMenuHandle(6443)));
                                      platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [devices] { EXPECT_EQ(RUR_DoBurnOptions(devices), 2); });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(TheDialogs().burnOptions.gNumBurnSpeeds, 100);
    EXPECT_EQ(menuItems, 100);
    EXPECT_EQ(ThePreferences().gBurnPrefs.speedIndex, 99);
    // The writer cannot protect against underruns: the option is cleared.
    EXPECT_EQ(ThePreferences().gBurnPrefs.underrunProtection, 0);
    for (CFTypeRef r : {CFTypeRef(devices), CFTypeRef(st), CFTypeRef(caps), CFTypeRef(info)})
        CFRelease(r);
}

TEST_F(BurnTest, ADialogThatCannotBeMadeBurnsNothing)
{
    // Without the dialog's resource the prompt is a cancel, after a message.
    Handle dlog = Get1Resource(0x444C4F47 /* DLOG */, 569);
    ASSERT_NE(dlog, nullptr);
    RemoveResource(dlog);
    DisposeHandle(dlog);
    RURWin* doc = Doc(100000);
    currRURWin = int16_t(doc - gafmWin);
    SetPString(doc->title, "Song");
    DoBurnAudioCD();
    EXPECT_TRUE(Alerted("could not open the burn options dialog")) << testing::PrintToString(AlertTitles());
    EXPECT_TRUE(ImageFiles().empty());
}

TEST_F(BurnTest, BurnOptionsAreTheFourteenByteRecordOfThePreferencesFile)
{
    // Device index 3 and speed index 258 big-endian, then verify, dither, test, underrun, regions, index
    // points, CD-Text, ISRCs, appendable and the pad, as laid out for the record 'cdBp'.
    ThePreferences().gBurnPrefs = BurnPrefs{3, 258, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    const std::vector<uint8_t> image = RUR_PreferencesImage();
    const uint8_t tag[] = {'c', 'd', 'B', 'p', 0, 0, 0, 14};
    const auto at = std::search(image.begin(), image.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(at, image.end());
    EXPECT_EQ(std::vector<uint8_t>(at + 8, at + 22),
              (std::vector<uint8_t>{0, 3, 1, 2, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
    // Read back: option bytes other than 0 count as 1, a negative index as 0.
    std::vector<uint8_t> changed(image);
    const size_t offset = size_t(at - image.begin()) + 8;
    changed[offset] = 0xff, changed[offset + 1] = 0xfe;
    changed[offset + 6] = 7;
    ThePreferences().gBurnPrefs = BurnPrefs{};
    std::string problem;
    ASSERT_TRUE(RUR_ApplyPreferencesImage(changed, &problem)) << problem;
    EXPECT_EQ(ThePreferences().gBurnPrefs.deviceIndex, 0);
    EXPECT_EQ(ThePreferences().gBurnPrefs.speedIndex, 258);
    EXPECT_EQ(ThePreferences().gBurnPrefs.testBurn, 1);
    EXPECT_EQ(ThePreferences().gBurnPrefs.regionsAsTracks, 1);
    EXPECT_EQ(ThePreferences().gBurnPrefs.cdText, 0);
    RUR_DefaultPreferences();
    EXPECT_EQ(ThePreferences().gBurnPrefs.regionsAsTracks, 1);
    EXPECT_EQ(ThePreferences().gBurnPrefs.verify, 0);
}

TEST_F(BurnTest, AStoredWriterBeyondTheListChoosesTheLastAndItsAbilitiesSetTheOptions)
{
    // Two writers: a drive that can write CD-R but neither index points nor ISRCs, then the image
    // recorder. A stored index of 3 shows the second; OK chooses it.
    CFMutableDictionaryRef info = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFMutableDictionaryRef caps = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(caps, kDRDeviceCanWriteCDRKey, kCFBooleanTrue);
    CFDictionarySetValue(info, kDRDeviceWriteCapabilitiesKey, caps);
    CFDictionarySetValue(info, kDRDeviceVendorNameKey, CFSTR("ACME"));
    CFDictionarySetValue(info, kDRDeviceProductNameKey, CFSTR("Writer"));
    CFDictionarySetValue(info, kDRDevicePhysicalInterconnectKey, kDRDevicePhysicalInterconnectUSB);
    platform::discrecording::AddSimulatedDevice(info, nullptr);
    char description[100];
    CFArrayRef devices = DRCopyDeviceArray();
    ASSERT_EQ(CFArrayGetCount(devices), 2);
    druGetDeviceDescription(DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, 0))), description,
                            sizeof description);
    EXPECT_STREQ(description, "ACME Writer via USB");
    // The image recorder names its own link.
    druGetDeviceDescription(DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, 1))), description,
                            sizeof description);
    EXPECT_STREQ(description, "Zeph Disc Image (cdrdao TOC) via File");
    // At most size - 1 characters.
    druGetDeviceDescription(DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, 0))), description,
                            5);
    EXPECT_STREQ(description, "ACME");
    CFRelease(devices);

    ThePreferences().gBurnPrefs.deviceIndex = 3;
    ThePreferences().gBurnPrefs.indexPoints = 1;
    DRDeviceRef chosen = nullptr;
    const size_t ran = PlayModal("Burn Audio CD",
                                 {[](DialogRef d)
                                  {
                                      platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [&chosen] { chosen = druPromptForDevice(nullptr, druFilter_AnyBurner); });
    EXPECT_EQ(ran, 1u);
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(DRDeviceIsImageRecorder(chosen));
    EXPECT_EQ(ThePreferences().gBurnPrefs.deviceIndex, 1);
    EXPECT_EQ(ThePreferences().gBurnPrefs.indexPoints, 1);
    DRDeviceReleaseMediaReservation(chosen);
    CFRelease(chosen);

    // The drive shown instead: it has no blank disc, so Burn stays disabled and the dialog is
    // cancelled; it cannot write index points, so that option is cleared.
    ThePreferences().gBurnPrefs.deviceIndex = 0;
    bool okEnabled = true;
    const size_t ran2 = PlayModal("Burn Audio CD",
                                  {[&okEnabled](DialogRef d)
                                   {
                                       ControlRef ok = nullptr;
                                       GetDialogItemAsControl(d, 1, &ok);
                                       okEnabled = ok && IsControlActive(ok);
                                       platform::toolbox::test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                       return true;
                                   }},
                                  [&chosen] { chosen = druPromptForDevice(nullptr, druFilter_AnyBurner); });
    EXPECT_EQ(ran2, 1u);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(ThePreferences().gBurnPrefs.indexPoints, 0);
    EXPECT_EQ(TheDialogs().burnOptions.gCanWriteISRC, 0);
    CFRelease(caps);
    CFRelease(info);
}

// Capture Region To Playlist over a selection that a region already spans exactly makes that region
// the event, and no second, equal region beside it; captured again, it is a second event of the same
// region. A selection that no region spans exactly still gets a region of its own.
TEST_F(BurnTest, CapturingARangeThatHasARegionAddsThatRegion)
{
    RURWin* doc = Doc(100000);
    currRURWin = int16_t(doc - gafmWin);
    Region(doc, 1000, 30000, "Verse");
    const int16_t verse = doc->regions[0].regionID;
    PlaylistRecord* p = NewPlaylist(false);
    doc->selStart = 1000;
    doc->selEnd = 30000;
    for (int16_t k = 1; k <= 2; ++k)
    {
        SCOPED_TRACE(k);
        DoActionMenu(23);
        ASSERT_EQ(p->eventCount, k);
        EXPECT_EQ(doc->regionCount, 1);
        EXPECT_EQ(APS_GetEvent(p, int16_t(k - 1))->regionID, verse);
        EXPECT_EQ(APS_GetEvent(p, int16_t(k - 1))->sourceStart, 1000.0);
        EXPECT_EQ(APS_GetEvent(p, int16_t(k - 1))->sourceEnd, 30000.0);
    }
    EXPECT_EQ(Names(p), (std::vector<std::string>{"Verse", "Verse"}));
    doc->selStart = 2000;
    DoActionMenu(23);
    ASSERT_EQ(p->eventCount, 3);
    EXPECT_EQ(doc->regionCount, 2);
    EXPECT_NE(APS_GetEvent(p, 2)->regionID, verse);
    EXPECT_EQ(APS_GetEvent(p, 2)->sourceStart, 2000.0);
}

// Capture Region To Playlist with no playlist open says what it needs: "Please open or create a
// playlist first.", making no region. With a playlist, an insertion point asks for a
// selection instead. Either way nothing is added.
TEST_F(BurnTest, CapturingWithoutAPlaylistOrASelectionSaysWhatItNeeds)
{
    RURWin* doc = Doc(100000);
    currRURWin = int16_t(doc - gafmWin);
    struct Case
    {
        bool playlist;
        int32_t selEnd;      // the selection runs from frame 1000
        const char* message; // the one alert
    } const cases[] = {{false, 30000, "Please open or create a playlist first."},
                       {false, 1000, "Please open or create a playlist first."},
                       {true, 1000, "Please select some audio first."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "playlist " << c.playlist << ", selection end " << c.selEnd);
        if (c.playlist && !currPL)
            NewPlaylist(false);
        ASSERT_EQ(currPL != nullptr, c.playlist);
        doc->selStart = 1000;
        doc->selEnd = c.selEnd;
        mAlerts.clear();
        DoActionMenu(23);
        ASSERT_EQ(mAlerts.size(), 1u);
        EXPECT_TRUE(Alerted(c.message)) << mAlerts[0].title << " | " << mAlerts[0].text;
        EXPECT_EQ(doc->regionCount, 0);
        if (currPL)
        {
            EXPECT_EQ(currPL->eventCount, 0);
        }
    }
}

TEST_F(BurnTest, CapturedRegionsBurnAsWholeTracksWithTheirOwnNames)
{
    // A 15-second document that already has a region named "Three", its stored next-region name (as the
    // region dialog leaves a name typed there). Three 5-second selections, the last running to the
    // document's end, are captured to a new playlist (Action > Capture Region To Playlist).
    constexpr int32_t kFive = 5 * 44100;
    RURWin* doc = Doc(3 * kFive);
    currRURWin = int16_t(doc - gafmWin);
    Region(doc, 1000, 2000, "Three");
    SetPString(doc->defaultRegionName, "Three");
    PlaylistRecord* p = NewPlaylist(true);
    for (int32_t i = 0; i < 3; ++i)
    {
        doc->selStart = i * kFive;
        doc->selEnd = (i + 1) * kFive;
        DoActionMenu(23);
    }
    ASSERT_EQ(p->eventCount, 3);
    // Each captured region has a name of its own, and its event covers the selection exactly.
    EXPECT_EQ(Names(p), (std::vector<std::string>{"Three 2", "Three 3", "Three 4"}));
    for (int16_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const PlaylistEvent* e = APS_GetEvent(p, i);
        EXPECT_EQ(e->sourceStart, double(i * kFive));
        EXPECT_EQ(e->sourceEnd, double((i + 1) * kFive));
        EXPECT_DOUBLE_EQ(e->end - e->start, 5.0);
        EXPECT_EQ(Door(p, i).end - Door(p, i).start, double(kFive));
    }

    const char* isrcs[3] = {"USABC0712345", "USABC0712346", "USABC0712347"};
    const char* titles[3] = {"One", "Two", "Three"};
    for (int16_t i = 0; i < 3; ++i)
    {
        PlaylistEvent* e = APS_GetEvent(p, i);
        SetPString(e->trackCDText->code, isrcs[i]);
        SetPString(e->trackCDText->title, titles[i]);
        e->cdTextEnabled = 1;
        SD_GetDoor(p->timeline, i)->selected = true; // Select All in the playlist
    }
    SetPString(p->discCDText->title, "Album");
    SetPString(p->discCDText->performer, "Band");
    SetPString(p->discCDText->code, "0123456789012");
    gPlaylistIsFront = 1;
    ThePreferences().gBurnPrefs.cdText = ThePreferences().gBurnPrefs.isrc = 1;
    BurnWithOK();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());

    // The audio CD playlist puts its first event after a 2-second pause (150 blocks) and the others
    // straight after it: 150 + 3 x 375 blocks in all, each track 375 blocks (5 seconds).
    ASSERT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 44100, false, true), 0);
    RURWin* bounce = &gafmWin[numRURWin - 1];
    const int32_t total = 88200 + 3 * kFive;
    ASSERT_EQ(bounce->editList->length, total);
    const std::vector<int32_t> expected = Samples(bounce, 0, total);
    const std::vector<int16_t> bin = BinSamples(gFolder + "/Untitled Playlist.bin");
    ASSERT_EQ(bin.size(), expected.size());
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), expected.begin()));

    // cdrdao: track 1's pregap of 150 blocks from 0, starts at 150, 525 and 900, the end at 1275.
    const std::string toc = Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist.toc'");
    for (const char* line : {"CATALOG NUMBER: 0123456789012", "ISRC US ABC 07 12345", "ISRC US ABC 07 12346",
                             "ISRC US ABC 07 12347", "PREGAP 00:02:00(   150)", "START  00:02:00(   150)",
                             "END    00:07:00(   525)", "END    00:12:00(   900)", "END    00:17:00(  1275)"})
        EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
    // libcdio: the same starts 150 blocks on (00:04:00, 00:09:00, 00:14:00), the lead-out at 1275 + 150.
    const std::string info = Shell(
        "cd '" + gFolder + "' && cd-info --no-device-info --no-cddb --cue-file 'Untitled Playlist.cue'");
    for (const char* line :
         {"  1: 00:04:00  000150 audio", "  2: 00:09:00  000525 audio", "  3: 00:14:00  000900 audio",
          "170: 00:19:00  001275 leadout", "Media Catalog Number (MCN): 0123456789012",
          "CD-TEXT for Disc:\n\tTITLE: Album\n\tPERFORMER: Band", "CD-TEXT for Track  1:\n\tTITLE: One",
          "CD-TEXT for Track  2:\n\tTITLE: Two", "CD-TEXT for Track  3:\n\tTITLE: Three"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

// Capture Region To Playlist names a new region from the document's stored next-region name, which
// is UTF-8 like every name: characters outside Mac Roman are kept, the number is counted on, and the
// event takes the name (cut to its 31 bytes between characters). The second capture of each case is
// the whole document, whose region must have its name too.
TEST_F(BurnTest, CapturedRegionsKeepNamesInAnyScript)
{
    struct Case
    {
        const char* stored;
        std::vector<std::string> regions, events;
    } const cases[] = {
        {"été à Tōkyō 東京の夏",
         {"été à Tōkyō 東京の夏", "été à Tōkyō 東京の夏 2"},
         {"été à Tōkyō 東京の夏", "été à Tōkyō 東京の夏 2"}},
        {"夏の歌 9", {"夏の歌 10", "夏の歌 11"}, {"夏の歌 10", "夏の歌 11"}},
        // 33 bytes before the number: the event keeps the first 10 characters (30 bytes).
        {"とても長い名前の曲です 1",
         {"とても長い名前の曲です 2", "とても長い名前の曲です 3"},
         {"とても長い名前の曲で", "とても長い名前の曲で"}},
    };
    PlaylistRecord* p = NewPlaylist(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        RURWin* doc = Doc(100000);
        currRURWin = int16_t(doc - gafmWin);
        SetPString(doc->defaultRegionName, c.stored);
        const int16_t before = p->eventCount;
        for (const auto& [start, end] : {std::pair{1000, 30000}, std::pair{0, 100000}})
        {
            doc->selStart = start;
            doc->selEnd = end;
            DoActionMenu(23);
        }
        ASSERT_EQ(p->eventCount, before + 2) << testing::PrintToString(AlertTitles());
        std::vector<std::string> regions, events;
        for (int16_t i = 0; i < 2; ++i)
        {
            const PlaylistEvent* e = APS_GetEvent(p, int16_t(before + i));
            events.emplace_back(e->name);
            const RURRegion* r = APS_FindRegion(doc, e->regionID);
            regions.emplace_back(r && r->name ? r->name : "(none)");
        }
        EXPECT_EQ(regions, c.regions);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(doc->defaultRegionName + 1), doc->defaultRegionName[0]),
            c.regions.back());
    }
}

// The burn's messages that name events show each name as it is written, in any script: a name holding
// a byte that is no UTF-8 (an older file's Mac Roman é) is read alone, leaving the other names in the
// same message as they are.
TEST_F(BurnTest, TheBurnsMessagesShowNamesInAnyScript)
{
    // A playlist whose second event's name has Mac Roman's é (0x8E).
    RURWin* doc = Doc(600000);
    currRURWin = int16_t(doc - gafmWin);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, 44100, "東京の夏")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, 44100, 88200, "Caf\x8E")), 1);
    ASSERT_EQ(Add(p, doc, Region(doc, 88200, 588000, "long")), 1);
    APS_UpdateProgramDuration(p);
    gPlaylistIsFront = 1;
    mAlerts.clear();
    BurnWithOK();
    EXPECT_TRUE(
        Alerted("track 1 (\"東京の夏\") lasts 1.00 seconds and track 2 (\"Café\") lasts 1.00 seconds"))
        << testing::PrintToString(AlertTitles());

    // An event that reaches past its document's end is named in the message that shortens it.
    SD_GetDoor(p->timeline, 0)->sourceEnd = 700000;
    mAlerts.clear();
    APS_ValidatePlaylist(p, false);
    EXPECT_TRUE(Alerted("Playlist event 1 東京の夏 exceeds the length of the source audio document"))
        << testing::PrintToString(AlertTitles());
}

TEST_F(BurnTest, ALayoutTheWriterRefusesIsReportedWithItsWholeCodeInWords)
{
    // An empty layout: DiscRecording refuses it with kDRBadLayoutErr, 0x80020001, which is
    // -2147352575 as a signed 32-bit number and would read 1 cut to 16 bits.
    CFArrayRef devices = DRCopyDeviceArray();
    ASSERT_EQ(CFArrayGetCount(devices), 1);
    DRDeviceRef recorder = DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, 0)));
    ASSERT_EQ(DRImageRecorderSetDestination(recorder, gFolder.c_str(), "Empty"), 0);
    DRBurnRef burn = DRBurnCreate(recorder);
    CFArrayRef empty = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    EXPECT_EQ(druBurn(burn, empty), -1);
    EXPECT_TRUE(
        Alerted("The burn failed: The tracks cannot be laid out on an audio CD: a track shorter than 4 "
                "seconds, more than 99 tracks, or a malformed ISRC or catalogue number.  (error "
                "-2147352575, 0x80020001)"))
        << testing::PrintToString(AlertTitles());
    EXPECT_FALSE(Alerted("Error 1"));
    EXPECT_FALSE(Alerted("DRBurnWriteLayout")); // no routine's name
    EXPECT_TRUE(ImageFiles().empty());
    CFRelease(empty);
    CFRelease(burn);
    CFRelease(devices);
}

// Three 5-second selections captured to an audio CD playlist, the last two crossfaded by the
// toolbar's "Linear Blend" (no default length: half a second, 22050 frames, 37.5 blocks). The bounce
// puts track 3's start at 88200 + 2 x 220500 - 22050 = 507150, half-way into block 862.5: the track
// starts at block 862 (frame 506856), track 2 ends there, and the image holds the bounce sample for
// sample, its last 294 frames in block 1238 followed by silence: a 16-bit playlist's, and a 24-bit
// one's cut to 16 bits (a burn never dithers: its options dialog clears the choice).
TEST_F(BurnTest, ACrossfadedPlaylistBurnsAsItsBounceWithNothingLeftOut)
{
    InstallShippedCrossfades();
    constexpr int32_t kFive = 5 * 44100;
    for (const int16_t bits : {int16_t(16), int16_t(24)})
    {
        SCOPED_TRACE(bits);
        for (const auto& f : fs::directory_iterator(gFolder))
            fs::remove(f.path());
        RURWin* doc = Doc(3 * kFive, bits);
        currRURWin = int16_t(doc - gafmWin);
        PlaylistRecord* p = NewPlaylist(true);
        for (int32_t i = 0; i < 3; ++i)
        {
            doc->selStart = i * kFive;
            doc->selEnd = (i + 1) * kFive;
            DoActionMenu(23); // Action > Capture Region To Playlist
        }
        ASSERT_EQ(p->eventCount, 3);
        SD_GetDoor(p->timeline, 2)->selected = true;
        APS_AssignXFade(p, 2);
        ASSERT_EQ(Door(p, 2).start, 88200 + 2 * kFive - 22050);
        for (int16_t i = 0; i < 3; ++i)
            SD_GetDoor(p->timeline, i)->selected = true;
        gPlaylistIsFront = 1;
        BurnWithOK();
        ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                          "Untitled Playlist.toc"}))
            << testing::PrintToString(AlertTitles());

        ASSERT_EQ(
            APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 44100, false, true),
            0);
        RURWin* bounce = &gafmWin[numRURWin - 1];
        ASSERT_EQ(bounce->editList->length, 88200 + 3 * kFive - 22050);
        std::vector<int32_t> expected = Samples(bounce, 0, bounce->editList->length);
        expected.resize(size_t(1238) * 588 * 2, 0);
        const std::vector<int16_t> bin = BinSamples(gFolder + "/Untitled Playlist.bin");
        ASSERT_EQ(bin.size(), expected.size());
        size_t first = bin.size();
        for (size_t k = 0; k < bin.size() && first == bin.size(); ++k)
            if (bin[k] != expected[k])
                first = k;
        EXPECT_EQ(first, bin.size()) << "the image differs from frame " << first / 2;
        const std::string toc = Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist.toc'");
        for (const char* line : {"START  00:02:00(   150)", "END    00:07:00(   525)",
                                 "END    00:11:37(   862)", "END    00:16:38(  1238)"})
            EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
        APS_DisposePlaylistRecord(p);
    }
}

// A playlist burned with the test effect (which halves its input) inserted and the audio driver as the
// output: the playlist's bounce runs the inserts, so the image holds the event's samples halved by the
// chain (Halved16). One event of 300 blocks (176400 frames, the shortest track) from frame 0 of a
// 16-bit document, no pregap.
TEST_F(BurnTest, APlaylistBurnsThroughTheInsertsWithTheAudioDriverAsTheOutput)
{
    constexpr int32_t kFrames = 300 * 588;
    RURWin* doc = Doc(kFrames + 1000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, kFrames, "a")), 1);
    SD_SelectDoor(p->timeline, 0, true);
    ASSERT_TRUE(InsertHalfEffect());
    const int32_t savedDevice = gSoundOutputDevice;
    gSoundOutputDevice = kOutputDeviceDriver;
    gPlaylistIsFront = 1;
    BurnWithOK();
    gSoundOutputDevice = savedDevice;
    RemoveInsertedEffect();
    ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                      "Untitled Playlist.toc"}))
        << testing::PrintToString(AlertTitles());
    const std::vector<int16_t> bin = BinSamples(gFolder + "/Untitled Playlist.bin");
    ASSERT_EQ(bin.size(), size_t(kFrames) * 2);
    int64_t wrong = 0;
    for (int32_t f = 0; f < kFrames; ++f)
        for (int ch = 0; ch < 2; ++ch)
            wrong += bin[size_t(f) * 2 + size_t(ch)] != Halved16(Value(f, ch, 16)) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

// The disc's and the tracks' CD-Text with quotes, backslashes, a line break and characters beyond
// Latin-1 keep both sheets whole: cdrdao reads the TOC file and the CUE sheet to the second track's
// end without an error, and cd-info reads the CUE sheet's texts (a quote as an apostrophe, a backslash
// as a slash, the line break left out, what Latin-1 lacks as '?'), the text after the line break
// staying inside its string; libcdio reads the TOC file's texts and the disc's catalogue number. With
// "Write CD-Text" unticked neither sheet carries any text.
TEST_F(BurnTest, CDTextOfAnyCharactersKeepsTheSheetsReadableAndIsLeftOutWhenUnticked)
{
    for (const bool write : {true, false})
    {
        SCOPED_TRACE(write ? "Write CD-Text ticked" : "Write CD-Text unticked");
        constexpr int32_t kFive = 5 * 44100;
        RURWin* doc = Doc(2 * kFive);
        PlaylistRecord* p = NewPlaylist(true);
        ASSERT_EQ(Add(p, doc, Region(doc, 0, kFive, "a")), 1);
        ASSERT_EQ(Add(p, doc, Region(doc, kFive, 2 * kFive, "b")), 1);
        APS_UpdateProgramDuration(p);
        SetPString(p->discCDText->title, "Say \"Hi\" \\ back");
        SetPString(p->discCDText->performer, "Caf\xe9 Band");
        RUR_CDTextSlotFromUTF8("Euro \xe2\x82\xac and \xe6\x97\xa5", p->discCDText->songwriter);
        SetPString(p->discCDText->code, "4006381333931");
        SetPString(APS_GetEvent(p, 0)->trackCDText->code, "USABC0712345"); // track 2 has no ISRC
        const char* titles[2] = {"One \"x\"", "Two\\"};
        const char* performers[2] = {"P1\n\"}\nTRACK AUDIO", "P\"2"};
        for (int16_t i = 0; i < 2; ++i)
        {
            SetPString(APS_GetEvent(p, i)->trackCDText->title, titles[i]);
            SetPString(APS_GetEvent(p, i)->trackCDText->performer, performers[i]);
            APS_GetEvent(p, i)->cdTextEnabled = 1;
        }
        gPlaylistIsFront = 1;
        ThePreferences().gBurnPrefs.cdText = write;
        TheDialogs().burnOptions.gBurnTextBoxesSet = kBurnBoxCDText;
        BurnWithOK();
        ASSERT_EQ(ImageFiles(), (std::vector<std::string>{"Untitled Playlist.bin", "Untitled Playlist.cue",
                                                          "Untitled Playlist.toc"}))
            << testing::PrintToString(AlertTitles());
        // Track 1 after the 2-second pause to 7 s, track 2 from there to 12 s.
        for (const char* sheet : {"toc", "cue"})
        {
            const std::string shown =
                Shell("cd '" + gFolder + "' && cdrdao show-toc 'Untitled Playlist." + sheet + "'");
            EXPECT_EQ(shown.find("ERROR"), std::string::npos) << sheet << "\n" << shown;
            EXPECT_NE(shown.find("END    00:12:00(   900)"), std::string::npos) << sheet << "\n" << shown;
            EXPECT_EQ(shown.find("TRACK  3"), std::string::npos) << sheet << "\n" << shown;
        }
        const std::string info = Shell(
            "cd '" + gFolder + "' && cd-info --no-device-info --no-cddb --cue-file 'Untitled Playlist.cue'");
        EXPECT_EQ(info.find("  3: "), std::string::npos) << info;
        if (write)
            EXPECT_NE(info.find("CD-TEXT for Disc:\n\tTITLE: Say 'Hi' / back\n\tPERFORMER: Caf\xc3\xa9 Band\n"
                                "\tSONGWRITER: Euro ? and ?\nCD-TEXT for Track  1:\n\tTITLE: One 'x'\n"
                                "\tPERFORMER: P1'}TRACK AUDIO\nCD-TEXT for Track  2:\n\tTITLE: Two/\n"
                                "\tPERFORMER: P'2\n"),
                      std::string::npos)
                << info;
        else
            EXPECT_EQ(info.find("CD-TEXT for Disc"), std::string::npos) << info;
        // libcdio's reading of the TOC file (it takes no SWAP, which only says how the audio is stored):
        // the disc's catalogue number among its CD-Text.
        const std::string fromToc =
            Shell("cd '" + gFolder + "' && sed 's/ SWAP / /' 'Untitled Playlist.toc' > copy.toc && cd-info " +
                  "--no-device-info --no-cddb --toc-file copy.toc");
        EXPECT_EQ(fromToc.find("UPC_EAN: 4006381333931") != std::string::npos, write) << fromToc;
        EXPECT_EQ(fromToc.find("CD-TEXT for Track  2:\n\tTITLE: Two") != std::string::npos, write) << fromToc;
        std::ifstream tocFile(gFolder + "/Untitled Playlist.toc");
        const std::string toc((std::istreambuf_iterator<char>(tocFile)), {});
        EXPECT_EQ(toc.find("CD_TEXT") != std::string::npos, write) << toc;
        // Track 1's ISRC in its CD-Text, none for track 2 (an empty one would stop libcdio reading the file).
        EXPECT_EQ(toc.find("\n    ISRC \"USABC0712345\"", toc.find("// Track 1")) != std::string::npos, write)
            << toc;
        EXPECT_EQ(toc.find("ISRC", toc.find("// Track 2")), std::string::npos) << toc;
        fs::remove_all(gFolder);
        fs::create_directory(gFolder);
        APS_DisposePlaylistRecord(currPL);
    }
}
