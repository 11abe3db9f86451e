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
    {
        OpenUnit source(kUri, 48000, 512, {{"gain", 0.75f}});
        CFPropertyListRef preset = nullptr;
        uint32_t size = sizeof preset;
        ASSERT_EQ(AudioUnitGetProperty(source.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                       &preset, &size),
                  noErr);
        ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                       &preset, sizeof preset),
                  noErr);
        CFRelease(preset);
    }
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
