// Movies and the files only the movie layer reads: files written by sox and ffmpeg open with the
// samples ffmpeg itself decodes from them; damaged ones are refused with a message; a movie saved
// with an edited sound track plays in ffmpeg with the new sound, its video packets untouched and its
// markers back as cue points. sox and ffmpeg are installed by tools/bootstrap; a missing one fails.

#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_quicktime.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_open.h"
#include "editor/windows/rur_movie_window.h"
#include "editor/windows/rur_win_open.h"
#include "format_fixture.h"
#include "platform/alert/alert.h"
#include "platform/cf/CFString.h"

#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

// Runs a program found on PATH (never through a shell); its standard output into `out` when given.
int RunTool(const std::vector<std::string>& args, const std::string& out = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> FF(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    return args;
}

struct Made
{
    const char* name;
    std::vector<const char*> encode; // ffmpeg output options after "-i source.wav"
    bool lossless;
    int channels;
};

// What the stand-in save dialog chooses: the file (in the test's folder) and its format, uncompressed.
FSSpec sChosen{};
int16_t sChosenFormat = kRURFileQuickTime;

Boolean ChooseFile(CFStringRef, StandardFileReply* reply)
{
    reply->sfGood = true;
    FSMakeFSSpec(sChosen.vRefNum, sChosen.parID, sChosen.name, &reply->sfFile);
    TheFileFormats().save.gFileType = sChosenFormat;
    TheFileFormats().save.gCompressor = 1;
    return true;
}

std::string Text(const unsigned char* pascal)
{
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

std::string Text(CFStringRef s)
{
    return s ? platform::cf::ToUTF8(s) : "(none)";
}

// The recent documents emptied, for a test that reads them.
void ClearRecentDocuments()
{
    for (int i = 0; i < kRecentDocuments; ++i)
    {
        if (ThePreferences().lastDocument[i])
            DisposeHandle(ThePreferences().lastDocument[i]);
        ThePreferences().lastDocument[i] = nullptr;
        ThePreferences().lastDocumentName[i].reset();
    }
}

} // namespace

class MovieImport : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        // Two seconds of two tones, one a channel, at 44.1 kHz 16-bit: the source of every file.
        ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", PathOf("source.wav"), "synth",
                           "2", "sine", "440", "sine", "660", "gain", "-3"}),
                  0);
    }

    void TearDown() override
    {
        RUR_DisposeMovieWindow(); // a movie opened with its picture shows it
        for (int16_t f : {kRURFileQuickTime, kRURFileAU})
            RUR_InstallFormat(f, nullptr, nullptr);
        FormatTest::TearDown();
    }

    // What ffmpeg decodes from a file: interleaved 16-bit samples at `channels`. Given `packets`, the
    // same run also writes the framemd5 of the track's packets as they are, copied, into it, without
    // its header (ffmpeg takes a third of a second to start: one run serves both).
    std::vector<int32_t> Decoded(const std::string& name, int channels, std::string* packets = nullptr)
    {
        const std::string raw = PathOf(name + ".raw"), md5 = PathOf(name + ".md5");
        std::vector<std::string> run = {"-i", PathOf(name), "-map", "0:a:0", "-ac", std::to_string(channels),
                                        "-f", "s16le",      raw};
        if (packets)
            run.insert(run.end(), {"-map", "0:a:0", "-c", "copy", "-f", "framemd5", md5});
        if (RunTool(FF(run)) != 0)
            return {};
        if (packets)
        {
            const std::vector<uint8_t> text = ReadFile(name + ".md5");
            const std::string all(text.begin(), text.end());
            *packets = all.substr(std::min(all.size(), all.find("\n0,")));
        }
        const std::vector<uint8_t> bytes = ReadFile(name + ".raw");
        std::vector<int32_t> v(bytes.size() / 2);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
        return v;
    }

    void Make(const std::string& name, const std::vector<const char*>& encode)
    {
        std::vector<std::string> args = {"-i", PathOf("source.wav")};
        if (name.find(".mp4") != std::string::npos || name.find(".mkv") != std::string::npos ||
            name.find(".mov") != std::string::npos)
            args = {
                "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-i", PathOf("source.wav")};
        for (const char* e : encode)
            args.push_back(e);
        args.push_back(PathOf(name));
        ASSERT_EQ(RunTool(FF(args)), 0) << name;
    }
};

// Every kind of file opens through the movie import with the samples ffmpeg decodes: exactly for
// lossless codings and plain PCM, within one step of rounding for lossy ones.
TEST_F(MovieImport, FilesOpenWithTheSamplesFFmpegDecodes)
{
    const Made cases[] = {
        {"sun.au", {"-c:a", "pcm_s16be"}, true, 2},
        {"mulaw.wav", {"-c:a", "pcm_mulaw"}, true, 2},
        {"alaw.wav", {"-c:a", "pcm_alaw"}, true, 2},
        {"ima.wav", {"-c:a", "adpcm_ima_wav"}, true, 2},
        {"big.wav", {"-c:a", "pcm_s16le", "-rf64", "always"}, true, 2},
        {"mono.flac", {"-ac", "1", "-c:a", "flac"}, true, 1},
        {"song.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, false, 2},
        {"song.ogg", {"-c:a", "libvorbis"}, false, 2},
        {"song.opus", {"-c:a", "libopus"}, false, 2},
        {"song.m4a", {"-c:a", "aac"}, false, 2},
        {"clip.mp4", {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}, false, 2},
        {"clip.mkv", {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "flac", "-shortest"}, true, 2},
    };
    for (const Made& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(c.name, c.encode);
        const std::vector<int32_t> expected = Decoded(c.name, c.channels);
        ASSERT_GT(expected.size(), 44100u);
        platform::alert::ClearRecordedAlerts();
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(c.name, &file);
        ASSERT_NE(doc, nullptr) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
        EXPECT_EQ(file->channels, c.channels);
        EXPECT_EQ(file->bits, 16);
        const std::vector<int32_t> got = Samples(file);
        ASSERT_EQ(got.size(), expected.size());
        int32_t worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - expected[i]));
        EXPECT_LE(worst, c.lossless ? 0 : 1);
        // The document names the file it came from, not its workspace.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->fileSpec.name + 1), doc->fileSpec.name[0]),
                  c.name);
    }
}

