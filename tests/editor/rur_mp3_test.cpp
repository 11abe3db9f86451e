// MP3 export through the encoder bundle: the binding (a bundle lacking an entry point offers no
// MP3), the bit-rate items and the genre table, the bit rate a save writes at the document's rate,
// and files that ffmpeg decodes with the source's length and level and ffprobe reads the ID3 version 1
// tag of; a cancelled or failed export leaves the existing file as it was.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_mp3.h"
#include "editor/prefs/rur_prefs.h"
#include "format_fixture.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/workspace_record.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

CFBundleRef BundleAt(const char* path)
{
    CFStringRef p = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(p);
    return bundle;
}

// What a command prints on its standard output. The paths handed to it are the test's own.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// The value of key=value among ffprobe's lines; empty when absent.
std::string Field(const std::string& text, const std::string& key)
{
    const std::string prefix = key + "=";
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

void SetTagField(size_t offset, size_t width, const char* text)
{
    std::memset(ThePreferences().gMPEGTag + offset, 0, width);
    std::memcpy(ThePreferences().gMPEGTag + offset, text, std::min(std::strlen(text), width));
}

// The bit rate (kbit/s) of every MPEG audio layer III frame of a file, in order, read from the frame
// headers: from the first byte (the encoder writes no ID3 version 2 tag) up to the ID3 version 1 tag
// at the end. Empty when a frame header is not where the previous frame's length says. The tables are
// the standard's: MPEG-1 layer III at 32, 44.1 and 48 kHz; MPEG-2 and 2.5 layer III at 8 to 24 kHz.
std::vector<int> FrameBitRates(const std::vector<uint8_t>& bytes, std::vector<int>* sampleRates = nullptr)
{
    static constexpr int kMPEG1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kMPEG2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr int kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    size_t end = bytes.size();
    if (end >= 128 && std::memcmp(bytes.data() + end - 128, "TAG", 3) == 0)
        end -= 128;
    std::vector<int> out;
    size_t at = 0;
    while (at < end)
    {
        if (end - at < 4 || bytes[at] != 0xFF || (bytes[at + 1] & 0xE0) != 0xE0)
            return {};
        const int version = (bytes[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = (bytes[at + 1] >> 1) & 3;   // 1: layer III
        const int bitRateIndex = bytes[at + 2] >> 4, rateIndex = (bytes[at + 2] >> 2) & 3;
        const int padding = (bytes[at + 2] >> 1) & 1;
        if (version == 1 || layer != 1 || rateIndex == 3)
            return {};
        const int kbps = version == 3 ? kMPEG1[bitRateIndex] : kMPEG2[bitRateIndex];
        const int rate = kRates[version][rateIndex];
        if (kbps == 0)
            return {};
        out.push_back(kbps);
        if (sampleRates)
            sampleRates->push_back(rate);
        at += size_t((version == 3 ? 144 : 72) * kbps * 1000 / rate + padding);
    }
    return out;
}

WindowRef sProgressWindow = nullptr;

} // namespace

class MP3Export : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        ASSERT_TRUE(RUR_BindLAME(BundleAt(ZEPH_MP3_BUNDLE)));
        ThePreferences().gSWAQuality = 5; // 128 kbit/s
        ThePreferences().gLAMEQuality = 2;
        TheFileFormats().mp3.gSWAAlwaysMono = 0;
        std::memset(ThePreferences().gMPEGTag, 0, sizeof ThePreferences().gMPEGTag);
        std::memcpy(ThePreferences().gMPEGTag, "TAG", 3);
    }
    void TearDown() override
    {
        RUR_UnbindLAME();
        FormatTest::TearDown();
    }

    // A document of a 1 kHz sine at half of full scale on every channel: amplitude 16384 at 16 bits,
    // 64 at 8, 4194304 at 24 (held in 32-bit words).
    RURWin* Sine(int16_t channels, int32_t frames, double rate = 44100.0, int16_t bits = 16)
    {
        const int width = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
        RURFile* f = NewWorkspaceRecord(bits, channels, frames, rate);
        const double half = std::ldexp(1.0, bits - 2);
        std::vector<char> samples(size_t(frames) * size_t(channels) * size_t(width));
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                Put(samples.data() + (size_t(i) * size_t(channels) + size_t(c)) * size_t(width), width,
                    int32_t(std::lround(half * std::sin(2.0 * M_PI * 1000.0 * i / rate))));
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, samples.data()));
        return MakeDocument(f);
    }

    // A document of a linear sweep from 100 Hz to 8 kHz at half of full scale, 16 bits, each channel
    // starting at its own phase: no stretch of it repeats, so it lines up with a decoding of it at one
    // offset only.
    RURWin* Sweep(int16_t channels, int32_t frames)
    {
        const double rate = 44100.0;
        RURFile* f = NewWorkspaceRecord(16, channels, frames, rate);
        mSource.assign(size_t(frames) * size_t(channels), 0);
        const double seconds = frames / rate;
        for (int32_t i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double phase = 2.0 * M_PI * (100.0 * t + (8000.0 - 100.0) * t * t / (2.0 * seconds));
            for (int c = 0; c < channels; ++c)
                mSource[size_t(i) * size_t(channels) + size_t(c)] =
                    int16_t(std::lround(16384.0 * std::sin(phase + c)));
        }
        std::vector<char> samples(mSource.size() * 2);
        for (size_t i = 0; i < mSource.size(); ++i)
            Put(samples.data() + i * 2, 2, mSource[i]);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, samples.data()));
        return MakeDocument(f);
    }

    // The offset (decoded frame - source frame) within +-maxLag at which channel `channel` of the
    // decoding correlates best with the source, over the source's first 8192 frames.
    int32_t BestLag(const std::vector<int16_t>& decoded, int channels, int channel, int32_t maxLag) const
    {
        const int64_t sourceFrames = int64_t(mSource.size()) / channels;
        const int64_t decodedFrames = int64_t(decoded.size()) / channels;
        const int64_t window = std::min<int64_t>(8192, sourceFrames);
        double best = -1e300;
        int32_t bestLag = 0;
        for (int32_t lag = -maxLag; lag <= maxLag; ++lag)
        {
            double sum = 0;
            for (int64_t i = 0; i < window; ++i)
            {
                const int64_t j = i + lag;
                if (j >= 0 && j < decodedFrames)
                    sum += double(mSource[size_t(i * channels + channel)]) *
                           decoded[size_t(j * channels + channel)];
            }
            if (sum > best)
                best = sum, bestLag = lag;
        }
        return bestLag;
    }

    std::vector<int16_t> mSource; // the last sweep's interleaved samples

    Boolean SaveAsMP3(RURWin* doc, const char* name)
    {
        return RUR_SaveFile(doc, 1, kRURFileMP3, nullptr, Spec(name), true);
    }

    // The decoded samples (interleaved 16-bit) and the stream's channel count and rate, as ffmpeg
    // reads the file.
    struct Decoded
    {
        std::vector<int16_t> samples;
        int channels = 0;
        int rate = 0;
    };
    Decoded Decode(const std::string& name)
    {
        Decoded d;
        const std::string probe = Output("ffprobe -v error -show_entries stream=channels,sample_rate -of default=nw=1 " +
                                         Quoted(PathOf(name)));
        d.channels = std::atoi(Field(probe, "channels").c_str());
        d.rate = std::atoi(Field(probe, "sample_rate").c_str());
        const std::string raw = Output("ffmpeg -v error -i " + Quoted(PathOf(name)) + " -f s16le -acodec pcm_s16le -");
        d.samples.resize(raw.size() / 2);
        std::memcpy(d.samples.data(), raw.data(), d.samples.size() * 2);
        return d;
    }
};

