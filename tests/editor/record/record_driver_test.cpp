// Takes through the audio driver on its dummy clock, stepped by hand: the input pair's halves, filled
// with the test signal in each sample type the driver may deliver, reach the take's file sample for
// sample in the take's width, up to the last switch before the stop; the switching thread neither
// allocates nor waits for a lock; a width the input type cannot give is refused.

#include "tests/editor/driver_fixture.h"
#include "tests/editor/record/record_fixture.h"
#include "tests/support/realtime_probe.h"

#include "editor/documents/rur_sm.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_record.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/playback/rur_meters.h"

#include <thread>

using namespace driver_test;
using namespace record_test;

namespace
{
constexpr int32_t kFrames = 300; // a buffer half: not a whole number of 256-frame groups

struct DriverTake
{
    ASIOSampleType type;
    int16_t bits, channels;
    OSErr start;          // what starting the take answers
    bool monitor = false; // the input is heard on the first output pair (32-bit outputs)
};

// Writes frame f of the signal into an input buffer of the given type, in this processor's byte order,
// at the type's precision (the top 16 or 24 bits of the 32-bit signal).
void Encode(uint8_t* buffer, ASIOSampleType type, int32_t at, int32_t value)
{
    switch (type)
    {
    case kASIOInt16:
    {
        const int16_t v = int16_t(value >> 16);
        std::memcpy(buffer + size_t(at) * 2, &v, 2);
        break;
    }
    case kASIOInt24:
    {
        const uint32_t v = uint32_t(value) >> 8;
        buffer[size_t(at) * 3] = uint8_t(v);
        buffer[size_t(at) * 3 + 1] = uint8_t(v >> 8);
        buffer[size_t(at) * 3 + 2] = uint8_t(v >> 16);
        break;
    }
    case kASIOInt32LSB24:
    {
        const uint32_t v = uint32_t(value) >> 8; // the sample in the word's low 24 bits
        std::memcpy(buffer + size_t(at) * 4, &v, 4);
        break;
    }
    default:
        std::memcpy(buffer + size_t(at) * 4, &value, 4);
        break;
    }
}

class DriverRecordTest : public DriverTest, public ::testing::WithParamInterface<DriverTake>
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        s.inputType = GetParam().type;
        s.rate = 48000.0;
        Configure(s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
    }
    void TearDown() override
    {
        RUR_SGDeleteTakeFiles(0);
        DriverTest::TearDown();
    }
    Folder folder;
};