// Opened as the user opens a file (OpenAudio), a source of more than 16 bits or of floating-point
// samples gives a 24-bit document holding its samples at that resolution: a 24-bit FLAC file, and
// float and double files holding the same 24-bit steps, exactly what ffmpeg decodes to 24 bits; a
// 32-bit file its samples rounded to 24 bits (round(v / 256), halves away from zero, worked out here
// from ffmpeg's own 32-bit decoding; cutting the low byte off would be a step low for about half of
// them).
TEST_F(MovieImport, DeepSourcesOpenAsTwentyFourBitDocuments)
{
    // Half a second of two tones in 24 bits, whose low bytes sox fills.
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "24", PathOf("deep.flac"), "synth", "0.5",
                       "sine", "440", "sine", "661", "gain", "-1"}),
              0);
    ASSERT_EQ(RunTool({"sox", PathOf("deep.flac"), "-e", "floating-point", "-b", "32", PathOf("float.au")}),
              0);
    ASSERT_EQ(RunTool(FF({"-i", PathOf("deep.flac"), "-c:a", "pcm_f64le", PathOf("double.wav")})), 0);
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "signed-integer",
                       PathOf("int32.au"), "synth", "0.5", "sine", "440", "sine", "661", "gain", "-1"}),
              0);
    // ffmpeg's decoding of a file as signed little-endian samples of `bytes` bytes.
    auto decode = [&](const std::string& name, int bytes)
    {
        const std::string raw = name + ".raw";
        std::vector<int64_t> v;
        if (RunTool(FF({"-i", PathOf(name), "-map", "0:a:0", "-f", bytes == 3 ? "s24le" : "s32le",
                        PathOf(raw)})) != 0)
            return v;
        const std::vector<uint8_t> b = ReadFile(raw);
        for (size_t i = 0; i + size_t(bytes) <= b.size(); i += size_t(bytes))
        {
            uint32_t u = 0;
            for (int k = bytes - 1; k >= 0; --k)
                u = u << 8 | b[i + size_t(k)];
            v.push_back(bytes == 3 ? int32_t(u << 8) >> 8 : int32_t(u));
        }
        return v;
    };
    std::vector<int64_t> rounded = decode("int32.au", 4);
    ASSERT_EQ(rounded.size(), 2u * 22050u);
    size_t lowByteCut = 0; // samples where cutting the low byte off would differ from rounding
    for (int64_t& v : rounded)
    {
        const int64_t r = std::min<int64_t>(std::llround(double(v) / 256.0), 8388607);
        lowByteCut += (v >> 8) != r;
        v = r;
    }
    EXPECT_GT(lowByteCut, rounded.size() / 4);
    const struct
    {
        const char* name;
        std::vector<int64_t> expected;
    } cases[] = {
        {"deep.flac", decode("deep.flac", 3)},
        {"float.au", decode("float.au", 3)},
        {"double.wav", decode("double.wav", 3)},
        {"int32.au", rounded},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.expected.size(), 2u * 22050u);
        platform::alert::ClearRecordedAlerts();
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = Spec(c.name);
        ASSERT_TRUE(OpenAudio(reply, 0, nullptr, 0)) << ::testing::PrintToString(AlertTexts());
        RURWin* doc = &gafmWin[numRURWin - 1];
        EXPECT_EQ(doc->bits, 24);
        RURFile* file = AAM_Edits(doc->editList)[0].file;
        EXPECT_EQ(file->bits, 24);
        EXPECT_EQ(file->channels, 2);
        const std::vector<int32_t> got = Samples(file);
        EXPECT_EQ(std::vector<int64_t>(got.begin(), got.end()), c.expected);
    }
}

// A file of more than two channels opens mixed into stereo, as ffmpeg mixes it into two channels, and
// the user is told so in one message naming the file's channel count: a file the movie layer opens, and
// a 5.1 RF64 WAVE, which the WAVE reader hands to it without the track chooser.
TEST_F(MovieImport, MoreThanTwoChannelsAreMixedIntoStereoWithAMessage)
{
    const struct
    {
        const char* channels;
        bool rf64;
    } kCases[] = {{"3", false}, {"6", false}, {"6", true}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.channels) + (c.rf64 ? " rf64" : ""));
        const std::string source = std::string("wide") + c.channels + ".au";
        ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", c.channels, "-b", "16", PathOf(source), "synth",
                           "0.2", "sine", "440", "sine", "661", "sine", "887"}),
                  0);
        std::string name = source;
        if (c.rf64)
        {
            name = std::string("wide") + c.channels + ".wav";
            ASSERT_EQ(
                RunTool(FF({"-i", PathOf(source), "-c:a", "pcm_s16le", "-rf64", "always", PathOf(name)})), 0);
            const std::vector<uint8_t> made = ReadFile(name);
            ASSERT_GE(made.size(), 4u);
            ASSERT_EQ(std::string(made.begin(), made.begin() + 4), "RF64");
        }
        const std::string raw = name + ".raw";
        ASSERT_EQ(RunTool(FF({"-i", PathOf(name), "-ac", "2", "-f", "s16le", PathOf(raw)})), 0);
        const std::vector<uint8_t> bytes = ReadFile(raw);
        std::vector<int32_t> expected;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            expected.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
        ASSERT_EQ(expected.size(), 2u * 8820u);
        platform::alert::ClearRecordedAlerts();
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = Spec(name.c_str());
        ASSERT_TRUE(OpenAudio(reply, 0, nullptr, 0)) << ::testing::PrintToString(AlertTexts());
        RURFile* file = AAM_Edits(gafmWin[numRURWin - 1].editList)[0].file;
        EXPECT_EQ(file->channels, 2);
        EXPECT_EQ(Samples(file), expected);
        const std::vector<std::string> alerts = AlertTexts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], "\"" + name + "\": " + RUR_FormatErrorText(kFormatMovieChannelsMixed) +
                                 std::string(c.channels) + "|");
        EXPECT_NE(alerts[0].find("mixed down to stereo"), std::string::npos);
    }
}

