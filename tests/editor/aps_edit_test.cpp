// The playlist model over real documents: adding regions with the CD rules and refusals, duplicating,
// deleting, crossfade presets from envelope files, validation, syncing, the CD lead-in, the program
// duration and closing. Expected values are worked out by hand beside each check.

#include "editor/common/rur_open_docs.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/rur_scheduler.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_open.h"
#include "platform/files/files.h"
#include "playlist_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace
{

const char* const kZeroLength = "An illegal region of length 0 or less can not be added to this playlist.  "
                                "Fix the length of the offending "
                                "region before attempting to add it to the playlist.";
const char* const kBitDepth =
    "Bit-depth does not match current playlist bit-depth.  Zeph™ playlists must contain "
    "regions of audio data with the same bit-depth.";
const char* const kRate =
    "This region is not the same sample rate as this playlist.  A playlist can only contain "
    "regions that are the same sample rate. ";

} // namespace

TEST_F(PlaylistTest, TheFirstEventStartsAtTheCDLeadInOrAtZero)
{
    for (bool cd : {true, false})
    {
        SCOPED_TRACE(cd);
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        RURWin* w = Doc(100000);
        PlaylistRecord* p = NewPlaylist(cd);
        const int16_t r = Region(w, 1000, 1000 + 5880, "one");
        ASSERT_EQ(Add(p, w, r), 1);
        const double start = cd ? 2.0 * 44100 : 0.0;
        EXPECT_DOUBLE_EQ(Door(p, 0).start, start);
        EXPECT_DOUBLE_EQ(Door(p, 0).end, start + 5880);
        EXPECT_DOUBLE_EQ(Door(p, 0).sourceStart, 1000);
        EXPECT_DOUBLE_EQ(Door(p, 0).sourceEnd, 6880);
        EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->start, start / 44100);
        EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->end, (start + 5880) / 44100);
        EXPECT_EQ(APS_GetEvent(p, 0)->tag, OSType(0x61756445)); // 'audE'
        EXPECT_EQ(APS_GetEvent(p, 0)->status, 8003);
        EXPECT_EQ(APS_GetEvent(p, 0)->pluginBypass, 1);
        EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->gain, 32768.0);
        ASSERT_NE(APS_GetEvent(p, 0)->trackCDText, nullptr);
        ASSERT_NE(APS_GetEvent(p, 0)->pluginMenu, nullptr);
        EXPECT_EQ(GetMenuID(APS_GetEvent(p, 0)->pluginMenu), 3400);
        // The next event follows the end of the last door.
        ASSERT_EQ(Add(p, w, r), 1);
        EXPECT_DOUBLE_EQ(Door(p, 1).start, start + 5880);
        EXPECT_DOUBLE_EQ(APS_GetLastPlaylistTime(p), (start + 2 * 5880) / 44100);
        EXPECT_TRUE(mAlerts.empty());
    }
}

