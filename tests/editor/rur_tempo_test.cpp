// The small dialogs of the Action, Snap and Edit menus on a real document, opened from their menu
// items: Markers from Tempo, the custom snap expression and Set Selection, with their choices kept
// in the preferences file; and the Change Duration and playlist-bounce option dialogs.

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_time.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_prefsfile.h"
#include "modal_script.h"
#include "platform/alert/alert.h"
#include "shell_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

class TempoDialogs : public ShellFixture
{
protected:
    // A mono take of `frames` frames at 44.1 kHz, or at 96 kHz (its rate's 80-bit field rewritten:
    // 96000 = 0x17700 is 2^16 x 1.46..., so exponent 16383 + 16 = 0x400F and mantissa 0xBB80 then zeros).
    void OpenTake(int frames, bool at96k = false)
    {
        if (!mHandlersInstalled)
        {
            DialogHelpersInit();
            InstallAEHandlers();
            mHandlersInstalled = true;
        }
        ThePreferences().mousePosMode = 1;
        ThePreferences().preferredUnits = 1;
        const std::string path = mPath + "/take.aif";
        if (at96k)
        {
            std::string bytes = MonoAIFF(frames);
            const std::string rate44k("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
            bytes.replace(bytes.find(rate44k), 10, std::string("\x40\x0F\xBB\x80\0\0\0\0\0\0", 10));
            WriteAt(path, bytes);
            platform::toolbox::test::OpenDocuments({path});
            for (int i = 0; i < 6; ++i)
                MainEvent();
            platform::toolbox::test::RunUntilIdle(1.0);
        }
        else
            OpenMonoAIFF(path, frames);
        ASSERT_EQ(numRURWin, 1);
        w = &gafmWin[0];
    }
    // The names and positions of the document's markers, in position order.
    std::vector<std::pair<std::string, int32_t>> Markers() const
    {
        std::vector<std::pair<std::string, int32_t>> out;
        for (int16_t i = 0; i < w->markerCount; ++i)
            out.emplace_back(w->markers[i].name, w->markers[i].position);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return out;
    }
    // Writes the preferences image, resets every preference and reads the image back.
    static void RoundTripPreferences()
    {
        const std::vector<uint8_t> image = RUR_PreferencesImage();
        RUR_DefaultPreferences();
        std::string problem;
        ASSERT_TRUE(RUR_ApplyPreferencesImage(image, &problem)) << problem;
    }
    RURWin* w = nullptr;
    bool mHandlersInstalled = false;
};

TEST(TempoMarkers, LengthsAndPositionsForEveryBeatUnit)
{
    struct Case
    {
        float tempo;
        int16_t top, unit;
        bool bars;
        double length; // by hand: 44100 x 60 / tempo x 4 / unit (x top for bars)
    };
    const Case kCases[] = {
        {120, 4, 4, false, 22050},  // a quarter-note beat: half a second
        {120, 4, 8, false, 11025},  // eighths
        {120, 4, 2, false, 44100},  // halves: the unit that once divided by zero
        {120, 4, 1, false, 88200},  // wholes: likewise
        {120, 3, 4, true, 66150},   // a 3/4 bar
        {90, 6, 8, true, 88200},    // 6/8 at 90: 14700 x 6
        {0, 4, 4, false, 0},        // no tempo
        {-10, 4, 4, false, 0},      // a negative tempo
        {120, 4, 0, false, 0},      // no beat unit
        {120, 4, -4, false, 0},     // a negative beat unit
        {1e9f, 4, 4, false, 0},     // less than a frame apart
    };
    for (const Case& c : kCases)
        EXPECT_DOUBLE_EQ(RUR_TempoMarkerLength(44100, c.tempo, c.top, c.unit, c.bars), c.length)
            << c.tempo << " " << c.top << "/" << c.unit;

    // Two seconds from frame 1000 at 22050 frames a beat: five markers, the last on the end.
    std::vector<int32_t> positions(10);
    int32_t count = 0;
    RUR_TempoMarkerPositions(1000, 89200, 22050, 10, positions.data(), &count);
    positions.resize(size_t(count));
    EXPECT_EQ(positions, (std::vector<int32_t>{1000, 23050, 45100, 67150, 89200}));
    // A fractional length truncates each step: 0, 10, 20 (10.5 -> 10, 20.5 -> 20).
    positions.assign(10, 0);
    RUR_TempoMarkerPositions(0, 25, 10.5, 10, positions.data(), &count);
    positions.resize(size_t(count));
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 10, 20}));
    // An empty span still gets its one marker; the limit holds.
    RUR_TempoMarkerPositions(500, 400, 100, 10, positions.data(), &count);
    EXPECT_EQ(count, 1);
    RUR_TempoMarkerPositions(0, 1000000, 1, 3, positions.data(), &count);
    EXPECT_EQ(count, 3);
}