// The bit-rate pop-up's items, as the settings list them; anything else is 80 kbit/s.
TEST(MP3Settings, BitRateItems)
{
    const std::pair<int16_t, int16_t> kCases[] = {{1, 320}, {2, 256}, {3, 192}, {4, 160}, {5, 128},
                                                  {6, 112}, {7, 80},  {8, 64},  {9, 56},  {10, 48},
                                                  {11, 32}, {12, 24}, {13, 16}, {14, 8},  {0, 80},
                                                  {15, 80}, {-1, 80}};
    for (const auto& [item, rate] : kCases)
        EXPECT_EQ(RUR_GetSWABitRate(item), rate) << "item " << item;
}

// The genre table is the ID3 version 1 list sorted by name, each with a trailing space and its ID3
// number + 1; FindGenreID finds an entry by that number, or answers the number itself.
TEST(MP3Settings, GenreTable)
{
    const RURGenre* table = RUR_GenreTable();
    for (int i = 1; i < kGenreCount; ++i)
        EXPECT_LT(std::strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;
    struct Case
    {
        const char* name;
        int16_t number; // the list's number + 1
    } kCases[] = {{"Blues ", 1},         {"Psychadelic ", 68}, {"Rhytmic Soul ", 119},
                  {"Trash Metal ", 145}, {"A capella ", 124},  {"Jazz+Funk ", 30}};
    for (const Case& c : kCases)
    {
        const int16_t index = FindGenreID(c.number);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kGenreCount);
        EXPECT_STREQ(table[index].name, c.name);
    }
    EXPECT_STREQ(table[0].name, "A capella "); // the space sorts before every letter
    EXPECT_EQ(FindGenreID(0), 0);               // no entry has 0: the first pop-up item
    EXPECT_EQ(FindGenreID(200), 200);
}

