#pragma once
// The menu bar: the menus built from Zeph's 'MENU' resources at start-up, the output device menu, the
// upkeep of every item's enabled state, check mark and text after each command (MaintainMenus), and
// the dispatch of a chosen item to its menu's handler (DoCommand).

#include "platform/toolbox/Menus.h"
#include "editor/common/rur_types.h"

constexpr int kMenuCount = 46;

enum : int16_t
{
    kAppleMenuID = 128,
    kFileMenuID = 129,
    kEditMenuID = 130,
    kProcessSubmenuID = 131,
    kActionMenuID = 132,
    kAudioMenuID = 133,
    kUnitsMenuID = 135,
    kNewMenuID = 136,
    kProcessMenuID = 139,
    kSamplerMenuID = 140,
    kScrubMenuID = 141,
    kPlugInsMenuID = 142,
    kGoToMenuID = 143,
    kOptionsMenuID = 144,
    kWindowMenuID = 145,
    kLocationMenuID = 146,
    kOutputDeviceMenuID = 147,
    kSampleValueMenuID = 156,
    kSampleUnitsMenuID = 160,
    kLinksMenuID = 164,
    kMovieMenuID = 178,
    kSnapMenuID = 179,
};

// The menus by position (see kMenuIDs); null until SetUpMenus.
extern MenuHandle myMenus[kMenuCount];
extern const int16_t kMenuIDs[kMenuCount];
extern MenuHandle gSampleUnitsM;
// The document index and marker count the Location menu was last built for.
struct LastLocation
{
    int16_t document;
    int16_t markers;
};
extern LastLocation gLastLocation;
extern int16_t batchMode;

// The menu of that ID from the table, or null.
MenuHandle RUR_Menu(int16_t menuID);

// Loads every menu, puts the bar's menus in the bar and the others in the list as submenus; false
// when a 'MENU' resource is missing (the message is the caller's).
bool SetUpMenus();
// Builds the output device menu from the sound layer's devices, picks the saved device and marks it.
void SetupMenus2();
void CheckSoundDeviceMenus();
void UpdateFrequentFileMenuItems();
void MaintainMenus();
// Whether the routine behind an item exists in this build. Items without one stay disabled, so a
// choice never silently does nothing. Item 0 asks about the menu as a whole.
bool RUR_ItemIsBuilt(int16_t menuID, int16_t item);

// Runs a command (menu ID in the high 16 bits, item in the low 16); 0 asks the main loop to end.
int32_t DoCommand(int32_t command);
