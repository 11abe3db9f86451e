// Importing tracks of an audio CD image: the AIFF files' samples against the BIN's (the fixture's
// samples follow from the frame number, so every expected value is computed here), ranges, the track
// listing, opening a track file, and what a cancel, a read error and a write error leave behind.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/documents/rur_aq.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport.h"
#include "editor/shell/rur_cdimport.h"
#include "editor/shell/rur_open.h"
#include "editor/windows/rur_transport_window.h"
#include "modal_script.h"
#include "platform/base/byte_order.h"
#include "platform/cdvolume/audio_cd.h"
#include "platform/files/provided_volumes.h"
#include "shell_fixture.h"
#include "tests/platform/cdvolume/disc_fixture.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{
// An AIFF file as the import writes it: its frame count and its sample bytes.
struct AIFF
{
    bool valid = false;
    uint16_t channels = 0, bits = 0;
    uint32_t frames = 0;
    std::string rate; // the 10 bytes of the extended rate
    std::string samples;
};

AIFF ReadAIFF(const std::string& path)
{
    AIFF a;
    const std::string bytes = ScratchFolder::ReadPath(path);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "AIFF") != 0)
        return a;
    if (platform::ReadBE32(b, 4) != bytes.size() - 8)
        return a;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = platform::ReadBE32(b, at + 4);
        if (id == "COMM")
        {
            a.channels = platform::ReadBE16(b, at + 8);
            a.frames = platform::ReadBE32(b, at + 10);
            a.bits = platform::ReadBE16(b, at + 14);
            a.rate = bytes.substr(at + 16, 10);
        }
        else if (id == "SSND")
        {
            a.samples = bytes.substr(at + 16, size - 8);
            a.valid = true;
        }
        at += 8 + size + (size & 1);
    }
    return a;
}

// The big-endian bytes of disc frames first to first + count, as an AIFF holds them.
std::string ExpectedSamples(int64_t first, int64_t count)
{
    std::string out;
    out.reserve(size_t(count) * 4);
    for (int64_t n = first; n < first + count; ++n)
        for (int16_t v : {cdfixture::Left(n), cdfixture::Right(n)})
        {
            out.push_back(char(uint16_t(v) >> 8));
            out.push_back(char(uint16_t(v) & 0xFF));
        }
    return out;
}

class CDImportTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        cdfixture::WriteDisc(mDisc);
        std::filesystem::create_directories(mPath + "/out");
        mOutDirID = FolderDirID("out");
    }
    void TearDown() override
    {
        RUR_StopCDPreview();
        RUR_FreeCDTracks();
        platform::cdvolume::UnmountDiscImages();
        ShellFixture::TearDown();
    }

    int32_t FolderDirID(const char* name)
    {
        CInfoPBRec pb{};
        Str255 p;
        p[0] = uint8_t(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
        pb.hFileInfo.ioNamePtr = p;
        pb.hFileInfo.ioVRefNum = mVRefNum;
        pb.hFileInfo.ioDirID = mDirID;
        EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
        return pb.dirInfo.ioDrDirID;
    }

    // Mounts the image and lists its tracks, as the Import CD Audio dialog does.
    void MountAndList(const char* image = "disc.cue")
    {
        std::string error;
        ASSERT_NE(platform::cdvolume::MountDiscImage(mDisc.PathOf(image), &error), 0) << error;
        ASSERT_TRUE(RUR_FindAudioCD());
        FindCDAudioTracks();
        ASSERT_EQ(numAudioCDTracks, 3);
    }

    // Sets the track's destination to the out folder under its track file's name and imports it.
    int16_t Import(int16_t track)
    {
        CDTrackEntry& e = tracks[track];
        e.importRecord->destination = FSSpec{mVRefNum, mOutDirID, {}};
        std::memcpy(e.importRecord->destination.name, e.trackFile.name, size_t(e.trackFile.name[0]) + 1);
        return CDImporter(&e, 0, false, track);
    }

    // The out folder's files; the AppleDouble sidecars that hold their Finder information only when
    // asked for.
    std::vector<std::string> OutFiles(bool sidecars = false) const
    {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(mPath + "/out"))
            if (sidecars || f.path().filename().string().rfind("._", 0) != 0)
                names.push_back(f.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> AlertTexts()
    {
        std::vector<std::string> texts;
        for (const auto& a : platform::alert::RecordedAlerts())
            texts.push_back(a.title + "|" + a.text);
        return texts;
    }

    static bool AlertSaid(const std::string& text)
    {
        for (const std::string& a : AlertTexts())
            if (a.find(text) != std::string::npos)
                return true;
        return false;
    }

    ScratchFolder mDisc{"zeph-cdimport-disc"};
    int32_t mOutDirID = 0;
};

} // namespace

