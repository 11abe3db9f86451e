// The Menu Manager: the menu list's menus and their items. The 'MENU' texts are read in
// menu_resources.cpp, the bar and open menus are drawn and tracked in menu_bar.cpp.

#include "platform/toolbox/Menus.h"
#include "platform/toolbox/menu_state.h"

#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <memory>

using namespace platform::toolbox;
using namespace platform::toolbox::menu_detail;

namespace platform::toolbox::menu_detail
{

// Keeps every menu in one shared state and gives callers plain pointers to them as references. A
// call first looks its reference up in that state, so an unknown or disposed menu leads to an
// error code, a default value or no effect. Creation puts a menu in the owning list only; the bar
// and the submenu list hold further pointers that disposal has to clear as well. Item calls go
// through one lookup that turns numbers counted from 1 into places in the menu's vector. Submenus
// are linked by menu ID, not by pointer, and are resolved when a command search reaches them.
MenuState& M()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static MenuState sMenus;
    return sMenus;
}

// Compares addresses only and never reads through the argument, so null or a reference already
// disposed of can be passed in.
bool IsMenu(MenuRef menu)
{
    for (auto& m : M().all)
        if (m.get() == menu)
            return true;
    return false;
}

// Item 1 is items[0]; 0 and anything past the count give null. The pointer leads into the menu's
// vector, so use it before any insert or delete on that menu, which may move the items.
MenuItemData* Item(MenuRef menu, MenuItemIndex item)
{
    if (!IsMenu(menu) || item < 1 || item > menu->items.size())
        return nullptr;
    return &menu->items[item - 1];
}

} // namespace platform::toolbox::menu_detail

namespace
{

// The menu that holds an item with the command ID, depth first through submenus.
bool FindCommand(MenuRef menu, MenuCommand command, uint32_t& remaining, MenuRef* outMenu,
                 MenuItemIndex* outIndex, int depth)
{
    // The starting menu is depth 0, so at most nine levels are searched.
    if (depth > 8) // submenus that lead back to their parents stop here
        return false;
    for (MenuItemIndex i = 1; i <= menu->items.size(); ++i)
    {
        const MenuItemData& d = menu->items[i - 1];
        // The count drops only on a match, because the command is compared first. It is shared by
        // reference with the recursive calls, so matches in submenus count towards the same index.
        if (d.command == command && --remaining == 0)
        {
            if (outMenu)
                *outMenu = menu;
            if (outIndex)
                *outIndex = i;
            return true;
        }
        // An item is tested before its submenu's items. A submenu ID that finds no menu is passed
        // over.
        if (MenuRef sub = d.submenu ? GetMenuHandle(d.submenu) : nullptr)
            if (FindCommand(sub, command, remaining, outMenu, outIndex, depth + 1))
                return true;
    }
    return false;
}

} // namespace

// The list owns the menu, and each menu is its own heap object, so the reference stays good while
// the list grows and until DisposeMenu. An ID already in use is not refused: each call makes
// another menu.
MenuRef NewMenu(MenuID menuID, ConstStr255Param title)
{
    auto menu = std::make_unique<OpaqueMenuRef>();
    menu->id = menuID;
    menu->title = PascalToUTF8(title);
    MenuRef ref = menu.get();
    M().all.push_back(std::move(menu));
    return ref;
}

MenuRef GetMenu(int16_t resourceID)
{
    Handle h = GetResource(platform::FourCC("MENU"), resourceID);
    if (!h || !*h)
        return nullptr;
    // Parsed into a local first, so a text with a bad line leaves no half-filled menu in the list.
    OpaqueMenuRef read;
    if (!ReadMenuResource(std::string(*h, size_t(GetHandleSize(h))), read))
        return nullptr;
    // The resource ID becomes the menu ID. Each call makes a separate menu, so changes to one do
    // not show in the next.
    MenuRef menu = NewMenu(resourceID, nullptr);
    menu->title = std::move(read.title);
    menu->items = std::move(read.items);
    return menu;
}

