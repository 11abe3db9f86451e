// Commands: what they read from XML, the announcements of their state, dispatch to the manager of
// their target word, and a selected state that follows an element of the current document.

#include "tessel/commands/ZCommand.h"
#include "tessel/documents/ZDocument.h"
#include "tests/tessel/support/command_test_app.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace commands_test;

namespace
{

// Commands are built with a raw pointer to mApp, so none may outlive the fixture. Those in the
// test bodies are locals and are gone before mApp is destroyed.
class CommandTest : public testing::Test
{
protected:
    boost::shared_ptr<ZCommand> Make(const std::string& xml)
    {
        return boost::shared_ptr<ZCommand>(new ZCommand(ReadXML(xml), &mApp));
    }

    CommandsApp mApp;
};

TEST_F(CommandTest, ReadsItsMenuHotKeyAndToolTip)
{
    auto command = Make("<command name=\"cmdSave\" target=\"doc\"><menu name=\"&amp;Save\" id=\"3\"></menu>"
                        "<menu name=\"Other\" id=\"9\"></menu><hotkey key=\"83\" control=\"true\"></hotkey>"
                        "<tool tooltip=\"Saves\"></tool></command>");
    EXPECT_STREQ(command->mName, "cmdSave");
    EXPECT_STREQ(command->Target(), "doc");
    EXPECT_STREQ(command->MenuName(), "&Save"); // the menus remove the mark, the command keeps it
    EXPECT_EQ(command->MenuID(), 3);            // only the first <menu> counts
    EXPECT_EQ(command->Hotkey(), 83);
    // The value is 1, present for any hot key, plus 0x10 for control. Shift would add 2, which
    // gives the 0x13 of the next test.
    EXPECT_EQ(command->mHotkeyModifiers, 0x11u);
    EXPECT_TRUE(command->IsEnabled());
    EXPECT_FALSE(command->IsSelected());
    ASSERT_TRUE(command->ToolTip());
    EXPECT_EQ(Text(*command->ToolTip()), "Saves");
    EXPECT_EQ(command->ToolIcon(), nullptr);
    EXPECT_FALSE(command->Message());

    // Absent children are no error: the name stays null, the ID 0 and the tool tip pointer empty,
    // so callers must test the pointers before use.
    auto bare = Make("<command name=\"cmdBare\" target=\"app\"></command>");
    EXPECT_EQ(bare->MenuName(), nullptr);
    EXPECT_EQ(bare->MenuID(), 0);
    EXPECT_FALSE(bare->ToolTip());
}

TEST_F(CommandTest, HotKeysAndStatesFollowTheirExactWords)
{
    // Modifier words match only as lower-case "true", so "TRUE" and "yes" leave the base value 1.
    // Modifiers are read even without a key. The key is parsed as a leading number: " +32 and
    // more" gives 32 and "none" gives 0. 200 does not fit a signed byte and wraps to 200 - 256 =
    // -56.
    struct Case
    {
        const char* xml;
        int hotkey;
        unsigned long modifiers;
        bool enabled;
    } cases[] = {
        {"<hotkey key=\"65\" shift=\"true\" control=\"true\"></hotkey>", 65, 0x13, true},
        {"<hotkey key=\"83\" shift=\"true\"></hotkey>", 83, 3, true},
        {"<hotkey key=\"83\" shift=\"TRUE\" control=\"yes\"></hotkey>", 83, 1, true},
        {"<hotkey shift=\"true\"></hotkey>", 0, 3, true},
        {"<hotkey></hotkey>", 0, 1, true},
        {"<hotkey key=\"200\"></hotkey>", -56, 1, true}, // the low 8 bits, signed
        {"<hotkey key=\" +32 and more\"></hotkey>", 32, 1, true},
        {"<hotkey key=\"none\"></hotkey>", 0, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        auto command = Make(std::string("<command name=\"c\" target=\"app\">") + c.xml + "</command>");
        EXPECT_EQ(command->Hotkey(), c.hotkey);
        EXPECT_EQ(command->mHotkeyModifiers, c.modifiers);
    }
    // Only the exact word "disabled" turns a command off; a different spelling leaves it enabled
    // instead of being refused.
    EXPECT_FALSE(Make("<command name=\"c\" target=\"app\" state=\"disabled\"></command>")->IsEnabled());
    EXPECT_TRUE(Make("<command name=\"c\" target=\"app\" state=\"Disabled\"></command>")->IsEnabled());
    EXPECT_TRUE(Make("<command name=\"c\" target=\"app\" state=\"enabled\"></command>")->IsEnabled());
}

TEST_F(CommandTest, EveryStateChangeIsAnnouncedToTheTargets)
{
    auto command = Make("<command name=\"c\" target=\"app\"></command>");
    Recorder first(&mApp), second(&mApp);
    command->AddTarget(&first);
    command->AddTarget(&second);
    // Anything queued while the targets were added is delivered and wiped here, so the counts
    // below cover only the calls that follow.
    mApp.ProcessAllMessages();
    first.mCodes.clear();
    second.mCodes.clear();

    command->Enable(); // already enabled: announced all the same
    command->Enable();
    command->Select();
    command->SetMenuName("Renamed");
    command->SetMenuID(12);
    command->SetMessage(Message(ZABOUT));
    mApp.ProcessAllMessages();
    // Six calls give four messages for each target, so not every setter announces itself. The size
    // check below shows that no other code arrived in between.
    EXPECT_EQ(first.Count(ZELEMENTCHANGED), 4);
    EXPECT_EQ(second.Count(ZELEMENTCHANGED), 4);
    EXPECT_EQ(first.mCodes.size(), 4u);
    EXPECT_STREQ(command->MenuName(), "Renamed");
    EXPECT_EQ(command->MenuID(), 12);
    // The recorders are declared after the command and so are destroyed before it. Without this
    // call the command would still list them as targets at that point.
    command->RemoveAllTargets();
}

TEST_F(CommandTest, DispatchCallsTheManagerItsTargetNames)
{
    const std::string message = "<message id=\"ZABOUT\"></message>";
    auto app = Make("<command name=\"a\" target=\"app\">" + message + "</command>");
    // The caller's additions to Message() travel with the dispatch: it is the command's own message.
    app->Message()->AddObject("extra", long(5));
    app->Dispatch();
    EXPECT_EQ(mApp.mAbouts, 1);
    // Read after the dispatch: the one item is the caller's "extra", so dispatching neither strips
    // the message nor leaves anything in it.
    EXPECT_EQ(app->Message()->CountItems(), 1u);

    // Other words, also in other letter cases, and managers the application lacks reach nobody.
    for (const char* word : {"App", "window", "win", "audio", ""})
    {
        SCOPED_TRACE(word);
        Make(std::string("<command name=\"x\" target=\"") + word + "\">" + message + "</command>")
            ->Dispatch();
    }
    Make("<command name=\"none\" target=\"app\"></command>")->Dispatch(); // no message
    EXPECT_EQ(mApp.mAbouts, 1);

    // The document and preference managers are required: their accessors throw.
    auto doc = Make("<command name=\"d\" target=\"doc\">" + message + "</command>");
    // The lambda delays the dispatch until Thrown runs it. The expected text holds the exception's
    // code, -1, before its message, so both are checked.
    EXPECT_EQ(Thrown([&] { doc->Dispatch(); }),
              "-1 Unable to return ZDocumentManager because it doesn't exist.");
    auto prefs = Make("<command name=\"p\" target=\"prefs\">" + message + "</command>");
    EXPECT_EQ(Thrown([&] { prefs->Dispatch(); }),
              "-1 Unable to return ZPreferenceManager because it doesn't exist.");
}

class BoundCommandTest : public CommandTest
{
protected:
    boost::shared_ptr<ZDocument> Document(const char* elements)
    {
        return boost::shared_ptr<ZDocument>(new ZDocument(
            ReadXML(std::string("<doctype><elements>") + elements + "</elements></doctype>"), &mApp));
    }
    // Hands the command a document message directly, then drains the application's queue, so that
    // element messages posted during binding have taken effect before the caller looks at the
    // selected state.
    void Arrive(const boost::shared_ptr<ZCommand>& command, const boost::shared_ptr<ZDocument>& document,
                long what = ZDOCUMENTNEW)
    {
        auto message = Message(what);
        message->AddObject("NewDocument", document);
        command->HandleZMessage(message);
        mApp.ProcessAllMessages();
    }
    // Gives an empty pointer if GetElement fills nothing in. The tests dereference the result at
    // once, so they must ask for a name the document holds.
    static boost::shared_ptr<ZElement> Element(const boost::shared_ptr<ZDocument>& document, const char* name)
    {
        boost::shared_ptr<ZElement> element;
        document->GetElement(ZString(name), element);
        return element;
    }
};

// The value 1 is what makes a command bound to this element start out selected; 0 clears it.
constexpr const char* kLoopOn =
    "<element name=\"Loop\" class=\"ZElementClass\" type=\"ZDISCRETE\" int32value=\"1\"></element>";

TEST_F(BoundCommandTest, SelectedStateFollowsTheBoundElementOfTheCurrentDocument)
{
    auto command =
        Make("<command name=\"cmdLoop\" target=\"app\"><element target=\"Loop\"></element></command>");
    auto first = Document(kLoopOn);
    Arrive(command, first);
    EXPECT_TRUE(command->IsSelected());

    boost::shared_ptr<ZElement> loop = Element(first, "Loop");
    // The element only queues its change, so the command keeps its old state until the messages
    // are processed.
    loop->SetDiscrete(0, false, nullptr);
    mApp.ProcessAllMessages();
    EXPECT_FALSE(command->IsSelected());

    // A change of another element, or a message that names none, leaves it alone.
    command->Select();
    // The element still holds 0 while the command was just selected by hand. Had either message
    // made the command read the element again, the selection would be lost, so staying selected
    // proves that both were ignored.
    auto other = Message(ZELEMENTCHANGED);
    other->AddObject("elementid", long(12345));
    command->HandleZMessage(other);
    command->HandleZMessage(Message(ZELEMENTCHANGED));
    EXPECT_TRUE(command->IsSelected());

    // A document without the element detaches it: the old element no longer reaches the command.
    Arrive(command, Document("<element name=\"Gain\" class=\"ZElementClass\" type=\"ZFLOAT\"></element>"),
           ZDOCUMENTCHANGED);
    EXPECT_EQ(loop->CountTargets(), 0);
    // Writes 0 once more while the command is selected: a change that still got through would
    // deselect it.
    loop->SetDiscrete(0, false, nullptr);
    mApp.ProcessAllMessages();
    EXPECT_TRUE(command->IsSelected());

    // A message without a document, and an empty document, change nothing more.
    command->HandleZMessage(Message(ZDOCUMENTNEW));
    // Unlike the message before, this one does carry a "NewDocument" entry, but with a null
    // pointer in it.
    Arrive(command, boost::shared_ptr<ZDocument>());
    EXPECT_TRUE(command->IsSelected());
}

TEST_F(BoundCommandTest, LeavesTheElementsTargetsWhenDestroyed)
{
    auto document = Document(kLoopOn);
    {
        // The command lives only in this inner scope, while the document and its element go on.
        // Its destructor has to take it off the element's targets, or the element would later
        // notify a destroyed object.
        auto command =
            Make("<command name=\"cmdLoop\" target=\"app\"><element target=\"Loop\"></element></command>");
        Arrive(command, document);
        EXPECT_EQ(Element(document, "Loop")->CountTargets(), 1);
    }
    EXPECT_EQ(Element(document, "Loop")->CountTargets(), 0);
}

} // namespace