TEST_F(TempoDialogs, MarkersFromTempoShowsThePreferencesAndPlacesBeatsOverTheSelection)
{
    OpenTake(132300);
    TheDialogs().tempo.gMFTTempo = 100;
    TheDialogs().tempo.gMFTEvery = 1;
    w->selStart = 1000;
    w->selEnd = 89200; // two seconds
    std::string tempoText, topText, unitText;
    int fillOn = -1, every = -1, tempoInk = 0, blankInk = -1;
    const size_t ran = PlayModal("Markers from Tempo",
                                 {[&](DialogRef d)
                                  {
                                      tempoText = FieldText(d, 6);
                                      topText = FieldText(d, 7);
                                      unitText = FieldText(d, 8);
                                      fillOn = GetDialogItemControlValue(d, 10);
                                      every = GetDialogItemControlValue(d, 9);
                                      tempoInk = DarkPixels(d, LocalItemBox(d, 6));
                                      Rect blank = LocalItemBox(d, 12);
                                      OffsetRect(&blank, 0, 40); // below the custom length: empty
                                      blankInk = DarkPixels(d, blank);
                                      ChoosePopupRow(d, 9, 1); // Beat
                                      RetypeField(d, 6, "120");
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (GetDialogItemControlValue(d, 9) != 2 || FieldText(d, 6) != "120")
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kActionMenuID) << 16 | 20); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(tempoText, "100.0000");
    EXPECT_EQ(topText, "4");
    EXPECT_EQ(unitText, "4");
    EXPECT_EQ(fillOn, 1);
    EXPECT_EQ(every, 1);
    EXPECT_GT(tempoInk, 0) << "the tempo's digits are drawn";
    EXPECT_EQ(blankInk, 0);
    // 120 BPM, 4/4, beats over two seconds at 44.1 kHz: a beat every 22050 frames, the fifth on the end.
    EXPECT_EQ(Markers(), (std::vector<std::pair<std::string, int32_t>>{
                             {"Beat 1", 1000}, {"Beat 2", 23050}, {"Beat 3", 45100}, {"Beat 4", 67150}, {"Beat 5", 89200}}));
    ASSERT_NE(w->undoNewest, nullptr);
    EXPECT_STREQ(w->undoNewest->undoName, "Markers from Tempo");
    RoundTripPreferences();
    EXPECT_FLOAT_EQ(TheDialogs().tempo.gMFTTempo, 120.0f);
    EXPECT_EQ(TheDialogs().tempo.gMFTEvery, 0);
    EXPECT_EQ(TheDialogs().tempo.gMFTFillSelection, 1);
}

TEST_F(TempoDialogs, MarkersFromTempoWithAHalfNoteBeatOverACustomLength)
{
    OpenTake(300000);
    w->selStart = w->selEnd = 2000;
    TheDialogs().tempo.gMFTEvery = 0;
    const size_t ran = PlayModal("Markers from Tempo",
                                 {[&](DialogRef d)
                                  {
                                      RetypeField(d, 8, "2");
                                      test::Click(BoxCentre(GlobalItemBox(d, 11)));
                                      RetypeField(d, 12, "3");
                                      ChoosePopupRow(d, 13, 1); // the custom length in beats
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (GetDialogItemControlValue(d, 13) != 2 || FieldText(d, 12) != "3" ||
                                          GetDialogItemControlValue(d, 11) != 1)
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kActionMenuID) << 16 | 20); });
    EXPECT_EQ(ran, 2u);
    // A half-note beat at 120 BPM lasts a second (44100 frames); three of them from frame 2000.
    EXPECT_EQ(Markers(), (std::vector<std::pair<std::string, int32_t>>{
                             {"Beat 1", 2000}, {"Beat 2", 46100}, {"Beat 3", 90200}, {"Beat 4", 134300}}));
    RoundTripPreferences();
    EXPECT_EQ(TheDialogs().tempo.gMFTMeterBottom, 2);
    EXPECT_EQ(TheDialogs().tempo.gMFTCustomBars, 3);
    EXPECT_EQ(TheDialogs().tempo.gMFTFillSelection, 0);
}