// Whole tracks and ranges: each file holds the BIN's samples, most significant byte first, and its
// header counts exactly the frames copied. A range of 1.5 s to 3.0 s is 66150 frames from frame
// 66150; a range that runs past the track's end is cut there (track 3: 300 sectors of 588 frames =
// 176400 frames, so 3.5 s to 10 s keeps 176400 - 154350 = 22050 frames).
TEST_F(CDImportTest, TracksAndRangesHoldTheBinsSamplesInAIFFOrder)
{
    MountAndList();
    struct Case
    {
        const char* what;
        int16_t track;
        bool partial;
        int32_t rangeStart, rangeEnd;   // frames
        int64_t firstDiscFrame, frames; // expected
    };
    const Case cases[] = {
        {"track 1 whole", 0, false, 0, 0, 0, 100 * 588},
        {"track 2 whole", 1, false, 0, 0, 100 * 588, 75 * 588},
        {"track 3 whole", 2, false, 0, 0, 175 * 588, 300 * 588},
        {"track 3, 1.5 s to 3.0 s", 2, true, 66150, 132300, 175 * 588 + 66150, 66150},
        {"track 3, 3.5 s to 10 s", 2, true, 154350, 441000, 175 * 588 + 154350, 22050},
        {"track 1, empty range", 0, true, 1000, 1000, 1000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mPath + "/out");
        std::filesystem::create_directories(mPath + "/out");
        mOutDirID = FolderDirID("out");
        CDTrackEntry& e = tracks[c.track];
        e.partial = c.partial;
        e.rangeStart = c.rangeStart;
        e.rangeEnd = c.rangeEnd;
        ASSERT_EQ(Import(c.track), 0);
        const std::string name = std::to_string(c.track + 1) + " Audio Track.aiff";
        EXPECT_EQ(OutFiles(), std::vector<std::string>{name});
        const AIFF a = ReadAIFF(mPath + "/out/" + name);
        ASSERT_TRUE(a.valid);
        EXPECT_EQ(a.channels, 2);
        EXPECT_EQ(a.bits, 16);
        EXPECT_EQ(a.rate, std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));
        EXPECT_EQ(a.frames, uint32_t(c.frames));
        EXPECT_TRUE(a.samples == ExpectedSamples(c.firstDiscFrame, c.frames)) << "samples differ";
        e.partial = 0;
    }
}

// A track named like a file that is already in the folder keeps the name it was written under, and
// the other file is left as it was; a free name is taken.
TEST_F(CDImportTest, TheTracksNameIsTakenOnlyWhenFree)
{
    MountAndList();
    std::ofstream(mPath + "/out/Taken.aif") << "keep";
    std::snprintf(tracks[0].name, sizeof tracks[0].name, "Taken.aif");
    std::snprintf(tracks[1].name, sizeof tracks[1].name, "Second Song");
    ASSERT_EQ(Import(0), 0);
    ASSERT_EQ(Import(1), 0);
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"1 Audio Track.aiff", "Second Song", "Taken.aif"}));
    EXPECT_EQ(ScratchFolder::ReadPath(mPath + "/out/Taken.aif"), "keep");
    EXPECT_EQ(ReadAIFF(mPath + "/out/1 Audio Track.aiff").frames, 100u * 588);
    EXPECT_EQ(ReadAIFF(mPath + "/out/Second Song").frames, 75u * 588);
}

