// The Audio Unit host: the units' list and slot menus by maker, a unit opened into a slot only with
// the audio driver as output, its latency, bypass and reset, the plug-in lock around every change of
// a slot (and the audio side skipping the chain while the main thread holds it), presets, and a
// selection played through the driver's dummy clock with an LSP equaliser and an x42 effect in two
// slots against what lv2apply renders from the same plug-ins, settings and input.
// The test unit "Zeph Test: Tail" (tests/editor/plugins/lv2) delays both channels by its Delay
// control (441 frames at first), times its Gain, and reports the delay as its latency.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_devices.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/rur_vstbounce.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstscan.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/CarbonEvents.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/driver_playout.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/play_queue_access.h"
#include "tests/support/realtime_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>

using namespace driver_test;

namespace
{
namespace fs = std::filesystem;

// The test unit's bundle first, a damaged bundle, then the system's plug-ins; set before the
// platform's first scan.
const bool sPluginPath = []
{
    setenv("LV2_PATH", (std::string(ZEPH_TEST_LV2) + ":" + ZEPH_TEST_LV2_DAMAGED + ":/usr/lib/lv2").c_str(),
           1);
    return true;
}();

constexpr int32_t kFrames = 256;
constexpr const char* kTail = "Zeph Test: Tail";

std::string Text(ConstStr255Param p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::vector<std::string> Items(MenuRef menu)
{
    std::vector<std::string> items;
    for (uint16_t k = 1; menu && k <= CountMenuItems(menu); ++k)
    {
        Str255 t;
        GetMenuItemText(menu, k, t);
        items.push_back(Text(t));
    }
    return items;
}

std::vector<std::string> AlertTitles()
{
    std::vector<std::string> titles;
    for (const auto& a : platform::alert::RecordedAlerts())
        titles.push_back(a.title);
    return titles;
}

bool Alerted(const std::string& text)
{
    for (const std::string& t : AlertTitles())
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

// The chain's 16-bit write of a clipped result x: x times 32767 rounded to the nearest word, halves
// away from zero (its read of a word s is s / 32767 in single precision).
int16_t Word16(float x)
{
    return int16_t(std::clamp(std::lround(double(x) * 32767.0), -32768L, 32767L));
}

// The driver as output (the dummy clock, 256-frame buffers), the plug-in lock, the chain's buffers and
// the five Audio Unit menus with their fixed items.
class AUHost : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(ZS_Init(1));
        ASSERT_TRUE(RUR_InitVSTPlugs());
        MakeTable();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        ThePreferences().gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        TamsinDummySetup setup;
        setup.preferredSize = kFrames;
        setup.rate = 44100.0;
        Dummy().configure(&setup);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
        for (int16_t s = 0; s < kVSTSlots; ++s)
        {
            mMenus[s] =
                NewMenu(MenuID(kAUSlotMenuFirstID + s), reinterpret_cast<const uint8_t*>("\x0a"
                                                                                         "Audio Unit"));
            InsertMenu(mMenus[s], hierMenu);
        }
        APM_ScanForAUInto(mMenus, kVSTSlots); // a bare menu gets the fixed items
        platform::alert::ClearRecordedAlerts();
    }

    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_WaitRefillIdle();
        for (int16_t s = 0; s < kVSTSlots; ++s)
            APM_DeinstantiateAU(s, true);
        for (int16_t s = 0; s < kVSTSlots; ++s)
        {
            DeleteMenu(MenuID(kAUSlotMenuFirstID + s));
            DisposeMenu(mMenus[s]);
        }
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        ZS_Kill();
        EditorTest::TearDown();
    }

    static int16_t IndexOf(const std::string& name)
    {
        for (int32_t i = 0; i < gNumAU; ++i)
            if (Text(gAU[size_t(i)].name) == name)
                return int16_t(i);
        return -1;
    }

    // The ID of the unit's parameter named name, or -1.
    static int64_t ParameterNamed(AudioUnit unit, const std::string& name)
    {
        uint32_t size = 0;
        Boolean writable = false;
        if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                     &writable) != noErr)
            return -1;
        std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
        AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                             &size);
        for (AudioUnitParameterID id : ids)
        {
            AudioUnitParameterInfo info{};
            uint32_t infoSize = sizeof info;
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                                     &info, &infoSize) != noErr)
                continue;
            char full[256] = {};
            if (info.cfNameString)
            {
                CFStringGetCString(info.cfNameString, full, sizeof full, kCFStringEncodingUTF8);
                CFRelease(info.cfNameString);
            }
            if (info.unitName)
                CFRelease(info.unitName);
            if (name == full || name == info.name)
                return id;
        }
        return -1;
    }

    static void Set(int16_t slot, const std::string& name, float value)
    {
        const int64_t id = ParameterNamed(gAUWin[slot].unit, name);
        ASSERT_GE(id, 0) << name;
        ASSERT_EQ(AudioUnitSetParameter(gAUWin[slot].unit, AudioUnitParameterID(id), kAudioUnitScope_Global,
                                        0, value, 0),
                  noErr);
    }

    // One stereo 16-bit block through the chain, in place, as an audio-side caller runs it.
    static std::vector<int16_t> Chain(std::vector<int16_t> block)
    {
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, int32_t(block.size() / 2), 16,
                                nullptr, 0, 0);
        return block;
    }

    static std::vector<int16_t> Sine(int32_t frames, int32_t from = 0)
    {
        std::vector<int16_t> b(size_t(2 * frames));
        for (int32_t k = 0; k < frames; ++k)
            b[size_t(2 * k)] = b[size_t(2 * k + 1)] =
                int16_t(std::lround(12000.0 * std::sin(2 * M_PI * 441.0 * (from + k) / 44100.0)));
        return b;
    }

    MenuRef mMenus[kVSTSlots] = {};
};

} // namespace

