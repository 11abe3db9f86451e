// The settings dialog of Auto Define Tracks driven as a person would on the headless screen, with
// Zeph's own resources, over a file sox writes: five 440 Hz tones at half scale, 6.5 s apart (the first
// after 2.5 s of silence). With the default minimum track of 10 s only every other tone starts a track
// (2.5 s, 15.5 s and 28.5 s: 3 tracks); with 1 s each tone does (5).

#include "editor/common/apm_levels.h"
#include "editor/common/dialog_helpers.h"
#include "editor/dialogs/rur_songsep.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/process_songsep.h"
#include "editor/processing/processing.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "modal_script.h"
#include "shell_fixture.h"

#include <cstring>
#include <string>

namespace test = platform::toolbox::test;

namespace
{

constexpr int32_t kAutoDefineTracksID = 0x41554454; // 'AUDT'

class SongSepDialog : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        APM_Init();
    }
    void TearDown() override
    {
        for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
            if (d.settings)
                DisposeHandle(d.settings);
        ShellFixture::TearDown();
    }
    static ProcessDescriptor* Entry()
    {
        return &TheProcessing()
                    .registry.zephDescriptors[size_t(APM_FindDescriptorFromID(kAutoDefineTracksID))];
    }
    // Opens the five tones; null when sox is missing.
    RURWin* OpenTones()
    {
        const std::string path = mPath + "/tones.wav";
        const std::string make = "sox -n -r 44100 -b 16 -c 2 \"" + path +
                                 "\" synth 1 sine 440 vol 0.5 pad 2.5 3 repeat 4 2>/dev/null";
        if (std::system(make.c_str()) != 0)
            return nullptr;
        test::OpenDocuments({path});
        for (int i = 0; i < 6; ++i)
            MainEvent();
        test::RunUntilIdle(1.0);
        EXPECT_EQ(numRURWin, 1);
        if (numRURWin != 1)
            return nullptr;
        RURWin* w = &gafmWin[0];
        w->selStart = 0;
        w->selEnd = w->editList->length;
        return w;
    }
};

TEST_F(SongSepDialog, WithoutADocumentItSaysSoAndCancels)
{
    EXPECT_EQ(SongSeparatorSettings(Entry()), -1);
    bool said = false;
    for (const auto& a : platform::alert::RecordedAlerts())
        said |= (a.title + a.text).find("cannot configure this DSP process without an audio document") !=
                std::string::npos;
    EXPECT_TRUE(said);
}

// The preview shows the tracks of the settings in the dialog, and follows a changed minimum length; OK
// keeps the settings as shown (the threshold's 5 % read back from its decibel field as 5 %, not 4 %),
// Cancel keeps the old ones; either way the preview goes and the document has no regions.
TEST_F(SongSepDialog, ThePreviewFollowsTheSettingsAndOKKeepsThem)
{
    RURWin* w = OpenTones();
    if (!w)
        GTEST_SKIP() << "sox is not installed";
    for (bool ok : {false, true})
    {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::string first, second;
        int16_t previewed = -1, answer = 9;
        const int32_t steps = RUR_UndoChainPosition(w);
        PlayModal("Auto Define Tracks",
                  {[&](DialogRef d)
                   {
                       first = FieldText(d, 3);
                       RetypeField(d, 7, "1");
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       second = FieldText(d, 3);
                       if (second != "5" && !ModalLastTry())
                           return false;
                       previewed = w->regionCount;
                       test::Click(BoxCentre(GlobalItemBox(d, ok ? 1 : 2)));
                       return true;
                   }},
                  [&] { answer = SongSeparatorSettings(Entry()); });
        // The script's closing Escape may still wait in the queue: it is not the next dialog's.
        FlushEvents(everyEvent, 0);
        EXPECT_EQ(answer, ok ? 0 : -1);
        EXPECT_EQ(first, "3");
        EXPECT_EQ(second, "5");
        EXPECT_EQ(previewed, 5);
        EXPECT_EQ(w->regionCount, 0) << "the preview is undone";
        EXPECT_EQ(RUR_UndoChainPosition(w), steps);
        EXPECT_EQ(RUR_UndoChainLength(w), steps) << "no taken-back preview is left to redo";
        const auto* stored = reinterpret_cast<const SongSeparatorSettingsBlock*>(*Entry()->settings);
        EXPECT_EQ(stored->gap, 2.0);
        EXPECT_EQ(stored->minimumTrack, ok ? 1.0 : 10.0);
        EXPECT_EQ(stored->threshold, 0.05);
    }
    // The kept settings run: five tracks, one undo step.
    ASSERT_EQ(SongSeparatorExecute(Entry()), 0);
    EXPECT_EQ(w->regionCount, 5);
}

