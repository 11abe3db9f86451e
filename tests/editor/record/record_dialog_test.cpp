// The Record dialog on the headless screen, driven by keys and clicks: a disk that refuses more bytes
// ends the take with a message and the save keeps every frame written; a take whose start failed is
// no take, so Stop saves nothing; timed recording ends the take by itself after the time asked for.

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_devices.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/shell/rur_ae.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/modal_script.h"
#include "tests/editor/record/record_fixture.h"
#include "tests/editor/shell_fixture.h"

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace test = platform::toolbox::test;
using namespace record_test;

namespace
{
class RecordDialog : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        gSoundOutputDevice = kDefaultSoundOutput;
        ThePreferences().gSGRecordRateL = 44100;
        ThePreferences().gSGRecordBits = 16;
        ThePreferences().gSGRecordChannels = 1;
        ThePreferences().gUseRecordTime = 0;
        ThePreferences().gOpenAfterSaveRec = 0;
        gMade.store(0);
        SGSetHeadlessInputSource(&Source, nullptr);
        SGSetHeadlessInputPeriod(512);
        SGSetHeadlessInputPace(8.0);
        // As the program has it: the takes are recorded into the user's cache folder, the test's folder
        // is the user's home, and the last dialog was left in the cache folder.
        if (const char* home = std::getenv("HOME"))
            mHome = home;
        setenv("HOME", mPath.c_str(), 1);
        ASSERT_TRUE(RUR_CacheFolder(&drives[0].vRefNum, &drives[0].dirID, &mScratch));
        test::SetFileDialogFolder(mScratch);
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mLimit);
    }

    void TearDown() override
    {
        setrlimit(RLIMIT_FSIZE, &mLimit);
        SGSetHeadlessInputSource(nullptr, nullptr);
        RUR_CloseQuickTime();
        if (mHome.empty())
            unsetenv("HOME");
        else
            setenv("HOME", mHome.c_str(), 1);
        ShellFixture::TearDown();
    }

    // Limits the size of every file the process writes from now on.
    void LimitFiles(rlim_t bytes)
    {
        rlimit small = mLimit;
        small.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }

    void UnlimitFiles() { setrlimit(RLIMIT_FSIZE, &mLimit); }

    // Answers the next save dialog with its default button (the offered name), noting that it came.
    void SaveWithTheOfferedName()
    {
        mSaveDialogs = 0;
        test::OnNextFileDialog(
            [this]
            {
                ++mSaveDialogs;
                test::Click(test::FileDialogPoint(test::FileDialogPart::DefaultButton));
            });
    }

    static void PressRecord()
    {
        test::Type(36, 13); // Return
    }

    static void ClickStop(DialogRef d) { test::Click(BoxCentre(GlobalItemBox(d, 2))); }

    // The takes' temporary files in the scratch folder.
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(mScratch))
            if (e.path().filename().string().rfind("RUR.temp.Rec.", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }

    static bool AlertSaid(const std::string& words)
    {
        for (const auto& a : platform::alert::RecordedAlerts())
            if ((a.title + a.text).find(words) != std::string::npos)
                return true;
        return false;
    }

    // The message of a temporary file that could not be made or written.
    static bool StartRefused()
    {
        return AlertSaid("Creating temporary file.") || AlertSaid("Opening a temporary file.");
    }

    rlimit mLimit{};
    int mSaveDialogs = 0;
    std::string mHome, mScratch;
};

// A take saved under a name of 200 bytes of UTF-8 keeps it whole (a split take with ".L" and ".R"),
// not cut to 63 bytes inside a character; only a name past 255 bytes is cut, at a whole character.
TEST(RecordingNames, ALongUtf8NameIsKeptWhole)
{
    std::string name = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (name.size() < 196)
        name += "x";
    name += ".aif";
    EXPECT_EQ(RUR_RecordingFileName(name, 0, false), name);
    EXPECT_EQ(RUR_RecordingFileName(name, 0, true), name + ".L");
    EXPECT_EQ(RUR_RecordingFileName(name, 1, true), name + ".R");
    std::string cjk; // 85 characters of three bytes: 255 bytes
    for (int i = 0; i < 85; ++i)
        cjk += "東";
    EXPECT_EQ(RUR_RecordingFileName(cjk, 0, false), cjk);
    // With ".R" 253 bytes are left: 84 whole characters (252 bytes).
    EXPECT_EQ(RUR_RecordingFileName(cjk, 1, true), cjk.substr(0, 252) + ".R");
}

