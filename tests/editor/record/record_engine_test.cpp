// The recording engine against the headless input: long takes saved sample-exact with no block lost,
// takes stopped at arbitrary moments keeping every sample up to the stop, the stored overview equal to
// a min/max scan of the samples, a failing disk ending the take with what was written, and the capture
// thread's rules (no heap call, no lock wait) while a take runs.

#include "editor/playback/playback.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/MacWindows.h"
#include "tests/editor/record/record_fixture.h"
#include "tests/support/realtime_probe.h"

#include <csignal>
#include <random>
#include <sys/resource.h>

using namespace record_test;

namespace
{
struct LongTake
{
    int32_t rate;
    int16_t bits;
    int16_t channels;
    double pace; // times real time: the input still delivers period by period, 10 minutes of it
};

class LongTakeTest : public RecordTest, public ::testing::WithParamInterface<LongTake>
{
};

TEST_P(LongTakeTest, TenMinutesAreSavedSampleExactWithNoBlockLost)
{
    const LongTake t = GetParam();
    const int64_t tenMinutes = int64_t(t.rate) * 600;
    Start(t.rate, t.bits, t.channels, t.pace);
    RunUntil(tenMinutes);
    const int64_t made = Finish();
    ASSERT_GE(made, tenMinutes);
    EXPECT_EQ(RUR_RecordLostBlocks(), 0);
    EXPECT_EQ(RUR_RecordWriteError(), noErr);
    ExpectSampleExact(made, t.bits, t.channels);
}

INSTANTIATE_TEST_SUITE_P(Formats, LongTakeTest,
                         ::testing::Values(LongTake{192000, 32, 2, 16.0}, LongTake{44100, 16, 2, 40.0}));

// Stop moments: frames into the take, drawn once from a fixed seed (the table is printed by the
// test's name), with input periods that are and are not multiples of 256 frames.
struct StopMoment
{
    int64_t frames;
    int32_t period;
    int16_t bits;
    int16_t channels;
};

std::vector<StopMoment> StopMoments()
{
    std::mt19937 random(20261215);
    const int32_t periods[] = {512, 300, 1000, 77, 4096};
    const int16_t widths[] = {16, 24, 32};
    std::vector<StopMoment> table;
    for (int i = 0; i < 37; ++i)
        table.push_back({int64_t(random() % 90000), periods[i % 5], widths[i % 3], int16_t(1 + i % 2)});
    return table;
}

class StopMomentTest : public RecordTest, public ::testing::WithParamInterface<StopMoment>
{
};

// Every sample the input delivered up to the stop is in the file, the partly filled last block
// included, and the stored overview is the min/max of each whole 256 frames of those samples.
TEST_P(StopMomentTest, KeepsEverySampleUpToTheStopAndAnOverviewOfThem)
{
    const StopMoment m = GetParam();
    Start(44100, m.bits, m.channels, 8.0, m.period);
    RunUntil(m.frames);
    const int64_t made = Finish();
    EXPECT_EQ(RUR_RecordLostBlocks(), 0);
    ExpectSampleExact(made, m.bits, m.channels);

    // The overview resource, read back from the file's resource fork.
    FSSpec spec = ThePlayback().record.gSGRecordFile[0];
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(ref, -1);
    Handle h = Get1Resource(platform::FourCC("oVEW"), 2049);
    ASSERT_NE(h, nullptr);
    const int width = m.bits == 16 ? 2 : 4;
    const int64_t blocks = made / 256;
    ASSERT_GE(GetMaxResourceSize(h), blocks * m.channels * 2 * width);
    std::vector<uint8_t> stored(size_t(GetMaxResourceSize(h)));
    ReadPartialResource(h, 0, stored.data(), long(stored.size()));
    CloseResFile(ref);
    int64_t wrong = 0;
    for (int64_t b = 0; b < blocks; ++b)
        for (int c = 0; c < m.channels; ++c)
        {
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int64_t f = b * 256; f < b * 256 + 256; ++f)
            {
                lo = std::min(lo, Stored(f, c, m.bits));
                hi = std::max(hi, Stored(f, c, m.bits));
            }
            const int64_t at = (b * m.channels + c) * 2;
            const int32_t slo = width == 2 ? int16_t(platform::ReadBE16(stored.data(), size_t(at * 2)))
                                           : int32_t(platform::ReadBE32(stored.data(), size_t(at * 4)));
            const int32_t shi = width == 2 ? int16_t(platform::ReadBE16(stored.data(), size_t(at * 2 + 2)))
                                           : int32_t(platform::ReadBE32(stored.data(), size_t(at * 4 + 4)));
            wrong += slo != lo || shi != hi;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, StopMomentTest, ::testing::ValuesIn(StopMoments()));

// A writer that falls behind: while no slot is free the capture routine drops blocks and counts them,
// and never writes into a slot still waiting for the disk, so what is saved is the take's beginning,
// sample for sample.
TEST_F(RecordTest, BlocksThatFindNoFreeSlotAreDroppedAndCountedNeverWrittenOverOthers)
{
    Start(44100, 16, 1, 40.0);
    gMayMake.store(INT64_MAX); // the input does not wait for the writer here
    // No writer runs: the ring fills, then blocks are lost.
    const auto began = std::chrono::steady_clock::now();
    while (RUR_RecordLostBlocks() < 10 && std::chrono::steady_clock::now() - began < std::chrono::minutes(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t made = Finish();
    EXPECT_GE(RUR_RecordLostBlocks(), 10);
    ASSERT_GT(ThePlayback().record.gSGRecordFrames[0], 44100);
    ASSERT_LT(ThePlayback().record.gSGRecordFrames[0], made);
    ExpectSampleExact(ThePlayback().record.gSGRecordFrames[0], 16, 1);
}

// A Sound Designer II take: the data fork holds the samples alone, the resource fork its format as
// three 'STR ' resources ("sample-size" 1000, "sample-rate" 1001, "channels" 1002).
TEST_F(RecordTest, ASoundDesignerTakeKeepsItsFormatInItsResourceFork)
{
    RUR_SetRecordFileFormat(2);
    Start(96000, 24, 2, 8.0, 300);
    RunUntil(40000);
    const int64_t made = Finish();
    RUR_SetRecordFileFormat(1);
    const std::vector<uint8_t> bytes = ReadAll(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
    ASSERT_EQ(int64_t(bytes.size()), made * 2 * 3);
    int64_t wrong = 0;
    for (int64_t i = 0; i < made * 2; ++i)
        wrong += SampleAt(bytes.data(), i, 24) != Stored(i / 2, int(i % 2), 24);
    EXPECT_EQ(wrong, 0);
    FInfo info{};
    FSSpec spec = ThePlayback().record.gSGRecordFile[0];
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, platform::FourCC("Sd2f"));
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(ref, -1);
    struct Expected
    {
        int16_t id;
        const char* name;
        const char* text;
    };
    for (const Expected& e : {Expected{1000, "sample-size", "3"}, Expected{1001, "sample-rate", "96000"},
                              Expected{1002, "channels", "2"}})
    {
        Handle h = Get1Resource(platform::FourCC("STR "), e.id);
        ASSERT_NE(h, nullptr) << e.id;
        int16_t id = 0;
        ResType type = 0;
        Str255 name{};
        GetResInfo(h, &id, &type, name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), e.name);
        EXPECT_EQ(std::string(*h + 1, size_t(uint8_t((*h)[0]))), e.text);
    }
    CloseResFile(ref);
}

// A split stereo take: each segment is two mono files, the left samples in one and the right in the
// other, each with its own header and every sample up to the stop; no overview is stored for it.
TEST_F(RecordTest, ASplitStereoTakeIsTwoMonoFilesOfTheSides)
{
    RUR_SetRecordFlag(RecordFlag::splitStereo, true);
    Start(48000, 24, 2, 8.0, 77);
    RunUntil(30011);
    const int64_t made = Finish();
    RUR_SetRecordFlag(RecordFlag::splitStereo, false);
    ASSERT_TRUE(RUR_RecordIsSplit());
    EXPECT_EQ(ThePlayback().record.gSGRecordFrames[0], made);
    for (int side = 0; side < 2; ++side)
    {
        const FSSpec spec = ThePlayback().record.gSGRecordFile[RUR_RecordFileSlot(0, int16_t(side))];
        const TakeFile t = ReadTake(folder.PathOf(spec));
        ASSERT_EQ(t.channels, 1) << side;
        ASSERT_EQ(t.frames, made) << side;
        ASSERT_EQ(t.dataBytes, made * 3) << side;
        int64_t wrong = 0;
        for (int64_t f = 0; f < made; ++f)
            wrong += SampleAt(t.bytes.data() + t.dataOffset, f, 24) != Stored(f, side, 24);
        EXPECT_EQ(wrong, 0) << side;
        FSSpec file = spec;
        const int16_t ref = FSpOpenResFile(&file, fsRdPerm);
        const bool overview = ref != -1 && Get1Resource(platform::FourCC("oVEW"), 2049) != nullptr;
        if (ref != -1)
            CloseResFile(ref);
        EXPECT_FALSE(overview) << side;
    }
    const std::string right(reinterpret_cast<const char*>(ThePlayback().record.gSGRecordFile[1].name + 1), ThePlayback().record.gSGRecordFile[1].name[0]);
    EXPECT_EQ(right.rfind("RUR.temp.Rec.R", 0), 0u) << right;
}

// The Transport's read-out counts the take while it runs (the idle pump draws it at every tick) and,
// once the take stops, shows the frames the file holds: the block the input was filling at the stop
// counts too. It stayed at the last tick's count, the blocks written by then (the trial's 4.875 s
// where the file held 4.949 s). Read in samples, against the frames the source made.
TEST_F(RecordTest, TheTransportShowsTheSavedLengthOnceTheTakeStops)
{
    const Rect bounds{40, 40, 91, 640};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window),
              noErr);
    WindowRef savedTransport = ThePlayback().transport.gTransport;
    const uint8_t savedShow = ThePreferences().gShowTransport;
    const int16_t savedUnits = ThePreferences().mousePosMode;
    ThePlayback().transport.gTransport = window;
    ThePreferences().gShowTransport = 1;
    ThePreferences().mousePosMode = 1; // samples
    Start(48000, 16, 1, 8.0, 77);
    RunUntil(20011);
    WT_DrawRecordTime(48000.0, ThePlayback().transport.gTransport, ThePlayback().transport.gTransportTimePosition); // the last tick before the stop
    const std::string atLastTick = ThePlayback().transport.gLastTimeString;
    const int64_t made = Finish();
    const std::string shown = ThePlayback().transport.gLastTimeString;
    ThePlayback().transport.gTransport = savedTransport;
    ThePreferences().gShowTransport = savedShow;
    ThePreferences().mousePosMode = savedUnits;
    DisposeWindow(window);
    EXPECT_EQ(ThePlayback().record.gSGRecordFrames[0], made);
    EXPECT_EQ(shown, std::to_string(made)) << "at the last tick it read " << atLastTick;
}

