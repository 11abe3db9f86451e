#pragma once
// Reading and writing samples: one file's frames through its format's reader (synchronously into
// memory, or as an asynchronous request converted at completion), each window's document buffer,
// any frame range of a document through its edit list, and writing frames into a file.
// Samples in memory are in this processor's byte order: 8-bit bytes, 16-bit words, 24-bit samples
// widened to sign-extended 32-bit words (packed in 3 bytes while gSpecialVSTRead24Bit is set),
// 32-bit words; stereo interleaved left, right.

#include "editor/common/rur_types.h"

// Read modes that callers set around a read and clear afterwards.
extern uint8_t gSpecialVSTRead24Bit;
extern uint8_t gSpecialImportParis24;
extern uint8_t g24Kludge;
extern uint8_t gOverrideAsyncBitDepthConversion;
extern uint8_t gPlaylistReadCounter;
extern uint8_t gAlertMemoryWarning;

int32_t RUR_Retrieve(RURFile* file, int32_t start, int32_t count, int16_t channelMode, Ptr buffer,
                     Boolean async);
Boolean RUR_RetrieveRUR(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                        Boolean async);
int32_t RUR_FillBuffer(RURWin* window, RURFile* file, int32_t start, int32_t end, int16_t centre,
                       int16_t channelMode, Ptr asyncBuffer, Boolean async);
void RUR_LoadBuffer(RURWin* window, Ptr destination, int32_t start, int32_t end, int16_t channelMode,
                    int32_t limit, int32_t spare, int32_t loop, Boolean async);
Boolean RUR_WriteRURSamps(RURFile* file, int32_t start, int32_t count, Ptr buffer);
// Whether RUR_WriteRURSamps packs the file's samples in place before writing them: 24-bit samples
// held as 32-bit words, packed into 3 big-endian bytes.
Boolean RUR_WriterPacks24(const RURFile* file);
// The writing part of RUR_WriteRURSamps, for 24-bit samples a caller already packed as it would
// (RUR_WriterPacks24): count frames of packed bytes at start.
Boolean RUR_WritePackedRURSamps(RURFile* file, int32_t start, int32_t count, const Ptr packed);
OSErr RUR_FSReadNoCache(int16_t refNum, int32_t* count, Ptr buffer);
// Turns a block of big-endian samples as a file holds them into this processor's order, widening
// 24-bit samples to 32-bit words unless packed ones were asked for.
void RUR_ToNativeOrder(uint8_t* data, int32_t samples, int16_t bits);
// Bytes one frame takes in memory after a read of a file of these bits in this channel mode.
int32_t RUR_BytesPerFrameHeld(int16_t bits, int16_t channelMode, int16_t fileChannels);
// One held sample (8-bit byte, 16-bit word, 24-bit sample in a 32-bit word, 32-bit word) as 16 bits:
// the high 16 bits of its value, the 8-bit byte as a signed byte times 256.
int16_t RUR_HeldSampleTo16(const uint8_t* p, int16_t bits);
// A read request of the play path: bytes of the file from position into buffer, completed by the disk
// read completion, which converts the samples as conversionFlags say and applies the play gain. The
// caller starts it (PBReadAsync) or, having filled the buffer itself, completes it at once.
struct AFMIORequest;
AFMIORequest* RUR_NewPlayReadRequest(const RURFile* file, Ptr buffer, int32_t bytes, int64_t position,
                                     int16_t conversionFlags);
// Reads up to *count frames of frameBytes each from position synchronously and turns them into their held form in place
// (convert, over the whole frames read; held bytes a sample in memory): both channels, or with
// channelMode 0 or 1 that channel of a stereo file, picked out of a scratch copy. *count becomes the
// frames read (fewer at the end of the file). False after the position or read error's message,
// named by the contexts, with *count 0.
using RURHeldConversion = void (*)(uint8_t* data, int32_t samples, const RURFile* file);
Boolean RUR_ReadFramesAt(RURFile* file, int64_t position, int32_t frameBytes, int32_t* count, int16_t channelMode, Ptr buffer,
                         int32_t held, RURHeldConversion convert, const char* positionContext,
                         const char* readContext);
// Conversion flags for an asynchronous read of big-endian samples of this width.
int16_t RUR_AsyncConversionFlags(int16_t bits);
// Floating-point samples are held as integers of full scale: those beyond it are clipped. Reads a
// float file's samples (big-endian, or little-endian when littleEndian) once, as it is opened, and
// tells the user, naming the file, when any of them lies beyond full scale. True when one does.
Boolean RUR_NoteClippedFloats(const RURFile* file, Boolean littleEndian);
