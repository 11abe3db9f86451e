// The one-value dialogs driven as a person would on the headless screen, with Zeph's own resources:
// the gain dialog in dB and percent with its units pop-up and Clipguard, the sample-rate dialog's
// pop-up of common rates, the envelope dialog's flat and edited envelopes; and Change Gain, Normalize,
// Mix, Reverse Boomerang and Change Pitch chosen from the processing menu on an opened document, and
// Change Pitch's preview heard through the null device's capture.

#include "editor/common/apm_levels.h"
#include "editor/common/dialog_helpers.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_pitch_dialog.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_devices.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/processing/process_boomerang.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/process_mix.h"
#include "editor/processing/process_pitch.h"
#include "editor/processing/process_src.h"
#include "editor/processing/processing.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "editor/windows/apm_poll.h"
#include "modal_script.h"
#include "platform/toolbox/Controls.h"
#include "shell_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

class PollDialogs : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        APM_Init();
        mSavedUnits = ThePreferences().gVolumeUnitsPref;
    }
    void TearDown() override
    {
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        ThePreferences().gVolumeUnitsPref = mSavedUnits;
        TheProcessing().gain.lastVolumeLevel = 0.0f;
        TheProcessing().gain.lastNormalizeLevel = 100.0;
        TheProcessing().gain.gCGUnitsPref = TheProcessing().gain.gNormUnitsPref = 1;
        ShellFixture::TearDown();
    }
    // Opens a 16-bit AIFF of the fixture's ramp (frame i: i x 7, and -(i x 5) on the right).
    RURWin* Open(int frames, int channels)
    {
        const std::string path = mPath + "/ramp.aif";
        WriteAt(path, AIFF16(frames, channels));
        test::OpenDocuments({path});
        for (int i = 0; i < 6; ++i)
            MainEvent();
        test::RunUntilIdle(1.0);
        EXPECT_EQ(numRURWin, 1);
        return numRURWin == 1 ? &gafmWin[0] : nullptr;
    }
    static std::vector<int32_t> Samples(RURWin* w)
    {
        const int channels = w->editList->channels;
        const int32_t to = w->editList->length;
        std::vector<int16_t> raw(size_t(to) * channels);
        RUR_LoadBuffer(w, reinterpret_cast<Ptr>(raw.data()), 0, to, channels == 2 ? 2 : 0, to, 0, -1, false);
        return std::vector<int32_t>(raw.begin(), raw.end());
    }
    static ControlRef Slider(DialogRef d)
    {
        ControlRef root = nullptr, found = nullptr;
        GetRootControl(GetDialogWindow(d), &root);
        uint16_t count = 0;
        CountSubControls(root, &count);
        for (uint16_t i = 1; i <= count; ++i)
        {
            ControlRef c = nullptr;
            ControlKindRec kind{};
            if (GetIndexedSubControl(root, i, &c) == noErr && GetControlKind(c, &kind) == noErr &&
                kind.kind == kControlKindSlider)
                found = c;
        }
        return found;
    }
    static ModalStep Retype(DialogItemIndex item, const std::string& text)
    {
        return [item, text](DialogRef d)
        {
            RetypeField(d, item, text);
            return true;
        };
    }
    static ModalStep Press(DialogItemIndex item)
    {
        return [item](DialogRef d)
        {
            test::Click(BoxCentre(GlobalItemBox(d, item)));
            return true;
        };
    }
    int16_t mSavedUnits = 1;
};

// Typed gains in percent and dB: 200 % is 20 log10(2) = 6.0206 dB, a typed -50 % cuts by as much
// (never a boost), 100 % is exactly 0 dB; dB is taken as typed. OK leaves the units behind.
TEST_F(PollDialogs, TheGainDialogReadsTypedGainsInEitherUnit)
{
    struct Case
    {
        int16_t units;
        const char* typed;
        float dB;
    } cases[] = {
        {2, "200", 6.0206f}, {2, "-50", -6.0206f}, {2, "100", 0.0f}, {1, "3.5", 3.5f}, {1, "-12", -12.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ThePreferences().gVolumeUnitsPref = c.units;
        float result = 99;
        int16_t answer = 1;
        PlayModal("Gain", {Retype(5, c.typed), Press(1)},
                  [&] {
                      answer =
                          APM_PollUserChangeGain("Gain by:", "Gain", "Help", 1, 400, 1.0f, &result, false);
                  });
        EXPECT_EQ(answer, 0);
        EXPECT_NEAR(result, c.dB, 1e-4f);
        if (std::strcmp(c.typed, "100") == 0)
        {
            EXPECT_EQ(result, 0.0f);
        }
        EXPECT_EQ(ThePreferences().gVolumeUnitsPref, c.units);
    }
}

// A press on the slider's track beyond its thumb moves it up and writes its value into the field in
// the dialog's units (a whole percentage); OK then gives 20 log10(percent / 100) dB.
TEST_F(PollDialogs, TheGainSliderWritesItsValueIntoTheField)
{
    ThePreferences().gVolumeUnitsPref = 2;
    float result = 0;
    std::string shown;
    int16_t moved = 0;
    PlayModal("Gain",
              {[](DialogRef d)
               {
                   Rect box{}, content{};
                   GetControlBounds(Slider(d), &box);
                   GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
                   test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2),
                                     int16_t(content.left + box.right - 3)});
                   return true;
               },
               [&](DialogRef d)
               {
                   shown = FieldText(d, 5);
                   moved = GetControlValue(Slider(d));
                   if (shown == "100" && !ModalLastTry())
                       return false;
                   test::Type(36, '\r');
                   return true;
               }},
              [&] { APM_PollUserChangeGain("Gain by:", "Gain", "Help", 1, 400, 0.0f, &result, false); });
    EXPECT_GT(moved, 100);
    EXPECT_EQ(shown, std::to_string(moved));
    EXPECT_NEAR(result, 20 * std::log10(moved / 100.0), 1e-4);
}