// A disk that refuses more bytes (the process's file-size limit, as a full disk refuses them): the
// write error is reported, and the file keeps every whole frame written before it, no more.
TEST_F(RecordTest, AFailingDiskReportsTheErrorAndKeepsWhatWasWritten)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    constexpr rlim_t kLimit = 1000001; // not a whole number of frames past the header
    Start(44100, 16, 2, 20.0);
    rlimit small = old;
    small.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int64_t made = RunUntil(int64_t(44100) * 60);
    const OSErr err = RUR_RecordWriteError();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0); // the header is rewritten at the finish
    EXPECT_NE(err, noErr);
    ASSERT_EQ(RUR_SGFinishTake(), 1);
    // Whole frames of 4 bytes up to the limit: (1000001 - 54) / 4.
    const int64_t kept = (kLimit - kAIFFRecordDataOffset) / 4;
    EXPECT_LT(kept, made);
    EXPECT_EQ(ThePlayback().record.gSGRecordFrames[0], kept);
    ExpectSampleExact(kept, 16, 2);
}

// The capture thread, with the probe armed there for the whole take, neither allocates nor frees
// nor waits for a lock.
void ArmOnCaptureThread()
{
    static thread_local bool armed = false;
    if (!armed)
    {
        realtime_probe::Arm();
        armed = true;
    }
}

