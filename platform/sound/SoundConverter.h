#pragma once
// The Sound Converter as our code calls it: a converter turns sample data of one sound format into
// another (integer PCM of either byte order, float, µ-law, A-law, IMA 4:1), buffer by buffer, and
// decodes MACE 3:1 and 6:1 (there is no MACE encoder).
// Compressed formats count in packets: for them a "frame" is one packet of every channel, as AIFC
// counts them in its COMM chunk. Each call answers noErr (0), paramErr (-50), memFullErr (-108) or
// one of the Sound Manager codes below.
// Thread: any, one converter at a time per thread; a converter is not shared between threads.

#include "platform/base/MacTypes.h"

#include <cstdint>

typedef uint32_t UnsignedFixed; // 16.16 fixed point: the whole number in the high half

// Sound formats: the four-character codes sound data is tagged with.
enum : OSType
{
    kSoundNotCompressed = 0x4E4F4E45,      // 'NONE': signed big-endian, or offset binary at 8 bits
    k8BitOffsetBinaryFormat = 0x72617720,  // 'raw ': unsigned, 128 is silence
    k16BitBigEndianFormat = 0x74776F73,    // 'twos': signed big-endian at any of 8, 16, 24, 32 bits
    k16BitLittleEndianFormat = 0x736F7774, // 'sowt': signed little-endian at any of 8, 16, 24, 32 bits
    k24BitFormat = 0x696E3234,             // 'in24': 24-bit signed big-endian
    k32BitFormat = 0x696E3332,             // 'in32': 32-bit signed big-endian
    kFloat32Format = 0x666C3332,           // 'fl32': 32-bit IEEE float, big-endian
    kFloat64Format = 0x666C3634,           // 'fl64': 64-bit IEEE float, big-endian
    kULawCompression = 0x756C6177,         // 'ulaw': µ-law, one byte a sample
    kALawCompression = 0x616C6177,         // 'alaw': A-law, one byte a sample
    kIMACompression = 0x696D6134,          // 'ima4': IMA 4:1, 34-byte packets of 64 samples a channel
    kMACE3Compression = 0x4D414333,        // 'MAC3': MACE 3:1, 2 bytes for 6 samples a channel; read only
    kMACE6Compression = 0x4D414336,        // 'MAC6': MACE 6:1, 1 byte for 6 samples a channel; read only
};

// Converter settings (SoundConverterSetInfo and SoundConverterGetInfo selectors).
enum : OSType
{
    siCompressionChannels = 0x63706374,         // 'cpct': int16_t, the channels of the compressed data
    siCompressionParams = 0x65766177,           // 'evaw': compressor settings, a Handle
    siDecompressionParams = 0x77617665,         // 'wave': compressor settings, a Handle
    siOptionsDialog = 0x6F707464,               // 'optd': whether the compressor has an options dialog
    siCompressionFactor = 0x636D6661,           // 'cmfa': CompressionInfo of the compressed format
    siCompressionOutputSampleRate = 0x636F7274, // 'cort': UnsignedFixed rate of the output
    siCompressionVBR = 0x63766272,              // 'cvbr': int32_t, allow a variable bit rate
};

// The Sound Manager's result codes that converters answer.
enum : OSErr
{
    badChannel = -205,           // a channel count the conversion cannot make
    badFormat = -206,            // a format, sample size or rate the converter does not handle
    siInvalidCompression = -223, // conversion calls out of order (before Begin, after End)
    siUnknownInfoType = -231,    // a selector this converter does not answer
};

// Compression IDs of CompressionInfo.
enum : int16_t
{
    notCompressed = 0,
    fixedCompression = -1,
    variableCompression = -2,
};

// Describes one side of a conversion. sampleSize is in bits; compressed formats ignore it.
struct SoundComponentData
{
    int32_t flags;
    OSType format;
    int16_t numChannels;
    int16_t sampleSize;
    UnsignedFixed sampleRate;
    int32_t sampleCount;
    uint8_t* buffer;
    int32_t reserved;
};

// The packet geometry of a format. bytesPerPacket is for one channel; bytesPerFrame for all of them.
struct CompressionInfo
{
    int32_t recordSize;
    OSType format;
    int16_t compressionID;
    uint16_t samplesPerPacket;
    uint16_t bytesPerPacket;
    uint16_t bytesPerFrame;
    uint16_t bytesPerSample;
    int16_t futureUse1;
};
typedef CompressionInfo* CompressionInfoPtr;

typedef struct OpaqueSoundConverter* SoundConverter;

// Opens a converter from inputFormat to outputFormat (flags, sampleCount and buffer are not read).
// A MACE output answers badFormat.
// A MACE output answers badFormat.
// The two sides must have the same rate; a mono side feeds every channel of the other, and several
// channels mix down evenly into mono.
OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc);
OSErr SoundConverterClose(SoundConverter sc);

// For an input of about inputBytesTarget bytes: how many input frames to pass each time, their bytes,
// and the output bytes that ConvertBuffer (and EndConversion) can produce from them at most.
OSErr SoundConverterGetBufferSizes(SoundConverter sc, uint32_t inputBytesTarget, uint32_t* inputFrames,
                                   uint32_t* inputBytes, uint32_t* outputBytes);

// Starts a conversion; clears what a previous conversion left behind.
OSErr SoundConverterBeginConversion(SoundConverter sc);
// Converts inputFrames frames (packets, for a compressed input) from inputPtr into outputPtr and
// reports the frames (packets) and bytes written. Samples that do not fill an output packet wait for
// the next call; outputPtr must hold the outputBytes that GetBufferSizes gave for this input.
OSErr SoundConverterConvertBuffer(SoundConverter sc, const void* inputPtr, uint32_t inputFrames,
                                  void* outputPtr, uint32_t* outputFrames, uint32_t* outputBytes);
// Writes the samples still waiting, padded with silence to a whole packet, and ends the conversion.
OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr, uint32_t* outputFrames,
                                  uint32_t* outputBytes);

// Output flags of SoundConverterFillBuffer.
enum : uint32_t
{
    kSoundConverterDidntFillBuffer = 1, // the fill procedure had no more data
    kSoundConverterHasLeftOverData = 2, // converted data waits that did not fit; call again
};

// Supplies the next input: points *data at a description whose buffer holds sampleCount frames
// (packets, for a compressed input) and answers true, or answers false when there is no more. The
// buffer must stay valid until the next call. The description may differ from the one the converter
// was opened with (format, sample size, channels); the converter reads what it says.
typedef Boolean (*SoundConverterFillBufferDataProcPtr)(SoundComponentData** data, void* refCon);
typedef SoundConverterFillBufferDataProcPtr SoundConverterFillBufferDataUPP;

// Fills outputBuffer with up to outputBufferByteSize bytes of whole output packets, pulling input
// from the fill procedure as needed. Samples short of a whole packet wait for EndConversion.
OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer, uint32_t outputBufferByteSize,
                               uint32_t* bytesWritten, uint32_t* framesWritten, uint32_t* outputFlags);

// Reads or changes a setting (selectors above). For 'wave' and 'evaw' infoPtr is the settings
// Handle itself: SetInfo copies its bytes, GetInfo resizes it to the settings and fills it. Our
// compressors have no options dialog: 'optd' answers siUnknownInfoType both ways.
OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr);
OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr);

// The packet geometry of a format at a channel count and sample size.
OSErr GetCompressionInfo(int16_t compressionID, OSType format, int16_t numChannels, int16_t sampleSize,
                         CompressionInfoPtr cp);
