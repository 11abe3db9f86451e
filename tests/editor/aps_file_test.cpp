// The playlist file over real documents: saving and reopening a playlist of three documents, what the
// metadata tool reads from it, saves that fail or replace a file, the older files converted on open,
// closing with Save, and the text report. Expected values are set by the test or worked out by hand
// beside each check.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/common/sd_timestring.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_file.h"
#include "editor/shell/rur_open.h"
#include "platform/toolbox/headless/test_input.h"
#include "playlist_file_bytes.h"
#include "playlist_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using plbytes::Builder;

namespace
{

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The output of the metadata tool run on a file.
std::string RunMDImport(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = ZEPH_MDIMPORT, arg = path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(fds[0]);
    if (spawned == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

} // namespace

class PlaylistFileTest : public PlaylistTest
{
protected:
    // A document over a test signal whose file is its source file (an alias can be made of it).
    RURWin* FiledDoc(int32_t frames)
    {
        RURWin* w = Doc(frames);
        w->fileSpec = reinterpret_cast<AAMEdit*>(*w->editList->edits)[0].file->spec;
        return w;
    }

    StandardFileReply Reply(const char* name)
    {
        StandardFileReply r{};
        r.sfGood = 1;
        r.sfFile = Spec(name);
        return r;
    }

    static int16_t RegionID(RURWin* w, int16_t index) { return w->regions[index].regionID; }

    bool AlertSaid(const std::string& text) const
    {
        for (const auto& a : mAlerts)
            if (a.title.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(PlaylistFileTest, APlaylistOfThreeDocumentsIsEqualEventForEventAfterSavingAndReopening)
{
    RURWin* docs[3] = {FiledDoc(200000), FiledDoc(200000), FiledDoc(200000)};
    const char* names[3] = {"Alpha", "Beta", "Gamma"};
    const int32_t starts[3] = {1000, 2000, 500};
    PlaylistRecord* p = NewPlaylist(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add(p, docs[i], Region(docs[i], starts[i], starts[i] + 44100, names[i])), 1);
    // The arrangement: event 1 crosses into event 0 by 2000 frames; a 10000-frame gap before event 2,
    // whose track marker sits 500 frames into it; three gains; a fade-in shape on event 1.
    struct Placement
    {
        double start, end, sourceStart, sourceEnd, trackOffset, pauseOffset, gain;
    };
    const Placement expected[3] = {
        {0, 44100, 1000, 45100, 0, 0, 16384},
        {42100, 86200, 2000, 46100, 0, 0, 32768},
        {96200, 140300, 500, 44600, 500, -10000, 65536},
    };
    for (int16_t i = 0; i < 3; ++i)
    {
        SDDoor* d = SD_GetDoor(p->timeline, i);
        d->start = expected[i].start;
        d->end = expected[i].end;
        d->trackOffset = expected[i].trackOffset;
        d->pauseOffset = expected[i].pauseOffset;
        APS_GetEvent(p, i)->gain = expected[i].gain;
    }
    Envelope shape;
    NewEnvelope(&shape);
    NewSegment(&shape, 0.0f, 0.0f);
    NewSegment(&shape, 0.5f, 0.25f);
    NewSegment(&shape, 1.0f, 1.0f);
    *APS_GetEvent(p, 1)->fadeIn = shape;
    APS_GetEvent(p, 0)->emphasis = 1;
    APS_GetEvent(p, 2)->copyProtect = 1;
    APS_GetEvent(p, 2)->cdTextEnabled = 1;
    std::memcpy(APS_GetEvent(p, 0)->trackCDText->code, "\x0CUSABC1234567", 13);
    std::memcpy(p->discCDText->title,
                "\x05"
                "Album",
                6);
    p->discCDText->genre = 7;
    SD_GetDoor(p->timeline, 1)->selected = true;
    APS_SyncPlaylistToSD(p, p->timeline);

    const StandardFileReply reply = Reply("song.zpl");
    ASSERT_EQ(APS_SavePlaylist5(p, &reply, true), 1);
    p->modified = 0;
    APS_DisposePlaylistRecord(p);
    ASSERT_EQ(currPL, nullptr);

    APS_OpenPlaylist5(&reply);
    p = currPL;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->eventCount, 3);
    EXPECT_EQ(p->modified, 0);
    EXPECT_FLOAT_EQ(p->rate, 44100.0f);
    EXPECT_EQ(p->audioCD, 0);
    EXPECT_TRUE(CompareFSSpec(p->file, reply.sfFile));
    EXPECT_EQ(std::memcmp(p->discCDText->title,
                          "\x05"
                          "Album",
                          6),
              0);
    EXPECT_EQ(p->discCDText->genre, 7);
    for (int16_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const PlaylistEvent* e = APS_GetEvent(p, i);
        const SDDoor& d = Door(p, i);
        EXPECT_STREQ(e->name, names[i]);
        EXPECT_EQ(e->sourceWindow, docs[i]->window);
        EXPECT_DOUBLE_EQ(d.start, expected[i].start);
        EXPECT_DOUBLE_EQ(d.end, expected[i].end);
        EXPECT_DOUBLE_EQ(d.sourceStart, expected[i].sourceStart);
        EXPECT_DOUBLE_EQ(d.sourceEnd, expected[i].sourceEnd);
        EXPECT_DOUBLE_EQ(d.trackOffset, expected[i].trackOffset);
        EXPECT_DOUBLE_EQ(d.pauseOffset, expected[i].pauseOffset);
        EXPECT_DOUBLE_EQ(e->gain, expected[i].gain);
        EXPECT_EQ(e->selected, i == 1 ? 1 : 0);
        EXPECT_EQ(d.selected, i == 1);
        EXPECT_EQ(e->emphasis, i == 0 ? 1 : 0);
        EXPECT_EQ(e->copyProtect, i == 2 ? 1 : 0);
        EXPECT_EQ(e->cdTextEnabled, i == 2 ? 1 : 0);
        ASSERT_NE(e->fadeIn, nullptr);
        ASSERT_NE(e->fadeOut, nullptr);
        // The fades were filed in thousandths: the ramps and the shape come back exactly.
        const std::vector<std::pair<float, float>> in =
            i == 1 ? std::vector<std::pair<float, float>>{{0, 0}, {0.5f, 0.25f}, {1, 1}}
                   : std::vector<std::pair<float, float>>{{0, 0}, {1, 1}};
        ASSERT_EQ(e->fadeIn->points.size(), in.size());
        for (size_t k = 0; k < in.size(); ++k)
        {
            EXPECT_FLOAT_EQ(e->fadeIn->points[k].position, in[k].first);
            EXPECT_FLOAT_EQ(e->fadeIn->points[k].level, in[k].second);
        }
        ASSERT_EQ(e->fadeOut->points.size(), 2u);
        EXPECT_FLOAT_EQ(e->fadeOut->points[0].level, 1.0f);
    }
    // The crossfade and the times follow from the doors: 44100 - 42100 = 2000 frames of overlap.
    EXPECT_EQ(APS_GetEvent(p, 0)->xfadeOut, 2000);
    EXPECT_EQ(APS_GetEvent(p, 1)->xfadeIn, 2000);
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 1)->start, (42100 + 1000) / 44100.0);
    EXPECT_EQ(std::memcmp(APS_GetEvent(p, 0)->trackCDText->code, "\x0CUSABC1234567", 13), 0);

    // The metadata tool reads the same file: its event count, rate, album (the file's name) and names.
    const std::string out = RunMDImport(PathOf("song.zpl"));
    EXPECT_NE(out.find("com_orvel_zeph_playlist_event_name = (\"Alpha\", \"Beta\", \"Gamma\")"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("com_orvel_zeph_playlist_num_events = 3"), std::string::npos) << out;
    EXPECT_NE(out.find("kMDItemAlbum = \"song\""), std::string::npos) << out;
    EXPECT_NE(out.find("kMDItemAudioSampleRate = 44100"), std::string::npos) << out;
}

TEST_F(PlaylistFileTest, ASaveReplacesTheFileWholeOrLeavesTheOldOneUntouched)
{
    const std::vector<uint8_t> old(50000, 'k');
    WriteBytes("keep.zpl", old);
    RURWin* w = Doc(100000); // no file yet: no alias can be made of it
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {4410, 4410});
    const StandardFileReply reply = Reply("keep.zpl");
    EXPECT_EQ(APS_SavePlaylist5(p, &reply, true), 0);
    EXPECT_EQ(ReadFile(PathOf("keep.zpl")), old);
    EXPECT_TRUE(AlertSaid("Zeph™ did not save this playlist!"));

    w->fileSpec = reinterpret_cast<AAMEdit*>(*w->editList->edits)[0].file->spec;
    EXPECT_EQ(APS_SavePlaylist5(p, &reply, true), 1);
    const std::vector<uint8_t> now = ReadFile(PathOf("keep.zpl"));
    // The whole new file and nothing of the old one's tail: it ends with the last event's 'lrvp' chunk
    // (tag, length 2, value 2: both channels).
    ASSERT_GT(now.size(), 12u);
    EXPECT_LT(now.size(), old.size());
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 4), (std::vector<uint8_t>{'P', 'l', 'V', '5'}));
    EXPECT_EQ(std::vector<uint8_t>(now.end() - 10, now.end()),
              (std::vector<uint8_t>{'l', 'r', 'v', 'p', 0, 0, 0, 2, 0, 2}));
    // 'EVTS', the int32 count 2, then 'audE' with length 0.
    const std::vector<uint8_t> marker{'E', 'V', 'T', 'S', 0, 0, 0, 2, 'a', 'u', 'd', 'E', 0, 0, 0, 0};
    EXPECT_NE(std::search(now.begin(), now.end(), marker.begin(), marker.end()), now.end());
    FInfo info{};
    FSSpec spec = reply.sfFile;
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, kAPSTypePlV5);
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        EXPECT_EQ(entry.path().filename().string().find("TEMP"), std::string::npos) << entry.path();
}