// Damaged files (a movie cut before its index, a FLAC file whose start is zeroed, bytes that no reader
// takes, an empty file) open with what ffmpeg still decodes from them, or, where it decodes nothing,
// are refused with the import's message; never crashed on.
TEST_F(MovieImport, DamagedFilesAreRefusedWithAMessage)
{
    Make("whole.mp4", {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    Make("whole.flac", {"-c:a", "flac"});
    const std::vector<uint8_t> mp4 = ReadFile("whole.mp4");
    std::vector<uint8_t> flac = ReadFile("whole.flac");
    // Its stream header kept ("fLaC", then STREAMINFO marked as the last header), every byte after it
    // zero: a file that reads as FLAC and holds no frame.
    std::vector<uint8_t> hollow = flac;
    ASSERT_GT(hollow.size(), 42u);
    hollow[4] |= 0x80;
    std::fill(hollow.begin() + 42, hollow.end(), 0);
    std::fill(flac.begin(), flac.begin() + 4096, 0);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut.mp4", std::vector<uint8_t>(mp4.begin(), mp4.begin() + long(mp4.size() / 3))},
        {"zeroed.flac", flac},
        {"hollow.flac", hollow},
        {"text.mov", std::vector<uint8_t>(2000, 'x')},
        {"empty.m4a", {}},
    };
    // Which file, what went wrong and what to do, in words: no number, no heading of a number.
    auto refusal = [](const std::string& name)
    {
        return "Zeph™ could not import \"" + name +
               "\" for editing: no audio it can decode could be read from it.  The file may be damaged "
               "or "
               "cut short, or hold a kind of sound Zeph™ does not know; a WAVE or AIFF copy made by another "
               "program may open.|";
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, c.bytes);
        const std::vector<int32_t> decoded = Decoded(c.name, 2);
        platform::alert::ClearRecordedAlerts();
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(c.name, &file);
        if (decoded.empty())
        {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(AlertTexts(), std::vector<std::string>{refusal(c.name)});
        }
        else
        {
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(Samples(file), decoded);
        }
    }
    // The yardstick itself: the cut movie and the text give ffmpeg nothing, the zeroed FLAC still
    // has frames it finds.
    EXPECT_TRUE(Decoded("cut.mp4", 2).empty());
    EXPECT_TRUE(Decoded("text.mov", 2).empty());
    EXPECT_FALSE(Decoded("zeroed.flac", 2).empty());
    EXPECT_TRUE(Decoded("hollow.flac", 2).empty());
}

// A FLAC file cut short (its first bytes of a copy that stopped part way) opens with the frames ffmpeg
// still decodes and a note naming it, in the words a cut WAVE file gets, with the frames found against
// the 88,200 (2 s at 44.1 kHz) or 48,000 (1 s at 48 kHz) its header states. Whole lossless files (FLAC,
// ALAC in an MPEG-4 and a Core Audio file, WavPack), and lossy ones whose decoders drop their encoders'
// delay, open without a word. Before, a cut FLAC opened silently.
TEST_F(MovieImport, ACutShortFlacOpensWithANoteThatNamesItAndCountsItsFrames)
{
    Make("whole.flac", {"-c:a", "flac"});
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", PathOf("deep é.flac"), "synth", "1",
                       "sine", "440", "sine", "660", "gain", "-3"}),
              0);
    Make("whole.m4a", {"-c:a", "aac"});
    Make("whole.mp3", {"-c:a", "libmp3lame"});
    Make("whole alac.m4a", {"-c:a", "alac"});
    Make("whole alac.caf", {"-c:a", "alac"});
    Make("whole.wv", {"-c:a", "wavpack"});
    const std::vector<uint8_t> flac = ReadFile("whole.flac"), deep = ReadFile("deep é.flac");
    ASSERT_GT(flac.size(), 60000u);
    ASSERT_GT(deep.size(), 60000u);
    WriteBytes("cut.flac", std::vector<uint8_t>(flac.begin(), flac.begin() + 40000));
    WriteBytes("cut deep é.flac", std::vector<uint8_t>(deep.begin(), deep.begin() + 40000));
    const struct
    {
        const char* name;
        int64_t header; // frames the stream header states; 0: no note expected
    } kCases[] = {
        {"cut.flac", 88200}, {"cut deep é.flac", 48000}, {"whole.flac", 0},     {"whole.m4a", 0},
        {"whole.mp3", 0},    {"whole alac.m4a", 0},      {"whole alac.caf", 0}, {"whole.wv", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const size_t decoded = Decoded(c.name, 2).size() / 2;
        ASSERT_GT(decoded, 0u);
        platform::alert::ClearRecordedAlerts();
        RURFile* file = nullptr;
        ASSERT_NE(OpenDocument(c.name, &file), nullptr) << ::testing::PrintToString(AlertTexts());
        if (c.header == 0)
        {
            EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
            continue;
        }
        ASSERT_LT(decoded, size_t(c.header)) << "the yardstick: ffmpeg decodes less than the header states";
        EXPECT_EQ(size_t(file->frames), decoded);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                    "\"" + std::string(c.name) +
                                    "\": This file holds less audio than its header says (it may have "
                                    "been cut short): Zeph™ opened the audio that could be decoded; the "
                                    "rest is missing from the file.  Frames in the file and in its "
                                    "header: " +
                                    std::to_string(decoded) + " of " + std::to_string(c.header) + "|"});
    }
}