TEST_F(RecordDialog, AFullDiskStopsTheTakeWithAMessageAndTheSaveKeepsWhatWasWritten)
{
    constexpr rlim_t kLimit = 300001;
    SaveWithTheOfferedName();
    const size_t steps = PlayModal("Record",
                                   {[](DialogRef)
                                    {
                                        PressRecord();
                                        return true;
                                    },
                                    [this](DialogRef)
                                    {
                                        if (!ThePlayback().record.gSGRecording.load() || RUR_RecordBytesTotal() == 0)
                                            return false;
                                        LimitFiles(kLimit);
                                        return true;
                                    },
                                    // The take must end by itself: this step never completes.
                                    [](DialogRef) { return false; }},
                                   [] { RUR_DoRecordDialog(); });
    UnlimitFiles();
    EXPECT_EQ(steps, 2u);
    EXPECT_TRUE(AlertSaid("could not take more audio"));
    EXPECT_EQ(mSaveDialogs, 1);
    // The take's file was cut at the limit: every whole frame below it (2 bytes each after the
    // 54-byte header), sample for sample as heard.
    const TakeFile t = ReadTake(mPath + "/Audio Recording.aif");
    const int64_t kept = (int64_t(kLimit) - 54) / 2;
    EXPECT_EQ(t.frames, kept);
    ASSERT_EQ(int64_t(t.bytes.size()), 54 + kept * 2);
    int64_t wrong = 0;
    for (int64_t i = 0; i < kept; ++i)
        wrong += SampleAt(t.bytes.data() + 54, i, 16) != Stored(i, 0, 16);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(TheDialogs().record.gMadeRecording, 1);
}

TEST_F(RecordDialog, ATakeWhoseStartFailedIsNoTakeAndStopSavesNothing)
{
    TheDialogs().record.gMadeRecording = 0;
    SaveWithTheOfferedName();
    const size_t steps = PlayModal("Record",
                                   {[this](DialogRef)
                                    {
                                        // Not even a header fits: the temporary files cannot be made.
                                        LimitFiles(10);
                                        PressRecord();
                                        return true;
                                    },
                                    [this](DialogRef d)
                                    {
                                        if (!StartRefused() && !ModalLastTry())
                                            return false;
                                        UnlimitFiles();
                                        EXPECT_FALSE(ThePlayback().record.gSGRecording.load());
                                        ClickStop(d);
                                        return true;
                                    }},
                                   [] { RUR_DoRecordDialog(); });
    UnlimitFiles();
    EXPECT_EQ(steps, 2u);
    EXPECT_TRUE(StartRefused());
    EXPECT_EQ(mSaveDialogs, 0);
    EXPECT_EQ(TheDialogs().record.gMadeRecording, 0);
    EXPECT_FALSE(std::filesystem::exists(mPath + "/Audio Recording.aif"));
    EXPECT_TRUE(TempFiles().empty());
}

