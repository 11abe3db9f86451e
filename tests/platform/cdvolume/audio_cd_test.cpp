#include "platform/base/byte_order.h"
#include "platform/cdvolume/audio_cd.h"
#include "platform/files/files.h"
#include "tests/platform/cdvolume/disc_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform::cdvolume;

namespace
{

std::string PName(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void ToPString(const std::string& s, unsigned char* p)
{
    p[0] = uint8_t(s.size());
    std::memcpy(p + 1, s.data(), s.size());
}

// Reads a whole file of the volume through the File Manager.
std::string ReadAll(int16_t vRefNum, const std::string& name, OSErr* result = nullptr)
{
    unsigned char p[64];
    ToPString(name, p);
    FSSpec spec{};
    EXPECT_EQ(FSMakeFSSpec(vRefNum, fsRtDirID, p, &spec), noErr) << name;
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr) << name;
    int64_t eof = 0;
    GetEOF(ref, &eof);
    std::string bytes(size_t(eof), '\0');
    int32_t n = int32_t(eof);
    const OSErr err = FSRead(ref, &n, bytes.data());
    bytes.resize(size_t(n));
    if (result)
        *result = err;
    else
        EXPECT_EQ(err, noErr) << name;
    FSClose(ref);
    return bytes;
}

class AudioCDVolume : public ::testing::Test
{
protected:
    void SetUp() override { cdfixture::WriteDisc(mFolder); }
    void TearDown() override
    {
        for (int16_t v : mMounted)
            UnmountAudioCD(v);
    }
    int16_t Mount(const std::string& name, std::string* error)
    {
        const int16_t v = MountDiscImage(mFolder.PathOf(name), error);
        if (v != 0)
            mMounted.push_back(v);
        return v;
    }
    // Track 2 of the image `toc` holds the bytes track 2 of the plain disc.toc gives.
    void ExpectTrackTwoAsInThePlainToc(const char* toc)
    {
        std::string error;
        const int16_t plain = Mount("disc.toc", &error);
        ASSERT_NE(plain, 0) << error;
        const std::string expected = ReadAll(plain, "2 Audio Track.aiff");
        UnmountAudioCD(plain);
        mMounted.clear();
        const int16_t other = Mount(toc, &error);
        ASSERT_NE(other, 0) << error;
        EXPECT_EQ(ReadAll(other, "2 Audio Track.aiff"), expected);
    }

    ScratchFolder mFolder{"zeph-cdvolume"};
    std::vector<int16_t> mMounted;
};

} // namespace

