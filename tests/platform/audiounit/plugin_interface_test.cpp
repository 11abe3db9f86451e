// A unit's own interface, through the test plug-in's stand-in interface (test_plugin/test_ui.cpp),
// which keeps the port events and idle calls it was given and writes a control or an atom when asked
// to: the unit lists the view of its interface, the interface hears of the host's changes (a parameter
// set, a preset restored) and of the plug-in's outputs (control values, atom messages), and its own
// writes reach the parameter, the plug-in and the rendered audio, without the render allocating or
// locking.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/realtime_probe.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

using namespace unit_rig;

namespace
{

constexpr const char* kUri = "urn:zeph-test:unit";
constexpr uint32_t kGain = 3; // the test plug-in's gain port: out = in x gain
// Its atom input, its output control "speed" (-1 until a time position comes) and its atom output
// "notify" (each atom:Float of the input answered with twice its value).
constexpr uint32_t kAtomIn = 0, kSpeed = 5, kNotify = 7;

// The stand-in's record, read through the functions it exports once suil has loaded it.
struct StandIn
{
    void* module = dlopen(ZEPH_TEST_UNIT_UI, RTLD_NOW | RTLD_NOLOAD);
    int (*events)(uint32_t, float*) =
        module ? reinterpret_cast<int (*)(uint32_t, float*)>(dlsym(module, "zeph_test_ui_events")) : nullptr;
    int (*idles)() = module ? reinterpret_cast<int (*)()>(dlsym(module, "zeph_test_ui_idles")) : nullptr;
    void (*write)(uint32_t, float) =
        module ? reinterpret_cast<void (*)(uint32_t, float)>(dlsym(module, "zeph_test_ui_write")) : nullptr;
    int (*atomEvents)(uint32_t, float*) =
        module ? reinterpret_cast<int (*)(uint32_t, float*)>(dlsym(module, "zeph_test_ui_atom_events"))
               : nullptr;
    void (*writeAtom)(uint32_t, float) =
        module ? reinterpret_cast<void (*)(uint32_t, float)>(dlsym(module, "zeph_test_ui_write_atom"))
               : nullptr;
    ~StandIn()
    {
        if (module)
            dlclose(module);
    }
    bool Loaded() const { return events && idles && write && atomEvents && writeAtom; }
};

class PluginInterfaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("LV2_PATH", ZEPH_TEST_LV2_PATH, 1); }
};

float Gain(AudioUnit unit)
{
    AudioUnitParameterValue value = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &value), noErr);
    return value;
}

// Restores into `unit` the preset of another instance (made at `rate`) whose gain is `gain`: its class
// info read there and set here, as the window's toolbar restores a preset.
void RestorePreset(AudioUnit unit, double rate, float gain)
{
    OpenUnit source(kUri, rate, 512, {{"gain", gain}});
    CFPropertyListRef preset = nullptr;
    uint32_t size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(source.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &preset, &size),
              noErr);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &preset,
                                   sizeof preset),
              noErr);
    CFRelease(preset);
}

} // namespace

TEST_F(PluginInterfaceTest, UnitListsTheViewOfItsOwnInterface)
{
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    uint32_t size = 0;
    Boolean writable = true;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_GetUIComponentList,
                                       kAudioUnitScope_Global, 0, &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(ComponentDescription));
    EXPECT_FALSE(writable);
    ComponentDescription view{};
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global,
                                   0, &view, &size),
              noErr);
    // 'auvw', and not the generic view's 'gnrc': the editor opens the first view of this list.
    EXPECT_EQ(view.componentType, 0x61757677u);
    EXPECT_NE(view.componentSubType, 0x676E7263u);
    const Component found = FindNextComponent(nullptr, &view);
    ASSERT_NE(found, nullptr);
    // The view of the interface needs a window to embed it in.
    ComponentInstance opened = nullptr;
    ASSERT_EQ(OpenAComponent(found, &opened), noErr);
    const Float32Point origin{0, 0}, extent{400, 300};
    ControlRef control = nullptr;
    EXPECT_EQ(AudioUnitCarbonViewCreate(opened, unit.unit, nullptr, nullptr, &origin, &extent, &control),
              paramErr);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(CloseComponent(opened), noErr);
}