OSStatus CreateNewMenu(MenuID menuID, MenuAttributes, MenuRef* outMenu)
{
    if (!outMenu)
        return paramErr;
    *outMenu = NewMenu(menuID, nullptr);
    return noErr;
}

OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title)
{
    if (!IsMenu(menu))
        return paramErr;
    menu->title = platform::cf::ToUTF8(title);
    return noErr;
}

void DisposeMenu(MenuRef menu)
{
    if (!IsMenu(menu))
        return;
    MenuState& m = M();
    // The bar and submenu lists hold plain pointers and would dangle if the menu were freed
    // without leaving them. Items elsewhere that name it as submenu hold only its ID and need no
    // clearing.
    std::erase(m.bar, menu);
    std::erase(m.submenus, menu);
    std::erase_if(m.all, [menu](const auto& p) { return p.get() == menu; });
}

MenuID GetMenuID(MenuRef menu)
{
    return IsMenu(menu) ? menu->id : 0;
}

// The text goes through the metacharacter syntax: "Open/O;(-;Quit" adds Open with key O, a
// separator and Quit.
void AppendMenu(MenuRef menu, ConstStr255Param data)
{
    if (IsMenu(menu))
        InsertItems(menu, data, MenuItemIndex(menu->items.size()));
}

// Takes the text as one item, so "A;B" stays whole, unlike in AppendMenu. A leading '-' still
// makes a separator.
OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param text)
{
    if (!IsMenu(menu))
        return paramErr;
    menu->items.push_back(LiteralItem(PascalToUTF8(text), 0));
    return noErr;
}

// An afterItem of 0 inserts in front, and one past the end appends. Several items in one string
// keep their order.
void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem)
{
    InsertItems(menu, itemString, afterItem);
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID)
{
    if (!IsMenu(menu))
        return paramErr;
    MenuItemData item = LiteralItem(platform::cf::ToUTF8(text), attributes);
    item.command = commandID;
    // The number of the item before is also the vector index of the new one: after item 2 of 5 it
    // goes to index 2, becomes item 3, and the later items move up by one.
    size_t at = std::min<size_t>(afterItem, menu->items.size());
    menu->items.insert(menu->items.begin() + at, item);
    return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem)
{
    if (!IsMenu(menu))
        return paramErr;
    OSStatus err =
        InsertMenuItemTextWithCFString(menu, text, MenuItemIndex(menu->items.size()), attributes, commandID);
    // The new item is last, so its number equals the count after the insert.
    if (outNewItem)
        *outNewItem = MenuItemIndex(menu->items.size());
    return err;
}

// Later items move down by one number, so delete from the highest number when removing several.
void DeleteMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (Item(menu, item))
        menu->items.erase(menu->items.begin() + (item - 1));
}

OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex first, uint32_t count)
{
    if (!IsMenu(menu))
        return paramErr;
    if (first < 1 || first > menu->items.size())
        return count ? menuItemNotFoundErr : noErr;
    // Cut to what is left: with 5 items, first 4 and count 10, two are removed.
    size_t n = std::min<size_t>(count, menu->items.size() - (first - 1));
    auto from = menu->items.begin() + (first - 1);
    menu->items.erase(from, from + ptrdiff_t(n));
    return noErr;
}

uint16_t CountMenuItems(MenuRef menu)
{
    return IsMenu(menu) ? uint16_t(menu->items.size()) : 0;
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text)
{
    if (MenuItemData* d = Item(menu, item))
        d->text = PascalToUTF8(text);
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text)
{
    if (!text)
        return;
    // Set first, so a missing item yields an empty string rather than the buffer's old contents.
    text[0] = 0;
    if (MenuItemData* d = Item(menu, item))
        UTF8ToPascal(d->text, text);
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->text = platform::cf::ToUTF8(text);
    return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText)
{
    MenuItemData* d = Item(menu, item);
    // A missing item is reported ahead of a null result pointer.
    if (!d || !outText)
        return d ? paramErr : menuItemNotFoundErr;
    *outText = platform::cf::MakeStringFromUTF8(d->text);
    return noErr;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item)
{
    // Item 0 stands for the whole menu. Separators stay disabled whatever is asked.
    if (item == 0 && IsMenu(menu))
        menu->enabled = true;
    else if (MenuItemData* d = Item(menu, item))
        d->enabled = !d->separator;
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (item == 0 && IsMenu(menu))
        menu->enabled = false;
    else if (MenuItemData* d = Item(menu, item))
        d->enabled = false;
}

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item)
{
    if (item == 0)
        return IsMenu(menu) && menu->enabled;
    MenuItemData* d = Item(menu, item);
    // An item counts as enabled only while its menu is too. Its own flag is kept, so enabling the
    // menu again brings back each item's earlier state.
    return d && d->enabled && menu->enabled;
}