// An audio-CD playlist keeps every frame of a region: its events start on whole CD frames (588 frames
// at 44100 Hz), and where the event before ends inside one, the rest of that CD frame is silence.
TEST_F(PlaylistTest, CDPlaylistsKeepWholeRegionsAndStartEventsOnCDFrames)
{
    RURWin* w = Doc(300000);
    PlaylistRecord* p = NewPlaylist(true);
    struct Case
    {
        int32_t from, to; // the region
        double start;     // its door's start
    } const kCases[] = {
        // 1000 frames (1.7 CD frames) at the 2-second lead-in, 88200 = 150 x 588.
        {100, 1100, 88200},
        // 587 frames, less than one CD frame: after 89200 the next edge is 152 x 588 = 89376.
        {2000, 2587, 89376},
        // 2500 frames that end at the document's end: after 89376 + 587 = 89963 comes 153 x 588 = 89964.
        {300000 - 2500, 300000, 89964},
    };
    for (int16_t i = 0; i < int16_t(std::size(kCases)); ++i)
    {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.from);
        ASSERT_EQ(Add(p, w, Region(w, c.from, c.to, "r")), 1);
        EXPECT_DOUBLE_EQ(Door(p, i).start, c.start);
        EXPECT_DOUBLE_EQ(Door(p, i).end, c.start + (c.to - c.from));
        EXPECT_DOUBLE_EQ(Door(p, i).sourceStart, c.from);
        EXPECT_DOUBLE_EQ(Door(p, i).sourceEnd, c.to);
        EXPECT_DOUBLE_EQ(APS_GetEvent(p, i)->sourceEnd, c.to);
        EXPECT_NEAR(APS_GetEvent(p, i)->start, c.start / 44100, 1e-12);
        EXPECT_NEAR(APS_GetEvent(p, i)->end - APS_GetEvent(p, i)->start, (c.to - c.from) / 44100.0, 1e-12);
    }
    EXPECT_TRUE(mAlerts.empty()) << testing::PrintToString(AlertTitles());
    // A region of no frames is still refused.
    PlaylistEvent empty{};
    empty.sourceWindow = w->window;
    empty.sourceStart = empty.sourceEnd = 5000;
    EXPECT_EQ(APS_AddEventToPlaylist(p, empty, 0, true), 0);
    EXPECT_EQ(p->eventCount, 3);
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{kZeroLength});

    struct Snap
    {
        double frames, rate;
        long down, up;
    } const kSnaps[] = {
        {1000, 44100, 588, 1176},
        {1176, 44100, 1176, 1176},
        {1176.0000001, 44100, 1176, 1176}, // a time in seconds that comes back a hair off its frame
        {1175.9999999, 44100, 588, 1176},
        {-1, 44100, -588, 0},
        {1, 48000, 0, 640}, // 48000 / 75 = 640
        {1000, 0, 0, 0},    // no rate, no frames
    };
    for (const Snap& k : kSnaps)
    {
        SCOPED_TRACE(k.frames);
        EXPECT_EQ(CDFrameSnap(k.frames, k.rate), k.down);
        EXPECT_EQ(CDFrameSnapUp(k.frames, k.rate), k.up);
    }
}

TEST_F(PlaylistTest, DocumentsOfAnotherDepthOrRateAreRefused)
{
    struct Case
    {
        int16_t bits;
        double rate;
        const char* message;
    };
    const Case kCases[] = {
        {24, 44100.0, kBitDepth},
        {16, 48000.0, kRate},
        {16, 0.0, kRate}, // a document without a rate never matches
    };
    RURWin* first = Doc(10000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, first, Region(first, 0, 1000, "first")), 1);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.message);
        mAlerts.clear();
        RURWin* other = Doc(10000, c.bits, c.rate);
        other->rate = c.rate;
        const int16_t r = Region(other, 0, 1000, "other");
        PlaylistEvent e{};
        e.sourceWindow = other->window;
        e.regionID = other->regions[r].regionID;
        e.sourceStart = 0;
        e.sourceEnd = 1000;
        e.end = 1000.0 / 44100;
        EXPECT_EQ(APS_AddEventToPlaylist(p, e, 0, true), 0);
        EXPECT_EQ(p->eventCount, 1);
        EXPECT_EQ(p->timeline->doorCount, 1);
        EXPECT_EQ(AlertTitles(), std::vector<std::string>{c.message});
        EXPECT_FLOAT_EQ(p->rate, 44100.0f);
        EXPECT_EQ(p->bits, 16);
    }
    // While a list cell is being edited nothing is added and nothing is said.
    mAlerts.clear();
    gEditingTextInDrawer = 1;
    EXPECT_EQ(Add(p, first, Region(first, 2000, 3000, "later")), 0);
    gEditingTextInDrawer = 0;
    EXPECT_EQ(p->eventCount, 1);
    EXPECT_TRUE(mAlerts.empty());
}

TEST_F(PlaylistTest, TheThousandthEventIsRefusedSilently)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    const int16_t r = Region(w, 0, 100, "tick");
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(Add(p, w, r), 1) << i;
    EXPECT_EQ(p->eventCount, 999);
    EXPECT_EQ(Add(p, w, r), 0);
    EXPECT_EQ(p->eventCount, 999);
    EXPECT_EQ(p->timeline->doorCount, 999);
    EXPECT_TRUE(mAlerts.empty());
    // The last event is whole and the handle holds no more than the events. (Starts pass through
    // seconds, so they carry rounding of the order of 1e-10 frames.)
    EXPECT_NEAR(Door(p, 998).start, 998 * 100.0, 1e-6);
    EXPECT_EQ(APS_GetEvent(p, 999), nullptr);
}

