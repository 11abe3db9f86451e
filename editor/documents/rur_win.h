#pragma once
// The records of the table of open documents (rur_open_docs.h). The windows themselves are made by the
// windows layer (editor/windows/rur_win_open.h); these routines make and release the records.

#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_types.h"

#include <memory>

// The editor's colour table: 22 entries, 0 to 14 set by RUR_WinInit, 15 to 21 black until the
// preferences or the colour dialog replace them. Every document keeps five indexes into it.
constexpr int kWaveColorCount = 22;
extern RGBColor waveColor[kWaveColorCount];

// Allocates the table (once, at start-up), sets the colour table's defaults and empties the clipboard.
void RUR_WinInit();
// Frees the table and the global buffers at quit, after every document is closed.
void RUR_QuitDisposeMemory();
// Fills the next record as a new document opens it (empty edit list, document buffer, the opening
// values of tool, zoom, tempo, metre, selection and its history, level read-out and marker counter)
// and makes it current; its index, or -1 when the table is
// full or memory is short.
int16_t RUR_WinNewRecord(Boolean noDisplay);
// The index of the first open document whose window (drawer) is the given window, or -1.
int16_t FindMyWindow(WindowRef window);
int16_t FindMyWindowDrawer(WindowRef drawer);
// The index of the first open document whose window title equals name byte for byte, or -1.
int16_t FindNamedWindow(const char* name);
// The index of the first open document of the file, or -1.
int16_t RUR_DocumentOfFile(const FSSpec& file);

// Releases what the record owns (closing its files; its window, tool bars and images when it still
// has them), moves the later records down and clears the
// last one.
void RUR_WinKillRecord(int16_t index);

// A record outside the table, for reading a file's header (its markers, loops, regions and keys)
// without opening a document: no window, no display, no history. Freeing it frees the tables it
// still holds (not the files it read: those are closed with their own records).
struct RURHeaderRecordFree
{
    void operator()(RURWin* record) const;
};
using RURHeaderRecord = std::unique_ptr<RURWin, RURHeaderRecordFree>;
// A cleared record with an empty edit list, or null when memory is short.
RURHeaderRecord RUR_NewHeaderRecord();
// The extent first shown of a document: its length, or OpenDocumentMaxSeconds of it when longer.
int32_t RUR_ComputeOpenMax(const RURWin* window);

// The size the format placard shows, in KB: channels x length x whole bytes per sample x the
// compression ratio / 1024, counted in 64 bits so documents past 2 GiB read right.
int64_t RUR_PlacardKilobytes(const RURWin* win);
// "[%ldk] " below 1024 KB, else "[%5.2fMB] ".
void RUR_PlacardSizeText(int64_t kilobytes, char* out, size_t size);

// True when the first eight characters of the record's title are "Untitled".
Boolean RUR_WindowNameIsUntitled(const RURWin* win);
