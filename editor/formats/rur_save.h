#pragma once
// Saving a document: the save choices the save dialog sets, the checks around saving (disk space,
// replacing an existing file) and RUR_SaveFile, which writes the document through its edit list
// into a temporary file beside the target and only then puts it in the target's place.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_save_state.h"

#include <string>
#include <vector>

void RUR_SetSaveDialog(RURSaveDialogProc dialog);
Boolean RUR_AskForFileToSave(CFStringRef name, StandardFileReply* reply);

// Whether the target's volume has room for the document being saved (gWin) at the chosen depth;
// false after telling the user. The window argument is not used.
Boolean RUR_EnoughDiskSpace(RURWin* window, const FSSpec* target);
// True when the caller may write: the file does not exist, or the user chose to overwrite it
// (overwrite is then true). A file that exists counts as existing whether or not it can be read.
Boolean RUR_FileExistsReplace(const FSSpec* target, Boolean* overwrite);
// Whether a document other than except, or the clipboard, reads audio from the file named by spec.
Boolean RUR_FileInUse(const FSSpec* spec, const RURWin* except);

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

// Mode 0 Save (target: the document's file), 1 export (format: the override, or the source's), 2
// Save As (the save dialog chooses). 1 when the file was written, 0 when refused, cancelled or
// failed (the user has been told why, except for a cancelled dialog). The existing target is
// replaced in one step only after the new file is complete; until then it is untouched. Nothing is
// written while a file the document reads its audio from has been changed in place by another program
// since it was opened (the document's unedited audio is no longer there to read); a target that
// another program has put in the place of the file the editor opened (a rename over it) is replaced
// by Save only when the user answers Replace to the question asked.
Boolean RUR_SaveFile(RURWin* document, int16_t mode, int16_t formatOverride, CFStringRef name, FSSpec target,
                     Boolean saveACopy);

// For writers that keep the document on its own audio after a real save (movies): the document is
// the saved file from now on, as one reopened from it is: its file specification, title and display
// name name the file, it no longer needs Save As, and the hook above shows it so.
void RUR_DocumentIsSavedFile(RURWin* document, const FSSpec& saved);
// True while the save under way leaves the document on its own file (Save A Copy As, batch output):
// such a writer then changes nothing of the document.
Boolean RUR_SaveKeepsDocument();

// The steps of a safe save, for writers that write a whole file of their own (MP3): a fresh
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
// Reads a small file whole (its data fork) into bytes, for the readers of small files of their own
// (presets): a file larger than limit is refused as ioErr. A failure is reported with openContext
// (opening) or readContext (any later step) and its code returned; bytes is then empty.
OSErr RUR_ReadFileWhole(const FSSpec& source, size_t limit, std::vector<uint8_t>* bytes,
                        const char* openContext, const char* readContext);

// Installs the header and sample readers of the formats built in.
void RUR_InstallFileFormats();

// Asks in a sheet on the document's window whether to save its changes ("Save", "Cancel",
// "Don't Save"): 1 after saving, 2 for Cancel (also, without asking, while audio plays), 3 for Don't
// Save. A failed or cancelled save asks again. Reads the Option key into kbdOPT.
int16_t RUR_PromptSaveChanges(int16_t index);

// The message for a failed block loop (RUR_LastWriteFailure): the format error to show and, for a
// write that failed for a reason other than a full disk, the system's text of that reason in
// `detail`. A full disk or a file past its size limit keeps the free-space message; a document whose
// own file was cut short says so.
struct RURWriteFailure;
int16_t RUR_SaveFailureMessage(const RURWriteFailure& failure, std::string* detail);
