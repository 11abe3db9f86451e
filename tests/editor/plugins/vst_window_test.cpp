// The insert slots' windows: the generic editor a plug-in without an editor of its own gets (its size,
// and its sliders setting the parameters), the texts of the rows and the preset bar, and the preset
// files (".vpp"): what is written, that a saved file reloads every parameter, and that a damaged or
// foreign file is refused with nothing changed.

#include "editor/common/rur_zs.h"
#include "editor/navigation/rur_nav.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstpreset.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/files/resources.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/playback/playback_fixture.h"

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

// A folder holding the test effect with three parameters, scanned into slot menus as at start-up.
class VSTWindowTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        ASSERT_TRUE(ZS_Init(1));
        ASSERT_TRUE(RUR_InitVSTPlugs());
        // The pictures the sliders are built from, from the application's resources.
        FSSpec resources = Spec("Zeph Resources");
        FSpCreateResFile(&resources, 0, 0, 0);
        mResources = FSpOpenResFile(&resources, fsRdWrPerm);
        ASSERT_GT(mResources, 0);
        for (const auto& file : fs::directory_iterator(std::string(ZEPH_RESOURCES_DIR) + "/PICT"))
        {
            std::ifstream in(file.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            Handle h = NewHandle(Size(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            AddResource(h, 0x50494354, int16_t(std::stoi(file.path().stem().string())), nullptr); // 'PICT'
        }
        for (int i = 0; i < kVSTSlots; ++i)
        {
            mSlots[i] = NewMenu(MenuID(158 + i), reinterpret_cast<const uint8_t*>("\x03VST"));
            mMakers[i] = NewMenu(MenuID(180 + i), reinterpret_cast<const uint8_t*>("\x03VST"));
        }
        const std::string folder = PathOf("vst");
        fs::create_directories(folder);
        fs::create_symlink(std::string(ZEPH_TEST_EFFECTS) + "/test-params.so", folder + "/test-params.so");
        VSTScanOptions options;
        options.folders = {folder};
        options.probe = ZEPH_VST_PROBE;
        options.timeLimitMs = 60000; // never reached by a plug-in that loads, however busy the machine
        ASSERT_EQ(RUR_BuildVSTMenus(options, mSlots, mMakers, kVSTSlots, nullptr), 1);
    }

    void TearDown() override
    {
        for (int16_t s = 0; s < kVSTSlots; ++s)
            RUR_DeInstantiateVSTPlug(s);
        RUR_DisposeVSTWindows();
        for (int i = 0; i < kVSTSlots; ++i)
        {
            DisposeMenu(mSlots[i]);
            DisposeMenu(mMakers[i]);
        }
        unsetenv("ZEPH_TEST_EFFECT_SHAPE");
        CloseResFile(mResources);
        ZS_Kill();
        PlaybackTest::TearDown();
    }

    AEffect* Insert(int16_t slot, const char* shape = "")
    {
        setenv("ZEPH_TEST_EFFECT_SHAPE", shape, 1);
        EXPECT_EQ(RUR_InstantiateVSTPlug(0, slot), 1);
        return gVSTPlugInW[slot].effect;
    }

    static void Set(AEffect* e, float gain, float steps, float mix)
    {
        e->setParameter(e, 0, gain);
        e->setParameter(e, 1, steps);
        e->setParameter(e, 2, mix);
    }

    static std::vector<float> Params(AEffect* e)
    {
        return {e->getParameter(e, 0), e->getParameter(e, 1), e->getParameter(e, 2)};
    }

    std::vector<uint8_t> Read(const std::string& name)
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string LastAlert()
    {
        const auto alerts = platform::alert::RecordedAlerts();
        return alerts.empty() ? std::string() : alerts.back().title;
    }

    MenuRef mSlots[kVSTSlots] = {};
    MenuRef mMakers[kVSTSlots] = {};
    int16_t mResources = 0;
};

using VSTGenericEditor = VSTWindowTest;
using VSTPresetFile = VSTWindowTest;

// 0.25, 0.75, 0.5 and 1.0 as big-endian IEEE single floats.
const std::vector<uint8_t> kQuarter = {0x3E, 0x80, 0, 0}, kThreeQuarters = {0x3F, 0x40, 0, 0},
                           kHalf = {0x3F, 0, 0, 0};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST_F(VSTGenericEditor, OneSliderARowAndEachSliderSetsItsParameterToAHundredthOfItsValue)
{
    AEffect* e = Insert(1);
    ASSERT_TRUE(e);
    VSTInsertSlot& s = gVSTPlugInW[1];
    ASSERT_TRUE(s.window);
    EXPECT_FALSE(s.ownEditor);
    EXPECT_EQ(s.sliders, 3);
    EXPECT_TRUE(IsWindowVisible(s.window));
    // 400 wide; 16 a parameter and the 26-pixel preset bar.
    Rect port{};
    GetWindowPortBounds(s.window, &port);
    EXPECT_EQ(port.right - port.left, 400);
    EXPECT_EQ(port.bottom - port.top, 3 * 16 + 26);
    EXPECT_EQ(RUR_SlotOfVSTWindow(s.window), 1);
    // The sliders start at the parameters' values (Gain 1.0).
    EXPECT_EQ(s.controls[0].gwcValue, 100);
    EXPECT_EQ(s.controls[1].gwcValue, 0);

    // The slider's value v sets the parameter to v / 100; the slider then shows what the plug-in
    // took: Steps keeps quarters only, so 60 becomes 0.5 and the slider 50.
    const struct
    {
        int32_t index, value;
        float parameter;
        int32_t shown;
    } cases[] = {
        {0, 37, 0.37f, 37}, {2, 80, 0.80f, 80}, {1, 60, 0.5f, 50}, {1, 99, 0.75f, 75}, {0, 0, 0.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index * 1000 + c.value);
        int32_t v = c.value;
        vsteditorCB(&v, &s, c.index);
        EXPECT_FLOAT_EQ(e->getParameter(e, c.index), c.parameter);
        EXPECT_EQ(v, c.shown);
    }
    // A record that is no slot's changes nothing.
    int32_t v = 50;
    VSTInsertSlot stranger;
    vsteditorCB(&v, &stranger, 0);
    EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.0f);

    // Removal hides the window and leaves no sliders.
    ASSERT_EQ(RUR_DeInstantiateVSTPlug(1), 1);
    EXPECT_FALSE(IsWindowVisible(s.window));
    EXPECT_EQ(s.sliders, 0);

    // An effect that will not switch on is closed again: its window goes with its sliders.
    setenv("ZEPH_TEST_EFFECT_SHAPE", "resumefails", 1);
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(RUR_InstantiateVSTPlug(0, 1), 0);
    EXPECT_EQ(LastAlert(), "VST Error #1, unable to open VST Plug-In.");
    EXPECT_FALSE(s.active.load());
    ASSERT_TRUE(s.window);
    EXPECT_FALSE(IsWindowVisible(s.window));
    EXPECT_EQ(s.sliders, 0);
}

