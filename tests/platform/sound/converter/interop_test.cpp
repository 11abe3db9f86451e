// Interop with sox and ffmpeg: what our codecs write, they read as the same samples, and what they
// write, our codecs read. Files are written here minimally (an AIFC or .au header around the data),
// and the tools run through posix_spawnp, never a shell. sox reads and writes AIFC only uncompressed
// or as 'sowt', 'fl32' and 'fl64', so µ-law and A-law go through .au; sox has no AIFC 'ima4' either
// way, so IMA 4:1 is checked against ffmpeg, which reads and writes it.

#include "codecs/codec_test_support.h"
#include "platform/base/byte_order.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace platform;
using namespace platform::sound;
using namespace platform::sound::test;

namespace
{

constexpr uint32_t kRate = 8000;

enum class Container
{
    kAIFC, // COMM compression type 'NONE', 'sowt', 'fl32' or 'fl64'
    kAU,
    kRaw, // headerless, described to sox on its command line
};

// Runs a program found on the path with the arguments; true when it exits with 0.
bool Run(const char* program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunSox(const std::vector<std::string>& args)
{
    return Run("sox", args);
}

// ffmpeg, quiet but for errors, overwriting its output.
bool RunFfmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
    return Run("ffmpeg", args);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A minimal AIFC file: FORM, COMM with the compression type and a one-character name, SSND.
std::vector<uint8_t> MakeAIFC(OSType compression, int channels, int bits, uint32_t frames,
                              const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> comm;
    platform::AppendBE16(comm, uint16_t(channels));
    platform::AppendBE32(comm, frames);
    platform::AppendBE16(comm, uint16_t(bits));
    // 8000 Hz as an 80-bit extended float: exponent 16383 + 12, mantissa 8000 << (63 - 12).
    platform::AppendBE16(comm, 16383 + 12);
    platform::AppendBE32(comm, uint32_t((uint64_t(kRate) << 51) >> 32));
    platform::AppendBE32(comm, 0);
    platform::AppendBE32(comm, compression);
    comm.push_back(1);
    comm.push_back('x');
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'C', 'C', 'O', 'M', 'M'};
    platform::AppendBE32(file, uint32_t(comm.size()));
    file.insert(file.end(), comm.begin(), comm.end());
    file.insert(file.end(), {'S', 'S', 'N', 'D'});
    platform::AppendBE32(file, uint32_t(data.size() + 8));
    platform::AppendBE32(file, 0); // offset
    platform::AppendBE32(file, 0); // block size
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() % 2)
        file.push_back(0);
    WriteBE32(file.data() + 4, uint32_t(file.size() - 8));
    return file;
}

// A minimal .au file: the 24-byte header and an empty 4-byte annotation, then the data.
std::vector<uint8_t> MakeAU(uint32_t encoding, int channels, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> file = {'.', 's', 'n', 'd'};
    platform::AppendBE32(file, 28);
    platform::AppendBE32(file, uint32_t(data.size()));
    platform::AppendBE32(file, encoding);
    platform::AppendBE32(file, kRate);
    platform::AppendBE32(file, uint32_t(channels));
    platform::AppendBE32(file, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The sample data of a file sox wrote: .au from its header's offset, AIFC from its SSND chunk.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& file, Container container)
{
    if (container == Container::kAU)
    {
        if (file.size() < 24)
            return {};
        const uint32_t offset = ReadBE32(file.data(), 4);
        return offset <= file.size() ? std::vector<uint8_t>(file.begin() + offset, file.end())
                                     : std::vector<uint8_t>{};
    }
    size_t at = 12;
    while (at + 8 <= file.size())
    {
        const uint32_t id = ReadBE32(file.data(), at);
        const uint32_t size = ReadBE32(file.data(), at + 4);
        if (id == FourCC("SSND") && at + 16 <= file.size())
        {
            const size_t start = at + 16 + ReadBE32(file.data(), at + 8);
            const size_t end = std::min(file.size(), at + 8 + size_t(size));
            return start <= end ? std::vector<uint8_t>(file.begin() + std::ptrdiff_t(start),
                                                       file.begin() + std::ptrdiff_t(end))
                                : std::vector<uint8_t>{};
        }
        at += 8 + size_t(size) + (size & 1);
    }
    return {};
}

std::vector<double> ReadF64LE(const std::vector<uint8_t>& bytes)
{
    std::vector<double> samples(bytes.size() / 8);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::bit_cast<double>(ReadLE64(bytes.data(), i * 8));
    return samples;
}

class Interop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeph-sox-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
        ASSERT_TRUE(RunSox({"--version"})) << "sox is missing: run tools/bootstrap";
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    std::filesystem::path mDir;
};

struct Form
{
    const char* name;
    OSType format;  // our codec
    int sampleSize; // for the plain PCM formats
    Container container;
    uint32_t tag;            // AIFC compression type or .au encoding
    int bits;                // what COMM or sox's command line says
    const char* soxEncoding; // for sox writing it (and for raw input)
};

const Form kForms[] = {
    {"ulaw", FourCC("ulaw"), 16, Container::kAU, 1, 8, "u-law"},
    {"alaw", FourCC("alaw"), 16, Container::kAU, 27, 8, "a-law"},
    {"twos 8", FourCC("twos"), 8, Container::kAIFC, FourCC("NONE"), 8, "signed-integer"},
    {"twos 16", FourCC("twos"), 16, Container::kAIFC, FourCC("NONE"), 16, "signed-integer"},
    {"twos 24", FourCC("twos"), 24, Container::kAIFC, FourCC("NONE"), 24, "signed-integer"},
    {"in24", FourCC("in24"), 24, Container::kAIFC, FourCC("NONE"), 24, "signed-integer"},
    {"in32", FourCC("in32"), 32, Container::kAIFC, FourCC("NONE"), 32, "signed-integer"},
    {"sowt 16", FourCC("sowt"), 16, Container::kAIFC, FourCC("sowt"), 16, nullptr},
    {"fl32", FourCC("fl32"), 32, Container::kAIFC, FourCC("fl32"), 32, "floating-point"},
    {"fl64", FourCC("fl64"), 64, Container::kAIFC, FourCC("fl64"), 64, "floating-point"},
    {"raw 8", FourCC("raw "), 8, Container::kRaw, 0, 8, "unsigned-integer"},
};

} // namespace

