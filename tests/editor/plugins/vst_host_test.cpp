// The VST plug-in host: the scan of a plug-in folder into the slot menus (each new file examined in a
// child process, the verdicts cached), the insert chain over 16-bit blocks with the test effects, the
// host callback's answers, and a selection played through Marlo and DPF's 3-band EQ against what the
// benchmark's small host renders from the same effects and settings.

#include "bench/support/vst_host/vst_host.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_record.h"
#include "editor/plugins/rur_vsthost.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/record/record_fixture.h"
#include "tests/editor/playback/playback_fixture.h"
#include "tests/support/realtime_probe.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <thread>

namespace
{

namespace fs = std::filesystem;

const std::string kMarlo = std::string(MARLO_BUNDLE);
const std::string kEffects = ZEPH_TEST_EFFECTS;
const char* const kThreeBandEQ = "/usr/lib/vst/3BandEQ-vst.so";
const char* const kLSPEqualiser = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
const char* const kLSPLibrary = "/usr/lib/vst/lsp-plugins/lsp-plugins-vst2-1.2.5.so";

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
        mOptions.timeLimitMs = 3000;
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

    MenuRef mSlots[kVSTSlots] = {};
    MenuRef mMakers[kVSTSlots] = {};
    std::string mFolder;
    VSTScanOptions mOptions;
};

using VSTScan = VSTTest;
using VSTChain = VSTTest;
using VSTHostCallback = VSTTest;
using VSTPlayback = VSTTest;

} // namespace

TEST_F(VSTScan, ListsEveryPlugInAndNamesAFileThatCrashesOrHangsOnceWithoutOfferingIt)
{
    Link(kMarlo, "Marlo.vst");
    Link(kThreeBandEQ, "3BandEQ-vst.so");
    Link(kLSPEqualiser, "LSP/para-equalizer-x16-stereo.so");
    Link(kEffects + "/test-abort.so", "test-abort.so");
    Link(kEffects + "/test-hang.so", "test-hang.so");
    Link(kLSPLibrary, "LSP/helper.so"); // loads, but has no entry: quietly not offered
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

    // The next start reads the verdicts from the cache: nothing is reported again, the same list.
    failed.clear();
    for (MenuRef& m : mSlots)
    {
        DisposeMenu(m);
        m = NewMenu(MenuID(158 + (&m - mSlots)), reinterpret_cast<const uint8_t*>("\x03VST"));
    }
    ASSERT_EQ(Scan(&failed), 3);
    EXPECT_TRUE(failed.empty());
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
// 32767 in single precision, the effects, clipping to [-1, 1], then truncate(x * 32767).
TEST_F(VSTChain, RunsTheActiveUnbypassedSlotsInOrderEachWritingItsOwnResult)
{
    Link(kEffects + "/test-accumulate.so", "Accumulate.so");
    ASSERT_EQ(Scan(), 1);
    struct Case
    {
        const char* what;
        std::vector<int16_t> slots, bypassed;
        int16_t channels;
        float gain; // the effects' combined gain
        int32_t latency;
    } const cases[] = {
        {"no insert", {}, {}, 2, 1.0f, 0},
        {"one slot", {3}, {}, 2, 0.5f, 7},
        // Each slot's outputs are cleared first: the second accumulating effect halves the first's
        // result (0.25) rather than adding onto it (0.75).
        {"two slots", {0, 2}, {}, 2, 0.25f, 14},
        {"a bypassed slot is skipped but stays open", {0, 1}, {1}, 2, 0.5f, 14},
        {"mono block", {0}, {}, 1, 0.5f, 7},
    };
    const std::vector<int16_t> input = {1000, -2000, 32767, -32768, 12345, -1, 20000, -30000};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int16_t s : c.slots)
            ASSERT_EQ(RUR_InstantiateVSTPlug(0, s), 1);
        for (int16_t s : c.bypassed)
            gVSTPlugInW[s].bypass.store(1);
        EXPECT_EQ(RUR_CalculatePluginLatency(), c.latency);
        std::vector<int16_t> block = input;
        RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block.data()), c.channels,
                                int32_t(block.size()) / c.channels, 16, nullptr, 0, 0);
        for (size_t k = 0; k < block.size(); ++k)
        {
            const float x = std::clamp(float(input[k]) / 32767.0f * c.gain, -1.0f, 1.0f);
            EXPECT_EQ(block[k], int16_t(x * 32767.0f)) << "sample " << k;
        }
        for (int16_t s = 0; s < kVSTSlots; ++s)
            RUR_DeInstantiateVSTPlug(s);
        EXPECT_EQ(RUR_DeInstantiateVSTPlug(0), 0); // a second removal does nothing
    }
}