// The list sorted by name with only the first letter folded, the makers likewise, each maker an item
// with a submenu of its units' models, and an unnamed unit listed as "Unknown: Unknown". By hand: the
// empty name sorts first; "Acme: A0" and "Acme: A1" come before "acme: a2" ('A' 0x41 < 'a' 0x61 at the
// second compared character... the first being folded, 'c' = 'c', then ' ', ':' equal, then 'A' < 'a');
// "NoColon" has no maker (the empty maker, sorted first) and is all model.
TEST_F(AUHost, UnitsAndMakersSortWithTheFirstLetterFoldedAndTheUnnamedUnitIsUnknown)
{
    gAU.clear();
    for (const char* name : {"zeta: Z1", "acme: a2", "Acme: A1", "", "NoColon", "Acme: A0"})
    {
        AUComponentRecord r;
        r.name[0] = uint8_t(std::strlen(name));
        std::memcpy(r.name + 1, name, r.name[0]);
        gAU.push_back(r);
    }
    gNumAU = int32_t(gAU.size());
    APM_AlphabetizeAUList();
    MenuRef menus[2] = {NewMenu(MenuID(9901), reinterpret_cast<const uint8_t*>("\x01X")),
                        NewMenu(MenuID(9902), reinterpret_cast<const uint8_t*>("\x01Y"))};
    APM_BuildAUMenus(menus, 2);
    std::vector<std::string> names;
    for (const AUComponentRecord& r : gAU)
        names.push_back(Text(r.name));
    EXPECT_EQ(names, (std::vector<std::string>{"Unknown: Unknown", "Acme: A0", "Acme: A1", "acme: a2",
                                               "NoColon", "zeta: Z1"}));
    std::vector<std::string> makers;
    for (const AUManufName& m : AUManufList)
        makers.push_back(m.name);
    EXPECT_EQ(makers, (std::vector<std::string>{"", "Acme", "acme", "Unknown", "zeta"}));
    // Each maker in each slot menu, its submenu holding its models with the slot's command IDs.
    const struct
    {
        const char* maker;
        std::vector<std::string> models;
        std::vector<uint32_t> units;
    } kMakers[] = {{"", {"NoColon"}, {4}},
                   {"Acme", {"A0", "A1"}, {1, 2}},
                   {"acme", {"a2"}, {3}},
                   {"Unknown", {"Unknown"}, {0}},
                   {"zeta", {"Z1"}, {5}}};
    for (int16_t slot = 0; slot < 2; ++slot)
    {
        ASSERT_EQ(CountMenuItems(menus[slot]), 5);
        for (uint16_t m = 0; m < 5; ++m)
        {
            EXPECT_EQ(Items(menus[slot])[m], kMakers[m].maker);
            MenuID sub = 0;
            ASSERT_EQ(GetMenuItemHierarchicalID(menus[slot], MenuItemIndex(m + 1), &sub), noErr);
            EXPECT_GE(sub, kAUSubMenuFirstID);
            MenuRef submenu = GetMenuHandle(sub);
            EXPECT_EQ(Items(submenu), kMakers[m].models) << kMakers[m].maker;
            for (size_t u = 0; u < kMakers[m].units.size(); ++u)
            {
                MenuCommand command = 0;
                ASSERT_EQ(GetMenuItemCommandID(submenu, MenuItemIndex(u + 1), &command), noErr);
                EXPECT_EQ(command, (uint32_t(slot) << 16) | (0x4000 + kMakers[m].units[u]));
            }
        }
    }
    DisposeMenu(menus[0]);
    DisposeMenu(menus[1]);
    APM_ScanForAUInto(mMenus, kVSTSlots); // the real list again for the fixture's tear-down
}

// The scan lists the installed units (the test unit under its maker), and choosing a unit's item
// in a maker submenu fills that slot and moves the slot's check mark; "None" empties it.
TEST_F(AUHost, TheSlotMenusListTheInstalledUnitsByMakerAndAChoiceFillsItsSlot)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0) << gNumAU << " units";
    EXPECT_EQ(Items(mMenus[2])[size_t(0)], "None");
    EXPECT_EQ(Items(mMenus[2])[size_t(2)], "Bypass");
    const std::vector<std::string> items = Items(mMenus[2]);
    const auto maker = std::find(items.begin(), items.end(), "Zeph Test");
    ASSERT_NE(maker, items.end());
    const MenuItemIndex makerItem = MenuItemIndex(maker - items.begin() + 1);
    MenuID sub = 0;
    ASSERT_EQ(GetMenuItemHierarchicalID(mMenus[2], makerItem, &sub), noErr);
    EXPECT_TRUE(APM_IsAUMenu(sub));
    ASSERT_EQ(Items(GetMenuHandle(sub)), (std::vector<std::string>{"Tail", "Velocity"}));
    APM_DoAUMenu(sub, 1);
    EXPECT_EQ(gAUWin[2].active.load(), 1);
    EXPECT_EQ(gAUWin[2].unitIndex, tail);
    CharParameter mark = 0;
    GetItemMark(GetMenuHandle(sub), 1, &mark);
    EXPECT_NE(mark, 0);
    EXPECT_EQ(gInsertsActive.load(), 1);
    APM_DoAUMenu(int16_t(kAUSlotMenuFirstID + 2), kAUItemNone);
    EXPECT_EQ(gAUWin[2].active.load(), 0);
    GetItemMark(GetMenuHandle(sub), 1, &mark);
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(gInsertsActive.load(), 0);
}

TEST_F(AUHost, UnitsAreOfferedOnlyWithTheAudioDriverAsOutput)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    gSoundOutputDevice = kDefaultSoundOutput;
    EXPECT_EQ(APM_InstantiateAU(0, tail), 0);
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Audio Unit Plug-Ins are only available when used with "
                                                      "CoreAudio."});
    EXPECT_EQ(gAUWin[0].active.load(), 0);
    gSoundOutputDevice = kOutputDeviceDriver;
    EXPECT_EQ(APM_InstantiateAU(0, tail), 1);
    EXPECT_EQ(gAUWin[0].active.load(), 1);
}

// The start-up scan names the bundles the platform could not read in one message, the damaged test
// bundle among them, and lists the readable units all the same.
TEST_F(AUHost, TheStartUpScanNamesADamagedBundleInOneMessage)
{
    APM_ScanForAU();
    // The message waits for the main loop to find the person at rest.
    EXPECT_TRUE(AlertTitles().empty());
    EXPECT_TRUE(RUR_PlugInReportWaiting());
    RUR_ShowPlugInReports();
    const std::vector<std::string> titles = AlertTitles();
    ASSERT_EQ(titles.size(), 1u) << ::testing::PrintToString(titles);
    EXPECT_NE(titles[0].find("These Audio Unit plug-ins could not be read and are not offered:"),
              std::string::npos);
    EXPECT_NE(titles[0].find("zeph-test-damaged.lv2"), std::string::npos) << titles[0];
    EXPECT_GE(IndexOf(kTail), 0);
    APM_ScanForAUInto(mMenus, kVSTSlots);
}