// Appending switched on in the Record Settings, from the Record dialog, while the open document's rate
// is not the input's: the refusal names both rates and the Record dialog stays up; Record refuses the
// same way and starts no take; only Stop closes the dialog.
TEST_F(RecordDialog, AnAppendRefusedAfterTheSettingsLeavesTheDialogUp)
{
    InstallAEHandlers();
    OpenMonoAIFF(mPath + "/Forty-eight.aif", 1000);
    ASSERT_EQ(numRURWin, 1);
    currRURWin = 0;
    gafmWin[0].editList->rate = 48000.0; // the input records at 44.1 kHz
    RUR_SetRecordFlag(RecordFlag::appendToDocument, false);
    platform::alert::ClearRecordedAlerts();
    const std::string refusal = "This document's sample rate is 48000 Hz; the input records at 44100 Hz.";
    auto refusals = [&refusal]
    {
        int n = 0;
        for (const auto& a : platform::alert::RecordedAlerts())
            n += (a.title + a.text).find(refusal) != std::string::npos;
        return n;
    };
    auto before = std::make_shared<int>(-1);
    bool upAfterSettings = false, upAfterRecord = false;
    const size_t steps = PlayModal(
        {{"Record",
          [](DialogRef d)
          {
              test::Click(BoxCentre(GlobalItemBox(d, 11)));
              return true;
          }},
         {"Record Settings",
          [before](DialogRef d)
          {
              if (*before < 0)
              {
                  *before = GetDialogItemControlValue(d, 20);
                  test::Click(BoxCentre(GlobalItemBox(d, 20)));
              }
              if (GetDialogItemControlValue(d, 20) == *before && !ModalLastTry())
                  return false;
              test::Click(BoxCentre(GlobalItemBox(d, 1)));
              return true;
          }},
         {"Record",
          [&](DialogRef)
          {
              if (refusals() < 1 && !ModalLastTry())
                  return false;
              upAfterSettings = true;
              PressRecord();
              return true;
          }},
         {"Record",
          [&](DialogRef d)
          {
              if (refusals() < 2 && !ModalLastTry())
                  return false;
              upAfterRecord = !ThePlayback().record.gSGRecording.load();
              ClickStop(d);
              return true;
          }}},
        [] { RUR_DoRecordDialog(); });
    RUR_SetRecordFlag(RecordFlag::appendToDocument, false);
    EXPECT_EQ(steps, 4u);
    EXPECT_TRUE(upAfterSettings);
    EXPECT_TRUE(upAfterRecord);
    EXPECT_EQ(refusals(), 2);
    EXPECT_TRUE(TempFiles().empty());
}