// Clicks in the window at local points, as the main loop passes them on: pressed at from, moved to
// and released at to.
void ClickIn(int16_t slot, Point from, Point to)
{
    namespace test = platform::toolbox::test;
    Rect content{};
    GetWindowBounds(gVSTPlugInW[slot].window, kWindowContentRgn, &content);
    const Point a{int16_t(content.top + from.v), int16_t(content.left + from.h)};
    const Point b{int16_t(content.top + to.v), int16_t(content.left + to.h)};
    test::MouseDown(a);
    test::MouseMove(b);
    test::MouseUp(b);
    // The main loop takes the mouse-down and hands its point on.
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    RUR_VSTEvent(false, down.where, slot);
    FlushEvents(everyEvent, 0);
}

TEST_F(VSTGenericEditor, ThePresetBarsButtonsAndTheSliderAnswerClicks)
{
    AEffect* e = Insert(0);
    ASSERT_TRUE(e);
    // The bar's buttons lie 18 to 6 pixels above the bottom (74); next at 196-208, previous at
    // 210-222, bypass at 325-371.
    constexpr int16_t kButtonV = 74 - 12;
    const Point next{kButtonV, 202}, previous{kButtonV, 216}, bypass{kButtonV, 340};
    auto program = [&] { return e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f); };
    const struct
    {
        const char* what;
        Point press, release;
        intptr_t before, after;
    } cases[] = {
        {"next", next, next, 0, 1},
        {"next on the last program wraps to 0", next, next, 2, 0},
        {"previous on program 0 wraps to the last", previous, previous, 0, 2},
        {"previous", previous, previous, 2, 1},
        {"released outside: nothing", next, Point{kButtonV, 260}, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        e->dispatcher(e, effSetProgram, 0, c.before, nullptr, 0.0f);
        ClickIn(0, c.press, c.release);
        EXPECT_EQ(program(), c.after);
    }
    ClickIn(0, bypass, bypass);
    EXPECT_EQ(gVSTPlugInW[0].bypass.load(), 1);
    ClickIn(0, bypass, bypass);
    EXPECT_EQ(gVSTPlugInW[0].bypass.load(), 0);

    // Row 1's slider (Steps) dragged from its start to 114 pixels along the 228-pixel travel of
    // its track (which starts at 5): 50 steps, 0.5, which Steps keeps (a quarter multiple).
    ClickIn(0, Point{16 + 8, 5 + 3}, Point{16 + 8, 5 + 114});
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.5f);
    EXPECT_EQ(gVSTPlugInW[0].controls[1].gwcValue, 50);
    // Nothing else moved.
    EXPECT_FLOAT_EQ(e->getParameter(e, 0), 1.0f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 2), 0.0f);
}