TEST_F(PlaylistTest, DuplicatingTwoOfFiveInsertsTheCopiesAfterThemSelected)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000, 2000, 3000, 4000, 5000});
    // Doors e0 0..1000, e1 1000..3000, e2 3000..6000, e3 6000..10000, e4 10000..15000.
    SD_SelectDoor(p->timeline, 1, true);
    SD_SelectDoor(p->timeline, 2, true);
    APS_DuplicatePlaylistEvents(p);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"e0", "e1", "e2", "e1", "e2", "e3", "e4"}));
    // The copy of e1 took e3's place (6000..8000) and pushed e3 and e4 on by 2000; the copy of e2 then
    // took e3's new place (8000..11000) and pushed them on by 3000.
    const double kStarts[] = {0, 1000, 3000, 6000, 8000, 11000, 15000};
    const double kEnds[] = {1000, 3000, 6000, 8000, 11000, 15000, 20000};
    const double kSources[] = {0, 1000, 3000, 1000, 3000, 6000, 10000};
    for (int16_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(Door(p, i).start, kStarts[i]);
        EXPECT_DOUBLE_EQ(Door(p, i).end, kEnds[i]);
        EXPECT_DOUBLE_EQ(Door(p, i).sourceStart, kSources[i]);
        EXPECT_EQ(bool(APS_EventIsSelected(p, i)), i == 3 || i == 4);
        EXPECT_EQ(APS_GetEvent(p, i)->selected, (i == 3 || i == 4) ? 1 : 0);
    }
    // Each copy owns envelopes of its own with the original's points.
    EXPECT_NE(APS_GetEvent(p, 3)->fadeIn, APS_GetEvent(p, 1)->fadeIn);
    ASSERT_NE(APS_GetEvent(p, 3)->fadeOut, nullptr);
    EXPECT_EQ(APS_GetEvent(p, 3)->fadeOut->points.size(), 2u);
    char undo[64], redo[64];
    APS_UndoMenuTexts(p, undo, redo, sizeof undo, nullptr, nullptr);
    EXPECT_STREQ(undo, "Undo Duplicate Playlist Events");
    // Nothing selected: nothing happens.
    SD_SelectDoor(p->timeline, -1, false);
    APS_DuplicatePlaylistEvents(p);
    EXPECT_EQ(p->eventCount, 7);
}

TEST_F(PlaylistTest, DeletingMovesTheLaterEventsEarlierByItsDuration)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000, 2000, 3000});
    APS_DeletePlaylistEvent(p, 0);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"e1", "e2"}));
    // e1 was 1000..3000 frames, e2 3000..6000: both earlier by 1000 frames.
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->start, 0.0);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->end, 2000.0 / 44100);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 1)->start, 2000.0 / 44100);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 1)->end, 5000.0 / 44100);
    EXPECT_DOUBLE_EQ(Door(p, 0).start, 0);
    EXPECT_DOUBLE_EQ(Door(p, 1).start, 2000);
    EXPECT_DOUBLE_EQ(Door(p, 1).end, 5000);
    // The last event goes too, and an index past the events changes nothing.
    APS_DeletePlaylistEvent(p, 1);
    APS_DeletePlaylistEvent(p, 1);
    APS_DeletePlaylistEvent(p, -1);
    EXPECT_EQ(Names(p), std::vector<std::string>{"e1"});
    EXPECT_EQ(p->timeline->doorCount, 1);
}

namespace
{

// An envelope file in the envelopes folder: 'env2' as scaled integers, 'envE' as raw floats.
void WriteEnvelopeFile(int16_t vRefNum, int32_t dirID, const char* name, OSType type,
                       const std::vector<std::pair<float, float>>& points)
{
    Str255 pname;
    pname[0] = uint8_t(std::strlen(name));
    std::memcpy(pname + 1, name, pname[0]);
    FSSpec spec{};
    FSMakeFSSpec(vRefNum, dirID, pname, &spec);
    ASSERT_EQ(FSpCreate(&spec, 0x76655641, type, 0), noErr);
    std::vector<uint8_t> bytes = {uint8_t(points.size() >> 8), uint8_t(points.size())};
    auto put = [&](uint32_t v)
    {
        for (int shift : {24, 16, 8, 0})
            bytes.push_back(uint8_t(v >> shift));
    };
    for (auto [position, level] : points)
        for (float v : {position, level})
        {
            uint32_t word;
            if (type == kOldEnvelopeFileType)
                std::memcpy(&word, &v, 4);
            else
                word = uint32_t(int32_t(double(v) * 100000.0));
            put(word);
        }
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t count = int32_t(bytes.size());
    ASSERT_EQ(FSWrite(ref, &count, bytes.data()), noErr);
    FSClose(ref);
}

std::vector<std::pair<float, float>> Points(const Envelope* e)
{
    std::vector<std::pair<float, float>> out;
    if (e)
        for (const EnvelopeSegment& s : e->points)
            out.push_back({s.position, s.level});
    return out;
}

} // namespace

