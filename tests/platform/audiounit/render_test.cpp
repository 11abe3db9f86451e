// Rendering through units: against lilv's own lv2apply on the same plug-ins, controls and input; a
// delay line against the hand-computed delay; and the errors of a render that cannot run.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

using namespace unit_rig;

namespace
{

constexpr const char* kLspEqualiser = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";
constexpr const char* kX42Compressor = "http://gareus.org/oss/lv2/darc#stereo";
constexpr const char* kX42Delay = "http://gareus.org/oss/lv2/nodelay";

struct Case
{
    const char* what;
    const char* uri;
    std::map<std::string, float> controls;
    uint32_t block;
    float tolerance;
};

// lv2apply runs its plug-in one frame at a time, so a render in one-frame blocks must give the very
// same samples. In longer blocks the LSP equaliser's block-wise filter code rounds differently from
// its one-frame path, so the samples agree to float rounding only (the worst difference seen is
// 2.5e-6 on a peak of 0.57).
const Case kCases[] = {
    {"LSP equaliser, IIR bell and high shelf, one-frame blocks",
     kLspEqualiser,
     {{"ft_0", 1}, {"f_0", 1000}, {"g_0", 3.98f}, {"q_0", 2}, {"ft_1", 3}, {"f_1", 6000}, {"g_1", 0.5f}},
     1,
     0},
    {"LSP equaliser, FIR mode with latency, one-frame blocks",
     kLspEqualiser,
     {{"mode", 1}, {"ft_0", 1}, {"f_0", 400}, {"g_0", 0.25f}, {"q_0", 1}},
     1,
     0},
    {"x42 compressor, one-frame blocks",
     kX42Compressor,
     {{"inputgain", 10}, {"threshold", -30}, {"Ratio", 0.6f}, {"attack", 0.005f}},
     1,
     0},
    {"LSP equaliser, IIR bell and high shelf, 512-frame blocks",
     kLspEqualiser,
     {{"ft_0", 1}, {"f_0", 1000}, {"g_0", 3.98f}, {"q_0", 2}, {"ft_1", 3}, {"f_1", 6000}, {"g_1", 0.5f}},
     512,
     1e-5f},
};

} // namespace

TEST(UnitRender, EqualsLv2ApplyOnTheSameInput)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("unit-render");
        const double rate = 48000;
        const Signal input = TestSignal(2, 12000, rate);
        ASSERT_TRUE(WriteWave(folder.PathOf("in.wav"), input, int(rate)));
        ASSERT_TRUE(RunLv2Apply(c.uri, folder.PathOf("in.wav"), folder.PathOf("out.wav"), c.controls));
        const Signal expected = ReadWave(folder.PathOf("out.wav"));
        ASSERT_EQ(expected.size(), 2u);
        ASSERT_EQ(expected[0].size(), input[0].size());

        OpenUnit unit(c.uri, rate, 1024, c.controls);
        ASSERT_NE(unit.unit, nullptr);
        const Signal rendered = unit.Render(input, c.block);
        float worst = 0, change = 0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
            {
                worst = std::max(worst, std::fabs(rendered[ch][i] - expected[ch][i]));
                change = std::max(change, std::fabs(expected[ch][i] - input[ch][i]));
            }
        EXPECT_LE(worst, c.tolerance);
        // The controls took effect: the output is not the input.
        EXPECT_GT(change, 0.01f);
    }
}

namespace
{

void NoteLatencyChange(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement)
{
    if (id == kAudioUnitProperty_Latency)
        ++*static_cast<int*>(refCon);
}

Float64 LatencyOf(AudioUnit unit)
{
    Float64 seconds = -1;
    uint32_t size = sizeof seconds;
    EXPECT_EQ(
        AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size),
        noErr);
    return seconds;
}

} // namespace