// Opening a playlist file that cannot become the open playlist leaves the open playlist as it was:
// the same record over its own file, its events and its unsaved changes, and no question about saving
// them, since nothing replaces it. So for a damaged file (a saved one cut short), found as the file is
// read, and for the failures found after that, as the events' source documents are looked for: a
// source document that is missing (the user does not look for it), and a read the user stops with
// Escape. Each is said once.
// Opened as File > Open opens it, only a file that opened joins the recent files: the damaged one is
// not offered again.
TEST_F(PlaylistFileTest, ADamagedFileLeavesTheOpenPlaylistAsItWas)
{
    RURWin* w = FiledDoc(100000);
    // The file of a playlist without events, as the writer makes it.
    PlaylistRecord* none = NewPlaylist(false);
    StandardFileReply empty = Reply("empty.zpl");
    empty.sfType = kAPSTypePlV5;
    ASSERT_EQ(APS_SavePlaylist5(none, &empty, true), 1);
    none->modified = 0;
    APS_DisposePlaylistRecord(none);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {4410, 4410});
    StandardFileReply good = Reply("good.zpl");
    good.sfType = kAPSTypePlV5;
    ASSERT_EQ(APS_SavePlaylist5(p, &good, true), 1);
    p->modified = 0;
    APS_DisposePlaylistRecord(p);
    auto recentNames = []
    {
        std::vector<std::string> names;
        for (int i = 0; i < kRecentDocuments; ++i)
            if (ThePreferences().lastDocumentName[i])
                names.push_back(*ThePreferences().lastDocumentName[i]);
        return names;
    };
    EXPECT_TRUE(OpenAudio(good, 1, nullptr, 0));
    const std::vector<std::string> recentAfterGood = recentNames();
    ASSERT_FALSE(recentAfterGood.empty());
    EXPECT_EQ(recentAfterGood[0], "good.zpl");
    p = currPL;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->eventCount, 2);
    p->modified = 1; // an unsaved change
    const std::vector<uint8_t> whole = ReadFile(PathOf("good.zpl"));
    ASSERT_GT(whole.size(), 40u);
    WriteBytes("cut.zpl", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    StandardFileReply cut = Reply("cut.zpl");
    cut.sfType = kAPSTypePlV5;
    mAlerts.clear();
    EXPECT_FALSE(OpenAudio(cut, 1, nullptr, 0));
    EXPECT_EQ(recentNames(), recentAfterGood) << "the damaged file is not among the recent files";

    // cut.zpl: the saved file cut short.
    WriteBytes("cut.zpl", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    // rate.zpl: the saved file with bytes 6 to 9 (the event count and the top of the sample rate) set
    // to FF, which leaves a negative sample rate.
    std::vector<uint8_t> badRate = whole;
    std::fill(badRate.begin() + 6, badRate.begin() + 10, uint8_t(0xFF));
    WriteBytes("rate.zpl", badRate);
    // lost.zpl: one event over a document that is nowhere.
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 1, 44100);
    b.I16("redB", 0).Tag("EVTS").U32(1).Header("audE", 0);
    b.Chunk("alis", plbytes::Alias(PathOf("gone.aif"))).I16("rgID", 1).Name("lost").F64("rgRS", 0);
    b.F64("rgRE", 4410).I32("xfit", 0).I32("xfot", 0);
    WriteBytes("lost.zpl", b.bytes);
    // Copies of the saved file cut or changed at offsets from its layout: the header (12 bytes) and the
    // disc's CD-Text chunk (8 + 4098) end at 4118; 'prrl' (16 bytes) ends at 4134, and 4140 lies inside
    // the chunk header of 'porl'; the playlist chunks end where 'EVTS' begins.
    const char kEVTS[] = "EVTS", kBegn[] = "begn";
    const long evts = long(std::search(whole.begin(), whole.end(), kEVTS, kEVTS + 4) - whole.begin());
    ASSERT_LT(size_t(evts), whole.size());
    WriteBytes("cut4118.zpl", std::vector<uint8_t>(whole.begin(), whole.begin() + 4118));
    WriteBytes("cut4140.zpl", std::vector<uint8_t>(whole.begin(), whole.begin() + 4140));
    WriteBytes("cutevts.zpl", std::vector<uint8_t>(whole.begin(), whole.begin() + evts));
    // zeros.zpl: the header, then zeros to the saved file's length.
    std::vector<uint8_t> zeros(whole.begin(), whole.begin() + 12);
    zeros.resize(whole.size(), 0);
    WriteBytes("zeros.zpl", zeros);
    // nan.zpl: the first event's 'begn' (its double 8 bytes past the tag) is not a number.
    std::vector<uint8_t> nan = whole;
    const auto begn = std::search(nan.begin() + evts, nan.end(), kBegn, kBegn + 4);
    ASSERT_NE(begn, nan.end());
    std::fill(begn + 8, begn + 16, uint8_t(0xFF));
    WriteBytes("nan.zpl", nan);
    // bigrate.zpl: the sample rate (bytes 8 to 11) 2147483647.
    std::vector<uint8_t> bigRate = whole;
    const uint8_t top[4] = {0x7F, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(top), std::end(top), bigRate.begin() + 8);
    WriteBytes("bigrate.zpl", bigRate);
    // The progress of the read takes Escape only while the Transport shows.
    WindowRef transport = nullptr;
    Rect bounds{40, 40, 120, 640};
    ASSERT_EQ(CreateNewWindow(kFloatingWindowClass, 0, &bounds, &transport), noErr);
    static WindowRef sTransport = nullptr;
    sTransport = transport;
    const APMProgressHooks shellHooks = APM_ProgressHooks();

    const struct
    {
        const char* file;
        const char* said;
    } kCases[] = {
        {"good.zpl", nullptr}, // stopped with Escape
        {"cut.zpl", "The playlist \"cut.zpl\" could not be read: it is damaged or cut short"},
        {"rate.zpl",
         "The playlist \"rate.zpl\" could not be read: it is damaged (its header gives no sample rate)"},
        {"lost.zpl", "A source document needed for this playlist could not be opened."},
        {"cut4118.zpl", "The playlist \"cut4118.zpl\" could not be read: it is cut short or damaged (it ends "
                        "before the last of the events it lists).  If you have another copy of it, open that "
                        "one."},
        {"cut4140.zpl", "The playlist \"cut4140.zpl\" could not be read: it is cut short or damaged"},
        {"cutevts.zpl", "The playlist \"cutevts.zpl\" could not be read: it is cut short or damaged"},
        {"zeros.zpl", "The playlist \"zeros.zpl\" could not be read: it is cut short or damaged"},
        {"nan.zpl",
         "The playlist \"nan.zpl\" could not be read: it is damaged (a time or an event count in it "
         "is not a number, or lies beyond the longest playlist).  If you have another copy of it, "
         "open that one."},
        {"bigrate.zpl",
         "The playlist \"bigrate.zpl\" could not be read: it is damaged (its header gives a "
         "sample rate outside the 1000 Hz to 768000 Hz that Zeph™ plays).  If you have another "
         "copy of it, open that one."},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.said ? c.file : "stopped");
        // A question asked again and again (a save of the open playlist that the held Escape stops)
        // is cancelled after a few rounds, so that such a failure ends.
        platform::alert::SetAlertRunner(
            [this](const platform::alert::AlertRecord& r)
            {
                mAlerts.push_back(r);
                if (mAlerts.size() > 4 && r.cancelItem)
                    return r.cancelItem;
                return r.title.find("could not be found") != std::string::npos ? DialogItemIndex(2)
                                                                               : r.defaultItem;
            });
        if (!c.said)
        {
            APMProgressHooks hooks = shellHooks;
            hooks.transport = [] { return sTransport; };
            EXPECT_TRUE(InstallProgressHooks(hooks));
            platform::toolbox::test::KeyDown(53, 0x1B, 0);
            EventRecord e{};
            GetNextEvent(keyDownMask, &e);
        }
        mAlerts.clear();
        StandardFileReply other = Reply(c.file);
        other.sfType = kAPSTypePlV5;
        EXPECT_FALSE(OpenAudio(other, 1, nullptr, 0));
        EXPECT_EQ(recentNames(), recentAfterGood) << "the file is not among the recent files";
        if (!c.said)
        {
            platform::toolbox::test::KeyUp(53, 0x1B, 0);
            EXPECT_TRUE(InstallProgressHooks(shellHooks));
        }
        platform::alert::SetAlertRunner(nullptr);

        std::string said;
        for (const auto& a : mAlerts)
            said += a.title + " " + a.text + "\n";
        if (c.said)
        {
            EXPECT_TRUE(AlertSaid(c.said)) << said;
        }
        EXPECT_EQ(mAlerts.size(), c.said ? (std::strcmp(c.file, "lost.zpl") == 0 ? 2u : 1u) : 0u) << said;
        ASSERT_EQ(currPL, p) << "the open playlist was closed";
        EXPECT_EQ(p->eventCount, 2);
        EXPECT_EQ(p->modified, 1);
        EXPECT_TRUE(CompareFSSpec(p->file, good.sfFile));
        EXPECT_EQ(ReadFile(PathOf("good.zpl")), whole) << "not saved over without a question";
    }
    DisposeWindow(transport);

    // The writer's empty playlist opens, as an empty playlist, and joins the recent files.
    p->modified = 0;
    mAlerts.clear();
    EXPECT_TRUE(OpenAudio(empty, 1, nullptr, 0));
    EXPECT_TRUE(mAlerts.empty());
    ASSERT_NE(currPL, nullptr);
    EXPECT_EQ(currPL->eventCount, 0);
    EXPECT_EQ(recentNames().at(0), "empty.zpl");
}

