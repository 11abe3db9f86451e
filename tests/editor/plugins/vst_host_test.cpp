// The VST plug-in host: the scan of a plug-in folder into the slot menus (each new file examined in a
// child process, the verdicts cached), the insert chain over 16-bit blocks with the test effects, the
// host callback's answers, and a selection played and bounced through Marlo and DPF's 3-band EQ
// against what the benchmark's small host renders from the same effects and settings.

#include "tests/editor/progress_hooks.h"
#include "bench/support/vst_host/vst_host.h"
#include "editor/common/apm_progress.h"
#include "editor/common/common_upcalls.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_record.h"
#include "editor/plugins/rur_vstbounce.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_menus.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playback_fixture.h"
#include "tests/editor/record/record_fixture.h"
#include "tests/editor/vst_lsp_library.h"
#include "tests/support/realtime_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <random>
#include <sndfile.h>
#include <thread>
#include <tuple>

namespace
{
namespace fs = std::filesystem;

const std::string kMarlo = std::string(MARLO_BUNDLE);
const std::string kEffects = ZEPH_TEST_EFFECTS;
const char* const kThreeBandEQ = "/usr/lib/vst/3BandEQ-vst.so";
const char* const kLSPEqualiser = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";

std::string Text(ConstStr255Param p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::vector<std::string> Items(MenuRef menu)
{
    std::vector<std::string> items;
    for (uint16_t k = 1; k <= CountMenuItems(menu); ++k)
    {
        Str255 t;
        GetMenuItemText(menu, k, t);
        items.push_back(Text(t));
    }
    return items;
}

// Five slot menus and five maker menus, each starting with "None" and a separator as at start-up,
// and a plug-in folder in the test's scratch folder.
class VSTTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        ASSERT_TRUE(ZS_Init(1)); // the plug-in lock, as at start-up
        ASSERT_TRUE(RUR_InitVSTPlugs());
        for (int i = 0; i < kVSTSlots; ++i)
        {
            mSlots[i] = NewMenu(MenuID(158 + i), reinterpret_cast<const uint8_t*>("\x03VST"));
            mMakers[i] = NewMenu(MenuID(180 + i), reinterpret_cast<const uint8_t*>("\x03VST"));
            for (MenuRef m : {mSlots[i], mMakers[i]})
            {
                AppendMenu(m, reinterpret_cast<const uint8_t*>("\x04None"));
                AppendMenu(m, reinterpret_cast<const uint8_t*>("\x02(-"));
            }
        }
        mFolder = PathOf("vst");
        fs::create_directories(mFolder);
        mOptions.folders = {mFolder};
        mOptions.probe = ZEPH_VST_PROBE;
        mOptions.cacheFile = PathOf("cache/vst-scan.txt");
        // Far above what examining a plug-in takes even on a busy machine under the sanitizers: a plug-in
        // that ran out of time is not offered, and the test would fail for the machine's load.
        mOptions.timeLimitMs = 60000;
    }

    void TearDown() override
    {
        for (int16_t s = 0; s < kVSTSlots; ++s)
            RUR_DeInstantiateVSTPlug(s);
        for (int i = 0; i < kVSTSlots; ++i)
        {
            DisposeMenu(mSlots[i]);
            DisposeMenu(mMakers[i]);
        }
        ZS_Kill();
        PlaybackTest::TearDown();
    }

    void Link(const std::string& target, const std::string& name)
    {
        fs::create_directories(fs::path(mFolder + "/" + name).parent_path());
        fs::create_symlink(target, mFolder + "/" + name);
    }

    int16_t Scan(std::vector<std::string>* failed = nullptr)
    {
        return RUR_BuildVSTMenus(mOptions, mSlots, mMakers, kVSTSlots, failed);
    }

    int16_t IndexOf(const std::string& name)
    {
        for (int16_t i = 0; i < gNumVSTPlugs; ++i)
            if (Text(gVSTPlugIns[i].displayName) == name)
                return i;
        return -1;
    }

    // Five inserts: Marlo and DPF's 3-band EQ twice each at their neutral settings, then the test
    // effect (which halves its input and takes MIDI) in the last slot.
    void InsertFive()
    {
        Link(kMarlo, "Marlo.vst");
        Link(kThreeBandEQ, "3BandEQ-vst.so");
        Link(kEffects + "/test-accumulate.so", "Half.so");
        ASSERT_EQ(Scan(), 3);
        const int16_t marlo = IndexOf("Marlo"), eq = IndexOf("3BandEQ-vst"), half = IndexOf("Half");
        const int16_t order[kVSTSlots] = {marlo, eq, marlo, eq, half};
        for (int16_t s = 0; s < kVSTSlots; ++s)
            ASSERT_EQ(RUR_InstantiateVSTPlug(order[s], s), 1) << "slot " << s;
    }

    // Main-thread traffic while the inserts run: a parameter of every insert set again to its own
    // value, every tenth time each insert's program chosen again under the plug-in lock (as the host
    // changes plug-in state), and note and program-change messages for the insert that takes MIDI.
    static void Traffic(int i)
    {
        for (VSTInsertSlot& s : gVSTPlugInW)
        {
            AEffect* e = s.effect;
            if (!e || !s.active.load())
                continue;
            if (e->numParams > 0)
            {
                const int32_t p = i % e->numParams;
                e->setParameter(e, p, e->getParameter(e, p));
            }
            if (i % 10 == 0 && ZS_AcquireWithTimeout(0, 1000000) == 0)
            {
                const intptr_t program = e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f);
                e->dispatcher(e, effSetProgram, 0, program, nullptr, 0.0f);
                ZS_Release(0);
            }
        }
        const uint8_t packet[] = {0x90, uint8_t(i % 128), 100, 0x80, uint8_t(i % 128), 0,
                                  0xC0, uint8_t(i % 8)};
        RUR_SendVSTMIDIPacket(packet, int32_t(sizeof packet));
    }

    MenuRef mSlots[kVSTSlots] = {};
    MenuRef mMakers[kVSTSlots] = {};
    std::string mFolder;
    VSTScanOptions mOptions;
};

// The chain's 16-bit conversions: a word s is read as s / 32767 in single precision, clipped to
// [-32768 / 32767, 1] (the read of the most negative word, to 1) and written back as x times 32767
// rounded to the nearest word, halves away from zero.
constexpr float kFloor16 = -32768.0f / 32767.0f;
int16_t Word16(float x)
{
    return int16_t(std::clamp(std::lround(double(x) * 32767.0), -32768L, 32767L));
}

using VSTScan = VSTTest;
using VSTChain = VSTTest;
using VSTHostCallback = VSTTest;
using VSTPlayback = VSTTest;

} // namespace

TEST_F(VSTScan, ListsEveryPlugInAndNamesAFileThatCrashesOnceAndOneThatHangsAtEachStart)
{
    Link(kMarlo, "Marlo.vst");
    Link(kThreeBandEQ, "3BandEQ-vst.so");
    Link(kLSPEqualiser, "LSP/para-equalizer-x16-stereo.so");
    Link(kEffects + "/test-abort.so", "test-abort.so");
    Link(kEffects + "/test-hang.so", "test-hang.so");
    const std::string library = vst_test::FindLSPLibrary(fs::path(kLSPEqualiser).parent_path());
    ASSERT_FALSE(library.empty()) << "the LSP VST package's library is not installed";
    Link(library, "LSP/helper.so"); // loads, but has no entry: quietly not offered
    // The file that hangs holds each scan for the whole limit: long enough for the others on a busy
    // machine, short enough for the test.
    mOptions.timeLimitMs = 20000;
    std::vector<std::string> failed;
    // Without the examining program nothing is offered, reported or cached.
    mOptions.probe = PathOf("no-such-probe");
    ASSERT_EQ(Scan(&failed), 0);
    EXPECT_TRUE(failed.empty());
    mOptions.probe = ZEPH_VST_PROBE;
    ASSERT_EQ(Scan(&failed), 3);
    // Sorted by name: the EQ, the folder (a submenu), Marlo; the failed files are not offered.
    EXPECT_EQ(Items(mSlots[2]), (std::vector<std::string>{"None", "", "3BandEQ-vst", "LSP", "Marlo"}));
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_NE(failed[0].find("test-abort.so (it crashed while loading"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("test-hang.so (it did not finish loading in time)"), std::string::npos)
        << failed[1];

    // The next start reads the verdicts from the cache: the crash is not reported again, the same list.
    // A time limit reached is no verdict (the machine may have been busy): that file is examined again,
    // and named again while it still does not load in time.
    failed.clear();
    for (MenuRef& m : mSlots)
    {
        DisposeMenu(m);
        m = NewMenu(MenuID(158 + (&m - mSlots)), reinterpret_cast<const uint8_t*>("\x03VST"));
    }
    ASSERT_EQ(Scan(&failed), 3);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(failed);
    EXPECT_NE(failed[0].find("test-hang.so (it did not finish loading in time)"), std::string::npos)
        << failed[0];
    EXPECT_EQ(Items(mSlots[4]), (std::vector<std::string>{"3BandEQ-vst", "LSP", "Marlo"}));
}

TEST_F(VSTScan, FoldersBecomeSubmenusOfTheSlotMenusAndTheMakersPlugInsGoToTheMakerMenus)
{
    const std::string accumulate = kEffects + "/test-accumulate.so";
    Link(accumulate, "Deep/Inner/Echo.so");     // a folder holding only a folder with a plug-in
    fs::create_directories(mFolder + "/Empty"); // leaves no item
    Link(accumulate, "HALion Sounds/Skipped.so");
    Link(accumulate, "Deep/ORVEL Thing.so"); // the maker's plug-in, even inside a folder
    ASSERT_EQ(Scan(), 2);
    for (int i = 0; i < kVSTSlots; ++i)
    {
        EXPECT_EQ(Items(mSlots[i]), (std::vector<std::string>{"None", "", "Deep"}));
        EXPECT_EQ(Items(mMakers[i]), (std::vector<std::string>{"None", "", "ORVEL Thing"}));
        MenuID deepID = 0, innerID = 0;
        ASSERT_EQ(GetMenuItemHierarchicalID(mSlots[i], 3, &deepID), noErr);
        MenuRef deep = GetMenuHandle(deepID);
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(Items(deep), (std::vector<std::string>{"Inner"}));
        ASSERT_EQ(GetMenuItemHierarchicalID(deep, 1, &innerID), noErr);
        MenuRef inner = GetMenuHandle(innerID);
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(Items(inner), (std::vector<std::string>{"Echo"}));
        // Command IDs: (slot << 16) | table index; Echo was registered first.
        MenuCommand echo = 0, thing = 0;
        GetMenuItemCommandID(inner, 1, &echo);
        GetMenuItemCommandID(mMakers[i], 3, &thing);
        EXPECT_EQ(echo, (MenuCommand(i) << 16) | 0u);
        EXPECT_EQ(thing, (MenuCommand(i) << 16) | 1u);
    }
}

// 513 plug-ins (links to one file, which is examined once): the first 512 get entries and items in
// every slot menu, the 513th neither.
TEST_F(VSTScan, TheFiveHundredAndThirteenthPlugInIsNotListed)
{
    for (int i = 0; i < 513; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.so", i);
        Link(kEffects + "/test-accumulate.so", name);
    }
    ASSERT_EQ(Scan(), 512);
    for (int i = 0; i < kVSTSlots; ++i)
    {
        ASSERT_EQ(CountMenuItems(mSlots[i]), 2 + 512);
        Str255 last;
        GetMenuItemText(mSlots[i], 2 + 512, last);
        EXPECT_EQ(Text(last), "P511");
        MenuCommand command = 0;
        GetMenuItemCommandID(mSlots[i], 2 + 512, &command);
        EXPECT_EQ(command, (MenuCommand(i) << 16) | 511u);
    }
    std::ifstream cache(mOptions.cacheFile);
    const std::string lines((std::istreambuf_iterator<char>(cache)), {});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1); // one verdict for the one file
}