TEST_P(DriverRecordTest, TheInputPairIsSavedSampleForSample)
{
    const DriverTake t = GetParam();
    ThePreferences().gSGRecordBits = t.bits;
    ThePreferences().gSGRecordChannels = t.channels;
    RUR_SetRecordFlag(RecordFlag::monitorInput, t.monitor);
    ASSERT_EQ(RUR_SGStartRecording(folder.vRefNum, folder.dirID), t.start);
    RUR_SetRecordFlag(RecordFlag::monitorInput, false);
    if (t.start != noErr)
    {
        EXPECT_FALSE(ThePlayback().record.gSGRecording.load());
        EXPECT_EQ(RUR_SGFinishTake(), 0);
        return;
    }
    EXPECT_EQ(ThePreferences().gSGRecordRateL, 48000);
    // 150,300 frames: less than the ring holds, so no writer runs, and not a whole number of its slots
    // (an eighth of a second each), so the stop flushes a partly filled one.
    constexpr int kSwitches = 501;
    realtime_probe::Counts counts;
    // The outputs each switch left, as the 32-bit samples of the half it was given (the switches
    // begin with half 0 and alternate).
    std::vector<int32_t> heard(size_t(kSwitches) * kFrames * 2);
    std::thread audio(
        [&]
        {
            ASIODriverRecord& r = gASIODrivers[kTamsin];
            realtime_probe::Arm();
            for (int k = 0; k < kSwitches; ++k)
            {
                // Both halves hold the block, whichever the switch names.
                realtime_probe::Disarm();
                for (int c = 0; c < 2; ++c)
                    for (int half = 0; half < 2; ++half)
                        for (int32_t f = 0; f < kFrames; ++f)
                            Encode(static_cast<uint8_t*>(r.bufferInfos[r.outputBuffers + c].buffers[half]), t.type,
                                   f, Heard(int64_t(k) * kFrames + f, c));
                realtime_probe::Resume();
                Dummy().step(1);
                realtime_probe::Disarm();
                for (int o = 0; o < 2; ++o)
                {
                    const auto* played = static_cast<const int32_t*>(r.bufferInfos[o].buffers[k % 2]);
                    for (int32_t f = 0; f < kFrames; ++f)
                        heard[(size_t(k) * kFrames + size_t(f)) * 2 + size_t(o)] = played[f];
                }
                realtime_probe::Resume();
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    ASSERT_EQ(RUR_SGFinishTake(), 1);
    EXPECT_EQ(RUR_RecordLostBlocks(), 0);
    const TakeFile file = ReadTake(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
    ASSERT_EQ(file.frames, kSwitches * kFrames);
    ASSERT_EQ(file.channels, t.channels);
    ASSERT_EQ(file.bits, t.bits);
    int64_t wrong = 0;
    for (int64_t i = 0; i < int64_t(file.frames) * t.channels; ++i)
        wrong += SampleAt(file.bytes.data() + file.dataOffset, i, t.bits) != Stored(i / t.channels, int(i % t.channels), t.bits);
    EXPECT_EQ(wrong, 0);
    // The outputs: the input at its own precision when monitored (a mono take's on both sides), else
    // silence.
    const int precision = t.type == kASIOInt16 ? 16 : t.type == kASIOInt32 ? 32 : 24;
    int64_t wrongHeard = 0;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        const int64_t frame = int64_t(i / 2);
        const int channel = t.channels == 1 ? 0 : int(i % 2);
        const int32_t expected =
            t.monitor ? int32_t(uint32_t(Heard(frame, channel) >> (32 - precision)) << (32 - precision)) : 0;
        wrongHeard += heard[i] != expected;
    }
    EXPECT_EQ(wrongHeard, 0);
}

INSTANTIATE_TEST_SUITE_P(Types, DriverRecordTest,
                         ::testing::Values(DriverTake{kASIOInt16, 16, 2, noErr}, DriverTake{kASIOInt24, 24, 2, noErr},
                                           DriverTake{kASIOInt24, 16, 1, noErr}, DriverTake{kASIOInt32, 32, 2, noErr},
                                           DriverTake{kASIOInt32, 24, 1, noErr},
                                           DriverTake{kASIOInt32LSB24, 24, 2, noErr},
                                           DriverTake{kASIOInt24, 24, 2, noErr, true},
                                           DriverTake{kASIOInt16, 16, 1, noErr, true},
                                           DriverTake{kASIOInt16, 24, 2, paramErr},
                                           DriverTake{kASIOInt32LSB24, 32, 2, paramErr}));

// Capture for metering while a recording dialog is up, on the dummy clock: one switch of a known
// input; the meters hold each channel's peak on a 16-bit scale (16-bit takes the 16-bit values, wider
// takes the 32-bit values shifted right by 16), a mono take shows the left on both, two full-scale
// values in a row light the clip flag (packed 24-bit input is not tested), monitoring copies the input
// to the first output pair, nothing is written, and the switching thread neither allocates nor waits.
struct DriverMeterCase
{
    ASIOSampleType type;
    int16_t bits, channels;
    int32_t left, right;       // every sample of the side's half, as a 32-bit value
    int32_t peakL, peakR;      // the meters, worked out by hand from the values
    uint8_t clipL, clipR;
    bool monitor;
};

class DriverMeterTest : public DriverTest, public ::testing::WithParamInterface<DriverMeterCase>
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        s.inputType = GetParam().type;
        s.rate = 48000.0;
        Configure(s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
        ThePlayback().meters.gASIOMeters.left.store(0);
        ThePlayback().meters.gASIOMeters.right.store(0);
        ThePlayback().meters.gASIOMeters.leftClip.store(0);
        ThePlayback().meters.gASIOMeters.rightClip.store(0);
    }
    void TearDown() override
    {
        RUR_ASIOStopRecording();
        DriverTest::TearDown();
    }
};

TEST_P(DriverMeterTest, TheMetersHoldTheInputsPeaks)
{
    const DriverMeterCase m = GetParam();
    ThePreferences().gSGRecordBits = m.bits;
    ThePreferences().gSGRecordChannels = m.channels;
    // The record settings' monitor choice decides what is heard; the dialogs capture to monitor with
    // it on and only to meter with it off.
    RUR_SetRecordFlag(RecordFlag::monitorInput, m.monitor);
    ASSERT_EQ(RUR_ASIOStartRecording(m.monitor, !m.monitor), noErr);
    RUR_SetRecordFlag(RecordFlag::monitorInput, false);
    ASIODriverRecord& r = gASIODrivers[kTamsin];
    for (int c = 0; c < 2; ++c)
        for (int half = 0; half < 2; ++half)
            for (int32_t f = 0; f < kFrames; ++f)
                Encode(static_cast<uint8_t*>(r.bufferInfos[r.outputBuffers + c].buffers[half]), m.type, f,
                       c == 0 ? m.left : m.right);
    realtime_probe::Counts counts;
    std::thread audio(
        [&]
        {
            realtime_probe::Arm();
            Dummy().step(1);
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.left.load(), m.peakL);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.right.load(), m.peakR);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.leftClip.load(), m.clipL);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.rightClip.load(), m.clipR);
    // The outputs (32-bit) of the switch's half 0: the input at its precision when monitored.
    const int precision = m.type == kASIOInt16 ? 16 : m.type == kASIOInt32 ? 32 : 24;
    for (int o = 0; o < 2; ++o)
    {
        const int32_t value = o == 0 || m.channels == 1 ? m.left : m.right;
        const int32_t expected =
            m.monitor ? int32_t(uint32_t(value >> (32 - precision)) << (32 - precision)) : 0;
        EXPECT_EQ(static_cast<const int32_t*>(r.bufferInfos[o].buffers[0])[kFrames / 2], expected) << "output " << o;
    }
    RUR_ASIOStopRecording();
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.left.load(), 0);
    // Metering alone never makes a take.
    EXPECT_EQ(RUR_SGFinishTake(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DriverMeterTest,
    ::testing::Values(
        // 16-bit take: 0x40000000 is 16,384 and -0x20000000 is -8,192 as 16-bit values.
        DriverMeterCase{kASIOInt16, 16, 2, 0x40000000, -0x20000000, 16384, 8192, 0, 0, false},
        // 32-bit mono take at full scale: 2,147,483,647 >> 16 = 32,767 and clipped, on both meters.
        DriverMeterCase{kASIOInt32, 32, 1, 0x7FFFFFFF, 0, 32767, 32767, 1, 1, true},
        // Packed 24-bit at full scale: 0x7FFFFF00 >> 16 = 32,767, never tested for clipping.
        DriverMeterCase{kASIOInt24, 24, 2, 0x7FFFFF00, 0x12345600, 32767, 0x1234, 0, 0, true},
        // 24 bits in 32-bit words: -0x30000000 >> 16 in magnitude is 0x3000 = 12,288; a 24-bit sample
        // never reaches the 32-bit full scale.
        DriverMeterCase{kASIOInt32LSB24, 24, 2, -0x30000000, 0x7FFFFF00, 12288, 32767, 0, 0, false},
        // 16-bit take at the 16-bit full scale: clipped.
        DriverMeterCase{kASIOInt16, 16, 2, 0x7FFF0000, 0x10000, 32767, 1, 1, 0, false}));

// Recording through the inserts: the input pair, as 32-bit values, goes through the installed insert
// chain before it is converted, so the take holds the chain's result. The chain here halves and
// inverts each sample (v -> -(v / 2)), a result known from the formula alone.
void HalveAndInvert(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    if (bits != 32)
        return;
    auto* v = reinterpret_cast<int32_t*>(data);
    for (int32_t i = 0; i < frames * channels; ++i)
        v[i] = -(v[i] / 2);
}

class DriverInsertTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        s.inputType = kASIOInt32;
        s.rate = 48000.0;
        Configure(s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
        ASSERT_TRUE(ZS_Init(1));
        mChain = gInsertChain.exchange(&HalveAndInvert);
        mActive = gInsertsActive.exchange(1);
    }
    void TearDown() override
    {
        gInsertChain.store(mChain);
        gInsertsActive.store(mActive);
        ThePreferences().gRecordWithVST = 0;
        ZS_Kill();
        RUR_SGDeleteTakeFiles(0);
        DriverTest::TearDown();
    }
    RURInsertChain mChain = nullptr;
    uint8_t mActive = 0;
    Folder folder;
};