class CrossfadePresets : public PlaylistTest
{
protected:
    void SetUp() override
    {
        PlaylistTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        mOldConfig = old ? old : "";
        mHadConfig = old != nullptr;
        std::filesystem::create_directories(PathOf("config/Zeph Envelopes"));
        setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
        ASSERT_TRUE(FindEnvelopesFolder(&mVRef, &mDir));
        WriteEnvelopeFile(mVRef, mDir, "Fade In - Fast", kEnvelopeFileType, {{0, 0}, {0.25f, 0.75f}, {1, 1}});
        WriteEnvelopeFile(mVRef, mDir, "Fade In - Slow", kEnvelopeFileType, {{0, 0}, {0.75f, 0.25f}, {1, 1}});
    }
    void TearDown() override
    {
        if (mHadConfig)
            setenv("XDG_CONFIG_HOME", mOldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        PlaylistTest::TearDown();
    }
    int16_t mVRef = 0;
    int32_t mDir = 0;
    std::string mOldConfig;
    bool mHadConfig = false;
};

TEST_F(CrossfadePresets, ShapeThreeSetsTheFadeInAndTheInvertedFadeOutBefore)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000, 2000, 3000, 4000});
    ThePreferences().gDefaultInXFadeTime = 0.015625f; // 1/64 s: trunc(689.06) = 689 frames
    ThePreferences().gDefaultOutXFadeTime = 0.03125f; // 1/32 s: trunc(1378.1) = 1378 frames
    const std::vector<std::pair<float, float>> kFast = {{0, 0}, {0.25f, 0.75f}, {1, 1}};
    const std::vector<std::pair<float, float>> kSlowInverted = {{0, 1}, {0.75f, 0.75f}, {1, 0}}; // 1 - level
    const std::vector<std::pair<float, float>> kRampIn = {{0, 0}, {1, 1}}, kRampOut = {{0, 1}, {1, 0}};

    // Only event 0 selected: it has no predecessor, nothing changes.
    SD_SelectDoor(p->timeline, 0, true);
    APS_AssignXFade(p, 3);
    for (int16_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Points(APS_GetEvent(p, i)->fadeIn), kRampIn);
        EXPECT_EQ(Points(APS_GetEvent(p, i)->fadeOut), kRampOut);
    }
    SD_SelectDoor(p->timeline, -1, false);
    SD_SelectDoor(p->timeline, 1, true);
    SD_SelectDoor(p->timeline, 2, true);
    APS_AssignXFade(p, 3);
    EXPECT_EQ(Points(APS_GetEvent(p, 0)->fadeIn), kRampIn);
    EXPECT_EQ(Points(APS_GetEvent(p, 0)->fadeOut), kSlowInverted);
    EXPECT_EQ(Points(APS_GetEvent(p, 1)->fadeIn), kFast);
    EXPECT_EQ(Points(APS_GetEvent(p, 1)->fadeOut), kSlowInverted);
    EXPECT_EQ(Points(APS_GetEvent(p, 2)->fadeIn), kFast);
    EXPECT_EQ(Points(APS_GetEvent(p, 2)->fadeOut), kRampOut);
    EXPECT_EQ(Points(APS_GetEvent(p, 3)->fadeIn), kRampIn);
    // Crossfades of 0 take the defaults where a fade was set.
    EXPECT_EQ(APS_GetEvent(p, 1)->xfadeIn, 689);
    EXPECT_EQ(APS_GetEvent(p, 2)->xfadeIn, 689);
    EXPECT_EQ(APS_GetEvent(p, 0)->xfadeOut, 1378);
    EXPECT_EQ(APS_GetEvent(p, 1)->xfadeOut, 1378);
    EXPECT_EQ(APS_GetEvent(p, 3)->xfadeIn, 0);
    EXPECT_EQ(APS_GetEvent(p, 2)->xfadeOut, 0);
    // The events were butt-joined (doors 0-1000, 1000-3000, 3000-6000, 6000-10000): each selected
    // event's door moved back over the one before by its crossfade-in, 689 frames, at most half of
    // either event, the later doors with it (shuffle mode): door 1 by 500 (half of event 0) to 500,
    // door 2 by 500 + 689 to 1811, door 3 likewise to 4811.
    EXPECT_EQ(SD_GetDoor(p->timeline, 1)->start, 500);
    EXPECT_EQ(SD_GetDoor(p->timeline, 2)->start, 1811);
    EXPECT_EQ(SD_GetDoor(p->timeline, 3)->start, 4811);
    char undo[64], redo[64];
    APS_UndoMenuTexts(p, undo, redo, sizeof undo, nullptr, nullptr);
    EXPECT_STREQ(undo, "Undo Set Envelopes");
    EXPECT_TRUE(mAlerts.empty());
}

