#pragma once
// The menu bar: the menus built from Zeph's 'MENU' resources at start-up (into the table of
// editor/common/rur_menubar.h), the output device menu, the
// upkeep of every item's enabled state, check mark and text after each command (MaintainMenus), and
// the dispatch of a chosen item to its menu's handler (DoCommand).

#include "platform/toolbox/Menus.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_types.h"
#include "editor/shell/rur_recent_menu.h"
#include "editor/processing/rur_batch.h" // batchMode: the Batch Processor item's check mark

// Loads every menu, puts the bar's menus in the bar and the others in the list as submenus; false
// when a 'MENU' resource is missing (the message is the caller's).
bool SetUpMenus();
// Builds the output device menu from the sound layer's devices, picks the saved device and marks it.
void SetupMenus2();
// The main loop's watch for the saved driver's server: while the Sound Manager device stands in for
// the saved driver (its JACK server did not answer at start-up) and nothing plays, asks every two
// seconds (`now` in ticks) whether the driver's device answers, without starting a server; when it
// does, the driver becomes the output as choosing it from the menu makes it. True when it did. After
// an activation that failed with the device answering, it waits for the device to go away first, so
// that a failure is reported once. Main thread.
bool RUR_TakeUpStandInDriver(uint32_t now);
void CheckSoundDeviceMenus();
void MaintainMenus();
// Whether the routine behind an item exists in this build. Items without one stay disabled, so a
// choice never silently does nothing. Item 0 asks about the menu as a whole.
bool RUR_ItemIsBuilt(int16_t menuID, int16_t item);

// Items of the application menu by position.
enum : int16_t
{
    kAppleMenuAbout = 1,
    kAppleMenuUserGuide = 2,
    kAppleMenuPreferences = 3,
};

// Runs a command (menu ID in the high 16 bits, item in the low 16); 0 asks the main loop to end.
int32_t DoCommand(int32_t command);