// The chain over a 16-bit stereo (or mono) block, with the test effect (half its input added onto
// each output, latency 7) in the given slots. Expected values follow the chain's conversion: s /
// 32767 in single precision, the effects, clipping to [-32768 / 32767, 1], then x * 32767 rounded.
TEST_F(VSTChain, RunsTheActiveUnbypassedSlotsInOrderEachWritingItsOwnResult)
{
    Link(kEffects + "/test-accumulate.so", "Accumulate.so");
    ASSERT_EQ(Scan(), 1);
    struct Case
    {
        const char* what;
        std::vector<int16_t> slots, bypassed, restored; // restored: bypassed, then back in
        int16_t channels;
        float gain; // the effects' combined gain
        int32_t latency;
    } const cases[] = {
        {"no insert", {}, {}, {}, 2, 1.0f, 0},
        {"one slot", {3}, {}, {}, 2, 0.5f, 7},
        // Each slot's outputs are cleared first: the second accumulating effect halves the first's
        // result (0.25) rather than adding onto it (0.75).
        {"two slots", {0, 2}, {}, {}, 2, 0.25f, 14},
        // A bypassed slot delays nothing: its latency is not made up for.
        {"a bypassed slot is skipped but stays open", {0, 1}, {1}, {}, 2, 0.5f, 7},
        {"a slot bypassed and brought back runs again", {0, 1}, {1}, {1}, 2, 0.25f, 14},
        {"mono block", {0}, {}, {}, 1, 0.5f, 7},
    };
    const std::vector<int16_t> input = {1000, -2000, 32767, -32768, 12345, -1, 20000, -30000};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int16_t s : c.slots)
            ASSERT_EQ(RUR_InstantiateVSTPlug(0, s), 1);
        for (int16_t s : c.bypassed)
            gVSTPlugInW[s].bypass.store(1);
        for (int16_t s : c.restored)
            gVSTPlugInW[s].bypass.store(0);
        EXPECT_EQ(RUR_CalculatePluginLatency(), c.latency);
        std::vector<int16_t> block = input;
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), c.channels,
                                int32_t(block.size()) / c.channels, 16, nullptr, 0, 0);
        for (size_t k = 0; k < block.size(); ++k)
        {
            const float x = std::clamp(float(input[k]) / 32767.0f * c.gain, kFloor16, 1.0f);
            EXPECT_EQ(block[k], Word16(x)) << "sample " << k;
        }
        for (int16_t s = 0; s < kVSTSlots; ++s)
            RUR_DeInstantiateVSTPlug(s);
        EXPECT_EQ(RUR_DeInstantiateVSTPlug(0), 0); // a second removal does nothing
    }
}

// An effect with one input and one output on a stereo block processes the first channel and leaves the
// second as it was before it (it was silenced): the accumulating effect halves the left channel, the
// right comes back unchanged.
TEST_F(VSTChain, AOneChannelEffectOnAStereoBlockLeavesTheSecondChannelAsItWas)
{
    Link(kEffects + "/test-accumulate.so", "Accumulate.so");
    ASSERT_EQ(Scan(), 1);
    setenv("ZEPH_TEST_EFFECT_SHAPE", "mono", 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    unsetenv("ZEPH_TEST_EFFECT_SHAPE");
    const std::vector<int16_t> input = {1000, -2000, 32767, -32768, 12345, -1, 20000, -30000};
    std::vector<int16_t> block = input;
    RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, int32_t(block.size()) / 2, 16, nullptr, 0,
                            0);
    for (size_t k = 0; k < block.size(); k += 2)
    {
        EXPECT_EQ(block[k], Word16(float(input[k]) / 32767.0f * 0.5f)) << "left, frame " << k / 2;
        EXPECT_EQ(block[k + 1], input[k + 1]) << "right, frame " << k / 2;
    }
    RUR_DeInstantiateVSTPlug(0);
}

// While the preview engine owns the output, its real-time callback sees the block as floats before
// the inserts: here it halves the left channel, and the test effect then halves both, so the left
// comes back at a quarter, the right at a half. Without the engine running the callback is not called.
TEST_F(VSTChain, ThePreviewEnginesCallbackChangesTheBlockBeforeTheInserts)
{
    Link(kEffects + "/test-accumulate.so", "Accumulate.so");
    ASSERT_EQ(Scan(), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    ThePlayback().preview.gGARTCallBack.store(
        [](float** channels, int32_t frames)
        {
            for (int32_t k = 0; k < frames; ++k)
                channels[0][k] *= 0.5f;
        });
    const std::vector<int16_t> input = {1000, -2000, 32767, -32768, 12345, -1};
    for (const uint8_t engine : {uint8_t(1), uint8_t(0)})
    {
        SCOPED_TRACE(int(engine));
        ThePlayback().preview.gGAPBEngine.store(engine);
        std::vector<int16_t> block = input;
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, 3, 16, nullptr, 0, 0);
        for (size_t k = 0; k < block.size(); ++k)
        {
            const float left = engine && k % 2 == 0 ? 0.5f : 1.0f;
            EXPECT_EQ(block[k], Word16(float(input[k]) / 32767.0f * left * 0.5f)) << "sample " << k;
        }
    }
    ThePlayback().preview.gGAPBEngine.store(0);
    ThePlayback().preview.gGARTCallBack.store(nullptr);
}

// Plug-ins > Nubix... inserts the matrix host (the plug-in whose name's last word is "Nubix") into the
// first free slot and checks it in that slot's menu; chosen again it stays in its slot (one copy) and
// its window is shown again. With every slot taken nothing changes, and a message says why (the
// command did nothing visible before).
TEST_F(VSTChain, TheNubixCommandInsertsTheMatrixHostOnceIntoTheFirstFreeSlot)
{
    Link(kEffects + "/test-accumulate.so", "Half.so");
    Link(kEffects + "/test-accumulate.so", "Orvel Nubix.so");
    ASSERT_EQ(Scan(), 2);
    const int16_t half = IndexOf("Half"), nubix = IndexOf("Orvel Nubix");
    ASSERT_GE(half, 0);
    ASSERT_GE(nubix, 0);
    auto nubixCommand = [] { DoCommand(int32_t(uint32_t(kPlugInsMenuID) << 16 | 7)); };
    auto checkedIn = [this](int16_t slot)
    {
        for (uint16_t k = 1; k <= CountMenuItems(mSlots[slot]); ++k)
        {
            CharParameter mark = 0;
            GetItemMark(mSlots[slot], k, &mark);
            if (mark)
            {
                MenuCommand command = 0;
                GetMenuItemCommandID(mSlots[slot], k, &command);
                return int(command & 0xFFFF);
            }
        }
        return -1;
    };
    auto slotsHolding = [](int16_t index)
    {
        std::vector<int16_t> slots;
        for (int16_t s = 0; s < kVSTSlots; ++s)
            if (gVSTPlugInW[s].active.load() && gVSTPlugInW[s].plugIndex == index)
                slots.push_back(s);
        return slots;
    };
    InsertMenu(mSlots[1], hierMenu); // the second slot's menu, as the menu bar holds it
    ASSERT_EQ(RUR_InstantiateVSTPlug(half, 0), 1);
    nubixCommand();
    EXPECT_EQ(slotsHolding(nubix), std::vector<int16_t>{1}) << "the first free slot";
    EXPECT_EQ(checkedIn(1), nubix);
    DeleteMenu(GetMenuID(mSlots[1]));
    HideWindow(gVSTPlugInW[1].window);
    gVSTPlugInW[1].shown = 0;
    nubixCommand();
    EXPECT_EQ(slotsHolding(nubix), std::vector<int16_t>{1}) << "one copy";
    EXPECT_TRUE(IsWindowVisible(gVSTPlugInW[1].window));
    // Every slot taken: nothing changes, and the message says why.
    RUR_DeInstantiateVSTPlug(1);
    for (int16_t s = 1; s < kVSTSlots; ++s)
        ASSERT_EQ(RUR_InstantiateVSTPlug(half, s), 1);
    platform::alert::ClearRecordedAlerts();
    nubixCommand();
    EXPECT_TRUE(slotsHolding(nubix).empty());
    EXPECT_EQ(slotsHolding(half).size(), size_t(kVSTSlots));
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Zeph™ cannot open Nubix: all five insert slots are in use.  Remove a plug-in "
                               "from one of them and try again.");
}

// Without a Nubix plug-in installed, Plug-ins > Nubix... says so and inserts nothing; it did nothing
// visible before.
TEST_F(VSTChain, TheNubixCommandWithoutNubixSaysItIsNotInstalled)
{
    Link(kEffects + "/test-accumulate.so", "Half.so");
    ASSERT_EQ(Scan(), 1);
    platform::alert::ClearRecordedAlerts();
    DoCommand(int32_t(uint32_t(kPlugInsMenuID) << 16 | 7));
    for (int16_t s = 0; s < kVSTSlots; ++s)
        EXPECT_FALSE(gVSTPlugInW[s].active.load()) << s;
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Zeph™ cannot open Nubix: no Nubix VST plug-in is installed.");
}