TEST_F(PluginInterfaceTest, InterfaceHearsTheHostsChangesAndItsWritesReachTheRender)
{
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    OSStatus err = -1;
    platform::audiounit::PluginInterface* ui =
        platform::audiounit::OpenPluginInterface(unit.unit, 0, nullptr, &err);
    ASSERT_EQ(err, noErr);
    ASSERT_NE(ui, nullptr);
    StandIn standIn;
    ASSERT_TRUE(standIn.Loaded());
    float last = -1;

    // Opening tells it the starting value (the port's default, 1.0).
    EXPECT_EQ(standIn.events(kGain, &last), 1);
    EXPECT_EQ(last, 1.0f);

    // A preset restored in the window's toolbar: the class info set, then every parameter listener
    // told of any parameter, as the editor does.
    ASSERT_NO_FATAL_FAILURE(RestorePreset(unit.unit, 48000, 0.75f));
    const AudioUnitParameter any{unit.unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &any), noErr);
    EXPECT_EQ(standIn.events(kGain, &last), 2);
    EXPECT_EQ(last, 0.75f);

    // A parameter set without telling the listeners reaches the interface at the next idle, which
    // also runs the interface's own idle routine; an unchanged value is not told again.
    const int idlesBefore = standIn.idles();
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, kGain, kAudioUnitScope_Global, 0, 1.5f, 0), noErr);
    platform::audiounit::IdlePluginInterfaces();
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(standIn.events(kGain, &last), 3);
    EXPECT_EQ(last, 1.5f);
    EXPECT_EQ(standIn.idles(), idlesBefore + 2);

    // A control moved in the interface: the parameter takes it (kept within 0 to 2), and the render
    // follows. The ramp i / 1000 times 0.25 is i / 4000.
    struct Write
    {
        float written, kept;
    };
    for (const Write& w : {Write{0.25f, 0.25f}, Write{5.0f, 2.0f}, Write{-1.0f, 0.0f}})
    {
        SCOPED_TRACE(w.written);
        standIn.write(kGain, w.written);
        EXPECT_EQ(Gain(unit.unit), w.kept);
        // The interface is not told back what it wrote.
        platform::audiounit::IdlePluginInterfaces();
        EXPECT_EQ(standIn.events(kGain, &last), 3);
    }
    standIn.write(kGain, 0.25f);
    Signal ramp(1, std::vector<float>(64));
    for (size_t i = 0; i < 64; ++i)
        ramp[0][i] = float(i) / 1000.0f;
    const Signal out = unit.Render(ramp, 64);
    EXPECT_FLOAT_EQ(out[0][40], 40.0f / 4000.0f);
    EXPECT_FLOAT_EQ(out[0][63], 63.0f / 4000.0f);

    platform::audiounit::ClosePluginInterface(ui);
    EXPECT_EQ(standIn.idles(), -1); // the interface was unloaded
}

TEST_F(PluginInterfaceTest, PlugInsOutputsReachTheInterfaceAndItsMessagesThePlugInWithoutTheRenderAllocating)
{
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    platform::audiounit::PluginInterface* ui =
        platform::audiounit::OpenPluginInterface(unit.unit, 0, nullptr, nullptr);
    ASSERT_NE(ui, nullptr);
    StandIn standIn;
    ASSERT_TRUE(standIn.Loaded());
    float last = 1;
    // Opening tells the output control's value so far: 0, the bottom of a range the plug-in leaves open.
    EXPECT_EQ(standIn.events(kSpeed, &last), 1);
    EXPECT_EQ(last, 0.0f);

    // The interface sends 0.25 then 1.5 to the atom input, and 9 to the gain control as an atom (no
    // atom input: left out). Nothing answers before a render.
    standIn.writeAtom(kAtomIn, 0.25f);
    standIn.writeAtom(kAtomIn, 1.5f);
    standIn.writeAtom(kGain, 9.0f);
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(standIn.atomEvents(kNotify, &last), 0);
    EXPECT_EQ(Gain(unit.unit), 1.0f);

    // Two renders on a thread of their own, as the driver's, under the allocation and lock probe.
    const Signal silence(1, std::vector<float>(64));
    float out[64];
    realtime_probe::Counts counts;
    bool rendered = true;
    auto renders = [&]
    {
        unit.feed.input = &silence;
        unit.feed.at = 0;
        uint8_t listBytes[sizeof(AudioBufferList)];
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
        AudioTimeStamp stamp{};
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        realtime_probe::Arm();
        for (int block = 0; block < 2; ++block, stamp.mSampleTime += 64)
        {
            list->mNumberBuffers = 1;
            list->mBuffers[0] = {1, sizeof out, out};
            rendered = rendered && AudioUnitRender(unit.unit, nullptr, &stamp, 0, 64, list) == noErr;
        }
        realtime_probe::Disarm();
        counts = realtime_probe::Read();
    };
    std::thread(renders).join();
    EXPECT_TRUE(rendered);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);

    // The first render took both messages and the plug-in answered each (2 x 0.25, then 2 x 1.5 = 3 last);
    // the second took none. Its speed output says it heard of no time position: -1.
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(standIn.atomEvents(kNotify, &last), 2);
    EXPECT_EQ(last, 3.0f);
    EXPECT_EQ(standIn.events(kSpeed, &last), 2);
    EXPECT_EQ(last, -1.0f);

    // An answer (2 x 1 = 2) left untold when the interface closes is not told to the next one, which
    // hears only of what comes after it opened.
    standIn.writeAtom(kAtomIn, 1.0f);
    std::thread(renders).join();
    platform::audiounit::ClosePluginInterface(ui);
    ui = platform::audiounit::OpenPluginInterface(unit.unit, 0, nullptr, nullptr);
    ASSERT_NE(ui, nullptr);
    StandIn reopened;
    ASSERT_TRUE(reopened.Loaded());
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(reopened.atomEvents(kNotify, &last), 0);
    reopened.writeAtom(kAtomIn, 2.0f);
    std::thread(renders).join();
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(reopened.atomEvents(kNotify, &last), 1);
    EXPECT_EQ(last, 4.0f);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    platform::audiounit::ClosePluginInterface(ui);
}