TEST_F(TempoDialogs, CustomSnapKeepsTheExpressionAsTyped)
{
    OpenTake(44100);
    std::string shown;
    int shownInk = 0;
    const size_t ran = PlayModal("Custom Snap",
                                 {[&](DialogRef d)
                                  {
                                      shown = FieldText(d, 5);
                                      shownInk = DarkPixels(d, LocalItemBox(d, 5));
                                      RetypeField(d, 5, "y = x + 1 ");
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (FieldText(d, 5) != "y = x + 1 ")
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kSnapMenuID) << 16 | 6); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(shown, "y=x");
    EXPECT_GT(shownInk, 0) << "the expression is drawn";
    EXPECT_EQ(ThePreferences().gSnapMode, 6);
    RoundTripPreferences();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ThePreferences().gCustomSnapExpression + 1),
                          ThePreferences().gCustomSnapExpression[0]),
              "y = x + 1 ");
    EXPECT_EQ(ThePreferences().gSnapMode, 6);
}

// The dialog shows the selection in frames, then in CD frames (588 frames each at 44.1 kHz); a start
// and an end typed in CD frames are taken on OK, and the length follows them as they are typed.
TEST_F(TempoDialogs, SetSelectionTakesTypedTimesInTheChosenUnit)
{
    OpenTake(44100);
    // 588 frames make a CD frame at 44.1 kHz: 1176 is frame 2, 5880 frame 10.
    w->selStart = 1176;
    w->selEnd = 5880;
    std::string start, end, length, cdStart, cdEnd, cdLength, typedLength;
    int startInk = 0, unitsInk = 0;
    const size_t ran = PlayModal("Set Selection",
                                 {[&](DialogRef d)
                                  {
                                      start = FieldText(d, 6);
                                      startInk = DarkPixels(d, LocalItemBox(d, 6));
                                      unitsInk = DarkPixels(d, LocalItemBox(d, 10));
                                      end = FieldText(d, 7);
                                      length = FieldText(d, 8);
                                      ChoosePopupRow(d, 10, 9); // Samples -> CD Frames
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (GetDialogItemControlValue(d, 10) != kUnitCDFrames)
                                          return false;
                                      cdStart = FieldText(d, 6);
                                      cdEnd = FieldText(d, 7);
                                      cdLength = FieldText(d, 8);
                                      RetypeField(d, 6, "3");
                                      RetypeField(d, 7, "20");
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (FieldText(d, 7) != "20")
                                          return false;
                                      typedLength = FieldText(d, 8);
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kEditMenuID) << 16 | 22); });
    EXPECT_EQ(ran, 3u);
    EXPECT_EQ(start, "1176");
    EXPECT_GT(startInk, 0) << "the start is drawn";
    EXPECT_GT(unitsInk, 0) << "the units pop-up is drawn";
    EXPECT_EQ(end, "5880");
    EXPECT_EQ(length, "4704");
    EXPECT_EQ(cdStart, "2");
    EXPECT_EQ(cdEnd, "10");
    EXPECT_EQ(cdLength, "8");
    EXPECT_EQ(typedLength, "17") << "the length follows a typed start and end: 20 - 3 CD frames";
    EXPECT_EQ(w->selStart, 3 * 588);
    EXPECT_EQ(w->selEnd, 20 * 588);
    RoundTripPreferences();
    EXPECT_EQ(ThePreferences().preferredUnits, kUnitCDFrames);
}

