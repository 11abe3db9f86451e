#pragma once
// Takes recorded from the headless input with a source of the test's own: every sample is a known
// function of its frame and channel (a 64-bit mix of both), so the saved file can be checked sample
// for sample against what was "heard", and a dropped, doubled or shifted block shows at once.

#include "editor/playback/playback.h"
#include "editor/playback/rur_record.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/base/byte_order.h"
#include "platform/files/files.h"
#include "platform/files/resources.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace record_test
{
// The test signal: splitmix64 of the sample's index, its top 32 bits as a signed sample.
inline int32_t Heard(int64_t frame, int channel)
{
    uint64_t z = uint64_t(frame) * 2 + uint64_t(channel) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return int32_t(uint32_t(z >> 32));
}

// The sample a take of the given width stores for it: its top bits.
inline int32_t Stored(int64_t frame, int channel, int bits)
{
    return Heard(frame, channel) >> (32 - bits);
}

// Frames the source has made so far (the source runs on the capture thread).
inline std::atomic<int64_t> gMade{0};
// The frames the source may make while a take records: a test that runs the writer itself keeps this
// a fixed number of ring slots ahead of what has reached the disk, so that the input, however fast its
// pace, waits for the writer instead of outrunning it when the machine is busy and the writer is not
// scheduled for a while (a lost block then says the engine lost it, not that the test's thread slept).
// Once the take is being finished the source no longer waits. Unlimited unless a test sets it.
inline std::atomic<int64_t> gMayMake{INT64_MAX};
// Source routines may write a known shape instead of the mix: set to a routine of the test's.
inline void Source(int64_t first, int32_t frames, int16_t channels, int32_t* out, void*)
{
    while (first + frames > gMayMake.load(std::memory_order_acquire) && ThePlayback().record.gSGRecording.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * size_t(channels) + size_t(c)] = Heard(first + f, c);
    gMade.store(first + frames, std::memory_order_release);
}

// A folder of its own under the temporary folder, with its FSSpec location; removed at the end.
struct Folder
{
    std::string path;
    int16_t vRefNum = 0;
    int32_t dirID = 0;

    Folder()
    {
        char pattern[] = "/tmp/zeph-record-XXXXXX";
        path = mkdtemp(pattern);
        const std::string probe = path + "/probe";
        std::ofstream(probe).put('x');
        FSRef ref;
        FSSpec spec{};
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(probe.c_str()), &ref, nullptr) == noErr &&
            FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) == noErr)
        {
            vRefNum = spec.vRefNum;
            dirID = spec.parID;
        }
        std::remove(probe.c_str());
    }

    ~Folder()
    {
        std::string command = "rm -rf '" + path + "'";
        (void)std::system(command.c_str());
    }

    std::string PathOf(const FSSpec& spec) const
    {
        return path + "/" + std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    }
};

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// The sample at index i (frame x channels + channel) of big-endian samples of the given width.
inline int32_t SampleAt(const uint8_t* data, int64_t i, int bits)
{
    const uint8_t* at = data + i * (bits / 8);
    if (bits == 16)
        return int16_t(platform::ReadBE16(at, 0));
    if (bits == 24)
    {
        const int32_t v = (int32_t(at[0]) << 16) | (int32_t(at[1]) << 8) | at[2];
        return v & 0x800000 ? v - 16777216 : v;
    }
    return int32_t(platform::ReadBE32(at, 0));
}

// What an AIFF take's file says of itself, read by hand from its chunks.
struct TakeFile
{
    int16_t channels = 0;
    int32_t frames = 0;
    int16_t bits = 0;
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;
    std::vector<uint8_t> bytes;
};

// The take's chunks from its bytes (the whole file, or only its start when the samples are read
// apart).
inline TakeFile ParseTake(std::vector<uint8_t> bytes)
{
    TakeFile t;
    t.bytes = std::move(bytes);
    const auto& b = t.bytes;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "FORM")
        return t;
    size_t at = 12;
    while (at + 8 <= b.size())
    {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const uint32_t size = platform::ReadBE32(b.data(), at + 4);
        if (id == "COMM")
        {
            t.channels = int16_t(platform::ReadBE16(b.data(), at + 8));
            t.frames = int32_t(platform::ReadBE32(b.data(), at + 10));
            t.bits = int16_t(platform::ReadBE16(b.data(), at + 14));
        }
        else if (id == "SSND")
        {
            t.dataOffset = int64_t(at) + 16 + platform::ReadBE32(b.data(), at + 8);
            t.dataBytes = int64_t(size) - 8;
        }
        at += 8 + size + (size & 1);
    }
    return t;
}

