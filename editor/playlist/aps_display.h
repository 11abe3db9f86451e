#pragma once
// Everything a playlist change asks of the playlist window: redrawing, rebuilding the event list,
// bringing its controls in line, and the menus. The window is not part of this build, so these act
// only when the record has a window (invalidating it for the next update) and otherwise just record
// that a refresh is wanted; the menus are refreshed in any case.
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"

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
