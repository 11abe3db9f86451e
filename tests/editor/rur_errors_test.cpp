#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "platform/alert/alert.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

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
    EXPECT_EQ(FileErrorText(-36, "Reading the audio file."), 1);
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, kAlertStopAlert);
    EXPECT_EQ(alerts[0].title, "Zeph could not complete this step (error -43)");
    EXPECT_EQ(alerts[0].text,
              "File not found.  It may have been moved, renamed or deleted. Opening preferences file.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"Continue"});
    EXPECT_EQ(alerts[1].text, "A read or write on the disk failed (input/output error).  Check the disk, or "
                              "choose another place. Reading the audio file.");
}

// A code without a message of its own shows the general one, in words (its number only in brackets
// at the end of the heading), and the context follows it as a sentence of its own, one space after
// it; the batch log joins them the same way.
TEST_F(Errors, TheGeneralMessageAndTheContextAreTwoSentences)
{
    EXPECT_EQ(FileErrorText(5, "Èlastique Processing Error.  The kit gave too little."), 1);
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Zeph could not complete this step (error 5)");
    EXPECT_EQ(alerts[0].text,
              "Zeph has no explanation of its own for this error.  Try again; if it happens again, save "
              "your documents and start Zeph again. Èlastique Processing Error.  The kit gave too little.");
}

// Every file system code from -33 to -61 (but -48, a success) and the resource map's codes are
// explained in words, each differently; the number alone is never the whole story.
TEST_F(Errors, EveryKnownCodeHasItsOwnMessage)
{
    std::vector<OSErr> known = {-108, -120, -192, -193, -199, -220, -221, -224, -225, -226, -227, -5000};
    for (OSErr code = -33; code >= -61; --code)
        if (code != -48)
            known.push_back(code);
    std::set<std::string> seen;
    for (OSErr code : known)
    {
        Str255 message;
        FileErrorMessage(code, message);
        const std::string text((char*)message + 1, message[0]);
        EXPECT_GT(text.size(), 20u) << code;
        EXPECT_EQ(text.find("encountered an error"), std::string::npos) << code;
        EXPECT_TRUE(seen.insert(text).second) << code << ": " << text;
        EXPECT_NE(RUR_OSErrText(code), nullptr) << code;
    }
    // The codes the person meets most say what to do about it.
    const struct
    {
        OSErr code;
        const char* words;
    } kAdvice[] = {{-34, "Free some space"},
                   {-36, "Check the disk"},
                   {-39, "damaged or cut short"},
                   {-43, "moved, renamed or deleted"},
                   {-54, "Check the permissions of the file and its folder"},
                   {-199, "resource map is damaged"}};
    for (const auto& a : kAdvice)
    {
        Str255 message;
        FileErrorMessage(a.code, message);
        EXPECT_NE(std::string((char*)message + 1, message[0]).find(a.words), std::string::npos) << a.code;
    }
    EXPECT_EQ(RUR_OSErrText(-1), nullptr);
}

// An Audio Unit that cannot be opened or started is explained in words before the step's context,
// which follows after a blank.
TEST_F(Errors, AudioUnitCodesAreExplainedInWords)
{
    const struct
    {
        OSErr code;
        const char* words;
    } kCases[] = {{-3000, "no longer installed"},
                  {-3002, "its library did not load"},
                  {-10868, "does not support this sample rate"},
                  {-10875, "could not be started: its library did not load"}};
    for (const auto& c : kCases)
    {
        platform::alert::ClearRecordedAlerts();
        EXPECT_EQ(FileErrorText(c.code, "Initializing Audio Unit."), 1);
        const auto alerts = RecordedAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.code;
        const std::string& text = alerts[0].text;
        EXPECT_NE(text.find(c.words), std::string::npos) << c.code << ": " << text;
        EXPECT_EQ(text.find("encountered an error"), std::string::npos) << c.code << ": " << text;
        const std::string ending = ". Initializing Audio Unit.";
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), ending.size())), ending) << text;
    }
}

TEST_F(Errors, LongExplanationsAreCutAt255Characters)
{
    FileErrorText(-61, std::string(300, 'x').c_str());
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text.size(), 255u);
}

// A message that names a file of 200 bytes of UTF-8 (accents, CJK, an emoji) is shown whole, past
// 255 bytes and in every script; so is a question asked in UTF-8, with its buttons.
TEST_F(Errors, MessagesNamingLongUtf8NamesAreShownWhole)
{
    std::string name = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (name.size() < 196)
        name += "x";
    name += ".wav";
    const std::string message = "The audio document \"" + name +
                                "\" is locked, so Zeph™ cannot replace it.  Use Save As… to save it under "
                                "another name, or unlock the file and save again.";
    ASSERT_GT(message.size(), 255u);
    EXPECT_EQ(ErrMessText(message.c_str(), 0), 0);
    const std::string question = "Are you sure you want to overwrite " + name + "?";
    EXPECT_EQ(RUR_StandardAlertText(kAlertCautionAlert, question.c_str(), nullptr, "No", "Overwrite"), 1);
    const auto alerts = RecordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, kAlertNoteAlert);
    EXPECT_EQ(alerts[0].title, message);
    EXPECT_EQ(alerts[1].title, question);
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"No", "Overwrite"}));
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

// A quiet scope holds back the messages and the code reports (counting them) but not the questions,
// and once it has gone everything shows again.
TEST_F(Errors, AQuietScopeHoldsBackReportsButStillAsks)
{
    Str255 text;
    PStrFromUTF8("Save changes?", text);
    {
        const RURQuietReports quiet;
        EXPECT_EQ(ErrMessText("\"take.aif\": the file is damaged.", 0), 0);
        EXPECT_EQ(ErrMess(text, 0), 0);
        EXPECT_EQ(FileErrorText(-43, "Opening the file."), 1) << "a held-back failure is still a failure";
        EXPECT_EQ(FileErrorText(0, "Opening the file."), 0);
        {
            const RURQuietReports inner;
            EXPECT_EQ(FileErrorText(-36, "Reading the file."), 1);
            EXPECT_EQ(inner.Held(), 1);
        }
        EXPECT_EQ(quiet.Held(), 4);
        EXPECT_EQ(RUR_StandardAlert(kAlertCautionAlert, 0, text, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(RecordedAlerts().size(), 1u) << "only the question";
        EXPECT_EQ(RecordedAlerts()[0].title, "Save changes?");
    }
    EXPECT_EQ(ErrMessText("Shown again.", 0), 0);
    ASSERT_EQ(RecordedAlerts().size(), 2u);
    EXPECT_EQ(RecordedAlerts()[1].title, "Shown again.");
}