// A start or an end typed beyond the document's end is refused on OK with an alert giving the range
// (99,999,999 was taken as the end of a 441,000-frame document); the dialog stays up with the text and
// Cancel leaves the selection as it was.
TEST_F(TempoDialogs, SetSelectionRefusesATimeBeyondTheDocument)
{
    struct Case
    {
        int16_t unit;
        DialogItemIndex item;
        const char* typed;
        const char* alert;
    };
    // In Hours:Minutes:Seconds the range is written as the dialog writes times: 441,000 frames at
    // 44.1 kHz are 10 s, "10.0".
    const Case cases[] = {
        {kUnitSamples, 7, "99999999",
         "End must be between 0 and 441000 samples: 99999999 samples cannot be used."},
        {kUnitSamples, 6, "441001",
         "Start must be between 0 and 441000 samples: 441001 samples cannot be used."},
        {kUnitHMS, 7, "12.5", "End must be between 0.0 and 10.0: 12.5 cannot be used."},
        // 10 s are 750 CD frames of 1/75 s; a bare count names its unit.
        {kUnitCDFrames, 7, "900", "End must be between 0 and 750 CD frames: 900 CD frames cannot be used."},
    };
    OpenTake(441000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ThePreferences().preferredUnits = c.unit;
        w->selStart = 100;
        w->selEnd = 200;
        platform::alert::ClearRecordedAlerts();
        size_t alertsAfterOK = 0;
        std::string kept;
        const size_t ran = PlayModal("Set Selection",
                                     {[&](DialogRef d)
                                      {
                                          RetypeField(d, c.item, c.typed);
                                          test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                                              return false;
                                          alertsAfterOK = platform::alert::RecordedAlerts().size();
                                          kept = FieldText(d, c.item);
                                          test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                          return true;
                                      }},
                                     [] { DoCommand(int32_t(kEditMenuID) << 16 | 22); });
        EXPECT_EQ(ran, 2u) << "the dialog stayed up after the alert";
        ASSERT_EQ(alertsAfterOK, 1u);
        EXPECT_EQ(platform::alert::RecordedAlerts()[0].title, c.alert);
        EXPECT_EQ(kept, c.typed);
        EXPECT_EQ(w->selStart, 100);
        EXPECT_EQ(w->selEnd, 200);
    }
}