// What insertion refuses, with its message, and what it accepts (the test effect in other shapes).
TEST_F(VSTChain, InsertionRefusesWhatTheChainCannotHostAndSaysWhy)
{
    Link(kEffects + "/test-accumulate.so", "Shape.so");
    ASSERT_EQ(Scan(), 1);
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
        EXPECT_EQ(RUR_InstantiateVSTPlug(0, 2), c.result);
        const auto alerts = platform::alert::RecordedAlerts();
        EXPECT_EQ(alerts.empty() ? std::string() : alerts.back().title, c.message);
        EXPECT_EQ(gVSTPlugInW[2].active.load(), c.result);
        if (c.result)
        {
            EXPECT_EQ(gVSTPlugInW[2].wantsMIDI.load(), c.wantsMIDI);
        }
        RUR_DeInstantiateVSTPlug(2);
    }
    unsetenv("ZEPH_TEST_EFFECT_SHAPE");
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

    // The idle request from another thread does no idle work; from the main thread it runs the pump.
    const RURIdleWork pump = RUR_IdleWork();
    RUR_SetIdleWork([] { ++gIdleRuns; });
    std::thread other([] { EXPECT_EQ(hostCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0.0f), 1); });
    other.join();
    EXPECT_EQ(gIdleRuns, 0);
    EXPECT_EQ(hostCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(gIdleRuns, 1);
    RUR_SetIdleWork(pump);
}

TEST_F(VSTPlayback, ASelectionPlayedThroughMarloAndTheThreeBandEQEqualsTheSmallHostsRendering)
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

    RURWin* w = Document(MakeSignal(16, 2, 2 * 44100));
    const int32_t start = 3000, frames = 44100;
    const auto played = Play(w, {start, start + frames});
    ASSERT_EQ(played.size(), size_t(2 * frames));
    const int32_t latency = RUR_CalculatePluginLatency();
    const int32_t block = gOurVSTBlockSize.load();
    ASSERT_GT(block, 0);

    // The small host: the same effects and settings at the same rate, in blocks of the same size.
    vst_host::Effect first(gVSTPlugIns[marlo].library, 44100.0f, block);
    vst_host::Effect second(gVSTPlugIns[eq].library, 44100.0f, block);
    settings(first.Raw());
    settings(second.Raw());
    const size_t size = static_cast<size_t>(block);
    std::vector<float> a0(size), a1(size), b0(size), b1(size), c0(size), c1(size);
    float* in[2] = {a0.data(), a1.data()};
    float* mid[2] = {b0.data(), b1.data()};
    float* out[2] = {c0.data(), c1.data()};
    std::vector<int16_t> want;
    for (int32_t pos = 0; pos < frames; pos += block)
    {
        const int32_t n = std::min(block, frames - pos);
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
                in[c][k] = float(int16_t(Value(start + pos + k, c, 16))) / 32767.0f;
        first.Process(in, mid, n);
        second.Process(mid, out, n);
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
                want.push_back(int16_t(std::clamp(out[c][k], -1.0f, 1.0f) * 32767.0f));
    }
    size_t mismatches = 0, changed = 0;
    for (size_t i = size_t(2 * latency); i < want.size() && mismatches < 5; ++i)
    {
        changed += played[i] != int16_t(Value(start + int32_t(i / 2), int(i % 2), 16));
        if (played[i] != want[i])
        {
            ADD_FAILURE() << "frame " << i / 2 << " side " << i % 2 << ": " << played[i] << " != " << want[i];
            ++mismatches;
        }
    }
    EXPECT_GT(changed, want.size() / 2); // the effects changed what was heard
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