// What insertion refuses, with its message, and what it accepts (the test effect in other shapes).
// Every effect the plug-in's entry point made is closed again, whether insertion refused it or it
// was inserted and then removed: an effect left unclosed keeps what the plug-in holds for it.
TEST_F(VSTChain, InsertionRefusesWhatTheChainCannotHostAndSaysWhy)
{
    Link(kEffects + "/test-accumulate.so", "Shape.so");
    ASSERT_EQ(Scan(), 1);
    // The effect's own library, loaded here as insertion loads it (the same loaded object), for its
    // counts of effects made and closed.
    void* library = dlopen(gVSTPlugIns[0].library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr);
    auto instances = reinterpret_cast<void (*)(int*, int*)>(dlsym(library, "TestEffectInstances"));
    ASSERT_NE(instances, nullptr);
    struct Case
    {
        const char* shape;
        int16_t result;
        const char* message; // empty: none
        uint8_t wantsMIDI;
    } const cases[] = {
        {"inputs17", 0, "Zeph™ does not support VST plug-ins requiring more than 16 inputs or outputs.", 0},
        {"params31", 0,
         "An error occurred while instantiating this VST plug-in (too many controls).  Zeph™ is unable to "
         "use "
         "this VST plug-in.",
         0},
        {"params31editor", 1, "", 1}, // its own editor shows the parameters
        {"vario", 0, "Zeph™ does not support VST VariableIO plug-ins.", 0},
        {"openfails", 0, "VST Error #-5, unable to open VST Plug-In.", 0},
        {"instrument", 1, "", 1}, // receives MIDI without asking
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        setenv("ZEPH_TEST_EFFECT_SHAPE", c.shape, 1);
        platform::alert::ClearRecordedAlerts();
        int madeBefore = 0, closedBefore = 0;
        instances(&madeBefore, &closedBefore);
        EXPECT_EQ(RUR_InstantiateVSTPlug(0, 2), c.result);
        const auto alerts = platform::alert::RecordedAlerts();
        EXPECT_EQ(alerts.empty() ? std::string() : alerts.back().title, c.message);
        EXPECT_EQ(gVSTPlugInW[2].active.load(), c.result);
        if (c.result)
        {
            EXPECT_EQ(gVSTPlugInW[2].wantsMIDI.load(), c.wantsMIDI);
        }
        RUR_DeInstantiateVSTPlug(2);
        int made = 0, closed = 0;
        instances(&made, &closed);
        EXPECT_EQ(made - madeBefore, 1);
        EXPECT_EQ(closed - closedBefore, 1);
    }
    unsetenv("ZEPH_TEST_EFFECT_SHAPE");
}

// A removal that cannot take the plug-in lock (the audio side holds it too long) says so and leaves
// the effect inserted as it was, bypass flag and all: the effect is still open, so the slot must still
// hold it for the next removal to close it.
TEST_F(VSTChain, ARemovalThatCannotTakeTheLockLeavesTheEffectInsertedForALaterRemoval)
{
    Link(kEffects + "/test-accumulate.so", "Accumulate.so");
    ASSERT_EQ(Scan(), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 1), 1);
    auto instances =
        reinterpret_cast<void (*)(int*, int*)>(dlsym(gVSTPlugIns[0].handle, "TestEffectInstances"));
    ASSERT_NE(instances, nullptr);
    int madeBefore = 0, closedBefore = 0;
    instances(&madeBefore, &closedBefore);
    gVSTPlugInW[1].bypass.store(1);
    platform::alert::ClearRecordedAlerts();
    ASSERT_EQ(ZS_TryAcquire(), 0); // held, as by a pass of the chain that does not end
    EXPECT_EQ(RUR_DeInstantiateVSTPlug(1), 0);
    ZS_Release(0);
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Processor overload.");
    EXPECT_EQ(gVSTPlugInW[1].active.load(), 1);
    EXPECT_EQ(gVSTPlugInW[1].bypass.load(), 1);
    EXPECT_EQ(gInsertsActive.load(), 1);
    EXPECT_EQ(RUR_DeInstantiateVSTPlug(1), 1);
    int made = 0, closed = 0;
    instances(&made, &closed);
    EXPECT_EQ(made - madeBefore, 0);
    EXPECT_EQ(closed - closedBefore, 1);
}

// A packet from MIDI input: split into its messages (running status kept, system exclusive and
// real-time bytes skipped, a two-byte program change without a third byte), queued, and handed to
// the effect that asked for MIDI only when the chain runs its next block.
TEST_F(VSTChain, MIDIPacketsReachTheEffectThatAskedAsMessagesWithTheNextBlock)
{
    Link(kEffects + "/test-accumulate.so", "Accumulate.so");
    ASSERT_EQ(Scan(), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    EXPECT_EQ(gVSTPlugInW[0].wantsMIDI.load(), 1); // asked through the host callback as it opened
    auto received =
        reinterpret_cast<int (*)(unsigned char*, int)>(dlsym(gVSTPlugIns[0].handle, "TestEffectMIDI"));
    ASSERT_NE(received, nullptr);
    unsigned char got[64];
    received(got, int(sizeof got));
    const uint8_t packet[] = {0x90, 60, 100, 61, 101, 0xF0, 1, 2, 0xF7, 0xC0, 5, 0xF8, 0xB0, 7, 127};
    RUR_SendVSTMIDIPacket(packet, int32_t(sizeof packet));
    EXPECT_EQ(received(got, int(sizeof got)), 0); // not outside the audio side's block
    std::vector<int16_t> block(16, 0);
    RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, 8, 16, nullptr, 0, 0);
    const int n = received(got, int(sizeof got));
    EXPECT_EQ(std::vector<int>(got, got + n),
              (std::vector<int>{0x90, 60, 100, 0, 0x90, 61, 101, 0, 0xC0, 5, 0, 0, 0xB0, 7, 127, 0}));
}

int gIdleRuns = 0;

TEST_F(VSTHostCallback, AnswersTheHostRequestsAndRunsIdleWorkOnlyOnTheMainThread)
{
    struct Case
    {
        int32_t opcode, index;
        const char* text;
        intptr_t answer;
    } const cases[] = {
        {audioMasterVersion, 0, nullptr, 2},
        {audioMasterCurrentId, 0, nullptr, 0},
        {audioMasterPinConnected, 1, nullptr, 0},
        {audioMasterPinConnected, 2, nullptr, 1},
        {audioMasterGetVendorVersion, 0, nullptr, 5000},
        {audioMasterIOChanged, 0, nullptr, 0},
        {audioMasterCanDo, 0, "sendVstMidiEvent and more", 1}, // contains a listed text
        {audioMasterCanDo, 0, "supplyIdle", 1},
        {audioMasterCanDo, 0, "receiveVstEvents", 0},
        {audioMasterCanDo, 0, "offline", 0},
        {99, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        char text[64] = {};
        if (c.text)
            std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(hostCallback(nullptr, c.opcode, c.index, 0, text, 0.0f), c.answer)
            << c.opcode << " " << c.index;
    }
    char vendor[64] = {}, product[64] = {};
    EXPECT_EQ(hostCallback(nullptr, audioMasterGetVendorString, 0, 0, vendor, 0.0f), 1);
    EXPECT_EQ(hostCallback(nullptr, audioMasterGetProductString, 0, 0, product, 0.0f), 1);
    EXPECT_STREQ(vendor, "ORVEL");
    EXPECT_STREQ(product, "Zeph");

    // Without documents: 4/4 at 120 and 44100, no cycle, nothing playing.
    const auto* t =
        reinterpret_cast<const VstTimeInfo*>(hostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->timeSigNumerator, 4);
    EXPECT_EQ(t->timeSigDenominator, 4);
    EXPECT_EQ(t->tempo, 120.0);
    EXPECT_EQ(t->sampleRate, 44100.0);
    EXPECT_EQ(t->cycleStartPos, 0.0);
    EXPECT_EQ(t->cycleEndPos, 0.0);
    EXPECT_EQ(t->flags, 0xB400);

    // The front document's meter, tempo and rate, and its loop in beats: at 90 beats a minute and
    // 48000 Hz a beat is 32000 frames, so a loop of frames 1000 to 9000 is beats 0.03125 to 0.28125;
    // its loop-in-playback switch makes the cycle active (flag 4).
    RURWin* w = Document(MakeSignal(16, 2, 20000, 48000.0));
    w->tempo = 90.0f;
    w->beatsPerBar = 3;
    w->beatUnit = 8;
    RUR_MakeLoop(w, 1000, 9000);
    w->loopPlayback = 1;
    t = reinterpret_cast<const VstTimeInfo*>(hostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0));
    EXPECT_EQ(t->timeSigNumerator, 3);
    EXPECT_EQ(t->timeSigDenominator, 8);
    EXPECT_EQ(t->tempo, 90.0);
    EXPECT_EQ(t->sampleRate, 48000.0);
    EXPECT_EQ(t->cycleStartPos, 0.03125);
    EXPECT_EQ(t->cycleEndPos, 0.28125);
    EXPECT_EQ(t->flags, 0xB400 + 4);

    // From the audio thread with nothing playing, the front document is read through the copy the main
    // loop makes of it, never the document itself, which the main thread may be closing: a change made
    // since the last copy (here the tempo, and the edit list taken away as a close takes it) is not seen.
    RUR_PublishFrontTiming();
    w->tempo = 60.0f;
    AAMEditList* const list = w->editList;
    w->editList = nullptr;
    VstTimeInfo seen{};
    double rate = 0, numerator = 0, denominator = 0, tempo = 0;
    std::thread audio(
        [&]
        {
            seen = *reinterpret_cast<const VstTimeInfo*>(hostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0));
            RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
        });
    audio.join();
    w->editList = list;
    EXPECT_EQ(seen.timeSigNumerator, 3);
    EXPECT_EQ(seen.timeSigDenominator, 8);
    EXPECT_EQ(seen.tempo, 90.0);
    EXPECT_EQ(seen.sampleRate, 48000.0);
    EXPECT_EQ(seen.cycleStartPos, 0.03125);
    EXPECT_EQ(seen.cycleEndPos, 0.28125);
    EXPECT_EQ(seen.flags, 0xB400 + 4);
    EXPECT_EQ(tempo, 90.0);
    EXPECT_EQ(rate, 48000.0);
    // On the main thread the document itself answers.
    RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
    EXPECT_EQ(tempo, 60.0);

    // The idle request from another thread does no idle work; from the main thread it runs the pump.
    const CommonUpcalls::Playback installed = TheCommonUpcalls().playback;
    ASSERT_TRUE(InstallCommonUpcalls(CommonUpcalls::Playback{[] { ++gIdleRuns; }}));
    std::thread other([] { EXPECT_EQ(hostCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0.0f), 1); });
    other.join();
    EXPECT_EQ(gIdleRuns, 0);
    EXPECT_EQ(hostCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(gIdleRuns, 1);
    EXPECT_TRUE(InstallCommonUpcalls(installed));
}