// The host callbacks with nothing playing and no document: 4/4 at 120 beats a minute and 44100 Hz,
// so 22050 frames a beat; at frame 33075 the beat is 1.5 (by hand). Null out-arguments are skipped.
TEST_F(AUHost, TheHostCallbacksTellTempoBeatAndTransportFromThePlayPosition)
{
    ThePlayback().queue.gPosition = 33075;
    Float64 beat = 0, tempo = 0;
    EXPECT_EQ(APM_HCB_GetBeatAndTempo(nullptr, &beat, &tempo), noErr);
    EXPECT_EQ(beat, 1.5);
    EXPECT_EQ(tempo, 120.0);
    uint32_t toNext = 0, denominator = 0;
    Float32 numerator = 0;
    Float64 downbeat = 0;
    EXPECT_EQ(APM_HCB_GetMusicalTimeLocation(nullptr, &toNext, &numerator, &denominator, &downbeat), noErr);
    EXPECT_EQ(toNext, 22050u);
    EXPECT_EQ(numerator, 4.0f);
    EXPECT_EQ(denominator, 4u);
    EXPECT_EQ(downbeat, 1.5);
    Boolean playing = 1, changed = 1, cycling = 1;
    Float64 sample = 0, cycleStart = -1, cycleEnd = -1;
    EXPECT_EQ(
        APM_HCB_GetTransportState(nullptr, &playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd),
        noErr);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(sample, 33075.0);
    EXPECT_EQ(cycling, 0);
    EXPECT_EQ(cycleStart, 0.0);
    EXPECT_EQ(cycleEnd, 0.0);
    EXPECT_EQ(APM_HCB_GetBeatAndTempo(nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(APM_HCB_GetMusicalTimeLocation(nullptr, nullptr, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(APM_HCB_GetTransportState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              noErr);
    ThePlayback().queue.gPosition = 0;
}

// The unit's window: the generic view's control holds one 16-pixel row per parameter (the test unit
// has two: 400 x 32), the window is the view's size and 28 pixels more for the toolbar, titled with
// the unit's name. Its close box closes the window and the view but keeps the unit in the chain;
// choosing the same unit again only builds the window anew.
TEST_F(AUHost, TheWindowShowsARowPerParameterAndClosingItKeepsTheUnitRunning)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    AUInsertSlot& s = gAUWin[0];
    ASSERT_NE(s.window, nullptr);
    ASSERT_NE(s.viewControl, nullptr);
    EXPECT_EQ(s.shown, 1);
    EXPECT_NE(s.toolbar, nullptr);
    Rect view{}, port{};
    GetControlBounds(s.viewControl, &view);
    EXPECT_EQ(view.right - view.left, 400);
    EXPECT_EQ(view.bottom - view.top, 32);
    GetWindowPortBounds(s.window, &port);
    EXPECT_EQ(port.right - port.left, 400);
    EXPECT_EQ(port.bottom - port.top, 60);
    Str255 title{};
    GetWTitle(s.window, title);
    EXPECT_EQ(Text(title), kTail);
    EXPECT_EQ(APM_SlotOfAUWindow(s.window), 0);

    EventRef close = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close),
              noErr);
    WindowRef window = s.window;
    SetEventParameter(close, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
    EXPECT_EQ(SendEventToEventTarget(close, GetWindowEventTarget(window)), noErr);
    ReleaseEvent(close);
    EXPECT_EQ(s.window, nullptr);
    EXPECT_EQ(s.view, nullptr);
    EXPECT_EQ(s.shown, 0);
    EXPECT_EQ(s.active.load(), 1);
    Set(0, "Delay", 0.0f);
    Set(0, "Gain", 0.5f);
    const std::vector<int16_t> half = Chain(std::vector<int16_t>(size_t(2 * kFrames), 16000));
    EXPECT_EQ(half[100], 8000); // 16000 / 32767 x 0.5, back as x x 32767 rounded

    EXPECT_EQ(APM_InstantiateAU(0, tail), 1);
    EXPECT_NE(s.window, nullptr);
    EXPECT_EQ(s.shown, 1);
    AudioUnitParameterValue gain = 0;
    AudioUnitGetParameter(s.unit, AudioUnitParameterID(ParameterNamed(s.unit, "Gain")),
                          kAudioUnitScope_Global, 0, &gain);
    EXPECT_EQ(gain, 0.5f); // the same unit, not a new one
}

// MIDI for the units: an instrument unit is listed as receiving MIDI, and a note sent as the MIDI
// keyboard and input send it reaches the unit with the chain's next block. The test unit "Velocity"
// plays its input times the last note-on's velocity over 127: 16000 at velocity 64 comes out as
// 16000 / 32767 x 64 / 127 x 32767 = 8062.99, rounded 8063 (by hand).
TEST_F(AUHost, ANoteSentToTheInsertsReachesAUnitThatReceivesMIDIWithTheNextBlock)
{
    const int16_t velocity = IndexOf("Zeph Test: Velocity"), tail = IndexOf(kTail);
    ASSERT_GE(velocity, 0);
    EXPECT_EQ(gAU[size_t(velocity)].receivesMIDI, 1);
    EXPECT_EQ(gAU[size_t(tail)].receivesMIDI, 0);
    ASSERT_EQ(APM_InstantiateAU(2, velocity), 1);
    const std::vector<int16_t> level(size_t(2 * kFrames), 16000);
    EXPECT_EQ(Chain(level)[10], 16000);
    RUR_SendVSTMIDI(0x90, 60, 64, 3);
    const int16_t want = Word16(16000.0f / 32767.0f * (64.0f / 127.0f));
    EXPECT_EQ(want, 8063);
    const std::vector<int16_t> played = Chain(level);
    EXPECT_EQ(played[10], want);
    EXPECT_EQ(played[11], want);
}

// 0.01 s at 44100 Hz is 441 frames. The latency is read from the unit at every ask: a unit whose
// latency changes after it was opened reports the new one, and the inserts' sum follows.
TEST_F(AUHost, TheLatencyIsReadFromTheUnitAtEveryAskNotTrustedFromItsOpening)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(1, tail), 1);
    Chain(Sine(kFrames)); // the unit reports its latency once it has run
    EXPECT_EQ(APM_ReportAULatency(1), 441);
    EXPECT_EQ(RUR_CalculatePluginLatency(), 441);
    Set(1, "Delay", 882.0f);
    Chain(Sine(kFrames));
    EXPECT_EQ(APM_ReportAULatency(1), 882);
    EXPECT_EQ(RUR_CalculatePluginLatency(), 882);
    EXPECT_EQ(APM_ReportAULatency(0), 0); // an empty slot
    // Bypassed, the unit delays nothing that passes its slot: the inserts' sum leaves it out.
    gAUWin[1].bypass.store(1);
    EXPECT_EQ(RUR_CalculatePluginLatency(), 0);
    gAUWin[1].bypass.store(0);
    EXPECT_EQ(RUR_CalculatePluginLatency(), 882);
}

