#pragma once
// The driver's output stage: every buffer half played through the audio driver passes through
// CopyOutputData, which mutes a channel when only one is to sound, converts the samples into the
// sample type of the output channels, writes the two output buffers of the chosen pair, applies the
// short fades at the start and end of a play and measures the output levels. Also the play format
// the start routines choose, and the silencing of output buffers.
// Thread: the driver's audio thread (and the main thread for the first block of a play); never
// allocates, blocks or touches files.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_driver_output_state.h"

#include <atomic>

// Clears the seven conversion flags.
void RUR_ASIOClearConversion();
// Chooses the conversion from the first output channel's sample type (stored in gASIODeviceFormat)
// and gASIOPlayBPS, after the caller has set gASIOPlayBPS and cleared the flags.
void RUR_ASIOSelectFormat(int32_t firstOutputType);

// Plays one block of B frames (B the current driver's buffer size) of interleaved samples at the play
// format into the given half of output pair `pair` (buffer infos 2 pair and 2 pair + 1).
void CopyOutputData(int32_t half, Ptr source, int32_t pair, uint8_t reverse, uint8_t fadeIn, uint8_t fadeOut);
// Writes B zero samples into one half of the buffer of buffer info `info`, at its channel type's width.
void ClearOutputBuffer(int32_t half, int32_t info);
// Both halves of every output buffer.
void ClearOutputBuffers();
