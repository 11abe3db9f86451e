#pragma once
// A menu of the Menu Manager and what each of its items stands for. Menu-bar menus are built from XML
// over the application's command list: their items take text, command ID and key equivalent from
// commands, and their enabled state and check mark are refreshed from the commands when the menu
// opens. Pop-up menus are built in code, titled and filled with text items, and tracked as pop-ups.
// The application's menu bar is a root made with the default constructor that holds the top-level
// menus as its submenus.
// Thread: the thread that runs the user interface.

#include "tessel/core/ZList.h"
#include "tessel/core/ZObject.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;

namespace orvel
{

class ZCommand;
class ZCommandList;
class ZWindow;
class ZXMLElement;

// One item that the XML constructor put into a menu: a command item (whose command may be unknown to
// the command list), a pop-up item or a separator.
class ZMenuItem
{
public:
    boost::shared_ptr<ZCommand> mCommand;
    int32_t mPopup = 0;
    int32_t mSeparator = 0;
};

class ZMenu : public ZObject
{
public:
    // An untitled root without a Menu Manager menu: the application's menu bar.
    ZMenu();
    // An empty menu named `title`, with the next menu ID; its Menu Manager title stays empty until
    // SetTitle.
    ZMenu(const char* title, bool popup);
    // A menu with the next menu ID, filled from the children of a <submenus> element (see
    // ZMenu.cpp). Throws ZException -1 "Unable to add About menu item" when the about item cannot be
    // added.
    ZMenu(boost::shared_ptr<ZXMLElement> submenus, ZCommandList* commands);
    ~ZMenu() override;
    ZMenu(const ZMenu&) = delete;
    ZMenu& operator=(const ZMenu&) = delete;

    virtual long CountItems();
    // Appends an item titled with the submenu's title and hangs the submenu's menu under it; the
    // ZMenu object itself is not kept.
    virtual void AddMenu(ZMenu* submenu, long position);
    // These four are not available on this platform: each throws ZException -2.
    virtual void RemoveMenu(boost::shared_ptr<ZMenu> submenu);
    virtual boost::shared_ptr<ZMenu> GetMenu(long position);
    // Only position 0 (append) is available; others throw ZException -2.
    virtual void AddSeperator(long position);
    // Appends the text as it stands ('-', ';' and '(' are shown); id and position are not used.
    virtual void AddItem(const ZString& text, unsigned long id, long position);
    virtual void RemoveItem(unsigned long id);
    // Deletes the Menu Manager item of that number (from 1); the item list is not changed.
    virtual void RemoveItemAt(long number);
    // Deletes every Menu Manager item; the item and submenu lists are not changed.
    virtual void ClearMenu();
    // Pops the menu up at `where` (global) with item `position` (from 0) under the point. True, with
    // `position` the chosen item (from 0), when one was chosen; false, `position` unchanged, otherwise.
    virtual bool TrackPopupMenu(const ZPoint& where, const ZWindow* window, long& position);
    // Refreshes the enabled state and check mark of the command items of the menu (this one or one
    // of its submenus, searched in depth) whose Menu Manager menu is `menu`.
    virtual void InitMenu(MenuRef menu, long position);
    // Puts or removes the check mark of item `position` (from 0).
    virtual void CheckItem(unsigned long position, bool on);
    virtual void EnableItem(unsigned long position, bool on);
    virtual void SetTitle(const ZString& title);
    // Inserts the 'MENU' resource of that ID before the menu `beforeID` (0 appends, -1 makes a
    // submenu), turning each item's condense and extend styles into Option and Shift modifiers and
    // installing its submenus in turn. A menu ID already in the menu list is not installed again.
    virtual void InstallMenu(short resourceID, long beforeID);

    // Removes every '&' from `text` in place.
    static void ParseMenuName(char* text);

    MenuRef Menu() const { return mMenu; }
    int32_t MenuID() const { return mMenuID; }
    const ZString& Title() const { return mTitle; }
    long CountSubmenus() const { return mSubmenus.CountItems(); }
    boost::shared_ptr<ZMenu> Submenu(long i) const { return mSubmenus.ItemAt(i); }
    // The root of the menu bar takes its top-level menus here.
    void AddSubmenu(boost::shared_ptr<ZMenu> submenu) { mSubmenus.AddItem(submenu); }

    // The next menu ID; IDs are never reused within a run.
    static int32_t sNextMenuID;
    // In a plug-in the host owns the menu list: the plug-in's menus take their IDs from this range,
    // past every ID the menu list already holds, and go with the plug-in.
    static constexpr int32_t kFirstPluginMenuID = 20000;
    static constexpr int32_t kLastPluginMenuID = 32767;

private:
    void MakeMenu();
    void AddAboutItem(ZCommandList* commands);
    void AddCommandItem(const boost::shared_ptr<ZXMLElement>& child, ZCommandList* commands,
                        boost::shared_ptr<ZMenuItem> item);
    void AppendText(const char* text);

    int32_t mMenuID = 0;
    MenuRef mMenu = nullptr;
    ZString mTitle;
    ZList<boost::shared_ptr<ZMenuItem>> mItems{"menuitems"};
    ZList<boost::shared_ptr<ZMenu>> mSubmenus{"submenus"};
    bool mPopup = false;
    // The about item this menu put into the Apple menu (its command ID), and whether it made that
    // menu: both are taken out again when the menu goes.
    bool mHasAboutItem = false;
    uint32_t mAboutCommand = 0;
    bool mMadeAppleMenu = false;
};

} // namespace orvel