// Cancel leaves the undo chain as it was before the dialog: a step that could be redone then (a
// selection of 1234..5678 recorded and undone) is still the one Redo brings back, not the preview.
TEST_F(SongSepDialog, CancelKeepsTheRedoStepOfBeforeTheDialog)
{
    RURWin* w = OpenTones();
    if (!w)
        GTEST_SKIP() << "sox is not installed";
    const int32_t wholeEnd = w->selEnd;
    w->selStart = 1234;
    w->selEnd = 5678;
    ASSERT_EQ(RUR_WinMakeUndoable(w, "Select", 1234, 5678 - 1234, 0), 0);
    ASSERT_EQ(RUR_WinUndo(w), 0);
    w->selStart = 0;
    w->selEnd = wholeEnd;
    const int32_t length = RUR_UndoChainLength(w), position = RUR_UndoChainPosition(w);
    ASSERT_EQ(length, position + 1);
    int16_t answer = 9;
    PlayModal("Auto Define Tracks",
              {[&](DialogRef d)
               {
                   if (w->regionCount == 0 && !ModalLastTry())
                       return false;
                   test::Click(BoxCentre(GlobalItemBox(d, 2)));
                   return true;
               }},
              [&] { answer = SongSeparatorSettings(Entry()); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(w->regionCount, 0);
    EXPECT_EQ(RUR_UndoChainLength(w), length);
    EXPECT_EQ(RUR_UndoChainPosition(w), position);
    ASSERT_EQ(RUR_WinRedo(w), 0);
    EXPECT_EQ(w->regionCount, 0) << "Redo brings back the step of before the dialog, not its preview";
    EXPECT_EQ(w->selStart, 1234);
    EXPECT_EQ(w->selEnd, 5678);
}

// A typed number of tracks steps the threshold up from 1 % until a scan gives it: with a minimum track
// of 1 s, 1 % already finds the five tones; no threshold gives 7, and the search ends at 100 %.
TEST_F(SongSepDialog, ATypedNumberOfTracksSearchesTheThreshold)
{
    RURWin* w = OpenTones();
    if (!w)
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        const char* wanted;
        const char* decibels; // 20 log10(percent / 100), as the field shows it
    } cases[] = {{"5", "-40.0000"}, {"7", "0.0000"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wanted);
        std::string shown;
        PlayModal("Auto Define Tracks",
                  {[&](DialogRef d)
                   {
                       RetypeField(d, 7, "1");
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       RetypeField(d, 3, c.wanted);
                       return true;
                   },
                   [&](DialogRef d)
                   {
                       shown = FieldText(d, 5);
                       if (shown != c.decibels && !ModalLastTry())
                           return false;
                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                       return true;
                   }},
                  [&] { SongSeparatorSettings(Entry()); });
        FlushEvents(everyEvent, 0);
        EXPECT_EQ(shown, c.decibels);
    }
}

} // namespace

// A number of tracks beyond what a scan can keep (1000 starts) is not searched for, and OK refuses it
// with the range (99999 is not read as its 16-bit wrap, -31073); the dialog stays up with it, and
// Cancel then keeps the settings as they were.
TEST_F(SongSepDialog, OKRefusesANumberOfTracksOutsideItsRange)
{
    RURWin* w = OpenTones();
    if (!w)
        GTEST_SKIP() << "sox is not installed";
    platform::alert::ClearRecordedAlerts();
    std::string alert, kept;
    int16_t answer = 9;
    const size_t ran = PlayModal("Auto Define Tracks",
                                 {[&](DialogRef d)
                                  {
                                      RetypeField(d, 3, "99999");
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (FieldText(d, 3) != "99999" && !ModalLastTry())
                                          return false;
                                      test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                      return true;
                                  },
                                  [&](DialogRef d)
                                  {
                                      if (platform::alert::RecordedAlerts().empty() && !ModalLastTry())
                                          return false;
                                      if (!platform::alert::RecordedAlerts().empty())
                                          alert = platform::alert::RecordedAlerts()[0].title;
                                      kept = FieldText(d, 3);
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [&] { answer = SongSeparatorSettings(Entry()); });
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(ran, 3u) << "the dialog stayed up after the alert";
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(alert, "The number of tracks must be between 0 and 1000: 99999 cannot be used.");
    EXPECT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    EXPECT_EQ(kept, "99999");
    const auto* stored = reinterpret_cast<const SongSeparatorSettingsBlock*>(*Entry()->settings);
    EXPECT_EQ(stored->threshold, 0.05);
    EXPECT_EQ(w->regionCount, 0);
}
