#include "platform/base/backend_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::BackendChoice;
using platform::ChosenBackend;

// The choice is read once per process, so each case runs in a fresh one (a death-test child that
// re-executes this program) with its own ZEPH_BACKEND.
TEST(BackendChoiceTest, ReadsTheOneSwitch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* value; // null: unset, as for a program started by hand
        BackendChoice expected;
    } cases[] = {
        {nullptr, BackendChoice::Automatic},
        {"headless", BackendChoice::Headless},
        {"live", BackendChoice::Live},
        {"Headless", BackendChoice::Automatic},
        {"", BackendChoice::Automatic},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EXIT(
            {
                if (c.value)
                    setenv("ZEPH_BACKEND", c.value, 1);
                else
                    unsetenv("ZEPH_BACKEND");
                std::exit(ChosenBackend() == c.expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
