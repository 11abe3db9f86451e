// The Record dialog on the headless screen, driven by keys and clicks: a disk that refuses more bytes
// ends the take with a message and the save keeps every frame written; a take whose start failed is
// no take, so Stop saves nothing; timed recording ends the take by itself after the time asked for.

#include "tests/editor/modal_script.h"
#include "tests/editor/record/record_fixture.h"
#include "tests/editor/shell_fixture.h"

#include "editor/common/dialog_helpers.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_devices.h"

#include <csignal>
#include <filesystem>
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
        gSGRecordRateL = 44100;
        gSGRecordBits = 16;
        gSGRecordChannels = 1;
        gUseRecordTime = 0;
        gOpenAfterSaveRec = 0;
        gMade.store(0);
        SGSetHeadlessInputSource(&Source, nullptr);
        SGSetHeadlessInputPeriod(512);
        SGSetHeadlessInputPace(8.0);
        test::SetFileDialogFolder(mPath);
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mLimit);
    }

    void TearDown() override
    {
        setrlimit(RLIMIT_FSIZE, &mLimit);
        SGSetHeadlessInputSource(nullptr, nullptr);
        RUR_CloseQuickTime();
        ShellFixture::TearDown();
    }

    // Limits the size of every file the process writes from now on.
    void LimitFiles(rlim_t bytes)
    {
        rlimit small = mLimit;
        small.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }

    void UnlimitFiles()
    {
        setrlimit(RLIMIT_FSIZE, &mLimit);
    }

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

    static void ClickStop(DialogRef d)
    {
        test::Click(BoxCentre(GlobalItemBox(d, 2)));
    }

    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(mPath))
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
        return AlertSaid("Creating temporary file.") || AlertSaid("Opening temp file.");
    }

    rlimit mLimit{};
    int mSaveDialogs = 0;
};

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
                                        if (!gSGRecording.load() || RUR_RecordBytesTotal() == 0)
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
    EXPECT_EQ(gMadeRecording, 1);
}

TEST_F(RecordDialog, ATakeWhoseStartFailedIsNoTakeAndStopSavesNothing)
{
    gMadeRecording = 0;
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
                                        EXPECT_FALSE(gSGRecording.load());
                                        ClickStop(d);
                                        return true;
                                    }},
                                   [] { RUR_DoRecordDialog(); });
    UnlimitFiles();
    EXPECT_EQ(steps, 2u);
    EXPECT_TRUE(StartRefused());
    EXPECT_EQ(mSaveDialogs, 0);
    EXPECT_EQ(gMadeRecording, 0);
    EXPECT_FALSE(std::filesystem::exists(mPath + "/Audio Recording.aif"));
    EXPECT_TRUE(TempFiles().empty());
}

// Timed recording of 1 second at 44,100 Hz: the take ends by itself at the first tick at which it
// holds 44,100 frames or more, and keeps every one of them.
TEST_F(RecordDialog, TimedRecordingEndsTheTakeAfterTheTimeAskedFor)
{
    gUseRecordTime = 1;
    gRecordingTime = 1;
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
    gUseRecordTime = 0;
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
