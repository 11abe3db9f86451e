// The Meters dialog chosen from the Audio menu: its radio groups and check boxes take effect as they
// are clicked and stay on Cancel, while the typed note range and threshold are kept only by OK.

#include "modal_script.h"
#include "shell_fixture.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_utils.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_menus.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{
class MetersDialogTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        ThePreferences().gPeakHoldTime = ThePreferences().gClipTime = 180;
        ThePreferences().gInterruptMeters = 0;
        ThePlayback().meters.gMIDIMeters = 0;
        ThePlayback().meters.gMMNoteStart = 12;
        ThePlayback().meters.gMMNoteEnd = 84;
        ThePlayback().meters.gMMNewNoteThreshold = 150;
    }
    void Run(const std::vector<ModalStep>& steps)
    {
        EXPECT_EQ(PlayModal("Meters", steps, [] { DoCommand(int32_t(kAudioMenuID) << 16 | 12); }),
                  steps.size());
    }
    static bool On(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        GetDialogItemAsControl(d, item, &c);
        return c && GetControlValue(c) == 1;
    }
};

TEST_F(MetersDialogTest, CancelKeepsTheClickedSettingsButNotTheTypedNotes)
{
    bool shown180 = false, shownNoneAfter = false;
    std::string lowShown;
    Run({[&](DialogRef d) {
             shown180 = On(d, 18) && On(d, 20) && !On(d, 17) && !On(d, 27);
             lowShown = FieldText(d, 15);
             test::Click(ItemCentre(d, 17)); // peak hold: none
             test::Click(ItemCentre(d, 22)); // clip lamp: infinite
             test::Click(ItemCentre(d, 27)); // interrupt-time meters
             RetypeField(d, 15, "40");
             return true;
         },
         [&](DialogRef d) {
             if (!On(d, 27))
                 return false;
             shownNoneAfter = On(d, 17) && !On(d, 18) && On(d, 22) && !On(d, 20);
             test::Click(ItemCentre(d, 2));
             return true;
         }});
    EXPECT_TRUE(shown180);
    EXPECT_EQ(lowShown, "12");
    EXPECT_TRUE(shownNoneAfter);
    EXPECT_EQ(ThePreferences().gPeakHoldTime, 0);
    EXPECT_EQ(ThePreferences().gClipTime, 0xFFFFFF);
    EXPECT_EQ(ThePreferences().gInterruptMeters, 1);
    EXPECT_EQ(ThePlayback().meters.gMMNoteStart, 12);
}

TEST_F(MetersDialogTest, OKKeepsTheTypedNotesAndThreshold)
{
    ThePreferences().gPeakHoldTime = 77; // matches no button: all three show off
    bool allOff = false;
    Run({[&](DialogRef d) {
             allOff = !On(d, 17) && !On(d, 18) && !On(d, 19);
             RetypeField(d, 15, "40");
             RetypeField(d, 16, "90");
             RetypeField(d, 10, "100");
             test::Click(ItemCentre(d, 3));
             return true;
         },
         [&](DialogRef d) {
             if (FieldText(d, 10) != "100" || !On(d, 3))
                 return false;
             test::Click(ItemCentre(d, 1));
             return true;
         }});
    EXPECT_TRUE(allOff);
    EXPECT_EQ(ThePlayback().meters.gMMNoteStart, 40);
    EXPECT_EQ(ThePlayback().meters.gMMNoteEnd, 90);
    EXPECT_EQ(ThePlayback().meters.gMMNewNoteThreshold, 100);
    EXPECT_EQ(ThePlayback().meters.gMIDIMeters, 1);
    EXPECT_EQ(ThePreferences().gPeakHoldTime, 77);
}

