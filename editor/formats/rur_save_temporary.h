#pragma once
// The safe save's steps around a file: a fresh temporary file beside the target, written whole and
// then put in the target's place in one step, so that the target stays as it was until the new file is
// complete; and what the user is told when a folder takes no file or the finished file cannot take the
// target's place. The document save (rur_save.h) writes through them, and so do the writers of whole
// files of their own (MP3) and of small files (playlists, reports, envelopes, presets).
// Thread: main thread only.

#include "editor/common/rur_types.h"

#include <cstddef>
#include <string>

// Tells the user that the file named name cannot be written in the folder chosen, and why: the
// system's words for posixError (as "Not a directory" or "Permission denied"), or for error where the
// system gave no number; then what has not been done, in the words of what was being saved
// (notDone, as kNotSavedDocument), and to choose another folder.
void RUR_ReportCannotWriteThere(const std::string& name, int posixError, OSErr error, const char* notDone);
// One message, naming the target, for a save whose finished file could not take the target's place:
// why (the system's own error number when there is one, else the Mac code's meaning), that the target
// is unchanged and which file beside it holds the new audio.
void RUR_ReportKeptTemporary(const FSSpec& target, const FSSpec& temp, OSErr error, int posixError);
// What has not been done when a save's folder takes no file, by what was being saved.
constexpr const char* kNotSavedDocument = "The document has not been saved";
constexpr const char* kNotSavedPlaylist = "The playlist has not been saved";
constexpr const char* kNotSavedPlaylistBackup = "The backup copy of the playlist has not been made";
constexpr const char* kNotSavedReport = "The playlist report has not been saved";
constexpr const char* kNotSavedEnvelope = "The envelope has not been saved";
constexpr const char* kNotSavedPreset = "The preset has not been saved";
constexpr const char* kNotSavedRecording = "The recording has not been saved";
constexpr const char* kNotSavedBounce = "The bounced audio has not been saved";
constexpr const char* kNotSavedTrack = "The CD track has not been imported";
constexpr const char* kNotSavedFolder = "No folder has been made";

// Whether the target exists and is locked (read-only): such a file is never replaced, not even by
// a process whose permissions would let it.
bool RUR_TargetLocked(const FSSpec& target);
// Whether the target's name is a folder's: no file is saved under it, and the user is told so by
// name before anything is written.
bool RUR_RefuseFolderTarget(const FSSpec& target);

// The steps of a safe save, for the document save and the writers of a whole file of their own (MP3): a fresh
// temporary file beside the target with the given Finder creator and type, no more open to others
// than the target (false after telling the user); the complete temporary file put in the target's
// place in one step (an exchange with an existing target, a rename onto a free name); and the removal
// of a temporary file that will not be used.
bool RUR_CreateSaveTemporary(const FSSpec& target, OSType creator, OSType type, FSSpec* temp);
OSErr RUR_ReplaceWithTemporary(const FSSpec& temp, const FSSpec& target);
void RUR_DiscardSaveTemporary(const FSSpec& temp);
// Puts bytes in a file's place for the writers of small files of their own (playlists, their text
// reports, envelopes): a temporary file in the target's folder is written, flushed and then exchanged
// with (or renamed to) the target, which keeps its creator when it had one and takes the given type.
// The old file stays whole until the new one is; nothing is shown, the result says what failed.
OSErr RUR_WriteFileReplacing(const FSSpec& target, const void* bytes, size_t size, OSType type,
                             OSType creator);
