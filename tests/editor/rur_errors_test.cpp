#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "platform/alert/alert.h"

#include <gtest/gtest.h>

using platform::alert::RecordedAlerts;

class Errors : public ::testing::Test
{
protected:
    void SetUp() override { platform::alert::ClearRecordedAlerts(); }
};

TEST_F(Errors, SuccessCodesShowNothing)
{
    for (OSErr code : {0, -48, -1301})
        EXPECT_EQ(FileErrorText(code, "Opening preferences file."), 0);
    EXPECT_TRUE(RecordedAlerts().empty());
}

TEST_F(Errors, FileErrorShowsTheCodesMessageThenTheContext)
{
    EXPECT_EQ(FileErrorText(-43, "Opening preferences file."), 1);
    EXPECT_EQ(FileErrorText(-36, "Reading RUR file."), 1);
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, kAlertStopAlert);
    EXPECT_EQ(alerts[0].title, "Macintosh Error -43");
    EXPECT_EQ(alerts[0].text, "File not found.  Opening preferences file.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"Continue"});
    EXPECT_EQ(alerts[1].text,
              "Zeph encountered an error [ -36 ].  Click Continue to proceed.Reading RUR file.");
}

TEST_F(Errors, EveryKnownCodeHasItsOwnMessage)
{
    const OSErr known[] = {-34,  -39,  -43,  -44,  -49,  -53,  -54,  -61,
                           -108, -220, -221, -224, -225, -226, -227, -5000};
    Str255 fallback;
    FileErrorMessage(-1, fallback);
    for (OSErr code : known)
    {
        Str255 message;
        FileErrorMessage(code, message);
        EXPECT_GT(message[0], 0);
        EXPECT_EQ(std::string((char*)message + 1, message[0]).find("encountered an error"), std::string::npos)
            << code;
    }
}

TEST_F(Errors, LongExplanationsAreCutAt255Characters)
{
    FileErrorText(-61, std::string(300, 'x').c_str());
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text.size(), 255u);
}

TEST_F(Errors, ErrMessShowsANoteAndStandardAlertsAnswerTheirButton)
{
    EXPECT_EQ(ErrMessText("Zeph™ cannot play a loop with less than 128 samples.", 0), 0);
    Str255 text, ok, cancel;
    PStrFromUTF8("Save changes?", text);
    PStrFromUTF8("Save", ok);
    PStrFromUTF8("Cancel", cancel);
    EXPECT_EQ(RUR_StandardAlert(kAlertCautionAlert, 0, text, nullptr, ok, cancel), 1);
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, kAlertNoteAlert);
    EXPECT_EQ(alerts[0].title, "Zeph™ cannot play a loop with less than 128 samples.");
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"Save", "Cancel"}));
}