TEST_F(Interop, SoxReadsWhatWeEncode)
{
    const int channels = 2;
    const std::vector<double> signal = TestSignal(2000, channels, 0.9);
    for (const Form& f : kForms)
    {
        SCOPED_TRACE(f.name);
        auto codec = CodecFor(f.format, f.sampleSize, channels);
        const std::vector<uint8_t> data = EncodeAll(*codec, signal, channels);
        const std::filesystem::path in = mDir / "ours";
        const std::filesystem::path out = mDir / "sox.f64";
        std::vector<std::string> args = {"-D"};
        if (f.container == Container::kAIFC)
        {
            WriteFile(in, MakeAIFC(f.tag, channels, f.bits, 2000, data));
            args.insert(args.end(), {"-t", "aifc"});
        }
        else if (f.container == Container::kAU)
        {
            WriteFile(in, MakeAU(f.tag, channels, data));
            args.insert(args.end(), {"-t", "au"});
        }
        else
        {
            WriteFile(in, data);
            args.insert(args.end(), {"-t", "raw", "-r", std::to_string(kRate), "-c", std::to_string(channels),
                                     "-e", f.soxEncoding, "-b", std::to_string(f.bits)});
        }
        args.insert(args.end(),
                    {in.string(), "-t", "raw", "-e", "floating-point", "-b", "64", "-L", out.string()});
        ASSERT_TRUE(RunSox(args));
        const std::vector<double> theirs = ReadF64LE(ReadFile(out));
        const std::vector<double> ours = DecodeAll(*codec, data, channels);
        ASSERT_EQ(theirs.size(), ours.size());
        // sox holds samples as 32-bit integers, so floats agree to 2^-31.
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(theirs[i], ours[i], 1e-9) << i;
    }
}

TEST_F(Interop, WeReadWhatSoxEncodes)
{
    const int channels = 2;
    // The source is 16-bit, so every format but the two companded ones holds it exactly.
    auto pcm = CodecFor(FourCC("twos"), 16, channels);
    const std::vector<uint8_t> source = EncodeAll(*pcm, TestSignal(2000, channels, 0.9), channels);
    const std::vector<double> signal = DecodeAll(*pcm, source, channels);
    const std::filesystem::path in = mDir / "source.raw";
    WriteFile(in, source);
    for (const Form& f : kForms)
    {
        if (!f.soxEncoding || f.container == Container::kRaw || f.format == FourCC("in32") ||
            (f.format == FourCC("twos") && f.sampleSize == 8))
            continue; // sox writes these no differently from forms above, or not at all, or lossily
        SCOPED_TRACE(f.name);
        const std::filesystem::path out = mDir / (f.container == Container::kAU ? "sox.au" : "sox.aifc");
        ASSERT_TRUE(RunSox({"-D", "-t", "raw", "-r", std::to_string(kRate), "-c", std::to_string(channels),
                            "-e", "signed-integer", "-b", "16", "-B", in.string(), "-e", f.soxEncoding, "-b",
                            std::to_string(f.bits), out.string()}));
        const std::vector<uint8_t> data = DataOf(ReadFile(out), f.container);
        auto codec = CodecFor(f.format, f.sampleSize, channels);
        const std::vector<double> decoded = DecodeAll(*codec, data, channels);
        ASSERT_EQ(decoded.size(), signal.size());
        const bool companded = f.format == FourCC("ulaw") || f.format == FourCC("alaw");
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR(decoded[i], signal[i], companded ? std::abs(signal[i]) / 16 + 16.0 / 32768 : 0.0)
                << i;
        if (companded)
        {
            // Both sides quantize the same 16-bit samples with the same law, but sox rounds before
            // choosing a code where we keep G.711's decision levels, so a code may be its neighbour.
            const std::vector<double> ours = DecodeAll(*codec, EncodeAll(*codec, signal, channels), channels);
            for (size_t i = 0; i < signal.size(); ++i)
                ASSERT_NEAR(ours[i], decoded[i], std::abs(signal[i]) / 16 + 16.0 / 32768) << i;
        }
    }
}