TEST_F(PluginInterfaceTest, InterfaceOutlivingItsUnitIsUnloadedWithIt)
{
    auto unit = std::make_unique<OpenUnit>(kUri, 48000, 512);
    ASSERT_NE(unit->unit, nullptr);
    platform::audiounit::PluginInterface* ui =
        platform::audiounit::OpenPluginInterface(unit->unit, 0, nullptr, nullptr);
    ASSERT_NE(ui, nullptr);
    StandIn standIn;
    ASSERT_TRUE(standIn.Loaded());
    unit.reset();
    EXPECT_EQ(standIn.idles(), -1);
    platform::audiounit::IdlePluginInterfaces(); // reads nothing of the closed unit
    platform::audiounit::ClosePluginInterface(ui);
}

namespace
{

// The stand-in's settings and records beyond StandIn's: its greeting (set before an interface opens, so
// the module is held loaded for it), and the atom:Chunk events it was given.
struct StandInModule
{
    void* module = dlopen(ZEPH_TEST_UNIT_UI, RTLD_NOW);
    void (*greet)(uint32_t, float) =
        module ? reinterpret_cast<void (*)(uint32_t, float)>(dlsym(module, "zeph_test_ui_greet")) : nullptr;
    int (*chunks)(uint32_t, uint32_t*, int*) =
        module ? reinterpret_cast<int (*)(uint32_t, uint32_t*, int*)>(dlsym(module, "zeph_test_ui_chunks"))
               : nullptr;
    void (*writeInt)(uint32_t, int32_t) =
        module ? reinterpret_cast<void (*)(uint32_t, int32_t)>(dlsym(module, "zeph_test_ui_write_int"))
               : nullptr;
    ~StandInModule()
    {
        if (greet)
            greet(~0u, 0);
        if (module)
            dlclose(module);
    }
    bool Loaded() const { return greet && chunks && writeInt; }
};

// Renders two blocks of 64 frames of input (one or two channels of 64 frames, silence when not
// given) on a thread of its own, as the driver's, under the allocation and lock probe.
realtime_probe::Counts RenderUnderProbe(OpenUnit& unit, uint32_t channels, const Signal& given = {})
{
    const Signal input = given.empty() ? Signal(channels, std::vector<float>(64)) : given;
    std::vector<float> out(64 * channels);
    realtime_probe::Counts counts;
    std::thread(
        [&]
        {
            unit.feed.input = &input;
            unit.feed.at = 0;
            uint8_t listBytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
            auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
            AudioTimeStamp stamp{};
            stamp.mFlags = kAudioTimeStampSampleTimeValid;
            realtime_probe::Arm();
            for (int block = 0; block < 2; ++block, stamp.mSampleTime += 64)
            {
                list->mNumberBuffers = channels;
                for (uint32_t c = 0; c < channels; ++c)
                    list->mBuffers[c] = {1, 64 * sizeof(float), out.data() + 64 * c};
                EXPECT_EQ(AudioUnitRender(unit.unit, nullptr, &stamp, 0, 64, list), noErr);
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        })
        .join();
    return counts;
}

} // namespace

// An interface greets the plug-in as it opens (asks for its state; here an atom:Float of 0.5, which the
// plug-in answers with 2 x 0.5 = 1). The unit makes a new instance of the plug-in at a reset (as every
// playback's preparation does) and at a new sample rate: each new instance hears the greeting again
// and answers it, where it used to know nothing of the interface and stayed silent. A preset loaded
// keeps the instance, which goes on answering.
TEST_F(PluginInterfaceTest, NewInstanceOfThePlugInHearsTheInterfacesGreetingAgain)
{
    StandInModule module;
    ASSERT_TRUE(module.Loaded());
    module.greet(kAtomIn, 0.5f);
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    platform::audiounit::PluginInterface* ui =
        platform::audiounit::OpenPluginInterface(unit.unit, 0, nullptr, nullptr);
    ASSERT_NE(ui, nullptr);
    StandIn standIn;
    ASSERT_TRUE(standIn.Loaded());
    float last = -1;
    // A reset before any render: the greeting is still queued, and the new instance hears it once.
    ASSERT_EQ(AudioUnitReset(unit.unit, kAudioUnitScope_Global, 0), noErr);
    RenderUnderProbe(unit, 1);
    platform::audiounit::IdlePluginInterfaces();
    ASSERT_EQ(standIn.atomEvents(kNotify, &last), 1);
    EXPECT_EQ(last, 1.0f);

    struct Step
    {
        const char* name;
        void (*apply)(AudioUnit);
    };
    const Step steps[] = {
        {"reset", [](AudioUnit u) { ASSERT_EQ(AudioUnitReset(u, kAudioUnitScope_Global, 0), noErr); }},
        {"new sample rate",
         [](AudioUnit u)
         {
             ASSERT_EQ(AudioUnitUninitialize(u), noErr);
             const Float64 rate = 44100;
             ASSERT_EQ(AudioUnitSetProperty(u, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0,
                                            &rate, sizeof rate),
                       noErr);
             ASSERT_EQ(AudioUnitInitialize(u), noErr);
         }},
    };
    int answers = 1;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.apply(unit.unit);
        const realtime_probe::Counts counts = RenderUnderProbe(unit, 1);
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.locks, 0);
        platform::audiounit::IdlePluginInterfaces();
        EXPECT_EQ(standIn.atomEvents(kNotify, &last), ++answers);
        EXPECT_EQ(last, 1.0f);
        // Only once: the next render has nothing more to answer.
        RenderUnderProbe(unit, 1);
        platform::audiounit::IdlePluginInterfaces();
        EXPECT_EQ(standIn.atomEvents(kNotify, &last), answers);
    }

    // A preset loaded from the toolbar (as in InterfaceHearsTheHostsChanges...): the instance stays and
    // answers the interface's next message (2 x 2 = 4).
    ASSERT_NO_FATAL_FAILURE(RestorePreset(unit.unit, 44100, 0.5f));
    standIn.writeAtom(kAtomIn, 2.0f);
    RenderUnderProbe(unit, 1);
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(standIn.atomEvents(kNotify, &last), answers + 1);
    EXPECT_EQ(last, 4.0f);
    platform::audiounit::ClosePluginInterface(ui);
}

