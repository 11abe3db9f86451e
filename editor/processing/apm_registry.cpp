/*
 * Keeps a registry of named functions, each with a key, modifiers and a state, and carries
 * shortcuts between it and the menus. APM_InitMenus enters the menu items through
 * APM_RegisterFunction, while entries of kind kRegistryDSP become items in APM_FillProcessMenu.
 * Items and entries are matched by their text, so items with equal texts share one shortcut. The
 * registry must therefore be filled before APM_SetFunctionShortcut or APM_SpreadMenuShortcuts
 * runs: otherwise the menus change but no entry stores the key. APM_MenuItemIsShortcutCapable is
 * the filter these paths share.
 */
#include "editor/processing/apm_registry.h"

#include "editor/common/rur_menubar.h"
#include "editor/processing/processing.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

std::string ItemText(MenuHandle menu, int16_t item)
{
    Str255 text;
    GetMenuItemText(menu, MenuItemIndex(item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool OpensSubmenu(MenuHandle menu, int16_t item)
{
    CharParameter cmd = 0;
    GetItemCmd(menu, MenuItemIndex(item), &cmd);
    MenuID sub = 0;
    // Either sign is enough: the submenu mark in place of a command character, or a hierarchical
    // menu ID other than 0.
    return cmd == hMenuCmd || (GetMenuItemHierarchicalID(menu, MenuItemIndex(item), &sub) == noErr && sub != 0);
}

// The symbols of the special keys: the key's character is the virtual key code of that key.
struct KeySymbol
{
    int16_t key;
    int16_t glyph;
    // When true, GiveItemShortcut first tries to set the key as a virtual key code; when false the
    // row supplies only the symbol and the key stays a plain command character.
    bool virtualKey;
};
constexpr KeySymbol kKeySymbols[] = {
    {0x31, 9, false},   {0x33, 23, false},  {0x35, 27, false},  {0x60, 115, true}, {0x61, 116, true},
    {0x62, 117, true},  {0x63, 113, true},  {0x64, 118, true},  {0x65, 119, true}, {0x67, 121, true},
    {0x69, 135, true},  {0x6B, 136, true},  {0x6D, 120, true},  {0x6F, 122, true}, {0x71, 137, true},
    {0x74, 98, false},  {0x75, 10, false},  {0x76, 114, true},  {0x77, 105, false}, {0x78, 112, true},
    {0x79, 107, false}, {0x7A, 111, true},  {0x7B, 100, false}, {0x7C, 101, false}, {0x7D, 106, false},
    {0x7E, 104, false},
};

// The English item texts, by menu ID and item.
struct EnglishItem
{
    int16_t menuID, item;
    const char* text;
};
// Rows are found by menu ID and item number, so inserting an item into a menu means renumbering
// the rows after it. An item without a row, such as 5 in menu 129, keeps the text the menu shows.
constexpr EnglishItem kEnglishItems[] = {
    {129, 2, "Open..."}, {129, 3, "Close"}, {129, 4, "Close All"}, {129, 6, "Save"}, {129, 7, "Save As..."},
    {129, 8, "Save A Copy As..."}, {129, 10, "Import CD Track..."}, {129, 11, "Import Dual Mono..."},
    {129, 14, "Export Dual Mono..."}, {129, 15, "Export Regions..."}, {129, 16, "Export as Text..."},
    {129, 17, "Batch Processor..."}, {129, 19, "Burn Audio CD..."}, {129, 34, "Quit"},
    {130, 1, "Undo"}, {130, 2, "Redo"}, {130, 3, "Edits..."}, {130, 5, "Cut"}, {130, 6, "Copy"},
    {130, 7, "Paste"}, {130, 8, "Replace"}, {130, 9, "Duplicate..."}, {130, 10, "Insert"},
    {130, 11, "Insert Silence..."}, {130, 12, "Silence"}, {130, 13, "Delete"}, {130, 14, "Delete except Audio"},
    {130, 15, "Crop"}, {130, 17, "Clear Clipboard"}, {130, 19, "Select All"},
    {130, 20, "Insertion Point at Selection Start"}, {130, 21, "Insertion Point at Selection End"},
    {130, 22, "Set Selection..."}, {130, 23, "Select Loop"}, {130, 24, "Previous Selection"},
    {130, 25, "Next Selection"},
    {132, 1, "Zoom Out"}, {132, 2, "Zoom In"}, {132, 3, "Increase Vertical Zoom"}, {132, 4, "Decrease Vertical Zoom"},
    {132, 5, "Fit Selection"}, {132, 6, "Zoom Out all the way"}, {132, 7, "Zoom at Sample Level"},
    {132, 8, "Zoom to Sample (End)"}, {132, 11, "Snap Start & End"}, {132, 12, "Snap Start"}, {132, 13, "Snap End"},
    {132, 15, "Loop this Selection"}, {132, 16, "Nudge Loop Backward"}, {132, 17, "Nudge Loop Forward"},
    {132, 19, "New Marker"}, {132, 20, "Markers from Tempo..."}, {132, 21, "New Region"},
    {132, 23, "Capture Region To Playlist"}, {132, 24, "Markers To Regions"}, {132, 25, "Nudge..."},
    {132, 27, "Go To"}, {132, 29, "Loop Vesker\xAA"}, {132, 30, "Guess Tempo..."},
    {133, 1, "Stop+Rewind"}, {133, 2, "Play+Pause"}, {133, 3, "Play Selection"}, {133, 4, "Play with Auditioning"},
    {133, 5, "Stop & Extend Selection"}, {133, 6, "Fast Forward"}, {133, 7, "Record"}, {133, 8, "Record Settings..."},
    {133, 11, "Hardware Settings..."}, {133, 12, "Meters..."},
    {136, 1, "Mono Document"}, {136, 2, "Stereo Document"}, {136, 3, "Document from Selection"},
    {136, 4, "Playlist Document"}, {136, 5, "Document from Playlist"},
    {144, 4, "Use Loop in Playback"}, {144, 5, "Scroll During Play"}, {144, 6, "Move Waveform During Play"},
    {144, 7, "Compute File Max dB"}, {144, 8, "Show Edits"}, {144, 9, "Show Marker Times"}, {144, 10, "Show Overview"},
    {144, 11, "Show Cursor Info"}, {144, 13, "Auto-Import Dual Mono"}, {144, 15, "Audio Info..."},
    {144, 18, "Auto Snap"}, {144, 22, "Movie"}, {144, 24, "Open Dialog after Launch"},
    {145, 1, "Transport"}, {145, 2, "Toolbar"}, {145, 3, "Contents"}, {145, 4, "Movie"}, {145, 6, "Playlist"},
    {145, 8, "Tiling Windows"}, {145, 9, "Stacking Windows"}, {145, 12, "Toggle Contents Drawer"},
    {145, 14, "Plug-In Effect 1"}, {145, 15, "Plug-In Effect 2"}, {145, 16, "Plug-In Effect 3"},
    {145, 17, "Plug-In Effect 4"}, {145, 18, "Plug-In Effect 5"},
};

// Compared with the whole text the menu shows, which is why "Bounce" and "Bounce..." each need an
// entry. A match registers the item with flags 1 instead of 0.
constexpr const char* kFlaggedNames[] = {
    "Bounce", "Paste", "Replace", "Insert", "Delete", "Delete except Audio", "Select Loop", "Bounce..."};

} // namespace

void APM_RegisterFunction(const char* name, int16_t flags, int32_t ID, int32_t kind, char key, uint8_t modifiers,
                          uint8_t state, int16_t shortcutFlag, ProcessFunction settingsFunction,
                          ProcessFunction executeFunction)
{
    // Zeroing the descriptor keeps the name terminated: strncpy writes at most one byte less than
    // the field, so the last byte stays 0 when a long name is cut.
    ProcessDescriptor d{};
    std::strncpy(d.name, name ? name : "", sizeof d.name - 1);
    // Starts as a copy of the name, so that a command without a row in the English table still has
    // a text here. The copy takes the size of name, so englishName must be at least as large.
    std::memcpy(d.englishName, d.name, sizeof d.name);
    if (kind == kRegistryMenuCommand)
        APM_LookupEnglishMenuItemName(ID, d.englishName);
    d.flags = flags;
    d.ID = ID;
    d.kind = kind;
    d.spare = -1;
    d.settingsFunction = settingsFunction;
    d.executeFunction = executeFunction;
    // Going through signed char makes the result the same whether or not plain char is signed:
    // 0x41 stays 65, and 0x80 becomes -128.
    d.key = int16_t(static_cast<signed char>(key));
    d.modifiers = modifiers;
    d.state = state;
    d.shortcutFlag = int16_t(shortcutFlag & 0xFF);
    // Duplicates are not looked for. A second entry of the same name is added, but a search by
    // name stops at the first.
    TheProcessing().registry.zephDescriptors.push_back(d);
    // The separate count has to follow each change of the vector; APM_DisposeRegistry resets the
    // two together for the same reason.
    TheProcessing().registry.numZephDescriptors = int16_t(TheProcessing().registry.zephDescriptors.size());
}

void APM_LookupEnglishMenuItemName(int32_t menuCommand, char* buffer)
{
    // The bounds are menus 129 and 145, the lowest and highest in the table. Outside them the
    // buffer keeps what the caller put there.
    if (!buffer || menuCommand < 0x00810000 || menuCommand > 0x0091FFFF)
        return;
    // The high half is the menu ID and the low half the item: 0x00820005 is menu 130, item 5,
    // "Cut".
    const int16_t menuID = int16_t(menuCommand >> 16), item = int16_t(menuCommand & 0xFFFF);
    for (const EnglishItem& e : kEnglishItems)
        if (e.menuID == menuID && e.item == item)
        {
            // The copy has no bound of its own, so the buffer must hold the longest text of the
            // table, "Insertion Point at Selection Start" with 34 characters, and the final zero.
            std::strcpy(buffer, e.text);
            return;
        }
}

void APM_InitMenus()
{
    for (int16_t position = 1; position <= 26; ++position)
    {
        MenuHandle menu = myMenus[position];
        if (!menu)
            continue;
        const int16_t menuID = kMenuIDs[position];
        const int16_t count = int16_t(CountMenuItems(menu));
        for (int16_t item = 1; item <= count; ++item)
        {
            // Registration differs from the shortcut filter in two places. Items 13 and 14 at
            // position 2 get an entry although the filter refuses them, so a shortcut for them
            // reaches the entry but not the menu item. Position 12 is the reverse: its items can
            // take a key but get no entry here.
            const bool edits = position == 2 && (item == 13 || item == 14);
            if (!edits && !(APM_MenuItemIsShortcutCapable(position, item) && position != 12))
                continue;
            CharParameter cmd = 0;
            GetItemCmd(menu, MenuItemIndex(item), &cmd);
            const std::string text = ItemText(menu, item);
            // The submenu test matters for the two items let in above, which did not go through
            // the filter that refuses submenus. Separators and blank items have no function to
            // register.
            if (cmd == hMenuCmd || text == "-" || text.empty())
                continue;
            int16_t flags = 0;
            for (const char* flagged : kFlaggedNames)
                if (text == flagged)
                    flags = 1;
            Style style = 0;
            GetItemStyle(menu, item, &style);
            // Packs the menu ID above the item number, as APM_LookupEnglishMenuItemName unpacks
            // them. The unsigned casts keep a negative 16-bit value from spreading its sign over
            // the other half.
            APM_RegisterFunction(text.c_str(), flags, int32_t(uint32_t(uint16_t(menuID)) << 16 | uint16_t(item)),
                                 kRegistryMenuCommand, char(cmd), uint8_t(style), 1, 0, nullptr, nullptr);
        }
    }
}

int16_t APM_FindDescriptorFromName(const char* name)
{
    if (!name)
        return -1;
    // The match is exact and case-sensitive. Registered names are cut to the field's size, so a
    // longer text finds nothing even if it was registered from that same text.
    for (size_t i = 0; i < TheProcessing().registry.zephDescriptors.size(); ++i)
        if (std::strcmp(TheProcessing().registry.zephDescriptors[i].name, name) == 0)
            return int16_t(i);
    return -1;
}

int16_t APM_FindDescriptorFromID(int32_t ID)
{
    for (size_t i = 0; i < TheProcessing().registry.zephDescriptors.size(); ++i)
        if (TheProcessing().registry.zephDescriptors[i].ID == ID)
            return int16_t(i);
    return -1;
}

void APM_DisposeRegistry()
{
    TheProcessing().registry.zephDescriptors.clear();
    TheProcessing().registry.numZephDescriptors = 0;
}

void SetCM(uint8_t* state, Boolean on)
{
    // The state combines two marks: 1 is the one inTB reads, 16 the one IsCM reads, and 17 is
    // both. Only the second changes here: 1 switched on becomes 17, and 17 switched off goes back
    // to 1. Any value other than these counts as 0.
    const bool toolbar = *state == 1 || *state == 17;
    *state = on ? (toolbar ? 17 : 16) : (toolbar ? 1 : 0);
}

Boolean IsCM(uint8_t state)
{
    return state == 16 || state == 17;
}

Boolean inTB(uint8_t state)
{
    return state == 1 || state == 17;
}

Boolean APM_MenuItemIsShortcutCapable(int16_t position, int16_t item)
{
    // The range test comes first because position indexes myMenus.
    if (position < 0 || position >= kMenuCount || !myMenus[position])
        return false;
    if (item > 0 && OpensSubmenu(myMenus[position], item))
        return false;
    // Item 0 asks about the menu as a whole. Being in this list is not enough, since the position
    // test further down applies to item 0 too: position 7 passes, while 9, 15 and 18 are listed
    // here and still refused.
    if (item == 0 && !(position == 3 || (position >= 6 && position <= 10) || position == 14 || position == 15 ||
                       (position >= 18 && position <= 38)))
        return false;
    if (position == 1 && item >= 21 && item <= 33)
        return false;
    if (position == 17 && item > 9)
        return false;
    if (position == 9 || position == 10 || position == 15 || (position >= 18 && position <= 26))
        return false;
    if (position == 2 && (item == 13 || item == 14))
        return false;
    return true;
}

// Visits items from 1 up, so a menu as a whole (item 0) is never passed on, nor are the positions
// above 26 that the filter would accept. The item count is read once per menu, so visit must not
// add or remove items.
void APM_ForEachShortcutCapableItem(const std::function<void(MenuHandle, int16_t)>& visit)
{
    for (int16_t position = 1; position <= 26; ++position)
    {
        MenuHandle menu = myMenus[position];
        if (!menu)
            continue;
        const int16_t count = int16_t(CountMenuItems(menu));
        for (int16_t item = 1; item <= count; ++item)
            if (APM_MenuItemIsShortcutCapable(position, item))
                visit(menu, item);
    }
}

namespace
{

// Gives one item the key (with its symbol for special keys) and the modifiers.
void GiveItemShortcut(MenuHandle menu, int16_t item, int16_t key, uint8_t modifiers)
{
    bool virtualKey = false;
    for (const KeySymbol& k : kKeySymbols)
        if (k.key == key)
        {
            SetMenuItemKeyGlyph(menu, MenuItemIndex(item), k.glyph);
            virtualKey = k.virtualKey;
        }
    // A plain key goes straight to SetItemCmd; a virtual one goes there only when
    // SetMenuItemCommandKey fails. Key 0 takes the command character away.
    if (key != 0)
    {
        // The layer keeps character keys only: a function key shows its symbol and keeps the
        // character as the key that matches.
        if (!virtualKey || SetMenuItemCommandKey(menu, MenuItemIndex(item), true, uint16_t(key)) != noErr)
            SetItemCmd(menu, MenuItemIndex(item), CharParameter(key));
    }
    else
        SetItemCmd(menu, MenuItemIndex(item), 0);
    // An item without a key shows no Command symbol either.
    const uint8_t shown = key == 0 && modifiers == 0 ? uint8_t(kMenuNoCommandModifier) : modifiers;
    SetMenuItemModifiers(menu, MenuItemIndex(item), shown);
}

// Stores the shortcut in the registry entry of that name; 0, or -1 when no entry has it.
int16_t StoreShortcut(const char* name, int16_t key, uint8_t modifiers, uint8_t state, int16_t flag)
{
    // The result is an index into the vector, and the reference taken from it below holds only
    // while no entry is added.
    const int16_t index = APM_FindDescriptorFromName(name);
    if (index < 0)
        return -1;
    ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(index)];
    d.key = key;
    d.modifiers = modifiers;
    d.state = state;
    d.shortcutFlag = int16_t(flag & 0xFF);
    return 0;
}

} // namespace

int16_t APM_SetFunctionShortcut(const char* name, int16_t key, uint8_t modifiers, uint8_t state, int16_t flag)
{
    if (!name)
        return -1;
    APM_ForEachShortcutCapableItem(
        [&](MenuHandle menu, int16_t item)
        {
            // There is no stop at the first match, because a text can occur in more than one menu:
            // the English table has "Movie" in both 144 and 145.
            if (ItemText(menu, item) == name)
                GiveItemShortcut(menu, item, key, modifiers);
        });
    // The result speaks for the registry alone. With -1, menu items of that text may already have
    // taken the key.
    return StoreShortcut(name, key, modifiers, state, flag);
}

void APM_SpreadMenuShortcuts()
{
    // The capable items and their texts are read once: giving an item a shortcut changes neither
    // (a key is never the submenu mark), so the items of each text are known before the first is set.
    struct Capable
    {
        MenuHandle menu;
        int16_t item;
        std::string text;
    };
    std::vector<Capable> items;
    APM_ForEachShortcutCapableItem([&](MenuHandle menu, int16_t item)
                                   { items.push_back({menu, item, ItemText(menu, item)}); });
    std::unordered_map<std::string, std::vector<size_t>> byText;
    for (size_t i = 0; i < items.size(); ++i)
        byText[items[i].text].push_back(i);
    // In menu order, as a person setting each item's shortcut in turn would: an item's key and
    // modifiers are read when its turn comes, after an earlier item of the same text has set them.
    for (const Capable& c : items)
    {
        // The first item of a text therefore wins: with K on the first and L on the second, the
        // first turn gives both K and the second turn reads K back. No key counts as well, so a
        // first item without one clears the key of the second.
        CharParameter key = 0;
        GetItemCmd(c.menu, MenuItemIndex(c.item), &key);
        uint8_t modifiers = 0;
        GetMenuItemModifiers(c.menu, MenuItemIndex(c.item), &modifiers);
        // 27 is the submenu mark hMenuCmd, not a key, so it is neither spread to other items nor
        // stored.
        if (key == 27)
            continue;
        for (size_t same : byText[c.text])
            GiveItemShortcut(items[same].menu, items[same].item, key, modifiers);
        // This also sets the entry's state to 0, after which inTB and IsCM are both false for it.
        // The result is ignored because an item without an entry has nowhere to store its key.
        StoreShortcut(c.text.c_str(), key, modifiers, 0, 1);
    }
}

// Returns 0 when no menu has the ID, the same value as a match at position 0.
int16_t FindMyMenuIndexByID(int16_t menuID)
{
    for (int16_t i = 0; i < 26; ++i)
        if (myMenus[i] && kMenuIDs[i] == menuID)
            return i;
    return 0;
}

void APM_FillProcessMenu()
{
    MenuHandle menu = RUR_Menu(kProcessMenuID);
    if (!menu)
        return;
    // Items are appended in registry order and none are removed first, so the entries must be
    // registered before this call, and a second call on the same menu would list them twice.
    for (const ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
    {
        if (d.kind != kRegistryDSP)
            continue;
        // A placeholder first, then the text, so that characters such as "/" or "(" show as they are
        // instead of being read as menu metacharacters.
        static const unsigned char kPlaceholder[] = "\x01x";
        AppendMenu(menu, kPlaceholder);
        Str255 text;
        text[0] = uint8_t(std::min<size_t>(std::strlen(d.name), 255));
        std::memcpy(text + 1, d.name, text[0]);
        // The count taken right after the append is the number of the new item, so the text lands
        // on the placeholder just added.
        SetMenuItemText(menu, MenuItemIndex(CountMenuItems(menu)), text);
    }
}