TEST_F(VSTPlayback, ASelectionPlayedOrBouncedThroughMarloAndTheThreeBandEQEqualsTheSmallHostsRendering)
{
    Link(kMarlo, "Marlo.vst");
    Link(kThreeBandEQ, "3BandEQ-vst.so");
    ASSERT_EQ(Scan(), 2);
    const int16_t marlo = IndexOf("Marlo"), eq = IndexOf("3BandEQ-vst");
    ASSERT_GE(marlo, 0);
    ASSERT_GE(eq, 0);
    ASSERT_EQ(RUR_InstantiateVSTPlug(marlo, 0), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(eq, 1), 1)
        << (platform::alert::RecordedAlerts().empty() ? std::string()
                                                      : platform::alert::RecordedAlerts().back().title);
    // The settings: every parameter of both effects at a fixed, uneven value.
    auto settings = [](AEffect* e)
    {
        for (int32_t p = 0; p < e->numParams; ++p)
            e->setParameter(e, p, std::fmod(0.37f + 0.29f * float(p), 1.0f));
    };
    settings(gVSTPlugInW[0].effect);
    settings(gVSTPlugInW[1].effect);

    const int32_t length = 2 * 44100;
    RURWin* w = Document(MakeSignal(16, 2, length));
    const int32_t start = 3000, frames = 44100;
    const auto played = Play(w, {start, start + frames});
    ASSERT_EQ(played.size(), size_t(2 * frames));
    const int32_t latency = RUR_CalculatePluginLatency();
    const int32_t block = gOurVSTBlockSize.load();
    ASSERT_GT(block, 0);

    // Bounce Plug-Ins of the same selection, compensating the reported latency.
    currRURWin = int16_t(w - gafmWin);
    ASSERT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
    const std::vector<int32_t> original = Samples(w, 0, length);
    w->selStart = start;
    w->selEnd = start + frames;
    ASSERT_EQ(RUR_VSTBounce(latency), 1);
    ASSERT_EQ(gOurVSTBlockSize.load(), block); // the bounce ran in the blocks playback used
    const std::vector<int32_t> bounced = Samples(w, 0, length);

    // The small host: the same effects and settings at the same rate, in blocks of the same size,
    // over the selection and latency frames past it (for the bounce's shifted output). The bounce, like
    // playback, starts the effects from a fresh state: what fresh effects give from the first frame.
    auto render = [&](int flushBlocks)
    {
        vst_host::Effect first(gVSTPlugIns[marlo].library, 44100.0f, block);
        vst_host::Effect second(gVSTPlugIns[eq].library, 44100.0f, block);
        settings(first.Raw());
        settings(second.Raw());
        const size_t size = static_cast<size_t>(block);
        std::vector<float> a0(size), a1(size), b0(size), b1(size), c0(size), c1(size);
        float* in[2] = {a0.data(), a1.data()};
        float* mid[2] = {b0.data(), b1.data()};
        float* out[2] = {c0.data(), c1.data()};
        for (int i = 0; i < flushBlocks; ++i)
        {
            first.Process(in, mid, block);
            second.Process(mid, out, block);
        }
        std::vector<int16_t> rendered;
        for (int32_t pos = 0; pos < frames + latency; pos += block)
        {
            const int32_t n = std::min(block, frames + latency - pos);
            for (int32_t k = 0; k < n; ++k)
                for (int c = 0; c < 2; ++c)
                    in[c][k] = start + pos + k < length
                                   ? float(int16_t(Value(start + pos + k, c, 16))) / 32767.0f
                                   : 0.0f;
            first.Process(in, mid, n);
            second.Process(mid, out, n);
            for (int32_t k = 0; k < n; ++k)
                for (int c = 0; c < 2; ++c)
                    rendered.push_back(Word16(std::clamp(out[c][k], kFloor16, 1.0f)));
        }
        return rendered;
    };
    const std::vector<int16_t> want = render(0), &wantBounced = want;
    size_t mismatches = 0, changed = 0;
    for (size_t i = size_t(2 * latency); i < played.size() && mismatches < 5; ++i)
    {
        changed += played[i] != int16_t(Value(start + int32_t(i / 2), int(i % 2), 16));
        if (played[i] != want[i])
        {
            ADD_FAILURE() << "frame " << i / 2 << " side " << i % 2 << ": " << played[i] << " != " << want[i];
            ++mismatches;
        }
    }
    EXPECT_GT(changed, played.size() / 2); // the effects changed what was heard

    // The bounce: the selection holds the small host's rendering moved earlier by the latency; the
    // rest of the document is as it was; one undo gives the original back.
    // The effects are switched off and on before the bounce, which clears what they kept of the audio
    // played before: the bounce equals the fresh rendering from its first frame.
    mismatches = 0;
    for (size_t i = 0; i < bounced.size() && mismatches < 5; ++i)
    {
        const int32_t frame = int32_t(i / 2);
        const bool inside = frame >= start && frame < start + frames;
        const int32_t expected =
            inside ? wantBounced[size_t(2 * (frame - start + latency)) + i % 2] : original[i];
        if (bounced[i] != expected)
        {
            ADD_FAILURE() << "bounced frame " << frame << " side " << i % 2 << ": " << bounced[i]
                          << " != " << expected;
            ++mismatches;
        }
    }
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(Samples(w, 0, length), original);
}

namespace
{
void ArmOnSoundThread()
{
    static thread_local bool armed = false;
    if (!armed)
    {
        realtime_probe::Arm();
        armed = true;
    }
}

// The installed chain as the read completion runs it, counted while it runs.
RURInsertChain gInstalledChain = nullptr;
void ProbedChain(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    realtime_probe::Resume();
    gInstalledChain(data, channels, frames, bits);
    realtime_probe::Disarm();
}

} // namespace

// Five inserts: the sound thread and the chain's runs in the read completion neither allocate nor
// wait for a lock while a selection plays through them with parameter, program and MIDI traffic
// from the main thread (the MIDI delivered by the chain's runs).
TEST_F(VSTPlayback, TheSoundThreadAndTheChainNeitherAllocateNorWaitForALockWithInsertsRunning)
{
    InsertFive();
    RURWin* w = Document(MakeSignal(16, 2, 2 * 44100));
    gInstalledChain = gInsertChain.load();
    gInsertChain.store(&ProbedChain);
    SndSetSoundThreadObserver(&ArmOnSoundThread);
    ASSERT_EQ(RUR_AQAdd(w, 0, 44100, 0, 1.0f, -1, -1), 0);
    for (int i = 0; i < 60000 && ThePlayback().queue.numAQ.load() > 0; ++i)
    {
        if (i % 20 == 0)
            Traffic(i / 20);
        RUR_TaskManager();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read before the channel closes: the sound thread's own exit frees its state.
    const realtime_probe::Counts counts = realtime_probe::Read();
    SndSetSoundThreadObserver(nullptr);
    gInsertChain.store(gInstalledChain);
    const auto played = RunQueue();
    ASSERT_EQ(played.size(), size_t(2 * 44100));
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // The chain ran: the test effect in the last slot keeps every sample within half of full scale.
    // A block whose run found the plug-in lock held by the traffic passes dry (by design, the audio
    // side never waits), so only whole stretches of 1,024 samples are asked to be within it, and at
    // least one of them; the test signal, spread over the whole range, has samples above half of full
    // scale in every such stretch.
    bool processedStretch = false;
    for (size_t at = 0; at + 1024 <= played.size() && !processedStretch; at += 1024)
        processedStretch = std::all_of(played.begin() + long(at), played.begin() + long(at + 1024),
                                       [](int16_t v) { return std::abs(int(v)) <= 16384; });
    EXPECT_TRUE(processedStretch);
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 1000);
}

using VSTDriver = VSTTest;