// A movie with pictures and no sound is refused by its name, with the way on; before, the refusal named
// no file and said nothing of what to do.
TEST_F(MovieImport, AMovieWithoutSoundIsRefusedByItsName)
{
    ASSERT_EQ(RunTool(FF({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-an", "-c:v",
                          "mpeg4", PathOf("pictures only é.mp4")})),
              0);
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(OpenDocument("pictures only é.mp4"), nullptr);
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{
                  "\"pictures only é.mp4\": Zeph™ couldn't find any audio to edit in this document.  "
                  "It holds no sound track: open the file its sound came from, or a WAVE or AIFF copy "
                  "of its sound made by another program.|"});
}

// Cue points: plain markers become cue samples of the movie's time scale (600); a loop or region
// boundary is no cue. Worked example: markers at 1 s and 3 s of a 5-second document give cues at 600
// lasting 1200 and at 1800 lasting to the end (3000 - 1800).
TEST_F(MovieImport, PlainMarkersBecomeCuesOfTheMovieTimeScale)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5 * 44100));
    RUR_NewMarker(doc, 44100, "one", true, false);
    RUR_NewMarker(doc, 3 * 44100, "three", true, false);
    MovieSoundTrackWrite movie;
    movie.cues = {MovieCue{0, 600, "stale"}};
    AddQTMarkerCues(doc, &movie);
    const std::vector<MovieCue>& cues = movie.cues;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].start, 600);
    EXPECT_EQ(cues[0].duration, 1200);
    EXPECT_EQ(cues[0].name, "one");
    EXPECT_EQ(cues[1].start, 1800);
    EXPECT_EQ(cues[1].duration, 1200);
}

// A movie whose sound was edited and saved: ffmpeg plays the new sound (the silenced second half is
// silent, within the coding's leak across the edge for AAC, and the first half keeps its level), the
// video packets are byte for byte the source's, and the markers come back as cue points when the
// movie is opened again. QuickTime with PCM, MPEG-4 with AAC (the question's default: uncompressed), Matroska
// with FLAC (a coding not written again: saved as PCM).
TEST_F(MovieImport, SavedMovieHasTheNewSoundTheSameVideoAndTheCues)
{
    const struct
    {
        const char* name;
        const char* codec;
        double silence; // the largest RMS of the silenced half
    } cases[] = {{"clip.mov", "pcm_s16be", 0}, {"clip.mp4", "aac", 60}, {"clip.mkv", "flac", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(c.name, {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", c.codec, "-shortest"});
        auto video = [&](const char* out)
        {
            EXPECT_EQ(RunTool(FF({"-i", PathOf(c.name), "-map", "0:v", "-c", "copy", "-f", "framemd5",
                                  PathOf(out)})),
                      0);
            const std::vector<uint8_t> bytes = ReadFile(out);
            const std::string text(bytes.begin(), bytes.end());
            return text.substr(std::min(text.size(), text.find("\n0,"))); // the packets, without the header
        };
        const std::string before = video("before.md5");
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(c.name, &file);
        ASSERT_NE(doc, nullptr);
        const int32_t length = doc->editList->length;
        ASSERT_NEAR(length, 2 * 44100, 2048);
        doc->selStart = 44100;
        doc->selEnd = length;
        doc->selChannel = 2;
        RUR_SilenceSelection(doc);
        RUR_NewMarker(doc, 11025, "first", true, false);
        RUR_NewMarker(doc, 66150, "second", true, false);
        ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));

        EXPECT_EQ(video("after.md5"), before);
        const std::vector<int32_t> sound = Decoded(c.name, 2);
        ASSERT_GE(sound.size(), size_t(2 * 44100 * 2));
        double first = 0, second = 0;
        for (size_t i = 0; i < 2 * 44100; ++i)
            first += double(sound[i]) * sound[i];
        for (size_t i = 2 * 44100 + 2 * 2048; i < sound.size(); ++i)
            second += double(sound[i]) * sound[i];
        // Each tone at -3 dBFS: an RMS of 0.707 x 0.707 of full scale.
        EXPECT_NEAR(std::sqrt(first / (2 * 44100)), 0.5 * 32767, 300);
        EXPECT_LE(std::sqrt(second / double(sound.size() - 2 * 44100 - 2 * 2048)), c.silence);

        RURWin* again = OpenDocument(c.name);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->markerCount, 2);
        RUR_SortMarkers(again);
        EXPECT_EQ(again->markers[0].position, 11025); // trunc(44100 x trunc(600 x 11025 / 44100) / 600)
        EXPECT_STREQ(again->markers[0].name, "first");
        EXPECT_EQ(again->markers[1].position, 66150);
        EXPECT_STREQ(again->markers[1].name, "second");
    }
}

