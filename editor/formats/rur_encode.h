#pragma once
// The sample encoding of a save, apart from the save sequence (rur_save.cpp) that runs it.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_encode_state.h"

// The block loop: the document read through its edit list, converted to the output depth and
// written behind the header. 0 on success, 1 on a failure, 2 when cancelled.
int RUR_WriteSamples(RURWin* document, int16_t format, int16_t ref, int64_t dataOffset);

const RURWriteFailure& RUR_LastWriteFailure();

// Encodes samples held in memory as a document of sourceBits holds them (1, 2 or 4 bytes each) into
// a file's layout: outWidth bytes each (rescaled: shorter words keep the top bits, longer ones get
// zero low bits; 32-bit AIFF and WAVE output holds floats of the sample over full scale), in the
// byte order of the format (raw output swaps the byte pairs of big-endian samples; 8-bit WAVE
// samples are unsigned). out may be held itself, or lie below it when outWidth is not wider than the
// held samples; otherwise the two must not overlap. The chunked form runs vector code where the
// processor has it; the one-by-one form is its reference, and both write the same bytes.
void RUR_EncodeSamples(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format, int outWidth,
                       int64_t samples);
void RUR_EncodeSamplesOneByOne(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format,
                               int outWidth, int64_t samples);

// The compressed samples of an AIFC file at the mark, then the chunks and sizes that finish it. 0, or 3
// after the compressed writer's own message.
int RUR_WriteCompressed(RURWin* document, int16_t ref, OSType compression);