TEST_F(CrossfadePresets, OldFilesAreRawFloatsAndMissingFilesDoNothing)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000, 2000});
    SD_SelectDoor(p->timeline, 1, true);
    // Shape 4 needs "Fade In - Linear", not there yet: nothing happens, nothing is said.
    APS_AssignXFade(p, 4);
    EXPECT_EQ(Points(APS_GetEvent(p, 1)->fadeIn), (std::vector<std::pair<float, float>>{{0, 0}, {1, 1}}));
    APS_AssignXFade(p, 9);
    EXPECT_EQ(Points(APS_GetEvent(p, 1)->fadeIn), (std::vector<std::pair<float, float>>{{0, 0}, {1, 1}}));
    EXPECT_TRUE(mAlerts.empty());
    WriteEnvelopeFile(mVRef, mDir, "Fade In - Linear", kOldEnvelopeFileType,
                      {{0, 0}, {0.333333f, 0.5f}, {1, 1}});
    APS_AssignXFade(p, 4);
    // The raw float comes back exactly (a scaled file would give 0.33333).
    EXPECT_EQ(Points(APS_GetEvent(p, 1)->fadeIn),
              (std::vector<std::pair<float, float>>{{0, 0}, {0.333333f, 0.5f}, {1, 1}}));
    EXPECT_EQ(Points(APS_GetEvent(p, 0)->fadeOut),
              (std::vector<std::pair<float, float>>{{0, 1}, {0.75f, 0.75f}, {1, 0}}));
}

TEST_F(PlaylistTest, ValidationShortensEventsBeyondTheirDocument)
{
    RURWin* w = Doc(10000);
    RURWin* other = Doc(10000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, other, Region(other, 0, 500, "fine")), 1);
    // The region's end marker lies 2000 frames past the document's end.
    ASSERT_EQ(Add(p, w, Region(w, 8000, 12000, "far")), 1);
    ASSERT_DOUBLE_EQ(Door(p, 1).sourceEnd, 12000);
    APS_ValidatePlaylist(p, 0);
    EXPECT_EQ(AlertTitles(),
              std::vector<std::string>{"Error!  Playlist event 2 far exceeds the length of the source "
                                       "audio document.  The playlist event's length will be "
                                       "adjusted."});
    EXPECT_DOUBLE_EQ(Door(p, 1).sourceEnd, 10000);
    EXPECT_DOUBLE_EQ(Door(p, 1).end, Door(p, 1).start + 2000);
    EXPECT_DOUBLE_EQ(Door(p, 0).sourceEnd, 500);
    char undo[64], redo[64];
    APS_UndoMenuTexts(p, undo, redo, sizeof undo, nullptr, nullptr);
    EXPECT_STREQ(undo, "Undo Fix playlist event length");
    // Valid now: nothing more is said.
    mAlerts.clear();
    APS_ValidatePlaylist(p, 0);
    EXPECT_TRUE(mAlerts.empty());
}

