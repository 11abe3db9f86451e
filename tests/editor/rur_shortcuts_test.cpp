// Keyboard shortcuts and the default toolbar: the key symbols and modifiers set on the menus from
// Zeph's own menu resources, the registry of menu commands with the menus' keys, which items may carry
// a shortcut, and the toolbar and contextual-menu marks.

#include "editor/processing/processing.h"
#include "editor/shell/rur_shortcuts.h"
#include "shell_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

int32_t Cmd(int16_t menu, int16_t item)
{
    return int32_t(uint32_t(uint16_t(menu)) << 16 | uint16_t(item));
}

class ShortcutTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        APM_InitMenus();
        ReadShortcuts();
    }
    static const ProcessDescriptor* Entry(int32_t id)
    {
        int16_t i = APM_FindDescriptorFromID(id);
        return i < 0 ? nullptr : &TheProcessing().registry.zephDescriptors[size_t(i)];
    }
};

TEST_F(ShortcutTest, MenusGetTheirSymbolsAndModifiers)
{
    struct Case
    {
        int16_t menu, item, glyph, modifiers;
    };
    // Glyph codes and modifier sums as the Menu Manager takes them (1 Shift, 2 Option, 4 Control,
    // 8 no Command key). An item without a key and without modifiers (Play+Pause) shows no Command
    // symbol: its space glyph alone.
    const Case kCases[] = {
        {130, 13, 23, 8},   {130, 14, 23, 10}, {130, 20, 104, 8}, {130, 24, 24, 1},  {130, 25, 26, 1},
        {132, 3, 104, 12},  {132, 7, 100, 9},  {132, 16, 100, 10}, {132, 5, 0, 1},   {132, 22, 0, 5},
        {133, 1, 11, 8},    {133, 2, 9, 8},    {133, 3, 9, 2},    {133, 4, 9, 12},   {133, 5, 11, 9},
        {133, 8, 0, 10},    {129, 4, 0, 2},    {129, 7, 0, 1},    {129, 8, 0, 2},    {136, 3, 0, 12},
        {144, 11, 0, 1},    {145, 14, 0, 2},   {145, 18, 0, 2},
    };
    for (const Case& c : kCases)
    {
        MenuHandle m = RUR_Menu(c.menu);
        ASSERT_NE(m, nullptr) << c.menu;
        int16_t glyph = -1;
        uint8_t modifiers = 0xFF;
        GetMenuItemKeyGlyph(m, MenuItemIndex(c.item), &glyph);
        GetMenuItemModifiers(m, MenuItemIndex(c.item), &modifiers);
        EXPECT_EQ(glyph, c.glyph) << c.menu << "/" << c.item;
        EXPECT_EQ(modifiers, c.modifiers) << c.menu << "/" << c.item;
    }
    CharParameter key = 0;
    GetItemCmd(RUR_Menu(kEditMenuID), 15, &key);
    EXPECT_EQ(key, '\'');
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
}

TEST_F(ShortcutTest, TheRegistryHoldsTheMenuCommandsWithTheirKeysAndMarks)
{
    struct Case
    {
        int16_t menu, item;
        int16_t key;
        uint8_t state; // 1 toolbar, 16 contextual menu, 17 both
    };
    const Case kCases[] = {
        {129, 2, 'O', 1},  // Open: toolbar only
        {129, 3, 'W', 16}, // Close: contextual menu only
        {129, 6, 'S', 17}, // Save: both
        {129, 4, 0, 0},    // Close All: neither
        {130, 5, 'X', 17}, // Cut
        {132, 19, 0, 17},  // New Marker
        {133, 7, 0, 1},    // Record
        {144, 4, 0, 1},    // Use Loop in Playback
    };
    for (const Case& c : kCases)
    {
        const ProcessDescriptor* d = Entry(Cmd(c.menu, c.item));
        ASSERT_NE(d, nullptr) << c.menu << "/" << c.item;
        EXPECT_EQ(d->kind, kRegistryMenuCommand);
        EXPECT_EQ(d->key, c.key) << d->name;
        EXPECT_EQ(d->state, c.state) << d->name;
    }
    // Not capable, so not registered: the recent-files items, the Window menu's plug-in items, the
    // output-device menu; the two Edit deletes are registered all the same.
    for (int32_t id : {Cmd(129, 21), Cmd(145, 14), Cmd(147, 1)})
        EXPECT_EQ(Entry(id), nullptr) << std::hex << id;
    EXPECT_NE(Entry(Cmd(130, 13)), nullptr);
    EXPECT_NE(Entry(Cmd(130, 14)), nullptr);
    // The registry lists menu commands in menu and item order.
    for (size_t i = 1; i < TheProcessing().registry.zephDescriptors.size(); ++i)
        EXPECT_LT(uint32_t(TheProcessing().registry.zephDescriptors[i - 1].ID),
                  uint32_t(TheProcessing().registry.zephDescriptors[i].ID));
}