// Saving an edited document over an MP4 whose sound is AAC asks whether to keep that compression. The
// question says that keeping it encodes the audio again, its buttons keep their meanings (keep,
// cancel, uncompressed), and its default, which Return answers, saves every sample: ffmpeg decodes the
// saved track to the document's samples exactly, where encoding the AAC again lost much of it.
TEST_F(MovieImport, TheReplaceQuestionsDefaultLosesNoQuality)
{
    Make("clip.mp4", {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    RURWin* doc = OpenDocument("clip.mp4");
    ASSERT_NE(doc, nullptr);
    doc->selStart = 0;
    doc->selEnd = 4410;
    doc->selChannel = 2;
    RUR_SilenceSelection(doc);
    const std::vector<int32_t> before = EditorTest::Samples(doc, 0, doc->editList->length);
    platform::alert::ClearRecordedAlerts();
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
    const std::vector<platform::alert::AlertRecord> alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    const platform::alert::AlertRecord& question = alerts[0];
    EXPECT_EQ(question.title, "Replace QuickTime Audio Track\r");
    EXPECT_NE(question.text.find("encodes the audio again"), std::string::npos) << question.text;
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Keep Compression", "Cancel", "Uncompressed"}));
    EXPECT_EQ(question.defaultItem, 3);
    EXPECT_EQ(question.cancelItem, 2);
    const std::vector<int32_t> after = Decoded("clip.mp4", 2);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the saved sound differs from the document's";
}

// A document saved as a new movie: ffmpeg decodes its sound to the document's samples exactly, and
// its plain markers make one disabled text track carrying the cue signature. A name ending in .mp4
// gets the MPEG-4 file format (ffprobe's major brand "isom", QuickTime's is "qt  "), its sound kept
// whole as ALAC, which that format takes in place of plain samples.
TEST_F(MovieImport, NewMovieHoldsTheDocumentAndItsCueTrack)
{
    const struct
    {
        const char* name;
        const char* brand;
        const char* codec;
    } cases[] = {{"new.mov", "qt  ", "pcm_s16be"}, {"new.mp4", "isom", "alac"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RURWin* doc = MakeDocument(MakeSignal(16, 2, 22050));
        doc->compressionType = platform::FourCC("raw ");
        RUR_NewMarker(doc, 4410, "cue", true, false);
        ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileQuickTime, nullptr, Spec(c.name), true));
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < 22050; ++i)
            for (int ch = 0; ch < 2; ++ch)
                expected.push_back(int16_t(Value(i, ch, 16)));
        EXPECT_EQ(Decoded(c.name, 2), expected);
        // The cue track as ffprobe reports it: a subtitle stream, named by the signature, not enabled.
        ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries",
                           "stream=codec_type:stream_tags=handler_name:stream_disposition=default", "-of",
                           "csv=p=0", PathOf(c.name)},
                          PathOf("probe.txt")),
                  0);
        std::vector<uint8_t> probe = ReadFile("probe.txt");
        EXPECT_EQ(std::string(probe.begin(), probe.end()), "subtitle,0,SoundEdit Cue Point Data\n");
        ASSERT_EQ(
            RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=major_brand:stream=codec_name",
                     "-select_streams", "a", "-of", "csv=p=0", PathOf(c.name)},
                    PathOf("probe.txt")),
            0);
        probe = ReadFile("probe.txt");
        EXPECT_EQ(std::string(probe.begin(), probe.end()), std::string(c.codec) + "\n" + c.brand + "\n");
    }
}

// A movie save that fails after its file was begun (here: a compression no movie writer has) leaves
// the existing target as it was and no temporary file behind.
TEST_F(MovieImport, FailedMovieSaveLeavesTheTargetUntouched)
{
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'm', 'o', 'v', 'i', 'e'};
    WriteBytes("target.mov", old);
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 4410));
    doc->compressionType = platform::FourCC("MAC3");
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileQuickTime, nullptr, Spec("target.mov"), true));
    EXPECT_EQ(ReadFile("target.mov"), old);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_EQ(
        AlertTexts()[0].find("Zeph™ could not save this QuickTime audio track because an error occurred."),
        0u);
}

// Cue points made by ffmpeg from a subtitle file into a text track carrying the signature: every cue
// of at most 256 bytes becomes a marker at trunc(rate x time / 600); a 300-byte cue is skipped.
TEST_F(MovieImport, CuesOfAMovieBecomeMarkersAndLongOnesAreSkipped)
{
    const std::string srt = "1\n00:00:00,500 --> 00:00:01,000\nshort\n\n2\n00:00:01,000 --> 00:00:01,500\n" +
                            std::string(300, 'x') + "\n\n3\n00:00:01,500 --> 00:00:02,000\nlast\n\n";
    WriteBytes("cues.srt", std::vector<uint8_t>(srt.begin(), srt.end()));
    ASSERT_EQ(RunTool(FF({"-i", PathOf("source.wav"), "-i", PathOf("cues.srt"), "-map", "0:a", "-map", "1:s",
                          "-c:a", "pcm_s16be", "-c:s", "mov_text", "-metadata:s:s:0",
                          "handler_name=SoundEdit Cue Point Data", PathOf("cued.mov")})),
              0);
    RURWin* doc = OpenDocument("cued.mov");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->markerCount, 2);
    RUR_SortMarkers(doc);
    EXPECT_EQ(doc->markers[0].position, 22050); // 0.5 s: trunc(44100 x 300 / 600)
    EXPECT_STREQ(doc->markers[0].name, "short");
    EXPECT_EQ(doc->markers[1].position, 66150); // 1.5 s
    EXPECT_STREQ(doc->markers[1].name, "last");
}