TEST_F(PlaylistTest, SyncingMovesTheRegionsToTheEventsSourceRanges)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    const int16_t r = Region(w, 1000, 3000, "r");
    ASSERT_EQ(Add(p, w, r), 1);
    ASSERT_EQ(Add(p, w, r), 1);
    SD_GetDoor(p->timeline, 1)->sourceStart = 1500.7;
    SD_GetDoor(p->timeline, 1)->sourceEnd = 2500.9;
    // Nothing selected: nothing happens.
    APS_SyncPlaylistEventsSource(p);
    EXPECT_EQ(w->markers[FindMarker(w, w->regions[r].startMarkerID)].position, 1000);
    SD_SelectDoor(p->timeline, 1, true);
    const int32_t steps = RUR_UndoChainLength(w);
    APS_SyncPlaylistEventsSource(p);
    EXPECT_EQ(w->markers[FindMarker(w, w->regions[r].startMarkerID)].position, 1500);
    EXPECT_EQ(w->markers[FindMarker(w, w->regions[r].endMarkerID)].position, 2500);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    EXPECT_TRUE(mAlerts.empty());
    // A region that is gone cannot be synced.
    APS_GetEvent(p, 1)->regionID = 999;
    APS_SyncPlaylistEventsSource(p);
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{
                                 "Unable to locate original region for playlist event #2.  Unable to sync."});
}

TEST_F(PlaylistTest, EventTimesAndCrossfadesFollowTheDoors)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000, 1000, 1000});
    p->modified = 0;
    // Door 1 overlaps door 0 by 200 frames; door 2 leaves a gap of 100 after door 1.
    SD_GetDoor(p->timeline, 1)->start = 800;
    SD_GetDoor(p->timeline, 1)->end = 1800;
    SD_GetDoor(p->timeline, 2)->start = 1900;
    SD_GetDoor(p->timeline, 2)->end = 2900;
    APS_SyncPlaylistToSD(p, p->timeline);
    EXPECT_EQ(APS_GetEvent(p, 0)->xfadeOut, 200);
    EXPECT_EQ(APS_GetEvent(p, 1)->xfadeIn, 200);
    EXPECT_EQ(APS_GetEvent(p, 1)->xfadeOut, 0);
    EXPECT_EQ(APS_GetEvent(p, 2)->xfadeIn, 0);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->end, (1000 - 100) / 44100.0); // the middle of the crossfade
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 1)->start, (800 + 100) / 44100.0);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 2)->start, 1900 / 44100.0);
    EXPECT_EQ(p->modified, 1);
    p->modified = 0;
    APS_SyncPlaylistToSD(p, p->timeline);
    EXPECT_EQ(p->modified, 0); // nothing changed the second time
}

TEST_F(PlaylistTest, TheCDLeadInPutsTheFirstDoorAtTwoSecondsAndCarriesTheRest)
{
    RURWin* w = Doc(500000);
    PlaylistRecord* p = NewPlaylist(true);
    AddEvents(p, w, {5880, 5880});
    // Added at 2 s with a pause offset of 0, shallower than -2 s: the pause and the gap become 2 s.
    APS_UpdateProgramDuration(p);
    EXPECT_DOUBLE_EQ(Door(p, 0).start, 88200);
    EXPECT_DOUBLE_EQ(Door(p, 0).pauseOffset, -88200);
    EXPECT_EQ(APS_GetEvent(p, 0)->gap, 88200);
    // Both doors dragged 0.1 s earlier in slip mode: the lead-in puts door 0 back at 2 s and, with the
    // shuffle nudge, door 1 follows; the slip mode and the selection stay as they were.
    for (int16_t i = 0; i < 2; ++i)
    {
        SD_GetDoor(p->timeline, i)->start -= 4410;
        SD_GetDoor(p->timeline, i)->end -= 4410;
    }
    p->timeline->shuffle = false;
    SD_SelectDoor(p->timeline, 1, true);
    APS_UpdateProgramDuration(p);
    EXPECT_DOUBLE_EQ(Door(p, 0).start, 88200);
    EXPECT_DOUBLE_EQ(Door(p, 1).start, 88200 + 5880);
    EXPECT_FALSE(p->timeline->shuffle);
    EXPECT_FALSE(Door(p, 0).selected);
    EXPECT_TRUE(Door(p, 1).selected);
    // A plain playlist keeps its first door where it is.
    p->audioCD = 0;
    SD_GetDoor(p->timeline, 0)->pauseOffset = 0;
    APS_UpdateProgramDuration(p);
    EXPECT_DOUBLE_EQ(Door(p, 0).pauseOffset, 0);
}