// The preset bar's program text, "%ld : %s" in Geneva 9 bold, is cut to 114 pixels and then ends in
// "...": what is kept is the longest start of the text that fits.
TEST_F(VSTGenericEditor, AProgramNameTooWideForTheBarIsShortenedWithAnEllipsis)
{
    ASSERT_TRUE(Insert(0));
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(gVSTPlugInW[0].window));
    TextFont(3);
    TextSize(9);
    TextFace(bold);
    auto text = [](ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    Str255 shown;
    RUR_PresetBarText(1, "Unity", 114, shown);
    EXPECT_EQ(text(shown), "1 : Unity");
    const std::string full = "3 : A program with a very long name indeed, longer than the bar";
    RUR_PresetBarText(3, "A program with a very long name indeed, longer than the bar", 114, shown);
    const std::string cut = text(shown);
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    const std::string kept = cut.substr(0, cut.size() - 3);
    ASSERT_LT(kept.size(), full.size());
    EXPECT_EQ(full.substr(0, kept.size()), kept);
    Str255 p;
    PStrFromUTF8(kept.c_str(), p);
    EXPECT_LE(StringWidth(p), 114);
    PStrFromUTF8(full.substr(0, kept.size() + 1).c_str(), p);
    EXPECT_GT(StringWidth(p), 114);
    TextFace(normal);
    SetPort(saved);
}

TEST(VSTWindowTexts, RemoveSpacesDropsLeadingSpacesAndAnAmountUnit)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"  0.50", "0.50"},   {" amount ", ""}, {"Amount ", ""}, {"Amounts", "Amounts"},
                 {"amount", "amount"}, {"dB", "dB"},     {"   ", ""}};
    for (const auto& c : cases)
    {
        char text[32];
        std::strcpy(text, c.in);
        RemoveSpaces(text);
        EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
    }
}

