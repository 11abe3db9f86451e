#pragma once
// The Menu Manager: menus by ID with their items (text, key equivalent with modifiers, mark, command ID,
// enabled state, submenu), the menu bar drawn on the screen, and the choosing of an item by a click in
// the bar, by a pop-up, or by its key equivalent. A choice is reported as the menu's ID in the high 16
// bits and the item's number (from 1) in the low 16, or 0 for none. Main thread only.
//
// 'MENU' resources are text, one statement a line ('#' starts a comment):
//   title "TEXT"
//   item "TEXT" [key C] [mark N] [style N] [submenu ID] [disabled]   (C one character, N decimal)
//   separator
// Items are numbered from 1 in order. A submenu item has the command character 0x1B and the
// submenu's ID as its mark, as hierarchical items always have.

#include "platform/cf/CFString.h"
#include "platform/toolbox/Events.h"

#include <cstdint>

struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef int16_t MenuID;
typedef uint16_t MenuItemIndex;
typedef uint32_t MenuCommand;
typedef uint32_t MenuAttributes;
typedef uint32_t MenuItemAttributes;
typedef int16_t CharParameter;

// Modifiers of a key equivalent besides Command, and kMenuNoCommandModifier for one without Command.
enum : uint8_t
{
    kMenuNoModifiers = 0,
    kMenuShiftModifier = 1 << 0,
    kMenuOptionModifier = 1 << 1,
    kMenuControlModifier = 1 << 2,
    kMenuNoCommandModifier = 1 << 3,
};

// Text given as a CFString or through AppendMenuItemText is taken as it stands, except that a text
// beginning with '-' makes a separator line; kMenuItemAttrIgnoreMeta keeps such a text as an item.
enum : MenuItemAttributes
{
    kMenuItemAttrDisabled = 1 << 2,
    kMenuItemAttrSeparator = 1 << 6,
    kMenuItemAttrIgnoreMeta = 1 << 8,
};

// Key glyphs shown in place of an item's key equivalent; 0 shows the character itself.
enum : int16_t
{
    kMenuNullGlyph = 0,
    kMenuSpaceGlyph = 9,
};

// The command character that marks a hierarchical item in a 'MENU' resource.
constexpr CharParameter hMenuCmd = 0x1B;

enum : CharParameter
{
    noMark = 0,
    checkMark = 0x12,
};

// InsertMenu's beforeID for a submenu (kept in the menu list but not shown in the bar).
enum : MenuID
{
    hierMenu = -1,
};

constexpr OSStatus menuPropertyNotFoundErr = -5603;
constexpr OSStatus menuNotFoundErr = -5620;
constexpr OSStatus menuItemNotFoundErr = -5622;

// Menus. A menu's text is kept as Unicode; Pascal strings are taken as Mac Roman.
MenuRef NewMenu(MenuID menuID, ConstStr255Param title);
// A new menu from the 'MENU' resource of that ID, not yet in the menu list; null when the resource is
// missing or bad.
MenuRef GetMenu(int16_t resourceID);
OSStatus CreateNewMenu(MenuID menuID, MenuAttributes attributes, MenuRef* outMenu);
OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title);
// Takes the menu out of the menu list too.
void DisposeMenu(MenuRef menu);
MenuID GetMenuID(MenuRef menu);

// Items. AppendMenu reads the classic item syntax: items separated by ';', "(-" or "-" a separator, a
// leading '(' disabled, "/K" the key equivalent K, "!c" the mark c.
void AppendMenu(MenuRef menu, ConstStr255Param data);
// Appends one item with the text as it stands (see kMenuItemAttrIgnoreMeta).
OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param text);
void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem);
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem);
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
// Deletes `count` items from `first` on; the count is cut to the items there are.
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex first, uint32_t count);
uint16_t CountMenuItems(MenuRef menu);
void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text);
void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text);
OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item,
                                    CFStringRef* outText); // caller releases

// Item state. Item 0 stands for the whole menu: a disabled menu offers none of its items.
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar);
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar);
// The key equivalent: a character, matched without regard to case; 0 for none.
void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar);
void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar);
// The key equivalent as a character code (virtualKey false); virtual key codes are not kept here and
// give paramErr.
OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, uint16_t key);
// A glyph drawn in place of the key character in the item's shortcut; matching still uses the key.
OSStatus SetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t glyph);
OSStatus GetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t* outGlyph);
// The item's text style (bold, condense, extend, ...); the plain theme draws every style alike.
void SetItemStyle(MenuRef menu, int16_t item, Style chStyle);
void GetItemStyle(MenuRef menu, int16_t item, Style* chStyle);
OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t modifiers);
OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t* outModifiers);
OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID);
OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID);
// The n-th (from 1) item with the command ID, searched through the menu and its submenus.
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, uint32_t index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex);
// Makes the item open the menu with that ID (which must be in the menu list as a submenu).
OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID);
OSStatus GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* outHierID);

// The menu colour table: entries keyed by menu ID and item number. An item's entry colours its mark
// (mctRGB1), its text (mctRGB2) and its key equivalent (mctRGB3) wherever the menu is drawn open, while
// the item is not highlighted or disabled; mctRGB4 (the item's background) is kept but the menus draw
// their own background. An entry stays until deleted, whether or not such a menu exists, and follows
// the item's number, not the item.
struct MCEntry
{
    MenuID mctID;
    int16_t mctItem; // 1 and up: an item
    RGBColor mctRGB1, mctRGB2, mctRGB3, mctRGB4;
    int16_t mctReserved;
};
typedef MCEntry* MCEntryPtr;
typedef MCEntry* MCTablePtr;
// DeleteMCEntries' item for every entry of the menu.
constexpr int16_t mctAllItems = -98;
// Adds the entries, each replacing any entry of the same menu ID and item.
void SetMCEntries(int16_t numEntries, MCTablePtr menuCEntries);
// The entry of that menu ID and item, or null; valid until the table next changes.
MCEntryPtr GetMCEntry(MenuID menuID, int16_t menuItem);
// Deletes the entry of that menu ID and item, or with mctAllItems every entry of the menu.
void DeleteMCEntries(MenuID menuID, int16_t menuItem);

// The menu list: menus in the bar in order, and submenus (beforeID hierMenu).
void InsertMenu(MenuRef menu, MenuID beforeID); // beforeID 0 appends to the bar
void DeleteMenu(MenuID menuID);
void ClearMenuBar();
MenuRef GetMenuHandle(MenuID menuID);
MenuRef GetMenuRef(MenuID menuID);
void DrawMenuBar();
void InvalMenuBar();
// Hiding the menu bar: its titles are not drawn and MenuSelect opens nothing until it is shown again.
void HideMenuBar();
void ShowMenuBar();
Boolean IsMenuBarVisible();

// Choosing. MenuSelect follows the mouse, pressed at startPt in the menu bar, through the menus and
// their submenus until release; the chosen menu's title stays highlighted until HiliteMenu(0).
int32_t MenuSelect(Point startPt);
// The item whose key equivalent and modifiers match a key-down event, among enabled items of the
// menus in the bar and their submenus; its menu's title is highlighted as with MenuSelect.
uint32_t MenuEvent(const EventRecord* event);
// As MenuEvent for the character pressed with Command and no other modifier.
int32_t MenuKey(CharParameter ch);
void HiliteMenu(MenuID menuID); // 0 highlights none
// Shows the menu with item popUpItem at (top, left) global and follows the pressed mouse to release.
int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem);
