// MIDI, the worker and the plug-in's own state, through a test plug-in whose output tells what reached
// it (test_plugin/test_unit.cpp): a note-on adds 10 + its velocity at its frame; control change 7 sets
// the level (value / 127) through the worker; the level is saved and restored as the plug-in's state.
// Its own executable: the search path is the test plug-in's folder only.

#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/realtime_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace unit_rig;

namespace
{

constexpr const char* kUri = "urn:zeph-test:unit";

class TestPlugIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("LV2_PATH", ZEPH_TEST_LV2_PATH, 1); }
};

// Renders one block of a ramp input (sample i is i / 1000) into a mono output.
std::vector<float> RenderBlock(OpenUnit& unit, uint32_t frames, Signal* input)
{
    *input = Signal(1, std::vector<float>(frames));
    for (uint32_t i = 0; i < frames; ++i)
        (*input)[0][i] = float(i) / 1000.0f;
    return unit.Render(*input, frames)[0];
}

// Renders 64-frame blocks of the ramp until the output is the input times level (the worker answers on
// a thread of its own), or for at most 30 s. Allocates nothing: it runs under the probe.
const Signal kRamp = [] {
    Signal ramp(1, std::vector<float>(64));
    for (size_t i = 0; i < 64; ++i)
        ramp[0][i] = float(i) / 1000.0f;
    return ramp;
}();

bool RenderUntilLevel(OpenUnit& unit, float level)
{
    float out[64];
    const float* in = kRamp[0].data();
    unit.feed.input = &kRamp;
    unit.feed.at = 0;
    uint8_t listBytes[sizeof(AudioBufferList)];
    auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        list->mNumberBuffers = 1;
        list->mBuffers[0] = {1, sizeof out, out};
        if (AudioUnitRender(unit.unit, nullptr, &stamp, 0, 64, list) != noErr)
            return false;
        stamp.mSampleTime += 64;
        if (out[10] == in[10] * level)
            return true;
    }
    return false;
}

} // namespace

TEST_F(TestPlugIn, IsListedAsAMidiEffectByMaintainerAndName)
{
    const Component c = FindUnit(kUri);
    ASSERT_NE(c, nullptr);
    ComponentDescription cd{};
    Handle name = NewHandle(0);
    ASSERT_EQ(GetComponentInfo(c, &cd, name, nullptr, nullptr), noErr);
    EXPECT_EQ(std::string(*name + 1, size_t(uint8_t((*name)[0]))), "Zeph Tests: Test Unit");
    DisposeHandle(name);
    EXPECT_EQ(cd.componentType, platform::FourCC("aumf"));
}

TEST_F(TestPlugIn, MidiReachesTheNextRenderAtItsFrame)
{
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    struct Note
    {
        uint32_t offset;
        uint32_t velocity;
        size_t frame; // where it lands in a 512-frame render: the offset, kept inside the render
    };
    const Note kNotes[] = {{100, 64, 100}, {0, 1, 0}, {700, 27, 511}};
    for (const Note& n : kNotes)
        ASSERT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x90, 60, n.velocity, n.offset), noErr);
    Signal input;
    const std::vector<float> out = RenderBlock(unit, 512, &input);
    for (size_t i = 0; i < 512; ++i)
    {
        float expected = input[0][i];
        for (const Note& n : kNotes)
            if (n.frame == i)
                expected += 10.0f + float(n.velocity);
        ASSERT_EQ(out[i], expected) << i;
    }
    // Delivered once: the next render has no notes.
    const std::vector<float> next = RenderBlock(unit, 512, &input);
    EXPECT_EQ(next, input[0]);
    // What is not passed: system exclusive, a data byte as status.
    EXPECT_EQ(MusicDeviceMIDIEvent(unit.unit, 0xF0, 1, 2, 0), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x40, 1, 2, 0), kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(TestPlugIn, WorkerAnswersReachTheRenderWithoutAllocatingOrLocking)
{
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    realtime_probe::Counts counts;
    bool reached = false;
    std::thread driver([&] {
        realtime_probe::Arm();
        MusicDeviceMIDIEvent(unit.unit, 0xB0, 7, 64, 0);
        reached = RenderUntilLevel(unit, 64.0f / 127.0f);
        realtime_probe::Disarm();
        counts = realtime_probe::Read();
    });
    driver.join();
    EXPECT_TRUE(reached);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}

TEST_F(TestPlugIn, ItsOwnStateSurvivesPresetsReinitialisingAndReset)
{
    OpenUnit source(kUri, 48000, 512, {{"gain", 0.5f}});
    ASSERT_NE(source.unit, nullptr);
    MusicDeviceMIDIEvent(source.unit, 0xB0, 7, 100, 0);
    ASSERT_TRUE(RenderUntilLevel(source, 0.5f * 100.0f / 127.0f));

    // The level (the plug-in's state, no port) and the gain (a port) through the class info.
    CFPropertyListRef preset = nullptr;
    uint32_t size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(source.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &preset, &size),
              noErr);
    const float expected = 0.5f * 100.0f / 127.0f;
    struct Step
    {
        const char* what;
        bool initialiseBeforeRestore;
    };
    for (const Step& step : {Step{"restored into a running unit", true}, Step{"restored before initialising", false}})
    {
        SCOPED_TRACE(step.what);
        OpenUnit target(kUri, 48000, 512, {}, step.initialiseBeforeRestore);
        ASSERT_EQ(AudioUnitSetProperty(target.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &preset,
                                       sizeof preset),
                  noErr);
        if (!step.initialiseBeforeRestore)
        {
            ASSERT_EQ(AudioUnitInitialize(target.unit), noErr);
        }
        Signal input;
        std::vector<float> out = RenderBlock(target, 64, &input);
        EXPECT_EQ(out[10], input[0][10] * expected);

        // Kept when the unit is uninitialised and initialised again (a new sample rate), and by a reset.
        ASSERT_EQ(AudioUnitUninitialize(target.unit), noErr);
        Float64 rate = 44100;
        ASSERT_EQ(AudioUnitSetProperty(target.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate,
                                       sizeof rate),
                  noErr);
        ASSERT_EQ(AudioUnitInitialize(target.unit), noErr);
        out = RenderBlock(target, 64, &input);
        EXPECT_EQ(out[10], input[0][10] * expected);
        ASSERT_EQ(AudioUnitReset(target.unit, kAudioUnitScope_Global, 0), noErr);
        out = RenderBlock(target, 64, &input);
        EXPECT_EQ(out[10], input[0][10] * expected);
    }
    CFRelease(preset);
}
