/*
 * Checks the standard alert calls by what they answer and what they record. An alert passes
 * through two steps: creation checks the arguments and hands back a DialogRef, then running it
 * yields the item that was hit. With no runner installed, the default button answers and the alert
 * joins a recorded list; an installed runner gives the answer itself and the list stays empty.
 * List and runner outlive a single test, so the fixture resets them around each one.
 */
#include "platform/alert/alert.h"

#include <gtest/gtest.h>
#include <thread>

using platform::alert::AlertRecord;

namespace
{

// Starts and ends each test with no recorded alerts and no runner.
class Alerts : public testing::Test
{
protected:
    void SetUp() override { platform::alert::ClearRecordedAlerts(); }
    void TearDown() override
    {
        // A runner may hold references to locals of the test body, which are gone by now, so it
        // must not stay installed for the next test.
        platform::alert::SetAlertRunner(nullptr);
        platform::alert::ClearRecordedAlerts();
    }
};

// Creates and runs one alert and returns the item hit. The checks are EXPECT, since a fatal ASSERT
// cannot be used in a function that returns a value; after a failed creation the run still
// happens, with a null alert.
DialogItemIndex RunAlert(AlertType kind, CFStringRef error, CFStringRef explanation,
                         const AlertStdCFStringAlertParamRec* param)
{
    DialogRef alert = nullptr;
    EXPECT_EQ(CreateStandardAlert(kind, error, explanation, param, &alert), 0);
    // Starts at a value that is no button, so a run that leaves it unwritten cannot pass for an
    // answer.
    DialogItemIndex hit = -1;
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), 0);
    return hit;
}

} // namespace

TEST_F(Alerts, WithoutParametersOneOKButtonAnswersAtOnceAndIsRecorded)
{
    EXPECT_EQ(RunAlert(kAlertStopAlert, CFSTR("Title"), CFSTR("Text"), nullptr), kAlertStdAlertOKButton);
    EXPECT_EQ(RunAlert(kAlertNoteAlert, CFSTR("Second"), nullptr, nullptr), kAlertStdAlertOKButton);

    const std::vector<AlertRecord> recorded = platform::alert::RecordedAlerts();
    // Fatal, because the indexing below would read past the end if a record were missing.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].kind, kAlertStopAlert);
    EXPECT_EQ(recorded[0].title, "Title");
    EXPECT_EQ(recorded[0].text, "Text");
    EXPECT_EQ(recorded[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(recorded[1].kind, kAlertNoteAlert);
    EXPECT_EQ(recorded[1].text, ""); // no explanation

    platform::alert::ClearRecordedAlerts();
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
}

TEST_F(Alerts, ParametersNameTheButtonsAndTheDefault)
{
    AlertStdCFStringAlertParamRec param;
    // Fills the whole record first; the fields not set below would otherwise be indeterminate.
    ASSERT_EQ(GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne), 0);
    param.defaultText = CFSTR("Yes");
    param.cancelText = CFSTR("No");
    param.otherText = CFSTR("Later");
    // The roles are moved off their usual buttons: the second button, "No", becomes the default
    // and the third, "Later", the cancel item. An answer taken from the first place instead of
    // from defaultButton would fail here.
    param.defaultButton = kAlertStdAlertCancelButton;
    param.cancelButton = kAlertStdAlertOtherButton;
    EXPECT_EQ(RunAlert(kAlertCautionAlert, CFSTR("Q"), nullptr, &param), kAlertStdAlertCancelButton);
    const AlertRecord r = platform::alert::RecordedAlerts().at(0);
    EXPECT_EQ(r.buttons, (std::vector<std::string>{"Yes", "No", "Later"}));
    EXPECT_EQ(r.defaultItem, kAlertStdAlertCancelButton);
    EXPECT_EQ(r.cancelItem, kAlertStdAlertOtherButton);
}

TEST_F(Alerts, BadArgumentsAreRefused)
{
    DialogRef alert = nullptr;
    EXPECT_EQ(CreateStandardAlert(kAlertStopAlert, CFSTR("x"), nullptr, nullptr, nullptr), -50);
    EXPECT_EQ(CreateStandardAlert(AlertType(9), CFSTR("x"), nullptr, nullptr, &alert), -50);
    EXPECT_EQ(alert, nullptr);
    DialogItemIndex hit = 0;
    EXPECT_EQ(RunStandardAlert(nullptr, nullptr, &hit), -50);
    EXPECT_EQ(GetStandardAlertDefaultParams(nullptr, kStdCFStringAlertVersionOne), -50);
    // Refused calls leave no record behind.
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
}

TEST_F(Alerts, AnInstalledRunnerAnswersInsteadOfRecording)
{
    std::string seen;
    platform::alert::SetAlertRunner(
        [&seen](const AlertRecord& r)
        {
            seen = r.title;
            // Differs from the OK that answers without a runner, so the result shows who answered.
            return kAlertStdAlertCancelButton;
        });
    EXPECT_EQ(RunAlert(kAlertStopAlert, CFSTR("Shown"), nullptr, nullptr), kAlertStdAlertCancelButton);
    EXPECT_EQ(seen, "Shown");
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
}

TEST_F(Alerts, RecordsAlertsFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 50; ++i)
                    RunAlert(kAlertStopAlert, CFSTR("Busy"), nullptr, nullptr);
            });
    for (std::thread& t : threads)
        t.join();
    // 4 threads x 50 alerts; an append lost to a race would lower the count.
    EXPECT_EQ(platform::alert::RecordedAlerts().size(), 200u);
}