// A track named in 200 bytes of UTF-8 (accents, CJK, an emoji) is written under that whole name, not
// one cut to 63 bytes; one of 300 bytes is cut to 255, never inside a character.
TEST_F(CDImportTest, ALongTrackNameIsKeptWhole)
{
    MountAndList();
    std::string longName = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (longName.size() < 200)
        longName += "x";
    std::string tooLong = "東京 ";
    while (tooLong.size() < 300)
        tooLong += "東"; // three bytes each: 255 falls inside one
    std::snprintf(tracks[0].name, sizeof tracks[0].name, "%s", longName.c_str());
    ASSERT_EQ(Import(0), 0);
    EXPECT_EQ(OutFiles(), std::vector<std::string>{longName});
    EXPECT_EQ(ReadAIFF(mPath + "/out/" + longName).frames, 100u * 588);
    std::filesystem::remove(mPath + "/out/" + longName);
    std::snprintf(tracks[1].name, sizeof tracks[1].name, "%s", tooLong.c_str());
    ASSERT_EQ(Import(1), 0);
    // 255 bytes of the name's: "東京 " is 7, then 82 whole characters of 3 bytes make 253.
    EXPECT_EQ(OutFiles(), std::vector<std::string>{tooLong.substr(0, 253)});
}

// The listing skips the root folder's first entry and shows one row per track; a range chosen on
// one listing is gone from the next.
TEST_F(CDImportTest, TheListingShowsEveryTrackAndForgetsRanges)
{
    // Twelve tracks of 10 sectors each over the first 120 sectors of the BIN.
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < 12; ++t)
    {
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", t + 1,
                      t * 10 / 75, t * 10 % 75);
        cue += line;
    }
    mDisc.WriteFile("twelve.cue", cue);
    std::filesystem::copy_file(mDisc.PathOf("disc.bin"), mDisc.PathOf("twelve.bin"));
    std::string error;
    ASSERT_NE(platform::cdvolume::MountDiscImage(mDisc.PathOf("twelve.cue"), &error), 0) << error;
    ASSERT_TRUE(RUR_FindAudioCD());
    FindCDAudioTracks();
    ASSERT_EQ(numAudioCDTracks, 12);
    for (int t = 0; t < 12; ++t)
        EXPECT_STREQ(tracks[t].name, (std::to_string(t + 1) + " Audio Track.aiff").c_str());
    tracks[2].partial = 1;
    tracks[2].rangeStart = 5;
    tracks[2].marked = 1;
    FindCDAudioTracks();
    EXPECT_EQ(tracks[2].partial, 0);
    EXPECT_EQ(tracks[2].rangeStart, 0);
    EXPECT_EQ(tracks[2].marked, 0);
}

// Without a disc or an image the dialog says so and shows nothing.
// A disc whose CD-Text titles its tracks lists them by their titles (the track files' names), a
// track without one as "N Audio Track.aiff"; a titled track file is still a CD track to open.
TEST_F(CDImportTest, TheListingShowsTheDiscsCDTextTitles)
{
    mDisc.WriteFile("titled.cue", "FILE \"disc.bin\" BINARY\n"
                                  "  TRACK 01 AUDIO\n    TITLE \"Morning Song\"\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n"
                                  "  TRACK 03 AUDIO\n    TITLE \"Evening Song\"\n    INDEX 01 00:02:25\n");
    std::filesystem::copy_file(mDisc.PathOf("disc.bin"), mDisc.PathOf("titled.bin"));
    std::string error;
    ASSERT_NE(platform::cdvolume::MountDiscImage(mDisc.PathOf("titled.cue"), &error), 0) << error;
    ASSERT_TRUE(RUR_FindAudioCD());
    FindCDAudioTracks();
    ASSERT_EQ(numAudioCDTracks, 3);
    EXPECT_STREQ(tracks[0].name, "1 Morning Song.aiff");
    EXPECT_STREQ(tracks[1].name, "2 Audio Track.aiff");
    EXPECT_STREQ(tracks[2].name, "3 Evening Song.aiff");
    EXPECT_TRUE(RUR_IsCDTrackFile(tracks[2].trackFile));
    // The volume's listing of the disc is no track; nor is a file of the track file type, named as a
    // track, on another volume.
    const auto named = [](FSSpec spec, const std::string& name)
    {
        spec.name[0] = uint8_t(name.size());
        std::memcpy(spec.name + 1, name.data(), name.size());
        return spec;
    };
    EXPECT_FALSE(RUR_IsCDTrackFile(named(tracks[2].trackFile, "Disc Contents.txt")));
    const FSSpec elsewhere = named(FSSpec{mVRefNum, mDirID, {}}, "3 Evening Song.aiff");
    ASSERT_EQ(FSpCreate(&elsewhere, platform::FourCC("Zeph"), platform::cdvolume::kTrackFileType, 0), noErr);
    EXPECT_FALSE(RUR_IsCDTrackFile(elsewhere));
}

