#pragma once
// Zero crossings of a document's first channel near a frame, for moving a marker from one crossing
// to the next. Main thread only (the samples are read through the document's buffer).

#include "editor/common/rur_types.h"

#include <cstdint>
#include <vector>

// Channel 0 of frames [from, to] as 32-bit values whatever the word length (8-bit samples sign-
// extended, 16-bit as they are, 24-bit in the low bits of the word as the 24-bit read gives them).
std::vector<int32_t> AWM_ReadFirstChannel(RURWin* doc, int32_t from, int32_t to);

// The search reaches at most this many frames from where it starts.
constexpr int32_t kZeroXReach = 2047;

// The first frame after `frame` whose sample (channel 0) has the opposite sign to the sample at
// `frame` (0 counts as positive), at most kZeroXReach frames ahead and not past the document's last
// frame; `frame` when there is none or the document is absent.
int32_t AWM_FindNextZeroX(RURWin* doc, int32_t frame);
// The same towards earlier frames, at most kZeroXReach frames back and not below frame 1.
int32_t AWM_FindPreviousZeroX(RURWin* doc, int32_t frame);

// Both searches on the current document (gafmWin[currRURWin]).
int32_t LTFindNextZeroX(int32_t frame);
int32_t LTFindPreviousZeroX(int32_t frame);