// Marlo, DPF's 3-band EQ and the test effect inserted: the sound thread and the chain's runs in the
// read completion neither allocate nor wait for a lock while a selection plays through them and MIDI
// messages are delivered.
TEST_F(VSTPlayback, TheSoundThreadAndTheChainNeitherAllocateNorWaitForALockWithInsertsRunning)
{
    Link(kMarlo, "Marlo.vst");
    Link(kThreeBandEQ, "3BandEQ-vst.so");
    Link(kEffects + "/test-accumulate.so", "Half.so");
    ASSERT_EQ(Scan(), 3);
    for (int16_t i = 0; i < 3; ++i)
        ASSERT_EQ(RUR_InstantiateVSTPlug(i, i), 1);
    RURWin* w = Document(MakeSignal(16, 2, 2 * 44100));
    gInstalledChain = gInsertChain.load();
    gInsertChain.store(&ProbedChain);
    SndSetSoundThreadObserver(&ArmOnSoundThread);
    ASSERT_EQ(RUR_AQAdd(w, 0, 44100, 0, 1.0f, -1, -1), 0);
    for (int i = 0; i < 60000 && numAQ.load() > 0; ++i)
    {
        // MIDI traffic for the test effect, which asked for it: delivered by the chain's runs.
        if (i % 20 == 0)
        {
            const uint8_t note[] = {0x90, uint8_t(i / 20 % 128), 100, 0xC0, 3};
            RUR_SendVSTMIDIPacket(note, int32_t(sizeof note));
        }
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
    EXPECT_LE(*std::max_element(played.begin(), played.end()), 16384);
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 1000);
}

using VSTDriver = VSTTest;

// Through the audio driver's output routine, at 64-frame buffers of 32-bit samples: the inserts are
// told the driver's buffer size, the driver thread's passes through Marlo, DPF's 3-band EQ and the
// test effect (which halves) neither allocate nor wait for a lock, and what reaches the outputs is
// the processed signal: a sine of half full scale comes out at about a quarter (both effects at
// their neutral settings).
TEST_F(VSTDriver, TheDriverOutputRunsTheInsertsWithoutAllocatingOrWaiting)
{
    constexpr int32_t kFrames = 64, kBlocks = 50;
    driver_test::MakeTable();
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
    TamsinDummySetup setup;
    setup.outputType = kASIOInt32;
    setup.preferredSize = kFrames;
    driver_test::Dummy().configure(&setup);
    ASSERT_EQ(RUR_ActivateASIODriver(driver_test::kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;
    gASIOStereo = 1;
    gASIOLeftOnly = 0;
    gASIORightOnly = 0;
    gASIOPlayBPS = 4;
    RUR_ASIOClearConversion();
    RUR_ASIOSelectFormat(kASIOInt32);

    Link(kMarlo, "Marlo.vst");
    Link(kThreeBandEQ, "3BandEQ-vst.so");
    Link(kEffects + "/test-accumulate.so", "Half.so");
    ASSERT_EQ(Scan(), 3);
    for (int16_t i = 0; i < 3; ++i)
        ASSERT_EQ(RUR_InstantiateVSTPlug(i, i), 1);
    EXPECT_EQ(gOurVSTBlockSize.load(), kFrames);
    RUR_PrepareVSTForPlayback(44100.0);

    std::vector<std::vector<int32_t>> blocks(kBlocks, std::vector<int32_t>(2 * kFrames));
    for (int32_t b = 0; b < kBlocks; ++b)
        for (int32_t k = 0; k < kFrames; ++k)
            blocks[size_t(b)][size_t(2 * k)] = blocks[size_t(b)][size_t(2 * k + 1)] =
                int32_t(std::lround(1073741824.0 * std::sin(2 * M_PI * 441.0 * (b * kFrames + k) / 44100.0)));
    std::vector<int32_t> left(size_t(kBlocks) * kFrames);
    realtime_probe::Counts counts;
    std::thread audio(
        [&]
        {
            realtime_probe::Arm();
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
        return int32_t(std::lround(715827882.0 * std::sin(2 * M_PI * (c ? 1000.0 : 441.0) * double(frame) / 44100.0)));
    };
    record_test::Folder folder;
    ASSERT_NE(folder.vRefNum, 0);
    gRecordWithVST = 1;
    gSGRecordBits = 32;
    gSGRecordChannels = 2;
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
    gRecordWithVST = 0;
    const record_test::TakeFile file = record_test::ReadTake(folder.PathOf(gSGRecordFile[0]));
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