TEST_F(PlaylistTest, TheProgramDurationIsRedPastSeventyFourMinutesOnACD)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(true);
    AddEvents(p, w, {1000});
    struct Case
    {
        double endSeconds;
        bool cd;
        const char* text;
        bool red;
    };
    const Case kCases[] = {
        {4441, true, "Program Duration: 01:14:01.000", true},
        {4440, true, "Program Duration: 01:14:00.000", false},
        {4441, false, "Program Duration: 01:14:01.000", false},
        {65.25, true, "Program Duration: 00:01:05.250", false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        SD_GetDoor(p->timeline, 0)->end = c.endSeconds * 44100;
        p->audioCD = c.cd ? 1 : 0;
        char text[64];
        Boolean red = !c.red;
        APS_ProgramDurationText(p, text, sizeof text, &red);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(bool(red), c.red);
    }
    // In CD frames: 65.25 s is 4893.75 frames of 1/75 s, padded to nine digits.
    APS_ChangeUnits(p, 10);
    EXPECT_EQ(plUnitsV, 10);
    EXPECT_EQ(p->timeline->units, 10);
    char text[64];
    APS_ProgramDurationText(p, text, sizeof text, nullptr);
    EXPECT_STREQ(text, "Program Duration: 000004893");
}

TEST_F(PlaylistTest, SelectionQueriesAndTheDocumentsInUse)
{
    RURWin* w = Doc(100000);
    RURWin* unused = Doc(1000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000, 2000, 3000});
    EXPECT_EQ(APS_GetFirstSelectedEvent(p), -1);
    EXPECT_DOUBLE_EQ(APS_GetFirstSelectedEventTime(p), 0);
    EXPECT_DOUBLE_EQ(APS_GetLastSelectedEventTime(p), 0);
    SD_SelectDoor(p->timeline, 1, true);
    SD_SelectDoor(p->timeline, 2, true);
    EXPECT_EQ(APS_GetFirstSelectedEvent(p), 1);
    EXPECT_DOUBLE_EQ(APS_GetFirstSelectedEventTime(p), 1000 / 44100.0);
    EXPECT_DOUBLE_EQ(APS_GetLastSelectedEventTime(p), 3000 / 44100.0);
    EXPECT_DOUBLE_EQ(APS_GetLastPlaylistTime(p), 6000 / 44100.0);
    EXPECT_TRUE(APS_WinRelatedToPlaylist(p, w));
    EXPECT_FALSE(APS_WinRelatedToPlaylist(p, unused));
    EXPECT_FALSE(APS_PlaylistUsesVST(p));
    // An active insert chain processes the playlist too.
    gInsertChain.store([](Ptr, int16_t, int32_t, int16_t) {});
    gInsertsActive.store(1);
    EXPECT_TRUE(APS_PlaylistUsesVST(p));
    gInsertsActive.store(0);
    EXPECT_FALSE(APS_PlaylistUsesVST(p));
    gInsertChain.store(nullptr);
    APS_GetEvent(p, 2)->pluginState = NewPtrClear(16);
    EXPECT_TRUE(APS_PlaylistUsesVST(p));
}

TEST_F(PlaylistTest, ADocumentThePlaylistUsesRefusesToClose)
{
    RURWin* w = Doc(100000);
    RURWin* unused = Doc(1000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000});
    w->modified = unused->modified = 0;
    EXPECT_EQ(RUR_WinKill(int16_t(w - gafmWin), 1, 0, 0), -1);
    EXPECT_EQ(AlertTitles(),
              std::vector<std::string>{"This window may not be closed because there is a playlist "
                                       "associated with it.  Please close the playlist you are working "
                                       "with before closing this window."});
    EXPECT_EQ(numRURWin, 2);
    // Another document closes; so does this one when forced.
    unused->window = nullptr; // the test's own window, disposed at the end
    EXPECT_EQ(RUR_WinKill(int16_t(unused - gafmWin), 1, 0, 0), 0);
    EXPECT_EQ(numRURWin, 1);
    w = &gafmWin[0];
    w->window = nullptr;
    EXPECT_EQ(RUR_WinKill(0, 1, 1, 0), 0);
    EXPECT_EQ(numRURWin, 0);
}

