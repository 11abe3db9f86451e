/*
 * Drives ZAlert::ShowAlert and the debug hooks and judges them by their effects: the platform's
 * record of shown alerts, the exit status of a child process, and captured output. The record
 * outlives a single test, so the first test empties it before and after its three alerts.
 */
#include "build_suite.h"
#include "platform/alert/alert.h"
#include "tessel/core/ZAlert.h"
#include "tessel/core/ZDebug.h"

#include <gtest/gtest.h>

using orvel::ZAlert;
using orvel::ZString;

TEST(BUILD_SUITE(ZAlert), EveryLevelShowsAStopAlertAndReturnsTrue)
{
    platform::alert::ClearRecordedAlerts();
    for (orvel::ZAlertLevel level : {orvel::kZAlertNote, orvel::kZAlertError, orvel::kZAlertException})
        EXPECT_TRUE(ZAlert::ShowAlert(level, false, ZString("Title"), ZString("Text")));
    const auto recorded = platform::alert::RecordedAlerts();
    ASSERT_EQ(recorded.size(), 3u);
    for (const auto& r : recorded)
    {
        EXPECT_EQ(r.kind, kAlertStopAlert);
        EXPECT_EQ(r.title, "Title");
        EXPECT_EQ(r.text, "Text");
        EXPECT_EQ(r.buttons, std::vector<std::string>{"OK"});
    }
    platform::alert::ClearRecordedAlerts();
}

TEST(BUILD_SUITE(ZAlert), AFatalAlertEndsTheProcessAfterItIsDismissed)
{
    // EXPECT_EXIT runs the call in a child process, so neither the exit nor the alert recorded
    // there reaches this one.
    EXPECT_EXIT(ZAlert::ShowAlert(orvel::kZAlertError, true, ZString("Fatal"), ZString("Bye")),
                testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST(BUILD_SUITE(ZDebug), HooksNeitherStopPrintNorThrow)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    orvel::ZASSERT(false);
#ifndef ZEPH_EDITOR_BUILD
    orvel::ZPRINT("%d", 1);
    EXPECT_NO_THROW(orvel::ZThrowIfOSErr(-43));
#endif
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