// A bundle lacking one of the entry points is not used: nothing is bound, MP3 is not
// offered, and an export to MP3 writes nothing rather than calling through a missing function.
TEST_F(MP3Export, ABundleLackingAnEntryPointOffersNoMP3)
{
    CFBundleRef partial = BundleAt(PARTIAL_MP3_BUNDLE);
    ASSERT_NE(partial, nullptr);
    ASSERT_TRUE(CFBundleLoadExecutable(partial));
    EXPECT_NE(CFBundleGetFunctionPointerForName(partial, CFSTR("lame_init")), nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(partial, CFSTR("id3tag_set_genre")), nullptr);
    EXPECT_FALSE(RUR_BindLAME(partial));
    EXPECT_EQ(TheFileFormats().mp3.gLoadedMachoLAME, 0);
    auto* calls =
        static_cast<int32_t*>(CFBundleGetFunctionPointerForName(partial, CFSTR("gPartialEncoderCalls")));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(*calls, 0);

    RURWin* doc = Sine(1, 4410);
    EXPECT_FALSE(SaveAsMP3(doc, "none.mp3"));
    EXPECT_FALSE(std::filesystem::exists(PathOf("none.mp3")));
    EXPECT_EQ(*calls, 0);
}

// Saved as MP3, a document decodes in ffmpeg with its rate, the channels of its mode, its length and
// its level (the exact length, in step, is checked below; here a decoder that skipped the encoder's
// information frame would add at most 3456 frames: that frame's 1152, the encoder's delay of 576, the
// last frame's padding, under 1152, and the decoder's delay of 529). The level (the sine's RMS,
// 16384 / sqrt 2 = 11585.2) is measured away from both ends and must hold within 0.5 dB.
TEST_F(MP3Export, DecodesWithTheSourcesLengthAndLevel)
{
    struct Case
    {
        int16_t channels;
        double rate;
        int16_t bitRateItem;
        uint8_t alwaysMono;
        int decodedChannels;
        int32_t frames;
        int16_t bits = 16;
    } kCases[] = {
        {1, 44100.0, 5, 0, 1, 44100},     // mono: one channel
        {2, 44100.0, 3, 0, 2, 30000},     // stereo, not a multiple of 1024 frames
        {2, 48000.0, 1, 1, 1, 48000},     // stereo encoded as mono
        {1, 32000.0, 8, 0, 1, 20000},
        {2, 44100.0, 5, 0, 2, 20000, 24}, // deeper samples give their top 16 bits
        {1, 44100.0, 5, 0, 1, 20000, 8},  // 8-bit samples are widened
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.bits) + " bits at " +
                     std::to_string(int(c.rate)) + " Hz, item " + std::to_string(c.bitRateItem));
        ThePreferences().gSWAQuality = c.bitRateItem;
        TheFileFormats().mp3.gSWAAlwaysMono = c.alwaysMono;
        RURWin* doc = Sine(c.channels, c.frames, c.rate, c.bits);
        ASSERT_TRUE(SaveAsMP3(doc, "sine.mp3")) << ::testing::PrintToString(AlertTexts());
        EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
        const Decoded d = Decode("sine.mp3");
        EXPECT_EQ(d.rate, int(c.rate));
        ASSERT_EQ(d.channels, c.decodedChannels);
        const int64_t frames = int64_t(d.samples.size()) / d.channels;
        EXPECT_GE(frames, c.frames);
        EXPECT_LE(frames, c.frames + 3456);
        double sum = 0;
        int64_t n = 0;
        for (int64_t i = 4096 * d.channels; i < int64_t(d.samples.size()) - 4096 * d.channels; ++i, ++n)
            sum += double(d.samples[size_t(i)]) * d.samples[size_t(i)];
        ASSERT_GT(n, 0);
        const double dB = 20.0 * std::log10(std::sqrt(sum / double(n)) / 11585.2);
        EXPECT_NEAR(dB, 0.0, 0.5);
        std::filesystem::remove(PathOf("sine.mp3"));
    }
}

