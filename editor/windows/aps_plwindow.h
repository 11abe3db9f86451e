#pragma once
// The playlist window: the one open playlist (currPL) shown with its toolbars, the control strip
// (audition pre- and post-roll, nudge amount and units, the three options), the waveform pane (the
// sliding-doors control with one door per event, its ruler and scroll bar) and the event list (one row
// per event). The window is made and disposed of through the routines this file installs in the
// playlist layer (aps_display.h) as the program starts, so APS_NewPlaylist makes it and closing the
// playlist disposes of it. Its clicks, keys, drops and toolbar commands are handled in
// editor/events/aps_plwindow_events.h, which the window reaches through rur_window_events.h.
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"
#include "editor/windows/HIContentsList.h"
#include "platform/toolbox/Drag.h"
#include "platform/toolbox/Events.h"

#include <cstdint>

// Window globals.
extern int16_t gPlaylistWindowWidth;    // minimum window width: the width at creation
extern int16_t gPlaylistCenter;         // half the port width: centre of the clock and the jog area
extern int16_t gDataBrowserLocation[2]; // top and left of the event list in the window
extern uint8_t gPLETTyping;             // a key reached one of the three edit fields since the last key-up
extern uint8_t gNudgePUClicked;         // the units pop-up was pressed; applied after the release
extern uint8_t gPLBackgroundUpdate;     // set while a disclosure change resizes the window
extern uint8_t gRightMouseDown;         // button 2 began the current click
extern uint8_t gSyncingBrowser;         // the code itself changes the list's selection
extern OSType gLastDataBrowserColumnFiddle; // the list column last found under the mouse
extern int16_t gDestinationPart;            // event before which dropped items go; -1 for the end

// Layout. The list rectangle (empty when the list is hidden) and the pane rectangle (empty when the
// pane is hidden) for a port of width W and height H.
void APS_ComputeDatabrowserRect(const PlaylistRecord* playlist, Rect* rect);
void APS_ComputeWavedisplayRect(WindowRef window, Boolean showWaveform, Boolean showList, Rect* paneRect,
                                const Rect* windowBounds);
// Lays the controls out for the port rectangle.
void APS_LayoutPlaylist(PlaylistRecord* playlist, const Rect* rect);

// Applies the units pop-up once the button is up (called from every idle pass).
void APS_NudgePUListener(PlaylistRecord* playlist);
// Serves a waiting refresh request (gPLWDWantsRefresh) on the idle pass.
void APS_ServeRefreshRequest(PlaylistRecord* playlist);


// The event list.
void APS_ConfigureDatabrowser(PlaylistRecord* playlist);
void APS_SyncDBSelectionStates(PlaylistRecord* playlist);
void APS_SyncWDToBrowserSelectionStats(PlaylistRecord* playlist);
// The text a cell of the list shows (C string); false for a column without text.
Boolean APS_EventCellText(const PlaylistRecord* playlist, int16_t index, OSType column, char* text,
                          size_t size);
OSStatus PLDB_itemDataCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                               void* itemData, Boolean setValue);
void PLDB_itemNotificationCallback(ControlRef list, DataBrowserItemID item,
                                   DataBrowserItemNotification message);
Boolean PLDB_addDragItemCallback(ControlRef list, DragRef drag, DataBrowserItemID item, DragItemRef* itemRef);

// Draws a crossfade cell of the event list (I-XF, O-XF): the row's selection colour when the row is
// selected, then the event's fade-in or fade-out envelope in the centred square of the cell.
void MyCustomDrawCallback(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property,
                          DataBrowserItemState itemState, const Rect* rect, int16_t gdDepth,
                          Boolean colorDevice);

// The waveform pane's mouse-down: selects doors, tracks a drag of a door's body, edges or markers
// through SD_PerformNudge, and reports the ruler. True when the click belonged to the control.
Boolean SD_HandleClick(SDControl* control, const EventRecord* event, Boolean oneStep);
// Zooms the pane's view by the factor about its centre.
void SD_Zoom(SDControl* control, double factor);
// Scrolls the view so that it starts at the frame.
void SD_ScrollTo(SDControl* control, double frame);
// Centres the view on a frame (force: even when the frame is visible).
void SD_CenterInView(SDControl* control, double frame, Boolean force);
// Draws the pane: the doors, their waveforms, fades and markers, the ruler and the play bar.
void SD_DrawDoors(SDControl* control, int16_t dragPart);
// The play bar at a timeline frame, when the frame lies in the view (edges included): at x = (frame -
// viewStart) x pixels per frame + bounds.left, a bar 2 pixels wide from bounds.top down to bounds.bottom
// - 14 and a triangle in the ruler, its apex at (x + 1, bounds.bottom - 12), its base from x - 4 to x + 6
// at bounds.bottom - 2; both green at alpha 0.7. The pane draws it over its doors, before its ruler.
void APS_DrawWDPlaybar(SDControl* control, double frame);
// Makes (show) the pane's zoom, view and slip toolbars that do not exist yet and shows the channel
// buttons and the "View:" and "Zoom:" labels; or disposes of the zoom and view toolbars and hides those
// controls (the slip toolbar stays).
void APS_SetupWDToolbars(PlaylistRecord* playlist, Boolean show);

// The waveform outlines drawn in the pane: how many exist (each is freed when its document leaves the
// pane or the window closes).
int32_t APS_LivePaneOutlines();