// A start and an end typed in seconds, then the unit changed to samples: the fields show what was typed
// in the new unit, not the selection that the dialog opened with, and the length is End - Start in
// that unit, not its rounded seconds read back (13.095 s shows a millisecond short, 44 samples).
TEST_F(TempoDialogs, SetSelectionConvertsTypedTimesToTheNewUnit)
{
    struct Case
    {
        const char* start;
        const char* end;
        int32_t startFrames, endFrames; // by hand: seconds x 44100, rounded
    };
    const Case cases[] = {
        {"0.5", "0.75", 22050, 33075},
        {"5.155", "18.25", 227336, 804825}, // 227335.5 rounds up; 804825 - 227336 = 577489
    };
    OpenTake(44100 * 19);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        w->selStart = w->selEnd = 0;
        ThePreferences().preferredUnits = kUnitHMS;
        std::string start, end, length;
        const size_t ran = PlayModal("Set Selection",
                                     {[&](DialogRef d)
                                      {
                                          RetypeField(d, 6, c.start);
                                          RetypeField(d, 7, c.end);
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          if (FieldText(d, 7) != c.end && !ModalLastTry())
                                              return false;
                                          ChoosePopupRow(d, 10, -1); // Hours:Minutes:Seconds -> Samples
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          if (GetDialogItemControlValue(d, 10) != kUnitSamples && !ModalLastTry())
                                              return false;
                                          start = FieldText(d, 6);
                                          end = FieldText(d, 7);
                                          length = FieldText(d, 8);
                                          test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                          return true;
                                      }},
                                     [] { DoCommand(int32_t(kEditMenuID) << 16 | 22); });
        EXPECT_EQ(ran, 3u);
        EXPECT_EQ(start, std::to_string(c.startFrames));
        EXPECT_EQ(end, std::to_string(c.endFrames));
        EXPECT_EQ(length, std::to_string(c.endFrames - c.startFrames));
        EXPECT_EQ(w->selStart, c.startFrames);
        EXPECT_EQ(w->selEnd, c.endFrames);
    }
}