// Switching the units rewrites the field: 6.0206 dB shows as 199 % (truncated from 199.99); OK then
// reads 199 % back (5.977 dB) and keeps percent. Cancel keeps the units the dialog opened with.
TEST_F(PollDialogs, TheUnitsPopupRewritesTheFieldAndOnlyOKKeepsTheUnits)
{
    ThePreferences().gVolumeUnitsPref = 1;
    float result = 0;
    std::string shown;
    PlayModal("Gain",
              {[](DialogRef d)
               {
                   ChoosePopupRow(d, 6, 1);
                   return true;
               },
               [&](DialogRef d)
               {
                   shown = FieldText(d, 5);
                   if (shown != "199" && !ModalLastTry())
                       return false;
                   test::Type(36, '\r');
                   return true;
               }},
              [&] { APM_PollUserChangeGain("Gain by:", "Gain", "Help", 1, 400, 6.0206f, &result, false); });
    EXPECT_EQ(shown, "199");
    EXPECT_NEAR(result, 20 * std::log10(1.99), 1e-4);
    EXPECT_EQ(ThePreferences().gVolumeUnitsPref, 2);

    PlayModal(
        "Gain",
        {[](DialogRef d)
         {
             ChoosePopupRow(d, 6, -1);
             return true;
         },
         [](DialogRef d)
         {
             if (GetDialogItemControlValue(d, 6) != 1 && !ModalLastTry())
                 return false;
             test::Type(53, 0x1B);
             return true;
         }},
        [&]
        { EXPECT_EQ(APM_PollUserChangeGain("Gain by:", "Gain", "Help", 1, 400, 0, &result, false), -1); });
    EXPECT_EQ(ThePreferences().gVolumeUnitsPref, 2) << "Cancel leaves the units as they were";
}

// Clipguard over the ramp's selection: full scale 32,767 over the peak, in percent. A silent
// selection has no largest gain: the box stays unchecked and is disabled. A peak of 7 gives 468,100 %,
// more than a slider holds: the slider stops at 32,767 while the field shows the whole gain,
// 20 log10(4681) = 73.4065 dB. The whole ramp's peak 6,993 gives 468 % (13.4052 dB).
TEST_F(PollDialogs, ClipguardSetsTheLargestGainThatDoesNotClip)
{
    RURWin* w = Open(1000, 1);
    ASSERT_NE(w, nullptr);
    struct Case
    {
        int32_t selStart, selEnd;
        bool checked, active;
        int16_t sliderMax;
        float dB;
    } cases[] = {
        {0, 1, false, false, 400, 0.0f},
        {1, 2, true, true, 32767, 73.4065f},
        {0, 1000, true, true, 468, 13.4052f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.selEnd);
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        ThePreferences().gVolumeUnitsPref = 1;
        float result = 99;
        bool checked = false, active = false;
        int16_t sliderMax = 0;
        PlayModal("Gain",
                  {Press(8),
                   [&](DialogRef d)
                   {
                       ControlRef box = nullptr;
                       GetDialogItemAsControl(d, 8, &box);
                       checked = GetControlValue(box) == 1;
                       active = IsControlActive(box);
                       sliderMax = GetControlMaximum(Slider(d));
                       // The box reads as it was until the dialog has taken the click and measured
                       // the selection (a silent one starts and ends unchecked, only disabled on the
                       // way): the step waits for the whole outcome before it types Return.
                       if ((checked != c.checked || active != c.active || sliderMax != c.sliderMax) &&
                           !ModalLastTry())
                           return false;
                       test::Type(36, '\r');
                       return true;
                   }},
                  [&] { APM_PollUserChangeGain("Gain by:", "Gain", "Help", 1, 400, 0.0f, &result, true); });
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(sliderMax, c.sliderMax);
        EXPECT_NEAR(result, c.dB, 1e-3f);
    }
}

