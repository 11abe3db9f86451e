// The command list: automatic menu IDs, lookups, the hot-key rules, dispatch by menu ID with the
// window item, renaming, enabling and disabling by message, and its errors.

#include "tessel/commands/ZCommandList.h"
#include "tests/tessel/support/command_test_app.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace commands_test;

namespace
{

// Each command sends ZABOUT to the application; cmdE's key is 200, cmdOff is disabled.
const char* const kCommands =
    "<commandlist name=\"commands\">"
    "<command name=\"cmdA\" target=\"app\"><message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdB\" target=\"app\"><menu name=\"B\" id=\"7\"></menu>"
    "<hotkey key=\"83\"></hotkey><message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdC\" target=\"app\"><menu name=\"C\" id=\"0\"></menu>"
    "<hotkey key=\"83\" shift=\"true\"></hotkey><message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdD\" target=\"app\"><hotkey key=\"83\" shift=\"true\" control=\"true\"></hotkey>"
    "<message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdSpace\" target=\"app\"><hotkey key=\"32\"></hotkey><message id=\"ZABOUT\"></message>"
    "</command>"
    "<command name=\"cmdShiftSpace\" target=\"app\"><hotkey key=\"32\" shift=\"true\"></hotkey>"
    "<message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdE\" target=\"app\"><hotkey key=\"200\" control=\"true\"></hotkey>"
    "<message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdDigit\" target=\"app\"><hotkey key=\"49\"></hotkey><message id=\"ZABOUT\"></message>"
    "</command>"
    "<command name=\"cmdOff\" target=\"app\" state=\"disabled\"><hotkey key=\"80\" control=\"true\"></hotkey>"
    "<message id=\"ZABOUT\"></message></command>"
    "<command name=\"cmdA\" target=\"app\"><menu name=\"Second A\"></menu></command>"
    "<other name=\"cmdX\" target=\"app\"></other>"
    "</commandlist>";

class CommandListTest : public testing::Test
{
protected:
    void SetUp() override { mList.reset(new ZCommandList(ReadXML(kCommands), &mApp)); }
    void TearDown() override { mList.reset(); }

    boost::shared_ptr<ZCommand> Command(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        mList->GetCommand(ZString(name), command);
        return command;
    }
    // The number of dispatches a key press gives.
    int Press(long key, bool shift, bool control)
    {
        const int before = mApp.mAbouts;
        auto message = Message(ZKEYCOMMAND);
        message->AddObject("hotkey", key);
        message->AddObject("shift", shift);
        message->AddObject("control", control);
        mList->HandleZMessage(message);
        return mApp.mAbouts - before;
    }

