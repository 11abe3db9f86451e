#pragma once
// AIFF and AIFC: the chunk finder, the header reader that fills a file record (and the document
// being opened with its keys, loops, markers and regions), the sample reader for big-endian PCM
// and 32-bit float files, and the header writer that saving uses. Sonic AIFF shares all of it.

#include "editor/common/rur_types.h"

// The chunk's data size, or 0 when it is absent or the file cannot be read; on success the fork's
// mark stands at the chunk's header. Chunks of odd size are followed by a pad byte (the IFF rule).
// Every chunk up to the end of the FORM (or of the file) is looked at, in time linear in their number.
int32_t FindChunk(int16_t refNum, OSType chunkID, Boolean fromCurrentMark);
// 1 on success; 0 after a message, with the data fork closed.
Boolean GetAIFFHeaderInfo(RURFile* file, RURWin* window);
Boolean RUR_RetrieveAIFF(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                         Boolean async);
// Writes FORM, COMM, INST, MARK, APPL and the SSND header from byte 0; the document's bits field
// holds the output depth meanwhile. The mark is left at the first sample byte. 1, or 0 after a
// message.
Boolean RUR_WriteAIFFHeader(RURWin* document, int16_t refNum);

// Appends bytes (a whole chunk with its header) at the end of the file, with the pad byte an odd size
// needs, and adds them to the FORM size.
void RUR_AddAIFFChunk(int16_t refNum, int32_t count, const uint8_t* bytes);
// Copies the chunks this program does not interpret (annotations, names, MIDI data, foreign
// application chunks and the like) from the source file to the end of the saved file.
void RUR_PreserveIgnoredAIFFChunks(int16_t sourceRefNum, int16_t destinationRefNum);

// Finishing a compressed AIFC file after its sound data: the compressor's settings as a 'wave' chunk
// with the AIFC version chunk (the bytes added; 0 and nothing added when the compressor has none),
// the FORM and SSND sizes, and COMM's frame count (packets, for compressed data).
int32_t RUR_AddAIFFCompressionChunk(int16_t refNum, OSType type);
void RUR_AdjustAIFFHeader(int16_t refNum, int32_t dataBytes);
void RUR_AdjustAIFFCommonChunk(int16_t refNum, int32_t frames);
// A new handle with the data of the file's 'wave' chunk; false, and settings untouched, without one.
Boolean RUR_RetrieveAIFFCompressorSettings(int16_t refNum, Handle* settings);

// The 80-bit IEEE extended form of a sample rate, and the rate rebuilt from one (the exponent and
// the top 16 bits of the mantissa, so whole rates up to 16 significant bits come back exactly).
void dtox80(double value, uint8_t out[10]);
double RUR_RateFromExtended80(const uint8_t in[10]);
