/*
 * Holds the application's commands, read from a command list element, and turns key, menu, label
 * and enable messages into calls on them. HandleZMessage is the centre: it takes the items out of
 * a message, finds the command by name, menu ID or hot key, then dispatches or changes it. The
 * lookups walk the list in document order and stop at the first match, so order decides between
 * duplicates. Document changes go to every command, which lets each one rebind to its element in
 * the new document.
 */
#include "tessel/commands/ZCommandList.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZDebug.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

namespace orvel
{

namespace
{
// The document managers announce document changes to the application's command list through this,
// installed by each command list made.
ZHandler* ApplicationCommandList(ZApp* app)
{
    return app->CommandList();
}
} // namespace

ZCommandList::ZCommandList(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZDocument(element, looper)
{
    // Installed before the tag check, so it is in place even when the wrong tag leaves the list
    // empty.
    SetCommandListHandlerHook(&ApplicationCommandList);
    if (!element->IsName("commandlist"))
    {
        ZPRINT("\nError: ZCommandList::ZCommandList,  XML tag is not a <commandlist>.\n");
        return;
    }
    // Commands whose menu ID is 0, given or by default, get consecutive IDs in document order. IDs
    // of 3, none and none become 3, kFirstAutomaticMenuID and kFirstAutomaticMenuID + 1. Nothing
    // compares these with the explicit IDs, so explicit ones must stay out of the automatic range.
    int automaticID = kFirstAutomaticMenuID;
    const long count = element->NumChildElements("command");
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZCommand> command(
            new ZCommand(element->GetChildElement("command", int(i)), looper));
        if (command->MenuID() == 0)
            command->SetMenuID(automaticID++);
        mCommands.AddItem(command);
    }
}

ZCommandList::~ZCommandList()
{
    mCommands.RemoveAll();
}

// ---------------------------------------------------------------------------------------------------
// Lookups

bool ZCommandList::GetCommand(const ZString& name, boost::shared_ptr<ZCommand>& command)
{
    // A name without a string, or an empty list, returns with the caller's pointer untouched,
    // while a search that finds nothing resets it. Callers should go by the return value; the
    // other lookups treat an empty list the same way.
    if (!static_cast<CFStringRef>(name) || mCommands.CountItems() == 0)
        return false;
    for (long i = 0; i < mCommands.CountItems(); i++)
    {
        boost::shared_ptr<ZCommand> candidate = mCommands.ItemAt(i);
        // A command without a name is never found by name.
        if (candidate->mName && ZString(candidate->mName).IsEqual(name))
        {
            command = candidate;
            return true;
        }
    }
    command.reset();
    return false;
}

bool ZCommandList::GetCommand(boost::shared_ptr<ZString> name, boost::shared_ptr<ZCommand>& command)
{
    // Tested before the dereference below; the caller's pointer stays as it was.
    if (!name)
        return false;
    return GetCommand(*name, command);
}

// Finds automatic IDs as well as those from the XML, since both are stored in the command.
bool ZCommandList::GetCommandFromMenuID(int menuID, boost::shared_ptr<ZCommand>& command)
{
    if (mCommands.CountItems() == 0)
        return false;
    for (long i = 0; i < mCommands.CountItems(); i++)
    {
        boost::shared_ptr<ZCommand> candidate = mCommands.ItemAt(i);
        if (candidate->MenuID() == menuID)
        {
            command = candidate;
            return true;
        }
    }
    command.reset();
    return false;
}

// Disabled commands are passed over, so an enabled one further down can answer to the same key.
// The modifiers must be equal as a whole: a command with shift alone holds 3 and does not match
// shift with control, which is 19.
bool ZCommandList::GetCommandFromHotkey(int key, unsigned long modifiers,
                                        boost::shared_ptr<ZCommand>& command)
{
    if (mCommands.CountItems() == 0)
        return false;
    for (long i = 0; i < mCommands.CountItems(); i++)
    {
        boost::shared_ptr<ZCommand> candidate = mCommands.ItemAt(i);
        if (candidate->IsEnabled() && candidate->Hotkey() == key && candidate->mHotkeyModifiers == modifiers)
        {
            command = candidate;
            return true;
        }
    }
    command.reset();
    return false;
}

bool ZCommandList::IsMacMenuCommand(int key)
{
    // The space always belongs to the menus.
    if (key == ' ')
        return true;
    boost::shared_ptr<ZCommand> command;
    // A modifier word of 1 means neither shift nor control.
    return GetCommandFromHotkey(key, 1, command);
}

bool ZCommandList::IsMenuCommand(int key)
{
    if (IsMacMenuCommand(key))
        return true;
    for (long i = 0; i < mCommands.CountItems(); i++)
    {
        boost::shared_ptr<ZCommand> candidate = mCommands.ItemAt(i);
        if (candidate->IsEnabled() && candidate->Hotkey() == key && candidate->mHotkeyModifiers == 1)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Messages

void ZCommandList::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    // Commands are not registered with the document managers here; they learn of a new document
    // through this loop.
    case ZDOCUMENTNEW:
    case ZDOCUMENTCHANGED:
        for (long i = 0; i < mCommands.CountItems(); i++)
            mCommands.ItemAt(i)->HandleZMessage(message);
        break;
    case ZKEYCOMMAND:
    {
        long key = 0;
        if (!message->FindObject("hotkey", key))
            ZTHROW(-1, "Couldn't find Key in Message");
        // Both items are optional, so the results of these lookups are not checked, unlike that of
        // the key.
        bool shift = false, control = false;
        message->FindObject("shift", shift);
        message->FindObject("control", control);
        // Builds the word in the same form as the ZCommand constructor: 1 for the plain key, 3
        // with shift, 17 with control, 19 with both.
        unsigned long modifiers = shift ? 1 + ZCommand::kShiftFlag : 1;
        if (control)
            modifiers += ZCommand::kControlFlag;
        boost::shared_ptr<ZCommand> command;
        GetCommandFromHotkey(int(key), modifiers, command);
        // Letters and the space pressed alone are the menus' key equivalents: the menu dispatches them.
        const bool menuKey = (key >= 'A' && key <= 'Z') || key == ' ';
        // Keeps a command from running twice, once from the key and once from the menu. A plain S
        // is dropped here, S with shift has modifiers 3 and is dispatched, and a plain Home, 36,
        // is dispatched because it is not a letter.
        if (command && modifiers == 1 && menuKey && IsMenuCommand(int(key)))
            command.reset();
        if (command)
            command->Dispatch();
        break;
    }
    case ZMENUCOMMAND:
    {
        long menuID = 0;
        if (!message->FindObject("MenuID", menuID))
            ZTHROW(-1, "Couldn't find menuID in Message");
        boost::shared_ptr<ZCommand> command;
        // An ID that no command has is ignored, whereas a message without an ID throws.
        if (!GetCommandFromMenuID(int(menuID), command))
            break;
        WindowRef window = nullptr;
        message->FindObject("CmdWindow", window);
        boost::shared_ptr<ZMessage> own = command->Message();
        if (!own)
        {
            // Nothing to carry the window: Dispatch has nothing to send either.
            command->Dispatch();
            break;
        }
        // This is the command's stored message, not a copy, so Dispatch sends the window along
        // with it. Left in place, the item would also travel with a later dispatch by hot key.
        own->AddObject("CmdWindow", window);
        command->SetMessage(own);
        // The window item lives only for this dispatch, also when the receiver throws.
        try
        {
            command->Dispatch();
        }
        catch (...)
        {
            own->RemoveName("CmdWindow");
            command->SetMessage(own);
            throw;
        }
        // Dispatch calls the receiver directly, so the receiver has finished by now. One that
        // keeps the message for later will no longer find the window in it and must take it out
        // while handling the message.
        own->RemoveName("CmdWindow");
        command->SetMessage(own);
        break;
    }
    case ZLABEL:
    {
        boost::shared_ptr<ZString> name, label;
        // Both items are needed; with either missing, or a null label, the menu name stays
        // unchanged.
        if (!message->FindObject("commandName", name) || !message->FindObject("commandLabel", label) ||
            !label)
            break;
        boost::shared_ptr<ZCommand> command;
        if (!GetCommand(name, command))
            break;
        // A label without a Mac Roman form leaves the menu name as it was.
        Zboost_char_array text(*label);
        if (text.get())
            command->SetMenuName(text.get());
        break;
    }
    case ZENABLE:
    case ZDISABLE:
    {
        // Without a name the message applies to every command. With a name that matches none,
        // nothing changes. Each command touched announces itself to its targets, even if its state
        // was already the one asked for.
        const bool enable = message->what == ZENABLE;
        boost::shared_ptr<ZString> name;
        if (!message->FindObject("commandName", name))
        {
            for (long i = 0; i < mCommands.CountItems(); i++)
                enable ? mCommands.ItemAt(i)->Enable() : mCommands.ItemAt(i)->Disable();
            break;
        }
        boost::shared_ptr<ZCommand> command;
        if (GetCommand(name, command))
            enable ? command->Enable() : command->Disable();
        break;
    }
    case ZMENUSELECT:
        ZPRINT("Init menu\n");
        break;
    // Other messages end here and are not handed to ZDocument.
    default:
        break;
    }
}

} // namespace orvel
