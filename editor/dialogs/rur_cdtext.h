#pragma once
// The CD-Text dialog: the texts of the disc (track number 0) or of one track, the disc's catalogue
// number (MCN) or the track's ISRC, the disc's genre and its pair of radio buttons. Texts are shown
// and stored as ISO Latin-1, the character set a burn writes; a typed character outside it is stored
// as '?'. A code that cannot be stored is refused with a note alert and the dialog stays open. The
// dialog installs itself as the playlist's block editor (aps_cdtext.h) as the program starts.
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"

#include <cstdint>

// Edits the block; true when OK was clicked and the block was updated, false when cancelled or when
// the dialog's resources are missing (the block unchanged).
bool RUR_CDTextDialog(CDTextBlock* block, int32_t trackNumber);