TEST_F(ShortcutTest, WhichItemsMayCarryAShortcut)
{
    struct Case
    {
        int16_t position, item;
        bool capable;
    };
    const Case kCases[] = {
        {1, 2, true},   {1, 1, false} /* opens New */, {1, 21, false}, {1, 33, false}, {1, 34, true},
        {2, 13, false}, {2, 15, true},  {17, 9, true},  {17, 10, false}, {9, 1, false},  {15, 1, false},
        {19, 1, false}, {4, 0, false},  {3, 0, true},   {6, 0, true},   {9, 0, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(APM_MenuItemIsShortcutCapable(c.position, c.item), c.capable) << c.position << "/" << c.item;
}

TEST_F(ShortcutTest, MarksAndNamesByTheRules)
{
    struct Case
    {
        uint8_t state;
        bool on;
        uint8_t want;
    };
    for (const Case& c : {Case{1, true, 17}, Case{17, false, 1}, Case{16, false, 0}, Case{0, true, 16},
                          Case{17, true, 17}})
    {
        uint8_t s = c.state;
        SetCM(&s, c.on);
        EXPECT_EQ(s, c.want) << int(c.state);
    }
    // Processes join by ID and by name; lookups by name find the first entry.
    APM_RegisterFunction("Convert Sample Rate...", 5, int32_t(platform::FourCC("SRAT")), kRegistryDSP, 0, 0,
                         0, 0, nullptr, nullptr);
    APM_RegisterFunction("Colors...", 4, int32_t(platform::FourCC("COLO")), kRegistryDialog, 0, 0, 0, 0,
                         nullptr, nullptr);
    APM_RegisterFunction("Colors...", 4, int32_t(platform::FourCC("COL2")), kRegistryDialog, 0, 0, 0, 0,
                         nullptr, nullptr);
    MakeDefaultToolbar();
    EXPECT_EQ(Entry(int32_t(platform::FourCC("SRAT")))->state, 17);
    EXPECT_EQ(Entry(int32_t(platform::FourCC("COLO")))->state, 17);
    EXPECT_EQ(APM_FindDescriptorFromName("Colors..."), APM_FindDescriptorFromID(int32_t(platform::FourCC("COLO"))));
    EXPECT_EQ(APM_FindDescriptorFromName("colors..."), -1);
}

// A special key's character gives the item that key's symbol; no key at all shows no Command symbol.
TEST_F(ShortcutTest, AssignedKeysShowTheirSymbols)
{
    MenuHandle file = RUR_Menu(kFileMenuID);
    Str255 text;
    GetMenuItemText(file, 16, text); // Export as Text, without a key
    const std::string name(reinterpret_cast<char*>(text + 1), text[0]);
    struct Case
    {
        int16_t key;
        uint8_t modifiers;
        int16_t glyph;
        uint8_t shownModifiers;
    };
    // 0x77, the End key, shows the End symbol (105, an arrow to the lower right), not F15's (137).
    for (const Case& c : {Case{0x7A, 0, 111, 0}, Case{0x77, 0, 105, 0}, Case{0x71, 0, 137, 0}, Case{0x31, 2, 9, 2},
                          Case{0, 0, 9, 8}})
    {
        EXPECT_EQ(APM_SetFunctionShortcut(name.c_str(), c.key, c.modifiers, 0, 1), 0);
        int16_t glyph = -1;
        uint8_t modifiers = 0xFF;
        GetMenuItemKeyGlyph(file, 16, &glyph);
        GetMenuItemModifiers(file, 16, &modifiers);
        EXPECT_EQ(glyph, c.glyph) << c.key;
        EXPECT_EQ(modifiers, c.shownModifiers) << c.key;
        EXPECT_EQ(Entry(Cmd(129, 16))->key, c.key);
    }
    EXPECT_EQ(APM_SetFunctionShortcut("No Such Item", 'Q', 0, 0, 1), -1);
}

// Items of one text share one shortcut: on start-up, in menu order, the first item's key and modifiers
// go to every later item of the same text (each later one then finds them already set) and to the
// registry entry of that text. Here two later items, in other menus, take Edit > Copy's text, one with a
// key of its own (Shift-J), one with none.
TEST_F(ShortcutTest, ItemsOfOneTextTakeTheFirstItemsShortcut)
{
    MenuHandle edit = RUR_Menu(kEditMenuID);
    Str255 text;
    GetMenuItemText(edit, 6, text);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Copy");
    CharParameter copyKey = 0;
    GetItemCmd(edit, 6, &copyKey);
    uint8_t copyModifiers = 0xFF;
    GetMenuItemModifiers(edit, 6, &copyModifiers);
    ASSERT_EQ(copyKey, 'C');
    ASSERT_EQ(copyModifiers, 0);

    struct Place
    {
        MenuHandle menu;
        int16_t item;
    };
    // The first two items that may carry a shortcut in the menus after Edit.
    std::vector<Place> kLater;
    bool afterEdit = false;
    APM_ForEachShortcutCapableItem(
        [&](MenuHandle menu, int16_t item)
        {
            if (menu == edit)
                afterEdit = true;
            else if (afterEdit && kLater.size() < 2)
                kLater.push_back({menu, item});
        });
    ASSERT_EQ(kLater.size(), 2u);
    for (const Place& p : kLater)
        SetMenuItemText(p.menu, MenuItemIndex(p.item), text);
    SetItemCmd(kLater[0].menu, MenuItemIndex(kLater[0].item), 'J');
    SetMenuItemModifiers(kLater[0].menu, MenuItemIndex(kLater[0].item), kMenuShiftModifier);
    SetItemCmd(kLater[1].menu, MenuItemIndex(kLater[1].item), 0);
    SetMenuItemModifiers(kLater[1].menu, MenuItemIndex(kLater[1].item), kMenuNoCommandModifier);

    APM_SpreadMenuShortcuts();

    for (const Place& p : kLater)
    {
        CharParameter key = 0;
        uint8_t modifiers = 0xFF;
        GetItemCmd(p.menu, MenuItemIndex(p.item), &key);
        GetMenuItemModifiers(p.menu, MenuItemIndex(p.item), &modifiers);
        EXPECT_EQ(key, 'C') << GetMenuID(p.menu) << "/" << p.item;
        EXPECT_EQ(modifiers, 0) << GetMenuID(p.menu) << "/" << p.item;
    }
    const int16_t copy = APM_FindDescriptorFromName("Copy");
    ASSERT_GE(copy, 0);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(copy)].key, 'C');
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(copy)].modifiers, 0);
}

} // namespace