// The rate pop-up offers the 13 common rates; choosing "22254.54 (Mac)" writes 22254.540000 into the
// field. A typed rate above the maximum is held at it.
TEST_F(PollDialogs, TheRateDialogOffersCommonRatesAndClampsTheTypedOne)
{
    MenuRef rates = GetMenu(3285);
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(CountMenuItems(rates), 13);
    Str255 text{};
    GetMenuItemText(rates, 9, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "22254.54 (Mac)");
    DisposeMenu(rates);

    double result = 0;
    std::string shown;
    PlayModal(
        "Rate",
        {[](DialogRef d)
         {
             // The menu opens 19 pixels below the area's top; its ninth row (18 pixels each).
             const Rect box = GlobalItemBox(d, 7);
             test::Drag(BoxCentre(box), Point{int16_t(box.top + 19 + 8 * 18 + 9), int16_t(box.left + 20)});
             return true;
         },
         [&](DialogRef d)
         {
             shown = FieldText(d, 4);
             if (shown != "22254.540000" && !ModalLastTry())
                 return false;
             test::Type(36, '\r');
             return true;
         }},
        [&] { APM_PollUserSRC("Rate", "New rate:", "Hz", "Help", 1000, 200000, 44100, &result); });
    EXPECT_EQ(shown, "22254.540000");
    EXPECT_DOUBLE_EQ(result, 22254.54);

    // The family's look: the "Description" box's title, dark text 9 pixels above the description.
    int titleInk = 0;
    PlayModal("Rate",
              {[&](DialogRef d)
               {
                   const Rect r = LocalItemBox(d, 6);
                   titleInk = DarkPixels(d, Rect{int16_t(r.top - 13), int16_t(r.left - 10),
                                                 int16_t(r.top - 1), int16_t(r.left + 60)});
                   return true;
               },
               Retype(4, "500000"), Press(1)},
              [&] { APM_PollUserSRC("Rate", "New rate:", "Hz", "Help", 1000, 200000, 44100, &result); });
    EXPECT_DOUBLE_EQ(result, 200000.0);
    EXPECT_GT(titleInk, 20);
}

// OK with the envelope left alone makes it flat at value / 100; after the envelope editor closed with
// OK it is kept as edited; Cancel leaves it.
TEST_F(PollDialogs, TheEnvelopeDialogFlattensAnUneditedEnvelope)
{
    auto curve = []
    {
        Envelope e;
        NewSegment(&e, 0.0f, 0.2f);
        NewSegment(&e, 0.5f, 0.9f);
        NewSegment(&e, 1.0f, 0.1f);
        return e;
    };
    auto open = [](Envelope* e, int32_t* value)
    { return APM_PollUserENV("Mix by:", "Mix", "%", "Help", "", "", "", 0, 200, 50, value, e); };

    Envelope e = curve();
    int32_t value = 0;
    PlayModal("Mix", {Retype(5, "80"), Press(1)}, [&] { EXPECT_EQ(open(&e, &value), 0); });
    EXPECT_EQ(value, 80);
    ASSERT_EQ(e.points.size(), 2u);
    EXPECT_EQ(e.points[0].position, 0.0f);
    EXPECT_FLOAT_EQ(e.points[0].level, 0.8f);
    EXPECT_EQ(e.points[1].position, 1.0f);
    EXPECT_FLOAT_EQ(e.points[1].level, 0.8f);

    e = curve();
    PlayModal({{"Mix", Press(11)}, {"Edit Envelope", Press(1)}, {"Mix", Press(1)}},
              [&] { EXPECT_EQ(open(&e, &value), 0); });
    EXPECT_EQ(e.points.size(), 3u) << "an edited envelope is kept";

    e = curve();
    PlayModal("Mix", {Press(2)}, [&] { EXPECT_EQ(open(&e, &value), -1); });
    EXPECT_EQ(e.points.size(), 3u);
}

// Change Gain from the processing menu with nothing selected: the whole stereo document, by -20 dB
// (a tenth: v / 10 truncated), one undo step back to the original; the gain kept in the entry's
// settings and in lastVolumeLevel. Normalize with an answer of +3 dB normalizes to 100 %.
TEST_F(PollDialogs, ChangeGainAndNormalizeFromTheProcessingMenu)
{
    RURWin* w = Open(2000, 2);
    ASSERT_NE(w, nullptr);
    const std::vector<int32_t> before = Samples(w);
    w->selStart = w->selEnd = 700;
    MenuHandle processes = GetMenuHandle(kProcessMenuID);
    ASSERT_NE(processes, nullptr);
    auto item = [&](const char* name)
    {
        for (int16_t i = 1; i <= CountMenuItems(processes); ++i)
        {
            Str255 text{};
            GetMenuItemText(processes, MenuItemIndex(i), text);
            if (std::string(reinterpret_cast<char*>(text + 1), text[0]) == name)
                return i;
        }
        return int16_t(0);
    };
    ASSERT_GT(item("Change Gain..."), 0);
    ASSERT_GT(item("Normalize..."), item("Change Gain...")) << "in registry order";
    const int32_t steps = RUR_UndoChainLength(w);
    PlayModal("Change Gain", {Retype(5, "-20"), Press(1)},
              [&] { DoCommand(int32_t(kProcessMenuID) << 16 | item("Change Gain...")); });
    w = &gafmWin[0];
    std::vector<int32_t> expected = before;
    for (int32_t& v : expected)
        v /= 10;
    EXPECT_EQ(Samples(w), expected);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 2000);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    EXPECT_FLOAT_EQ(TheProcessing().gain.lastVolumeLevel, -20.0f);
    const ProcessDescriptor& gain =
        TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(0x4741494E))];
    ASSERT_NE(gain.settings, nullptr);
    float stored = 0;
    std::memcpy(&stored, *gain.settings, sizeof stored);
    EXPECT_FLOAT_EQ(stored, -20.0f);
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(Samples(w), before);

    // A cancelled dialog leaves the settings handle as it was.
    PlayModal("Change Gain", {Retype(5, "6"), Press(2)},
              [&] { DoCommand(int32_t(kProcessMenuID) << 16 | item("Change Gain...")); });
    std::memcpy(&stored, *gain.settings, sizeof stored);
    EXPECT_FLOAT_EQ(stored, -20.0f);
    EXPECT_EQ(Samples(w), before);

    w->selStart = w->selEnd = 1500; // nothing selected: the whole document
    // 0 dB is full scale, 100 % (above it is refused). The ramp's peak is 1999 x 7 = 13993 on the left,
    // so each sample becomes v x 32766 / 13993, truncated toward zero (C's integer division), the peak
    // exactly 32766.
    PlayModal("Normalize", {Retype(5, "0"), Press(1)},
              [&] { DoCommand(int32_t(kProcessMenuID) << 16 | item("Normalize...")); });
    EXPECT_DOUBLE_EQ(TheProcessing().gain.lastNormalizeLevel, 100.0);
    expected = before;
    for (int32_t& v : expected)
        v = int32_t(int64_t(v) * 32766 / 13993);
    EXPECT_EQ(Samples(&gafmWin[0]), expected);
}

