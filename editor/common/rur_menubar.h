#pragma once
// The menu bar's table: the menu IDs, the menus by position (the shell loads them at start-up) and
// the Location menu's record, which windows, dialogs and processes read and change. Also the menu
// routines that live in the shell, reached through hooks the shell installs as the program starts;
// without one installed, a call does nothing and returns 0. Thread: main thread only.

#include "editor/common/common_upcall_types.h"
#include "editor/common/rur_types.h"
#include "platform/toolbox/Menus.h"

#include <string_view>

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

// The widest a document's name is shown in a menu item (the File menu's recent documents, the Window
// menu's documents), in pixels of the menu's font.
constexpr int16_t kMenuNameWidth = 360;
// Sets the item's text to a file's or document's name (null leaves the item as it is). A name wider
// than kMenuNameWidth is shortened in its middle, as window titles are: its start and its end (the
// extension, the take number) stay, so two long names that differ there stay apart, and the menu keeps
// its width instead of stretching to the screen's edge.
void RUR_SetMenuItemName(MenuHandle menu, MenuItemIndex item, CFStringRef name);
// The same for a name in UTF-8.
void RUR_SetMenuItemName(MenuHandle menu, MenuItemIndex item, std::string_view name);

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
// The menu of that ID from the table, or null.
MenuHandle RUR_Menu(int16_t menuID);

// Items of the File menu by position (5, 9, 13, 18, 20 and 33 are separators). The numbers are the
// items' places in the menu resource and must stay as they are.
enum : int16_t
{
    kFileMenuNew = 1, // the New submenu
    kFileMenuOpen = 2,
    kFileMenuClose = 3,
    kFileMenuCloseAll = 4,
    kFileMenuSave = 6,
    kFileMenuSaveAs = 7,
    kFileMenuSaveACopyAs = 8,
    kFileMenuImportCDTrack = 10,
    kFileMenuImportDualMono = 11,
    kFileMenuRecoverAudio = 12,
    kFileMenuExportDualMono = 14,
    kFileMenuExportRegions = 15,
    kFileMenuExportAsText = 16,
    kFileMenuBatchProcessor = 17,
    kFileMenuBurnAudioCD = 19,
    kFileMenuFirstRecent = 21, // the recent documents, kRecentDocuments items from here
    kFileMenuQuit = 34,
};

// Items of the Action menu by position (9, 14, 18, 26 and 29 are separators).
enum : int16_t
{
    kActionMenuZoomOut = 1,
    kActionMenuZoomIn = 2,
    kActionMenuIncreaseVerticalZoom = 3,
    kActionMenuDecreaseVerticalZoom = 4,
    kActionMenuFitSelection = 5,
    kActionMenuZoomOutAllTheWay = 6,
    kActionMenuZoomAtSampleLevel = 7,
    kActionMenuZoomToSampleEnd = 8,
    kActionMenuGoTo = 10, // the Go To submenu
    kActionMenuSnapStartAndEnd = 11,
    kActionMenuSnapStart = 12,
    kActionMenuSnapEnd = 13,
    kActionMenuLoopThisSelection = 15,
    kActionMenuNudgeLoopBackward = 16,
    kActionMenuNudgeLoopForward = 17,
    kActionMenuNewMarker = 19,
    kActionMenuMarkersFromTempo = 20,
    kActionMenuNewRegion = 21,
    kActionMenuSplitRegion = 22,
    kActionMenuCaptureRegionToPlaylist = 23,
    kActionMenuMarkersToRegions = 24,
    kActionMenuNudge = 25,
    kActionMenuSnap = 27,     // the Snap submenu
    kActionMenuLocation = 28, // the Location submenu
    kActionMenuGuessTempo = 30,
};

// Items of the Audio menu by position (9 is a separator), and the Transport's Rewind button, which
// reaches the Audio menu's handler with a number of its own.
enum : int16_t
{
    kAudioMenuStopRewind = 1,
    kAudioMenuPlayPause = 2,
    kAudioMenuPlaySelection = 3,
    kAudioMenuPlayWithAuditioning = 4,
    kAudioMenuStopExtendSelection = 5,
    kAudioMenuFastForward = 6,
    kAudioMenuRecord = 7,
    kAudioMenuRecordSettings = 8,
    kAudioMenuOutputDevice = 10, // the Output Device submenu
    kAudioMenuHardwareSettings = 11,
    kAudioMenuMeters = 12,
    kAudioMenuTransportRewind = 778,
};

// The shell's menu routines (RURMenuHooks, common_upcall_types.h), which the shell installs
// (common_upcalls.h), reached through these:
void RUR_MaintainMenus();
void RUR_UpdateRecentFileItems();
int16_t RUR_DoFileMenu(int16_t item);
int16_t RUR_DoActionMenu(int16_t item);
int16_t RUR_DoAudioMenu(int16_t item);
