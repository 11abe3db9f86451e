// Interchange with other programs: files saved here decode in sox and ffmpeg to the same samples,
// and files they write open here with the samples ffmpeg decodes from them. Both programs are
// installed by tools/bootstrap; a missing one fails the test.

#include "editor/formats/file_formats.h"
#include "editor/formats/rur_compression.h"
#include "format_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

// Runs a program found on PATH (never through a shell) with its output discarded; its exit status,
// or -1 when it could not be started.
int RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

// Big-endian signed 32-bit samples as a decoder wrote them.
std::vector<int32_t> ReadS32BE(const std::vector<uint8_t>& bytes)
{
    std::vector<int32_t> values(bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int32_t(platform::ReadBE32(bytes.data(), 4 * i));
    return values;
}

struct Exported
{
    int16_t format;
    int16_t bits;
    int16_t channels;
};

std::string ExportName(const ::testing::TestParamInfo<Exported>& info)
{
    const int16_t f = info.param.format;
    return std::string(f == kRURFileAIFF    ? "AIFF"
                       : f == kRURFileWAVE  ? "WAVE"
                       : f == kRURFileParis ? "PARIS"
                                            : "AU") +
           "_" + std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) + "ch";
}

std::vector<Exported> AllExports()
{
    std::vector<Exported> cases;
    for (int16_t format : {kRURFileAIFF, kRURFileWAVE, kRURFileAU, kRURFileParis})
        for (int16_t bits : {8, 16, 24, 32})
            for (int16_t channels : {1, 2})
                if (format != kRURFileParis || bits <= 24) // PARIS holds at most 24 bits
                    cases.push_back({format, bits, channels});
    return cases;
}

} // namespace

class OtherProgramsRead : public FormatTest, public ::testing::WithParamInterface<Exported>
{
};