// A file named as a playlist that holds something else altogether (random bytes) is refused as a
// damaged playlist, by its name, when it is opened as the user opens files: not as a sound file the
// audio import cannot read. No document is left open for it.
TEST_F(PlaylistFileTest, RandomBytesNamedAsAPlaylistAreCalledADamagedPlaylist)
{
    std::vector<uint8_t> noise(4096);
    uint32_t x = 12345;
    for (uint8_t& byte : noise)
    {
        x = x * 1103515245u + 12345u;
        byte = uint8_t(x >> 24);
    }
    WriteBytes("noise.zpl", noise);
    const int16_t documents = numRURWin;
    platform::alert::SetAlertRunner(
        [this](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            return r.defaultItem;
        });
    mAlerts.clear();
    EXPECT_FALSE(OpenAudio(Reply("noise.zpl"), 0, nullptr, 0));
    platform::alert::SetAlertRunner(nullptr);
    EXPECT_EQ(AlertTitles(), (std::vector<std::string>{
                                 "The playlist \"noise.zpl\" could not be read: it does not begin as a Zeph™ "
                                 "playlist does, so it is another kind of file or it is damaged."}));
    EXPECT_EQ(numRURWin, documents);
    EXPECT_EQ(currPL, nullptr);
}

TEST_F(PlaylistFileTest, OlderFilesConvertIntoAnUntitledPlaylistAndTheOriginalStays)
{
    RURWin* w = FiledDoc(200000);
    const int16_t a = RegionID(w, Region(w, 1000, 45100, "A"));
    const int16_t b = RegionID(w, Region(w, 50000, 94100, "B"));
    FSRef ref;
    uint8_t path[1024];
    ASSERT_EQ(FSpMakeFSRef(&w->fileSpec, &ref), noErr);
    ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
    const std::vector<uint8_t> alias = plbytes::Alias(reinterpret_cast<const char*>(path));

    // 'Play': two events of one second; 2000 frames of crossfade between them (filed × 1000); a third
    // event names a region the document does not have.
    Builder play;
    play.U16(3).U32(44100);
    const struct
    {
        int16_t region;
        uint32_t start, end, xin, xout;
    } events[3] = {{a, 0, 1000, 0, 2000000}, {b, 1000, 2000, 2000000, 0}, {99, 2000, 3000, 0, 0}};
    for (const auto& e : events)
    {
        play.U32(0).U16(8003).U32(e.start).U32(e.end).U32(uint32_t(alias.size())).Raw(alias);
        play.U16(uint16_t(e.region)).F32(16384.0f);
        play.U16(2).U32(0).U32(0).U32(1000).U32(1000).U16(0);
        play.U32(e.xin).U32(e.xout).U16(0).U16(0).U32(0);
    }
    WriteBytes("old.play", play.bytes);
    const StandardFileReply oldReply = Reply("old.play");
    APS_OpenPlaylist(&oldReply);
    PlaylistRecord* p = currPL;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->eventCount, 2);
    EXPECT_TRUE(
        AlertSaid("A region required by this playlist was not found in " +
                  std::string(reinterpret_cast<const char*>(w->fileSpec.name + 1), w->fileSpec.name[0])));
    // Laid out from times and crossfades (by hand): event 0 at 0, its source out 45100 + 2000 / 2;
    // event 1 starts at the end of door 0 (45100) less its 2000 frames of crossfade in, its source
    // in 50000 - 2000 / 2.
    EXPECT_DOUBLE_EQ(Door(p, 0).start, 0);
    EXPECT_DOUBLE_EQ(Door(p, 0).sourceStart, 1000);
    EXPECT_DOUBLE_EQ(Door(p, 0).sourceEnd, 46100);
    EXPECT_DOUBLE_EQ(Door(p, 0).end, 45100);
    EXPECT_DOUBLE_EQ(Door(p, 1).start, 43100);
    EXPECT_DOUBLE_EQ(Door(p, 1).sourceStart, 49000);
    EXPECT_DOUBLE_EQ(Door(p, 1).sourceEnd, 94100);
    EXPECT_DOUBLE_EQ(Door(p, 1).end, 88200);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(APS_GetEvent(p, 0)->gain, 16384.0);
    EXPECT_EQ(APS_GetEvent(p, 0)->xfadeOut, 2000);
    EXPECT_EQ(p->audioCD, 0);
    // Saved only as the current format, to a file still to be chosen: never over the original.
    EXPECT_EQ(p->file.vRefNum, kAPSUntitledVolume);
    EXPECT_EQ(p->modified, 1);
    EXPECT_EQ(ReadFile(PathOf("old.play")), play.bytes);

    // 'PlV2': the backup is declined; the version-4 fade-in (0, 0)-(1, 1) becomes 21 points.
    Builder v2 = plbytes::Header("PlV2", 0x0200, 1, 44100);
    v2.Header("audE", 0).I16("stat", 8003).I32("begn", 0).I32("end ", 1000).I32("gap ", 0);
    v2.Chunk("alis", alias).I16("rgID", a).Name("two").F64("rgRS", 1000).F64("rgRE", 45100);
    v2.F64("gain", 32768).I16("#ixs", 2).Points({{0, 0}, {1000, 1000}}).I16("#oxs", 0);
    v2.I32("xfit", 0).I32("xfot", 0);
    WriteBytes("old2", v2.bytes);
    platform::alert::SetAlertRunner(
        [this](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            if (r.title == "This playlist was made in an older Zeph version.")
                return DialogItemIndex(2); // "Don't backup"
            return r.defaultItem;
        });
    p->modified = 0; // the converted playlist goes without a question
    const StandardFileReply v2Reply = Reply("old2");
    APS_OpenPlaylist2(&v2Reply);
    p = currPL;
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AlertSaid("This playlist was made in an older Zeph version."));
    ASSERT_EQ(p->eventCount, 1);
    EXPECT_STREQ(APS_GetEvent(p, 0)->name, "two");
    EXPECT_DOUBLE_EQ(Door(p, 0).sourceStart, 1000);
    EXPECT_DOUBLE_EQ(Door(p, 0).end, 44100);
    ASSERT_NE(APS_GetEvent(p, 0)->fadeIn, nullptr);
    ASSERT_EQ(APS_GetEvent(p, 0)->fadeIn->points.size(), 21u);
    EXPECT_NEAR(APS_GetEvent(p, 0)->fadeIn->points[5].level, std::sqrt(0.25), 1e-6);
    EXPECT_EQ(p->file.vRefNum, kAPSUntitledVolume);
    EXPECT_EQ(ReadFile(PathOf("old2")), v2.bytes);
}