// The track chooser's rows: the track's ID, channels, sample size, the rate in whole hertz (never
// negative, however high) and the compression's name.
TEST_F(MovieImport, SoundTrackRowsNameTheirFormat)
{
    const struct
    {
        const char* rate;
        const char* channels;
        const char* codec;
        const char* row;
    } cases[] = {
        {"32000", "1", "pcm_s16be", "Track 1\tMono\t16-bit\t32000Hz\ttwos"},
        {"48000", "2", "adpcm_ima_qt", "Track 1\tStereo\t16-bit\t48000Hz\tIMA 4:1"},
        {"96000", "2", "pcm_s24be", "Track 1\tStereo\t24-bit\t96000Hz\tin24"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        ASSERT_EQ(RunTool(FF({"-i", PathOf("source.wav"), "-ar", c.rate, "-ac", c.channels, "-c:a", c.codec,
                              PathOf("rate.mov")})),
                  0);
        FSSpec spec = Spec("rate.mov");
        int16_t ref = 0;
        ASSERT_EQ(OpenMovieFile(&spec, &ref, 1), noErr);
        Movie movie = nullptr;
        ASSERT_EQ(NewMovieFromFile(&movie, ref, nullptr, nullptr, newMovieActive, nullptr), noErr);
        Track track = PickMovieSoundTrack(movie);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(RUR_SoundTrackRow(track), c.row);
        DisposeMovie(movie);
        CloseMovieFile(ref);
    }
}

// Opened as every file is (OpenAudio), a movie's document names the movie, not its workspace: a
// second open of the movie finds it already open, and Save writes the movie.
TEST_F(MovieImport, AnOpenedMovieIsItsDocumentsFile)
{
    Make("clip.mov", {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "pcm_s16be", "-shortest"});
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = Spec("clip.mov");
    ASSERT_TRUE(OpenAudio(reply, 0, nullptr, 0));
    ASSERT_EQ(numRURWin, 1);
    RURWin* doc = &gafmWin[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->fileSpec.name + 1), doc->fileSpec.name[0]),
              "clip.mov");
    EXPECT_FALSE(OpenAudio(reply, 0, nullptr, 0));
    EXPECT_EQ(numRURWin, 1);
    doc->selStart = 0;
    doc->selEnd = doc->editList->length;
    doc->selChannel = 2;
    RUR_SilenceSelection(doc);
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
    const std::vector<int32_t> sound = Decoded("clip.mov", 2);
    ASSERT_EQ(sound.size(), size_t(2 * 44100 * 2));
    EXPECT_EQ(std::count(sound.begin(), sound.end(), 0), long(sound.size()));
}

