// Chooses the codec for a sound format, and answers the packet geometry of each format.

#include "platform/sound/converter/codec.h"

#include <cmath>

namespace platform::sound
{

// Picks the codec for a sound format and reports that format's packet geometry. GetCompressionInfo
// builds a codec through MakeCodec, copies its sizes into the caller's record and drops it, so
// both give the same answer on which formats exist. QuantizeSample is the rounding and clipping
// step codecs use when they encode.
int32_t QuantizeSample(double sample, int bits)
{
    // At 16 bits the scale is 32768: 0.5 gives 16384, -1.0 gives -32768, and 1.0 gives 32768, one
    // too many, so it is clipped to 32767.
    const double scale = double(uint64_t(1) << (bits - 1));
    const double v = std::nearbyint(sample * scale);
    // Both range tests come before the cast, since converting an out-of-range double to int32_t is
    // undefined. NaN returns 0.
    if (!(v < scale)) // also catches NaN, which becomes full scale rather than undefined
        return v != v ? 0 : int32_t(scale - 1.0);
    if (v < -scale)
        return int32_t(-scale);
    return int32_t(v);
}

bool IsUncompressedFormat(OSType format)
{
    return format == kSoundNotCompressed || format == k8BitOffsetBinaryFormat;
}

bool IsLinearFormat(OSType format)
{
    // Works by exclusion, so a format unknown to MakeCodec also counts as linear.
    return format != kULawCompression && format != kALawCompression && format != kIMACompression &&
           format != kMACE3Compression && format != kMACE6Compression;
}

std::unique_ptr<Codec> MakeCodec(OSType format, int sampleSize, int channels)
{
    if (channels <= 0)
        return nullptr;
    const bool plainSize = sampleSize == 8 || sampleSize == 16 || sampleSize == 24 || sampleSize == 32;
    switch (format)
    {
    case kSoundNotCompressed:
        // Uncompressed 8-bit data is offset binary; wider samples are signed big-endian.
        if (!plainSize)
            return nullptr;
        return MakeIntegerCodec(sampleSize / 8, true, sampleSize == 8, channels);
    case k8BitOffsetBinaryFormat:
        return plainSize ? MakeIntegerCodec(sampleSize / 8, true, true, channels) : nullptr;
    case k16BitBigEndianFormat:
        return plainSize ? MakeIntegerCodec(sampleSize / 8, true, false, channels) : nullptr;
    case k16BitLittleEndianFormat:
        return plainSize ? MakeIntegerCodec(sampleSize / 8, false, false, channels) : nullptr;
    case k24BitFormat:
        return MakeIntegerCodec(3, true, false, channels);
    case k32BitFormat:
        return MakeIntegerCodec(4, true, false, channels);
    case kFloat32Format:
        return MakeFloatCodec(4, channels);
    case kFloat64Format:
        return MakeFloatCodec(8, channels);
    case kULawCompression:
        return MakeULawCodec(channels);
    case kALawCompression:
        return MakeALawCodec(channels);
    case kIMACompression:
        return MakeIMA4Codec(channels);
    case kMACE3Compression:
        return MakeMACECodec(3, channels);
    case kMACE6Compression:
        return MakeMACECodec(6, channels);
    default:
        return nullptr;
    }
}

} // namespace platform::sound

OSErr GetCompressionInfo(int16_t compressionID, OSType format, int16_t numChannels, int16_t sampleSize,
                         CompressionInfoPtr cp)
{
    using namespace platform::sound;
    if (!cp)
        return -50; // paramErr
    // Tested before MakeCodec, whose null for a bad channel count would otherwise be reported as
    // badFormat.
    if (numChannels <= 0)
        return badChannel;
    const std::unique_ptr<Codec> codec = MakeCodec(format, sampleSize, numChannels);
    if (!codec)
        return badFormat;
    cp->recordSize = int32_t(sizeof(CompressionInfo));
    cp->format = format;
    // Little-endian, float and fixed-width integer formats also get fixedCompression, though their
    // samples are linear.
    cp->compressionID = IsUncompressedFormat(format) ? notCompressed : fixedCompression;
    cp->samplesPerPacket = uint16_t(codec->FramesPerPacket());
    cp->bytesPerPacket = uint16_t(codec->BytesPerPacket());
    // The other sizes are for one channel; this one spans all channels. Stereo IMA: 34 x 2 = 68
    // bytes for 64 frames.
    cp->bytesPerFrame = uint16_t(codec->BytesPerPacket() * uint32_t(numChannels));
    cp->bytesPerSample = codec->BytesPerSample();
    cp->futureUse1 = 0;
    return 0;
}