TEST(UnitRender, DelayLineReportsItsLatencyBeforeTheFirstRenderAndDelaysByIt)
{
    // x42's delay line delays by its "delay" control in frames and reports that as its latency: 441
    // frames at 44100 Hz are 0.01 s. It is mono: a stereo render runs it once per channel, each
    // channel delayed alike.
    OpenUnit unit(kX42Delay, 44100, 512, {{"delay", 441}, {"report_latency", 1}});
    ASSERT_NE(unit.unit, nullptr);
    EXPECT_NEAR(LatencyOf(unit.unit), 0.01, 1e-12);
    AUChannelInfo channels{};
    uint32_t size = sizeof channels;
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global,
                                   0, &channels, &size),
              noErr);
    EXPECT_EQ(channels.inChannels, 1);
    EXPECT_EQ(channels.outChannels, 1);

    // The plug-in notes a new delay in the run that first sees it and cross-fades to it over the next
    // run (lv2apply, at one frame per run, passes only the first frame undelayed), so two blocks of
    // silence go first.
    unit.Render(Signal(2, std::vector<float>(600, 0.0f)), 300);
    const Signal input = TestSignal(2, 4000, 44100);
    const Signal output = unit.Render(input, 300);
    for (size_t i = 0; i < input[0].size(); ++i)
    {
        ASSERT_EQ(output[0][i], i < 441 ? 0.0f : input[0][i - 441]) << i;
        ASSERT_EQ(output[1][i], i < 441 ? 0.0f : input[1][i - 441]) << i;
    }

    // A new delay: the latency's listener hears of it from the render that ran with it, once.
    int told = 0;
    ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, kAudioUnitProperty_Latency, &NoteLatencyChange, &told),
              noErr);
    unit.Render(input, 300);
    EXPECT_EQ(told, 0);
    const long delay = ParameterBySymbol(unit.component, "delay");
    ASSERT_EQ(
        AudioUnitSetParameter(unit.unit, AudioUnitParameterID(delay), kAudioUnitScope_Global, 0, 882, 0),
        noErr);
    unit.Render(input, 300);
    EXPECT_EQ(told, 1);
    EXPECT_NEAR(LatencyOf(unit.unit), 0.02, 1e-12);
    ASSERT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit.unit, kAudioUnitProperty_Latency,
                                                          &NoteLatencyChange, &told),
              noErr);
    ASSERT_EQ(
        AudioUnitSetParameter(unit.unit, AudioUnitParameterID(delay), kAudioUnitScope_Global, 0, 100, 0),
        noErr);
    unit.Render(input, 300);
    EXPECT_EQ(told, 1);
}

TEST(UnitRender, ResetClearsTheDelayLine)
{
    OpenUnit unit(kX42Delay, 44100, 512, {{"delay", 100}, {"report_latency", 1}});
    ASSERT_NE(unit.unit, nullptr);
    const Signal input = TestSignal(1, 512, 44100);
    unit.Render(input, 512);
    ASSERT_EQ(AudioUnitReset(unit.unit, kAudioUnitScope_Global, 0), noErr);
    const Signal silence(1, std::vector<float>(512, 0.0f));
    const Signal after = unit.Render(silence, 512);
    // Without the reset the first 100 frames would be the end of the last input (this plug-in keeps its
    // delay line when it is only deactivated and activated again).
    for (float sample : after[0])
        ASSERT_EQ(sample, 0.0f);
}

namespace
{

OSStatus FailingInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                      AudioBufferList*)
{
    return -1234;
}

} // namespace

TEST(UnitRender, RefusesARenderItCannotRun)
{
    float left[64], right[64];
    uint8_t listBytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
    list->mNumberBuffers = 2;
    list->mBuffers[0] = {1, sizeof left, left};
    list->mBuffers[1] = {1, sizeof right, right};
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;

    struct Refusal
    {
        const char* what;
        bool initialise;
        bool connect;
        uint32_t bus;
        uint32_t frames;
        OSStatus expected;
    };
    const Refusal kRefusals[] = {
        {"not initialised", false, true, 0, 64, kAudioUnitErr_Uninitialized},
        {"more frames than the maximum", true, true, 0, 65, kAudioUnitErr_TooManyFramesToProcess},
        {"an output bus it does not have", true, true, 1, 64, kAudioUnitErr_InvalidElement},
        {"no render callback for its input", true, false, 0, 64, kAudioUnitErr_NoConnection},
    };
    for (const Refusal& r : kRefusals)
    {
        SCOPED_TRACE(r.what);
        OpenUnit unit(kLspEqualiser, 44100, 64, {}, r.initialise);
        ASSERT_NE(unit.unit, nullptr);
        if (!r.connect)
        {
            AURenderCallbackStruct none{};
            ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_SetRenderCallback,
                                           kAudioUnitScope_Input, 0, &none, sizeof none),
                      noErr);
        }
        EXPECT_EQ(AudioUnitRender(unit.unit, nullptr, &stamp, r.bus, r.frames, list), r.expected);
    }

    // The input's error comes back as the render's.
    OpenUnit unit(kLspEqualiser, 44100, 64);
    AURenderCallbackStruct failing{&FailingInput, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                   &failing, sizeof failing),
              noErr);
    EXPECT_EQ(AudioUnitRender(unit.unit, nullptr, &stamp, 0, 64, list), -1234);

    // The sample rate and the largest block are fixed while initialised.
    Float64 rate = 48000;
    EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate,
                                   sizeof rate),
              kAudioUnitErr_Initialized);
    uint32_t frames = 128;
    EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &frames, sizeof frames),
              kAudioUnitErr_Initialized);
    EXPECT_EQ(AudioUnitUninitialize(unit.unit), noErr);
    EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate,
                                   sizeof rate),
              noErr);
    Float64 readBack = 0;
    uint32_t size = sizeof readBack;
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0,
                                   &readBack, &size),
              noErr);
    EXPECT_EQ(readBack, 48000.0);
}
