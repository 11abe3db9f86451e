/*
 * Checks what a ZException keeps and what its Display shows. Display's alert is not seen on a
 * screen but read back from the platform's list of recorded alerts, which is shared by the
 * process. The fixture therefore empties that list around each test, and a test that displays
 * twice empties it in between.
 */
#include "build_suite.h"
#include "platform/alert/alert.h"
#include "tessel/core/ZException.h"

#include <gtest/gtest.h>
#include <string>

using orvel::ZException;
using orvel::ZString;

namespace
{

// Display puts this directly after the code, on the same line of the alert.
const char kSecondLine[] =
    ". You should close the plugin and remove it from any inserts before trying to use it again";

class BUILD_SUITE(ZExceptionDisplay) : public testing::Test
{
protected:
    void SetUp() override { platform::alert::ClearRecordedAlerts(); }
    void TearDown() override { platform::alert::ClearRecordedAlerts(); }

    // The one alert Display showed.
    platform::alert::AlertRecord Shown()
    {
        const auto recorded = platform::alert::RecordedAlerts();
        EXPECT_EQ(recorded.size(), 1u);
        // An empty record stands in when nothing was shown, so the test fails on its checks
        // instead of reading the front of an empty list.
        return recorded.empty() ? platform::alert::AlertRecord{} : recorded.front();
    }
};

} // namespace

TEST(BUILD_SUITE(ZExceptionValue), KeepsCodeTextFileAndLineAndCopiesDeeply)
{
    ZString message("Message not found");
    ZException e(-1, message, ZString("tessel/common/ZMessage"), 42);
    // Changing the caller's string after construction must not show in the exception, which holds
    // its own text.
    message.Cat(ZString(" later"));
    EXPECT_EQ(e.Code(), -1);
    EXPECT_TRUE(e.Message().IsEqual("Message not found"));
    EXPECT_TRUE(e.File().IsEqual("tessel/common/ZMessage"));
    EXPECT_EQ(e.Line(), 42u);

    try
    {
        throw ZException(2, ZString("Unable to allocate a ZBuffer"), ZString(__FILE__), __LINE__);
    }
    catch (const ZException& caught)
    {
        ZException copy = caught;
        EXPECT_EQ(copy.Code(), 2);
        EXPECT_TRUE(copy.Message().IsEqual("Unable to allocate a ZBuffer"));
    }
}

TEST_F(BUILD_SUITE(ZExceptionDisplay), ShowsTheMessageAndTheCodeInAStopAlert)
{
    struct Case
    {
        long code;
        const char* message;
        std::string text;
    };
    const Case kCases[] = {
        {2, "Out", std::string("Out\nCode 2") + kSecondLine},
        {-2, "Implement ZLooper::MessageLoop",
         std::string("Implement ZLooper::MessageLoop\nCode -2") + kSecondLine},
        {-1, "Caf\x8E",
         std::string("Caf\xC3\xA9\nCode -1") + kSecondLine}, // Mac Roman in, UTF-8 in the record
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.message);
        // Shown() expects exactly one alert, so the one from the previous case has to go first.
        platform::alert::ClearRecordedAlerts();
        ZException(c.code, ZString(c.message), ZString("file"), 1).Display();
        const platform::alert::AlertRecord shown = Shown();
        EXPECT_EQ(shown.kind, kAlertStopAlert);
        EXPECT_EQ(shown.title, "An exception has occurrred");
        EXPECT_EQ(shown.text, c.text);
    }
}

TEST_F(BUILD_SUITE(ZExceptionDisplay), AMessageWithoutMacRomanFormShowsAnEmptyFirstLine)
{
    // A Chinese character, which Mac Roman cannot express. The message line comes out empty, just
    // as for the empty ZString below, while the code line stays.
    const UniChar units[] = {0x4E2D};
    CFStringRef cf = CFStringCreateWithCharacters(nullptr, units, 1);
    ZException(-1, ZString(cf, -1), ZString("file"), 1).Display();
    CFRelease(cf);
    EXPECT_EQ(Shown().text, std::string("\nCode -1") + kSecondLine);
    platform::alert::ClearRecordedAlerts();
    ZException(-1, ZString(), ZString("file"), 1).Display();
    EXPECT_EQ(Shown().text, std::string("\nCode -1") + kSecondLine);
}

TEST_F(BUILD_SUITE(ZExceptionDisplay), AMessageTooLongForTheBufferIsCut)
{
    const std::string longMessage(10000, 'm');
    ZException(-1, ZString(longMessage.c_str()), ZString("file"), 1).Display();
    const std::string text = Shown().text;
    // The message alone overfills the buffer, so the code and the closing advice are lost: 10,000
    // characters become 4,095.
    EXPECT_EQ(text.size(), 4095u); // the buffer's 4,096 bytes, less the terminating zero
    EXPECT_EQ(text, std::string(4095, 'm'));
}

