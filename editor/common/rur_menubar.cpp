/*
 * Holds the menu handles by position and looks them up by ID, sets menu item names that are cut to
 * a fixed width, and passes menu choices on to the shell. The routines that pass a call on test
 * their hook first, so they can run before the shell has installed one.
 */
#include "editor/common/rur_menubar.h"

#include "editor/common/common_upcalls.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Appearance.h"

MenuHandle myMenus[kMenuCount];
// Position i holds the ID of myMenus[i], so both change together. The IDs are not in order (141
// stands at position 15, after 143), and 160 is not among them: RUR_Menu finds that one in
// gSampleUnitsM.
const int16_t kMenuIDs[kMenuCount] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139,
                                      140, 142, 143, 141, 144, 145, 146, 147, 156, 158, 159, 161,
                                      162, 163, 164, 165, 166, 168, 169, 170, 171, 172, 173, 174,
                                      175, 176, 177, 178, 179, 180, 181, 182, 183, 184};
MenuHandle gSampleUnitsM = nullptr;
LastLocation gLastLocation{-1, -1};

namespace
{

const RURMenuHooks& MenuHooks()
{
    return TheCommonUpcalls().shell.menus;
}

} // namespace

MenuHandle RUR_Menu(int16_t menuID)
{
    for (int i = 0; i < kMenuCount; ++i)
        if (kMenuIDs[i] == menuID)
            return myMenus[i];
    if (menuID == kSampleUnitsMenuID)
        return gSampleUnitsM;
    return nullptr;
}

void RUR_SetMenuItemName(MenuHandle menu, MenuItemIndex item, CFStringRef name)
{
    if (!menu || !name)
        return;
    // TruncateThemeText shortens the string it is given, so it works on a copy and the caller's
    // name stays whole. If no copy can be made, the full name is used.
    CFMutableStringRef shown = CFStringCreateMutableCopy(nullptr, 0, name);
    if (!shown)
    {
        SetMenuItemTextWithCFString(menu, item, name);
        return;
    }
    TruncateThemeText(shown, kThemeSystemFont, kThemeStateActive, kMenuNameWidth, truncMiddle, nullptr);
    SetMenuItemTextWithCFString(menu, item, shown);
    CFRelease(shown);
}

void RUR_SetMenuItemName(MenuHandle menu, MenuItemIndex item, std::string_view name)
{
    if (!menu)
        return;
    CFStringRef text = platform::cf::MakeStringFromUTF8(name);
    RUR_SetMenuItemName(menu, item, text);
    CFRelease(text);
}

void RUR_MaintainMenus()
{
    if (MenuHooks().maintain)
        MenuHooks().maintain();
}

void RUR_UpdateRecentFileItems()
{
    if (MenuHooks().updateRecentFiles)
        MenuHooks().updateRecentFiles();
}

int16_t RUR_DoFileMenu(int16_t item)
{
    return MenuHooks().fileMenu ? MenuHooks().fileMenu(item) : 0;
}

int16_t RUR_DoActionMenu(int16_t item)
{
    return MenuHooks().actionMenu ? MenuHooks().actionMenu(item) : 0;
}

int16_t RUR_DoAudioMenu(int16_t item)
{
    return MenuHooks().audioMenu ? MenuHooks().audioMenu(item) : 0;
}