// Mix and Reverse Boomerang through their dialogs from the processing menu. Mix: frames [0, 500)
// copied, mixed in at the insertion point 700 at 25 % (m = 0.25: trunc(0.75 d) + trunc(0.25 c), by
// hand), the selection's end not shortening it; with Option held the envelope editor opens instead,
// titled "Mix Envelope". Boomerang at 100 % on [100, 300): the selection reversed; the amount kept in
// its settings and in lastMixLevel, which Mix's dialog shares.
TEST_F(PollDialogs, MixAndBoomerangFromTheProcessingMenu)
{
    RURWin* w = Open(2000, 2);
    ASSERT_NE(w, nullptr);
    const std::vector<int32_t> before = Samples(w);
    MenuHandle processes = GetMenuHandle(kProcessMenuID);
    auto item = [&](const char* name)
    {
        for (int16_t i = 1; i <= CountMenuItems(processes); ++i)
        {
            Str255 text{};
            GetMenuItemText(processes, MenuItemIndex(i), text);
            if (std::string(reinterpret_cast<char*>(text + 1), text[0]) == name)
                return i;
        }
        return int16_t(0);
    };
    ASSERT_GT(item("Mix..."), 0);
    ASSERT_GT(item("Reverse Boomerang..."), item("Mix..."));

    w->selStart = 0;
    w->selEnd = 500;
    ASSERT_EQ(CCP_Copy(w), 0);
    w->selStart = w->selEnd = 700;
    PlayModal("Mixer", {Retype(5, "25"), Press(1)},
              [&] { DoCommand(int32_t(kProcessMenuID) << 16 | item("Mix...")); });
    w = &gafmWin[0];
    std::vector<int32_t> expected = before;
    for (int32_t f = 700; f < 1200; ++f)
        for (int c = 0; c < 2; ++c)
        {
            const size_t k = size_t(f) * 2 + size_t(c), from = size_t(f - 700) * 2 + size_t(c);
            expected[k] = int32_t(std::trunc(0.75 * before[k]) + std::trunc(0.25 * before[from]));
        }
    EXPECT_EQ(Samples(w), expected);
    EXPECT_EQ(TheProcessing().mix.lastMixLevel, 25);
    const ProcessDescriptor& mix =
        TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(platform::FourCC("MIXR")))];
    ASSERT_NE(mix.settings, nullptr);
    Envelope* named = nullptr;
    std::memcpy(&named, *mix.settings, sizeof named);
    EXPECT_EQ(named, TheProcessing().mix.mixEnvelope);
    ASSERT_EQ(RUR_WinUndo(w), 0);
    EXPECT_EQ(Samples(w), before);

    kbdOPT = 1;
    PlayModal("Mix Envelope", {Press(1)}, [&] { EXPECT_EQ(MIXDoSettings(nullptr), 0); });
    kbdOPT = 0;

    w->selStart = 100;
    w->selEnd = 300;
    PlayModal("Boomerang", {Retype(5, "100"), Press(1)},
              [&] { DoCommand(int32_t(kProcessMenuID) << 16 | item("Reverse Boomerang...")); });
    expected = before;
    for (int32_t f = 100; f < 300; ++f)
        for (int c = 0; c < 2; ++c)
            expected[size_t(f) * 2 + size_t(c)] = before[size_t(100 + 300 - 1 - f) * 2 + size_t(c)];
    EXPECT_EQ(Samples(&gafmWin[0]), expected);
    EXPECT_EQ(TheProcessing().mix.lastMixLevel, 100);
    const ProcessDescriptor& boomerang =
        TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(platform::FourCC("BMRG")))];
    ASSERT_NE(boomerang.settings, nullptr);
    int32_t stored = 0;
    std::memcpy(&stored, *boomerang.settings, sizeof stored);
    EXPECT_EQ(stored, 100);
    CCP.file = nullptr;
    TheProcessing().mix.lastMixLevel = 50;
}

