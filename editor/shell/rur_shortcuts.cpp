/*
 * Decorates menu items from constant tables at start-up, then rebuilds the toolbar marks in the
 * process registry. ReadShortcuts finds each menu by its ID and applies glyphs and modifiers,
 * skipping any menu that is not found. It then calls APM_SpreadMenuShortcuts and
 * MakeDefaultToolbar, which rewrites each descriptor's state byte, so the registry must already be
 * filled.
 */
#include "editor/shell/rur_shortcuts.h"

#include "editor/common/rur_errors.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/processing.h"
#include "editor/shell/rur_menus.h"

#include "platform/base/byte_order.h"
#include "platform/toolbox/Menus.h"

#include <cstring>
#include <string>

namespace
{

struct Decoration
{
    int16_t menu, item, glyph; // glyph 0: none
    int16_t modifiers;         // -1: none
};

// In the order they are set: the glyphs (with their modifiers) first; the Edit menu's two Shift
// modifiers follow the glyphs.
constexpr Decoration kGlyphs[] = {
    {130, 13, 23, 8},  {130, 14, 23, 10}, {130, 20, 104, 8}, {130, 21, 106, -1}, {130, 24, 24, -1},
    {130, 25, 26, -1}, {132, 3, 104, 12}, {132, 4, 106, 12}, {132, 7, 100, 9},   {132, 8, 101, 9},
    {132, 16, 100, 10}, {132, 17, 101, 10}, {142, 1, 24, 8},  {142, 2, 26, 8},    {133, 1, 11, 8},
    {133, 2, 9, -1},   {133, 3, 9, 2},    {133, 4, 9, 12},   {133, 5, 11, 9},
};
// The loop over this table ignores the glyph column and does not test for -1, so each row needs a
// real modifier value; -1 would be cast to 255.
constexpr Decoration kModifiers[] = {
    {132, 5, 0, 1},  {132, 6, 0, 1},  {132, 15, 0, 1}, {132, 21, 0, 1}, {132, 22, 0, 5}, {133, 8, 0, 10},
    {129, 4, 0, 2},  {129, 7, 0, 1},  {129, 8, 0, 2},  {136, 2, 0, 1},  {136, 3, 0, 12}, {136, 4, 0, 1},
    {136, 5, 0, 1},  {144, 11, 0, 1},
};

int32_t MenuCommandOf(int16_t menu, int16_t item)
{
    // The 16-bit casts stop a negative item from spreading its sign into the menu half. Menu 129,
    // item 2 gives 129 * 65536 + 2 = 8454146.
    return int32_t(uint32_t(uint16_t(menu)) << 16 | uint16_t(item));
}

} // namespace

void SaveShortcuts() {}

int32_t ReadShortcuts()
{
    OSStatus result = noErr, lastGlyph = noErr;
    for (const Decoration& d : kGlyphs)
    {
        MenuHandle m = RUR_Menu(d.menu);
        // A menu that is not found counts as paramErr. Each pass overwrites the status, so the
        // check after the loop sees the last row's alone.
        lastGlyph = m ? SetMenuItemKeyGlyph(m, MenuItemIndex(d.item), d.glyph) : OSStatus(paramErr);
        if (m && d.modifiers >= 0)
            SetMenuItemModifiers(m, MenuItemIndex(d.item), uint8_t(d.modifiers));
        result = lastGlyph;
    }
    if (MenuHandle edit = RUR_Menu(kEditMenuID))
    {
        // These numbers follow the Edit menu enum in rur_win_edit.h: 15 is Crop, 24 and 25 the
        // previous and next selection. They are passed directly, without MenuItemIndex.
        SetItemCmd(edit, 15, '\'');
        SetMenuItemModifiers(edit, 24, kMenuShiftModifier);
        SetMenuItemModifiers(edit, 25, kMenuShiftModifier);
    }
    if (lastGlyph != noErr)
        ErrMessText("Glyphs unable to install into menus.", 0);
    for (const Decoration& d : kModifiers)
        if (MenuHandle m = RUR_Menu(d.menu))
            result = SetMenuItemModifiers(m, MenuItemIndex(d.item), uint8_t(d.modifiers));

    // Runs after the tables are applied, but before the Window items below get their Option
    // modifier.
    APM_SpreadMenuShortcuts();
    MakeDefaultToolbar();
    if (MenuHandle window = RUR_Menu(kWindowMenuID))
        for (int16_t item = 14; item <= 18; ++item)
            result = SetMenuItemModifiers(window, MenuItemIndex(item), kMenuOptionModifier);
    return result;
}

void MakeDefaultToolbar()
{
    static const uint32_t kToolbarIDs[] = {platform::FourCC("SRAT"), platform::FourCC("FAIN"), platform::FourCC("FAOU"),
                                           platform::FourCC("NORM"), platform::FourCC("REVS"), platform::FourCC("MIXR")};
    static const int32_t kToolbarCommands[] = {
        MenuCommandOf(129, 2),  MenuCommandOf(129, 6),  MenuCommandOf(129, 10), MenuCommandOf(129, 19),
        MenuCommandOf(130, 1),  MenuCommandOf(130, 2),  MenuCommandOf(130, 5),  MenuCommandOf(130, 6),
        MenuCommandOf(130, 7),  MenuCommandOf(132, 1),  MenuCommandOf(132, 2),  MenuCommandOf(132, 15),
        MenuCommandOf(132, 19), MenuCommandOf(132, 21), MenuCommandOf(133, 1),  MenuCommandOf(133, 2),
        MenuCommandOf(133, 7),  MenuCommandOf(133, 8),  MenuCommandOf(144, 4),
    };
    // Matched by strcmp, so a registry name must agree exactly, dots included, or the entry loses
    // its mark.
    static const char* const kToolbarNames[] = {
        "Colors...", "Change Duration...", "Change Gain...",      "Convert Sample Rate...",
        "Invert",    "Gain Envelope...",   "Reverse Boomerang..."};
    static const uint32_t kContextualIDs[] = {platform::FourCC("SRAT"), platform::FourCC("FAIN"),
                                              platform::FourCC("FAOU"), platform::FourCC("NORM")};
    static const char* const kContextualNames[] = {
        "Save",     "Close", "Undo",       "Redo",       "Cut",
        "Copy",     "Paste", "New Marker", "New Region", "Loop this Selection",
        "Colors..."};
    for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
    {
        bool toolbar = false, contextual = false;
        for (uint32_t id : kToolbarIDs)
            toolbar |= uint32_t(d.ID) == id;
        // The kind is tested too, because another kind of entry could carry an ID with the same
        // number.
        for (int32_t command : kToolbarCommands)
            toolbar |= d.ID == command && d.kind == kRegistryMenuCommand;
        for (const char* name : kToolbarNames)
            toolbar |= std::strcmp(d.name, name) == 0;
        for (uint32_t id : kContextualIDs)
            contextual |= uint32_t(d.ID) == id;
        for (const char* name : kContextualNames)
            contextual |= std::strcmp(d.name, name) == 0;
        // The assignment wipes the whole byte, so it must come before SetCM, which would otherwise
        // lose its mark. FAIN is in both ID lists: it gets 1 here, then the contextual mark.
        d.state = toolbar ? 1 : 0;
        if (contextual)
            SetCM(&d.state, true);
    }
}
