#pragma once
// Saving a document: the save choices the save dialog sets, the checks around saving (disk space,
// replacing an existing file) and RUR_SaveFile, which writes the document through its edit list
// into a temporary file beside the target and only then puts it in the target's place.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_save_state.h"
#include "editor/formats/rur_save_temporary.h"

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
// Saves the document as a System 7 sound file in target's place (the save's temporary file and
// replacement). 1 when written.
Boolean RUR_SaveSystemSevenSound(RURWin* document, int16_t one, int16_t formatOverride, CFStringRef name,
                                 FSSpec target, CFStringRef finalName, Boolean replace);

// For writers that keep the document on its own audio after a real save (movies): the document is
// the saved file from now on, as one reopened from it is: its file specification, title and display
// name name the file, it no longer needs Save As, and the hook above shows it so.
void RUR_DocumentIsSavedFile(RURWin* document, const FSSpec& saved);
// True while the save under way leaves the document on its own file (Save A Copy As, batch output):
// such a writer then changes nothing of the document.
Boolean RUR_SaveKeepsDocument();

// Reads a small file whole (its data fork) into bytes, for the readers of small files of their own
// (presets): a file larger than limit is refused as ioErr. A failure is reported with openContext
// (opening) or readContext (any later step) and its code returned; bytes is then empty.
OSErr RUR_ReadFileWhole(const FSSpec& source, size_t limit, std::vector<uint8_t>* bytes,
                        const char* openContext, const char* readContext);

// Installs the header and sample readers of the formats built in.
void RUR_InstallFileFormats();

// The message for a failed block loop (RUR_LastWriteFailure): the format error to show and, for a
// write that failed for a reason other than a full disk, the system's text of that reason in
// `detail`. A full disk or a file past its size limit keeps the free-space message; a document whose
// own file was cut short says so.
struct RURWriteFailure;
int16_t RUR_SaveFailureMessage(const RURWriteFailure& failure, std::string* detail);