TEST_F(CDImportTest, NoCDMeansTheMessageAndNoDialog)
{
    if (access("/dev/sr0", F_OK) == 0 || access("/dev/cdrom", F_OK) == 0)
    {
        GTEST_SKIP() << "this machine has an optical drive";
    }
    EXPECT_EQ(DoImportCDDialog(), -1);
    EXPECT_TRUE(AlertSaid("Zeph™ was unable to find any mounted Audio Compact Discs."));
}

// The import asks for its folder in a dialog titled "Save Imported CD Files to:", with no prompt in it
// that says the same again; cancelled, nothing is imported.
TEST_F(CDImportTest, TheFolderDialogAsksOnceInItsTitle)
{
    MountAndList();
    tracks[0].marked = 1;
    std::vector<std::string> texts;
    test::OnNextFileDialog(
        [&]
        {
            texts = FrontDialogTexts();
            test::Click(test::FileDialogPoint(test::FileDialogPart::CancelButton));
        });
    EXPECT_EQ(DoImportCD(), 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Save Imported CD Files to:");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), texts[0]), 1) << ::testing::PrintToString(texts);
    EXPECT_TRUE(OutFiles().empty());
}

// Opening a track file makes a document of the track: the temporary file on the scratch disk holds
// its samples, the window is titled with the track's name and asks for a name when saved.
TEST_F(CDImportTest, OpeningATrackFileOpensItsSamplesAsADocument)
{
    MountAndList();
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = tracks[1].trackFile;
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&reply.sfFile, &info), noErr);
    reply.sfType = info.fdType;
    ASSERT_TRUE(OpenAudio(reply, 0, nullptr, 0));
    ASSERT_EQ(numRURWin, 1);
    RURWin& w = gafmWin[currRURWin];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w.title + 1), w.title[0]), "2 Audio Track.aiff");
    EXPECT_EQ(w.mustSaveAs, 1);
    EXPECT_EQ(w.modified, 1);
    ASSERT_TRUE(w.editList);
    EXPECT_EQ(w.editList->length, 75 * 588);
    std::string temporary;
    for (const auto& f : std::filesystem::directory_iterator(mPath))
        if (f.path().filename().string().rfind("RUR.temp", 0) == 0)
            temporary = f.path().string();
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(ReadAIFF(temporary).samples == ExpectedSamples(100 * 588, 75 * 588));
}