// Through the audio driver's output routine, at 64-frame buffers of 32-bit samples: the inserts are
// told the driver's buffer size; the driver thread's passes through five inserts neither allocate nor
// wait for a lock while the main thread sends parameter, program and MIDI traffic; and what reaches
// the outputs once the traffic has ended is the processed signal: a sine of half full scale comes
// out at about a quarter (Marlo and the EQ at their neutral settings, the test effect halving).
TEST_F(VSTDriver, TheDriverOutputRunsTheInsertsWithoutAllocatingOrWaiting)
{
    constexpr int32_t kFrames = 64, kBlocks = 50, kTraffic = 400;
    driver_test::MakeTable();
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
    TamsinDummySetup setup;
    setup.outputType = kASIOInt32;
    setup.preferredSize = kFrames;
    driver_test::Dummy().configure(&setup);
    ASSERT_EQ(RUR_ActivateASIODriver(driver_test::kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePlayback().driverOutput.gASIOStereo = 1;
    ThePlayback().driverOutput.gASIOLeftOnly = 0;
    ThePlayback().driverOutput.gASIORightOnly = 0;
    ThePlayback().driverOutput.gASIOPlayBPS = 4;
    RUR_ASIOClearConversion();
    RUR_ASIOSelectFormat(kASIOInt32);

    InsertFive();
    EXPECT_EQ(gOurVSTBlockSize.load(), kFrames);
    RUR_PrepareVSTForPlayback(44100.0);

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
            // Silence while the traffic runs (a pass that finds the lock taken plays unprocessed),
            // then the sine, kept for the check.
            while (!trafficDone.load())
            {
                std::fill(scratch.begin(), scratch.end(), 0);
                CopyOutputData(0, reinterpret_cast<Ptr>(scratch.data()), 0, 0, 0, 0);
            }
            for (int32_t b = 0; b < kBlocks; ++b)
            {
                CopyOutputData(b % 2, reinterpret_cast<Ptr>(blocks[size_t(b)].data()), 0, 0, 0, 0);
                const auto* out = static_cast<const int32_t*>(
                    gASIODrivers[driver_test::kTamsin].bufferInfos[0].buffers[b % 2]);
                std::copy(out, out + kFrames, left.begin() + b * kFrames);
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    for (int i = 0; i < kTraffic; ++i)
        Traffic(i);
    trafficDone.store(true);
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    int64_t peak = 0;
    for (int32_t v : left)
        peak = std::max<int64_t>(peak, std::abs(int64_t(v)));
    EXPECT_GT(peak, int64_t(0.23 * 2147483648.0));
    EXPECT_LT(peak, int64_t(0.27 * 2147483648.0));
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
}

namespace
{
int32_t gTicks = 0;
uint32_t ProgressClock()
{
    return uint32_t(gTicks += 40); // every progress report a processed one
}

// The chain's conversions of one sample of a depth to float and back (the rules of its format
// table): 16-bit s / 32767 and x * 32767 rounded to the nearest word; 24-bit s / 2^23 and x * 2^23
// rounded, held to the width; 32-bit v x 2^-31 and truncate(x * 2147483647).
float ToFloat(int32_t v, int16_t bits)
{
    if (bits == 16)
        return float(v) / 32767.0f;
    return float(double(bits == 24 ? v * 256 : v) * (1.0 / 2147483648.0));
}
int32_t FromFloat(float x, int16_t bits)
{
    if (bits == 16)
        return Word16(x);
    if (bits == 24)
        return int32_t(std::clamp(std::lround(double(x) * 8388608.0), -8388608L, 8388607L));
    return int32_t(double(x) * 2147483647.0);
}

class VSTBounce : public VSTTest
{
protected:
    void SetUp() override
    {
        VSTTest::SetUp();
        Link(kEffects + "/test-accumulate.so", "Half.so");
        ASSERT_EQ(Scan(), 1);
        mWet = ThePreferences().VSTEnvelope;
        mIncrement = ThePlayback().soundOut.dbIncSize.load();
        ThePlayback().soundOut.dbIncSize.store(1024); // several blocks over the selections below
    }
    void TearDown() override
    {
        ThePreferences().VSTEnvelope = mWet;
        ThePlayback().soundOut.dbIncSize.store(mIncrement);
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(QuietProgressHooks()));
        VSTTest::TearDown();
    }
    RURWin* Current(RURWin* w)
    {
        currRURWin = int16_t(w - gafmWin);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
        return w;
    }
    Envelope mWet;
    int32_t mIncrement = 0;
};

} // namespace

// 32-bit stereo, the audio driver's block, without an insert: each sample comes back as the
// conversion rules give it, v x 2^-31 clipped to [-1, 1] and truncate(x x 2147483647) in double
// precision, for every block length up to 20 frames (the converters take several frames at a time
// and finish the rest one by one). The values include both ends of the range, samples next to them
// and ones whose product falls just short of a whole number.
TEST_F(VSTChain, ThirtyTwoBitStereoBlocksOfEveryLengthComeBackByTheConversionRules)
{
    const std::vector<int32_t> values = {INT32_MIN,
                                         INT32_MIN + 1,
                                         -1234567890,
                                         -65536,
                                         -129,
                                         -1,
                                         0,
                                         1,
                                         127,
                                         128,
                                         255,
                                         65535,
                                         1 << 24,
                                         987654321,
                                         INT32_MAX - 1,
                                         INT32_MAX,
                                         1073741824,
                                         -1073741824,
                                         3,
                                         -3};
    for (int32_t frames = 1; frames <= 20; ++frames)
    {
        SCOPED_TRACE(frames);
        std::vector<int32_t> block(size_t(2 * frames));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = values[(i * 7 + size_t(frames)) % values.size()];
        const std::vector<int32_t> input = block;
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, frames, 32, nullptr, 0, 0);
        for (size_t i = 0; i < block.size(); ++i)
            EXPECT_EQ(block[i], FromFloat(std::clamp(ToFloat(input[i], 32), -1.0f, 1.0f), 32))
                << "sample " << i << " from " << input[i];
    }
}

// 16- and 24-bit blocks (24-bit as three bytes, least significant first) without an insert come back
// sample for sample, mono and stereo: a table of the ends of each range, the words next to them,
// powers of two and their neighbours, and random words; then, in stereo, every word of the width.
TEST_F(VSTChain, SixteenAndTwentyFourBitBlocksWithoutAnInsertComeBackUnchanged)
{
    struct Case
    {
        int16_t bits, channels;
    } const cases[] = {{16, 1}, {16, 2}, {24, 1}, {24, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit, " << c.channels << " channel(s)");
        const int32_t top = (1 << (c.bits - 1)) - 1, bottom = -top - 1;
        std::vector<int32_t> table = {bottom, bottom + 1, bottom + 2, -2, -1, 0, 1, 2, top - 2, top - 1, top};
        for (int b = 0; b < c.bits - 1; ++b)
            for (int32_t v : {1 << b, (1 << b) - 1, (1 << b) + 1})
                for (int32_t sign : {1, -1})
                    if (sign * v >= bottom && sign * v <= top)
                        table.push_back(sign * v);
        std::mt19937 random(20261218u + uint32_t(c.bits * 2 + c.channels));
        std::uniform_int_distribution<int32_t> word(bottom, top);
        for (int i = 0; i < 4000; ++i)
            table.push_back(word(random));
        // Every word of the width, after the table, in blocks the chain accepts.
        std::vector<int32_t> sweep(size_t(top) - size_t(int64_t(bottom)) + 1);
        for (size_t i = 0; i < sweep.size(); ++i)
            sweep[i] = bottom + int32_t(i);
        for (const std::vector<int32_t>* values : {&table, &sweep})
        {
            if (values == &sweep && c.channels == 1)
                continue; // a stereo block takes every word through both channels' loops

            const int32_t frames = int32_t(values->size()) / c.channels;
            const size_t width = c.bits == 16 ? 2 : 3;
            std::vector<uint8_t> block(size_t(kVSTMaxBlock) * size_t(c.channels) * width);
            size_t wrong = 0;
            for (int32_t at = 0; at < frames && wrong < 10; at += kVSTMaxBlock)
            {
                const int32_t n = std::min(kVSTMaxBlock, frames - at);
                const size_t first = size_t(at) * size_t(c.channels), count = size_t(n) * size_t(c.channels);
                for (size_t i = 0; i < count; ++i)
                {
                    const uint32_t v = uint32_t((*values)[first + i]);
                    for (size_t b = 0; b < width; ++b)
                        block[i * width + b] = uint8_t(v >> (8 * b)); // this processor's order
                }
                RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), c.channels, n, c.bits, nullptr,
                                        0, 0);
                for (size_t i = 0; i < count && wrong < 10; ++i)
                {
                    uint32_t u = 0;
                    for (size_t b = 0; b < width; ++b)
                        u |= uint32_t(block[i * width + b]) << (8 * b);
                    const int32_t got = int32_t(u << (32 - c.bits)) >> (32 - c.bits); // sign-extended
                    if (got != (*values)[first + i])
                    {
                        ADD_FAILURE() << (values == &table ? "table" : "sweep") << " sample " << first + i
                                      << ": " << (*values)[first + i] << " came back as " << got;
                        ++wrong;
                    }
                }
            }
        }
    }
}

// The test effect halves its input and reports a latency of 7. A bounce puts
// w x half + (1 - w) x dry in place of the selection, w being the wet/dry envelope at the render's
// position (delay + k) / (delay + length), the output moved earlier by the delay: its last delay
// frames come from past the selection's end, silence past the document's. The rest of the document
// stays; one undo gives the original back.
TEST_F(VSTBounce, RendersTheSelectionThroughTheInsertsWithTheWetDryEnvelopeAndTheDelay)
{
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 2), 1);
    constexpr int32_t kLength = 6000;
    struct Case
    {
        const char* what;
        int16_t bits, channels;
        int32_t start, end; // an empty selection bounces the whole document
        bool ramp;          // the envelope fades from processed (1) to dry (0), else fully wet
        int32_t delay;
    } const cases[] = {
        {"16-bit stereo", 16, 2, 1000, 5000, false, 0},
        {"24-bit stereo, wet to dry", 24, 2, 1000, 5000, true, 0},
        {"32-bit mono, nothing selected", 32, 1, 300, 300, false, 0},
        {"16-bit mono to the end, delay 7", 16, 1, 2000, kLength, false, 7},
        {"24-bit mono, wet to dry, delay 7", 24, 1, 100, 3000, true, 7},
        {"32-bit stereo, delay over a block", 32, 2, 10, 4000, false, 1500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NewEnvelope(&ThePreferences().VSTEnvelope);
        NewSegment(&ThePreferences().VSTEnvelope, 0.0f, 1.0f);
        NewSegment(&ThePreferences().VSTEnvelope, 1.0f, c.ramp ? 0.0f : 1.0f);
        RURWin* w = Current(Document(MakeSignal(c.bits, c.channels, kLength)));
        w->selStart = c.start;
        w->selEnd = c.end;
        const std::vector<int32_t> before = Samples(w, 0, kLength);
        ASSERT_EQ(RUR_VSTBounce(c.delay), 1);
        const int32_t start = c.start == c.end ? 0 : c.start, end = c.start == c.end ? kLength : c.end;
        EXPECT_EQ(w->selStart, start);
        EXPECT_EQ(w->selEnd, end);
        const std::vector<int32_t> after = Samples(w, 0, kLength);
        const int32_t total = c.delay + end - start;
        size_t wrong = 0;
        for (int32_t f = 0; f < kLength && wrong < 5; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                const size_t i = size_t(f) * size_t(c.channels) + size_t(ch);
                int32_t want = before[i];
                if (f >= start && f < end)
                {
                    const int32_t source = f + c.delay; // render position of this output frame
                    const float dry =
                        source < kLength
                            ? ToFloat(before[size_t(source) * size_t(c.channels) + size_t(ch)], c.bits)
                            : 0.0f;
                    const float wet = std::clamp(0.5f * dry, -1.0f, 1.0f);
                    float x = wet;
                    if (c.ramp)
                    {
                        const float level = GetEnvelopeMeasurement(
                            &ThePreferences().VSTEnvelope, float(double(source - start) / double(total)));
                        x = level * wet + (1.0f - level) * dry;
                    }
                    want = FromFloat(x, c.bits);
                }
                if (after[i] != want)
                {
                    ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << after[i] << " != " << want;
                    ++wrong;
                }
            }
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w, 0, kLength), before);
    }
}

// With every insert bypassed a bounce gives the document back sample for sample at 16 and 24 bits,
// the ends of the range and the words next to them included (the chain still converts each block to
// float and back), also under a wet/dry envelope that goes from 80 % to 30 % processed (a blend of
// the dry signal with itself at such levels is not the signal again in single precision).
TEST_F(VSTBounce, WithEveryInsertBypassedTheBounceLeavesTheSamplesAsTheyWere)
{
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 3), 1);
    gVSTPlugInW[0].bypass.store(1);
    gVSTPlugInW[3].bypass.store(1);
    struct Case
    {
        int16_t bits, channels;
        double rate;
        bool ramp; // the envelope goes from 0.8 to 0.3, else it is fully wet
    } const cases[] = {{24, 1, 96000.0, false}, {24, 2, 44100.0, false}, {16, 2, 44100.0, false},
                       {16, 1, 96000.0, false}, {24, 2, 48000.0, true},  {16, 2, 48000.0, true}};
    constexpr int32_t kLength = 9000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.bits << "-bit, " << c.channels << " channel(s)" << (c.ramp ? ", partly wet" : ""));
        NewEnvelope(&ThePreferences().VSTEnvelope);
        NewSegment(&ThePreferences().VSTEnvelope, 0.0f, c.ramp ? 0.8f : 1.0f);
        NewSegment(&ThePreferences().VSTEnvelope, 1.0f, c.ramp ? 0.3f : 1.0f);
        RURFile* file = MakeSignal(c.bits, c.channels, kLength, c.rate);
        // The first frames: the ends of the range and their neighbours, in every channel.
        const int32_t top = (1 << (c.bits - 1)) - 1, bottom = -top - 1;
        const std::vector<int32_t> ends = {bottom, bottom + 1, -2, -1, 0, 1, 2, top - 1, top};
        const int width = c.bits == 16 ? 2 : 4;
        std::vector<char> words(ends.size() * size_t(c.channels) * size_t(width));
        for (size_t f = 0; f < ends.size(); ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                Put(words.data() + (f * size_t(c.channels) + size_t(ch)) * size_t(width), width,
                    ends[(f + size_t(ch)) % ends.size()]);
        ASSERT_TRUE(RUR_WriteRURSamps(file, 0, int32_t(ends.size()), words.data()));
        RURWin* w = Current(Document(file));
        const std::vector<int32_t> before = Samples(w, 0, kLength);
        ASSERT_EQ(RUR_CalculatePluginLatency(), 0);
        w->selStart = w->selEnd = 0; // the whole document
        ASSERT_EQ(RUR_VSTBounce(0), 1);
        const std::vector<int32_t> after = Samples(w, 0, kLength);
        ASSERT_EQ(after.size(), before.size());
        size_t changed = 0, shown = 0;
        for (size_t i = 0; i < before.size(); ++i)
            if (after[i] != before[i])
            {
                ++changed;
                if (shown++ < 5)
                    ADD_FAILURE() << "sample " << i << ": " << before[i] << " came back as " << after[i];
            }
        EXPECT_EQ(changed, 0u) << "of " << before.size();
    }
}

