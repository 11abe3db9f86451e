#pragma once
// What the Menu Manager's sources share (menus.cpp: menus and items; menu_resources.cpp: the 'MENU'
// resource texts and AppendMenu's syntax; menu_bar.cpp: the bar, open menus and their tracking).
// Not for code above platform/.

#include "platform/toolbox/Menus.h"

#include <memory>
#include <string>
#include <vector>

struct MenuItemData
{
    std::string text; // UTF-8
    bool enabled = true;
    bool separator = false;
    CharParameter mark = noMark;
    CharParameter key = 0;
    uint8_t modifiers = kMenuNoModifiers;
    int16_t glyph = kMenuNullGlyph;
    Style style = normal;
    MenuCommand command = 0;
    MenuID submenu = 0;
};

// One menu: its title and items. Item numbers count from 1.
struct OpaqueMenuRef
{
    MenuID id = 0;
    std::string title;
    bool enabled = true;
    std::vector<MenuItemData> items;
};

namespace platform::toolbox::menu_detail
{

struct MenuState
{
    std::vector<MenuRef> bar;      // in order
    std::vector<MenuRef> submenus; // inserted with hierMenu
    std::vector<std::unique_ptr<OpaqueMenuRef>> all;
    MenuID hilited = 0;
    bool barHidden = false;
    std::vector<MCEntry> colors; // the menu colour table
};

// The Menu Manager's one state.
MenuState& M();
// Whether the menu is one of ours and not disposed of.
bool IsMenu(MenuRef menu);
// The item (counted from 1), or null when there is no such item.
MenuItemData* Item(MenuRef menu, MenuItemIndex item);

// What an item's shortcut shows beside it in its menu ("Ctrl+S", "Shift+Ctrl+Z"); empty without one.
std::string MenuShortcutLabel(const MenuItemData& item);

// Parses one item of AppendMenu's syntax.
MenuItemData ParseItem(const std::string& source);
// One item whose text is taken as it stands; a leading '-' makes a separator unless the attributes
// say to ignore metacharacters.
MenuItemData LiteralItem(std::string text, MenuItemAttributes attributes);
// A 'MENU' resource's text read into a menu; false when any line is bad.
bool ReadMenuResource(const std::string& text, OpaqueMenuRef& menu);
// Items in AppendMenu's syntax (';' between items) inserted after the given item.
void InsertItems(MenuRef menu, const unsigned char* data, MenuItemIndex after);

} // namespace platform::toolbox::menu_detail