TEST_F(PlaylistFileTest, ClosingWithSaveWritesTheFile)
{
    RURWin* w = FiledDoc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {4410});
    p->file = Spec("closed.zpl");
    ASSERT_TRUE(p->modified);
    // The save question is answered with its default button, Save.
    EXPECT_EQ(APS_KillPlaylist(p), 0);
    EXPECT_EQ(currPL, nullptr);
    APSFileContents c;
    EXPECT_EQ(APS_ReadPlaylist5Bytes(ReadFile(PathOf("closed.zpl")), &c), APSReadError::kNone);
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_STREQ(c.events[0].name, "e0");
}

TEST_F(PlaylistFileTest, TheReportShowsTracksOverlapsGainsAndTheISRC)
{
    plUnitsV = kSDUnitsSamples;
    RURWin* w = Doc(200000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {44100, 44100});
    // Door 1 moved 1000 frames into door 0: 43100 .. 87200.
    SD_GetDoor(p->timeline, 1)->start -= 1000;
    SD_GetDoor(p->timeline, 1)->end -= 1000;
    APS_GetEvent(p, 1)->gain = 16384.0; // half: -6.0 dB
    APS_GetEvent(p, 1)->copyProtect = 1;
    std::memcpy(APS_GetEvent(p, 1)->trackCDText->code, "\x0CUSABC1234567", 13);
    EXPECT_EQ(APS_PlaylistReportText(p), "NAME\tSTART\tEND\tGAP\tXF-IN TIME\tXF-OUT TIME\tGAIN\tCP\tEMP\tISRC"
                                         "\re0\t0\t43100\t0\t0\t1000\t+0.0dB\t \t \t"
                                         "\re1\t43100\t87200\t0\t1000\t0\t-6.0dB\tX\t \tUS-ABC-12-34567");
}