// The test effect is told the rate of the document it runs for while it is switched off, and switched
// on after it, before it processes anything: in playback's preparation, in Bounce Plug-Ins (also when it
// was inserted while a document of another rate was in front: it takes no rate while switched on),
// when it is inserted while nothing plays (the chain then runs it before any preparation) and when it
// is inserted after an insertion into its slot failed while another document of the same rate played
// (the rate sent to the effect that failed is not the new effect's).
TEST_F(VSTBounce, TheInsertsAreToldTheDocumentsRateBeforeTheyProcess)
{
    enum Path
    {
        kPlayed,
        kBounced,
        kInserted,
        kInsertedAfterAFailure
    };
    struct Case
    {
        const char* what;
        double rate;
        Path path;
        double insertedAt = 0.0; // the rate of the document in front at the insertion; 0: rate
    } const cases[] = {
        {"played at 48 kHz", 48000.0, kPlayed},
        {"played at 96 kHz", 96000.0, kPlayed},
        {"bounced at 48 kHz", 48000.0, kBounced},
        {"bounced at 96 kHz", 96000.0, kBounced},
        {"inserted at 44.1 kHz, played at 96 kHz", 96000.0, kPlayed, 44100.0},
        {"inserted at 44.1 kHz, bounced at 96 kHz", 96000.0, kBounced, 44100.0},
        {"inserted at 96 kHz, bounced at 44.1 kHz", 44100.0, kBounced, 96000.0},
        {"inserted in front of a 48 kHz document", 48000.0, kInserted},
        {"inserted in front of a 96 kHz document", 96000.0, kInserted},
        {"inserted after a failure, 48 kHz", 48000.0, kInsertedAfterAFailure},
    };
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 1), 1);
    const auto rates =
        reinterpret_cast<void (*)(float*, float*)>(dlsym(gVSTPlugIns[0].handle, "TestEffectRates"));
    ASSERT_NE(rates, nullptr);
    RUR_DeInstantiateVSTPlug(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        float told = 0.0f, atFirstProcess = 0.0f;
        if (c.path == kInsertedAfterAFailure)
        {
            // An insertion while a document of the same rate plays, whose switching on fails.
            RURWin* playing = Document(MakeSignal(16, 2, 200000, c.rate));
            ASSERT_EQ(RUR_AQAdd(playing, 0, 200000, 0, 1.0f, -1, -1), 0);
            RUR_TaskManager(); // starts the entry
            setenv("ZEPH_TEST_EFFECT_SHAPE", "resumefails", 1);
            EXPECT_EQ(RUR_InstantiateVSTPlug(0, 1), 0);
            unsetenv("ZEPH_TEST_EFFECT_SHAPE");
            while (ThePlayback().queue.numAQ.load() > 0)
            {
                RUR_AQStop(0);
                RUR_AQDelete(0);
            }
        }
        RURWin* w = Current(Document(MakeSignal(16, 2, 6000, c.rate)));
        if (c.insertedAt > 0.0)
            Current(Document(MakeSignal(16, 2, 100, c.insertedAt)));
        rates(&told, &atFirstProcess); // starts the records afresh
        ASSERT_EQ(RUR_InstantiateVSTPlug(0, 1), 1);
        currRURWin = int16_t(w - gafmWin);
        switch (c.path)
        {
        case kPlayed:
            ASSERT_FALSE(Play(w, {0, 6000}).empty());
            break;
        case kBounced:
            w->selStart = 1000;
            w->selEnd = 5000;
            ASSERT_EQ(RUR_VSTBounce(0), 1);
            break;
        case kInserted:
        case kInsertedAfterAFailure:
        {
            std::vector<int16_t> block(2 * 64, 1000);
            RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, 64, 16, nullptr, 0, 0);
            break;
        }
        }
        rates(&told, &atFirstProcess);
        EXPECT_EQ(told, float(c.rate));
        EXPECT_EQ(atFirstProcess, float(c.rate));
        RUR_DeInstantiateVSTPlug(1);
    }
}

namespace
{
bool WriteWave(const std::string& path, const std::vector<float>& samples, int rate, int channels)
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

// lv2apply's rendering of a float WAV file of the given channel count through the plug-in with the
// control values, the plug-in found in the installed LV2 folders; empty when it failed.
std::vector<float> Lv2apply(const std::string& in, const std::string& out, const std::string& uri,
                            const std::string& controls, int channels)
{
    const std::string command = "LV2_PATH='" ZEPH_INSTALLED_LV2_PATH "' lv2apply -i '" + in + "' -o '" + out +
                                "' " + controls + " '" + uri + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return info.channels == channels ? samples : std::vector<float>{};
}

} // namespace

// LSP's equalisers (VST 2) against lv2apply's rendering of their LV2 builds over the same samples at
// the bounced document's rate, frame for frame (lag 0), within float rounding: the 16-band graphic
// equaliser (stereo) with its 1 kHz band at the top of its range (the parameter at 1, the LV2 control
// g_9 at its maximum, 63.095749), and the 16-band parametric equaliser (mono) with its first band a
// bell (ft_0 = 1, the parameter 1/8 of its range 0..8) at 24 kHz (f_0 at the top of its range) or at
// 1 kHz and +36 dB (g_0 at the top). The effect is inserted while a document of one rate is in front and a
// document of another rate is bounced: the bounce runs at the bounced document's rate, also when the
// chain ran the effect at the insertion's rate in between (LSP's equalisers work out their filters
// as they first process and not again for a new rate alone). The renderings of one effect at different rates
// differ far beyond the tolerance.
TEST_F(VSTBounce, ABounceThroughLSPsEqualisersEqualsLv2applyAtTheDocumentsRate)
{
    struct Control
    {
        const char* name; // the VST parameter's name, as the LV2 control's symbol
        float value;      // the VST parameter's value (0 to 1)
    };
    struct Case
    {
        const char* file; // in LSP's VST folder
        const char* uri;  // the LV2 build
        int16_t channels;
        std::vector<Control> controls;
        const char* lv2Controls;
        double insertedAt, bouncedAt;
        // The chain ran a block between the insertion and the bounce, as the driver's passes do while
        // nothing plays: the effect has worked out its filters at the insertion's rate.
        bool ranBefore = false;
    };
    const char* const kGraphic = "graph-equalizer-x16-stereo";
    const char* const kGraphicURI = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_stereo";
    const char* const kParametric = "para-equalizer-x16-mono";
    const char* const kParametricURI = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono";
    const std::vector<Control> graphic = {{"g_9", 1.0f}};
    const std::vector<Control> parametric = {{"ft_0", 0.125f}, {"f_0", 1.0f}, {"g_0", 1.0f}};
    const char* const graphicLV2 = "-c g_9 63.095749";
    const char* const parametricLV2 = "-c ft_0 1 -c f_0 24000 -c g_0 63.095749";
    // The bell at 1 kHz: f_0 spans 10 Hz to 24 kHz on a logarithmic scale, so 1 kHz is at
    // log(1000 / 10) / log(24000 / 10).
    const std::vector<Control> parametric1k = {
        {"ft_0", 0.125f}, {"f_0", float(std::log(100.0) / std::log(2400.0))}, {"g_0", 1.0f}};
    const char* const parametric1kLV2 = "-c ft_0 1 -c f_0 1000 -c g_0 63.095749";
    const Case cases[] = {
        {kGraphic, kGraphicURI, 2, graphic, graphicLV2, 44100.0, 44100.0},
        {kGraphic, kGraphicURI, 2, graphic, graphicLV2, 44100.0, 48000.0},
        {kGraphic, kGraphicURI, 2, graphic, graphicLV2, 48000.0, 96000.0},
        {kParametric, kParametricURI, 1, parametric, parametricLV2, 44100.0, 44100.0},
        {kParametric, kParametricURI, 1, parametric, parametricLV2, 44100.0, 96000.0},
        {kParametric, kParametricURI, 1, parametric, parametricLV2, 96000.0, 44100.0},
        {kParametric, kParametricURI, 1, parametric1k, parametric1kLV2, 44100.0, 96000.0, true},
        {kGraphic, kGraphicURI, 2, graphic, graphicLV2, 96000.0, 44100.0, true},
    };
    for (const char* file : {kGraphic, kParametric})
        Link(std::string("/usr/lib/vst/lsp-plugins/") + file + ".so", std::string(file) + ".so");
    ASSERT_EQ(Scan(), 3); // the two and the test effect
    constexpr int32_t kFrames = 4800;
    // The loudest output is near 0.25 (1/256 boosted by 36 dB): 1e-6 is some 30 float steps there.
    constexpr float kTolerance = 1e-6f;
    std::map<std::string, std::map<double, std::vector<float>>> renderings;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " inserted at " + std::to_string(int(c.insertedAt)) +
                     " Hz, bounced at " + std::to_string(int(c.bouncedAt)) + " Hz" +
                     (c.ranBefore ? ", run in between" : ""));
        const int16_t eq = IndexOf(c.file);
        ASSERT_GE(eq, 0);
        Current(Document(MakeSignal(16, c.channels, 100, c.insertedAt)));
        const int16_t insertedIn = currRURWin;
        ASSERT_EQ(RUR_InstantiateVSTPlug(eq, 0), 1);
        AEffect* e = gVSTPlugInW[0].effect;
        for (const Control& control : c.controls)
        {
            int32_t found = -1;
            for (int32_t p = 0; p < e->numParams && found < 0; ++p)
            {
                char name[64] = {};
                e->dispatcher(e, effGetParamName, p, 0, name, 0.0f);
                if (std::string(name) == control.name)
                    found = p;
            }
            ASSERT_GE(found, 0) << control.name;
            e->setParameter(e, found, control.value);
        }
        if (c.ranBefore)
        {
            // An impulse, which the boosted band rings on.
            std::vector<int32_t> block(size_t(c.channels) * 64, 0);
            block[0] = 1 << 24;
            const std::vector<int32_t> before = block;
            RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), c.channels, 64, 32, nullptr, 0, 0);
            EXPECT_NE(block, before);
        }

        // Noise at -48 dBFS, the same at every rate (a 32-bit document: the chain reads v x 2^-31).
        const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * c.channels * 4);
        ASSERT_GE(slot, 0);
        RURFile* file = &availRUR[slot];
        file->frames = kFrames;
        file->channels = c.channels;
        file->bits = 32;
        file->rate = c.bouncedAt;
        std::vector<int32_t> samples(size_t(c.channels) * kFrames);
        uint32_t seed = 12345;
        for (int32_t& v : samples)
        {
            seed = seed * 1664525u + 1013904223u;
            v = int32_t(seed) >> 8;
        }
        ASSERT_TRUE(RUR_WriteRURSamps(file, 0, kFrames, reinterpret_cast<Ptr>(samples.data())));
        RURWin* w = Current(Document(file));
        w->selStart = w->selEnd = 0; // the whole document
        ASSERT_EQ(RUR_VSTBounce(0), 1);
        const std::vector<int32_t> bounced = Samples(w, 0, kFrames);
        // Asked for its rate with the insertion's document in front again, the effect hears the rate
        // it runs at.
        const int16_t bouncedIn = currRURWin;
        currRURWin = insertedIn;
        AEffect* running = gVSTPlugInW[0].effect;
        EXPECT_EQ(hostCallback(running, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f),
                  intptr_t(c.bouncedAt));
        const auto* time = reinterpret_cast<const VstTimeInfo*>(
            hostCallback(running, audioMasterGetTime, 0, 0, nullptr, 0.0f));
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->sampleRate, c.bouncedAt);
        currRURWin = bouncedIn;

        std::vector<float> in(samples.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = ToFloat(samples[i], 32);
        const std::string name =
            PathOf(std::string("in-") + c.file + "-" + std::to_string(int(c.bouncedAt)) + ".wav");
        ASSERT_TRUE(WriteWave(name, in, int(c.bouncedAt), c.channels));
        const std::vector<float> want = Lv2apply(name, name + ".out.wav", c.uri, c.lv2Controls, c.channels);
        ASSERT_EQ(want.size(), bounced.size()) << "lv2apply did not render";
        size_t wrong = 0, changed = 0;
        for (size_t i = 0; i < want.size(); ++i)
        {
            const float got = float(double(bounced[i]) / 2147483647.0);
            changed += std::fabs(got - in[i]) > 100 * kTolerance;
            if (std::fabs(got - std::clamp(want[i], -1.0f, 1.0f)) > kTolerance && wrong++ < 5)
                ADD_FAILURE() << "frame " << i / size_t(c.channels) << " side " << i % size_t(c.channels)
                              << ": " << got << " != " << want[i];
        }
        EXPECT_GT(changed, want.size() / 2); // the band's boost changed the noise
        renderings[std::string(c.file) + " " + c.lv2Controls][c.bouncedAt] = want;
        RUR_DeInstantiateVSTPlug(0);
    }
    // The yardstick tells the rates apart: each rendering differs from the others beyond the tolerance.
    for (const auto& [file, byRate] : renderings)
        for (auto a = byRate.begin(); a != byRate.end(); ++a)
            for (auto b = std::next(a); b != byRate.end(); ++b)
            {
                float most = 0.0f;
                for (size_t i = 0; i < a->second.size(); ++i)
                    most = std::max(most, std::fabs(a->second[i] - b->second[i]));
                EXPECT_GT(most, 1000 * kTolerance) << file << " at " << a->first << " and " << b->first;
            }
}

