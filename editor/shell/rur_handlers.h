#pragma once
// The handlers of the File, New, Action, Audio, Options, Location and Links menus, the tempo guess and
// the small routines they share. Each takes the item number from DoCommand (the File, Action and Audio
// items are named in rur_menubar.h, the New and Options items below).

#include "editor/common/rur_menubar.h"
#include "editor/common/rur_types.h"
#include "editor/shell/rur_guesstempo.h"
#include "editor/shell/rur_open.h"

#include <string>
#include <vector>

// Items of the New menu by position; New Mono and Stereo Document's numbers are their channel counts.
enum : int16_t
{
    kNewMenuMonoDocument = 1,
    kNewMenuStereoDocument = 2,
    kNewMenuDocumentFromSelection = 3,
    kNewMenuPlaylistDocument = 4,
    kNewMenuDocumentFromPlaylist = 5,
};

// Items of the Options menu by position (3, 12, 16, 19, 21 and 23 are separators).
enum : int16_t
{
    kOptionsMenuUnits = 1,        // the Units submenu
    kOptionsMenuSampleValues = 2, // the Sample Values submenu
    kOptionsMenuUseLoopInPlayback = 4,
    kOptionsMenuScrollDuringPlay = 5,
    kOptionsMenuMoveWaveformDuringPlay = 6,
    kOptionsMenuComputeFileMaxDB = 7,
    kOptionsMenuShowEdits = 8,
    kOptionsMenuShowMarkerTimes = 9,
    kOptionsMenuShowOverview = 10,
    kOptionsMenuShowCursorInfo = 11,
    kOptionsMenuAutoImportDualMono = 13,
    kOptionsMenuAutomaticLatencyCompensation = 14,
    kOptionsMenuAudioInfo = 15,
    kOptionsMenuScrub = 17, // the Scrub submenu
    kOptionsMenuAutoSnap = 18,
    kOptionsMenuComputerKeyboardPlaysMIDI = 20,
    kOptionsMenuMovie = 22, // the Movie submenu
    kOptionsMenuOpenDialogAfterLaunch = 24,
};

// 0 after a completed Quit, 1 otherwise.
int16_t DoFileMenu(int16_t item);
int16_t DoNewMenu(int16_t item);
int16_t DoActionMenu(int16_t item);
int16_t DoAudioMenu(int16_t item);
int16_t DoOptionMenu(int16_t item);
int16_t DoLocationMenu(int16_t item);
// Opens the item's page, or says why no browser could be started; the item number for items without
// one.
int16_t DoLinksMenu(int16_t item);
// Asks the user's browser to open the URL: noErr, fnfErr when xdg-open is not installed, paramErr for
// a text that is not a URL, ioErr when xdg-open could not be started.
int32_t LaunchURL(const char* url);
// The user's guide (Apple menu item 2 and the Help key): the script that opens the installed guide.
void RUR_OpenUserGuide();

// position - prerollTime / 1000 x rate, truncated, never below 0; and position + postrollTime.
int32_t RUR_Preroll(double rate, int32_t position);
int32_t RUR_Postroll(double rate, int32_t position);
// Step the selection to the next or previous span between the document's boundaries: its markers, its
// start and its end. With Shift held the start stays (stepping on) or the end stays (stepping back).
void RUR_TabNextSelection(RURWin* w);
void RUR_TabPreviousSelection(RURWin* w);
// The next name of a numbered series: the number from the first digit on, plus one ("Region 7 take"
// gives "Region 8"); a name without digits stays.
std::string RUR_NextNumberedName(const std::string& name);
// The new view of Zoom Out and Zoom In for a view, selection start and document length; false when
// the view stays.
bool RUR_ZoomOutView(int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t length, int32_t* newStart,
                     int32_t* newEnd);
bool RUR_ZoomInView(int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t* newStart, int32_t* newEnd);
