#pragma once
// The sample encoding of a save, apart from the save sequence (rur_save.cpp) that runs it.

#include "editor/rur_types.h"

// The block loop: the document read through its edit list, converted to the output depth and
// written behind the header. 0 on success, 1 on a failure, 2 when cancelled.
int RUR_WriteSamples(RURWin* document, int16_t format, int16_t ref, int64_t dataOffset);

// The compressed samples of an AIFC file at the mark, then the chunks and sizes that finish it. 0, or 3
// after the compressed writer's own message.
int RUR_WriteCompressed(RURWin* document, int16_t ref, OSType compression);