TEST_F(PlaylistFileTest, AMissingSourceDocumentAbandonsTheReadWhenTheUserDoesNotLookForIt)
{
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 1, 44100);
    b.I16("redB", 0).Tag("EVTS").U32(1).Header("audE", 0);
    b.Chunk("alis", plbytes::Alias(PathOf("gone.aif"))).I16("rgID", 1).Name("lost").F64("rgRS", 0);
    b.F64("rgRE", 4410).I32("xfit", 0).I32("xfot", 0);
    WriteBytes("lost.zpl", b.bytes);
    // The question names the file the alias records; "Cancel" declines to look for it.
    platform::alert::SetAlertRunner(
        [this](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            return r.title.find("could not be found") != std::string::npos ? DialogItemIndex(2)
                                                                           : r.defaultItem;
        });
    const StandardFileReply reply = Reply("lost.zpl");
    APS_OpenPlaylist5(&reply);
    EXPECT_EQ(currPL, nullptr);
    EXPECT_EQ(
        AlertTitles(),
        (std::vector<std::string>{
            "The audio document gone.aif could not be found.  Would you like to look for it?",
            "A source document needed for this playlist could not be opened.  Zeph is unable to open this "
            "playlist without the required audio document."}));
}

// A missing source named in 200 bytes of UTF-8 is asked about by its whole name (not passed over for
// being longer than a catalog name).
TEST_F(PlaylistFileTest, AMissingSourceWithALongUtf8NameIsAskedAboutWhole)
{
    std::string name = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (name.size() < 196)
        name += "x";
    name += ".aif";
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 1, 44100);
    b.I16("redB", 0).Tag("EVTS").U32(1).Header("audE", 0);
    b.Chunk("alis", plbytes::Alias(PathOf(name))).I16("rgID", 1).Name("lost").F64("rgRS", 0);
    b.F64("rgRE", 4410).I32("xfit", 0).I32("xfot", 0);
    WriteBytes("lost.zpl", b.bytes);
    platform::alert::SetAlertRunner(
        [this](const platform::alert::AlertRecord& r)
        {
            mAlerts.push_back(r);
            return r.title.find("could not be found") != std::string::npos ? DialogItemIndex(2)
                                                                           : r.defaultItem;
        });
    const StandardFileReply reply = Reply("lost.zpl");
    APS_OpenPlaylist5(&reply);
    EXPECT_EQ(currPL, nullptr);
    ASSERT_FALSE(AlertTitles().empty());
    EXPECT_EQ(AlertTitles()[0],
              "The audio document " + name + " could not be found.  Would you like to look for it?");
}