// The file opens with the encoder's information frame (the Xing/LAME tag with the encoder's delay and
// padding), so decoders drop what the encoder added at both ends: ffmpeg and lame --decode give back
// exactly the source's frames, in step with it. Without that frame a decoder plays 2,257 frames more
// at the start (the held frame's 1,152, the encoder's delay of 576 and the decoder's of 529), and
// the best match lies 2,257 frames late.
TEST_F(MP3Export, DecodersGiveBackExactlyTheSourcesFramesInStep)
{
    ASSERT_EQ(std::system("command -v lame >/dev/null 2>&1"), 0)
        << "lame is missing (tools/bootstrap check installs it)";
    struct Case
    {
        int16_t channels;
        int32_t frames; // neither a multiple of 1,152 nor of 1,024
    } kCases[] = {{2, 30001}, {1, 20011}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        RURWin* doc = Sweep(c.channels, c.frames);
        ASSERT_TRUE(SaveAsMP3(doc, "sweep.mp3")) << ::testing::PrintToString(AlertTexts());
        const Decoded byFFmpeg = Decode("sweep.mp3");
        const std::string raw = Output("lame --quiet --decode -t " + Quoted(PathOf("sweep.mp3")) + " -");
        std::vector<int16_t> byLame(raw.size() / 2);
        std::memcpy(byLame.data(), raw.data(), byLame.size() * 2);
        ASSERT_EQ(byFFmpeg.channels, c.channels);
        for (const auto& [decoder, samples] :
             {std::pair<const char*, const std::vector<int16_t>*>{"ffmpeg", &byFFmpeg.samples},
              {"lame", &byLame}})
        {
            SCOPED_TRACE(decoder);
            EXPECT_EQ(int64_t(samples->size()), int64_t(c.frames) * c.channels);
            for (int channel = 0; channel < c.channels; ++channel)
                EXPECT_EQ(BestLag(*samples, c.channels, channel, 2400), 0) << "channel " << channel;
        }
        std::filesystem::remove(PathOf("sweep.mp3"));
    }
}

