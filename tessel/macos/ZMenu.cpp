// Menus over the Menu Manager. The XML constructor reads the children of a <submenus> element:
//   any child with command="cmdAbout"   the about item, put at the top of the Apple menu (ID 128)
//   any child with mac="false"          skipped
//   <separator/>                        a separator line
//   <menuitem type="popup" name="..">   an item that opens the menu of its <submenus> child
//   <menuitem command="..">             an item for that command: its menu name without '&', its menu
//                                       ID as command ID, its hot key as key equivalent
// Every <menuitem> with a <submenus> child builds that menu, pop-up or not.

#include "tessel/macos/ZMenu.h"

#include "platform/toolbox/Menus.h"
#include "tessel/commands/ZCommand.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orvel
{

int32_t ZMenu::sNextMenuID = 1;

namespace
{

constexpr MenuID kAppleMenuID = 128;
constexpr MenuID kFirstBarMenuID = 1;

// The Menu Manager's item texts are Pascal strings: longer texts are cut to 255 bytes.
void ToPascal(const std::string& text, Str255 out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// A text without its '&' marks.
std::string WithoutMarks(const char* text)
{
    std::string copy(text ? text : "");
    ZMenu::ParseMenuName(copy.data());
    return std::string(copy.c_str());
}

} // namespace

ZMenu::ZMenu() = default;

ZMenu::ZMenu(const char* title, bool popup) : ZObject(title), mTitle(title), mPopup(popup)
{
    MakeMenu();
}

ZMenu::ZMenu(boost::shared_ptr<ZXMLElement> submenus, ZCommandList* commands)
{
    MakeMenu();
    for (long i = 0; i < submenus->NumChildElements(); i++)
    {
        boost::shared_ptr<ZXMLElement> child = submenus->GetChildElement(int(i));
        const bool notMac = child->IsValue("mac", "false");
        boost::shared_ptr<ZMenuItem> item(new ZMenuItem);
        if (child->IsValue("command", "cmdAbout"))
            AddAboutItem(commands);
        else if (notMac)
            continue;
        else if (child->IsName("separator"))
        {
            item->mSeparator = 1;
            mItems.AddItem(item);
            AppendMenu(mMenu, reinterpret_cast<const unsigned char*>("\x01-"));
        }
        else if (child->IsName("menuitem"))
            AddCommandItem(child, commands, item);
    }
}

ZMenu::~ZMenu()
{
    mItems.RemoveAll();
    mSubmenus.RemoveAll();
    // The about item leaves the Apple menu, and an Apple menu this menu made goes once it is empty.
    if (mHasAboutItem)
        if (MenuRef apple = GetMenuHandle(kAppleMenuID))
        {
            MenuRef found = nullptr;
            MenuItemIndex index = 0;
            if (GetIndMenuItemWithCommandID(apple, MenuCommand(mAboutCommand), 1, &found, &index) == noErr &&
                found == apple)
                DeleteMenuItem(apple, index);
            if (mMadeAppleMenu && CountMenuItems(apple) == 0)
                DisposeMenu(apple);
        }
    // The Menu Manager menu goes with its object, out of the menu bar and the submenus too.
    if (mMenu)
        DisposeMenu(mMenu);
}

void ZMenu::MakeMenu()
{
    ZApp* app = zapp.load();
    if (app && app->IsPlugin())
    {
        // The plug-in's own range, past the IDs the host's menus (and earlier plug-ins') hold.
        auto wrap = [] {
            if (sNextMenuID < kFirstPluginMenuID || sNextMenuID > kLastPluginMenuID)
                sNextMenuID = kFirstPluginMenuID;
        };
        wrap();
        for (int32_t tries = kFirstPluginMenuID; tries <= kLastPluginMenuID && GetMenuHandle(::MenuID(sNextMenuID));
             tries++)
        {
            sNextMenuID++;
            wrap();
        }
    }
    mMenuID = sNextMenuID++;
    mMenu = NewMenu(int16_t(mMenuID & 0xFFFF), reinterpret_cast<const unsigned char*>("\x00"));
}

void ZMenu::AddAboutItem(ZCommandList* commands)
{
    boost::shared_ptr<ZCommand> command;
    if (!commands || !commands->GetCommand(ZString("cmdAbout"), command) || !command)
        ZTHROW(-1, "Unable to add About menu item");
    // One Apple menu, whatever number of about items the setup names.
    MenuRef apple = GetMenuHandle(kAppleMenuID);
    const bool made = !apple;
    if (made)
        apple = NewMenu(kAppleMenuID, reinterpret_cast<const unsigned char*>("\x01\xF0"));
    // The about item shows the menu name as it stands, '&' marks and all.
    ZString name(command->MenuName() ? command->MenuName() : "");
    OSStatus err = InsertMenuItemTextWithCFString(apple, static_cast<CFStringRef>(name), 0, 0,
                                                  MenuCommand(command->MenuID()));
    if (err != noErr)
    {
        if (made)
            DisposeMenu(apple);
        ZTHROW(-1, "Unable to add About menu item");
    }
    if (made)
        InsertMenu(apple, kFirstBarMenuID);
    mHasAboutItem = true;
    mAboutCommand = uint32_t(command->MenuID());
    mMadeAppleMenu = mMadeAppleMenu || made;
}

void ZMenu::AppendText(const char* text)
{
    Str255 pascal;
    ToPascal(text ? text : "", pascal);
    AppendMenuItemText(mMenu, pascal);
}

void ZMenu::AddCommandItem(const boost::shared_ptr<ZXMLElement>& child, ZCommandList* commands,
                           boost::shared_ptr<ZMenuItem> item)
{
    const char* name = child->GetValue("name");
    const bool popup = child->IsValue("type", "popup");
    boost::shared_ptr<ZMenu> submenu;
    if (auto element = child->GetChildElement("submenus", 0))
    {
        submenu.reset(new ZMenu(element, commands));
        mSubmenus.AddItem(submenu);
    }

    if (popup)
    {
        item->mPopup = 1;
        mItems.AddItem(item);
        AppendText(WithoutMarks(name).c_str());
        // A pop-up item without a <submenus> child opens nothing.
        if (submenu)
        {
            ::InsertMenu(submenu->mMenu, hierMenu);
            SetMenuItemHierarchicalID(mMenu, MenuItemIndex(CountItems()), int16_t(submenu->mMenuID & 0xFFFF));
        }
        return;
    }

    const char* commandName = child->GetValue("command");
    boost::shared_ptr<ZCommand> command;
    if (commandName)
        commands->GetCommand(ZString(commandName), command);
    item->mCommand = command;
    mItems.AddItem(item);
    if (!command)
    {
        // Shown with the command's name, without command ID or key; InitMenu leaves it alone.
        AppendText(WithoutMarks(commandName).c_str());
        return;
    }
    AppendText(WithoutMarks(command->MenuName()).c_str());
    const MenuItemIndex index = MenuItemIndex(CountItems());
    SetMenuItemCommandID(mMenu, index, MenuCommand(command->MenuID()));

    // The command's control flag becomes the Command key; without it the key has no Command key.
    const bool control = command->mHotkeyModifiers & ZCommand::kControlFlag;
    const bool shift = command->mHotkeyModifiers & ZCommand::kShiftFlag;
    SetMenuItemCommandKey(mMenu, index, false, uint16_t(command->Hotkey() & 0xFFFF));
    if (!control)
        SetMenuItemModifiers(mMenu, index,
                             shift ? kMenuNoCommandModifier | kMenuShiftModifier : kMenuNoCommandModifier);
    else if (shift)
        SetMenuItemModifiers(mMenu, index, kMenuShiftModifier);
    if (command->Hotkey() == ' ')
        SetMenuItemKeyGlyph(mMenu, index, kMenuSpaceGlyph);
    else if (command->Hotkey() == 36) // Home
        SetMenuItemKeyGlyph(mMenu, index, 76);
}

// ---------------------------------------------------------------------------------------------------
// Items

long ZMenu::CountItems()
{
    return CountMenuItems(mMenu);
}

void ZMenu::AddMenu(ZMenu* submenu, long)
{
    CFStringRef title = static_cast<CFStringRef>(submenu->mTitle);
    MenuItemIndex index = 0;
    AppendMenuItemTextWithCFString(mMenu, title ? title : CFSTR(""), 0, 0, &index);
    ::InsertMenu(submenu->mMenu, hierMenu);
    SetMenuItemHierarchicalID(mMenu, index, int16_t(submenu->mMenuID & 0xFFFF));
}

void ZMenu::RemoveMenu(boost::shared_ptr<ZMenu>)
{
    ZTHROW(-2, "Implement ZMenu::RemoveMenu");
}

boost::shared_ptr<ZMenu> ZMenu::GetMenu(long)
{
    ZTHROW(-2, "Implement ZMenu::GetMenu");
}

void ZMenu::AddSeperator(long position)
{
    if (position != 0)
        ZTHROW(-2, "Implement ZMenu::AddSeperator");
    AppendMenu(mMenu, reinterpret_cast<const unsigned char*>("\x01-"));
}

void ZMenu::AddItem(const ZString& text, unsigned long, long)
{
    CFStringRef cf = static_cast<CFStringRef>(text);
    AppendMenuItemTextWithCFString(mMenu, cf ? cf : CFSTR(""), kMenuItemAttrIgnoreMeta, 0, nullptr);
}

void ZMenu::RemoveItem(unsigned long)
{
    ZTHROW(-2, "Implement ZMenu::RemoveItem");
}

void ZMenu::RemoveItemAt(long number)
{
    DeleteMenuItem(mMenu, MenuItemIndex(number & 0xFFFF));
}

void ZMenu::ClearMenu()
{
    DeleteMenuItems(mMenu, 1, uint32_t(CountItems()));
}

void ZMenu::CheckItem(unsigned long position, bool on)
{
    CheckMenuItem(mMenu, MenuItemIndex(position + 1), on);
}

void ZMenu::EnableItem(unsigned long, bool)
{
    ZTHROW(-2, "Implement ZMenu::EnableItem");
}

void ZMenu::SetTitle(const ZString& title)
{
    mTitle = title;
    CFStringRef cf = static_cast<CFStringRef>(mTitle);
    if (mMenu)
        SetMenuTitleWithCFString(mMenu, cf ? cf : CFSTR(""));
}

void ZMenu::ParseMenuName(char* text)
{
    if (!text)
        return;
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != '&')
            *out++ = *in;
    *out = '\0';
}

// ---------------------------------------------------------------------------------------------------
// Tracking and refreshing

bool ZMenu::TrackPopupMenu(const ZPoint& where, const ZWindow*, long& position)
{
    const int32_t result = PopUpMenuSelect(mMenu, int16_t(where.y & 0xFFFF), int16_t(where.x & 0xFFFF),
                                           int16_t((position + 1) & 0xFFFF));
    // The chosen item is in the low half; the menu ID in the high half is not needed.
    const long chosen = long(result & 0xFFFF) - 1;
    if (chosen < 0)
        return false;
    position = chosen;
    return true;
}

void ZMenu::InitMenu(MenuRef menu, long position)
{
    if (mMenu && menu == mMenu)
    {
        for (long k = 0; k < mItems.CountItems(); k++)
        {
            boost::shared_ptr<ZMenuItem> item = mItems.ItemAt(k);
            if (!item || item->mPopup || item->mSeparator || !item->mCommand)
                continue;
            const MenuItemIndex index = MenuItemIndex(k + 1);
            if (item->mCommand->IsEnabled())
                EnableMenuItem(mMenu, index);
            else
                DisableMenuItem(mMenu, index);
            CheckMenuItem(mMenu, index, item->mCommand->IsSelected());
        }
        return;
    }
    for (long i = 0; i < mSubmenus.CountItems(); i++)
        mSubmenus.ItemAt(i)->InitMenu(menu, position);
}

// ---------------------------------------------------------------------------------------------------
// 'MENU' resources

void ZMenu::InstallMenu(short resourceID, long beforeID)
{
    // A menu that lists itself, directly or through its submenus, is installed once.
    if (GetMenuHandle(resourceID))
        return;
    MenuRef menu = ::GetMenu(resourceID);
    if (!menu)
        return;
    ::InsertMenu(menu, int16_t(beforeID & 0xFFFF));
    const uint16_t count = CountMenuItems(menu);
    for (MenuItemIndex i = 1; i <= count; i++)
    {
        // Resources mark key equivalents with Option by the condense style and Shift by extend.
        Style style = normal;
        GetItemStyle(menu, int16_t(i), &style);
        uint8_t modifiers = kMenuNoModifiers;
        if (style & condense)
            modifiers |= kMenuOptionModifier;
        if (style & extend)
            modifiers |= kMenuShiftModifier;
        SetItemStyle(menu, int16_t(i), normal);
        SetMenuItemModifiers(menu, i, modifiers);

        CharParameter key = 0;
        GetItemCmd(menu, i, &key);
        if (key == hMenuCmd)
        {
            CharParameter submenu = 0;
            GetItemMark(menu, i, &submenu);
            InstallMenu(short(submenu), hierMenu);
        }
        else
        {
            Str255 text;
            GetMenuItemText(menu, i, text);
            SetMenuItemText(menu, i, text);
        }
    }
}

} // namespace orvel
