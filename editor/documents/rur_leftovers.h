#pragma once
// The temporary files a run leaves behind when it ends without cleaning up (killed, or crashed):
// the scratch files of workspaces and the clipboard, and a save's temporary file beside its document.
// Each carries the process ID of the run that made it (scratch files in their name, save temporaries
// in a journal kept in the cache folder), so the next start removes exactly the ones whose run has
// ended and never those of a run still going.
// Thread: main thread only.

#include "editor/common/rur_types.h"

#include <string>
#include <sys/types.h>

// The user's cache folder for Zeph ($XDG_CACHE_HOME/Zeph, or ~/.cache/Zeph), made when missing: its
// volume and directory ID, and its path. False when it cannot be had.
bool RUR_CacheFolder(int16_t* vRefNum, int32_t* dirID, std::string* path = nullptr);

// Makes a scratch file readable and writable by the user alone (0600), or a folder of them usable by the
// user alone (0700): they hold copies of the user's audio. False when the mode cannot be set.
bool RUR_KeepPrivate(const FSSpec& spec, bool folder = false);

// A scratch file's name: "RUR.temp<pid>.<serial>", at most 31 characters; and the process ID of such
// a name (0 for any other name, such as the older "RUR.temp<serial>").
std::string RUR_ScratchFileName(uint32_t serial);
pid_t RUR_ScratchFileOwner(const std::string& name);

// Whether a process with that ID still runs (a process of another user counts as running).
bool RUR_ProcessRuns(pid_t pid);

// Notes a save's temporary file before it is created, and forgets it once the save has given it its
// final name, deleted it, or told the user that it holds the only copy of the new audio.
void RUR_NoteSaveTemporary(const FSSpec& temp);
void RUR_ForgetSaveTemporary(const FSSpec& temp);
// Notes the disc image recorder's temporary image (".<name>.bin.XXXXXX" beside its output) as a burn
// makes it, so that a burn killed before it ends leaves nothing at the next start.
void RUR_NoteBurnTemporary(const std::string& path);
// Forgets this run's note of a burn's temporary image once the image is no longer there (the burn gave
// it its final name or removed it); one still there stays noted for the next start.
void RUR_ForgetBurnTemporary(const std::string& path);
// Whether a file name is one of the image recorder's temporary files: "." then a name ending in ".bin",
// ".toc" or ".cue", then "." and six characters.
bool RUR_IsBurnTemporaryName(const std::string& leaf);
// The journal's path ("<cache folder>/Save temporaries"), empty without a cache folder.
std::string RUR_SaveJournalPath();

// At start-up: deletes the save temporaries (and their sidecars) of runs that have ended, and the
// scratch files of such runs in every scratch folder in use and in the cache folder. The number of
// files deleted.
int RUR_RemoveStaleTemporaries();