namespace
{

// English item names: known items of menus 129 to 145 give their text; items the table does not name,
// menus without English entries (131) and values outside menus 129 to 145 leave the buffer as it was.
TEST_F(ShortcutTest, EnglishMenuItemNames)
{
    const struct
    {
        int32_t command;
        const char* expected; // null: unchanged
    } kCases[] = {
        {Cmd(129, 17), "Batch Processor..."},
        {Cmd(129, 34), "Quit"},
        {Cmd(130, 14), "Delete except Audio"},
        {Cmd(132, 29), "Loop Vesker\xAA"}, // the trade mark sign in Mac Roman
        {Cmd(145, 18), "Plug-In Effect 5"},
        {Cmd(129, 1), nullptr},   // an item the table does not name
        {Cmd(129, 35), nullptr},
        {Cmd(131, 1), nullptr},   // a menu without English entries
        {Cmd(146, 1), nullptr},   // past menu 145
        {Cmd(128, 2), nullptr},   // before menu 129
        {int32_t(0x0091FFFF), nullptr},
        {-1, nullptr},
    };
    for (const auto& c : kCases)
    {
        char buffer[256] = "unchanged";
        APM_LookupEnglishMenuItemName(c.command, buffer);
        EXPECT_STREQ(buffer, c.expected ? c.expected : "unchanged") << std::hex << c.command;
    }
    // A menu command's English name comes from the table as it registers; a process keeps its name.
    APM_RegisterFunction("Stapelverarbeitung...", 0, Cmd(129, 17), kRegistryMenuCommand, 0, 0, 1, 0, nullptr,
                         nullptr);
    APM_RegisterFunction("Ausblenden", 1, int32_t(platform::FourCC("FAOU")), kRegistryDSP, 0, 0, 1, 0,
                         nullptr, nullptr);
    EXPECT_STREQ(TheProcessing()
                     .registry.zephDescriptors[size_t(APM_FindDescriptorFromName("Stapelverarbeitung..."))]
                     .englishName,
                 "Batch Processor...");
    EXPECT_STREQ(TheProcessing()
                     .registry.zephDescriptors[size_t(APM_FindDescriptorFromName("Ausblenden"))]
                     .englishName,
                 "Ausblenden");
}

} // namespace