// Both image forms show the same volume: found by its file-system ID among the volumes, listing the
// contents file and one AIFF-C track file per track, whose sample data are the BIN's own bytes.
TEST_F(AudioCDVolume, CueAndTocImagesShowTheTracksWithTheBinsBytes)
{
    const std::string bin = cdfixture::BinBytes();
    for (const char* image : {"disc.cue", "disc.toc"})
    {
        SCOPED_TRACE(image);
        std::string error;
        const int16_t vRefNum = Mount(image, &error);
        ASSERT_NE(vRefNum, 0) << error;

        // The volume list reaches it by index, after the storage volumes.
        bool found = false;
        for (int16_t index = 1; index < 200 && !found; ++index)
        {
            Str255 name{};
            XVolumeParam pb{};
            pb.ioNamePtr = name;
            pb.ioVolIndex = index;
            if (PBXGetVolInfoSync(&pb) != noErr)
                break;
            if (pb.ioVFSID == 0x4A48)
            {
                found = true;
                EXPECT_EQ(pb.ioVRefNum, vRefNum);
                EXPECT_EQ(PName(name), "Audio CD");
                EXPECT_EQ(pb.ioVAtrb & kVolumeHardwareLocked, kVolumeHardwareLocked);
            }
        }
        EXPECT_TRUE(found);

        // The root folder: the contents file first, then the tracks.
        const char* names[] = {"Disc Contents.txt", "1 Audio Track.aiff", "2 Audio Track.aiff",
                               "3 Audio Track.aiff"};
        for (int16_t i = 1; i <= 5; ++i)
        {
            Str255 name{};
            CInfoPBRec pb{};
            pb.hFileInfo.ioNamePtr = name;
            pb.hFileInfo.ioVRefNum = vRefNum;
            pb.hFileInfo.ioDirID = fsRtDirID;
            pb.hFileInfo.ioFDirIndex = i;
            const OSErr err = PBGetCatInfoSync(&pb);
            if (i == 5)
            {
                EXPECT_EQ(err, fnfErr);
                break;
            }
            ASSERT_EQ(err, noErr);
            EXPECT_EQ(PName(name), names[i - 1]);
            if (i == 1)
                EXPECT_TRUE(pb.hFileInfo.ioFlFndrInfo.fdFlags & kIsInvisible);
            else
            {
                EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdType, platform::FourCC("trak"));
                EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 72 + int64_t(cdfixture::kTrackSectors[i - 2]) * 2352);
            }
        }

        for (int t = 0; t < 3; ++t)
        {
            const std::string file = ReadAll(vRefNum, std::to_string(t + 1) + " Audio Track.aiff");
            const uint32_t dataBytes = uint32_t(cdfixture::kTrackSectors[t]) * 2352;
            ASSERT_EQ(file.size(), 72 + dataBytes);
            const auto* h = reinterpret_cast<const uint8_t*>(file.data());
            // AIFF-C layout: FORM size, COMM's channels, frames and bits, 'sowt', SSND at 56.
            EXPECT_EQ(std::string(file, 0, 4), "FORM");
            EXPECT_EQ(platform::ReadBE32(h, 4), 64 + dataBytes);
            EXPECT_EQ(std::string(file, 8, 4), "AIFC");
            EXPECT_EQ(std::string(file, 24, 4), "COMM");
            EXPECT_EQ(platform::ReadBE16(h, 32), 2);
            EXPECT_EQ(platform::ReadBE32(h, 34), dataBytes / 4);
            EXPECT_EQ(platform::ReadBE16(h, 38), 16);
            EXPECT_EQ(platform::ReadBE16(h, 40), 0x400E);
            EXPECT_EQ(platform::ReadBE16(h, 42), 0xAC44);
            EXPECT_EQ(std::string(file, 50, 4), "sowt");
            EXPECT_EQ(std::string(file, 56, 4), "SSND");
            EXPECT_EQ(platform::ReadBE32(h, 60), 8 + dataBytes);
            EXPECT_TRUE(file.compare(72, std::string::npos, bin,
                                     size_t(cdfixture::kTrackFirstSector[t]) * 2352, dataBytes) == 0)
                << "track " << t + 1;
        }
        const std::string contents = ReadAll(vRefNum, "Disc Contents.txt");
        EXPECT_NE(contents.find(" 3  start sector 175  300 sectors"), std::string::npos) << contents;
        EXPECT_EQ(UnmountAudioCD(vRefNum), noErr);
        mMounted.clear();
    }
}

// The preview reads through asynchronous requests at any place: the bytes are the BIN's, also when
// a read starts inside a sector and after a jump backwards.
// The TOC the image recorder writes marks its little-endian BIN with SWAP: it opens, and its tracks
// hold the BIN's bytes as the same TOC without the word gives them.
TEST_F(AudioCDVolume, ATocOfSwappedAudioFilesOpens)
{
    mFolder.WriteFile("swap.toc", "CD_DA\n"
                                  "TRACK AUDIO\n"
                                  "FILE \"disc.bin\" SWAP 0 00:01:25\n"
                                  "TRACK AUDIO\n"
                                  "FILE \"disc.bin\" SWAP 00:01:25 00:01:00\n"
                                  "TRACK AUDIO\n"
                                  "FILE \"disc.bin\" SWAP 00:02:25 00:04:00\n");
    ExpectTrackTwoAsInThePlainToc("swap.toc");
}

// A TOC with CD-Text whose language map spans several lines, as the image recorder wrote it before,
// opens with the same tracks as the plain TOC.
TEST_F(AudioCDVolume, ATocWithAMultiLineLanguageMapOpens)
{
    mFolder.WriteFile("text.toc", "CD_DA\n"
                                  "CD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n"
                                  "  LANGUAGE 0 {\n    TITLE \"Disc\"\n  }\n}\n"
                                  "TRACK AUDIO\n"
                                  "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"One\"\n  }\n}\n"
                                  "FILE \"disc.bin\" 0 00:01:25\n"
                                  "TRACK AUDIO\n"
                                  "FILE \"disc.bin\" 00:01:25 00:01:00\n"
                                  "TRACK AUDIO\n"
                                  "FILE \"disc.bin\" 00:02:25 00:04:00\n");
    ExpectTrackTwoAsInThePlainToc("text.toc");
}