// A block longer than the driver's buffer (a bounce's, the Sound Manager's) is rendered whole, in
// pieces of the length the unit was told: every frame of 1,024 at 16000 comes out at half.
TEST_F(AUHost, ABlockLongerThanTheDriversBufferIsRenderedWhole)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    EXPECT_EQ(gAUWin[0].maxFrames, kFrames);
    Set(0, "Delay", 0.0f);
    Set(0, "Gain", 0.5f);
    const std::vector<int16_t> out = Chain(std::vector<int16_t>(size_t(2 * 4 * kFrames), 16000));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 8000) << "frame " << i / 2;
}

// Bounce Plug-Ins through a unit, compensating the inserts' latency (the unit's 441 frames): the
// selection holds its own samples at half (the unit's Gain 0.5) in place, each through the chain's
// conversions (s / 32767, times 0.5, truncate(x x 32767)); the rest stays; one undo gives it back.
TEST_F(AUHost, BouncePlugInsRendersTheSelectionThroughAUnitCompensatingItsLatency)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    Set(0, "Gain", 0.5f);
    const int32_t latency = RUR_CalculatePluginLatency();
    EXPECT_EQ(latency, 441);
    const Envelope wet = ThePreferences().VSTEnvelope;
    NewEnvelope(&ThePreferences().VSTEnvelope);
    NewSegment(&ThePreferences().VSTEnvelope, 0.0f, 1.0f);
    NewSegment(&ThePreferences().VSTEnvelope, 1.0f, 1.0f);
    constexpr int32_t kLength = 6000, kStart = 1000, kEnd = 5000;
    RURWin* w = MakeDocument(MakeSignal(16, 2, kLength));
    w->selChannel = 2; // both channels
    currRURWin = int16_t(w - gafmWin);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
    w->selStart = kStart;
    w->selEnd = kEnd;
    const std::vector<int32_t> before = Samples(w, 0, kLength);
    ASSERT_EQ(RUR_VSTBounce(latency), 1);
    const std::vector<int32_t> after = Samples(w, 0, kLength);
    size_t wrong = 0;
    for (size_t i = 0; i < after.size() && wrong < 5; ++i)
    {
        const int32_t frame = int32_t(i / 2);
        const int32_t want =
            frame >= kStart && frame < kEnd ? Word16(float(int16_t(before[i])) / 32767.0f * 0.5f) : before[i];
        if (after[i] != want)
        {
            ADD_FAILURE() << "frame " << frame << " side " << i % 2 << ": " << after[i] << " != " << want;
            ++wrong;
        }
    }
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(Samples(w, 0, kLength), before);
    ThePreferences().VSTEnvelope = wet;
}

// Bypassed, the slot passes the input as the chain does with no insert; switched back on, the unit is
// reset, so what it held from before the bypass (the delay line's tail) is gone.
TEST_F(AUHost, BypassPassesTheInputUnchangedAndSwitchingItOffResetsTheUnit)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    const std::vector<int16_t> sine = Sine(kFrames);
    const std::vector<int16_t> delayed = Chain(sine);
    // The unit at work: the first 441 frames are its silent delay line.
    EXPECT_EQ(delayed[0], 0);
    EXPECT_EQ(delayed[2 * 200], 0);

    ASSERT_EQ(APM_BypassAU(0), 1);
    EXPECT_EQ(gAUWin[0].bypass.load(), 1);
    const std::vector<int16_t> passed = Chain(sine);
    for (size_t i = 0; i < sine.size(); ++i)
        ASSERT_EQ(passed[i], sine[i]) << i;

    ASSERT_EQ(APM_BypassAU(0), 1);
    EXPECT_EQ(gAUWin[0].bypass.load(), 0);
    // Without the reset the delay line would still hold the sine of the first block.
    const std::vector<int16_t> after = Chain(std::vector<int16_t>(size_t(2 * kFrames), 0));
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));

    // The control case: the same without bypassing, the tail comes out.
    Chain(sine);
    Chain(sine);
    const std::vector<int16_t> tailOut = Chain(std::vector<int16_t>(size_t(2 * kFrames), 0));
    EXPECT_TRUE(std::any_of(tailOut.begin(), tailOut.end(), [](int16_t v) { return v != 0; }));
}

// Every change of a slot from the main thread waits at most a second for the plug-in lock and, when
// it cannot have it, says "Processor overload." and changes nothing: bypass (whose reset would
// otherwise touch the unit while the chain renders it), removal, insertion and a preset's restore.
TEST_F(AUHost, ChangesOfASlotWaitForThePluginLockAndGiveUpWithProcessorOverload)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    Chain(Sine(kFrames));
    Chain(Sine(kFrames, kFrames));
    const FSSpec preset = Spec("tail.aupreset");
    ASSERT_EQ(APM_SaveAUPresetTo(0, preset), noErr);
    Set(0, "Gain", 0.25f);
    ASSERT_EQ(APM_BypassAU(0), 1); // bypassed: the next bypass would switch it on and reset it

    const struct
    {
        const char* what;
        std::function<bool()> call; // true when the call said it did its work
    } kCases[] = {
        {"bypass", [] { return APM_BypassAU(0) == 1; }},
        {"removal", [] { return APM_DeinstantiateAU(0, true) == 1; }},
        {"insertion into another slot", [&] { return APM_InstantiateAU(3, tail) == 1; }},
        {"preset", [&] { return APM_RestoreAUPresetFrom(0, preset) == noErr; }},
    };
    ASSERT_EQ(ZS_Acquire(0), 0); // as the audio side holds it through a pass of the chain
    for (const auto& c : kCases)
    {
        platform::alert::ClearRecordedAlerts();
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Processor overload."}) << c.what;
        EXPECT_EQ(gAUWin[0].active.load(), 1) << c.what;
        EXPECT_EQ(gAUWin[0].bypass.load(), 1) << c.what;
        EXPECT_EQ(gAUWin[3].active.load(), 0) << c.what;
        AudioUnitParameterValue gain = 0;
        AudioUnitGetParameter(gAUWin[0].unit, AudioUnitParameterID(ParameterNamed(gAUWin[0].unit, "Gain")),
                              kAudioUnitScope_Global, 0, &gain);
        EXPECT_EQ(gain, 0.25f) << c.what;
    }
    ZS_Release(0);
    // With the lock free the same calls work again.
    ASSERT_EQ(APM_BypassAU(0), 1);
    EXPECT_EQ(gAUWin[0].bypass.load(), 0);
    EXPECT_EQ(APM_RestoreAUPresetFrom(0, preset), noErr);
}

