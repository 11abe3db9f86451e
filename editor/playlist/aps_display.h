#pragma once
// Everything a playlist change asks of the playlist window: redrawing, rebuilding the event list,
// bringing its controls in line, and the menus. The window lives in a higher layer, which installs its
// routines as the program starts (PlaylistUpcalls::Windows); without them, or while a record has no
// window, these only record that a refresh is wanted. The menus are refreshed in any case.
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/playlist_upcalls.h"

// A refresh request for the next idle pass: nonzero while one waits.
extern int16_t gPLWDWantsRefresh;

void APS_DrawPlaylist(PlaylistRecord* playlist, int16_t flag);
// Redraws the waveform pane's doors when the pane is shown.
void APS_RedrawDoors(PlaylistRecord* playlist);
void APS_RebuildPlaylistDB(PlaylistRecord* playlist);
void APS_SyncBrowserToWDSelectionStats(PlaylistRecord* playlist);
void APS_UpdatePlaylistControls(PlaylistRecord* playlist);
void APS_ResizePlaylist(PlaylistRecord* playlist, const Rect* rect);
void APS_UpdateWDSlider(SDControl* control, double viewStart);
// Marks the window modified (its close box shows unsaved changes).
void APS_SetWindowModified(PlaylistRecord* playlist, Boolean modified);
// Refreshes the menus after a change.
void APS_MaintainMenus();
// Keeps the CD lead-in before the first event (an audio CD's playlist) and shows the program duration
// in the window's read-out.
void APS_UpdateProgramDuration(PlaylistRecord* playlist);
// The duration text "Program Duration: %s" and whether it is shown in red.
void APS_ProgramDurationText(const PlaylistRecord* playlist, char* text, size_t size, Boolean* red);

// The playlist window's routines installed now (PlaylistUpcalls::Windows; all null when none are).
APSWindowRoutines APS_WindowRoutines();
// Makes (disposes of) the window of a record through the installed routines: true when a window was
// made or none is installed.
Boolean APS_CreatePlaylistWindow(PlaylistRecord* playlist);
void APS_DisposePlaylistWindow(PlaylistRecord* playlist);
// Disposes of the record's window through the installed routines, then releases the record and all it
// owns (APS_ReleasePlaylistRecord); clears currPL when it was current. No question is asked.
void APS_DisposePlaylistRecord(PlaylistRecord* playlist);
