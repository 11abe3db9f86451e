#pragma once
// Waveform overviews: for every 256 frames of an audio file and every channel the smallest and the
// largest sample, kept with the file's record, stored in its resource fork as 'oVEW' 2049 and taken
// back when the file opens again; and each window's flat overview of its own frame order.

#include "editor/common/rur_types.h"

constexpr int32_t kOverviewBlock = 256;
constexpr int16_t kOverviewResourceID = 2049;

extern uint8_t gComputeFileMax;

// 0 when the stored overview was taken, 1 when it was recomputed, -1 when recomputing failed.
int16_t RUR_RecalculateRedux(RURWin* window, RURFile* file, Boolean force);
Boolean RUR_WriteReduxToFile(RURWin* window, const StandardFileReply* reply);
void RUR_GetReduxPoint(RURWin* window, int32_t frame, int16_t channel, int32_t* min, int32_t* max);
void RUR_GetReduxPointFast(RURWin* window, int32_t frame, int16_t channel, int32_t* min, int32_t* max);
void RUR_GetReduxPointRanged(RURWin* window, int32_t start, int32_t count, int16_t channel, int32_t* min,
                             int32_t* max);
// An overview built as a workspace is written, so that its acceptance need not read it all back.
// Summarises frames [first, first + frames) of file from samples, the frames as its writer takes
// them (16-bit words up to 16 bits per sample, else 32-bit words), to be called before they are
// written (the writer packs 24-bit samples in place). Successive calls must cover the file without
// gaps, forwards or backwards. Nothing when the file has no overview entries.
void RUR_ReduxAddWritten(RURFile* file, const Ptr samples, int32_t first, int32_t frames);
// RUR_ReduxAddWritten for a file whose writer packs its samples (RUR_WriterPacks24), packing them in
// place as the writer would in the same pass over the words: the caller then writes them with
// RUR_WritePackedRURSamps. The samples are packed whether or not the file has overview entries.
void RUR_ReduxAddWrittenAndPack(RURFile* file, Ptr samples, int32_t first, int32_t frames);
// Whether the blocks written so far cover the whole file.
Boolean RUR_ReduxWrittenWhole(const RURFile* file);
// Frames written again since no longer match the entries: the next writes start afresh.
void RUR_ReduxForgetWritten(RURFile* file);
// Recomputes the entries of the blocks that hold frames [from, to) by reading the file; 0, or -1.
int16_t RUR_RecalculateReduxRange(RURWin* window, RURFile* file, int32_t from, int32_t to);
// Raises the window's maxLevel to the largest magnitude in the file's overview entries.
void RUR_ReduxTakeMax(RURWin* window, const RURFile* file);
// Finds the document's largest magnitude from the overview into the window's maxLevel; returns it.
int32_t RUR_ComputeWinMax(RURWin* window);
// The size of a stored overview of frames frames: the entries of the whole blocks.
int64_t RUR_StoredReduxSize(int32_t frames, int16_t channels, int16_t bits);