// Keeping an AAC track's compression, as a mastering user needs it. The yardstick is ffmpeg: its
// decoding of the saved file against the document's samples (no lag, the same length, the track's
// rate and channels), and for an edited document its own AAC encoding of the document's samples at
// the source track's bit rate (the saved track comes within a tenth of that bit rate and within 1 dB
// of that encoding's SNR; a fixed 128 kbit/s is half a 256 kbit/s source and twice a 64 kbit/s one).
// A document whose audio was not changed keeps the track's packets byte for byte (ffmpeg's framemd5
// of the copied stream), so nothing of it is lost, and the question says so instead; once the source
// file was written again after the document read it, its packets are no longer the document's sound
// and the document is encoded as an edited one is. A Matroska file cannot hold AAC encoded again in
// place (it keeps no record of the encoder's 1024 priming frames, so ffmpeg would decode the track
// 1024 frames late and 1024 longer): for an edited document the question offers no keeping there,
// says why, and the track is saved uncompressed, which ffmpeg decodes to the document's samples.
TEST_F(MovieImport, KeepingCompressionKeepsTheTracksRateAndLosesNoMoreThanNeeded)
{
    enum Change
    {
        kUnchanged,
        kSilenced,        // a tenth of a second silenced
        kSourceRewritten, // the source file written again after the document was read
    };
    const struct
    {
        const char* name;
        int rate;
        int channels;
        const char* bitRate;
        Change change;
    } cases[] = {
        {"stereo44.m4a", 44100, 2, "256k", kUnchanged},       {"stereo44.m4a", 44100, 2, "256k", kSilenced},
        {"mono48.m4a", 48000, 1, "64k", kUnchanged},          {"mono48.m4a", 48000, 1, "64k", kSilenced},
        {"clip48.mp4", 48000, 2, "192k", kSilenced},          {"mono44.mov", 44100, 1, "96k", kUnchanged},
        {"stereo48.m4a", 48000, 2, "128k", kSourceRewritten}, {"stereo44.mkv", 44100, 2, "128k", kSilenced},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        // Every row's files have names of their own: the documents of earlier rows stay open.
        const std::string source = std::to_string(++row) + c.name;
        const std::string saved = std::to_string(row) + "saved" + source.substr(source.rfind('.'));
        const bool edited = c.change != kUnchanged;
        SCOPED_TRACE(source + " change " + std::to_string(int(c.change)));
        const std::string rate = std::to_string(c.rate), channels = std::to_string(c.channels);
        // A second and a half of plucked notes over pink noise, coded as AAC by ffmpeg.
        ASSERT_EQ(RunTool({"sox", "-R", "-n", "-r", rate, "-c", channels, "-b", "16", PathOf("notes.wav"),
                           "synth", "1.5", "pluck", "A2", "gain", "-6"}),
                  0);
        ASSERT_EQ(RunTool({"sox", "-R", "-n", "-r", rate, "-c", channels, "-b", "16", PathOf("noise.wav"),
                           "synth", "1.5", "pinknoise", "gain", "-20"}),
                  0);
        ASSERT_EQ(
            RunTool({"sox", "-m", PathOf("notes.wav"), PathOf("noise.wav"), "-b", "16", PathOf("src.wav")}),
            0);
        // The MP4 holds a picture too.
        const bool picture = source.find(".mp4") != std::string::npos;
        std::vector<std::string> make;
        if (picture)
            make = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1.5"};
        make.insert(make.end(), {"-i", PathOf("src.wav")});
        if (picture)
            make.insert(make.end(), {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-shortest"});
        make.insert(make.end(), {"-c:a", "aac", "-b:a", c.bitRate, PathOf(source)});
        ASSERT_EQ(RunTool(FF(make)), 0);
        auto probe = [&](const std::string& file, const char* entries)
        {
            EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entries,
                               "-of", "csv=p=0", PathOf(file)},
                              PathOf("probe.txt")),
                      0);
            const std::vector<uint8_t> text = ReadFile("probe.txt");
            return std::string(text.begin(), text.end());
        };
        auto packets = [&](const std::string& file)
        {
            EXPECT_EQ(RunTool(FF({"-i", PathOf(file), "-map", "0:a:0", "-c", "copy", "-f", "framemd5",
                                  PathOf("packets.md5")})),
                      0);
            const std::vector<uint8_t> text = ReadFile("packets.md5");
            const std::string all(text.begin(), text.end());
            return all.substr(std::min(all.size(), all.find("\n0,"))); // the packets, without the header
        };

        // Opened as the user opens a file.
        StandardFileReply reply{};
        reply.sfGood = 1;
        reply.sfFile = Spec(source.c_str());
        ASSERT_TRUE(OpenAudio(reply, 0, nullptr, 0));
        RURWin* doc = &gafmWin[numRURWin - 1];
        const int32_t length = doc->editList->length;
        ASSERT_GT(length, c.rate);
        if (c.change == kSourceRewritten)
        {
            ASSERT_EQ(RunTool({"sox", PathOf("notes.wav"), PathOf("src.wav"), "reverse"}), 0);
            ASSERT_EQ(RunTool(FF(make)), 0);
        }
        if (c.change == kSilenced)
        {
            doc->selStart = c.rate / 2;
            doc->selEnd = c.rate / 2 + c.rate / 10;
            doc->selChannel = 2;
            RUR_SilenceSelection(doc);
        }
        const std::vector<int32_t> want = EditorTest::Samples(doc, 0, length);
        ASSERT_EQ(want.size(), size_t(length) * size_t(c.channels));

        // Exported as a movie, which the document then names, the question answered with Keep Compression.
        std::vector<platform::alert::AlertRecord> asked;
        auto save = [&](const std::string& target)
        {
            platform::alert::SetAlertRunner(
                [&asked](const platform::alert::AlertRecord& a)
                {
                    asked.push_back(a);
                    return DialogItemIndex(kAlertStdAlertOKButton);
                });
            const bool done = RUR_SaveFile(doc, 1, kRURFileQuickTime, nullptr, Spec(target.c_str()), false);
            platform::alert::SetAlertRunner(nullptr);
            return done;
        };
        ASSERT_TRUE(save(saved));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Replace QuickTime Audio Track\r");
        const bool matroska = source.find(".mkv") != std::string::npos;
        const bool kept = !(matroska && edited);
        EXPECT_NE(asked[0].text.find(!kept    ? "A Matroska file cannot hold"
                                     : edited ? "encodes the audio again"
                                              : "keeps the track's audio as it is"),
                  std::string::npos)
            << asked[0].text;

        // The saved track's format and bit rate in one probe (ffprobe lists the fields in this order).
        const std::string format = probe(saved, "stream=codec_name,sample_rate,channels,bit_rate");
        const size_t bitRateAt = format.rfind(',') + 1;
        EXPECT_EQ(format.substr(0, bitRateAt),
                  std::string(kept ? "aac," : "pcm_s16le,") + rate + "," + channels + ",")
            << format;
        std::string savedPackets;
        const std::vector<int32_t> got = Decoded(saved, c.channels, edited ? nullptr : &savedPackets);
        ASSERT_EQ(got.size(), want.size()) << "the saved track's length differs from the document's";
        if (!kept)
        {
            EXPECT_TRUE(got == want) << "the uncompressed track is not the document's sound";
            // Asked all the same to encode AAC into a copy of that file, the writer refuses.
            WriteBytes("refused" + saved, {});
            const FSSpec from = Spec(saved.c_str()), to = Spec(("refused" + saved).c_str());
            MovieSoundTrackWrite request;
            request.source = &from;
            request.replaceTrackID = 1;
            request.target = &to;
            request.channels = int16_t(c.channels);
            request.rate = c.rate;
            request.compression = platform::FourCC("mp4a");
            request.frames = c.rate;
            request.pull = [](int16_t* buffer, int32_t frames, void*)
            {
                std::fill(buffer, buffer + 2 * frames, int16_t(0));
                return frames;
            };
            EXPECT_EQ(WriteMovieWithSoundTrack(request), cantFindHandler);
            continue;
        }
        // The lag that best lines the saved sound up with the document's, over 2048 frames each way.
        const int64_t ch = c.channels, from = c.rate / 4, span = 4096;
        int best = 0;
        double bestError = -1;
        for (int lag = -2048; lag <= 2048; ++lag)
        {
            double e = 0;
            for (int64_t i = from; i < from + span; ++i)
            {
                const double d = double(got[size_t((i + lag) * ch)]) - want[size_t(i * ch)];
                e += d * d;
            }
            if (bestError < 0 || e < bestError)
                bestError = e, best = lag;
        }
        EXPECT_EQ(best, 0);
        // Signal over the difference from the document's samples, in dB.
        auto snr = [&want](const std::vector<int32_t>& decoded)
        {
            double signal = 0, noise = 0;
            for (size_t i = 0; i < want.size() && i < decoded.size(); ++i)
            {
                signal += double(want[i]) * want[i];
                noise += (double(decoded[i]) - want[i]) * (double(decoded[i]) - want[i]);
            }
            return 10 * std::log10(signal / std::max(noise, 1.0));
        };
        if (!edited)
        {
            std::string sourcePackets;
            const std::vector<int32_t> sourceSound = Decoded(source, c.channels, &sourcePackets);
            ASSERT_FALSE(sourcePackets.empty());
            EXPECT_TRUE(savedPackets == sourcePackets) << "the track was coded again";
            EXPECT_TRUE(got == sourceSound);
            // The document now names the saved movie, whose track is still its sound: saved again, the
            // packets are copied again.
            ASSERT_TRUE(save("again" + saved));
            EXPECT_TRUE(packets("again" + saved) == sourcePackets) << "the track was coded again";
            continue;
        }
        // ffmpeg's own encoding of the document's samples at the source track's bit rate.
        std::vector<uint8_t> raw;
        for (int32_t v : want)
            raw.push_back(uint8_t(v)), raw.push_back(uint8_t(v >> 8));
        WriteBytes("document.raw", raw);
        const std::string sourceRate = probe(source, "stream=bit_rate");
        ASSERT_EQ(RunTool(FF({"-f", "s16le", "-ar", rate, "-ac", channels, "-i", PathOf("document.raw"),
                              "-c:a", "aac", "-b:a", sourceRate.substr(0, sourceRate.find('\n')),
                              PathOf("yardstick.m4a")})),
                  0);
        const double yardstickRate = std::stod(probe("yardstick.m4a", "stream=bit_rate"));
        EXPECT_NEAR(std::stod(format.substr(bitRateAt)), yardstickRate, yardstickRate / 10);
        const std::vector<int32_t> yardstick = Decoded("yardstick.m4a", c.channels);
        ASSERT_EQ(yardstick.size(), want.size());
        EXPECT_GE(snr(got), snr(yardstick) - 1.0);
    }
}