// An effect that has processed at one rate and is prepared for another is made afresh at the new rate
// and keeps what it was set to, through its parameters or, where it keeps one, its chunk. The test
// effect is a single object that its entry point, called again, sets back to its defaults ("Gain" 1;
// its output is its input times "Gain"): set to 0.5 and run once at 44.1 kHz, it still halves a 96 kHz
// document's samples in the bounce that follows.
TEST_F(VSTBounce, AnEffectMadeAfreshForAnotherRateKeepsItsSettings)
{
    Link(kEffects + "/test-params.so", "Params.so");
    ASSERT_EQ(Scan(), 2);
    const int16_t params = IndexOf("Params");
    ASSERT_GE(params, 0);
    for (const char* shape : {"", "chunks"})
    {
        SCOPED_TRACE(*shape ? shape : "parameters");
        setenv("ZEPH_TEST_EFFECT_SHAPE", shape, 1);
        Current(Document(MakeSignal(16, 2, 100, 44100.0)));
        ASSERT_EQ(RUR_InstantiateVSTPlug(params, 0), 1);
        AEffect* e = gVSTPlugInW[0].effect;
        e->setParameter(e, 0, 0.5f);
        std::vector<int16_t> block(2 * 64, 1000);
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, 64, 16, nullptr, 0, 0);
        EXPECT_EQ(block[0], FromFloat(0.5f * ToFloat(1000, 16), 16));

        RURWin* w = Current(Document(MakeSignal(16, 2, 3000, 96000.0)));
        w->selStart = w->selEnd = 0; // the whole document
        const std::vector<int32_t> before = Samples(w, 0, 3000);
        ASSERT_EQ(RUR_VSTBounce(0), 1);
        const std::vector<int32_t> after = Samples(w, 0, 3000);
        size_t wrong = 0;
        for (size_t i = 0; i < before.size() && wrong < 5; ++i)
            if (after[i] != FromFloat(0.5f * ToFloat(before[i], 16), 16))
                ADD_FAILURE() << "sample " << i << ": " << after[i] << " from " << before[i] << " ("
                              << ++wrong << ")";
        ASSERT_NE(gVSTPlugInW[0].effect, nullptr);
        EXPECT_EQ(gVSTPlugInW[0].effect->getParameter(gVSTPlugInW[0].effect, 0), 0.5f);
        RUR_DeInstantiateVSTPlug(0);
    }
    unsetenv("ZEPH_TEST_EFFECT_SHAPE");
}

// The editor of an effect made afresh for another rate is opened again where its window stood among
// the others, at its place on the screen: the bounced document's window stays in front and keeps the
// keyboard, also when the plug-in's window is hidden; a plug-in window that was in front stays there.
TEST_F(VSTBounce, AnEffectMadeAfreshForAnotherRateLeavesItsWindowWhereItWas)
{
    // DPF's 3-band EQ makes a new effect at each call of its entry point (the test effects are single
    // objects, which the host keeps rather than make afresh).
    Link(kThreeBandEQ, "3BandEQ-vst.so");
    ASSERT_EQ(Scan(), 2);
    const int16_t eq = IndexOf("3BandEQ-vst");
    ASSERT_GE(eq, 0);
    enum Place
    {
        kBehind, // shown behind the document's window
        kHidden, // hidden by its close box
        kInFront // shown in front of the document's window
    };
    for (const Place place : {kBehind, kHidden, kInFront})
    {
        SCOPED_TRACE(place == kBehind ? "behind" : place == kHidden ? "hidden" : "in front");
        Current(Document(MakeSignal(16, 2, 100, 44100.0)));
        ASSERT_EQ(RUR_InstantiateVSTPlug(eq, 0), 1);
        AEffect* const inserted = gVSTPlugInW[0].effect;
        WindowRef plugIn = gVSTPlugInW[0].window;
        ASSERT_NE(plugIn, nullptr);
        MoveWindow(plugIn, 300, 200, false); // away from where the window was made
        std::vector<int16_t> block(2 * 64, 1000);
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), 2, 64, 16, nullptr, 0, 0);

        // The bounced document's window, made after the plug-in's and so in front of it.
        RURWin* w = Current(Document(MakeSignal(16, 2, 3000, 96000.0)));
        w->selStart = w->selEnd = 0;
        const Rect frame{60, 40, 260, 640};
        WindowRef document = nullptr;
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &frame, &document),
                  noErr);
        ShowWindow(document);
        if (place == kHidden)
            RUR_HideVSTWindow(0);
        if (place == kInFront)
            SelectWindow(plugIn);
        WindowRef const front = place == kInFront ? plugIn : document;
        WindowRef const back = place == kInFront ? document : plugIn;
        ASSERT_EQ(FrontWindow(), front);
        ASSERT_EQ(GetNextWindow(front), back);
        Rect before{};
        GetWindowBounds(plugIn, kWindowContentRgn, &before);

        ASSERT_EQ(RUR_VSTBounce(0), 1);
        ASSERT_NE(gVSTPlugInW[0].effect, nullptr);
        EXPECT_NE(gVSTPlugInW[0].effect, inserted); // made afresh at the bounced document's rate
        ASSERT_EQ(gVSTPlugInW[0].window, plugIn);
        EXPECT_EQ(FrontWindow(), front);
        EXPECT_EQ(GetNextWindow(front), back);
        EXPECT_EQ(GetUserFocusWindow(), front);
        EXPECT_EQ(bool(IsWindowVisible(plugIn)), place != kHidden);
        EXPECT_EQ(gVSTPlugInW[0].shown != 0, place != kHidden);
        Rect after{};
        GetWindowBounds(plugIn, kWindowContentRgn, &after);
        EXPECT_EQ(std::tie(after.top, after.left, after.bottom, after.right),
                  std::tie(before.top, before.left, before.bottom, before.right));
        EXPECT_EQ(after.top, 200); // where MoveWindow put it
        EXPECT_EQ(after.left, 300);
        RUR_DeInstantiateVSTPlug(0);
        DisposeWindow(document);
    }
}

// Marlo in slot 1 with its Bypass on (it reports 512 frames of latency) and LSP's stereo compressor
// (VST 2, no latency at its defaults) in slot 2: the automatic delay compensates only the slots that
// run, none here, and the bounce equals lv2apply's rendering of the compressor's LV2 build over the same
// noise at lag 0, within float rounding (a delay of 512 would move it 512 frames early).
TEST_F(VSTBounce, ABypassedSlotAddsNoDelayToTheBounce)
{
    Link(kMarlo, "Marlo.vst");
    const char* const kCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";
    Link(kCompressor, "compressor-stereo.so");
    ASSERT_EQ(Scan(), 3); // the two and the test effect
    const int16_t marlo = IndexOf("Marlo"), compressor = IndexOf("compressor-stereo");
    ASSERT_GE(marlo, 0);
    ASSERT_GE(compressor, 0);
    constexpr int32_t kFrames = 9600;
    // Noise at -6 dBFS, loud enough to be compressed (a 32-bit document: the chain reads v x 2^-31).
    const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * 2 * 4);
    ASSERT_GE(slot, 0);
    RURFile* file = &availRUR[slot];
    file->frames = kFrames;
    file->channels = 2;
    file->bits = 32;
    file->rate = 44100.0;
    std::vector<int32_t> samples(size_t(2) * kFrames);
    uint32_t seed = 777;
    for (int32_t& v : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        v = int32_t(seed) >> 1;
    }
    ASSERT_TRUE(RUR_WriteRURSamps(file, 0, kFrames, reinterpret_cast<Ptr>(samples.data())));
    RURWin* w = Current(Document(file));
    ASSERT_EQ(RUR_InstantiateVSTPlug(marlo, 0), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(compressor, 1), 1);
    ASSERT_EQ(gVSTPlugInW[0].effect->initialDelay, 512);
    gVSTPlugInW[0].bypass.store(1);
    RUR_UpdateVSTChain();
    const int32_t latency = RUR_CalculatePluginLatency();
    EXPECT_EQ(latency, 0);
    w->selStart = w->selEnd = 0; // the whole document
    ASSERT_EQ(RUR_VSTBounce(latency), 1);
    const std::vector<int32_t> bounced = Samples(w, 0, kFrames);
    std::vector<float> in(samples.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = ToFloat(samples[i], 32);
    const std::string name = PathOf("bypass-in.wav");
    ASSERT_TRUE(WriteWave(name, in, 44100, 2));
    const std::vector<float> want =
        Lv2apply(name, name + ".out.wav", "http://lsp-plug.in/plugins/lv2/compressor_stereo", "", 2);
    ASSERT_EQ(want.size(), bounced.size()) << "lv2apply did not render";
    constexpr float kTolerance = 1e-5f;
    size_t wrong = 0, changed = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const float got = float(double(bounced[i]) / 2147483647.0);
        changed += std::fabs(got - in[i]) > 100 * kTolerance;
        if (std::fabs(got - std::clamp(want[i], -1.0f, 1.0f)) > kTolerance && wrong++ < 5)
            ADD_FAILURE() << "frame " << i / 2 << " side " << i % 2 << ": " << got << " != " << want[i];
    }
    EXPECT_GT(changed, want.size() / 2); // the compressor changed the noise
    RUR_DeInstantiateVSTPlug(1);
    RUR_DeInstantiateVSTPlug(0);
}