TEST_F(DriverInsertTest, ATakeThroughTheInsertsHoldsTheChainsResult)
{
    for (const uint8_t through : {1, 0})
    {
        ThePreferences().gRecordWithVST = through;
        ThePreferences().gSGRecordBits = 32;
        ThePreferences().gSGRecordChannels = 2;
        ASSERT_EQ(RUR_SGStartRecording(folder.vRefNum, folder.dirID), noErr);
        ASIODriverRecord& r = gASIODrivers[kTamsin];
        constexpr int kSwitches = 7;
        for (int k = 0; k < kSwitches; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int half = 0; half < 2; ++half)
                    for (int32_t f = 0; f < kFrames; ++f)
                        Encode(static_cast<uint8_t*>(r.bufferInfos[r.outputBuffers + c].buffers[half]), kASIOInt32,
                               f, Heard(int64_t(k) * kFrames + f, c));
            Dummy().step(1);
        }
        ASSERT_EQ(RUR_SGFinishTake(), 1);
        const TakeFile file = ReadTake(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
        ASSERT_EQ(file.frames, kSwitches * kFrames);
        int64_t wrong = 0;
        for (int64_t i = 0; i < int64_t(file.frames) * 2; ++i)
        {
            const int32_t heard = Heard(i / 2, int(i % 2));
            wrong += SampleAt(file.bytes.data() + file.dataOffset, i, 32) != (through ? -(heard / 2) : heard);
        }
        EXPECT_EQ(wrong, 0) << (through ? "through the inserts" : "without them");
        RUR_SGDeleteTakeFiles(0);
    }
}

