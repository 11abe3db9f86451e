#pragma once
// Compressed audio through the Sound Converter: the list of installed sound compressors that the
// save dialog offers, the mapping between its Compression pop-up items and compression types, the
// ratio a compressor shrinks data by, the writer of an AIFC file's compressed sound data, and the
// decoder that reads frames of a compressed AIFC file back as plain samples.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_compression_state.h"
#include "platform/sound/SoundConverter.h"

// Lists every installed compressor (at most 50) in the order the Component Manager reports them; the
// list stays empty under a Sound Manager older than 3.2.
void BuildCompressorList();
// Compression pop-up items: 0 (pop-up disabled), 1 "None" and 2 (the separator) are 'twos'; 3 and up
// name the entries in list order.
OSType CalculateCompressionMenuItem(int16_t item);
// 'raw ' and unknown types give item 1; a listed type gives the item of its first entry.
int16_t CalculateMenuItemFromCompression(OSType type);
// The entry of a type: the first one, or the last one when several have it; null when none.
CompressorEntry* RUR_FindCompressor(OSType type, Boolean last = false);

// How much the compressor of that type shrinks plain big-endian input of the given sizes (bits), rates
// and channels: its output bytes over input bytes for one buffer. False when no entry has the type or
// the converter refuses. hasOptions says whether the compressor has an options dialog.
Boolean RUR_GetCompressionRatio(OSType type, int16_t inSize, int16_t outSize, double inRate, double outRate,
                                int16_t inChannels, int16_t outChannels, float* ratio, Boolean* hasOptions);
// Runs the compressor's options dialog and keeps its settings in the entry; false when the converter
// could not be opened. Our compressors have no dialog, so their settings stay as they were.
Boolean RUR_DoCompressorOptions(OSType type, int16_t inSize, int16_t outSize, double inRate, double outRate,
                                int16_t inChannels, int16_t outChannels);

// Writes the document's audio, compressed as output describes (format, channels, sample size, rate;
// the other fields are cleared), at the fork's mark. Bytes written, or -1 after a message or a cancel;
// *frames gets the compressed frames (packets) written.
int32_t DoSoundExport(RURWin* document, SoundComponentData* output, int16_t refNum, int32_t* frames);

// Whether the Sound Converter reads a compression type: its packet geometry (frames and bytes of one
// packet of every channel) and the depth its samples are decoded to (32 for floats). sampleSize is the
// file's (it matters for plain PCM kinds only).
Boolean RUR_CompressedGeometry(OSType type, int16_t sampleSize, int16_t channels, int32_t* framesPerPacket,
                               int32_t* bytesPerFrame, int16_t* decodedBits);
// Decodes frames [start, start + count) of a compressed file into out as an uncompressed file of the
// record's bits would hold them on disk: big-endian integers, or big-endian floats for float kinds.
// The frames delivered (fewer where the data ends early), or -1 when the converter fails.
int32_t RUR_DecodeCompressed(RURFile* file, int32_t start, int32_t count, uint8_t* out);
// Forgets the decoding state kept for a file (its record closes or is reused).
void RUR_ForgetCompressed(const RURFile* file);
