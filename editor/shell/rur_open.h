#pragma once
// The one entry through which a file reaches the editor (OpenAudio): batch scripts, refused preset
// files, playlists and CD tracks, dual-mono pairs and audio documents, by the file's type.

#include "editor/common/rur_types.h"
#include "platform/toolbox/MacWindows.h"

#include <string>

// Opens the reply's file; true when a document was opened (or a batch script read). A file that is
// already open brings its window to the front and gives false. An audio document opens into a new
// window (or into `window` when one is given), current on success; `batch` opens it hidden, without
// computing its overview. `addToRecent` adds the file to the recent-files list.
Boolean OpenAudio(StandardFileReply reply, Boolean addToRecent, WindowRef window, Boolean batch);
// A batch script opened while the program launches: it runs (DoBatchProcessor) once the launch is
// done, from the main loop, when its dialogs can show.
extern uint8_t gBatchPending;

// An audio CD track file: a name longer than four characters ending in ".cdda" and no Finder type.
Boolean IsCDDA(const StandardFileReply& reply);
// The left half of a dual-mono pair: a header of at most one channel and a name ending ".L" or ".l"
// (also before a four-character extension such as ".aif").
Boolean RUR_FilenameIsDualMono(const FSSpec& spec);

// Whether a right-channel (rightChannel true) or left-channel name: it ends in ".R" / ".r" (".L" / ".l"),
// or in that and a four-character extension such as ".aif"; `base` gets the name without the mark.
bool RUR_ChannelName(const std::string& name, bool rightChannel, std::string* base);