TEST_F(RecordTest, TheCaptureThreadNeitherAllocatesNorWaitsForALock)
{
    SGSetCaptureThreadObserver(&ArmOnCaptureThread);
    Start(96000, 24, 2, 4.0, 300);
    RunUntil(96000 * 3);
    // Read before the capture thread ends: its own exit frees its state.
    const realtime_probe::Counts counts = realtime_probe::Read();
    SGSetCaptureThreadObserver(nullptr);
    const int64_t made = Finish();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    ExpectSampleExact(made, 24, 2);
}

// A start that fails (the record folder does not exist) leaves no take: nothing to finish, no
// recording flag.
TEST_F(RecordTest, AFailedStartLeavesNoTake)
{
    RUR_SGDisposeSoundChannel();
    EXPECT_NE(RUR_SGStartRecording(folder.vRefNum, folder.dirID + 999999), noErr);
    EXPECT_FALSE(ThePlayback().record.gSGRecording.load());
    EXPECT_EQ(RUR_SGFinishTake(), 0);
}

// The live overview's store, fed written blocks of a ramp by hand (16-bit, big-endian; frame f holds
// f - 500 on the left and -f on the right): each whole 256 frames is one entry of per-channel minimum
// and maximum, a group a block leaves open is finished by the next block, the store grows by a minute
// of entries at a time and keeps what it holds, a compressed take has no overview, and a growth the
// heap refuses releases the store for the rest of the take.
struct LiveReduxCase
{
    const char* name;
    int16_t channels;
    int32_t rate;
    OSType compressor;
    Size largestBlock;           // 0: the heap's default
    std::vector<int32_t> blocks; // frames of each written block
    int64_t entries;             // entries stored at the end
    bool released;               // the store is gone
};

