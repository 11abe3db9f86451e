// The render path's real-time rules: on a thread of its own, as the driver's, rendering units (with
// their input pulled, control values changed from another thread, MIDI queued from the render thread,
// the latency's listener told) neither allocates nor waits on a lock, by the allocation and lock probe.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/realtime_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace unit_rig;

namespace
{

struct Case
{
    const char* what;
    const char* uri;
    std::map<std::string, float> controls;
    const char* changing; // a control the main thread moves while the renders run
    bool midi;
};

const Case kCases[] = {
    {"LSP equaliser", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", {{"ft_0", 1}, {"f_0", 1000}}, "g_0",
     false},
    {"LSP equaliser in FIR mode", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", {{"mode", 1}, {"ft_0", 1}},
     "g_0", false},
    {"x42 compressor", "http://gareus.org/oss/lv2/darc#stereo", {{"inputgain", 10}}, "threshold", false},
    {"x42 equaliser with atom ports", "http://gareus.org/oss/lv2/fil4#stereo", {{"HighPass", 1}}, "gain", false},
    {"x42 delay line, latency changing", "http://gareus.org/oss/lv2/nodelay", {{"delay", 100}}, "delay", false},
    {"x42 MIDI filter with MIDI queued", "http://gareus.org/oss/lv2/midifilter#passthru", {}, nullptr, true},
};

std::atomic<int> sLatencyTold{0};
void NoteLatency(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) { ++sLatencyTold; }

} // namespace

TEST(UnitRealtime, RenderNeitherAllocatesNorLocks)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        OpenUnit unit(c.uri, 48000, 512, c.controls);
        ASSERT_NE(unit.unit, nullptr);
        ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, kAudioUnitProperty_Latency, &NoteLatency, nullptr), noErr);
        const long changing = c.changing ? ParameterBySymbol(unit.component, c.changing) : -1;
        AudioUnitParameterInfo info{};
        if (changing >= 0)
        {
            uint32_t size = sizeof info;
            ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                           uint32_t(changing), &info, &size),
                      noErr);
            CFRelease(info.cfNameString);
            if (info.unitName)
                CFRelease(info.unitName);
        }

        const Signal input = TestSignal(2, 512 * 40, 48000);
        Signal output(2, std::vector<float>(512));
        std::atomic<int> rendered{0};
        std::atomic<bool> failed{false};
        realtime_probe::Counts counts;
        std::thread driver([&] {
            uint8_t listBytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
            auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
            unit.feed.input = &input;
            realtime_probe::Arm();
            for (size_t block = 0; block < 40; ++block)
            {
                if (c.midi)
                {
                    MusicDeviceMIDIEvent(unit.unit, 0x90, 60, 100, 10);
                    MusicDeviceMIDIEvent(unit.unit, 0x80, 60, 0, 300);
                }
                unit.feed.at = block * 512;
                list->mNumberBuffers = 2;
                list->mBuffers[0] = {1, 512 * 4, output[0].data()};
                list->mBuffers[1] = {1, 512 * 4, output[1].data()};
                AudioTimeStamp stamp{};
                stamp.mSampleTime = double(block * 512);
                stamp.mFlags = kAudioTimeStampSampleTimeValid;
                if (AudioUnitRender(unit.unit, nullptr, &stamp, 0, 512, list) != noErr)
                    failed = true;
                ++rendered;
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
        // The main thread moves a control meanwhile, as the generic view does.
        for (int step = 0; rendered.load() < 40; ++step)
            if (changing >= 0)
                AudioUnitSetParameter(unit.unit, uint32_t(changing), kAudioUnitScope_Global, 0,
                                      info.minValue + (info.maxValue - info.minValue) * float(step % 10) / 10.0f, 0);
        driver.join();
        EXPECT_FALSE(failed.load());
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.frees, 0);
        EXPECT_EQ(counts.locks, 0);
    }
    // The delay line's latency followed the moving control, and its listener heard of it from the renders.
    EXPECT_GT(sLatencyTold.load(), 0);
}

TEST(UnitRealtime, FiveUnitsInOneChainNeitherAllocateNorLock)
{
    // One unit per insert slot, each rendering in place over the previous one's output, as the
    // insert chain runs them on the driver's thread.
    std::vector<std::unique_ptr<OpenUnit>> units;
    for (const Case& c : kCases)
        if (units.size() < 5)
        {
            units.push_back(std::make_unique<OpenUnit>(c.uri, 48000, 512, c.controls));
            ASSERT_NE(units.back()->unit, nullptr) << c.what;
        }
    Signal chain = TestSignal(2, 512, 48000);
    realtime_probe::Counts counts;
    bool failed = false;
    std::thread driver([&] {
        uint8_t listBytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
        for (auto& u : units)
        {
            u->feed.input = &chain;
            u->feed.at = 0;
        }
        realtime_probe::Arm();
        for (int block = 0; block < 40; ++block)
            for (auto& u : units)
            {
                list->mNumberBuffers = 2;
                list->mBuffers[0] = {1, 512 * 4, chain[0].data()};
                list->mBuffers[1] = {1, 512 * 4, chain[1].data()};
                AudioTimeStamp stamp{};
                stamp.mSampleTime = double(block * 512);
                stamp.mFlags = kAudioTimeStampSampleTimeValid;
                failed = failed || AudioUnitRender(u->unit, nullptr, &stamp, 0, 512, list) != noErr;
            }
        realtime_probe::Disarm();
        counts = realtime_probe::Read();
    });
    driver.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}
