#pragma once
// The application's table of commands, a document built from the <commandlist> element of the setup
// resource: one command per <command> child, in document order. It finds commands by name, menu ID
// and hot key, and dispatches the command of a chosen menu item (ZMENUCOMMAND) or a pressed key
// (ZKEYCOMMAND); it renames, enables and disables commands by message and hands document changes on
// to every command. The table never changes after construction.
// Thread: the thread that runs the user interface.

#include "tessel/commands/ZCommand.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/core/ZList.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZCommandList : public ZDocument
{
public:
    // Commands without a menu ID of their own get the automatic IDs 50000, 50001, ... in order.
    ZCommandList(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZCommandList() override;

    // Throws ZException -1 for a ZKEYCOMMAND without "hotkey" or a ZMENUCOMMAND without "MenuID".
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // The lookups answer the first match in document order. On false `command` is empty, except that
    // it is left alone when the table is empty or when `name` holds no text.
    virtual bool GetCommand(const ZString& name, boost::shared_ptr<ZCommand>& command);
    virtual bool GetCommand(boost::shared_ptr<ZString> name, boost::shared_ptr<ZCommand>& command);
    // Whether a key pressed without Shift or Control belongs to the menus.
    virtual bool IsMenuCommand(int key);
    virtual bool IsMacMenuCommand(int key);
    // Enabled or not.
    virtual bool GetCommandFromMenuID(int menuID, boost::shared_ptr<ZCommand>& command);
    // Only an enabled command whose hot key and whole modifier word match.
    virtual bool GetCommandFromHotkey(int key, unsigned long modifiers, boost::shared_ptr<ZCommand>& command);

    long CountCommands() const { return mCommands.CountItems(); }

    static constexpr int kFirstAutomaticMenuID = 50000;

private:
    ZList<boost::shared_ptr<ZCommand>> mCommands{"command list"};
};

} // namespace orvel