// A bounce starts the inserts from a fresh state, as a render of the selection from its first frame
// would. The test effect's "ramp" adds the k-th frame since it was last switched on at min(1, k / 1024)
// of half, a state that silence does not clear: whatever the effect processed before (a block played
// through it, the bounce's own flush with silence), the bounce's frame k is the source times
// 0.5 x k / 1024 over its first 1024 frames and times 0.5 after them.
TEST_F(VSTBounce, TheBounceStartsTheInsertsFromAFreshState)
{
    setenv("ZEPH_TEST_EFFECT_SHAPE", "ramp", 1);
    RURWin* w = Current(Document(MakeSignal(16, 2, 3000, 44100.0)));
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    std::vector<int16_t> played(2 * 2048, 1000);
    RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(played.data()), 2, 2048, 16, nullptr, 0, 0);
    EXPECT_EQ(played.back(), FromFloat(0.5f * ToFloat(1000, 16), 16)); // the ramp is over
    w->selStart = 0;
    w->selEnd = 3000;
    const std::vector<int32_t> before = Samples(w, 0, 3000);
    ASSERT_EQ(RUR_VSTBounce(0), 1);
    const std::vector<int32_t> after = Samples(w, 0, 3000);
    int wrong = 0;
    for (size_t i = 0; i < before.size() && wrong < 5; ++i)
    {
        const size_t frame = i / 2;
        const float g = frame < 1024 ? float(frame) / 1024.0f : 1.0f;
        const int32_t want = FromFloat(0.5f * g * ToFloat(before[i], 16), 16);
        if (std::abs(after[i] - want) > 1)
            ADD_FAILURE() << "frame " << frame << ": " << after[i] << ", not " << want << " (" << ++wrong << ")";
    }
    RUR_DeInstantiateVSTPlug(0);
    unsetenv("ZEPH_TEST_EFFECT_SHAPE");
}

// Command-period in the progress display: the document and its undo history stay as they were.
// While audio plays the bounce refuses with its message.
TEST_F(VSTBounce, AStoppedBounceOrOneWhilePlayingChangesNothing)
{
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    RURWin* w = Current(Document(MakeSignal(16, 2, 100000)));
    w->selStart = 0;
    w->selEnd = 100000;
    const std::vector<int32_t> before = Samples(w, 0, 100000);
    const int32_t steps = RUR_UndoChainLength(w);

    const Rect bounds{40, 40, 91, 640};
    WindowRef transport = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &transport),
              noErr);
    static WindowRef sTransport;
    sTransport = transport;
    APMProgressHooks hooks = QuietProgressHooks();
    hooks.transport = [] { return sTransport; };
    EXPECT_TRUE(InstallProgressHooks(hooks));
    APM_SetProgressClock(&ProgressClock);
    platform::toolbox::test::KeyDown(47, '.', cmdKey);
    EventRecord e{};
    GetNextEvent(keyDownMask, &e);
    EXPECT_EQ(RUR_VSTBounce(0), 0);
    platform::toolbox::test::KeyUp(47, '.', 0);
    DisposeWindow(transport);
    EXPECT_EQ(Samples(w, 0, 100000), before);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);

    platform::alert::ClearRecordedAlerts();
    ASSERT_EQ(RUR_AQAdd(w, 0, 100000, 0, 1.0f, -1, -1), 0);
    EXPECT_EQ(RUR_VSTBounce(0), 0);
    const auto alerts = platform::alert::RecordedAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().title, "Please stop playback before bouncing effects.");
    EXPECT_EQ(Samples(w, 0, 100000), before);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
}

// Plug-ins > Bounce with automatic latency on: the bounce compensates the inserts' latency (the
// test effect reports 7 frames, so output frame k is half of source frame k + 7) and keeps it as the
// last delay; then it asks whether to bypass the inserts ("Yes"), leave them ("No") or remove them
// ("Disable All").
TEST_F(VSTBounce, ThePlugInsMenuBouncesWithTheMeasuredLatencyAndOffersToBypassOrRemoveTheInserts)
{
    struct Case
    {
        DialogItemIndex answer;
        uint8_t active, bypassed; // of slots 1 and 3 afterwards
    } const cases[] = {{1, 1, 1}, {2, 1, 0}, {3, 0, 0}};
    const uint8_t autoLatency = ThePreferences().gAutoLatency;
    ThePreferences().gAutoLatency = 1;
    ThePreferences().gVSTDelay = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(RUR_InstantiateVSTPlug(0, 1), 1);
        ASSERT_EQ(RUR_InstantiateVSTPlug(0, 3), 1);
        RURWin* w = Current(Document(MakeSignal(16, 1, 3000)));
        w->selStart = 1000;
        w->selEnd = 2000;
        const std::vector<int32_t> before = Samples(w, 0, 3000);
        std::vector<std::string> asked;
        platform::alert::SetAlertRunner(
            [&](const platform::alert::AlertRecord& a)
            {
                asked.push_back(a.title);
                EXPECT_EQ(a.buttons, (std::vector<std::string>{"Yes", "No", "Disable All"}));
                return c.answer;
            });
        DoCommand(int32_t(uint32_t(kPlugInsMenuID) << 16 | 9));
        platform::alert::SetAlertRunner({});
        EXPECT_EQ(asked, std::vector<std::string>{"Bypass all plug-ins after bounce?"});
        EXPECT_EQ(ThePreferences().gVSTDelay, 14); // two slots of 7
        const std::vector<int32_t> after = Samples(w, 0, 3000);
        for (int32_t f : {999, 1000, 1500, 1999, 2000})
        {
            // Two halvings: a quarter of the source frame 14 further on, within the selection.
            const int32_t want =
                f >= 1000 && f < 2000
                    ? Word16(std::clamp(float(before[size_t(f + 14)]) / 32767.0f * 0.25f, kFloor16, 1.0f))
                    : before[size_t(f)];
            EXPECT_EQ(after[size_t(f)], want) << "frame " << f;
        }
        for (int16_t s : {1, 3})
        {
            EXPECT_EQ(gVSTPlugInW[s].active.load(), c.active) << "slot " << s;
            EXPECT_EQ(gVSTPlugInW[s].bypass.load(), c.bypassed) << "slot " << s;
        }
        for (int16_t s = 0; s < kVSTSlots; ++s)
            RUR_DeInstantiateVSTPlug(s);
    }
    ThePreferences().gAutoLatency = autoLatency;
}

// Recording through the inserts on the audio driver, at 64-frame buffers of 32-bit input: a take of
// a sine through DPF's 3-band EQ (every parameter at a fixed, uneven value) holds, sample for sample,
// what the benchmark's small host renders from the same effect and settings in blocks of the same size.
TEST_F(VSTDriver, ATakeThroughTheThreeBandEQEqualsTheSmallHostsRendering)
{
    constexpr int32_t kFrames = 64, kSwitches = 200;
    driver_test::MakeTable();
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
    TamsinDummySetup setup;
    setup.inputType = kASIOInt32;
    setup.outputType = kASIOInt32;
    setup.preferredSize = kFrames;
    setup.rate = 44100.0;
    driver_test::Dummy().configure(&setup);
    ASSERT_EQ(RUR_ActivateASIODriver(driver_test::kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;

    Link(kThreeBandEQ, "3BandEQ-vst.so");
    ASSERT_EQ(Scan(), 1);
    ASSERT_EQ(RUR_InstantiateVSTPlug(0, 0), 1);
    auto settings = [](AEffect* e)
    {
        for (int32_t p = 0; p < e->numParams; ++p)
            e->setParameter(e, p, std::fmod(0.37f + 0.29f * float(p), 1.0f));
    };
    settings(gVSTPlugInW[0].effect);

    // The input: sines of a third of full scale, 441 Hz on the left and 1,000 Hz on the right.
    auto input = [](int64_t frame, int c)
    {
        return int32_t(
            std::lround(715827882.0 * std::sin(2 * M_PI * (c ? 1000.0 : 441.0) * double(frame) / 44100.0)));
    };
    record_test::Folder folder;
    ASSERT_NE(folder.vRefNum, 0);
    ThePreferences().gRecordWithVST = 1;
    ThePreferences().gSGRecordBits = 32;
    ThePreferences().gSGRecordChannels = 2;
    ASSERT_EQ(RUR_SGStartRecording(folder.vRefNum, folder.dirID), noErr);
    EXPECT_EQ(gOurVSTBlockSize.load(), kFrames);
    ASIODriverRecord& r = gASIODrivers[driver_test::kTamsin];
    for (int k = 0; k < kSwitches; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int half = 0; half < 2; ++half)
            {
                auto* in = static_cast<int32_t*>(r.bufferInfos[r.outputBuffers + c].buffers[half]);
                for (int32_t f = 0; f < kFrames; ++f)
                    in[f] = input(int64_t(k) * kFrames + f, c);
            }
        driver_test::Dummy().step(1);
    }
    ASSERT_EQ(RUR_SGFinishTake(), 1);
    ThePreferences().gRecordWithVST = 0;
    const record_test::TakeFile file = record_test::ReadTake(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
    ASSERT_EQ(file.frames, kSwitches * kFrames);

    // The small host: the same effect and settings, the samples as 32-bit values scaled by 2^31 in and
    // 2^31 - 1 out, the result held to full scale.
    vst_host::Effect eq(gVSTPlugIns[0].library, 44100.0f, kFrames);
    settings(eq.Raw());
    std::vector<float> a0(kFrames), a1(kFrames), b0(kFrames), b1(kFrames);
    float* in[2] = {a0.data(), a1.data()};
    float* out[2] = {b0.data(), b1.data()};
    int64_t wrong = 0, changed = 0;
    for (int32_t k = 0; k < kSwitches; ++k)
    {
        for (int32_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c)
                in[c][f] = float(double(input(int64_t(k) * kFrames + f, c)) * (1.0 / 2147483648.0));
        eq.Process(in, out, kFrames);
        for (int32_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const int32_t want = int32_t(double(std::clamp(out[c][f], -1.0f, 1.0f)) * 2147483647.0);
                const int64_t i = (int64_t(k) * kFrames + f) * 2 + c;
                const int32_t got = record_test::SampleAt(file.bytes.data() + file.dataOffset, i, 32);
                wrong += got != want;
                changed += got != input(int64_t(k) * kFrames + f, c);
            }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(changed, int64_t(kSwitches) * kFrames); // the effect changed what was recorded
    RUR_SGDeleteTakeFiles(0);
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
}
