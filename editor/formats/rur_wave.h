#pragma once
// WAVE and little-endian PCM: the RIFF chunk finder, the header reader that fills a file record and
// the document being opened (markers and regions from the cue list and its labels, the loop and
// root key from the sampler chunk), the header writer that saving uses, and the sample reader of
// WAVE and headerless CD-audio files.

#include "editor/common/rur_types.h"

// The file position of the chunk's header, or 0 when absent. From start means from byte 12 (after
// the RIFF header). The mark is left after the chunk's header; odd-sized chunks are followed by a
// pad byte that their size does not count. Every chunk up to the end of the file is looked at, in time
// linear in their number.
int64_t RUR_FindRIFFChunk(int16_t refNum, OSType chunkID, Boolean fromStart);
// 1 on success; 0 after a message (the caller closes the file). A document is required.
Boolean RUR_ReadWAVEHeader(RURFile* file, RURWin* window);
// Writes RIFF, 'fmt ', 'cue ' and 'LIST' (with markers), 'smpl' and the 'data' header from byte 0;
// the mark is left at the first sample byte. 1, or 0 after a message.
Boolean RUR_WriteWaveHeader(RURWin* document, int16_t bits, int16_t refNum);
// The byte size of the document's kept 'bext' chunk with its header, or 0 without one.
int32_t GetBAESize(RURWin* document);
Boolean RUR_RetrieveRedbook(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                            Boolean async);