// Save As takes a name typed over the whole proposed one, with a path into an existing folder (from
// the folder the dialog starts in, that of the playlist's file, or whole), and puts the playlist's
// extension ".zpl" on a name that lacks it, as a document's save dialog puts its format's on.
TEST_F(PlaylistFileTest, SaveAsTakesATypedPathAndPutsTheExtensionOn)
{
    RURWin* w = FiledDoc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {4410});
    std::filesystem::create_directory(PathOf("sub"));
    const struct
    {
        std::string typed, file;
    } cases[] = {
        {"sub/mix", "sub/mix.zpl"},
        {PathOf("sub/whole"), "sub/whole.zpl"},
        {"done.zpl", "done.zpl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        p->file = Spec("first.zpl"); // the dialog starts in this file's folder
        platform::toolbox::test::OnNextFileDialog(
            [&c]
            {
                platform::toolbox::test::Type(0x00, 'a', cmdKey); // the whole name, extension and all
                for (char ch : c.typed)
                    platform::toolbox::test::Type(0, ch);
                platform::toolbox::test::Type(0x24, '\r');
                platform::toolbox::test::Type(0x35, 27); // cancels a dialog that refused the name
            });
        const int16_t saved = APS_SavePlaylistAs(p);
        FlushEvents(everyEvent, 0);
        ASSERT_EQ(saved, 1);
        APSFileContents contents;
        EXPECT_EQ(APS_ReadPlaylist5Bytes(ReadFile(PathOf(c.file)), &contents), APSReadError::kNone);
        EXPECT_EQ(contents.events.size(), 1u);
        // The playlist's file is now the one saved.
        FSRef ref;
        uint8_t path[1024] = {};
        ASSERT_EQ(FSpMakeFSRef(&p->file, &ref), noErr);
        ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
        EXPECT_EQ(std::filesystem::path(reinterpret_cast<const char*>(path)),
                  std::filesystem::canonical(PathOf(c.file)));
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("sub/mix")));
}