TEST_F(PlaylistTest, ClosingAsksOnlyAboutUnsavedChanges)
{
    struct Case
    {
        bool modified;
        std::vector<DialogItemIndex> answers; // 1 Save, 2 Cancel, 3 Don't Save
        int16_t result;
        size_t asked;
        bool open;
    };
    const Case kCases[] = {
        {false, {}, 0, 0, false},
        {true, {2}, -1, 1, true},
        {true, {3}, 0, 1, false},
        // A save whose file dialog is cancelled writes nothing and leaves the playlist modified: the
        // question comes again.
        {true, {1, 1, 3}, 0, 3, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.asked);
        RURWin* w = Doc(10000);
        PlaylistRecord* p = NewPlaylist(false);
        AddEvents(p, w, {1000});
        p->modified = c.modified ? 1 : 0;
        std::vector<platform::alert::AlertRecord> asked;
        size_t next = 0;
        platform::alert::SetAlertRunner(
            [&](const platform::alert::AlertRecord& r)
            {
                asked.push_back(r);
                const DialogItemIndex answer =
                    next < c.answers.size() ? c.answers[next++] : DialogItemIndex(2);
                if (answer == 1) // Save asks for a file first: Escape cancels that dialog
                    platform::toolbox::test::OnNextFileDialog([]
                                                              { platform::toolbox::test::Type(0x35, 27); });
                return answer;
            });
        EXPECT_EQ(APS_KillPlaylist(p), c.result);
        EXPECT_EQ(asked.size(), c.asked);
        for (const auto& a : asked)
        {
            EXPECT_EQ(a.title, "The playlist Untitled Playlist has unsaved changes.");
            EXPECT_EQ(a.text, "Would you like to save the changes?");
            EXPECT_EQ(a.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        }
        EXPECT_EQ(currPL != nullptr, c.open);
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        platform::alert::SetAlertRunner(nullptr);
    }
    EXPECT_EQ(APS_KillPlaylist(nullptr), 0);
}

TEST_F(PlaylistTest, EventsFromTheirTimesPlaceDoorsOverTheCrossfades)
{
    // The older files' way (keep-bounds clear): the door starts a crossfade-in before the event's time
    // and shows half of each crossfade more source.
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {1000});
    PlaylistEvent e{};
    e.sourceWindow = w->window;
    e.sourceStart = 5000;
    e.sourceEnd = 7000;
    e.start = 0.5; // ignored: the event follows the last door
    e.end = 0.5 + 2000.0 / 44100;
    e.xfadeIn = 200;
    e.xfadeOut = 101;
    e.trackStartOffset = 30;
    e.pauseOffset = -20;
    ASSERT_EQ(APS_AddEventToPlaylist(p, e, 0, false), 1);
    // Door start 1000 - 200; source 5000 - 100 .. 7000 + 50 (halves truncated); end 800 + 2150.
    EXPECT_DOUBLE_EQ(Door(p, 1).start, 800);
    EXPECT_DOUBLE_EQ(Door(p, 1).sourceStart, 4900);
    EXPECT_DOUBLE_EQ(Door(p, 1).sourceEnd, 7050);
    EXPECT_DOUBLE_EQ(Door(p, 1).end, 2950);
    EXPECT_DOUBLE_EQ(Door(p, 1).trackOffset, 30);
    EXPECT_DOUBLE_EQ(Door(p, 1).pauseOffset, -20);
    // The event's own crossfades wait for the synchronisation with the doors.
    EXPECT_EQ(APS_GetEvent(p, 1)->xfadeIn, 0);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 1)->start, 1000 / 44100.0);
    EXPECT_NEAR(APS_GetEvent(p, 1)->end, 3000 / 44100.0, 1e-12);
    // An event whose document is not open is not added.
    e.sourceWindow = nullptr;
    EXPECT_EQ(APS_AddEventToPlaylist(p, e, 0, false), 0);
    EXPECT_EQ(p->eventCount, 2);
}

TEST_F(PlaylistTest, LeavingTheRegionDialogValidatesTheOpenPlaylist)
{
    namespace test = platform::toolbox::test;
    RURWin* w = Doc(10000);
    PlaylistRecord* p = NewPlaylist(false);
    const int16_t r = Region(w, 8000, 12000, "far");
    ASSERT_EQ(Add(p, w, r), 1);
    WhenDialogOpens([&](DialogRef d) { test::Click(ItemCentre(d, 2)); });
    EXPECT_EQ(RUR_EditRegion(w, w->regions[r].regionID), -1);
    EXPECT_EQ(AlertTitles(),
              std::vector<std::string>{"Error!  Playlist event 1 far exceeds the length of the source "
                                       "audio document.  The playlist event's length will be "
                                       "adjusted."});
    EXPECT_DOUBLE_EQ(Door(p, 0).sourceEnd, 10000);
}
