#pragma once
// Workspaces: temporary audio files on a scratch disk that an operation, the clipboard or an import
// writes and that are then spliced into a document's edit list. Each is a record of availRUR marked
// temporary, so closing the record deletes the file.

#include "editor/common/rur_types.h"

// What a failed write to a workspace says.
extern const char kDiskError[];

// A new workspace record with an open, invisible temporary file of bytes reserved (-1: unknown);
// its slot index, or -1.
int16_t RUR_CreateTempFile(int64_t bytes);
// mode 0 empty, 1 a copy of the document's frames [start, end), 2 silence. start and end of -1 and
// -2 stand for the selection's start and end. Slot index, -1 on failure, -2 when cancelled.
int16_t APM_MakeWorkspace(RURWin* window, int16_t mode, int32_t start, int32_t end, int16_t bits);
// A copy of source converted to channels (1 or 2), panned -100 (left) to 100 (right), 0 centred.
int16_t APM_CopyWorkspace(RURFile* source, int16_t channels, int16_t pan);
// Puts the workspace's audio into the document at start: mode 1 lays it over what is there, mode 0
// replaces the selection [start, end) with it. The sources name slots whose audio stands for the
// unprocessed audio at the blend edges, -1 for the document itself. 0, or -1 after a message.
int16_t APM_AcceptWorkspace(RURWin* window, RURFile* workspace, Boolean noBlend, int16_t mode,
                            int16_t leftSource, int16_t rightSource, int32_t start, int32_t end);
int16_t APM_DeleteWorkspace(RURFile* workspace);
// Gives the workspace its overview header and, unless the window is hidden, its cleared entries for
// the window's channels; what it has already is kept. false when memory runs short.
Boolean APM_MakeWorkspaceOverview(RURWin* window, RURFile* workspace);
// A temporary file like a workspace's, outside the record table, in the root folder of a scratch
// disk, opened for shared reading and writing.
Boolean RUR_CreateFile(int64_t bytes, FSSpec* spec, int16_t* refNum);
// Silence: replaces the window's selection with digital silence.
void RUR_SilenceSelection(RURWin* window);
// Zeroes frames frames (twice as many samples when stereo): 16-bit words up to 16 bits, else 32-bit.
void SilenceSelectionWork(int32_t frames, Boolean stereo, Ptr buffer, int32_t position, int32_t length,
                          int16_t bits);
