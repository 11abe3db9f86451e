#pragma once
// Playlist undo and redo on whole states: after every change the operation records a snapshot (a deep
// copy of the playlist, its events and its timeline) named after the change. Undo copies the previous
// snapshot back into the live playlist, redo the next one. The history is bounded: recording while
// redo steps exist frees them, and the oldest snapshots beyond kAPSUndoLimit are freed. The snapshots
// of a playlist are freed when it closes.
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"

// A snapshot: a PlaylistRecord in its own handle. Its header holds the time stamp, position, length
// and name; undoCurrent links to the newer snapshot and undoOlder to the older one.
typedef PlaylistRecord PlaylistUndoRecord;

// Snapshots kept per playlist, the current one included.
constexpr int kAPSUndoLimit = 200;

// The snapshot a handle holds.
PlaylistUndoRecord* APS_UndoRecord(Handle snapshot);
// Records the live state as the newest snapshot and marks the playlist modified.
void APS_PlaylistMakeUndoable(PlaylistRecord* playlist, const char* undoName, double position, double length);
// Copies a playlist into the destination deep (events, envelopes, CD-Text blocks, a new timeline with
// its doors); window, file, modified flag, nudge units, show flags and disc CD-Text are not copied.
// The destination's previous events and timeline are not released.
void APS_CopyAPSData(const PlaylistRecord* source, PlaylistRecord* destination);
// Restore the previous (next) snapshot; with rebuild set the window is brought in line at once.
void APS_Undo(PlaylistRecord* playlist, Boolean rebuild);
void APS_Redo(PlaylistRecord* playlist, Boolean rebuild);
void APS_RebuildAfterUndoRedo(PlaylistRecord* playlist);
// The names the Edit menu shows: "Undo %s"/"Redo %s" and whether each is enabled.
void APS_UndoMenuTexts(const PlaylistRecord* playlist, char* undoText, char* redoText, size_t size,
                       Boolean* undoEnabled, Boolean* redoEnabled);
// The number of snapshots reachable from the current one towards the oldest (current included).
int APS_UndoDepth(const PlaylistRecord* playlist);