TEST_P(OtherProgramsRead, OurFilesSampleForSample)
{
    const Exported c = GetParam();
    RURFile* source = MakeSignal(c.bits, c.channels, 2000);
    RURWin* doc = MakeDocument(source);
    ASSERT_GE(RUR_NewMarker(doc, 10, "cue", false, true), 0);
    const std::string name = c.format == kRURFileAIFF    ? "ours.aif"
                             : c.format == kRURFileWAVE  ? "ours.wav"
                             : c.format == kRURFileParis ? "ours.paf"
                                                         : "ours.au";
    // .au files hold integers at every depth; AIFF and WAVE hold floats at 32 bits.
    const bool isFloat = c.bits == 32 && c.format != kRURFileAU;
    ASSERT_TRUE(RUR_SaveFile(doc, 1, c.format, nullptr, Spec(name.c_str()), true));
    const std::vector<int32_t> held = Samples(source);
    // What a decoder to 32-bit integers should give: the sample in the top bits; float files hold
    // the sample over full scale.
    std::vector<int32_t> want(held.size());
    for (size_t i = 0; i < held.size(); ++i)
        want[i] = c.bits == 32 ? held[i] : int32_t(uint32_t(held[i]) << (32 - c.bits));

    const std::vector<std::vector<std::string>> decoders = {
        {"sox", PathOf(name), "-t", "raw", "-e", "signed-integer", "-b", "32", "-B", PathOf("sox.raw")},
        {"ffmpeg", "-v", "error", "-y", "-i", PathOf(name), "-f", "s32be", "-c:a", "pcm_s32be",
         PathOf("ffmpeg.raw")},
    };
    for (const auto& decoder : decoders)
    {
        SCOPED_TRACE(decoder[0]);
        // ffmpeg's PARIS reader decodes 8- and 16-bit files only.
        if (c.format == kRURFileParis && c.bits == 24 && decoder[0] == "ffmpeg")
            continue;
        ASSERT_EQ(RunProgram(decoder), 0) << "is " << decoder[0] << " installed? tools/bootstrap installs it";
        const std::vector<int32_t> got = ReadS32BE(ReadFile(decoder.back().substr(mPath.size() + 1)));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            if (isFloat)
                ASSERT_NEAR(double(got[i]), double(want[i]), 256.0) << "sample " << i;
            else
                ASSERT_EQ(got[i], want[i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndDepth, OtherProgramsRead, ::testing::ValuesIn(AllExports()),
                         ExportName);

// A file another program writes: sox from its format options, or ffmpeg with the codec.
struct Foreign
{
    const char* name;
    std::vector<std::string> soxFormat;
    const char* ffmpegCodec = nullptr;
};

class TheirFiles : public FormatTest
{
protected:
    std::vector<std::string> Sox(const char* out, std::vector<std::string> format)
    {
        std::vector<std::string> cmd = {"sox", "-n", "-r", "44100", "-c", "2"};
        cmd.insert(cmd.end(), format.begin(), format.end());
        cmd.insert(cmd.end(), {PathOf(out), "synth", "0.05", "sine", "440", "sine", "660", "vol", "0.9"});
        return cmd;
    }

    // Makes the files with the other programs, then opens each here and compares every sample with
    // ffmpeg's decode of it. ffmpeg takes a third of a second to start, most of it linking its
    // libraries, so one run of it writes all the files it makes and one more decodes every file, each
    // input to an output of its own.
    void ExpectSamplesFfmpegDecodes(const std::vector<Foreign>& cases)
    {
        std::vector<std::string> make = {"ffmpeg", "-v",    "error", "-y",
                                         "-f",     "lavfi", "-i",    "sine=frequency=330:duration=0.05"};
        std::vector<std::string> decode = {"ffmpeg", "-v", "error", "-y"};
        bool ffmpegMakes = false;
        for (const Foreign& c : cases)
        {
            if (c.ffmpegCodec)
            {
                make.insert(make.end(), {"-ac", "2", "-c:a", c.ffmpegCodec, PathOf(c.name)});
                ffmpegMakes = true;
            }
            else
                ASSERT_EQ(RunProgram(Sox(c.name, c.soxFormat)), 0)
                    << c.name << ": is sox installed? tools/bootstrap installs it";
            decode.insert(decode.end(), {"-i", PathOf(c.name)});
        }
        if (ffmpegMakes)
            ASSERT_EQ(RunProgram(make), 0) << "is ffmpeg installed? tools/bootstrap installs it";
        for (size_t k = 0; k < cases.size(); ++k)
            decode.insert(decode.end(), {"-map", std::to_string(k) + ":a", "-f", "s32be", "-c:a", "pcm_s32be",
                                         PathOf("ref" + std::to_string(k) + ".raw")});
        ASSERT_EQ(RunProgram(decode), 0);
        for (size_t k = 0; k < cases.size(); ++k)
            ExpectSamples(cases[k].name, ReadS32BE(ReadFile("ref" + std::to_string(k) + ".raw")));
    }

    // Opens the file here and compares every sample with the reference.
    void ExpectSamples(const char* name, const std::vector<int32_t>& reference)
    {
        SCOPED_TRACE(name);
        RURFile* file = nullptr;
        ASSERT_NE(OpenDocument(name, &file), nullptr) << ::testing::PrintToString(AlertTexts());
        const std::vector<int32_t> held = Samples(file);
        ASSERT_EQ(held.size(), reference.size());
        for (size_t i = 0; i < held.size(); ++i)
        {
            const int32_t got = file->bits == 32 ? held[i] : int32_t(uint32_t(held[i]) << (32 - file->bits));
            ASSERT_NEAR(double(got), double(reference[i]), file->bits == 32 ? 256.0 : 0.0) << "sample " << i;
        }
    }
};

// AIFC with every codec they write: the Sound Converter decodes these.
TEST_F(TheirFiles, CompressedAIFCOpensWithTheSamplesFfmpegDecodes)
{
    ExpectSamplesFfmpegDecodes({
        {"f64.aifc", {"-e", "floating-point", "-b", "64"}},
        {"ulaw.aifc", {}, "pcm_mulaw"},
        {"alaw.aifc", {}, "pcm_alaw"},
        {"ima4.aifc", {}, "adpcm_ima_qt"},
        {"sowt.aifc", {}, "pcm_s16le"},
        {"fff64.aifc", {}, "pcm_f64be"},
    });
}

// Files sox and ffmpeg write open here with the samples ffmpeg decodes from them.
TEST_F(TheirFiles, OpenWithTheSamplesFfmpegDecodes)
{
    ExpectSamplesFfmpegDecodes({
        {"s8.aif", {"-b", "8"}},
        {"s16.aif", {"-b", "16"}},
        {"s24.aif", {"-b", "24"}},
        {"s32.aif", {"-b", "32"}},
        {"f32.aifc", {"-e", "floating-point", "-b", "32"}},
        {"u8.wav", {"-b", "8"}},
        {"s16.wav", {"-b", "16"}},
        {"s8.paf", {"-b", "8"}},
        {"s16.paf", {"-b", "16"}},
        {"s24.wav", {"-b", "24"}},
        {"s32.wav", {"-b", "32"}},
        {"f32.wav", {"-e", "floating-point", "-b", "32"}},
        {"ff16.aif", {}, "pcm_s16be"},
        {"ff24.aif", {}, "pcm_s24be"},
        {"ff16.wav", {}, "pcm_s16le"},
        {"ff24.wav", {}, "pcm_s24le"},
        {"fff32.wav", {}, "pcm_f32le"},
    });
}

// MACE, which neither program writes: any packets decode here as ffmpeg decodes them.
TEST_F(TheirFiles, MACEDecodesAsFfmpegDecodesIt)
{
    const std::pair<const char*, fixtures::Bytes> files[] = {
        {"mace3.aifc", fixtures::CompressedAIFC("MAC3", 2, 500, 2)},
        {"mace6.aifc", fixtures::CompressedAIFC("MAC6", 1, 501, 1)},
    };
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE(name);
        WriteBytes(name, bytes.v);
        ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-y", "-i", PathOf(name), "-f", "s32be", "-c:a",
                              "pcm_s32be", PathOf("ref.raw")}),
                  0);
        const std::vector<int32_t> reference = ReadS32BE(ReadFile("ref.raw"));
        RURFile* file = nullptr;
        ASSERT_NE(OpenDocument(name, &file), nullptr) << ::testing::PrintToString(AlertTexts());
        const std::vector<int32_t> held = Samples(file);
        ASSERT_EQ(held.size(), reference.size());
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_NEAR(double(held[i]) * 65536.0, double(reference[i]), 65536.0) << "sample " << i;
    }
}