// A save dialog whose folder takes no file (here one removed while the dialog shows it) is answered
// with the name, the system's reason and what has not been done, in the words of what was being saved:
// the playlist, its report, its backup copy, never "the document".
TEST_F(PlaylistFileTest, AFolderThatTakesNoFileIsSaidInTheWordsOfWhatWasSaved)
{
    RURWin* w = FiledDoc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {4410});
    const StandardFileReply good = Reply("good.zpl");
    ASSERT_EQ(APS_SavePlaylist5(p, &good, true), 1);
    const struct
    {
        const char* caller;
        std::function<void()> save;
        const char* notDone;
    } kCases[] = {
        {"Save As", [p] { APS_SavePlaylistAs(p); }, "The playlist has not been saved"},
        {"Export as Text", [p] { APS_ExportAsText(p); }, "The playlist report has not been saved"},
        {"backup copy", [&good] { APS_CreateBackupOfPlaylist(&good); },
         "The backup copy of the playlist has not been made"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.caller);
        // Every dialog starts in the folder "gone": the playlist's file is there, and so is the folder
        // a dialog without a file of its own opens in.
        int32_t goneID = 0;
        const FSSpec gone = Spec("gone");
        ASSERT_EQ(FSpDirCreate(&gone, 0, &goneID), noErr);
        p->file = FSSpec{};
        p->file.vRefNum = gone.vRefNum;
        p->file.parID = goneID;
        std::memcpy(p->file.name,
                    "\x09"
                    "first.zpl",
                    10);
        platform::toolbox::test::SetFileDialogFolder(PathOf("gone"));
        platform::alert::SetAlertRunner(
            [this](const platform::alert::AlertRecord& r)
            {
                mAlerts.push_back(r);
                return r.defaultItem;
            });
        mAlerts.clear();
        const std::string folder = PathOf("gone");
        platform::toolbox::test::OnNextFileDialog(
            [&folder]
            {
                std::filesystem::remove_all(folder);
                platform::toolbox::test::Type(0x00, 'a', cmdKey); // the whole name, extension and all
                platform::toolbox::test::Type(0, 'x');
                platform::toolbox::test::Type(0x24, '\r');
                platform::toolbox::test::Type(0x35, 27); // cancels a dialog shown again
            });
        c.save();
        FlushEvents(everyEvent, 0);
        platform::alert::SetAlertRunner(nullptr);
        const std::vector<std::string> titles = AlertTitles();
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles[0].rfind("Zeph\xE2\x84\xA2 could not write \"x", 0), 0u) << titles[0];
        EXPECT_NE(titles[0].find("\" there: No such file or directory.  " + std::string(c.notDone) +
                                 "; please choose another folder."),
                  std::string::npos)
            << titles[0];
    }
}

