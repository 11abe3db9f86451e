#pragma once
// Conversions on open (rur_win_convert.cpp): 8-bit, packed 24-bit PARIS and compressed files become
// a workspace of linear samples that replaces the document's audio; the opened file is left
// untouched. Thread: main thread only.

#include "editor/common/rur_types.h"

// The whole file becomes a workspace of linear samples that replaces the document's audio. 0, or -1
// on failure or cancel (no workspace is left behind).
int16_t RUR_EightToSixteen(RURWin* win, RURFile* file);
int16_t RUR_ImportParis24(RURWin* win, RURFile* file);
int16_t RUR_ImportCompressedAIFF(RURWin* win, RURFile* file);
