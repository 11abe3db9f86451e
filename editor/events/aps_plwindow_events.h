#pragma once
// The playlist window's events (aps_plwindow_events, _drop, _toolbar, _cells): its Carbon handler and
// the classic events the main loop hands it, drops of regions and audio files, its toolbars' commands
// and the editors its event list's cells open. The window itself (making it, its layout, its drawing)
// is in editor/windows/aps_plwindow.h. Thread: main thread only.

#include "editor/common/rur_newtoolbar.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/windows/HIContentsList.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Drag.h"
#include "platform/toolbox/Events.h"

#include <cstdint>

// The classic events the main loop sees before its own dispatch: 1 when consumed. A key or a click
// first brings the front flag (gPlaylistIsFront) in line with the windows: the playlist is in front
// exactly while APS_PlaylistWindowInFront says so.
int16_t APS_PLHandleEvents(PlaylistRecord* playlist, EventRecord* event);
// Whether the playlist's window is the front document window: shown, with no document window (nor any
// other window of the document class) in front of it; floating windows, dialogs and drawers do not
// count. Keys typed then belong to the playlist, never to a document behind it.
Boolean APS_PlaylistWindowInFront();
// The window's Carbon handler.
OSStatus RUR_PLWindowEventHandler(EventHandlerCallRef callRef, EventRef event, void* playlist);
// The jog area: true when the click was in it.
Boolean APS_HandleTimeScroll(PlaylistRecord* playlist, Point localPoint);
// Reserved hook the window consults before the jog area: takes no click.
Boolean APS_PlaylistHandleClick(PlaylistRecord* playlist, Point localPoint);

// The toolbars' callback, also the playlist's command entry for keys. The Bounce button's bounce (asking
// for the bounce's options and bouncing the selected events into a new document, or refusing with its
// message) is the shell's (EventsUpcalls::Shell), as it needs the options dialog; without it the button
// beeps.
void myPlaylistTBCB(OSType code, long playlist, KTBToolbar* toolbar, int16_t state);

// Applies a typed cell: the list's edit path. noErr, or errDataBrowserPropertyNotSupported.
OSStatus APS_EditEventCell(PlaylistRecord* playlist, int16_t index, OSType column, const char* text);
// The double-click editors of the list's cells: the gain, gap, crossfade time and track start offset
// dialogs and the crossfade envelope editors apply their value to every selected event; a name shows
// the event's source region in its document; the check box columns turn their flag over (the CD-Text
// flag, when turned on, first opens the event's CD-Text dialog); the ISRC cell opens that dialog.
void APS_HandleDatabrowserDoubleClick(PlaylistRecord* playlist, ControlRef list, DataBrowserItemID item,
                                      OSType column);
// The track start offset last entered in its dialog, in seconds.
extern double gDefaultTSOffset;

// Drops. MyDragReceiveHandler receives every item of a drop on the window; MyReceiver one reference:
// below 2000 a row of the list to move before gDestinationPart, else a Contents list ID to add.
OSErr MyDragReceiveHandler(WindowRef window, void* refCon, DragRef drag);
// Audio files dropped on the window are opened as documents (or brought forward) by the shell
// (EventsUpcalls::Shell, installed as the program starts); without it files are ignored.
int16_t MyReceiver(uint32_t reference);

namespace plwindow
{

// Whether a document's regions may join the playlist (its channels, bits and rate match the first
// event's); refuses with the message otherwise.
bool SameFormat(const PlaylistRecord* p, RURWin* doc);

// Queues the playlist from the frame to its end.
void PlayFrom(PlaylistRecord* p, double startFrame);
// Refills the "Add" menu when the documents or their regions changed since it was made.
void RefreshAddMenu();
// Makes the transport, edit, nudge and audition toolbars.
void MakeToolbars(PlaylistRecord* p);

} // namespace plwindow