// A process menu row by its text; 0 when the menu has none.
int16_t ProcessItem(const char* name)
{
    MenuHandle processes = GetMenuHandle(kProcessMenuID);
    for (int16_t i = 1; processes && i <= CountMenuItems(processes); ++i)
    {
        Str255 text{};
        GetMenuItemText(processes, MenuItemIndex(i), text);
        if (std::string(reinterpret_cast<char*>(text + 1), text[0]) == name)
            return i;
    }
    return 0;
}

// Change Pitch from the processing menu over a whole 2,000-frame stereo document: the dialog's coarse
// semitones (typed, or the coarse slider pressed beyond its thumb), its fine cents and its check box
// reach the run, the semitones as 100 cents each; the coarse field's unit reads "semitones". Resampling
// 700 + 37 cents is the factor 2^(737/1200) = 1.498307 x 1.021602 = 1.530674, so the 2,000 frames
// become 2000 / 1.530674 = 1306.61, truncated 1306; keeping the duration leaves 2,000
// frames of changed samples. Each run is one undo step back to the original; Cancel keeps the
// settings word and puts the check box's setting back.
TEST_F(PollDialogs, ChangePitchFromTheProcessingMenu)
{
    RURWin* w = Open(2000, 2);
    ASSERT_NE(w, nullptr);
    const std::vector<int32_t> before = Samples(w);
    ASSERT_GT(ProcessItem("Change Pitch..."), ProcessItem("Change Gain...")) << "in registry order";
    ASSERT_LT(ProcessItem("Change Pitch..."), ProcessItem("Convert Sample Rate..."));
    const int16_t chpi = APM_FindDescriptorFromID(platform::FourCC("CHPI"));
    ASSERT_GE(chpi, 0);
    // Each run's step replaces the step the previous case undid.
    const int32_t steps = RUR_UndoChainLength(w);
    struct Case
    {
        const char* coarse; // typed into the coarse semitones field; null: one press on the slider's track
        const char* fine;
        bool resample; // the check box cleared
        int32_t length;
    } cases[] = {
        {"7", "37", true, 1306},
        {nullptr, "-37", false, 2000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.coarse ? c.coarse : "slider");
        TheProcessing().pitch.gPCPreserveDuration = 1;
        int16_t moved = 0;
        std::string coarseShown, coarseUnit;
        std::vector<ModalStep> script;
        if (c.coarse)
            script.push_back(Retype(5, c.coarse));
        else
            script.push_back(
                [](DialogRef d)
                {
                    Rect box{}, content{};
                    GetControlBounds(TheDialogs().pitch.gPCPitchControl, &box);
                    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
                    test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2),
                                      int16_t(content.left + box.right - 3)});
                    return true;
                });
        script.push_back(Retype(7, c.fine));
        if (c.resample)
            script.push_back(Press(8));
        script.push_back(
            [&](DialogRef d)
            {
                moved = GetControlValue(TheDialogs().pitch.gPCPitchControl);
                coarseShown = FieldText(d, 5);
                coarseUnit = FieldText(d, 11);
                const bool settled = FieldText(d, 7) == c.fine &&
                                     GetDialogItemControlValue(d, 8) == (c.resample ? 0 : 1) &&
                                     (c.coarse ? coarseShown == c.coarse : moved > 0);
                if (!settled && !ModalLastTry())
                    return false;
                test::Click(BoxCentre(GlobalItemBox(d, 1)));
                return true;
            });
        PlayModal("Change Pitch", script,
                  [&] { DoCommand(int32_t(kProcessMenuID) << 16 | ProcessItem("Change Pitch...")); });
        w = &gafmWin[0];
        const int16_t semitones = c.coarse ? int16_t(std::atoi(c.coarse)) : moved;
        const int16_t coarse = int16_t(100 * semitones);
        EXPECT_EQ(coarseShown, std::to_string(semitones)) << "the field shows the slider's semitones";
        EXPECT_EQ(coarseUnit, "semitones");
        const ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(chpi)];
        ASSERT_NE(d.settings, nullptr);
        int32_t word = 0;
        std::memcpy(&word, *d.settings, 4);
        EXPECT_EQ(word, int32_t((uint32_t(uint16_t(coarse)) << 16) | uint16_t(std::atoi(c.fine))));
        EXPECT_EQ(TheProcessing().pitch.lastPitchChangeAmount, coarse);
        EXPECT_EQ(TheProcessing().pitch.lastFinePitchChangeAmount, std::atoi(c.fine));
        EXPECT_EQ(TheProcessing().pitch.gPCPreserveDuration, c.resample ? 0 : 1);
        EXPECT_EQ(w->editList->length, c.length);
        EXPECT_NE(Samples(w), before);
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_EQ(Samples(w), before);
        EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    }

    // Cancel: the word stays, and the check box's change is taken back.
    int32_t kept = 0;
    std::memcpy(&kept, *TheProcessing().registry.zephDescriptors[size_t(chpi)].settings, 4);
    TheProcessing().pitch.gPCPreserveDuration = 1;
    PlayModal("Change Pitch", {Retype(5, "12"), Press(8), Press(2)},
              [&] { DoCommand(int32_t(kProcessMenuID) << 16 | ProcessItem("Change Pitch...")); });
    int32_t word = 0;
    std::memcpy(&word, *TheProcessing().registry.zephDescriptors[size_t(chpi)].settings, 4);
    EXPECT_EQ(word, kept);
    EXPECT_EQ(TheProcessing().pitch.gPCPreserveDuration, 1);
    EXPECT_EQ(Samples(&gafmWin[0]), before);
}