// The driver's output routine never waits for the plug-in lock: while the main thread holds it the
// block plays without the inserts, and with it free the inserts run.
TEST_F(AUHost, TheDriverOutputSkipsTheInsertsWhileTheMainThreadHoldsThePluginLock)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    Set(0, "Delay", 0.0f);
    Set(0, "Gain", 0.5f);
    ThePlayback().driverOutput.gASIOStereo = 1;
    ThePlayback().driverOutput.gASIOLeftOnly = 0;
    ThePlayback().driverOutput.gASIORightOnly = 0;
    ThePlayback().driverOutput.gASIOPlayBPS = 4;
    RUR_ASIOClearConversion();
    RUR_ASIOSelectFormat(kASIOInt32);
    auto pass = []
    {
        std::vector<int32_t> block(2 * kFrames, 1 << 29); // a quarter of full scale
        std::thread audio([&] { CopyOutputData(0, reinterpret_cast<Ptr>(block.data()), 0, 0, 0, 0); });
        audio.join();
        return static_cast<const int32_t*>(gASIODrivers[kTamsin].bufferInfos[0].buffers[0])[kFrames / 2];
    };
    ASSERT_EQ(ZS_Acquire(0), 0);
    const int32_t held = pass();
    ZS_Release(0);
    const int32_t free = pass();
    EXPECT_EQ(held, 1 << 29);                       // unprocessed
    EXPECT_EQ(free, int32_t(0.125 * 2147483647.0)); // a quarter times the unit's 0.5
}

// A preset holds the unit's state: saved, every control changed, and restored, every control has
// its saved value again, and the generic view's listeners hear of it.
TEST_F(AUHost, ASavedPresetRestoresEveryControl)
{
    const int16_t tail = IndexOf(kTail);
    ASSERT_GE(tail, 0);
    ASSERT_EQ(APM_InstantiateAU(0, tail), 1);
    Set(0, "Gain", 1.5f);
    Set(0, "Delay", 100.0f);
    const FSSpec preset = Spec("saved.aupreset");
    ASSERT_EQ(APM_SaveAUPresetTo(0, preset), noErr);
    Set(0, "Gain", 0.1f);
    Set(0, "Delay", 3000.0f);
    ASSERT_EQ(APM_RestoreAUPresetFrom(0, preset), noErr);
    const struct
    {
        const char* name;
        float want;
    } kControls[] = {{"Gain", 1.5f}, {"Delay", 100.0f}};
    for (const auto& c : kControls)
    {
        AudioUnitParameterValue v = -1;
        AudioUnitGetParameter(gAUWin[0].unit, AudioUnitParameterID(ParameterNamed(gAUWin[0].unit, c.name)),
                              kAudioUnitScope_Global, 0, &v);
        EXPECT_EQ(v, c.want) << c.name;
    }
    // A damaged file changes nothing and says so.
    WriteBytes("damaged.aupreset", {'<', 'p', 'l', 'i', 's', 't', '>'});
    Set(0, "Gain", 0.75f);
    EXPECT_NE(APM_RestoreAUPresetFrom(0, Spec("damaged.aupreset")), noErr);
    EXPECT_TRUE(Alerted("This AU preset file is damaged")) << ::testing::PrintToString(AlertTitles());
    AudioUnitParameterValue gain = 0;
    AudioUnitGetParameter(gAUWin[0].unit, AudioUnitParameterID(ParameterNamed(gAUWin[0].unit, "Gain")),
                          kAudioUnitScope_Global, 0, &gain);
    EXPECT_EQ(gain, 0.75f);
}

namespace
{
// Reads a WAV file's float frames, interleaved.
std::vector<float> ReadWave(const std::string& path, int* channels)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    *channels = info.channels;
    return samples;
}

bool WriteWave(const std::string& path, const std::vector<float>& samples, int channels = 2, int rate = 44100)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    sf_writef_float(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
    return true;
}

// lv2apply over a float WAV file with the control values; the output clipped to [-1, 1] as the chain
// clips after every unit.
std::vector<float> Lv2apply(const std::string& in, const std::string& out, const std::string& uri,
                            const std::vector<std::pair<std::string, std::string>>& controls,
                            int wantChannels = 2)
{
    std::string command = "lv2apply -i '" + in + "' -o '" + out + "'";
    for (const auto& [symbol, value] : controls)
        command += " -c " + symbol + " " + value;
    command += " '" + uri + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    int channels = 0;
    std::vector<float> samples = ReadWave(out, &channels);
    if (channels != wantChannels)
        return {};
    for (float& x : samples)
        x = std::clamp(x, -1.0f, 1.0f);
    return samples;
}

int16_t FindUnit(const std::string& model)
{
    for (int32_t i = 0; i < gNumAU; ++i)
    {
        const std::string name(reinterpret_cast<const char*>(gAU[size_t(i)].name + 1),
                               gAU[size_t(i)].name[0]);
        if (name.size() >= model.size() && name.compare(name.size() - model.size(), model.size(), model) == 0)
            return int16_t(i);
    }
    return -1;
}

constexpr const char* kEqualiser = "LSP Graphic Equalizer x16 Stereo";
constexpr const char* kEqualiserURI = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_stereo";
constexpr const char* kMonoEqualiser = "LSP Graphic Equalizer x16 Mono";
constexpr const char* kMonoEqualiserURI = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_mono";
constexpr const char* kBalance = "Stereo Balance Control";
constexpr const char* kRouting = "Stereo Routing";
constexpr const char* kRoutingURI = "http://gareus.org/oss/lv2/stereoroute";

// What the installed chain was given and gave back in each of its runs (the driver's output routine
// calls it on the audio side), as floats the way the chain reads its blocks.
struct ChainRuns
{
    std::vector<float> in, out; // interleaved stereo
    int16_t bits = 0;
};
ChainRuns gRuns;
RURInsertChain gRealChain = nullptr;

float Sample(const uint8_t* p, int16_t bits)
{
    if (bits == 16)
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 32767.0f;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return float(v) * 0x1p-31f;
}

void RecordingChain(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    auto keep = [&](std::vector<float>& to)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(data);
        for (int32_t i = 0; i < frames * channels; ++i)
            to.push_back(Sample(p + size_t(i) * size_t(bits / 8), bits));
    };
    gRuns.bits = bits;
    if (channels == 2)
        keep(gRuns.in);
    gRealChain(data, channels, frames, bits);
    if (channels == 2)
        keep(gRuns.out);
}

} // namespace

