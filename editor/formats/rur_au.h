#pragma once
// The .au header: 24 bytes of Sun/NeXT audio header before big-endian PCM samples. Only written
// here; the samples follow from the save's block loop.

#include "editor/common/rur_types.h"

// Writes the header at the current mark (byte 0 of a new file) for the document's bits field (the
// output depth during a save). 1, or 0 after a message.
Boolean RUR_WriteAuHeader(RURWin* document, int16_t refNum);
// The header's encoding for a depth: 2, 3, 4 and 5 for 8-, 16-, 24- and 32-bit linear PCM.
uint32_t RUR_AuEncoding(int16_t bits);
