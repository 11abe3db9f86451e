#pragma once
// E-mu PARIS files: a fixed 2,048-byte header before the samples. 8- and 16-bit samples are plain
// PCM; 24-bit samples are packed ten to a 32-byte block, each group of ten frames as one block per
// channel. The header reader and writer, the sample reader, the packed 24-bit writer, and the
// packing, unpacking and word-reversing routines that the PARIS import and the read completion
// routine share.

#include "editor/common/rur_types.h"

constexpr int32_t kParisHeaderSize = 2048;
constexpr int32_t kParisBlockBytes = 32;   // one packed block
constexpr int32_t kParisBlockSamples = 10; // 24-bit samples in a block

// Clears the document's marker and loop counts (PARIS files carry neither) and fills the record from
// the header. 1 after a readable header; 0 after a message (a read error, or a header without the
// ' paf' magic in either byte order, or with a channel count other than 1 or 2).
Boolean GetParisHeaderInfo(RURFile* file, RURWin* window);
// The sample reader, with the contract of RUR_Retrieve. Any frame range is served: only 24-bit files
// are read in whole packed blocks, and the samples outside the range are dropped.
Boolean RUR_RetrieveParis(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                          Boolean async);
// Writes the 2,048 header bytes from byte 0 for the document's bits field (the output depth during a
// save); the mark is left at 2048. 1, or 0 after a message.
Boolean RUR_WriteParisHeader(RURWin* document, int16_t refNum);
// Writes the document as packed 24-bit blocks from byte 2048, converting from its own depth (with
// dither from 32 bits when gUsePOWR is set). The last pass is raised to ten frames and filled with
// silence. 0 on success, -1 when memory is short or the user cancels, else the write's error.
OSErr RUR_WriteParis24(RURWin* document, int16_t refNum);

// Packs sampleCount samples, each in the top 24 bits of a source word, into blocks of eight
// big-endian words (reverseWords: little-endian words, the plain little-endian 3-byte stream with two
// zero bytes after every ten samples). Mode 1 packs; any other non-zero mode passes through data that
// is already packed 3 bytes a sample. 0; -1 for mode 0; -2 when sampleCount is not a multiple of 10.
int _pafPackNative24(int mode, const int32_t* source, int sampleCount, void* destination, int* bytesOut,
                     Boolean reverseWords);
// Unpacks whole 32-byte blocks (reverseWords: the blocks hold little-endian words). Output type 0:
// 16-bit samples (the top 16 bits of each); 1: 32-bit words with the sample in the top 24 bits; 2:
// each block's first 30 bytes as they are. 0; -1 for another output type; -2 when byteCount is not a
// multiple of 32; -3 when the reversal copy cannot be allocated.
int _pafUnpackNative24(const void* source, int byteCount, Boolean reverseWords, void* destination,
                       int outputType, int* samplesOut);
// Reverse the four bytes of each 32-bit word of byteCount bytes (whole words only).
void peEndianReverseBuffer(void* words, int byteCount);
void peEndianReverseCopyBuffer(const void* source, void* destination, int byteCount);