// A stereo bounce through a unit with one input and one output (LSP's mono graphic equaliser) runs
// the unit once per channel: each channel of the result is lv2apply's rendering of that channel alone,
// with no shift, as the unit reports no latency; at 44.1, 48 and 96 kHz. The bounce first runs 20
// blocks of silence through the inserts: lv2apply is given the same silence before each channel and
// its output for it is dropped. The chain reads 16-bit samples as s / 32767 and writes its clipped
// result back as x * 32767 rounded to the nearest word.
TEST_F(AUHost, AStereoBounceThroughAMonoUnitEqualsLv2applyOnEachChannel)
{
    const int16_t eq = FindUnit(kMonoEqualiser);
    ASSERT_GE(eq, 0);
    constexpr int32_t kLength = 3000;
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        RURWin* w = MakeDocument(MakeSignal(16, 2, kLength, rate));
        w->selChannel = 2;
        currRURWin = int16_t(w - gafmWin);
        w->selStart = 0;
        w->selEnd = kLength;
        ASSERT_EQ(APM_InstantiateAU(0, eq), 1) << ::testing::PrintToString(AlertTitles());
        Set(0, "Input gain", 0.25f);
        Set(0, "Band gain 63", 0.25f);
        Set(0, "Band gain 630", 2.0f);
        const int32_t latency = RUR_CalculatePluginLatency();
        EXPECT_EQ(latency, 0);
        const std::vector<int32_t> before = Samples(w, 0, kLength);
        ASSERT_EQ(RUR_VSTBounce(latency), 1);
        const std::vector<int32_t> after = Samples(w, 0, kLength);
        const size_t flush = size_t(20 * gOurVSTBlockSize.load());
        for (int side = 0; side < 2; ++side)
        {
            std::vector<float> in(flush + size_t(kLength), 0.0f);
            for (int32_t k = 0; k < kLength; ++k)
                in[flush + size_t(k)] = float(int16_t(before[size_t(2 * k + side)])) / 32767.0f;
            const std::string name = "mono-" + std::to_string(side);
            ASSERT_TRUE(WriteWave(PathOf(name + ".wav"), in, 1, int(rate)));
            const std::vector<float> want =
                Lv2apply(PathOf(name + ".wav"), PathOf(name + "-eq.wav"), kMonoEqualiserURI,
                         {{"g_in", "0.25"}, {"g_3", "0.25"}, {"g_8", "2.0"}}, 1);
            ASSERT_EQ(want.size(), in.size());
            size_t wrong = 0;
            for (int32_t k = 0; k < kLength && wrong < 5; ++k)
                if (after[size_t(2 * k + side)] != Word16(want[flush + size_t(k)]))
                {
                    ADD_FAILURE() << "frame " << k << " side " << side << ": " << after[size_t(2 * k + side)]
                                  << " != " << Word16(want[flush + size_t(k)]);
                    ++wrong;
                }
        }
        APM_DeinstantiateAU(0, true);
    }
}

// A bounce starts the units from a fresh state, as lv2apply's rendering of the same file from its
// first frame does: x42's mono compressor, its threshold and ratio moved, having first compressed a
// loud tone (its level follower and gain then far from where a fresh one starts), bounces a mono
// document as lv2apply renders the document's samples alone through a fresh compressor at the same
// controls, from the first frame on: within one step a sample (the two hosts run the unit in blocks of
// different lengths, and after the first 2,700 frames some samples come out one step apart), where a
// unit carrying its state into the bounce is thousands of steps off over the first 36 ms.
TEST_F(AUHost, ABounceStartsACompressorFreshAsLv2applyDoes)
{
    const int16_t comp = FindUnit("x42-comp - Dynamic Compressor Mono");
    ASSERT_GE(comp, 0);
    constexpr int32_t kLength = 6000;
    RURWin* w = MakeDocument(MakeSignal(16, 1, kLength, 44100.0));
    currRURWin = int16_t(w - gafmWin);
    w->selStart = 0;
    w->selEnd = kLength;
    ASSERT_EQ(APM_InstantiateAU(0, comp), 1) << ::testing::PrintToString(AlertTitles());
    Set(0, "Threshold", -20.0f);
    Set(0, "Ratio", 0.5f);
    Chain(Sine(8192)); // the unit compresses a loud tone before the bounce
    const std::vector<int32_t> before = Samples(w, 0, kLength);
    ASSERT_EQ(RUR_VSTBounce(0), 1);
    const std::vector<int32_t> after = Samples(w, 0, kLength);
    std::vector<float> in(static_cast<size_t>(kLength));
    for (int32_t k = 0; k < kLength; ++k)
        in[size_t(k)] = float(int16_t(before[size_t(k)])) / 32767.0f;
    ASSERT_TRUE(WriteWave(PathOf("comp.wav"), in, 1, 44100));
    const std::vector<float> want = Lv2apply(PathOf("comp.wav"), PathOf("comp-out.wav"),
                                             "http://gareus.org/oss/lv2/darc#mono",
                                             {{"threshold", "-20"}, {"Ratio", "0.5"}}, 1);
    ASSERT_EQ(want.size(), in.size());
    size_t wrong = 0;
    for (int32_t k = 0; k < kLength && wrong < 5; ++k)
        if (std::abs(after[size_t(k)] - int32_t(Word16(want[size_t(k)]))) > 1)
        {
            ADD_FAILURE() << "frame " << k << ": " << after[size_t(k)] << " against "
                          << Word16(want[size_t(k)]);
            ++wrong;
        }
    APM_DeinstantiateAU(0, true);
}

