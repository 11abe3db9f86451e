#pragma once
// The codecs under the Sound Converter: each turns packets of one sound format into samples and
// back. Samples between codecs are doubles, interleaved by channel, with full scale at ±1.0.

#include "platform/sound/SoundConverter.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::sound
{

// One sound format at one channel count. A codec may keep state from packet to packet (adaptive
// coders do); Reset forgets it. Decoding accepts any bytes: damaged data decodes to some samples,
// never to a fault.
// Thread: one thread at a time per codec.
class Codec
{
public:
    virtual ~Codec() = default;

    // Sample frames in one packet, and the bytes a packet takes for one channel.
    virtual uint32_t FramesPerPacket() const { return 1; }
    virtual uint32_t BytesPerPacket() const = 0;
    // Bytes of one sample once decoded, as CompressionInfo reports it.
    virtual uint16_t BytesPerSample() const { return uint16_t(BytesPerPacket()); }
    // Whether Encode works; a codec that only decodes can only be a converter's input.
    virtual bool CanEncode() const { return true; }

    // packets x FramesPerPacket() x channels samples to or from packets x BytesPerPacket() x channels bytes.
    virtual void Decode(const uint8_t* in, size_t packets, double* out) = 0;
    virtual void Encode(const double* in, size_t packets, uint8_t* out) = 0;
    virtual void Reset() {}
};

// Full-scale doubles to integers of the given width: rounded to nearest and clipped.
int32_t QuantizeSample(double sample, int bits);

// The codecs, one file each. Each factory answers null for a combination it does not handle.
std::unique_ptr<Codec> MakeIntegerCodec(int bytes, bool bigEndian, bool offsetBinary, int channels);
std::unique_ptr<Codec> MakeFloatCodec(int bytes, int channels);
std::unique_ptr<Codec> MakeULawCodec(int channels);
std::unique_ptr<Codec> MakeALawCodec(int channels);
std::unique_ptr<Codec> MakeIMA4Codec(int channels);
std::unique_ptr<Codec> MakeMACECodec(int ratio, int channels);

// The codec for a format, sample size (bits; read only by the plain PCM formats) and channel count,
// or null when there is none.
std::unique_ptr<Codec> MakeCodec(OSType format, int sampleSize, int channels);

// Whether a format is plain PCM that AIFC marks as not compressed.
bool IsUncompressedFormat(OSType format);
// Whether a format stores each sample as a linear value of its own (integer or float PCM), rather
// than as a companded or adaptive code.
bool IsLinearFormat(OSType format);

} // namespace platform::sound