TEST_F(VSTPresetFile, ASavedPresetHasTheFileLayoutAndReloadsEveryParameter)
{
    const struct
    {
        const char* shape;
        std::vector<uint8_t> body; // after the version and the ID
    } cases[] = {
        // Parameter form: the count, then the three values.
        {"", Join({{0, 3}, kQuarter, kThreeQuarters, kHalf})},
        // Chunk form: the chunk's size, then the chunk (the effect's three native floats).
        {"chunks", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        AEffect* e = Insert(0, c.shape);
        ASSERT_TRUE(e);
        Set(e, 0.25f, 0.75f, 0.5f);
        const FSSpec file = Spec("saved.vpp");
        ASSERT_EQ(RUR_WriteVSTPresetFile(0, file), noErr);
        std::vector<uint8_t> body = c.body;
        if (body.empty())
        {
            const float values[3] = {0.25f, 0.75f, 0.5f};
            body = {0, 0, 0, 12};
            body.insert(body.end(), reinterpret_cast<const uint8_t*>(values),
                        reinterpret_cast<const uint8_t*>(values) + 12);
        }
        EXPECT_EQ(Read("saved.vpp"), Join({{0x02, 0x01, 'Z', 't', 'P', 'm'}, body}));
        Set(e, 0.9f, 0.0f, 0.1f);
        ASSERT_TRUE(RUR_ReadVSTPresetFile(0, file)) << LastAlert();
        EXPECT_EQ(Params(e), (std::vector<float>{0.25f, 0.75f, 0.5f}));
        // The generic sliders follow.
        EXPECT_EQ(gVSTPlugInW[0].controls[0].gwcValue, 25);
        EXPECT_EQ(gVSTPlugInW[0].controls[1].gwcValue, 75);
        EXPECT_EQ(gVSTPlugInW[0].controls[2].gwcValue, 50);
        RUR_DeInstantiateVSTPlug(0);
    }
}

TEST_F(VSTPresetFile, OtherLayoutsLoadWhatTheyCarry)
{
    AEffect* e = Insert(2);
    ASSERT_TRUE(e);
    auto name = [](const std::string& n)
    {
        std::vector<uint8_t> entry(256, 0);
        entry[0] = uint8_t(n.size());
        std::copy(n.begin(), n.end(), entry.begin() + 1);
        return entry;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<float> after; // from 0.9, 0.0, 0.1
    } cases[] = {
        // Ten values into three parameters: the first three are set.
        {"ten values",
         Join({{0x02, 0x01, 'Z', 't', 'P', 'm', 0, 10},
               kQuarter,
               kHalf,
               kQuarter,
               kHalf,
               kHalf,
               kHalf,
               kHalf,
               kHalf,
               kHalf,
               kHalf}),
         {0.25f, 0.5f, 0.25f}},
        // Old layout: only the names that match exactly ("gain" does not).
        {"old layout",
         Join({{0x01, 0x00, 0, 3}, name("Mix"), kQuarter, name("gain"), kHalf, name("Steps"), kHalf}),
         {0.9f, 0.5f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Set(e, 0.9f, 0.0f, 0.1f);
        WriteBytes("other.vpp", c.bytes);
        EXPECT_TRUE(RUR_ReadVSTPresetFile(2, Spec("other.vpp"))) << LastAlert();
        EXPECT_EQ(Params(e), c.after);
    }
}

TEST_F(VSTPresetFile, ADamagedForeignOrMissingFileIsRefusedWithNothingChanged)
{
    AEffect* e = Insert(3);
    ASSERT_TRUE(e);
    const std::vector<uint8_t> head = {0x02, 0x01, 'Z', 't', 'P', 'm'};
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes; // empty: no file at all
        std::string message;
    } cases[] = {
        {"count past the end", Join({head, {0, 3}, kQuarter, kHalf}),
         "This VST preset file is damaged: its parameter count reaches past the end of the file. Nothing was "
         "loaded."},
        {"negative count", Join({head, {0xFF, 0xFF}, kQuarter}),
         "This VST preset file is damaged: its parameter count reaches past the end of the file. Nothing was "
         "loaded."},
        {"cut in the ID",
         {0x02, 0x01, 'Z'},
         "This VST preset file is damaged: it ends before the plug-in's ID. Nothing was loaded."},
        {"old layout cut short", Join({{0x01, 0x00, 0, 2}, std::vector<uint8_t>(300, 0)}),
         "This VST preset file is damaged: its parameter count reaches past the end of the file. Nothing was "
         "loaded."},
        {"another plug-in's", Join({{0x02, 0x01, 'Z', 't', 'O', 't', 0, 1}, kQuarter}),
         "This preset is for a different VST plug-in."},
        {"version 300", Join({{0x01, 0x2C}, head, {0, 1}, kQuarter}), "Incompatible VST preset version."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Set(e, 0.9f, 0.0f, 0.1f);
        WriteBytes("bad.vpp", c.bytes);
        platform::alert::ClearRecordedAlerts();
        EXPECT_FALSE(RUR_ReadVSTPresetFile(3, Spec("bad.vpp")));
        EXPECT_EQ(LastAlert(), c.message);
        EXPECT_EQ(Params(e), (std::vector<float>{0.9f, 0.0f, 0.1f}));
    }
    // A file that cannot be opened is said to be so, not to be of another version.
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_ReadVSTPresetFile(3, Spec("missing.vpp")));
    EXPECT_NE(LastAlert(), "Incompatible VST preset version.");
    EXPECT_FALSE(LastAlert().empty());
    EXPECT_EQ(Params(e), (std::vector<float>{0.9f, 0.0f, 0.1f}));

    // A chunk whose size reaches past the end of the file.
    RUR_DeInstantiateVSTPlug(3);
    e = Insert(3, "chunks");
    ASSERT_TRUE(e);
    Set(e, 0.9f, 0.0f, 0.1f);
    WriteBytes("bad.vpp", Join({head, {0, 0, 0, 12}, kQuarter, kHalf}));
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_ReadVSTPresetFile(3, Spec("bad.vpp")));
    EXPECT_EQ(LastAlert(), "This VST preset file is damaged: its chunk size reaches past the end of the "
                           "file. Nothing was loaded.");
    EXPECT_EQ(Params(e), (std::vector<float>{0.9f, 0.0f, 0.1f}));
}

// While the slots' windows float (the Floaters preference's plug-in box), a file dialog hides the
// shown slot window until it closes, so that the window never covers it; as a document window it stays
// shown all along.
TEST_F(VSTWindowTest, AFloatingSlotWindowIsHiddenWhileAFileDialogIsUp)
{
    namespace test = platform::toolbox::test;
    for (const uint8_t floating : {uint8_t(1), uint8_t(0)})
    {
        SCOPED_TRACE(floating ? "floating" : "document");
        ThePreferences().gFloatVSTPref = floating;
        ASSERT_TRUE(Insert(0)); // the slot's window is made as the effect is inserted
        WindowRef window = gVSTPlugInW[0].window;
        ASSERT_TRUE(window && IsWindowVisible(window));
        WindowClass windowClass = 0;
        GetWindowClass(window, &windowClass);
        EXPECT_EQ(windowClass, floating ? kFloatingWindowClass : kDocumentWindowClass);
        bool ran = false, shownDuring = false;
        test::OnNextFileDialog(
            [&]
            {
                ran = true;
                shownDuring = IsWindowVisible(window);
                test::Type(53, 0x1B); // Escape cancels
            });
        StandardFileReply reply{};
        RUR_GenericOpenDocument(&reply, 0x54455854, Spec("vst")); // 'TEXT'
        EXPECT_TRUE(ran);
        EXPECT_FALSE(reply.sfGood);
        EXPECT_EQ(shownDuring, !floating);
        EXPECT_TRUE(IsWindowVisible(window)) << "shown again once the dialog closed";
        RUR_DeInstantiateVSTPlug(0);
    }
    ThePreferences().gFloatVSTPref = 0;
}