// An alert of UTF-8 texts records what the same alert of CF strings does: the default buttons give one
// "OK" that answers Return and no cancel item; a Mac Roman byte in a name (0x8E, é) is read as its
// character; given button texts are numbered by their place.
TEST_F(Alerts, UTF8TextsMakeTheSameAlerts)
{
    DialogRef alert = nullptr;
    // 0x8E cannot begin a UTF-8 character, so the name is not valid UTF-8 as it stands; é comes
    // back as the two bytes C3 A9.
    ASSERT_EQ(CreateStandardAlertUTF8(kAlertNoteAlert, "Could not open \"caf\x8E.aif\".", "",
                                      platform::alert::AlertButtons{}, &alert),
              0);
    DialogItemIndex hit = -1;
    ASSERT_EQ(RunStandardAlert(alert, nullptr, &hit), 0);
    EXPECT_EQ(hit, kAlertStdAlertOKButton);

    platform::alert::AlertButtons replace;
    replace.defaultText = "Keep Both";
    replace.cancelText = "Overwrite";
    // One button takes both roles: defaultButton is left as it was, so OK is the default and the
    // cancel item alike.
    replace.cancelButton = kAlertStdAlertOKButton;
    ASSERT_EQ(CreateStandardAlertUTF8(kAlertCautionAlert, "Replace?", "It exists.", replace, &alert), 0);
    ASSERT_EQ(RunStandardAlert(alert, nullptr, &hit), 0);
    EXPECT_EQ(CreateStandardAlertUTF8(AlertType(9), "x", "", replace, &alert), -50);

    const std::vector<AlertRecord> recorded = platform::alert::RecordedAlerts();
    // Two, not three: the creation refused above adds nothing.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].kind, kAlertNoteAlert);
    EXPECT_EQ(recorded[0].title, "Could not open \"caf\xC3\xA9.aif\".");
    EXPECT_EQ(recorded[0].text, "");
    EXPECT_EQ(recorded[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(recorded[0].defaultItem, kAlertStdAlertOKButton);
    EXPECT_EQ(recorded[0].cancelItem, 0);
    EXPECT_EQ(recorded[1].text, "It exists.");
    EXPECT_EQ(recorded[1].buttons, (std::vector<std::string>{"Keep Both", "Overwrite"}));
    EXPECT_EQ(recorded[1].defaultItem, kAlertStdAlertOKButton);
    EXPECT_EQ(recorded[1].cancelItem, kAlertStdAlertOKButton);
}