// A selection reopened and its unit switched, or OK pressed, without typing: a field the user did not
// edit keeps the exact frames behind its rounded text. Switched to samples, the length stays End - Start
// (577489, not 577445 read back from seconds); OK in CD frames or Hours:Minutes:Seconds leaves
// 12345-100000 where it was (not 11520-99840 read back from 9 and 78 CD frames, nor 12288-99936 from
// milliseconds).
TEST_F(TempoDialogs, SetSelectionReopenedKeepsTheLengthExactInSamples)
{
    struct Case
    {
        bool at96k;
        int32_t start, end;
        int16_t openUnit, newUnit; // newUnit 0: the unit is left as it opened
        const char* shown[3];      // the start, end and length shown after the switch; null: not checked
        bool ok;                   // OK, else Cancel
    };
    // By hand, a CD frame at 96 kHz is 96000 / 75 = 1280 samples, and the CD-frame fields show whole
    // frames: 12345 / 1280 = 9.64 -> 9, 100000 / 1280 = 78.1 -> 78, 87655 / 1280 = 68.5 -> 68.
    const Case cases[] = {
        {false, 227336, 804825, kUnitHMS, kUnitSamples, {"227336", "804825", "577489"}, false},
        {true, 12345, 100000, kUnitSamples, kUnitCDFrames, {"9", "78", "68"}, true},
        {true, 12345, 100000, kUnitSamples, kUnitHMS, {nullptr, nullptr, nullptr}, true},
        {true, 12345, 100000, kUnitCDFrames, 0, {"9", "78", "68"}, true},
        {true, 12345, 100000, kUnitHMS, 0, {nullptr, nullptr, nullptr}, true},
        {true, 12345, 100000, kUnitCDFrames, kUnitSamples, {"12345", "100000", "87655"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " unit " << c.openUnit << " -> " << c.newUnit);
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        OpenTake(c.at96k ? 200000 : 44100 * 19, c.at96k);
        ASSERT_EQ(w->editList->rate, c.at96k ? 96000.0 : 44100.0);
        w->selStart = c.start;
        w->selEnd = c.end;
        ThePreferences().preferredUnits = c.openUnit;
        std::string shown[3];
        std::vector<ModalStep> steps;
        if (c.newUnit)
            steps.push_back(
                [&](DialogRef d)
                {
                    ChoosePopupRow(d, 10, c.newUnit - c.openUnit);
                    return true;
                });
        steps.push_back(
            [&](DialogRef d)
            {
                if (GetDialogItemControlValue(d, 10) != (c.newUnit ? c.newUnit : c.openUnit) &&
                    !ModalLastTry())
                    return false;
                for (int i = 0; i < 3; ++i)
                    shown[i] = FieldText(d, DialogItemIndex(6 + i));
                test::Click(BoxCentre(GlobalItemBox(d, c.ok ? 1 : 2)));
                return true;
            });
        const size_t ran =
            PlayModal("Set Selection", steps, [] { DoCommand(int32_t(kEditMenuID) << 16 | 22); });
        EXPECT_EQ(ran, steps.size());
        for (int i = 0; i < 3; ++i)
            if (c.shown[i])
            {
                EXPECT_EQ(shown[i], c.shown[i]) << "field " << 6 + i;
            }
        EXPECT_EQ(w->selStart, c.start);
        EXPECT_EQ(w->selEnd, c.end);
    }
}

// In samples a typed position is a whole count, read as far as its digits go, as every samples field
// reads a time: "5.155" is sample 5 and "1200.99" sample 1200 (no fraction of a sample is rounded in).
TEST_F(TempoDialogs, SetSelectionReadsSamplesAsTheirWholeCount)
{
    struct Case
    {
        const char* start;
        const char* end;
        int32_t startFrames, endFrames; // by hand: the digits before the point
    };
    const Case cases[] = {
        {"5.155", "1200", 5, 1200},
        {"5.9", "1200.99", 5, 1200},
    };
    OpenTake(44100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        w->selStart = w->selEnd = 0;
        ThePreferences().preferredUnits = kUnitSamples;
        const size_t ran = PlayModal("Set Selection",
                                     {[&](DialogRef d)
                                      {
                                          RetypeField(d, 6, c.start);
                                          RetypeField(d, 7, c.end);
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          if (FieldText(d, 7) != c.end && !ModalLastTry())
                                              return false;
                                          test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                          return true;
                                      }},
                                     [] { DoCommand(int32_t(kEditMenuID) << 16 | 22); });
        EXPECT_EQ(ran, 2u);
        EXPECT_EQ(w->selStart, c.startFrames);
        EXPECT_EQ(w->selEnd, c.endFrames);
    }
}

TEST_F(TempoDialogs, SetSelectionMovesTheSelectionLiveAndCancelPutsItBack)
{
    OpenTake(44100);
    w->selStart = 100;
    w->selEnd = 200;
    std::string endAfterLength;
    int32_t liveEnd = -1, liveStart = -1;
    const size_t ran = PlayModal("Set Selection",
                                 {[&](DialogRef d)
                                  {
                                      RetypeField(d, 8, "50000"); // longer than the rest of the document
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (w->selEnd != 44100)
                                          return false;
                                      liveEnd = w->selEnd;
                                      endAfterLength = FieldText(d, 7);
                                      test::Click(BoxCentre(GlobalItemBox(d, 11))); // a length moves the start
                                      RetypeField(d, 8, "30");
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (w->selStart != 44100 - 30)
                                          return false;
                                      liveStart = w->selStart;
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kEditMenuID) << 16 | 22); });
    EXPECT_EQ(ran, 3u);
    EXPECT_EQ(liveEnd, 44100);
    EXPECT_EQ(endAfterLength, "44100");
    EXPECT_EQ(liveStart, 44070);
    EXPECT_EQ(w->selStart, 100);
    EXPECT_EQ(w->selEnd, 200);
}

