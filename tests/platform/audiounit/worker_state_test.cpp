// MIDI, the worker and the plug-in's own state, through a test plug-in whose output tells what reached
// it (test_plugin/test_unit.cpp): a note-on adds 10 + its velocity at its frame; control change 7 sets
// the level (value / 127) through the worker; the level is saved and restored as the plug-in's state.
// Its own executable: the search path is the test plug-in's folder only.

#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/realtime_probe.h"

#include <gtest/gtest.h>

#include <array>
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
    // The same saved from the unit once it is uninitialised: the state kept from its last instance.
    ASSERT_EQ(AudioUnitUninitialize(source.unit), noErr);
    CFPropertyListRef presetWhileStopped = nullptr;
    ASSERT_EQ(AudioUnitGetProperty(source.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &presetWhileStopped, &size),
              noErr);
    const float expected = 0.5f * 100.0f / 127.0f;
    struct Step
    {
        const char* what;
        bool initialiseBeforeRestore;
        CFPropertyListRef preset;
    };
    for (const Step& step : {Step{"restored into a running unit", true, preset},
                             Step{"restored before initialising", false, preset},
                             Step{"saved from an uninitialised unit", true, presetWhileStopped}})
    {
        SCOPED_TRACE(step.what);
        OpenUnit target(kUri, 48000, 512, {}, step.initialiseBeforeRestore);
        ASSERT_EQ(AudioUnitSetProperty(target.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &step.preset,
                                       sizeof step.preset),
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
    CFRelease(presetWhileStopped);
}

#include "platform/audiounit/unit_instance.h"

namespace
{

// A host's tempo and transport, as the editor's callbacks give them.
struct FakeHost
{
    double tempo = 123;
    double beat = 6.5;
    bool playing = true;
    double sample = 48000;
};

OSStatus BeatAndTempo(void* data, Float64* beat, Float64* tempo)
{
    auto* host = static_cast<FakeHost*>(data);
    if (beat)
        *beat = host->beat;
    if (tempo)
        *tempo = host->tempo;
    return noErr;
}

OSStatus TransportState(void* data, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                        Float64* cycleStart, Float64* cycleEnd)
{
    auto* host = static_cast<FakeHost*>(data);
    *playing = host->playing;
    *changed = 0;
    *sample = host->sample;
    *cycling = 0;
    *cycleStart = *cycleEnd = 0;
    return noErr;
}

// What the test plug-in was told last: tempo, speed and position (each -1 before any telling).
std::array<float, 3> Told(AudioUnit unit)
{
    auto* u = static_cast<platform::audiounit::UnitInstance*>(unit);
    return {u->values[4].load(), u->values[5].load(), u->values[6].load()};
}

} // namespace

TEST_F(TestPlugIn, HostCallbacksTellTheTransportWhenItChanges)
{
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    Signal input;
    RenderBlock(unit, 64, &input);
    EXPECT_EQ(Told(unit.unit), (std::array<float, 3>{-1, -1, -1})); // no callbacks, nothing told

    FakeHost host;
    HostCallbackInfo callbacks{&host, &BeatAndTempo, nullptr, &TransportState};
    // The editor gives as many bytes as the unit reports.
    uint32_t size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &size,
                                       nullptr),
              noErr);
    ASSERT_EQ(size, sizeof callbacks);
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                                   size),
              noErr);
    struct Step
    {
        const char* what;
        double sample;
        bool playing;
        double tempo;
        std::array<float, 3> told;
    };
    // The plug-in is told at the first render, then only when the position jumps, the play state or
    // the tempo changes: while playing on, it is not told again (its position stays the first one).
    const Step kSteps[] = {
        {"first render", 48000, true, 123, {123, 1, 48000}},
        {"playing on", 48064, true, 123, {123, 1, 48000}},
        {"playing on again", 48128, true, 123, {123, 1, 48000}},
        {"a jump", 96000, true, 123, {123, 1, 96000}},
        {"stopped", 96064, false, 123, {123, 0, 96064}},
        {"still stopped, same place", 96064, false, 123, {123, 0, 96064}},
        {"a new tempo", 96064, false, 90, {90, 0, 96064}},
    };
    for (const Step& s : kSteps)
    {
        SCOPED_TRACE(s.what);
        host.sample = s.sample;
        host.playing = s.playing;
        host.tempo = s.tempo;
        RenderBlock(unit, 64, &input);
        EXPECT_EQ(Told(unit.unit), s.told);
    }

    // Telling it takes neither allocation nor lock on the render's thread.
    host.sample = 0;
    realtime_probe::Counts counts;
    bool rendered = false;
    std::thread driver([&] {
        realtime_probe::Arm();
        rendered = RenderUntilLevel(unit, 1.0f);
        realtime_probe::Disarm();
        counts = realtime_probe::Read();
    });
    driver.join();
    EXPECT_TRUE(rendered);
    EXPECT_EQ(Told(unit.unit), (std::array<float, 3>{90, 0, 0}));
    EXPECT_EQ(counts.allocations + counts.frees + counts.locks, 0);
}