// A disc whose CD-Text gives its tracks titles names their files by them, after the track number, as a
// person reads the titles from the disc: a '/' or ':' in a title becomes '-' (neither can be in a file
// name), a title too long for a 63-byte name is cut whole characters short, and a track without a
// title keeps "N Audio Track.aiff". The titled files read the same bytes as the plain TOC's.
TEST_F(AudioCDVolume, CDTextTitlesNameTheTrackFiles)
{
    // 55 bytes, then a two-byte character, then more.
    const std::string longTitle = "Largo " + std::string(49, 'o') + "\xC3\xA9 ma non troppo";
    struct Case
    {
        const char* image;
        std::string sheet;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"titles.cue",
         "FILE \"disc.bin\" BINARY\n"
         "  TRACK 01 AUDIO\n    TITLE \"Morning / Song: Dawn\"\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n"
         "  TRACK 03 AUDIO\n    TITLE \"" + longTitle + "\"\n    INDEX 01 00:02:25\n",
         // 63 bytes: "3 " and ".aiff" leave 56 for the title, which cuts before the two-byte
         // character that would straddle them.
         {"1 Morning - Song- Dawn.aiff", "2 Audio Track.aiff", "3 " + longTitle.substr(0, 55) + ".aiff"}},
        {"titles.toc",
         "CD_DA\n"
         "CD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n    TITLE \"Disc\"\n  }\n}\n"
         "TRACK AUDIO\n"
         "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"One\"\n  }\n}\n"
         "FILE \"disc.bin\" 0 00:01:25\n"
         "TRACK AUDIO\n"
         "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"Two\"\n  }\n}\n"
         "FILE \"disc.bin\" 00:01:25 00:01:00\n"
         "TRACK AUDIO\n"
         "FILE \"disc.bin\" 00:02:25 00:04:00\n",
         {"1 One.aiff", "2 Two.aiff", "3 Audio Track.aiff"}},
        // As the image recorder writes CD-Text: Latin-1 bytes, a double quote and a backslash as
        // octal escapes; a reader may also meet \" and \\ and any other octal byte.
        {"escapes.toc",
         "CD_DA\n"
         "CD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n    TITLE \"Disc\"\n  }\n}\n"
         "TRACK AUDIO\n"
         "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"Piste 1 \\042Q\\042 \\134 \xE9t\xE9\"\n  }\n}\n"
         "FILE \"disc.bin\" 0 00:01:25\n"
         "TRACK AUDIO\n"
         "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"A\\\\B \\\"C\\\" \\351\\164\\351\"\n  }\n}\n"
         "FILE \"disc.bin\" 00:01:25 00:01:00\n"
         "TRACK AUDIO\n"
         "FILE \"disc.bin\" 00:02:25 00:04:00\n",
         {"1 Piste 1 \"Q\" \\ \xC3\xA9t\xC3\xA9.aiff", "2 A\\B \"C\" \xC3\xA9t\xC3\xA9.aiff",
          "3 Audio Track.aiff"}},
    };
    std::string error;
    const int16_t plain = Mount("disc.toc", &error);
    ASSERT_NE(plain, 0) << error;
    std::vector<std::string> expected;
    for (int t = 1; t <= 3; ++t)
        expected.push_back(ReadAll(plain, std::to_string(t) + " Audio Track.aiff"));
    UnmountAudioCD(plain);
    mMounted.clear();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.image);
        mFolder.WriteFile(c.image, c.sheet);
        const int16_t vRefNum = Mount(c.image, &error);
        ASSERT_NE(vRefNum, 0) << error;
        for (int16_t i = 2; i <= 4; ++i)
        {
            Str255 name{};
            CInfoPBRec pb{};
            pb.hFileInfo.ioNamePtr = name;
            pb.hFileInfo.ioVRefNum = vRefNum;
            pb.hFileInfo.ioDirID = fsRtDirID;
            pb.hFileInfo.ioFDirIndex = i;
            ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
            const std::string& want = c.names[size_t(i - 2)];
            EXPECT_EQ(PName(name), want);
            EXPECT_LE(want.size(), 63u);
            EXPECT_EQ(TrackNumberOfName(want), i - 1) << want;
            EXPECT_EQ(ReadAll(vRefNum, want), expected[size_t(i - 2)]) << want;
        }
        EXPECT_EQ(UnmountAudioCD(vRefNum), noErr);
        mMounted.clear();
    }
}