// The faults of a stopped import: each leaves no file at all (neither the track's nor a temporary
// one), a cancel says it was cancelled, and a read or write error is reported as that error, never
// as a cancel.
TEST_F(CDImportTest, ACancelOrAnErrorLeavesNoFileAndSaysWhatHappened)
{
    enum class Stop
    {
        Cancel,
        ReadError,
        WriteErrorReadOnlyFolder,
        WriteErrorFileTooLarge,
    };
    struct Case
    {
        const char* what;
        Stop stop;
        const char* said;
    };
    const Case cases[] = {
        {"Command-period", Stop::Cancel, "Import CD Audio was cancelled."},
        {"the BIN lost its end", Stop::ReadError, "Reading CD data."},
        {"a read-only folder", Stop::WriteErrorReadOnlyFolder, "Writing CD data."},
        {"the disk is full", Stop::WriteErrorFileTooLarge, "Writing CD data."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.stop == Stop::WriteErrorReadOnlyFolder && geteuid() == 0)
            continue; // the superuser writes into any folder: the full disk below stands for it
        std::filesystem::remove_all(mPath + "/out");
        std::filesystem::create_directories(mPath + "/out");
        mOutDirID = FolderDirID("out");
        cdfixture::WriteDisc(mDisc);
        platform::alert::ClearRecordedAlerts();
        MountAndList("disc.toc");

        APMProgressHooks saved = APM_ProgressHooks();
        rlimit savedLimit{};
        getrlimit(RLIMIT_FSIZE, &savedLimit);
        switch (c.stop)
        {
        case Stop::Cancel:
        {
            ThePreferences().gShowTransport = 1;
            ThePreferences().gTransportLength = 600;
            ThePreferences().gTransportPosition = Point{300, 20};
            ASSERT_TRUE(WT_Initialize(false));
            ShowWindow(ThePlayback().transport.gTransport);
            APMProgressHooks hooks = saved;
            hooks.transport = [] { return ThePlayback().transport.gTransport; };
            EXPECT_TRUE(InstallProgressHooks(hooks));
            test::KeyDown(47, '.', cmdKey);
            EventRecord e{};
            GetNextEvent(keyDownMask, &e);
            break;
        }
        case Stop::ReadError:
            // Track 3 is sectors 175 to 474; the BIN now ends at sector 250.
            ASSERT_EQ(truncate(mDisc.PathOf("disc.bin").c_str(), off_t(250) * 2352), 0);
            break;
        case Stop::WriteErrorReadOnlyFolder:
            std::filesystem::permissions(mPath + "/out", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
            break;
        case Stop::WriteErrorFileTooLarge:
        {
            // No file may grow past 100 KB: a write beyond fails as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit = savedLimit;
            limit.rlim_cur = 100 * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
            break;
        }
        }
        const int16_t result = Import(2);
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::filesystem::permissions(mPath + "/out", std::filesystem::perms::owner_all);
        if (c.stop == Stop::Cancel)
        {
            test::KeyUp(47, '.', 0);
            APM_ProgressFinish();
            EXPECT_TRUE(InstallProgressHooks(saved));
            WT_Kill();
            DisposeWindow(ThePlayback().transport.gTransport);
            ThePlayback().transport.gTransport = nullptr;
        }
        EXPECT_NE(result, 0);
        EXPECT_EQ(CD_IMPORT_CANCEL, c.stop == Stop::Cancel ? 1 : 0);
        EXPECT_EQ(OutFiles(true), std::vector<std::string>{});
        EXPECT_TRUE(AlertSaid(c.said)) << ::testing::PrintToString(AlertTexts());
        if (c.stop != Stop::Cancel)
        {
            EXPECT_FALSE(AlertSaid("Import CD Audio was cancelled."))
                << ::testing::PrintToString(AlertTexts());
        }
        RUR_FreeCDTracks();
        platform::cdvolume::UnmountDiscImages();
    }
}

// The range dialog: times typed in hours, minutes and seconds become the entry's range in frames
// (1.5 s and 3 s of track 3 are frames 66150 and 132300); Cancel, a space and Escape leave the entry
// as it was.
TEST_F(CDImportTest, TheRangeDialogStoresTypedTimesOrCancels)
{
    MountAndList();
    struct Case
    {
        const char* what;
        bool ok;
        std::function<void(DialogRef)> act;
    };
    const Case cases[] = {
        {"typed and OK", true,
         [](DialogRef d)
         {
             RetypeField(d, 4, "0:00:01.5");
             RetypeField(d, 5, "0:00:03");
             test::Click(BoxCentre(GlobalItemBox(d, 1)));
         }},
        {"Cancel", false,
         [](DialogRef d)
         {
             RetypeField(d, 4, "0:00:01.5");
             test::Click(BoxCentre(GlobalItemBox(d, 2)));
         }},
        {"a space", false, [](DialogRef) { test::Type(49, ' '); }},
        {"Escape", false, [](DialogRef) { test::Type(53, 0x1B); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::RunUntilIdle(); // the input of the case before is all taken
        tracks[2].partial = 0;
        tracks[2].rangeStart = tracks[2].rangeEnd = 0;
        Boolean result = !c.ok;
        const size_t ran = PlayModal("Range of 3 Audio Track.aiff",
                                     {[&](DialogRef d)
                                      {
                                          c.act(d);
                                          return true;
                                      }},
                                     [&] { result = CDImportXTrackPartial(2); });
        EXPECT_EQ(ran, 1u);
        EXPECT_EQ(result, c.ok);
        EXPECT_EQ(tracks[2].partial, c.ok ? 1 : 0);
        EXPECT_EQ(tracks[2].rangeStart, c.ok ? 66150 : 0);
        EXPECT_EQ(tracks[2].rangeEnd, c.ok ? 132300 : 0);
    }
}

// The track dialog: Import with nothing marked says so and stays; Mark All and Import answer 0 with
// every track marked; Cancel answers -1 and empties the table.
TEST_F(CDImportTest, TheTrackDialogImportsOnlyWithMarkedTracks)
{
    std::string error;
    ASSERT_NE(platform::cdvolume::MountDiscImage(mDisc.PathOf("disc.cue"), &error), 0) << error;
    int16_t result = 1;
    size_t ran = PlayModal("Import CD Audio",
                           {[&](DialogRef d)
                            {
                                test::Click(BoxCentre(GlobalItemBox(d, 6)));
                                return true;
                            },
                            [&](DialogRef d)
                            {
                                if (!AlertSaid("No tracks have been marked."))
                                    return false;
                                test::Click(BoxCentre(GlobalItemBox(d, 9)));
                                test::Click(BoxCentre(GlobalItemBox(d, 6)));
                                return true;
                            }},
                           [&] { result = DoImportCDDialog(); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(numAudioCDTracks, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tracks[i].marked, 1) << i;

    ran = PlayModal("Import CD Audio",
                    {[&](DialogRef d)
                     {
                         test::Click(BoxCentre(GlobalItemBox(d, 2)));
                         return true;
                     }},
                    [&] { result = DoImportCDDialog(); });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(numAudioCDTracks, 0);
}

// The preview: each buffer the engine asks for is read asynchronously from the track at the preview's
// position, its samples in this processor's order; a buffer asked for past the range's end starts
// again at the range's start.
TEST_F(CDImportTest, ThePreviewReadsTheRangeAndLoopsAtItsEnd)
{
    MountAndList();
    // Track 3 from its frame 1000; the range ends half a buffer later, so the second buffer loops.
    PlayCDTrackX(2, 0, 1000, 1000 + 64);
    PBWaitAllComplete();
    const int32_t frames = ThePlayback().soundOut.dbIncSize.load();
    ASSERT_GT(frames, 64);
    auto expected = [&](int64_t trackFrame)
    {
        std::string out;
        for (int64_t n = 175 * 588 + trackFrame; n < 175 * 588 + trackFrame + frames; ++n)
            for (int16_t v : {cdfixture::Left(n), cdfixture::Right(n)})
            {
                uint8_t b[2];
                std::memcpy(b, &v, 2); // this processor's order
                out.append(reinterpret_cast<char*>(b), 2);
            }
        return out;
    };
    const std::string first(gdb[1] + 16, size_t(frames) * 4), second(gdb[0] + 16, size_t(frames) * 4);
    RUR_StopCDPreview();
    EXPECT_TRUE(first == expected(1000)) << "the first buffer is not the range's start";
    EXPECT_TRUE(second == expected(1000)) << "the second buffer did not start the range again";
}

// A destination that exists: the user overwrites it, or renames (here the name dialog is cancelled:
// nothing is written), and a file open as a document offers only Rename and Cancel.
TEST_F(CDImportTest, AnExistingDestinationIsOverwrittenRenamedOrKept)
{
    MountAndList();
    struct Case
    {
        const char* what;
        bool open;                        // the file is open as a document
        DialogItemIndex answer;           // 1 Rename, 2 Overwrite or Cancel
        std::vector<std::string> buttons; // what the alert offers
        bool replaced;                    // the file holds track 1 afterwards
    };
    const Case cases[] = {
        {"overwrite", false, 2, {"Rename", "Overwrite"}, true},
        {"rename, name dialog cancelled", false, 1, {"Rename", "Overwrite"}, false},
        {"open document: cancel", true, 2, {"Rename", "Cancel"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        std::filesystem::remove_all(mPath + "/out");
        std::filesystem::create_directories(mPath + "/out");
        mOutDirID = FolderDirID("out");
        const std::string path = mPath + "/out/1 Audio Track.aiff";
        if (c.open)
        {
            // Imported once and opened: the document uses the file.
            tracks[0].importRecord->destination = FSSpec{mVRefNum, mOutDirID, {}};
            std::memcpy(tracks[0].importRecord->destination.name, tracks[0].trackFile.name,
                        size_t(tracks[0].trackFile.name[0]) + 1);
            ASSERT_EQ(CDImporter(&tracks[0], 0, true, 0), 0);
            ASSERT_EQ(numRURWin, 1);
        }
        else
            std::ofstream(path) << "an older file";
        const std::string before = ScratchFolder::ReadPath(path);
        std::vector<platform::alert::AlertRecord> asked;
        platform::alert::SetAlertRunner(
            [&](const platform::alert::AlertRecord& a)
            {
                asked.push_back(a);
                return c.answer;
            });
        test::OnNextFileDialog([]
                               { test::Click(test::FileDialogPoint(test::FileDialogPart::CancelButton)); });
        const int16_t result = Import(0);
        platform::alert::SetAlertRunner(nullptr);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].title.find("already exists"), std::string::npos) << asked[0].title;
        EXPECT_EQ(asked[0].buttons, c.buttons);
        if (c.replaced)
            EXPECT_TRUE(ReadAIFF(path).samples == ExpectedSamples(0, 100 * 588));
        else
            EXPECT_EQ(ScratchFolder::ReadPath(path), before);
        EXPECT_EQ(OutFiles(), std::vector<std::string>{"1 Audio Track.aiff"});
    }
}

// Opening a damaged image says what is wrong with it, shows no track dialog and writes nothing.
TEST_F(CDImportTest, OpeningADamagedImageSaysWhyAndImportsNothing)
{
    struct Case
    {
        const char* what;
        const char* sheet;
        int64_t binBytes; // -1 leaves the BIN whole
        const char* said;
    };
    const Case cases[] = {
        {"BIN cut inside a sector", "disc.cue", 250 * 2352 + 1000, "cut short"},
        {"BIN cut inside the TOC's last track", "disc.toc", 250 * 2352, "exceeds end of file"},
        {"no BIN", "nobin.cue", -1,
         "its data file \"gone.bin\" is missing.  To open it, put \"gone.bin\" in the folder that holds "
         "\"nobin.cue\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cdfixture::WriteDisc(mDisc);
        mDisc.WriteFile("nobin.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        if (c.binBytes >= 0)
        {
            ASSERT_EQ(truncate(mDisc.PathOf("disc.bin").c_str(), off_t(c.binBytes)), 0);
        }
        platform::alert::ClearRecordedAlerts();
        FSRef ref;
        StandardFileReply reply{};
        reply.sfGood = 1;
        ASSERT_EQ(
            FSPathMakeRef(reinterpret_cast<const uint8_t*>(mDisc.PathOf(c.sheet).c_str()), &ref, nullptr),
            noErr);
        ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &reply.sfFile, nullptr), noErr);
        bool dialogShown = false;
        const size_t ran = PlayModal("Import CD Audio",
                                     {[&](DialogRef)
                                      {
                                          dialogShown = true;
                                          return true;
                                      }},
                                     [&] { EXPECT_FALSE(OpenAudio(reply, 0, nullptr, 0)); });
        EXPECT_EQ(ran, 0u);
        EXPECT_FALSE(dialogShown);
        EXPECT_TRUE(AlertSaid("The disc image \"" + std::string(c.sheet) + "\" could not be opened: "))
            << ::testing::PrintToString(AlertTexts());
        EXPECT_TRUE(AlertSaid(c.said)) << ::testing::PrintToString(AlertTexts());
        EXPECT_FALSE(RUR_FindAudioCD());
        EXPECT_EQ(OutFiles(true), std::vector<std::string>{});
    }
}

// Name... renames the selected track in the list; the import then writes the file under that name.
TEST_F(CDImportTest, ANamedTrackIsImportedUnderItsName)
{
    std::string error;
    ASSERT_NE(platform::cdvolume::MountDiscImage(mDisc.PathOf("disc.cue"), &error), 0) << error;
    int16_t result = 1;
    auto rowPoint = [](DialogRef d, int row)
    {
        const Rect list = GlobalItemBox(d, 3);
        return Point{int16_t(list.top + 12 * row + 6), int16_t(list.left + 60)};
    };
    const size_t ran = PlayModal({{"Import CD Audio",
                                   [&](DialogRef d)
                                   {
                                       test::Click(rowPoint(d, 1));
                                       test::Click(BoxCentre(GlobalItemBox(d, 11)));
                                       return true;
                                   }},
                                  {"Name Track",
                                   [&](DialogRef d)
                                   {
                                       RetypeField(d, 4, "Second Song");
                                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                       return true;
                                   }},
                                  {"Import CD Audio",
                                   [&](DialogRef d)
                                   {
                                       if (std::string(tracks[1].name) != "Second Song")
                                           return false;
                                       test::Click(BoxCentre(GlobalItemBox(d, 1))); // Mark
                                       test::Click(BoxCentre(GlobalItemBox(d, 6))); // Import
                                       return true;
                                   }}},
                                 [&] { result = DoImportCDDialog(); });
    EXPECT_EQ(ran, 3u);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(tracks[0].marked, 0);
    EXPECT_EQ(tracks[1].marked, 1);
    EXPECT_EQ(tracks[2].marked, 0);
    ASSERT_EQ(Import(1), 0);
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"Second Song"});
    EXPECT_TRUE(ReadAIFF(mPath + "/out/Second Song").samples == ExpectedSamples(100 * 588, 75 * 588));
}

namespace
{
// A volume that calls itself an audio CD and lists a contents file and 120 track files: more than an
// audio CD can hold and than the track table has room for.
class OverfullCD final : public platform::files::VolumeProvider
{
public:
    std::string Name() const override { return "Audio CD"; }
    int16_t FileSystemID() const override { return platform::cdvolume::kAudioCDFileSystemID; }
    size_t Count() const override { return 121; }
    std::string EntryName(size_t i) const override
    {
        return i == 0 ? std::string("Disc Contents.txt") : std::to_string(i) + " Audio Track.aiff";
    }
    int64_t EntryLength(size_t) const override { return 72; }
    FInfo EntryInfo(size_t) const override { return FInfo{}; }
    OSErr Read(size_t, int64_t, int32_t, void*, int32_t* actual) override
    {
        *actual = 0;
        return eofErr;
    }
};

} // namespace

// The listing stops at 99 tracks, however many files the volume lists.
TEST_F(CDImportTest, TheListingHoldsAtMost99Tracks)
{
    const int16_t vRefNum = platform::files::MountProvidedVolume(std::make_shared<OverfullCD>());
    ASSERT_NE(vRefNum, 0);
    ASSERT_TRUE(RUR_FindAudioCD());
    FindCDAudioTracks();
    EXPECT_EQ(numAudioCDTracks, 99);
    EXPECT_STREQ(tracks[98].name, "99 Audio Track.aiff");
    RUR_FreeCDTracks();
    EXPECT_EQ(platform::files::UnmountProvidedVolume(vRefNum), noErr);
}
