// Opening URLs: what is handed on, what is refused, and that the headless backend starts nothing.

#include "platform/launch/launch_services.h"

#include <gtest/gtest.h>

using platform::launch::OpenURL;
using platform::launch::TakeOpenedURLs;

TEST(OpenURL, HandsOnAbsoluteURLsAndRefusesTheRest)
{
    struct Case
    {
        const char* url;
        bool ok;
    };
    // The refused rows cover an empty string, a missing or empty scheme, a scheme that starts with
    // '-' or a digit or holds '$', and whitespace after the scheme. A '+' inside a scheme is
    // accepted.
    const Case kCases[] = {
        {"https://example.com/path?q=1&r=2", true},
        {"mailto:someone@example.com", true},
        {"svn+ssh://host/repo", true},
        {"", false},
        {"no scheme here", false},
        {"://missing", false},
        {"-x:flag", false},
        {"1http://digit.first", false},
        {"http://with space", false},
        {"http://tab\there", false},
        {"http://line\nend", false},
        {"ht$tp://bad.scheme", false},
    };
    // Taking empties the record, so URLs opened earlier in this process cannot turn up in the
    // comparison below.
    TakeOpenedURLs();
    std::vector<std::string> expected;
    for (const Case& c : kCases)
    {
        EXPECT_EQ(OpenURL(c.url), c.ok) << c.url;
        if (c.ok)
            expected.push_back(c.url);
    }
    EXPECT_EQ(TakeOpenedURLs(), expected);
    EXPECT_TRUE(TakeOpenedURLs().empty());
}