std::vector<uint8_t> Ramp(int32_t first, int32_t frames, int16_t channels)
{
    std::vector<uint8_t> bytes(size_t(frames) * size_t(channels) * 2);
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const int32_t frame = first + f;
            const int16_t v = int16_t(c == 0 ? frame - 500 : -frame);
            platform::WriteBE16(bytes.data() + (size_t(f) * size_t(channels) + size_t(c)) * 2, uint16_t(v));
        }
    return bytes;
}

class LiveReduxTest : public ::testing::TestWithParam<LiveReduxCase>
{
protected:
    void TearDown() override
    {
        platform::memory::SetLargestBlock(0);
        RUR_DisposeLiveRedux();
        ThePlayback().record.gSGRecordCompressor = kRawSoundFormat;
    }
};

TEST_P(LiveReduxTest, StoresAnEntryForEachWhole256Frames)
{
    const LiveReduxCase t = GetParam();
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gSGRecordChannels = t.channels;
    ThePreferences().gSGRecordRateL = t.rate;
    ThePlayback().record.gSGRecordCompressor = t.compressor;
    platform::memory::SetLargestBlock(t.largestBlock);
    RUR_StartLiveRedux();
    ASSERT_NE(ThePlayback().record.gSGRecordOverview, nullptr);
    int32_t written = 0;
    for (const int32_t frames : t.blocks)
    {
        const std::vector<uint8_t> block = Ramp(written, frames, t.channels);
        RUR_CalculateLiveRedux(block.data(), int32_t(block.size()));
        written += frames;
    }
    EXPECT_EQ(ThePlayback().record.gSGRecordOverview == nullptr, t.released);
    ASSERT_EQ(ThePlayback().record.gSGRecordOverviewCount, t.entries * 2 * t.channels);
    if (t.entries == 0)
        return;
    // Entry e covers frames 256e to 256e + 255: the left from 256e - 500 to 256e - 245, the right from
    // -(256e + 255) to -256e.
    const auto* stored = reinterpret_cast<const int32_t*>(*ThePlayback().record.gSGRecordOverview);
    int64_t wrong = 0;
    for (int64_t e = 0; e < t.entries; ++e)
    {
        const int32_t* entry = stored + e * 2 * t.channels;
        wrong += entry[0] != int32_t(256 * e - 500) || entry[1] != int32_t(256 * e - 245);
        if (t.channels == 2)
            wrong += entry[2] != -int32_t(256 * e + 255) || entry[3] != -int32_t(256 * e);
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LiveReduxTest,
    ::testing::Values(
        // 1,000 frames: 3 whole groups (768 frames), 232 left open; 24 more close the fourth.
        LiveReduxCase{"OpenGroupCarried", 2, 44100, kRawSoundFormat, 0, {1000, 24}, 4, false},
        LiveReduxCase{"Compressed", 2, 44100, platform::FourCC("ima4"), 0, {1024}, 0, false},
        // At 256 Hz a minute is 60 entries: the second block's 40 entries grow the store to 120.
        LiveReduxCase{"GrowsAMinuteAtATime", 1, 256, kRawSoundFormat, 0, {40 * 256, 40 * 256}, 80, false},
        // The first minute (480 bytes) fits in 1,000 bytes, its growth (960 bytes and 16 KB) does not.
        LiveReduxCase{
            "RefusedGrowthReleases", 1, 256, kRawSoundFormat, 1000, {50 * 256, 20 * 256, 256}, 0, true}),
    [](const ::testing::TestParamInfo<LiveReduxCase>& param) { return std::string(param.param.name); });

} // namespace
