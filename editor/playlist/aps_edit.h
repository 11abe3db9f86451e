#pragma once
// The playlist's operations (aps_edit.cpp): adding, moving, duplicating and deleting events,
// crossfades, keeping the events in step with the doors, the units, stopping what plays before a
// playlist closes, and the hooks through which the operations ask the layers above. Creating and
// closing a playlist, which may save it, are the file's (aps_file.h).
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"

// Appends a copy of the event template. keepBounds places the door exactly on the event's source
// range. 1 when added, 0 when refused (messages through ErrMess where the refusal has one).
int16_t APS_AddEventToPlaylist(PlaylistRecord* playlist, PlaylistEvent event, int16_t reserved,
                               Boolean keepBounds);
// Appends region `regionIndex` (table position) of document `windowIndex`; the add's result.
int16_t APS_AddRegionToPlaylist(PlaylistRecord* playlist, int16_t windowIndex, int16_t regionIndex);
// Sets an event's name field from a name (UTF-8): cut to the field's 31 bytes, and where the cut would
// split a character, before that character, so the name stays UTF-8 the list and the pane can show.
// Bytes that are not UTF-8 (a name read from an older file) are cut at 31 bytes as they are.
void APS_SetEventName(char (&name)[32], const char* text);
// Copies the event fields; the pointers are shared, not duplicated.
void APS_CopyPlaylistEvent(PlaylistEvent* destination, const PlaylistEvent* source);
// Moves event `from` to just before event `to` (to == eventCount moves it to the end) with its door.
void APS_MovePlaylistEvent(PlaylistRecord* playlist, int16_t from, int16_t to);
void APS_DuplicatePlaylistEvents(PlaylistRecord* playlist);
void APS_DeletePlaylistEvent(PlaylistRecord* playlist, int16_t index);
// Applies crossfade preset 1..5 to the selected events.
void APS_AssignXFade(PlaylistRecord* playlist, int16_t shape);
void APS_ValidatePlaylist(PlaylistRecord* playlist, Boolean ignored);
void APS_SyncPlaylistEventsSource(PlaylistRecord* playlist);
// Rewrites every event's times and crossfade lengths from the doors.
void APS_SyncPlaylistToSD(PlaylistRecord* playlist, SDControl* control);
void APS_ChangeUnits(PlaylistRecord* playlist, int16_t units);
// Before a playlist closes: while anything is queued, the playlist's audition loop is cleared and the
// first queue entry stopped and removed (playback's upcall, playlist_upcalls.h), until the queue is empty or an
// entry will not go. True when nothing is queued any more.
bool APS_StopQueuedPlayback(PlaylistRecord* playlist);

// What the operations ask of the layers above, each installed by its owner as the program starts.
// Closing a playlist stops and removes the first queue entry through playback's upcall
// (playlist_upcalls.h); nothing happens while it is not installed.
// Crossfade presets load the named envelope preset through the processing's upcall (0 when loaded);
// while it is not installed no preset loads. No event is added while the windows' upcall says text is
// being edited in a document drawer's list; while it is not installed, events are added.