// A new take on a device of one rate (a JACK server's, here the dummy's fixed 48 kHz) after playback of
// a 44.1 kHz document left the driver converting from 44.1 kHz: the take is made at the device's
// 48 kHz, each input sample as it came. The input is k / 32768 for frame k on the left and -k / 32768
// on the right, which the 16-bit take holds as k and -k.
TEST_F(DriverTest, ANewTakeIsMadeAtTheDevicesRateWhateverRatePlaybackLeft)
{
    TamsinDummySetup s;
    s.preferredSize = kFrames;
    s.inputType = kASIOInt16;
    s.rate = 48000.0;
    s.fixedRate = 1;
    s.rates[0] = s.rates[1] = 48000.0; // a JACK server's one rate
    Configure(s);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;
    ASIODriverRecord& r = gASIODrivers[kTamsin];
    // What playing a 44.1 kHz document leaves.
    ASSERT_EQ(r.entry.setSampleRate(44100.0), kASIOOK);
    r.rate.store(44100.0);
    auto cycle = reinterpret_cast<TamsinDummyCycleFn>(
        CFBundleGetFunctionPointerForName(r.bundle, CFSTR("TamsinDummyCycle")));
    ASSERT_NE(cycle, nullptr);
    RUR_SetRecordFlag(RecordFlag::appendToDocument, false);
    RUR_SetRecordFlag(RecordFlag::monitorInput, false);
    ThePreferences().gRecordWithVST = 0;
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gSGRecordChannels = 2;
    Folder folder;
    ASSERT_EQ(RUR_SGStartRecording(folder.vRefNum, folder.dirID), noErr);
    EXPECT_EQ(ThePreferences().gSGRecordRateL, 48000);
    double hostRate = 0;
    r.entry.getSampleRate(&hostRate);
    EXPECT_EQ(hostRate, 48000.0);
    constexpr int kCycles = 20;
    std::vector<float> left(kFrames), right(kFrames), outL(kFrames), outR(kFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int k = 0; k < kCycles; ++k)
    {
        for (int32_t f = 0; f < kFrames; ++f)
        {
            const int32_t frame = k * kFrames + f;
            left[size_t(f)] = float(frame) / 32768.0f;
            right[size_t(f)] = -float(frame) / 32768.0f;
        }
        ASSERT_EQ(cycle(kFrames, in, out), 1);
    }
    ASSERT_EQ(RUR_SGFinishTake(), 1);
    const TakeFile file = ReadTake(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
    ASSERT_EQ(file.frames, kCycles * kFrames);
    int64_t wrong = 0;
    for (int64_t i = 0; i < int64_t(file.frames) * 2; ++i)
        wrong += SampleAt(file.bytes.data() + file.dataOffset, i, 16) != (i % 2 == 0 ? i / 2 : -(i / 2));
    EXPECT_EQ(wrong, 0);
    RUR_SGDeleteTakeFiles(0);
}

} // namespace