// The check is simply the item's mark, so unchecking removes any other mark as well.
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked)
{
    SetItemMark(menu, item, checked ? checkMark : noMark);
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar)
{
    if (MenuItemData* d = Item(menu, item))
        d->mark = markChar;
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar)
{
    if (!markChar)
        return;
    MenuItemData* d = Item(menu, item);
    *markChar = d ? d->mark : CharParameter(noMark);
}

// Changes the key alone; the modifiers and submenu ID stay as they were.
void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar)
{
    if (MenuItemData* d = Item(menu, item))
        d->key = cmdChar;
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar)
{
    if (!cmdChar)
        return;
    MenuItemData* d = Item(menu, item);
    *cmdChar = d ? d->key : 0;
}

OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, uint16_t key)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    // Only character keys are stored; a virtual key code is refused and the old key kept.
    if (virtualKey)
        return paramErr;
    d->key = CharParameter(key);
    return noErr;
}

OSStatus SetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t glyph)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->glyph = glyph;
    return noErr;
}

OSStatus GetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t* outGlyph)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outGlyph)
        return d ? paramErr : menuItemNotFoundErr;
    *outGlyph = d->glyph;
    return noErr;
}

void SetItemStyle(MenuRef menu, int16_t item, Style chStyle)
{
    // Item numbers are signed here, so a negative one is stopped before the cast could turn it
    // into a large unsigned number.
    if (item < 1)
        return;
    if (MenuItemData* d = Item(menu, MenuItemIndex(item)))
        d->style = chStyle;
}

void GetItemStyle(MenuRef menu, int16_t item, Style* chStyle)
{
    if (!chStyle)
        return;
    MenuItemData* d = item < 1 ? nullptr : Item(menu, MenuItemIndex(item));
    *chStyle = d ? d->style : Style(normal);
}

OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t modifiers)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->modifiers = modifiers;
    return noErr;
}

OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t* outModifiers)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outModifiers)
        return d ? paramErr : menuItemNotFoundErr;
    *outModifiers = d->modifiers;
    return noErr;
}

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->command = commandID;
    return noErr;
}

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outCommandID)
        return d ? paramErr : menuItemNotFoundErr;
    *outCommandID = d->command;
    return noErr;
}

// The index counts matches from 1; 0 is refused because the countdown would wrap round. Without a
// menu the count runs on across the bar: with index 2, one match in the first menu leaves 1, and
// the next match, there or in a later menu, is the answer. The outputs are written only on
// success, and either may be null.
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, uint32_t index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex)
{
    if (index == 0)
        return paramErr;
    if (menu)
    {
        if (!IsMenu(menu))
            return paramErr;
        return FindCommand(menu, commandID, index, outMenu, outIndex, 0) ? noErr : menuItemNotFoundErr;
    }
    // No menu: the menus of the bar.
    for (MenuRef m : M().bar)
        if (FindCommand(m, commandID, index, outMenu, outIndex, 0))
            return noErr;
    return menuItemNotFoundErr;
}

// Stores the ID without checking that such a menu exists, so the submenu may be created later; 0
// means none. The key and mark are left alone, whereas a 'MENU' text's submenu option sets them
// too.
OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->submenu = hierID;
    return noErr;
}

OSStatus GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* outHierID)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outHierID)
        return d ? paramErr : menuItemNotFoundErr;
    *outHierID = d->submenu;
    return noErr;
}