// Save As of a playlist saved before proposes the playlist's own name, as a document's Save As does,
// not "Untitled Playlist.zpl": typed in front of the proposed name (Home, then a folder), "sub/" puts
// the copy into that folder under the same name, also for a name of more than 64 bytes of UTF-8 (an
// FSSpec holds only its catalog form).
TEST_F(PlaylistFileTest, SaveAsProposesThePlaylistsOwnName)
{
    RURWin* w = FiledDoc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    AddEvents(p, w, {4410});
    std::filesystem::create_directory(PathOf("sub"));
    std::string longName = "Live Set \xE2\x80\x93 Op\xC3\xA9ra ";
    while (longName.size() < 90)
        longName += "x";
    longName += ".zpl";
    for (const std::string& name : {std::string("Live Set \xE2\x80\x93 take 2.zpl"), longName})
    {
        SCOPED_TRACE(name);
        // The playlist saved under the name first.
        const FSSpec first = Spec(name.c_str());
        p->file = first;
        p->modified = 1;
        ASSERT_EQ(APS_SavePlaylistPrompt(p), 1);
        ASSERT_TRUE(std::filesystem::exists(PathOf(name)));
        platform::toolbox::test::OnNextFileDialog(
            []
            {
                platform::toolbox::test::Type(0x73, 1); // Home: the caret before the proposed name
                for (char ch : std::string("sub/"))
                    platform::toolbox::test::Type(0, ch);
                platform::toolbox::test::Type(0x24, '\r');
                platform::toolbox::test::Type(0x35, 27); // cancels a dialog that refused the name
            });
        const int16_t saved = APS_SavePlaylistAs(p);
        FlushEvents(everyEvent, 0);
        ASSERT_EQ(saved, 1);
        EXPECT_TRUE(std::filesystem::exists(PathOf("sub/" + name)));
        EXPECT_FALSE(std::filesystem::exists(PathOf("sub/Untitled Playlist.zpl")));
        std::filesystem::remove(PathOf("sub/Untitled Playlist.zpl"));
    }
}
