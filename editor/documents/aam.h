#pragma once
// Edit lists: a document's order of samples as edits over open audio files, and the lookup that
// turns a document frame into sample data (the innermost routine of playback, drawing, processing
// and saving).

#include "editor/common/rur_types.h"

#include <atomic>

// Set when a loop read found the loop gone (its markers removed) or too short during playback; the
// idle pump stops the playing entry and clears them. Thread: any.
extern std::atomic<uint8_t> loop_undo_error;
extern std::atomic<uint8_t> loop_error;

AAMEditList* AAM_New();
void AAM_Kill(AAMEditList* list, Boolean close);
// Index 0 appends; any other index inserts before the edit at that index. 1 when added, 0 when the
// list could not grow (it is then unchanged).
int16_t AAM_AddEdit(AAMEditList* list, const AAMEdit* edit, int16_t index);
void AAM_DeleteEdit(AAMEditList* list, int16_t index, Boolean close);
inline AAMEdit* AAM_Edits(AAMEditList* list)
{
    return reinterpret_cast<AAMEdit*>(*list->edits);
}
// The frames available from frame on (at least 1 while reading succeeds), or -1 when reading failed.
// A synchronous read sets *out to the first sample of the frame; frames no edit covers, and reads
// of a lost or too short loop, come from the silence buffer gBluff.
int32_t AAM_GetSample(RURWin* window, int32_t frame, int16_t channelMode, AAMEditList* list, int16_t centre,
                      int32_t spare, int32_t loop, int32_t count, Ptr* out, Ptr asyncBuffer, Boolean async);
// Where the document's frame is read from: the edit's file and frame in it (*source), and how many
// frames from there on (at most count) come from the same file in order. 0, with *file null, where no
// edit covers the frame or the edit points outside its file: that frame reads as silence.
int32_t AAM_FindRun(AAMEditList* list, int32_t frame, int32_t count, RURFile** file, int32_t* source);
// A range that starts before frame 0 is moved to start there, keeping its length.
int32_t RUR_SkewValues(int32_t* start, int32_t* end);
// The largest document end of the list's edits.
int32_t AAM_LastEnd(AAMEditList* list);