// A note outside MIDI's 0 to 127, or a threshold outside the slider's 0 to 200, is refused on OK with
// an alert giving the range; the dialog stays up with what was typed, and Cancel then keeps the notes
// that were set before.
TEST_F(MetersDialogTest, OKRefusesANoteOrThresholdOutsideItsRange)
{
    const struct
    {
        DialogItemIndex item;
        const char* typed;
        const char* alert;
    } cases[] = {
        {10, "500", "The new note threshold must be between 0 and 200: 500 cannot be used."},
        {15, "300", "The lowest note must be between 0 and 127: 300 cannot be used."},
        {16, "999", "The highest note must be between 0 and 127: 999 cannot be used."},
        {16, "-1", "The highest note must be between 0 and 127: -1 cannot be used."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        platform::alert::ClearRecordedAlerts();
        std::string alert, kept;
        Run({[&](DialogRef d) {
                 RetypeField(d, c.item, c.typed);
                 return true;
             },
             [&](DialogRef d) {
                 if (FieldText(d, c.item) != c.typed && !ModalLastTry())
                     return false;
                 test::Click(ItemCentre(d, 1));
                 return true;
             },
             [&](DialogRef d) {
                 if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                     return false;
                 if (!platform::alert::RecordedAlerts().empty())
                     alert = platform::alert::RecordedAlerts()[0].title;
                 kept = FieldText(d, c.item);
                 test::Click(ItemCentre(d, 2));
                 return true;
             }});
        EXPECT_EQ(alert, c.alert);
        EXPECT_EQ(platform::alert::RecordedAlerts().size(), 1u);
        EXPECT_EQ(kept, c.typed);
        EXPECT_EQ(ThePlayback().meters.gMMNoteStart, 12);
        EXPECT_EQ(ThePlayback().meters.gMMNoteEnd, 84);
    }
}

// Calibration… opens the envelope editor titled "Meter Calibration" on the calibration envelope: its
// Reset gives the calibration's flat shape at 0.5 (unchanged levels), which OK keeps.
TEST_F(MetersDialogTest, CalibrationEditsTheCalibrationEnvelope)
{
    NewEnvelope(&ThePreferences().gMeterCalibrationEnvelope);
    NewSegment(&ThePreferences().gMeterCalibrationEnvelope, 0.0f, 0.2f);
    NewSegment(&ThePreferences().gMeterCalibrationEnvelope, 1.0f, 0.9f);
    const size_t ran = PlayModal({{"Meters",
                                   [](DialogRef d)
                                   {
                                       test::Click(ItemCentre(d, 28));
                                       return true;
                                   }},
                                  {"Meter Calibration",
                                   [](DialogRef d)
                                   {
                                       test::Click(ItemCentre(d, 8)); // Reset
                                       test::Click(ItemCentre(d, 1)); // OK
                                       return true;
                                   }},
                                  {"Meters",
                                   [](DialogRef d)
                                   {
                                       test::Click(ItemCentre(d, 2));
                                       return true;
                                   }}},
                                 [] { DoCommand(int32_t(kAudioMenuID) << 16 | 12); });
    EXPECT_EQ(ran, 3u);
    ASSERT_EQ(ThePreferences().gMeterCalibrationEnvelope.points.size(), 2u);
    EXPECT_FLOAT_EQ(ThePreferences().gMeterCalibrationEnvelope.points[0].position, 0.0f);
    EXPECT_FLOAT_EQ(ThePreferences().gMeterCalibrationEnvelope.points[0].level, 0.5f);
    EXPECT_FLOAT_EQ(ThePreferences().gMeterCalibrationEnvelope.points[1].position, 1.0f);
    EXPECT_FLOAT_EQ(ThePreferences().gMeterCalibrationEnvelope.points[1].level, 0.5f);
}

// Escape (or Cancel) in the calibration editor leaves the envelope as it was and the Meters dialog
// in front, shown and drawn, answering its own Cancel: the program is not left in a loop nobody sees.
// A document is open: each dialog sends it behind itself as it opens, which must not bring it
// between the two dialogs.
TEST_F(MetersDialogTest, EscapeInCalibrationReturnsToTheShownMetersDialog)
{
    InstallAEHandlers();
    OpenMonoAIFF(mPath + "/take.aif", 4410);
    ASSERT_EQ(numRURWin, 1);
    NewEnvelope(&ThePreferences().gMeterCalibrationEnvelope);
    NewSegment(&ThePreferences().gMeterCalibrationEnvelope, 0.0f, 0.2f);
    NewSegment(&ThePreferences().gMeterCalibrationEnvelope, 1.0f, 0.9f);
    // Once the editor has gone, a timer of the test's own looks at the screen and then closes the
    // Meters dialog by Escape, wherever it lies, so that the test ends either way.
    struct Look
    {
        DialogRef meters = nullptr;
        bool escaped = false, looked = false, inFront = false;
        int drawn = 0;
    } look;
    auto after = [](EventLoopTimerRef timer, void* data)
    {
        auto* l = static_cast<Look*>(data);
        if (!l->escaped || !l->meters || l->looked)
            return;
        for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
            if (ModalWindowTitle(w) == "Meter Calibration")
                return;
        l->looked = true;
        l->inFront = FrontWindow() == GetDialogWindow(l->meters) && IsWindowHilited(GetDialogWindow(l->meters));
        l->drawn = DarkPixels(l->meters, LocalItemBox(l->meters, 2));
        test::Type(53, 0x1B); // Escape: the Meters dialog's Cancel
    };
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, after, &look, &timer);
    const size_t ran = PlayModal({{"Meters",
                                   [&](DialogRef d)
                                   {
                                       look.meters = d;
                                       test::Click(ItemCentre(d, 28));
                                       return true;
                                   }},
                                  {"Meter Calibration",
                                   [&](DialogRef)
                                   {
                                       test::Type(53, 0x1B); // Escape
                                       look.escaped = true;
                                       return true;
                                   }}},
                                 [] { DoCommand(int32_t(kAudioMenuID) << 16 | 12); });
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(ran, 2u);
    EXPECT_TRUE(look.looked);
    EXPECT_TRUE(look.inFront) << "the Meters dialog is not the front window after the editor closed";
    EXPECT_GT(look.drawn, 0) << "the Meters dialog's Cancel button is not drawn";
    ASSERT_EQ(ThePreferences().gMeterCalibrationEnvelope.points.size(), 2u);
    EXPECT_FLOAT_EQ(ThePreferences().gMeterCalibrationEnvelope.points[0].level, 0.2f);
    EXPECT_EQ(FrontWindow(), gafmWin[0].window);
}

} // namespace