TEST_F(Interop, FfmpegReadsTheIMA4WeWrite)
{
    ASSERT_TRUE(RunFfmpeg({"-version"})) << "ffmpeg is missing: run tools/bootstrap";
    const int channels = 2;
    auto codec = CodecFor(FourCC("ima4"), 16, channels);
    const std::vector<uint8_t> data = EncodeAll(*codec, TestSignal(64 * 50, channels, 0.7), channels);
    const std::filesystem::path in = mDir / "ours.aifc";
    const std::filesystem::path out = mDir / "ffmpeg.f64";
    // AIFC counts IMA 4:1 in packets.
    WriteFile(in, MakeAIFC(FourCC("ima4"), channels, 16, 50, data));
    ASSERT_TRUE(RunFfmpeg({"-i", in.string(), "-f", "f64le", out.string()}));
    const std::vector<double> theirs = ReadF64LE(ReadFile(out));
    const std::vector<double> ours = DecodeAll(*codec, data, channels);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(theirs[i], ours[i]) << i;
}

TEST_F(Interop, WeReadTheIMA4FfmpegWrites)
{
    ASSERT_TRUE(RunFfmpeg({"-version"})) << "ffmpeg is missing: run tools/bootstrap";
    const int channels = 2;
    auto pcm = CodecFor(FourCC("twos"), 16, channels);
    const std::vector<uint8_t> source = EncodeAll(*pcm, TestSignal(64 * 50, channels, 0.7), channels);
    const std::vector<double> signal = DecodeAll(*pcm, source, channels);
    const std::filesystem::path in = mDir / "source.raw";
    const std::filesystem::path aifc = mDir / "ffmpeg.aiff";
    const std::filesystem::path decoded = mDir / "ffmpeg.f64";
    WriteFile(in, source);
    ASSERT_TRUE(RunFfmpeg({"-f", "s16be", "-ar", std::to_string(kRate), "-ac", std::to_string(channels), "-i",
                           in.string(), "-c:a", "adpcm_ima_qt", aifc.string()}));
    ASSERT_TRUE(RunFfmpeg({"-i", aifc.string(), "-f", "f64le", decoded.string()}));
    const std::vector<uint8_t> data = DataOf(ReadFile(aifc), Container::kAIFC);
    auto codec = CodecFor(FourCC("ima4"), 16, channels);
    const std::vector<double> ours = DecodeAll(*codec, data, channels);
    const std::vector<double> theirs = ReadF64LE(ReadFile(decoded));
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_GE(ours.size(), signal.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i], theirs[i]) << i;
    // Past the first packet, where the step size is still growing, the samples follow the source.
    double error = 0;
    for (size_t i = 64 * size_t(channels); i < signal.size(); ++i)
        error += (ours[i] - signal[i]) * (ours[i] - signal[i]);
    EXPECT_LT(std::sqrt(error / double(signal.size())), 0.5 / 20);
}

TEST_F(Interop, FfmpegReadsEveryAIFCFormWeWrite)
{
    ASSERT_TRUE(RunFfmpeg({"-version"})) << "ffmpeg is missing: run tools/bootstrap";
    struct Case
    {
        OSType format;
        int sampleSize;
        int bits; // COMM's sample size
    };
    const Case kCases[] = {
        {FourCC("twos"), 8, 8},   {FourCC("twos"), 16, 16}, {FourCC("twos"), 24, 24},
        {FourCC("twos"), 32, 32}, {FourCC("sowt"), 16, 16}, {FourCC("in24"), 24, 24},
        {FourCC("in32"), 32, 32}, {FourCC("fl32"), 32, 32}, {FourCC("fl64"), 64, 64},
        {FourCC("ulaw"), 16, 16}, {FourCC("alaw"), 16, 16}, {FourCC("ima4"), 16, 16},
    };
    const int channels = 2;
    const std::vector<double> signal = TestSignal(64 * 20, channels, 0.9);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(FourCCString(c.format) + " " + std::to_string(c.sampleSize));
        auto codec = CodecFor(c.format, c.sampleSize, channels);
        const std::vector<uint8_t> data = EncodeAll(*codec, signal, channels);
        const uint32_t frames = uint32_t(data.size() / (codec->BytesPerPacket() * channels));
        const std::filesystem::path in = mDir / "ours.aifc";
        const std::filesystem::path out = mDir / "ffmpeg.f64";
        WriteFile(in, MakeAIFC(c.format, channels, c.bits, frames, data));
        ASSERT_TRUE(RunFfmpeg({"-i", in.string(), "-f", "f64le", out.string()}));
        const std::vector<double> theirs = ReadF64LE(ReadFile(out));
        const std::vector<double> ours = DecodeAll(*codec, data, channels);
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(theirs[i], ours[i], 1e-9) << i;
    }
}