class OtherProgramsReadCompressed : public FormatTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        BuildCompressorList();
    }

    void TearDown() override
    {
        TheFileFormats().save.gCompressor = 1;
        FormatTest::TearDown();
    }
};

// Compressed files saved here decode in sox and ffmpeg to the samples this program decodes from them.
TEST_P(OtherProgramsReadCompressed, TheirDecodeIsOurs)
{
    const OSType type = platform::ReadBE32(reinterpret_cast<const uint8_t*>(GetParam()));
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 1500));
    TheFileFormats().save.gCompressor = CalculateMenuItemFromCompression(type);
    ASSERT_GE(TheFileFormats().save.gCompressor, 3);
    const bool wide = type == platform::FourCC("in24") || type == platform::FourCC("in32") ||
                      type == platform::FourCC("fl32") || type == platform::FourCC("fl64");
    TheFileFormats().save.gBitDepthSetting = type == platform::FourCC("in24") ? 3 : wide ? 4 : 2;
    TheFileFormats().save.gBatchFileOrigDepth = 1;
    ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("ours.aifc"), true))
        << ::testing::PrintToString(AlertTexts());
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("ours.aifc", &file), nullptr) << ::testing::PrintToString(AlertTexts());
    const std::vector<int32_t> held = Samples(file);

    std::vector<std::vector<std::string>> decoders = {
        {"ffmpeg", "-v", "error", "-y", "-i", PathOf("ours.aifc"), "-f", "s32be", "-c:a", "pcm_s32be",
         PathOf("ffmpeg.raw")},
    };
    // sox reads no other AIFC compression than these.
    if (type == platform::FourCC("sowt") || type == platform::FourCC("fl32") ||
        type == platform::FourCC("fl64"))
        decoders.push_back({"sox", PathOf("ours.aifc"), "-t", "raw", "-e", "signed-integer", "-b", "32", "-B",
                            PathOf("sox.raw")});
    for (const auto& decoder : decoders)
    {
        SCOPED_TRACE(decoder[0]);
        ASSERT_EQ(RunProgram(decoder), 0);
        const std::vector<int32_t> got = ReadS32BE(ReadFile(decoder.back().substr(mPath.size() + 1)));
        ASSERT_EQ(got.size(), held.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            const double ours =
                file->bits == 32 ? double(held[i]) : double(held[i]) * double(1 << (32 - file->bits));
            ASSERT_NEAR(double(got[i]), ours, file->bits == 32 ? 256.0 : 0.0) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCompressor, OtherProgramsReadCompressed,
                         ::testing::Values("ima4", "ulaw", "alaw", "sowt", "in24", "in32", "fl32", "fl64"));