inline TakeFile ReadTake(const std::string& path)
{
    return ParseTake(ReadAll(path));
}

class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(folder.vRefNum, 0);
        SGSetHeadlessInputSource(&Source, nullptr);
        SGSetHeadlessInputPeriod(512);
        SGSetHeadlessInputPace(1.0);
        gMade.store(0);
        ASSERT_TRUE(RUR_InitQuickTime());
    }

    void TearDown() override
    {
        RUR_SGDeleteTakeFiles(0);
        RUR_SGDisposeSoundChannel();
        SGSetHeadlessInputSource(nullptr, nullptr);
        SGSetCaptureThreadObserver(nullptr);
        gMayMake.store(INT64_MAX);
    }

    // Ring slots of input the source may be ahead of the disk: a quarter of the engine's 64, so the
    // ring always has room for what the source makes.
    static constexpr int64_t kSlotsAhead = 16;

    // The frames the source may make once the writer has put `written` bytes of the take on disk.
    static int64_t Allowance(int64_t written)
    {
        const int64_t bytesPerFrame =
            int64_t(ThePreferences().gSGRecordChannels) * (ThePreferences().gSGRecordBits / 8);
        const int64_t slotFrames = std::max<int64_t>(256, ThePreferences().gSGRecordRateL / 8);
        return written / bytesPerFrame + kSlotsAhead * slotFrames;
    }

    // Starts a take in the given format; the channel is made afresh so it takes the format.
    void Start(int32_t rate, int16_t bits, int16_t channels, double pace, int32_t period = 512)
    {
        RUR_SGDisposeSoundChannel();
        ThePreferences().gSGRecordRateL = rate;
        ThePreferences().gSGRecordBits = bits;
        ThePreferences().gSGRecordChannels = channels;
        SGSetHeadlessInputPace(pace);
        SGSetHeadlessInputPeriod(period);
        gMade.store(0);
        gMayMake.store(Allowance(0));
        ASSERT_EQ(RUR_SGStartRecording(folder.vRefNum, folder.dirID), noErr);
    }

    // Runs the writer as the Record dialog's ticks do until the source has made frames frames (or
    // a write failed), then ends the take; returns the frames the source made in all.
    int64_t RunUntil(int64_t frames)
    {
        const auto began = std::chrono::steady_clock::now();
        while (gMade.load(std::memory_order_acquire) < frames && RUR_RecordWriteError() == noErr &&
               std::chrono::steady_clock::now() - began < std::chrono::minutes(5))
        {
            RUR_RecordWriter();
            gMayMake.store(Allowance(RUR_RecordBytesWritten()), std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return gMade.load();
    }

    int64_t Finish()
    {
        EXPECT_EQ(RUR_SGFinishTake(), 1);
        return gMade.load();
    }

    // Checks that the take's file holds exactly the first frames frames heard, in the take's format.
    // The samples are read a few megabytes at a time: a ten-minute take is most of a gigabyte, which
    // read whole cost more CPU in zeroing and mapping its buffer than the comparison itself.
    void ExpectSampleExact(int64_t frames, int16_t bits, int16_t channels)
    {
        const std::string path = folder.PathOf(ThePlayback().record.gSGRecordFile[0]);
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        ASSERT_TRUE(in) << path;
        const int64_t fileBytes = int64_t(in.tellg());
        std::vector<uint8_t> head(size_t(std::min<int64_t>(fileBytes, kAIFFRecordDataOffset)));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        const TakeFile t = ParseTake(std::move(head));
        ASSERT_EQ(t.channels, channels);
        ASSERT_EQ(t.bits, bits);
        ASSERT_EQ(t.frames, frames);
        ASSERT_EQ(t.dataOffset, kAIFFRecordDataOffset);
        ASSERT_EQ(t.dataBytes, frames * channels * (bits / 8));
        ASSERT_EQ(fileBytes, t.dataOffset + t.dataBytes);
        const int64_t total = frames * channels, width = bits / 8;
        constexpr int64_t kChunk = int64_t(1) << 20; // samples per read
        std::vector<uint8_t> chunk(size_t(kChunk * width));
        int64_t wrong = 0, first = -1;
        for (int64_t from = 0; from < total; from += kChunk)
        {
            const int64_t n = std::min(kChunk, total - from);
            in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(n * width));
            ASSERT_EQ(int64_t(in.gcount()), n * width) << "the samples from " << from;
            for (int64_t k = 0; k < n; ++k)
            {
                const int64_t i = from + k;
                if (SampleAt(chunk.data(), k, bits) != Stored(i / channels, int(i % channels), bits))
                {
                    if (first < 0)
                        first = i;
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first wrong sample " << first;
    }

    Folder folder;
};

} // namespace record_test