// A take that passes the size limit goes on in the next segment, and each segment is saved as its own
// document, asked for by its own save dialog: together they hold the whole take, sample for sample,
// with nothing lost or doubled at the joins; only a one-segment take gets a stored overview.
TEST_F(RecordDialog, ATakePastTheSizeLimitIsSavedInSegmentsThatJoinExactly)
{
    const int64_t limit = ThePlayback().record.gMaxRecordBytes;
    ThePlayback().record.gMaxRecordBytes = 100000; // 50,000 frames of 16-bit mono a segment
    ThePreferences().gUseRecordTime = 1;
    ThePlayback().record.gRecordingTime = 3;
    // Each save dialog gets its own name, "Take 1" on, typed over the offered one.
    static int sSaved;
    static std::function<void()> sAnswer;
    sSaved = 0;
    sAnswer = []
    {
        ++sSaved;
        test::Click(test::FileDialogPoint(test::FileDialogPart::NameField));
        test::Type(0x00, 'a', cmdKey); // Select All: the whole name goes, its extension too
        for (int i = 0; i < 24; ++i)
            test::Type(0x33, 8); // Delete, back over "Audio Recording.aif"
        for (char c : "Take " + std::to_string(sSaved) + ".aif")
            test::Type(0, c);
        test::OnNextFileDialog(sAnswer);
        test::Type(36, 13);
    };
    test::OnNextFileDialog(sAnswer);
    const size_t steps = PlayModal("Record",
                                   {[](DialogRef)
                                    {
                                        PressRecord();
                                        return true;
                                    },
                                    // The take must end by itself: this step never completes.
                                    [](DialogRef) { return false; }},
                                   [] { RUR_DoRecordDialog(); });
    test::OnNextFileDialog(nullptr);
    ThePlayback().record.gMaxRecordBytes = limit;
    ThePreferences().gUseRecordTime = 0;
    EXPECT_EQ(steps, 1u);
    ASSERT_GE(sSaved, 2);
    int64_t frame = 0, wrong = 0;
    for (int part = 1; part <= sSaved; ++part)
    {
        const std::string path = mPath + "/Take " + std::to_string(part) + ".aif";
        const TakeFile t = ReadTake(path);
        ASSERT_GT(t.frames, 0) << path;
        for (int64_t i = 0; i < t.frames; ++i, ++frame)
            wrong += SampleAt(t.bytes.data() + t.dataOffset, i, 16) != Stored(frame, 0, 16);
        FSSpec spec{};
        Str255 name;
        PStrFromUTF8(("Take " + std::to_string(part) + ".aif").c_str(), name);
        FSMakeFSSpec(mVRefNum, mDirID, name, &spec);
        const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
        const bool overview = ref != -1 && Get1Resource(platform::FourCC("oVEW"), 2049) != nullptr;
        if (ref != -1)
            CloseResFile(ref);
        EXPECT_FALSE(overview) << path;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(frame, 3 * 44100);
    EXPECT_TRUE(TempFiles().empty());
}

// With open-after-save, the saved take opens as a document of its format and length, AIFF or Sound
// Designer II alike; a split stereo take is saved as two mono files named with ".L" and ".R" after
// the chosen name, and its left file opens.
struct OpenCase
{
    const char* name;
    int16_t format;
    const char* file;
    bool split = false;
    const char* right = nullptr; // the right file of a split take
};

class RecordDialogOpens : public RecordDialog, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(RecordDialogOpens, TheSavedTakeOpensAsADocument)
{
    const OpenCase c = GetParam();
    RUR_SetRecordFileFormat(c.format);
    RUR_SetRecordFlag(RecordFlag::splitStereo, c.split);
    ThePreferences().gOpenAfterSaveRec = 1;
    ThePreferences().gSGRecordBits = 24;
    ThePreferences().gSGRecordChannels = 2;
    ThePreferences().gUseRecordTime = 1;
    ThePlayback().record.gRecordingTime = 1;
    SaveWithTheOfferedName();
    PlayModal("Record",
              {[](DialogRef)
               {
                   PressRecord();
                   return true;
               },
               [](DialogRef) { return false; }},
              [] { RUR_DoRecordDialog(); });
    ThePreferences().gUseRecordTime = 0;
    RUR_SetRecordFileFormat(1);
    RUR_SetRecordFlag(RecordFlag::splitStereo, false);
    // The save dialog started in the home folder, not among the take's temporary files, and the take
    // was saved there.
    for (const std::string& listed : test::FileDialogListing())
        EXPECT_EQ(listed.rfind("RUR.temp", 0), std::string::npos) << listed;
    EXPECT_TRUE(std::filesystem::exists(mPath + "/" + c.file));
    if (c.right)
    {
        EXPECT_TRUE(std::filesystem::exists(mPath + "/" + c.right));
        const TakeFile left = ReadTake(mPath + "/" + c.file), right = ReadTake(mPath + "/" + c.right);
        EXPECT_EQ(left.frames, right.frames);
        int64_t wrong = 0;
        for (int64_t f = 0; f < right.frames; ++f)
            wrong += SampleAt(right.bytes.data() + right.dataOffset, f, 24) != Stored(f, 1, 24);
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(TempFiles().empty());
    ASSERT_GE(numRURWin, 1);
    const RURWin& doc = gafmWin[0];
    EXPECT_EQ(doc.bits, 24);
    ASSERT_NE(doc.editList, nullptr);
    // A split take's left file opens, with its right partner when the dual-mono import takes it along.
    if (!c.split)
    {
        EXPECT_EQ(doc.editList->channels, 2);
    }
    EXPECT_GE(doc.editList->length, 44100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.fileSpec.name + 1), doc.fileSpec.name[0]),
              c.file);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordDialogOpens,
                         ::testing::Values(OpenCase{"AIFF", 1, "Audio Recording.aif"},
                                           OpenCase{"SoundDesignerII", 2, "Audio Recording.sd2"},
                                           OpenCase{"SplitStereo", 1, "Audio Recording.aif.L", true,
                                                    "Audio Recording.aif.R"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Timed recording in the Record Settings dialog: switching it on asks for the seconds ("Recording
// Time"); accepting turns it on with them, cancelling leaves it off.
struct TimedCase
{
    const char* name;
    DialogItemIndex answer; // in the Recording Time dialog: 1 OK, 2 Cancel
    uint8_t on;
    int32_t seconds;
};

class RecordSettingsTimed : public RecordDialog, public ::testing::WithParamInterface<TimedCase>
{
};

TEST_P(RecordSettingsTimed, SwitchingTimedRecordingOnAsksForTheSeconds)
{
    const TimedCase c = GetParam();
    ThePreferences().gUseRecordTime = 0;
    ThePlayback().record.gRecordingTime = 600;
    const size_t steps = PlayModal({{"Record Settings",
                                     [](DialogRef d)
                                     {
                                         test::Click(BoxCentre(GlobalItemBox(d, 21)));
                                         return true;
                                     }},
                                    {"Recording Time",
                                     [c](DialogRef d)
                                     {
                                         if (c.answer == 1)
                                             RetypeField(d, 5, "45");
                                         test::Click(BoxCentre(GlobalItemBox(d, c.answer)));
                                         return true;
                                     }},
                                    {"Record Settings",
                                     [](DialogRef d)
                                     {
                                         test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                         return true;
                                     }}},
                                   [] { DoRecordSettingsDialog(); });
    EXPECT_EQ(steps, 3u);
    EXPECT_EQ(ThePreferences().gUseRecordTime, c.on);
    EXPECT_EQ(ThePlayback().record.gRecordingTime, c.seconds);
    ThePreferences().gUseRecordTime = 0;
}

INSTANTIATE_TEST_SUITE_P(Answers, RecordSettingsTimed,
                         ::testing::Values(TimedCase{"Accepted", 1, 1, 45},
                                           TimedCase{"Cancelled", 2, 0, 600}),
                         [](const auto& test) { return std::string(test.param.name); });

// Space pauses and resumes the take: what the input delivers while paused is not recorded, so the
// saved take is the input up to the pause, then the input from the resume on, each sample for sample.
TEST_F(RecordDialog, SpacePausesAndResumesTheTake)
{
    SaveWithTheOfferedName();
    static int64_t sPausedAt, sResumedAt;
    sPausedAt = sResumedAt = -1;
    const size_t steps =
        PlayModal("Record",
                  {[](DialogRef)
                   {
                       PressRecord();
                       return true;
                   },
                   [](DialogRef)
                   {
                       // The input already runs for the meters before Record is
                       // pressed, so what it made says nothing of the take: the
                       // pause waits until the take itself holds 30,000 frames
                       // (16-bit mono: 2 bytes a frame). Until the take has started
                       // the count is still the last take's.
                       if (!ThePlayback().record.gSGRecording.load() || RUR_RecordBytesTotal() < 30000 * 2)
                           return false;
                       test::Type(49, ' '); // Space: pause
                       return true;
                   },
                   [](DialogRef d)
                   {
                       // The pause is in force once the Pause button shows it; the input
                       // goes on meanwhile, and everything it delivers from then until the
                       // resume is left out.
                       if (sPausedAt < 0)
                       {
                           if (GetDialogItemControlValue(d, 4) != 1)
                               return false;
                           sPausedAt = gMade.load();
                       }
                       if (gMade.load() < sPausedAt + 40000)
                           return false;
                       test::Type(49, ' '); // Space: resume
                       return true;
                   },
                   [](DialogRef d)
                   {
                       if (sResumedAt < 0)
                       {
                           if (GetDialogItemControlValue(d, 4) != 0)
                               return false;
                           sResumedAt = gMade.load();
                       }
                       if (gMade.load() < sResumedAt + 30000)
                           return false;
                       ClickStop(d);
                       return true;
                   }},
                  [] { RUR_DoRecordDialog(); });
    EXPECT_EQ(steps, 4u);
    const TakeFile t = ReadTake(mPath + "/Audio Recording.aif");
    ASSERT_GT(t.frames, 60000);
    // The take follows the input up to one frame, then continues from a later frame of the input.
    const uint8_t* data = t.bytes.data() + t.dataOffset;
    int64_t f = 0;
    while (f < t.frames && SampleAt(data, f, 16) == Stored(f, 0, 16))
        ++f;
    ASSERT_LT(f, t.frames) << "nothing was left out while paused";
    EXPECT_GE(f, 30000);
    // Where the take goes on: the input frame that the next sample is, found from the input itself.
    // (Eight samples in a row, so that a chance equality of one 16-bit value does not count.)
    const auto startsHere = [&](int64_t at)
    {
        for (int64_t k = 0; k < 8 && f + k < t.frames; ++k)
            if (Stored(at + k, 0, 16) != SampleAt(data, f + k, 16))
                return false;
        return true;
    };
    int64_t from = f;
    while (from < gMade.load() && !startsHere(from))
        ++from;
    int64_t wrong = 0;
    for (int64_t i = f; i < t.frames; ++i)
        wrong += SampleAt(data, i, 16) != Stored(from + (i - f), 0, 16);
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(from - f, 40000) << "the pause left out less than it lasted";
}

// Timed recording of 1 second at 44,100 Hz: the take ends by itself at the first tick at which it
// holds 44,100 frames or more, and keeps every one of them.
TEST_F(RecordDialog, TimedRecordingEndsTheTakeAfterTheTimeAskedFor)
{
    ThePreferences().gUseRecordTime = 1;
    ThePlayback().record.gRecordingTime = 1;
    SaveWithTheOfferedName();
    const size_t steps = PlayModal("Record",
                                   {[](DialogRef)
                                    {
                                        PressRecord();
                                        return true;
                                    },
                                    // The take must end by itself: this step never completes.
                                    [](DialogRef) { return false; }},
                                   [] { RUR_DoRecordDialog(); });
    ThePreferences().gUseRecordTime = 0;
    EXPECT_EQ(steps, 1u);
    EXPECT_EQ(mSaveDialogs, 1);
    const TakeFile t = ReadTake(mPath + "/Audio Recording.aif");
    EXPECT_GE(t.frames, 44100);
    int64_t wrong = 0;
    for (int64_t i = 0; i < t.frames; ++i)
        wrong += SampleAt(t.bytes.data() + 54, i, 16) != Stored(i, 0, 16);
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace
{
// The Record Settings dialog: the input's rate, bit depth and channels chosen from its pop-ups and the
// append choice take effect with OK; Cancel keeps none of them and restores open-after-save.
struct SettingsCase
{
    const char* name;
    DialogItemIndex closeWith;
    int32_t rate;
    int16_t bits, channels;
    uint8_t append, openAfterSave;
};

class RecordSettingsDialog : public RecordDialog, public ::testing::WithParamInterface<SettingsCase>
{
protected:
    // A step that moves a pop-up down by rows, and goes on once it shows the value expected.
    static ModalStep Choose(DialogItemIndex item, int rows, int16_t expected)
    {
        auto queued = std::make_shared<bool>(false);
        return [=](DialogRef d)
        {
            if (!*queued)
            {
                ChoosePopupRow(d, item, rows);
                *queued = true;
            }
            return GetDialogItemControlValue(d, item) == expected || ModalLastTry();
        };
    }
    // A step that clicks a check box, and goes on once it shows the new value.
    static ModalStep Toggle(DialogItemIndex item)
    {
        auto before = std::make_shared<int>(-1);
        return [=](DialogRef d)
        {
            if (*before < 0)
            {
                *before = GetDialogItemControlValue(d, item);
                test::Click(BoxCentre(GlobalItemBox(d, item)));
            }
            return GetDialogItemControlValue(d, item) != *before || ModalLastTry();
        };
    }
};

TEST_P(RecordSettingsDialog, ChoicesTakeEffectWithOKOnly)
{
    const SettingsCase c = GetParam();
    ThePreferences().gOpenAfterSaveRec = 1;
    RUR_SetRecordFlag(RecordFlag::appendToDocument, false);
    const size_t steps = PlayModal("Record Settings",
                                   {Choose(24, 3, 6), // rates: 22050, 32000, 44100 (now), 48000, 88200, 96000
                                    Choose(25, 1, 2), // 16-bit -> 24-bit
                                    Choose(26, 1, 2), // Mono -> Stereo
                                    Toggle(20), Toggle(23),
                                    [&c](DialogRef d)
                                    {
                                        test::Click(BoxCentre(GlobalItemBox(d, c.closeWith)));
                                        return true;
                                    }},
                                   [] { DoRecordSettingsDialog(); });
    EXPECT_EQ(steps, 6u);
    EXPECT_EQ(ThePreferences().gSGRecordRateL, c.rate);
    EXPECT_EQ(ThePreferences().gSGRecordBits, c.bits);
    EXPECT_EQ(ThePreferences().gSGRecordChannels, c.channels);
    EXPECT_EQ(RUR_RecordFlag(RecordFlag::appendToDocument), c.append);
    EXPECT_EQ(ThePreferences().gOpenAfterSaveRec, c.openAfterSave);
}

// The input hardware in the Record Settings dialog (the headless input: no automatic gain and no
// options dialog): the automatic gain box and, off the driver, recording through the inserts are
// disabled; the monitor box switches the play-through on at once; Options says the device has no
// settings; OK keeps the monitor choice and the channel goes with the dialog.
TEST_F(RecordSettingsDialog, TheMonitorPlaysThroughAtOnceAndOnlyWhatTheDeviceHasIsOffered)
{
    RUR_SetRecordFlag(RecordFlag::monitorInput, false);
    platform::alert::ClearRecordedAlerts();
    auto active = [](DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        return GetDialogItemAsControl(d, item, &c) == noErr && c && IsControlActive(c);
    };
    int16_t heard = -1;
    bool gainActive = true, insertsActive = true, optionsActive = false;
    const size_t steps =
        PlayModal("Record Settings",
                  {[&](DialogRef d)
                   {
                       gainActive = active(d, 12);
                       insertsActive = active(d, 22);
                       optionsActive = active(d, 3);
                       return true;
                   },
                   Toggle(19),
                   [&](DialogRef)
                   {
                       SPBGetDeviceInfo(SGGetSoundInputDriver(ThePlayback().record.gSGSound), siPlayThruOnOff, &heard);
                       return heard == 7 || ModalLastTry();
                   },
                   [](DialogRef d)
                   {
                       test::Click(BoxCentre(GlobalItemBox(d, 3)));
                       return true;
                   },
                   [](DialogRef d)
                   {
                       if (!AlertSaid("There are no settings for this recording device.") && !ModalLastTry())
                           return false;
                       test::Click(BoxCentre(GlobalItemBox(d, 1)));
                       return true;
                   }},
                  [] { DoRecordSettingsDialog(); });
    EXPECT_EQ(steps, 5u);
    EXPECT_FALSE(gainActive);
    EXPECT_FALSE(insertsActive);
    EXPECT_TRUE(optionsActive);
    EXPECT_EQ(heard, 7);
    EXPECT_TRUE(AlertSaid("There are no settings for this recording device."));
    EXPECT_TRUE(RUR_RecordFlag(RecordFlag::monitorInput));
    EXPECT_EQ(ThePlayback().record.gSGSound, nullptr);
    RUR_SetRecordFlag(RecordFlag::monitorInput, false);
}

// On the driver, the monitor box captures again at once: switched off, the input is no longer heard
// on the outputs but is still metered while the dialog is up. The driver's dummy clock is stepped by
// hand with a known input: every left sample 0x40000000 (16,384 as a 16-bit value), every right
// sample 0x20000000 (8,192).
TEST_F(RecordSettingsDialog, OnTheDriverTheMonitorOffStillMetersTheInput)
{
    using namespace driver_test;
    MakeTable();
    TamsinDummySetup setup;
    setup.preferredSize = 256;
    setup.inputType = kASIOInt32;
    setup.rate = 44100.0;
    Dummy().configure(&setup);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gSGRecordChannels = 2;
    RUR_SetRecordFlag(RecordFlag::monitorInput, true);
    ASIODriverRecord& r = gASIODrivers[kTamsin];
    // One switch of the input; the meters and output 0's half 0 after it.
    auto step = [&r]
    {
        ThePlayback().meters.gASIOMeters.left.store(0);
        ThePlayback().meters.gASIOMeters.right.store(0);
        for (int c = 0; c < 2; ++c)
            for (int half = 0; half < 2; ++half)
            {
                auto* in = static_cast<int32_t*>(r.bufferInfos[r.outputBuffers + c].buffers[half]);
                std::fill(in, in + 256, c == 0 ? 0x40000000 : 0x20000000);
            }
        Dummy().step(1);
        return std::array<int32_t, 3>{ThePlayback().meters.gASIOMeters.left.load(), ThePlayback().meters.gASIOMeters.right.load(),
                                      static_cast<const int32_t*>(r.bufferInfos[0].buffers[0])[128]};
    };
    std::array<int32_t, 3> monitored{}, metered{};
    const size_t steps = PlayModal("Record Settings",
                                   {[&](DialogRef)
                                    {
                                        monitored = step();
                                        return true;
                                    },
                                    Toggle(19),
                                    [&](DialogRef)
                                    {
                                        metered = step();
                                        return true;
                                    },
                                    [](DialogRef d)
                                    {
                                        test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                        return true;
                                    }},
                                   [] { DoRecordSettingsDialog(); });
    EXPECT_EQ(steps, 4u);
    EXPECT_EQ(monitored, (std::array<int32_t, 3>{16384, 8192, 0x40000000}));
    EXPECT_EQ(metered, (std::array<int32_t, 3>{16384, 8192, 0}));
    EXPECT_FALSE(RUR_RecordFlag(RecordFlag::monitorInput));
    // The dialog's capture ends with it.
    EXPECT_EQ(r.mode.load(), kASIOModeIdle);
    RUR_DeactivateASIODriver(kTamsin);
    gSoundOutputDevice = kDefaultSoundOutput;
}

INSTANTIATE_TEST_SUITE_P(Closing, RecordSettingsDialog,
                         ::testing::Values(SettingsCase{"OK", 1, 96000, 24, 2, 1, 0},
                                           SettingsCase{"Cancel", 2, 44100, 16, 1, 0, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace

namespace
{
// The 64-bit time formatter, against the formatting rules worked by hand at 44,100 Hz: milliseconds
// are rounded up from frames / rate x 1000, then split into hours, minutes, seconds and the rest.
struct TimeCase
{
    int64_t frames;
    int16_t unit;
    bool full;
    const char* expected;
};

TEST(RecordTimeString, FormatsFrameCountsByUnit)
{
    const TimeCase cases[] = {
        {12345, 1, false, "12345"},
        {12345, 1, true, "0000012345"},
        {44100, 2, false, "1"}, // 1000 ms: the seconds alone
        {44100, 2, true, "00:00:01.000"},
        {44100 * 61, 2, false, "00:01:01"}, // whole seconds past a minute
        {22050, 2, false, "00:00:00.500"},
        {1, 2, false, "00:00:00.001"},                         // 0.0227 ms rounds up to 1
        {int64_t(44100) * 3600 * 30, 2, true, "30:00:00.000"}, // past 2^31 frames
        {66150, 5, false, "00:00:01:12"},                      // 1.5 s at 25 frames a second: frame 12
        {66150, 3, false, "00:00:01:15"},                      // at 30: frame 15
        {66150, 9, false, "1/4"},                              // 3 beats at 120 a minute, 4 to the bar
        {44100, 10, false, "75"},                              // CD frames: 588 samples each
        {44100, 10, true, "0000000075"},
    };
    for (const TimeCase& c : cases)
    {
        char text[64];
        RUR_MakeTimeStringL(nullptr, 44100.0, c.frames, false, c.unit, text, c.full);
        EXPECT_STREQ(text, c.expected) << c.frames << " frames, unit " << c.unit;
    }
}

} // namespace