// The preview of Change Pitch, heard on the null device: Play queues the whole document (nothing is
// selected) at the rate of -100 cents, 2^(-1/12) = 0.943874, and titles itself "Stop"; the channel then
// steps 94 hundredths, 61603 / 65536 = 0.939987 frames a frame. Typing -50 fine cents while it plays
// moves the playing channel to -150 cents, 2^(-150/1200) = 0.917004: the multiplier keeps its
// hundredths, 59637 / 65536 = 0.909988. The step is read from the played ramp (7 a frame: the mean rise of
// the played frames between its wraps, / 7). Cancel stops and removes the preview. With the audio driver as
// the output the Play button is dimmed.
TEST_F(PollDialogs, ThePitchPreviewPlaysAtTheShiftedRateAndFollowsTheFields)
{
    const std::string capture = mPath + "/played.raw";
    setenv("ZEPH_SOUND_CAPTURE", capture.c_str(), 1);
    gSoundOutputDevice = kDefaultSoundOutput;
    ThePreferences().OurVolume = 7;
    RURWin* w = Open(10 * 44100, 1);
    ASSERT_NE(w, nullptr);
    w->selStart = w->selEnd = 0;
    auto captured = [&]
    {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(capture, error);
        return error ? size_t(0) : size_t(bytes / 4);
    };
    float queuedRate = 0;
    size_t changedAt = 0;
    std::string title;
    int16_t coarse = -100, fine = 0;
    PlayModal("Change Pitch",
              {Press(3),
               [&](DialogRef d)
               {
                   if ((ThePlayback().queue.numAQ.load() == 0 || captured() < 20000) && !ModalLastTry())
                       return false;
                   if (ThePlayback().queue.numAQ.load() > 0)
                       queuedRate = ThePlayback().queue.audio_Q[0].rate;
                   ControlRef play = nullptr;
                   GetDialogItemAsControl(d, 3, &play);
                   CFStringRef text = nullptr;
                   if (play && CopyControlTitleAsCFString(play, &text) == noErr && text)
                   {
                       char buffer[64] = "";
                       CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
                       title = buffer;
                       CFRelease(text);
                   }
                   RetypeField(d, 7, "-50");
                   changedAt = captured();
                   return true;
               },
               [&](DialogRef d)
               {
                   // Well after the change: a buffer of the device and the next idle event.
                   if (captured() < changedAt + 30000 && !ModalLastTry())
                       return false;
                   test::Click(BoxCentre(GlobalItemBox(d, 2)));
                   return true;
               }},
              [&] { EXPECT_EQ(DoPitchChangeDialog(&coarse, &fine), -1); });
    EXPECT_NEAR(queuedRate, 0.943874f, 1e-6);
    EXPECT_EQ(title, "Stop");
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(TheProcessing().pitch.gPCPlaying, 0);
    RUR_DisposeSoundChannel();
    unsetenv("ZEPH_SOUND_CAPTURE");

    std::vector<int16_t> played;
    if (std::FILE* f = std::fopen(capture.c_str(), "rb"))
    {
        int16_t pair[2];
        while (std::fread(pair, 4, 1, f) == 1)
            played.push_back(pair[0]);
        std::fclose(f);
    }
    // The mean rise between wraps over [from, to), in frames of the document per frame played.
    auto step = [&](size_t from, size_t to)
    {
        double rise = 0;
        int counted = 0;
        for (size_t k = from + 1; k < to && k < played.size(); ++k)
        {
            const int d = played[k] - played[k - 1];
            if (d > 0)
            {
                rise += d;
                ++counted;
            }
        }
        return counted > 0 ? rise / counted / 7.0 : 0.0;
    };
    ASSERT_GE(played.size(), changedAt + 30000);
    EXPECT_NEAR(step(changedAt - 12000, changedAt - 2000), 61603.0 / 65536.0, 3e-4);
    EXPECT_NEAR(step(changedAt + 18000, changedAt + 30000), 59637.0 / 65536.0, 3e-4);

    // With the audio driver as the output there is no channel rate to change: Play is dimmed, and a
    // press on it queues nothing.
    gSoundOutputDevice = kOutputDeviceDriver;
    int active = -1;
    PlayModal("Change Pitch",
              {[&](DialogRef d)
               {
                   ControlRef play = nullptr;
                   GetDialogItemAsControl(d, 3, &play);
                   active = play && IsControlActive(play) ? 1 : 0;
                   test::Click(BoxCentre(GlobalItemBox(d, 3)));
                   return true;
               },
               Press(2)},
              [&] { EXPECT_EQ(DoPitchChangeDialog(&coarse, &fine), -1); });
    EXPECT_EQ(active, 0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(TheProcessing().pitch.gPCPlaying, 0);
    gSoundOutputDevice = kDefaultSoundOutput;
}

// A typed amount outside its range is refused, not clamped: OK shows an alert with the field's range
// and the value typed, and the dialog stays with the field to change. Change Pitch's fields are
// bounded by their sliders (coarse -24 to 24 semitones, fine -100 to 100 cents); Convert Sample Rate
// by the rates a sound file may hold (1000 to 768000 Hz). The last step types a value inside the range,
// which OK takes.
TEST_F(PollDialogs, TypedValuesOutsideTheirRangeAreRefusedWithTheRange)
{
    RURWin* w = Open(2000, 1);
    ASSERT_NE(w, nullptr);
    struct Case
    {
        DialogItemIndex item;
        const char* typed;
        const char* alert;
    } cases[] = {
        {7, "1200", "Fine must be between -100 and 100 cents: 1200 cents cannot be used."},
        {7, "-101", "Fine must be between -100 and 100 cents: -101 cents cannot be used."},
        {5, "25", "Coarse must be between -24 and 24 semitones: 25 semitones cannot be used."},
        // An emptied field is no amount (it was read as 0 cents).
        {7, "", "Fine must be a number between -100 and 100 cents: an empty field cannot be used."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        platform::alert::ClearRecordedAlerts();
        int16_t coarse = 0, fine = 0, answer = 1;
        size_t alertsAfterOK = 0;
        PlayModal("Change Pitch",
                  {Retype(c.item, c.typed), Press(1),
                   [&](DialogRef d)
                   {
                       // The timer may fire before the dialog has taken OK's click: wait for its alert.
                       if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                           return false;
                       alertsAfterOK = platform::alert::RecordedAlerts().size();
                       RetypeField(d, c.item, "7");
                       return true;
                   },
                   Press(1)},
                  [&] { answer = DoPitchChangeDialog(&coarse, &fine); });
        EXPECT_EQ(answer, 0);
        ASSERT_EQ(alertsAfterOK, 1u);
        EXPECT_EQ(platform::alert::RecordedAlerts()[0].title, c.alert);
        EXPECT_EQ(c.item == 7 ? fine : coarse, c.item == 7 ? 7 : 700);
    }

    // Convert Sample Rate: 9,999,999 Hz is refused and the dialog asked again; 48000 is taken.
    platform::alert::ClearRecordedAlerts();
    ProcessDescriptor d{};
    int16_t answer = 1;
    size_t alertsBetween = 0;
    PlayModal("Convert Sample Rate",
              {Retype(4, "9999999"), Press(1),
               [&](DialogRef dialog)
               {
                   if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                       return false;
                   alertsBetween = platform::alert::RecordedAlerts().size();
                   RetypeField(dialog, 4, "48000");
                   return true;
               },
               Press(1)},
              [&] { answer = ZSRCDoSettings(&d); });
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(alertsBetween, 1u);
    EXPECT_EQ(platform::alert::RecordedAlerts()[0].title,
              "The new sample rate must be between 1000 and 768000 Hz: 9999999 Hz cannot be used.");
    int32_t stored = 0;
    ASSERT_NE(d.settings, nullptr);
    std::memcpy(&stored, *d.settings, sizeof stored);
    EXPECT_EQ(stored, 48000);
    DisposeHandle(d.settings);
}

// The other process dialogs refuse in the same way, chosen from the processing menu: a value outside
// the range or a text that is no number gets an alert with the range, the dialog stays up with the
// typed text (the rate dialog did close and came back at its first rate), and nothing runs (Mix at
// -50 % added an undo step for an unchanged document). Change Gain's gain lies in -120 to 120 dB, or 0
// to 100,000,000 % (the same +120 dB); Normalize's level is at most full scale; Mix's and Reverse
// Boomerang's amounts 0 to 100 %; a file's rate 1000 to 768000 Hz.
TEST_F(PollDialogs, ProcessDialogsRefuseValuesOutsideTheirRangeAndTextsThatAreNoNumber)
{
    RURWin* w = Open(2000, 2);
    ASSERT_NE(w, nullptr);
    const std::vector<int32_t> before = Samples(w);
    w->selStart = 0;
    w->selEnd = 500;
    ASSERT_EQ(CCP_Copy(w), 0); // Mix needs a clipboard
    w->selStart = 100;
    w->selEnd = 300;
    const int32_t steps = RUR_UndoChainLength(w);
    struct Case
    {
        const char* command;
        const char* title;
        int16_t gainUnits; // Change Gain's units, 1 dB or 2 percent
        DialogItemIndex item;
        const char* typed;
        const char* alert;
    } cases[] = {
        {"Change Gain...", "Change Gain", 1, 5, "99999",
         "The gain must be between -120 and 120 dB: 99999 dB cannot be used."},
        {"Change Gain...", "Change Gain", 1, 5, "abc",
         "The gain must be a number between -120 and 120 dB: \"abc\" cannot be used."},
        {"Change Gain...", "Change Gain", 2, 5, "-50",
         "The gain must be between 0 and 100000000 %: -50 % cannot be used."},
        {"Normalize...", "Normalize", 1, 5, "5",
         "The level must be between -120 and 0 dB: 5 dB cannot be used."},
        {"Mix...", "Mixer", 1, 5, "-50", "The amount must be between 0 and 100 %: -50 % cannot be used."},
        {"Mix...", "Mixer", 1, 5, "1000", "The amount must be between 0 and 100 %: 1000 % cannot be used."},
        {"Reverse Boomerang...", "Boomerang", 1, 5, "250",
         "The amount must be between 0 and 100 %: 250 % cannot be used."},
        {"Convert Sample Rate...", "Convert Sample Rate", 1, 4, "xyz",
         "The new sample rate must be a number between 1000 and 768000 Hz: \"xyz\" cannot be used."},
        {"Convert Sample Rate...", "Convert Sample Rate", 1, 4, "0",
         "The new sample rate must be between 1000 and 768000 Hz: 0 Hz cannot be used."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.title) + " " + c.typed);
        ASSERT_GT(ProcessItem(c.command), 0);
        TheProcessing().gain.gCGUnitsPref = c.gainUnits;
        platform::alert::ClearRecordedAlerts();
        size_t alertsAfterOK = 0;
        std::string kept;
        const size_t ran =
            PlayModal(c.title,
                      {Retype(c.item, c.typed), Press(1),
                       [&](DialogRef d)
                       {
                           // The timer may fire before the dialog has taken OK's click: wait for its
                           // alert.
                           if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                               return false;
                           alertsAfterOK = platform::alert::RecordedAlerts().size();
                           kept = FieldText(d, c.item);
                           return true;
                       },
                       Press(2)},
                      [&] { DoCommand(int32_t(kProcessMenuID) << 16 | ProcessItem(c.command)); });
        EXPECT_EQ(ran, 4u) << "the dialog stayed up after the alert";
        ASSERT_EQ(alertsAfterOK, 1u);
        EXPECT_EQ(platform::alert::RecordedAlerts()[0].title, c.alert);
        EXPECT_EQ(kept, c.typed);
        w = &gafmWin[0];
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        EXPECT_EQ(Samples(w), before);
    }
    CCP.file = nullptr;
}

// The pan asked for a paste of a mono clip into a stereo document refuses a typed pan outside -100 to
// 100 % with the range (it was taken clamped to 100 % right); the dialog stays up with the text.
TEST_F(PollDialogs, ThePasteQuestionRefusesAPanOutsideItsRange)
{
    const std::string mono = mPath + "/mono.aif", stereo = mPath + "/stereo.aif";
    WriteAt(mono, AIFF16(1000, 1));
    WriteAt(stereo, AIFF16(1000, 2));
    test::OpenDocuments({mono, stereo});
    for (int i = 0; i < 6; ++i)
        MainEvent();
    test::RunUntilIdle(1.0);
    ASSERT_EQ(numRURWin, 2);
    RURWin* monoWin = gafmWin[0].editList->channels == 1 ? &gafmWin[0] : &gafmWin[1];
    RURWin* stereoWin = monoWin == &gafmWin[0] ? &gafmWin[1] : &gafmWin[0];
    monoWin->selStart = 0;
    monoWin->selEnd = 500;
    ASSERT_EQ(CCP_Copy(monoWin), 0);
    for (const char* typed : {"500", "-101"})
    {
        SCOPED_TRACE(typed);
        platform::alert::ClearRecordedAlerts();
        size_t alertsAfterOK = 0;
        std::string kept;
        int16_t answer = 0;
        const size_t ran = PlayModal("Mono to Stereo Conversion",
                                     {Retype(5, typed), Press(1),
                                      [&](DialogRef d)
                                      {
                                          if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                                              return false;
                                          alertsAfterOK = platform::alert::RecordedAlerts().size();
                                          kept = FieldText(d, 5);
                                          return true;
                                      },
                                      Press(2)},
                                     [&] { answer = CCP_AskPanAhead(stereoWin); });
        EXPECT_EQ(ran, 4u) << "the dialog stayed up after the alert";
        EXPECT_EQ(answer, -2);
        ASSERT_EQ(alertsAfterOK, 1u);
        EXPECT_EQ(platform::alert::RecordedAlerts()[0].title,
                  std::string("Pan must be between -100 and 100 %: ") + typed + " % cannot be used.");
        EXPECT_EQ(kept, typed);
    }
    CCP.file = nullptr;
}

// Normalize has no Clipguard: chosen from the processing menu its dialog hides the box (item 8) and
// nothing of it is drawn, while Change Gain shows it, drawn.
TEST_F(PollDialogs, NormalizeShowsNoClipguardBox)
{
    RURWin* w = Open(1000, 1);
    ASSERT_NE(w, nullptr);
    w->selStart = 0;
    w->selEnd = 1000;
    struct Case
    {
        const char* item;
        const char* title;
        bool shown;
    } cases[] = {{"Normalize...", "Normalize", false}, {"Change Gain...", "Change Gain", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        bool visible = !c.shown;
        int drawn = -1;
        PlayModal(c.title,
                  {[&](DialogRef d)
                   {
                       ControlRef box = nullptr;
                       GetDialogItemAsControl(d, 8, &box);
                       visible = box && IsControlVisible(box);
                       drawn = DarkPixels(d, LocalItemBox(d, 8));
                       test::Click(BoxCentre(GlobalItemBox(d, 2)));
                       return true;
                   }},
                  [&] { DoCommand(int32_t(kProcessMenuID) << 16 | ProcessItem(c.item)); });
        EXPECT_EQ(visible, c.shown);
        if (c.shown)
            EXPECT_GT(drawn, 10);
        else
            EXPECT_EQ(drawn, 0);
    }
}

} // namespace