// Saved under a new name, a document is the file it was saved as, as one opened from that file is:
// its title, long name, window title and file name the saved file, the file heads the recent
// documents, and Save writes that file and no other. The tester's steps: an M4A (AAC, so the replace
// question comes, answered by its default: Uncompressed) saved as one movie, then as another, then
// edited and saved. WAVE and .au files are read back as documents too (only the .au through the movie
// layer, so only its document keeps an alias, to the .au); a System 7 sound is not, so that save
// leaves the document on its own file, under its own name, modified, and the recent list as it was,
// and so does Save A Copy As to a movie.
TEST_F(MovieImport, SavedUnderANewNameTheDocumentIsTheSavedFile)
{
    Make("src.m4a", {"-c:a", "aac"});
    ClearRecentDocuments();
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = Spec("src.m4a");
    ASSERT_TRUE(OpenAudio(reply, 1, nullptr, 0));
    ASSERT_EQ(numRURWin, 1);
    RURWin* doc = &gafmWin[0];
    ASSERT_NE(doc->window, nullptr);
    // title, long name, window title, file, and the first recent document's name and file.
    auto names = [doc]()
    {
        CFStringRef shown = nullptr;
        CopyWindowTitleAsCFString(doc->window, &shown);
        FSSpec recent{};
        if (ThePreferences().lastDocument[0])
            RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[0]), &recent);
        std::vector<std::string> all = {Text(doc->title),
                                        std::string(doc->displayName ? doc->displayName : ""),
                                        Text(shown),
                                        Text(doc->fileSpec.name),
                                        ThePreferences().lastDocumentName[0].value_or(""),
                                        Text(recent.name)};
        if (shown)
            CFRelease(shown);
        return all;
    };
    EXPECT_EQ(names(), std::vector<std::string>(6, "src.m4a"));
    // The file the document's alias finds: the movie it was read from, which a later movie save
    // copies; none for a file read without the movie layer.
    auto alias = [doc]()
    {
        FSSpec found{};
        if (!doc->fileAlias)
            return std::string("(none)");
        RetrieveAliasToFSSpec(doc->fileAlias, &found);
        return Text(found.name);
    };
    const struct
    {
        const char* name;
        int16_t format;
        const char* named; // the document's name after the save
        const char* alias;
        bool copy; // Save A Copy As
    } cases[] = {
        {"m4a_unc.mov", kRURFileQuickTime, "m4a_unc.mov", "m4a_unc.mov", false},
        {"m4a_keep.mov", kRURFileQuickTime, "m4a_keep.mov", "m4a_keep.mov", false},
        {"sound.wav", kRURFileWAVE, "sound.wav", "(none)", false},
        {"sound.au", kRURFileAU, "sound.au", "sound.au", false},
        {"sound.snd", kRURFileSystem7, "sound.au", "sound.au", false},
        {"copy.mov", kRURFileQuickTime, "sound.au", "sound.au", true},
    };
    RUR_SetSaveDialog(ChooseFile);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        doc->selStart = 0;
        doc->selEnd = 4410;
        doc->selChannel = 2;
        RUR_SilenceSelection(doc);
        doc->modified = 1; // as the Edit menu's commands mark it
        sChosen = Spec(c.name);
        sChosenFormat = c.format;
        EXPECT_TRUE(RUR_SaveFile(doc, 2, -1, nullptr, FSSpec{}, c.copy))
            << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(names(), std::vector<std::string>(6, c.named));
        EXPECT_EQ(alias(), c.alias);
        // The edit is saved in the document's own file, or it is still to be saved.
        EXPECT_EQ(doc->modified, std::strcmp(c.name, c.named) == 0 ? 0 : 1);
        EXPECT_EQ(doc->mustSaveAs, 0);
        if (std::strcmp(c.name, "m4a_keep.mov") == 0)
        {
            // Save writes the movie the document is named after; the first one stays as it was.
            const std::vector<uint8_t> first = ReadFile("m4a_unc.mov");
            doc->selStart = 0;
            doc->selEnd = doc->editList->length;
            RUR_SilenceSelection(doc);
            ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
            EXPECT_EQ(ReadFile("m4a_unc.mov"), first);
            const std::vector<int32_t> kept = Decoded("m4a_keep.mov", 2);
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(std::count(kept.begin(), kept.end(), 0), long(kept.size()));
        }
    }
    RUR_SetSaveDialog(nullptr);
    ClearRecentDocuments();
}