// A selection played through the driver (the dummy clock stepped by hand, 256-frame buffers) with
// LSP's graphic equaliser in slot 1 and x42's stereo routing (to mid and side) in slot 2, at set controls:
// what the chain rendered in the driver's output routine, from the silence it is given before the play starts
// through the selection, equals lv2apply's rendering of the same input through the same plug-ins and
// controls, one after the other, each output held to full scale as the chain holds it, sample for
// sample; and what the driver played is that rendering (from the end of the play's fade-in to its
// last block).
TEST_F(AUHost, ASelectionPlayedThroughAnLSPEqualiserAndAnX42EffectEqualsLv2apply)
{
    const int16_t eq = FindUnit(kEqualiser), routing = FindUnit(kRouting);
    ASSERT_GE(eq, 0);
    ASSERT_GE(routing, 0);
    ASSERT_EQ(APM_InstantiateAU(0, eq), 1) << ::testing::PrintToString(AlertTitles());
    ASSERT_EQ(APM_InstantiateAU(1, routing), 1) << ::testing::PrintToString(AlertTitles());
    RURWin* w = MakeDocument(MakeSignal(16, 2, 2 * 44100));
    w->selChannel = 2;
    const int32_t start = 3000, frames = 44100;
    gRuns = ChainRuns{};
    gRealChain = gInsertChain.load();
    gInsertChain.store(&RecordingChain);
    Dummy().step(1); // an idle switch: half 0 is the one asked for
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager(); // starts the entry through the driver: the preparation resets the units
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    // The controls by name here, by symbol for lv2apply: the equaliser's input a quarter of full
    // scale, 63 Hz cut to a quarter, 630 Hz doubled; the routing to mid and side.
    Set(0, "Input gain", 0.25f);
    Set(0, "Band gain 63", 0.25f);
    Set(0, "Band gain 630", 2.0f);
    Set(1, "Channel Assignment", 7.0f);
    const std::vector<int32_t> played = driver_playout::PlayOut(
        gASIODrivers[kTamsin], kFrames, [] { Dummy().step(1); }, size_t(2 * frames));
    gInsertChain.store(gRealChain);
    ASSERT_GE(played.size(), size_t(2 * frames));
    ASSERT_EQ(gRuns.in.size(), gRuns.out.size());
    ASSERT_GT(gRuns.in.size(), size_t(2 * frames));

    ASSERT_TRUE(WriteWave(PathOf("in.wav"), gRuns.in));
    const std::vector<float> first = Lv2apply(PathOf("in.wav"), PathOf("eq.wav"), kEqualiserURI,
                                              {{"g_in", "0.25"}, {"g_3", "0.25"}, {"g_8", "2.0"}});
    ASSERT_EQ(first.size(), gRuns.in.size());
    ASSERT_TRUE(WriteWave(PathOf("eq-clipped.wav"), first));
    const std::vector<float> want =
        Lv2apply(PathOf("eq-clipped.wav"), PathOf("routed.wav"), kRoutingURI, {{"routing", "7"}});
    ASSERT_EQ(want.size(), gRuns.in.size());
    // The chain writes its result back in its block's format: compared in that format.
    auto quantise = [](float x, int16_t bits)
    { return bits == 16 ? int64_t(Word16(x)) : int64_t(int32_t(double(x) * 2147483647.0)); };
    size_t mismatches = 0;
    for (size_t i = 0; i < want.size() && mismatches < 5; ++i)
        if (quantise(gRuns.out[i], gRuns.bits) != quantise(want[i], gRuns.bits))
        {
            ADD_FAILURE() << "rendered frame " << i / 2 << " side " << i % 2 << ": " << gRuns.out[i]
                          << " != " << want[i];
            ++mismatches;
        }

    // The selection's first frame in what the chain was given, and what the driver played from there.
    const float firstSample = float(int16_t(Value(start, 0, 16))) / 32767.0f;
    size_t at = 0;
    while (at + 1 < gRuns.in.size() &&
           !(gRuns.in[at] == firstSample &&
             gRuns.in[at + 2] == float(int16_t(Value(start + 1, 0, 16))) / 32767.0f))
        at += 2;
    ASSERT_LT(at + 1, gRuns.in.size());
    const int32_t to = (frames - 1) / kFrames * kFrames;
    const int32_t scale = gRuns.bits == 16 ? 65536 : 1;
    size_t changed = 0;
    mismatches = 0;
    for (int32_t k = 63; k < to; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const size_t i = at + size_t(2 * k + c);
            const int64_t got = played[size_t(2 * k + c)];
            changed += got != int64_t(Value(start + k, c, 16)) * 65536;
            if (got != quantise(gRuns.out[i], gRuns.bits) * scale && mismatches++ < 5)
                ADD_FAILURE() << "played frame " << k << " side " << c << ": " << got
                              << " != " << quantise(gRuns.out[i], gRuns.bits) * scale;
        }
    EXPECT_GT(changed, size_t(to)); // the units changed what was heard
}

// A unit starts at the rate the inserts run at: the front document's while nothing plays, the
// playing document's (not the front one's) while one plays.
TEST_F(AUHost, AUnitStartsAtTheRateOfTheDocumentItRunsFor)
{
    const int16_t tail = FindUnit(kTail);
    ASSERT_GE(tail, 0);
    struct Case
    {
        const char* what;
        double front, playing; // playing 0: nothing plays
    } const cases[] = {
        {"a 48 kHz document in front", 48000.0, 0.0},
        {"a 96 kHz document in front", 96000.0, 0.0},
        {"a 96 kHz document playing, a 48 kHz one in front", 48000.0, 96000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.playing > 0)
        {
            RURWin* playing = MakeDocument(MakeSignal(16, 2, 20000, c.playing));
            playing->selChannel = 2;
            ASSERT_EQ(RUR_AQAdd(playing, 0, 20000, 0, 1.0f, -1, -1), 0);
            RUR_TaskManager(); // starts the entry through the driver
            ASSERT_GT(ThePlayback().queue.numAQ.load(), 0);
        }
        RURWin* front = MakeDocument(MakeSignal(16, 2, 1000, c.front));
        currRURWin = int16_t(front - gafmWin);
        ASSERT_EQ(APM_InstantiateAU(1, tail), 1) << ::testing::PrintToString(AlertTitles());
        Float64 rate = 0;
        uint32_t size = sizeof rate;
        ASSERT_EQ(AudioUnitGetProperty(gAUWin[1].unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global,
                                       0, &rate, &size),
                  noErr);
        EXPECT_EQ(rate, c.playing > 0 ? c.playing : c.front);
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        APM_DeinstantiateAU(1, true);
    }
}