TEST_F(TempoDialogs, ChangeDurationGivesTheRatioOfEachMode)
{
    OpenTake(88200);
    w->selStart = 0;
    w->selEnd = 44100; // one second
    ChangeDurationSettings settings;
    double ratio = 0;
    std::string duration, percentage;
    // Percentage: 50 % of a second is half a second, a shrink: -(0.5 / 1 / 20).
    size_t ran = PlayModal("Change Duration",
                           {[&](DialogRef d)
                            {
                                duration = FieldText(d, 7);
                                percentage = FieldText(d, 8);
                                test::Click(BoxCentre(GlobalItemBox(d, 4)));
                                RetypeField(d, 8, "50");
                                return true;
                            },
                            [&](DialogRef d)
                            {
                                if (FieldText(d, 8) != "50" || GetDialogItemControlValue(d, 4) != 1)
                                    return false;
                                test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                return true;
                            }},
                           [&] { EXPECT_EQ(DoTICEDialog(&ratio, &settings), 0); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(duration, "1.000000");
    EXPECT_EQ(percentage, "100");
    EXPECT_DOUBLE_EQ(ratio, -0.025);
    EXPECT_EQ(settings.mode, 4);
    EXPECT_EQ(settings.percentage, 50);
    EXPECT_DOUBLE_EQ(settings.duration, 0.5);

    // Tempo and length: one bar at 120 to one bar at 60 is (120 / 4) / (60 / 4) / 20 = 0.1, and the
    // target 1 s x 20 x 0.1 = 2 s.
    ran = PlayModal("Change Duration",
                    {[&](DialogRef d)
                     {
                         test::Click(BoxCentre(GlobalItemBox(d, 5)));
                         RetypeField(d, 9, "60");
                         return true;
                     },
                     [&](DialogRef d)
                     {
                         if (GetDialogItemControlValue(d, 5) != 1 || FieldText(d, 9) != "60")
                             return false;
                         test::Click(BoxCentre(GlobalItemBox(d, 1)));
                         return true;
                     }},
                    [&] { EXPECT_EQ(DoTICEDialog(&ratio, &settings), 0); });
    EXPECT_EQ(ran, 2u);
    EXPECT_DOUBLE_EQ(ratio, 0.1);
    EXPECT_DOUBLE_EQ(settings.duration, 2.0);
    EXPECT_FLOAT_EQ(settings.newTempo, 60.0f);

    // Cancel gives -1 and leaves the settings.
    ran = PlayModal("Change Duration",
                    {[&](DialogRef d)
                     {
                         test::Click(BoxCentre(GlobalItemBox(d, 2)));
                         return true;
                     }},
                    [&] { EXPECT_EQ(DoTICEDialog(&ratio, &settings), -1); });
    EXPECT_EQ(settings.mode, 5);
}

// The stretch reaches 1/20 to 20 times the selection's length: over two seconds a new duration of 0.1
// to 40 seconds, 5 to 2000 %; outside that range, or a text that is no number, OK shows an alert with
// the range and the dialog stays up with what was typed. The tempo mode is refused by the duration its
// values give: one bar at 120 to one bar at 1 is 120 times, 240 seconds.
TEST_F(TempoDialogs, ChangeDurationRefusesWhatTheStretchCannotReach)
{
    OpenTake(88200);
    w->selStart = 0;
    w->selEnd = 88200; // two seconds
    struct Case
    {
        DialogItemIndex mode, item;
        const char* typed;
        const char* alert;
    } cases[] = {
        {3, 7, "99999", "The new duration must be between 0.1 and 40 seconds: 99999 seconds cannot be used."},
        {3, 7, "0", "The new duration must be between 0.1 and 40 seconds: 0 seconds cannot be used."},
        {3, 7, "abc",
         "The new duration must be a number between 0.1 and 40 seconds: \"abc\" cannot be used."},
        {4, 8, "3000", "The percentage must be between 5 and 2000 %: 3000 % cannot be used."},
        {5, 9, "1", "The new duration must be between 0.1 and 40 seconds: 240 seconds cannot be used."},
        // The counts are kept in 16 bits and are read as typed, never wrapped: 65537 bars is no single
        // bar (which would stretch by 1 and be taken), and 32768 new bars is not a length of zero.
        {5, 13, "65537", "The original bars must be between 0 and 32767 bars: 65537 bars cannot be used."},
        {5, 10, "32768", "The new bars must be between 0 and 32767 bars: 32768 bars cannot be used."},
        {5, 11, "x", "The new beats must be a number between 0 and 32767 beats: \"x\" cannot be used."},
        // 50 bars to 1 bar at one tempo is 4 / 200 of two seconds: 0.04 seconds.
        {5, 13, "50", "The new duration must be between 0.1 and 40 seconds: 0.04 seconds cannot be used."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ChangeDurationSettings settings;
        double ratio = 0;
        platform::alert::ClearRecordedAlerts();
        size_t alerts = 0;
        std::string kept;
        const size_t ran = PlayModal("Change Duration",
                                     {[&](DialogRef d)
                                      {
                                          test::Click(BoxCentre(GlobalItemBox(d, c.mode)));
                                          RetypeField(d, c.item, c.typed);
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          if (FieldText(d, c.item) != c.typed && !ModalLastTry())
                                              return false;
                                          test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          // The timer may fire before the loop has taken the click.
                                          alerts = platform::alert::RecordedAlerts().size();
                                          if (alerts == 0 && !ModalLastTry())
                                              return false;
                                          kept = FieldText(d, c.item);
                                          test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                          return true;
                                      }},
                                     [&] { EXPECT_EQ(DoTICEDialog(&ratio, &settings), -1); });
        EXPECT_EQ(ran, 3u) << "the dialog stayed up after the alert";
        ASSERT_EQ(alerts, 1u);
        EXPECT_EQ(platform::alert::RecordedAlerts()[0].title, c.alert);
        EXPECT_EQ(kept, c.typed);
    }
}

TEST_F(TempoDialogs, BounceRateMenuWritesTheChosenRate)
{
    DialogHelpersInit();
    int16_t format = -1, channelMode = -1, bits = 16, flag = -1;
    double rate = 44100;
    std::string shownRate, chosenRate;
    int boxInk = 0;
    const size_t ran = PlayModal("Document from Playlist",
                                 {[&](DialogRef d)
                                  {
                                      shownRate = FieldText(d, 12);
                                      boxInk = DarkPixels(d, LocalItemBox(d, 15));
                                      // Pressed on the box, released on the 13th rate of the menu shown below it.
                                      const Rect box = GlobalItemBox(d, 15);
                                      const Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 8)};
                                      test::MouseDown(at);
                                      test::MouseMove(Point{int16_t(box.bottom + 12 * 18 + 9), at.h});
                                      test::MouseUp(Point{int16_t(box.bottom + 12 * 18 + 9), at.h});
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (FieldText(d, 12) == shownRate)
                                          return false;
                                      chosenRate = FieldText(d, 12);
                                      test::Click(BoxCentre(GlobalItemBox(d, 6)));
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (GetDialogItemControlValue(d, 6) != 1)
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [&] { EXPECT_EQ(DoBouncePlaylistDialog(&format, &channelMode, &bits, &rate, &flag), 1); });
    EXPECT_EQ(ran, 3u);
    EXPECT_EQ(shownRate, "44100.000000");
    EXPECT_GT(boxInk, 10) << "the pop-up box's frame and triangle";
    EXPECT_EQ(chosenRate, "5512.5");
    EXPECT_DOUBLE_EQ(rate, 5512.5);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(channelMode, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(flag, 0);
}

// The format pop-up's fourth entry, "DDP", is offered and answers the DDP file set's format code 11:
// the pop-up opens with its first entry under the pointer, its rows 18 pixels high.
TEST_F(TempoDialogs, BounceFormatMenuOffersTheDDPFileSet)
{
    DialogHelpersInit();
    int16_t format = -1, channelMode = -1, bits = 16, flag = -1;
    double rate = 44100;
    const size_t ran = PlayModal("Document from Playlist",
                                 {[&](DialogRef d)
                                  {
                                      const Rect box = GlobalItemBox(d, 8);
                                      const Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 10)};
                                      test::Drag(at, Point{int16_t(at.v + 3 * 18), at.h});
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (GetDialogItemControlValue(d, 8) != 4)
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  }},
                                 [&] { EXPECT_EQ(DoBouncePlaylistDialog(&format, &channelMode, &bits, &rate, &flag), 1); });
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(format, 11);
}

} // namespace