// The file ends with the ID3 version 1 tag of gMPEGTag, which ffprobe reads: the texts at most
// their widths, the genre by its number (the genre byte less one). The tag was typed for that
// document: another document's file gets an empty tag.
TEST_F(MP3Export, FfprobeReadsTheTag)
{
    SetTagField(kTagTitle, 30, "A title of thirty-five characters!!"); // 35: its first 30 stay
    SetTagField(kTagArtist, 30, "The Artist");
    SetTagField(kTagAlbum, 30, "Album");
    SetTagField(kTagYear, 4, "1999");
    SetTagField(kTagComment, 30, "Made by Zeph");
    ThePreferences().gMPEGTag[kTagGenre] = 30; // Jazz+Funk is number 29 of the list
    RURWin* doc = Sine(2, 10000);
    TheFileFormats().mp3.gMPEGTagDocument = doc->serial;
    ASSERT_TRUE(SaveAsMP3(doc, "tagged.mp3")) << ::testing::PrintToString(AlertTexts());
    const std::string tags =
        Output("ffprobe -v error -show_entries format_tags -of default=nw=1 " + Quoted(PathOf("tagged.mp3")));
    EXPECT_EQ(Field(tags, "TAG:title"), "A title of thirty-five charact");
    EXPECT_EQ(Field(tags, "TAG:artist"), "The Artist");
    EXPECT_EQ(Field(tags, "TAG:album"), "Album");
    EXPECT_EQ(Field(tags, "TAG:date"), "1999");
    EXPECT_EQ(Field(tags, "TAG:comment"), "Made by Zeph");
    EXPECT_EQ(Field(tags, "TAG:genre"), "Jazz+Funk");
    const std::vector<uint8_t> bytes = ReadFile("tagged.mp3");
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");

    RURWin* other = Sine(2, 10000);
    ASSERT_NE(other->serial, doc->serial);
    ASSERT_TRUE(SaveAsMP3(other, "other.mp3")) << ::testing::PrintToString(AlertTexts());
    const std::string otherTags =
        Output("ffprobe -v error -show_entries format_tags -of default=nw=1 " + Quoted(PathOf("other.mp3")));
    EXPECT_EQ(Field(otherTags, "TAG:title"), "");
    EXPECT_EQ(Field(otherTags, "TAG:artist"), "");
    TheFileFormats().mp3.gMPEGTagDocument = 0;
}

// A save that never opens MP3 Settings (Save As straight to MP3, or Save of an MP3 document) writes
// the bit rate the dialog would have shown for the document: the stored one where the encoder writes
// it at the document's rate, else the nearest below it that it writes, else the nearest above. MPEG-2
// layer III (22.05 and 24 kHz) takes 8 to 160 kbit/s, MPEG-1 (32, 44.1 and 48 kHz) 32 to 320. Every
// frame header of the file gives that rate, and the stored choice stays for the next document.
TEST_F(MP3Export, ASaveWithoutTheSettingsWritesTheBitRateTheSettingsWouldShow)
{
    struct Case
    {
        int16_t item; // the stored bit-rate item
        double rate;
        int16_t channels;
        int expectedKbps;
    } kCases[] = {
        {1, 22050.0, 1, 160}, // 320 stored: MPEG-2 tops at 160
        {3, 24000.0, 2, 160}, // 192 stored: 160 again
        {4, 22050.0, 1, 160}, // 160 is written as it stands
        {13, 22050.0, 1, 16}, // so is 16, which MPEG-2 has
        {1, 44100.0, 1, 320}, // 320 at an MPEG-1 rate
        {1, 48000.0, 2, 320}, // and at 48 kHz
        {2, 44100.0, 2, 256}, // 256 as it stands
        {12, 44100.0, 1, 32}, // 24 stored: MPEG-1 has nothing below 32, its lowest is the nearest above
        {14, 48000.0, 2, 32}, // 8 stored: the same
        // Low bit rates at the document's own rate (the encoder left alone writes 48 kHz at 64 kbit/s
        // as 24 kHz, 44.1 kHz at 56 mono as 32 kHz)
        {8, 48000.0, 2, 64},
        {9, 44100.0, 1, 56},
        {11, 44100.0, 2, 32},
        {14, 22050.0, 1, 8},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(RUR_GetSWABitRate(c.item)) + " kbit/s stored, " +
                     std::to_string(c.channels) + " channels at " + std::to_string(int(c.rate)) + " Hz");
        ThePreferences().gSWAQuality = c.item;
        RURWin* doc = Sine(c.channels, int32_t(c.rate / 4), c.rate);
        ASSERT_TRUE(SaveAsMP3(doc, "rate.mp3")) << ::testing::PrintToString(AlertTexts());
        std::vector<int> sampleRates;
        const std::vector<int> rates = FrameBitRates(ReadFile("rate.mp3"), &sampleRates);
        ASSERT_GT(rates.size(), 2u);
        size_t wrong = 0, wrongRate = 0;
        int seen = 0, seenRate = 0;
        for (size_t i = 0; i < rates.size(); ++i)
        {
            if (rates[i] != c.expectedKbps)
                ++wrong, seen = rates[i];
            if (sampleRates[i] != int(c.rate))
                ++wrongRate, seenRate = sampleRates[i];
        }
        EXPECT_EQ(wrong, 0u) << "of " << rates.size() << " frames, some at " << seen << " kbit/s";
        EXPECT_EQ(wrongRate, 0u) << "of " << rates.size() << " frames, some at " << seenRate << " Hz";
        EXPECT_EQ(ThePreferences().gSWAQuality, c.item);
        std::filesystem::remove(PathOf("rate.mp3"));
    }
}