TEST_F(AudioCDVolume, AsynchronousReadsAtAnyPlaceGiveTheBinsBytes)
{
    std::string error;
    const int16_t vRefNum = Mount("disc.cue", &error);
    ASSERT_NE(vRefNum, 0) << error;
    unsigned char p[64];
    ToPString("2 Audio Track.aiff", p);
    FSSpec spec{};
    ASSERT_EQ(FSMakeFSSpec(vRefNum, fsRtDirID, p, &spec), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    const std::string bin = cdfixture::BinBytes();
    struct Case
    {
        int64_t frame; // within track 2
        int32_t frames;
    };
    for (const Case c : {Case{1000, 4410}, Case{30000, 7}, Case{10, 588}, Case{75 * 588 - 3, 3}})
    {
        std::vector<char> buffer(size_t(c.frames) * 4);
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = buffer.data();
        pb.ioParam.ioReqCount = c.frames * 4;
        pb.ioParam.ioPosMode = fsFromStart | noCacheMask;
        pb.ioParam.ioPosOffset = 72 + c.frame * 4;
        ASSERT_EQ(PBReadAsync(&pb), noErr);
        PBWaitAllComplete();
        EXPECT_EQ(pb.ioParam.ioResult.load(), noErr);
        ASSERT_EQ(pb.ioParam.ioActCount, c.frames * 4);
        const size_t at = size_t(100 * 588 + c.frame) * 4;
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), bin.substr(at, buffer.size())) << c.frame;
    }
    FSClose(ref);
}

