// Notices from the main thread and from another thread, shown at the next event pass and removed.

#include "platform/toolbox/Notification.h"
#include "toolbox_fixture.h"

#include <thread>

namespace test = platform::toolbox::test;

namespace
{

using NotificationTest = ToolboxTest;

TEST_F(NotificationTest, NoticesShowUntilRemoved)
{
    unsigned char first[] = "\x0c"
                            "Disk is full";
    unsigned char second[] = "\x04"
                             "Done";
    NMRec a{}, b{};
    a.qType = nmType;
    a.nmStr = first;
    b.qType = nmType;
    b.nmStr = second;
    EXPECT_EQ(NMInstall(&a), noErr);
    std::thread other([&b] { EXPECT_EQ(NMInstall(&b), noErr); });
    other.join();
    first[1] = 'X'; // the notice keeps the text it was installed with
    test::RunUntilIdle(0.1);
    EXPECT_EQ(test::ShownNotices(), (std::vector<std::string>{"Disk is full", "Done"}));
    EXPECT_EQ(NMRemove(&a), noErr);
    EXPECT_EQ(NMRemove(&a), nmTypErr);
    test::RunUntilIdle(0.1);
    EXPECT_EQ(test::ShownNotices(), std::vector<std::string>{"Done"});
    NMRec wrong{};
    EXPECT_EQ(NMInstall(&wrong), nmTypErr);
    EXPECT_EQ(NMInstall(nullptr), nmTypErr);
}

} // namespace
