#pragma once
// The one entry through which a file reaches the editor (OpenAudio): batch scripts, refused preset
// files, playlists and CD tracks, dual-mono pairs and audio documents, by the file's type.

#include "editor/rur_types.h"

#include <string>

// Set when opening ran out of memory (or out of document slots): a drop stops there.
extern uint8_t gOutOfMemoryError;

// Opens the reply's file; true when a document was opened (or a batch script read). A file that is
// already open makes its document current and gives false. Audio documents open as records of the
// document table, current on success; their windows come with the document windows. `window` must be
// null in this build (no window exists to open into).
Boolean OpenAudio(StandardFileReply reply, Boolean addToRecent, void* window, Boolean batch);

// The file's long name in UTF-8, or its short name when the long one cannot be had.
std::string RUR_LongNameUTF8(const FSSpec& spec);
// Whether a right-channel (rightChannel true) or left-channel name: it ends in ".R" / ".r" (".L" / ".l"),
// or in that and a four-character extension such as ".aif"; `base` gets the name without the mark.
bool RUR_ChannelName(const std::string& name, bool rightChannel, std::string* base);