// A damaged image is refused with a sentence that says what is wrong, and mounts nothing.
TEST_F(AudioCDVolume, DamagedImagesAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        const char* image;
        int64_t binBytes;  // -1 leaves the BIN whole
        const char* sheet; // null keeps the fixture's
        const char* expected;
    };
    const Case cases[] = {
        {"BIN cut inside a sector", "disc.cue", 250 * 2352 + 1000, nullptr, "cut short"},
        {"BIN ends before track 2 starts", "disc.cue", 90 * 2352, nullptr, "lies beyond the end of its data"},
        {"BIN ends inside the TOC's track 3", "disc.toc", 250 * 2352, nullptr,
         "(disc.toc line 7: MSF length 00:04:00 exceeds end of file)"},
        {"bad time in the cue sheet", "disc.cue", -1,
         "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx:00:00\n", "not valid"},
        {"missing BIN", "disc.cue", -1, "FILE \"none.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "its data file \"none.bin\" is missing.  To open it, put \"none.bin\" in the folder that holds "
         "\"disc.cue\", or correct the FILE line of \"disc.cue\" so that it names the data file where it "
         "is."},
        {"missing BIN named by a path", "disc.cue", -1,
         "FILE \"/nowhere/none.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "its data file \"/nowhere/none.bin\" is missing.  To open it, put the data file at "
         "\"/nowhere/none.bin\", or correct the FILE line of \"disc.cue\" so that it names the data file "
         "where "
         "it is."},
        {"a TOC's missing audio file", "disc.toc", -1, "CD_DA\nTRACK AUDIO\nAUDIOFILE \"none.bin\" 0\n",
         "its data file \"none.bin\" is missing.  To open it, put \"none.bin\" in the folder that holds "
         "\"disc.toc\", or correct the AUDIOFILE line of \"disc.toc\" so that it names the data file where "
         "it is."},
        {"not a sheet at all", "disc.toc", -1, "\x01\x02 garbage", "not valid"},
        {"a folder named as the data", "disc.cue", -1,
         "FILE \"dir.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "its data file \"dir.bin\" is a folder, not a file of audio data.  To open it, correct the FILE "
         "line "
         "of \"disc.cue\" so that it names the data file."},
        {"a pipe named as the data", "disc.cue", -1,
         "FILE \"pipe.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "its data file \"pipe.bin\" is a pipe, not a file of audio data.  To open it, correct the FILE line "
         "of \"disc.cue\" so that it names the data file."},
    };
    std::filesystem::create_directory(mFolder.PathOf("dir.bin"));
    ASSERT_EQ(mkfifo(mFolder.PathOf("pipe.bin").c_str(), 0600), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cdfixture::WriteDisc(mFolder);
        if (c.binBytes >= 0)
        {
            ASSERT_EQ(truncate(mFolder.PathOf("disc.bin").c_str(), off_t(c.binBytes)), 0);
        }
        if (c.sheet)
            mFolder.WriteFile(c.image, c.sheet);
        std::string error;
        EXPECT_EQ(Mount(c.image, &error), 0);
        // The sheet is named first, whatever went wrong.
        EXPECT_EQ(error.rfind("The disc image \"" + std::string(c.image) + "\" could not be opened: ", 0), 0u)
            << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// A BIN that loses its end after the image was mounted: the read stops with an error where the data
// end (it neither returns silence nor retries for ever), and the bytes before it are the BIN's.
TEST_F(AudioCDVolume, ASectorThatCannotBeReadFailsTheRead)
{
    std::string error;
    const int16_t vRefNum = Mount("disc.toc", &error);
    ASSERT_NE(vRefNum, 0) << error;
    ASSERT_EQ(truncate(mFolder.PathOf("disc.bin").c_str(), off_t(250) * 2352), 0);
    OSErr err = noErr;
    const std::string file = ReadAll(vRefNum, "3 Audio Track.aiff", &err);
    EXPECT_EQ(err, ioErr);
    // Track 3 starts at sector 175: sectors 175 to 249 are whole.
    ASSERT_EQ(file.size(), size_t(72 + 75 * 2352));
    EXPECT_EQ(file.substr(72), cdfixture::BinBytes().substr(175 * 2352, 75 * 2352));
}

// A track's pregap (index 0, here sectors 75 to 99 before track 2) is not the end of the track before
// it: track 1 holds sectors 0 to 74, track 2 starts at its index 1 (sector 100). Both sheet forms.
TEST_F(AudioCDVolume, APregapBelongsToTheTrackAfterIt)
{
    mFolder.WriteFile("gap.cue", "FILE \"disc.bin\" BINARY\n"
                                 "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:01:25\n"
                                 "  TRACK 03 AUDIO\n    INDEX 01 00:02:25\n");
    mFolder.WriteFile("gap.toc", "CD_DA\n"
                                 "TRACK AUDIO\nFILE \"disc.bin\" 0 00:01:00\n"
                                 "TRACK AUDIO\nFILE \"disc.bin\" 00:01:00 00:01:25\nSTART 00:00:25\n"
                                 "TRACK AUDIO\nFILE \"disc.bin\" 00:02:25 00:04:00\n");
    std::filesystem::copy_file(mFolder.PathOf("disc.bin"), mFolder.PathOf("gap.bin"));
    const std::string bin = cdfixture::BinBytes();
    struct Span
    {
        int first, sectors;
    };
    const Span spans[] = {{0, 75}, {100, 75}, {175, 300}};
    for (const char* image : {"gap.cue", "gap.toc"})
    {
        SCOPED_TRACE(image);
        std::string error;
        const int16_t vRefNum = Mount(image, &error);
        ASSERT_NE(vRefNum, 0) << error;
        for (int t = 0; t < 3; ++t)
        {
            const std::string file = ReadAll(vRefNum, std::to_string(t + 1) + " Audio Track.aiff");
            ASSERT_EQ(file.size(), size_t(72 + spans[t].sectors * 2352)) << "track " << t + 1;
            EXPECT_TRUE(file.compare(72, std::string::npos, bin, size_t(spans[t].first) * 2352,
                                     size_t(spans[t].sectors) * 2352) == 0)
                << "track " << t + 1;
        }
        EXPECT_EQ(UnmountAudioCD(vRefNum), noErr);
        mMounted.clear();
    }
}

// The volume cannot be changed, and it stays mounted while one of its files is open.
TEST_F(AudioCDVolume, TheVolumeIsReadOnlyAndBusyWhileAFileIsOpen)
{
    std::string error;
    const int16_t vRefNum = Mount("disc.cue", &error);
    ASSERT_NE(vRefNum, 0) << error;
    unsigned char p[64];
    ToPString("1 Audio Track.aiff", p);
    FSSpec spec{};
    ASSERT_EQ(FSMakeFSSpec(vRefNum, fsRtDirID, p, &spec), noErr);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), vLckdErr);
    EXPECT_EQ(FSpDelete(&spec), vLckdErr);
    ToPString("new", p);
    EXPECT_EQ(FSpRename(&spec, p), vLckdErr);
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    int32_t n = 4;
    EXPECT_EQ(FSWrite(ref, &n, "abcd"), wrPermErr);
    EXPECT_EQ(UnmountAudioCD(vRefNum), fBsyErr);
    FSClose(ref);
    EXPECT_EQ(UnmountAudioCD(vRefNum), noErr);
    mMounted.clear();
    EXPECT_EQ(FSMakeFSSpec(vRefNum, fsRtDirID, p, &spec), nsvErr);
}

