#include "editor/shell/rur_recent_menu.h"

#include "editor/common/rur_menubar.h"
#include "editor/common/rur_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_open.h"
#include "platform/files/Aliases.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Menus.h"

#include <string>
#include <string_view>

void UpdateFrequentFileMenuItems()
{
    MenuHandle file = RUR_Menu(kFileMenuID);
    if (!file)
        return;
    for (int i = 0; i < kRecentDocuments; ++i)
    {
        std::string name = "<none>";
        FSSpec spec{};
        if (ThePreferences().lastDocument[i] &&
            RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[i]), &spec) !=
                noErr)
        {
            // The file has gone: the entry is forgotten.
            DisposeHandle(ThePreferences().lastDocument[i]);
            ThePreferences().lastDocument[i] = nullptr;
            ThePreferences().lastDocumentName[i].reset();
        }
        // The file's whole name, in any script: its long name, else the one its alias finds.
        if (ThePreferences().lastDocument[i] && ThePreferences().lastDocumentName[i])
            name = *ThePreferences().lastDocumentName[i];
        else if (ThePreferences().lastDocument[i])
            name = RUR_FileTitle(spec);
        // A long name is shortened in its middle, as in the Window menu.
        RUR_SetMenuItemName(file, MenuItemIndex(21 + i), std::string_view(name));
        if (ThePreferences().lastDocument[i] != nullptr)
            EnableMenuItem(file, MenuItemIndex(21 + i));
        else
            DisableMenuItem(file, MenuItemIndex(21 + i));
    }
}