// A preset of a unit with many controls (LSP's graphic equaliser): every writable control is given a
// value of its own, saved, moved elsewhere, and has its saved value again after the restore.
TEST_F(AUHost, APresetOfTheEqualiserRestoresEveryOneOfItsControls)
{
    const int16_t eq = FindUnit(kEqualiser);
    ASSERT_GE(eq, 0);
    ASSERT_EQ(APM_InstantiateAU(0, eq), 1);
    AudioUnit unit = gAUWin[0].unit;
    uint32_t size = 0;
    Boolean writable = false;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                       &size, &writable),
              noErr);
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                   ids.data(), &size),
              noErr);
    ASSERT_GT(ids.size(), size_t(40));
    struct Control
    {
        AudioUnitParameterID id;
        float saved, other;
    };
    std::vector<Control> controls;
    for (size_t k = 0; k < ids.size(); ++k)
    {
        AudioUnitParameterInfo info{};
        uint32_t infoSize = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, ids[k],
                                       &info, &infoSize),
                  noErr);
        if (info.cfNameString)
            CFRelease(info.cfNameString);
        if (info.unitName)
            CFRelease(info.unitName);
        if (!(info.flags & kAudioUnitParameterFlag_IsWritable) || !(info.maxValue > info.minValue))
            continue;
        // A quarter or three quarters of the way, in turn; the other end for the change.
        const bool low = k % 2 == 0;
        const float span = info.maxValue - info.minValue;
        float saved = info.minValue + span * (low ? 0.25f : 0.75f);
        float other = info.minValue + span * (low ? 0.75f : 0.25f);
        if (info.unit == kAudioUnitParameterUnit_Indexed || info.unit == kAudioUnitParameterUnit_Boolean)
        {
            saved = low ? info.minValue : info.maxValue;
            other = low ? info.maxValue : info.minValue;
        }
        controls.push_back({ids[k], saved, other});
    }
    ASSERT_GT(controls.size(), size_t(40));
    auto setAll = [&](bool saved)
    {
        for (const Control& c : controls)
            AudioUnitSetParameter(unit, c.id, kAudioUnitScope_Global, 0, saved ? c.saved : c.other, 0);
        Chain(Sine(kFrames)); // the values reach the plug-in
    };
    auto valueOf = [&](const Control& c)
    {
        AudioUnitParameterValue v = 0;
        AudioUnitGetParameter(unit, c.id, kAudioUnitScope_Global, 0, &v);
        return v;
    };
    setAll(true);
    std::vector<float> kept;
    for (const Control& c : controls)
        kept.push_back(valueOf(c)); // what the unit made of them (kept within its range)
    const FSSpec preset = Spec("equaliser.aupreset");
    ASSERT_EQ(APM_SaveAUPresetTo(0, preset), noErr);
    setAll(false);
    ASSERT_EQ(APM_RestoreAUPresetFrom(0, preset), noErr);
    size_t wrong = 0;
    for (size_t k = 0; k < controls.size(); ++k)
        if (valueOf(controls[k]) != kept[k] && wrong++ < 5)
            ADD_FAILURE() << "parameter " << controls[k].id << ": " << valueOf(controls[k])
                          << " != " << kept[k];
    EXPECT_EQ(wrong, 0u);
}

namespace
{
// Main-thread traffic while the units render: a parameter of every unit set again to its own value,
// every tenth time a bypass switched on and off again (under the plug-in lock, with the reset), and
// MIDI messages for the units.
void Traffic(int i)
{
    for (int16_t slot = 0; slot < kVSTSlots; ++slot)
    {
        AUInsertSlot& s = gAUWin[slot];
        if (!s.active.load() || !s.unit)
            continue;
        AudioUnitParameterValue v = 0;
        const AudioUnitParameterID id = AudioUnitParameterID(i % 3);
        if (AudioUnitGetParameter(s.unit, id, kAudioUnitScope_Global, 0, &v) == noErr)
            AudioUnitSetParameter(s.unit, id, kAudioUnitScope_Global, 0, v, 0);
        if (i % 10 == slot)
        {
            APM_BypassAU(slot);
            APM_BypassAU(slot);
        }
    }
    RUR_SendVSTMIDI(0x90, uint8_t(i % 128), 100, 3);
    RUR_SendVSTMIDI(0x80, uint8_t(i % 128), 0, 3);
}

} // namespace

// Units in all five slots: the driver thread's passes through them neither allocate nor wait for a
// lock while the main thread sets parameters, bypasses and resets units and sends MIDI; once the
// traffic has ended, the outputs carry the processed signal.
TEST_F(AUHost, TheDriverThreadRendersUnitsInAllFiveSlotsWithoutAllocatingOrWaiting)
{
    const int16_t tail = IndexOf(kTail), eq = FindUnit(kEqualiser), balance = FindUnit(kBalance);
    ASSERT_GE(tail, 0);
    ASSERT_GE(eq, 0);
    ASSERT_GE(balance, 0);
    const int16_t order[kVSTSlots] = {eq, tail, balance, tail, tail};
    for (int16_t s = 0; s < kVSTSlots; ++s)
        ASSERT_EQ(APM_InstantiateAU(s, order[s]), 1) << s << ::testing::PrintToString(AlertTitles());
    // The three delay units at no delay and a gain of a half: a sine of half full scale comes out
    // at a sixteenth (the equaliser and the balance at their neutral settings).
    for (int16_t s : {1, 3, 4})
    {
        Set(s, "Delay", 0.0f);
        Set(s, "Gain", 0.5f);
    }
    ThePlayback().driverOutput.gASIOStereo = 1;
    ThePlayback().driverOutput.gASIOLeftOnly = 0;
    ThePlayback().driverOutput.gASIORightOnly = 0;
    ThePlayback().driverOutput.gASIOPlayBPS = 4;
    RUR_ASIOClearConversion();
    RUR_ASIOSelectFormat(kASIOInt32);
    RUR_PrepareVSTForPlayback(44100.0);

    constexpr int32_t kBlocks = 50;
    std::vector<std::vector<int32_t>> blocks(kBlocks, std::vector<int32_t>(2 * kFrames));
    for (int32_t b = 0; b < kBlocks; ++b)
        for (int32_t k = 0; k < kFrames; ++k)
            blocks[size_t(b)][size_t(2 * k)] = blocks[size_t(b)][size_t(2 * k + 1)] =
                int32_t(std::lround(1073741824.0 * std::sin(2 * M_PI * 441.0 * (b * kFrames + k) / 44100.0)));
    std::vector<int32_t> left(size_t(kBlocks) * kFrames);
    realtime_probe::Counts counts;
    std::atomic<bool> trafficDone{false};
    std::vector<int32_t> scratch(2 * kFrames);
    std::thread audio(
        [&]
        {
            realtime_probe::Arm();
            while (!trafficDone.load())
            {
                std::fill(scratch.begin(), scratch.end(), 0);
                CopyOutputData(0, reinterpret_cast<Ptr>(scratch.data()), 0, 0, 0, 0);
            }
            for (int32_t b = 0; b < kBlocks; ++b)
            {
                CopyOutputData(b % 2, reinterpret_cast<Ptr>(blocks[size_t(b)].data()), 0, 0, 0, 0);
                const auto* out =
                    static_cast<const int32_t*>(gASIODrivers[kTamsin].bufferInfos[0].buffers[b % 2]);
                std::copy(out, out + kFrames, left.begin() + b * kFrames);
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    for (int i = 0; i < 200; ++i)
        Traffic(i);
    trafficDone.store(true);
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    int64_t peak = 0;
    for (int32_t v : left)
        peak = std::max<int64_t>(peak, std::abs(int64_t(v)));
    // Half full scale times 0.5 three times: 2^31 / 16, within the equaliser's ripple.
    EXPECT_GT(peak, int64_t(0.055 * 2147483648.0));
    EXPECT_LT(peak, int64_t(0.07 * 2147483648.0));
}