TEST(AudioCDNames, TrackNumbersAndImageNames)
{
    struct Case
    {
        const char* name;
        int track;
    };
    for (const Case c :
         {Case{"1 Audio Track.aiff", 1}, Case{"99 Audio Track.aiff", 99}, Case{"0 Audio Track.aiff", 0},
          Case{"100 Audio Track.aiff", 0}, Case{"x Audio Track.aiff", 0}, Case{"Audio Track.aiff", 0},
          Case{"1 Audio Track.aif", 0}, Case{"7 Morning Song.aiff", 7}, Case{"12 One.aiff", 12},
          Case{"7 .aiff", 0}, Case{"7Song.aiff", 0}, Case{"7 Song.aif", 0}})
        EXPECT_EQ(TrackNumberOfName(c.name), c.track) << c.name;
    for (const char* yes : {"a.cue", "B.TOC", "x.Cue"})
        EXPECT_TRUE(IsDiscImageName(yes)) << yes;
    for (const char* no : {"a.bin", "cue", "a.cue.bin", ".tocx"})
        EXPECT_FALSE(IsDiscImageName(no)) << no;
}

// Without a drive that holds an audio CD, nothing mounts and the reason says so.
TEST(AudioCDDrive, NoDriveMeansNoVolume)
{
    if (access("/dev/sr0", F_OK) == 0 || access("/dev/cdrom", F_OK) == 0)
    {
        GTEST_SKIP() << "this machine has an optical drive";
    }
    std::string error;
    EXPECT_EQ(MountDriveDisc(&error), 0);
    EXPECT_EQ(error, "No drive holds an audio CD.");
}

// A run that crashed leaves its image's private folder behind: the next start removes the folders of
// ended processes (their sheet and data link with them, never the data file the link names), and keeps
// those of running processes, the mounted image's own among them, and names of another form.
TEST_F(AudioCDVolume, StaleDiscFoldersOfEndedRunsAreRemoved)
{
    ScratchFolder tmp("zeph-cdtmp");
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    std::string error;
    ASSERT_NE(Mount("disc.cue", &error), 0) << error;
    // A process that has ended: a child, waited for.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = "zeph-disc-" + std::to_string(child) + "-a1B2c3";
    const std::string living = "zeph-disc-" + std::to_string(getppid()) + "-d4E5f6";
    const std::string other = "zeph-disc-q1w2e3";
    for (const std::string& f : {dead, living, other})
        std::filesystem::create_directory(tmp.PathOf(f));
    tmp.WriteFile(dead + "/image.cue", "FILE \"image.bin\" BINARY\n");
    ASSERT_EQ(symlink(mFolder.PathOf("disc.bin").c_str(), tmp.PathOf(dead + "/image.bin").c_str()), 0);
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
        before.push_back(e.path().filename().string());
    ASSERT_EQ(before.size(), 4u); // the three made here and the mounted image's own

    EXPECT_EQ(RemoveStaleDiscFolders(), 1);
    EXPECT_FALSE(std::filesystem::exists(tmp.PathOf(dead)));
    for (const std::string& f : before)
        EXPECT_TRUE(f == dead || std::filesystem::is_directory(tmp.PathOf(f))) << f;
    EXPECT_TRUE(std::filesystem::exists(mFolder.PathOf("disc.bin")));
    // The mounted image's folder carries this process's ID.
    const std::string own = "zeph-disc-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(std::count_if(before.begin(), before.end(),
                            [&](const std::string& f) { return f.rfind(own, 0) == 0; }),
              1);
    for (int16_t v : mMounted)
        UnmountAudioCD(v);
    mMounted.clear();
    if (saved)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