// A failed export (the file-size limit stands in for a full disk) and one the user cancels with
// Command-period leave the existing file byte for byte as it was, no temporary file, and are not
// reported as saved.
TEST_F(MP3Export, ACancelledOrFailedExportLeavesTheOldFile)
{
    const std::vector<uint8_t> original = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    {
        std::ofstream out(PathOf("keep.mp3"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size()));
    }
    RURWin* doc = Sine(2, 200000);

    // Failed: the encoded audio does not fit under a 16 KB limit.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Boolean failed = SaveAsMP3(doc, "keep.mp3");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ReadFile("keep.mp3"), original);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());

    // Cancelled: Command-period held while the progress shows in a Transport.
    const Rect bounds{100, 100, 200, 400};
    ASSERT_EQ(
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &sProgressWindow),
        noErr);
    ShowWindow(sProgressWindow);
    const APMProgressHooks saved = APM_ProgressHooks();
    APMProgressHooks hooks = saved;
    hooks.transport = [] { return sProgressWindow; };
    EXPECT_TRUE(InstallProgressHooks(hooks));
    platform::toolbox::test::KeyDown(47, '.', cmdKey);
    EventRecord e{};
    GetNextEvent(keyDownMask, &e);
    const Boolean cancelled = SaveAsMP3(doc, "keep.mp3");
    platform::toolbox::test::KeyUp(47, '.', 0);
    EXPECT_TRUE(InstallProgressHooks(saved));
    DisposeWindow(sProgressWindow);
    sProgressWindow = nullptr;
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(ReadFile("keep.mp3"), original);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());

    // And a complete export then replaces it.
    ASSERT_TRUE(SaveAsMP3(doc, "keep.mp3"));
    EXPECT_NE(ReadFile("keep.mp3"), original);
}

// When the finished file cannot take the target's place, the target stays and the encoded audio
// stays in the temporary file, whose name the user is told.
TEST_F(MP3Export, AFailedReplaceKeepsBothFilesAndNamesTheTemporary)
{
    // A link to a file is such a target: the exchange that puts the new file in place takes regular
    // files only. (A folder's name is refused before anything is encoded.)
    RURWin* doc = Sine(1, 4410);
    {
        std::ofstream(PathOf("elsewhere.mp3"), std::ios::binary) << "abc";
    }
    std::filesystem::create_symlink("elsewhere.mp3", PathOf("taken.mp3"));
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(SaveAsMP3(doc, "taken.mp3"));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("taken.mp3")));
    EXPECT_EQ(ReadFile("elsewhere.mp3"), std::vector<uint8_t>({'a', 'b', 'c'}));
    const std::vector<std::string> kept = FilesStartingWith("ZephSaveTEMP");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(PathOf(kept[0])), 128u);
    // One message, in words, naming the file that stays and the file that holds the encoded audio.
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{
                  "Zeph\xE2\x84\xA2 could not replace \"taken.mp3\" with the saved audio: it is not a "
                  "plain file (a link or a folder, say), which a saved file cannot replace.  The existing "
                  "file is unchanged, and the new audio is kept in the file \"" +
                  kept[0] + "\" in the same folder.|"});
}