    CommandsApp mApp;
    std::unique_ptr<ZCommandList> mList;
};

TEST_F(CommandListTest, CommandsWithoutAMenuIDGetAutomaticOnesInOrder)
{
    EXPECT_EQ(mList->CountCommands(), 10);
    EXPECT_EQ(Command("cmdA")->MenuID(), 50000);
    EXPECT_EQ(Command("cmdB")->MenuID(), 7);
    EXPECT_EQ(Command("cmdC")->MenuID(), 50001); // an "id" of 0 counts as none
    EXPECT_EQ(Command("cmdD")->MenuID(), 50002);
    EXPECT_STREQ(mList->mName, "commands");

    boost::shared_ptr<ZCommand> found;
    EXPECT_TRUE(mList->GetCommandFromMenuID(50001, found));
    EXPECT_STREQ(found->mName, "cmdC");
    // The earliest of two commands of one name wins; names are compared exactly.
    EXPECT_EQ(Command("cmdA")->MenuName(), nullptr);
    EXPECT_FALSE(mList->GetCommand(ZString("cmda"), found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(mList->GetCommand(ZString("cmdX"), found)); // not a <command>
    // No text at all leaves the result alone.
    found = Command("cmdB");
    EXPECT_FALSE(mList->GetCommand(ZString(), found));
    EXPECT_FALSE(mList->GetCommand(boost::shared_ptr<ZString>(), found));
    EXPECT_STREQ(found->mName, "cmdB");
    EXPECT_TRUE(mList->GetCommand(Str("cmdD"), found));
    EXPECT_STREQ(found->mName, "cmdD");
}

TEST_F(CommandListTest, HotKeysMatchKeyModifiersAndEnabledState)
{
    struct Case
    {
        long key;
        bool shift, control;
        int dispatches;
    } cases[] = {
        {83, false, false, 0},                        // S alone belongs to the menus
        {83, true, false, 1},                         // cmdC (0x03)
        {83, false, true, 0},                         // no command for 0x11
        {83, true, true, 1},                          // cmdD (0x13)
        {32, false, false, 0},                        // the space alone always belongs to the menus
        {32, true, false, 1},  {-56, false, true, 1}, // key 200 arrives as -56
        {200, false, true, 0}, {49, false, false, 1}, // not a letter: dispatched
        {80, false, true, 0},                         // cmdOff is disabled
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.key) + (c.shift ? " shift" : "") + (c.control ? " control" : ""));
        EXPECT_EQ(Press(c.key, c.shift, c.control), c.dispatches);
    }
    boost::shared_ptr<ZCommand> found;
    EXPECT_FALSE(mList->GetCommandFromHotkey(80, 0x11, found));
    EXPECT_TRUE(mList->IsMacMenuCommand(32));
    EXPECT_TRUE(mList->IsMenuCommand(83));
    EXPECT_FALSE(mList->IsMenuCommand(84));

    // Enabled again by name, the disabled command answers its key.
    auto enable = Message(ZENABLE);
    enable->AddObject("commandName", Str("cmdOff"));
    mList->HandleZMessage(enable);
    EXPECT_EQ(Press(80, false, true), 1);
}

TEST_F(CommandListTest, MenuDispatchCarriesTheWindowOnlyDuringDispatch)
{
    WindowRef window = reinterpret_cast<WindowRef>(0x1234);
    auto choose = [&](long id, bool withWindow)
    {
        auto message = Message(ZMENUCOMMAND);
        message->AddObject("MenuID", id);
        if (withWindow)
            message->AddObject("CmdWindow", window);
        mList->HandleZMessage(message);
    };
    Command("cmdOff")->SetMenuID(40);
    choose(40, true); // disabled commands are dispatched from menus
    choose(7, false);
    choose(99, true); // no command: nothing
    ASSERT_EQ(mApp.mWindows.size(), 2u);
    EXPECT_EQ(mApp.mWindows[0], window);
    EXPECT_EQ(mApp.mWindows[1], nullptr); // the item is there, holding no window
    WindowRef after = nullptr;
    EXPECT_FALSE(Command("cmdOff")->Message()->FindObject("CmdWindow", after));
    EXPECT_FALSE(Command("cmdB")->Message()->FindObject("CmdWindow", after));

    // A window item of the command's own stays for the dispatch, then goes as well.
    WindowRef own = reinterpret_cast<WindowRef>(0x5678);
    Command("cmdB")->Message()->AddObject("CmdWindow", own);
    choose(7, true);
    EXPECT_EQ(mApp.mWindows.back(), own);
    EXPECT_FALSE(Command("cmdB")->Message()->FindObject("CmdWindow", after));
    // A command without a message (the second cmdA) is consumed quietly.
    choose(50008, true);
    EXPECT_EQ(mApp.mWindows.size(), 3u);
}

TEST_F(CommandListTest, LabelsAndEnabledStatesChangeByName)
{
    auto label = Message(ZLABEL);
    label->AddObject("commandName", Str("cmdB"));
    mList->HandleZMessage(label); // no label: nothing
    EXPECT_STREQ(Command("cmdB")->MenuName(), "B");
    label->AddObject("commandLabel", Str("Save &All"));
    mList->HandleZMessage(label);
    EXPECT_STREQ(Command("cmdB")->MenuName(), "Save &All");

    auto disable = Message(ZDISABLE);
    disable->AddObject("commandName", Str("cmdC"));
    mList->HandleZMessage(disable);
    EXPECT_FALSE(Command("cmdC")->IsEnabled());
    EXPECT_TRUE(Command("cmdB")->IsEnabled());
    mList->HandleZMessage(Message(ZDISABLE)); // without a name: every command
    for (const char* name : {"cmdA", "cmdB", "cmdD", "cmdOff"})
        EXPECT_FALSE(Command(name)->IsEnabled()) << name;
    mList->HandleZMessage(Message(ZENABLE));
    for (const char* name : {"cmdA", "cmdC", "cmdOff"})
        EXPECT_TRUE(Command(name)->IsEnabled()) << name;

    // Messages the list does not handle change nothing.
    for (long what : {long(ZMENUSELECT), long(ZELEMENTCHANGED), 9999L})
        mList->HandleZMessage(Message(what));
    EXPECT_EQ(mApp.mAbouts, 0);
}

TEST_F(CommandListTest, MissingRequiredItemsThrow)
{
    EXPECT_EQ(Thrown([&] { mList->HandleZMessage(Message(ZMENUCOMMAND)); }),
              "-1 Couldn't find menuID in Message");
    EXPECT_EQ(Thrown([&] { mList->HandleZMessage(Message(ZKEYCOMMAND)); }),
              "-1 Couldn't find Key in Message");
    EXPECT_EQ(mApp.mAbouts, 0);
}

TEST_F(CommandListTest, EmptyListsAndOtherTagsHoldNoCommands)
{
    for (const char* xml : {"<commandlist></commandlist>", "<commands><command name=\"c\" target=\"app\">"
                                                           "</command></commands>"})
    {
        SCOPED_TRACE(xml);
        ZCommandList list(ReadXML(xml), &mApp);
        EXPECT_EQ(list.CountCommands(), 0);
        boost::shared_ptr<ZCommand> kept = Command("cmdB");
        EXPECT_FALSE(list.GetCommandFromMenuID(7, kept));
        EXPECT_TRUE(kept); // an empty table leaves the result alone
        auto key = Message(ZKEYCOMMAND);
        key->AddObject("hotkey", 49L);
        list.HandleZMessage(key);
        list.HandleZMessage(Message(ZENABLE));
    }
    EXPECT_EQ(mApp.mAbouts, 0);
}

} // namespace