// The test plug-in has one audio input and one output: a stereo render runs it as two instances, one
// per channel, each given the interface's messages. The interface is the first channel's: it hears both
// instances' answers, where the second's used to be dropped, the second's first so that the last it
// keeps is the first channel's. A large answer (an atom:Chunk of
// 300000 bytes, more than the 262144 bytes the ring to the interface used to hold, within the notify
// port's 400000) reaches it whole, from each instance, without the render allocating or locking.
TEST_F(PluginInterfaceTest, SecondChannelsAndLargeMessagesReachTheInterface)
{
    StandInModule module;
    ASSERT_TRUE(module.Loaded());
    OpenUnit unit(kUri, 48000, 512);
    ASSERT_NE(unit.unit, nullptr);
    platform::audiounit::PluginInterface* ui =
        platform::audiounit::OpenPluginInterface(unit.unit, 0, nullptr, nullptr);
    ASSERT_NE(ui, nullptr);
    StandIn standIn;
    ASSERT_TRUE(standIn.Loaded());

    // The left channel holds 0.25, the right 0.5: the answers to 1.5 are 2 x 1.5 + 0.5 = 3.5 from the
    // second instance, then 2 x 1.5 + 0.25 = 3.25 from the first.
    standIn.writeAtom(kAtomIn, 1.5f);
    module.writeInt(kAtomIn, 300000);
    const Signal pair{std::vector<float>(64, 0.25f), std::vector<float>(64, 0.5f)};
    const realtime_probe::Counts counts = RenderUnderProbe(unit, 2, pair);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    platform::audiounit::IdlePluginInterfaces();
    float last = -1;
    EXPECT_EQ(standIn.atomEvents(kNotify, &last), 2);
    EXPECT_EQ(last, 3.25f);
    uint32_t size = 0;
    int damaged = -1;
    EXPECT_EQ(module.chunks(kNotify, &size, &damaged), 2);
    EXPECT_EQ(size, 300000u);
    EXPECT_EQ(damaged, 0);

    // A mono render runs the first instance only: one answer.
    standIn.writeAtom(kAtomIn, 0.25f);
    RenderUnderProbe(unit, 1);
    platform::audiounit::IdlePluginInterfaces();
    EXPECT_EQ(standIn.atomEvents(kNotify, &last), 3);
    EXPECT_EQ(last, 0.5f);
    platform::audiounit::ClosePluginInterface(ui);
}
