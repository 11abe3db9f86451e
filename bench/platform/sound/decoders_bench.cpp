// Decoding speed of each format through the Sound Converter into 16-bit samples, the way a
// compressed file is imported: a second of stereo at 44.1 kHz a run.

#include "platform/sound/SoundConverter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{

// Sound Manager rates are 16.16 fixed point. 44100 << 16 is 2890137600, which fits an unsigned
// 32-bit value but not a signed one.
constexpr UnsignedFixed kRate = 44100u << 16;
// 44100 % 64 is 4, so this is 44096 frames, or 689 groups of 64.
constexpr uint32_t kFrames = 44100 - 44100 % 64; // whole IMA packets

// Converts a whole buffer; returns the output bytes.
std::vector<uint8_t> Convert(const SoundComponentData& in, const SoundComponentData& out,
                             const std::vector<uint8_t>& data, uint32_t frames)
{
    SoundConverter sc = nullptr;
    uint32_t inFrames = 0, inBytes = 0, outBytes = 0, framesOut = 0, bytesOut = 0;
    SoundConverterOpen(&in, &out, &sc);
    // The converter itself says how much room this much input can need, so the output is allocated
    // from its answer before any conversion starts.
    SoundConverterGetBufferSizes(sc, uint32_t(data.size()), &inFrames, &inBytes, &outBytes);
    std::vector<uint8_t> output(outBytes);
    SoundConverterBeginConversion(sc);
    SoundConverterConvertBuffer(sc, data.data(), frames, output.data(), &framesOut, &bytesOut);
    // The size from GetBufferSizes is an allocation, so the vector is cut to the bytes the
    // conversion reported. Otherwise unused space would be passed on as encoded sound.
    output.resize(bytesOut);
    SoundConverterEndConversion(sc, output.data(), &framesOut, &bytesOut);
    SoundConverterClose(sc);
    return output;
}

// Encodes a sine into the format first, outside the timed loop, then times turning those bytes
// back into 16-bit samples.
void DecodeFormat(benchmark::State& state, OSType format, int16_t sampleSize)
{
    const SoundComponentData pcm{0, k16BitBigEndianFormat, 2, 16, kRate, 0, nullptr, 0};
    const SoundComponentData coded{0, format, 2, sampleSize, kRate, 0, nullptr, 0};
    // Two channels of two bytes make 4 bytes a frame. The loop below counts samples, not frames,
    // so even values of i are one channel and odd ones the other.
    std::vector<uint8_t> source(kFrames * 4);
    for (uint32_t i = 0; i < kFrames * 2; ++i)
    {
        // Going through int16_t keeps negative values defined, since a negative double may not be
        // cast straight to an unsigned type. At i = 100 the sample is 16829, or 0x41BD, stored as
        // 0x41 then 0xBD to match the big-endian descriptor.
        const auto s = uint16_t(int16_t(20000 * std::sin(i * 0.01)));
        source[2 * i] = uint8_t(s >> 8);
        source[2 * i + 1] = uint8_t(s);
    }
    const std::vector<uint8_t> encoded = Convert(pcm, coded, source, kFrames);
    CompressionInfo info{};
    GetCompressionInfo(fixedCompression, format, 2, sampleSize, &info);
    // One converter for the whole run, fed buffers of the size it asks for, as an import does.
    SoundConverter sc = nullptr;
    uint32_t inFrames = 0, inBytes = 0, outBytes = 0;
    SoundConverterOpen(&coded, &pcm, &sc);
    SoundConverterGetBufferSizes(sc, 32768, &inFrames, &inBytes, &outBytes);
    std::vector<uint8_t> output(outBytes);
    for (auto _ : state)
    {
        uint32_t framesOut = 0, bytesOut = 0;
        SoundConverterBeginConversion(sc);
        // inBytes must not be zero or the loop would never advance. The last buffer may be
        // shorter, so its length is the smaller of inBytes and what remains, turned into frames by
        // the format's bytes per frame.
        for (size_t at = 0; at < encoded.size(); at += inBytes)
        {
            const auto frames = uint32_t(std::min<size_t>(inBytes, encoded.size() - at) / info.bytesPerFrame);
            SoundConverterConvertBuffer(sc, encoded.data() + at, frames, output.data(), &framesOut,
                                        &bytesOut);
            benchmark::DoNotOptimize(output.data());
        }
        SoundConverterEndConversion(sc, output.data(), &framesOut, &bytesOut);
    }
    SoundConverterClose(sc);
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.SetBytesProcessed(state.iterations() * int64_t(encoded.size()));
}

} // namespace

// The last argument goes into both the coded descriptor and GetCompressionInfo, so it has to suit
// the format. The compressed formats pass 16, although they store fewer bits for a sample.
BENCHMARK_CAPTURE(DecodeFormat, twos24, k16BitBigEndianFormat, 24);
BENCHMARK_CAPTURE(DecodeFormat, sowt16, k16BitLittleEndianFormat, 16);
BENCHMARK_CAPTURE(DecodeFormat, in32, k32BitFormat, 32);
BENCHMARK_CAPTURE(DecodeFormat, fl32, kFloat32Format, 32);
BENCHMARK_CAPTURE(DecodeFormat, fl64, kFloat64Format, 64);
BENCHMARK_CAPTURE(DecodeFormat, ulaw, kULawCompression, 16);
BENCHMARK_CAPTURE(DecodeFormat, alaw, kALawCompression, 16);
BENCHMARK_CAPTURE(DecodeFormat, ima4, kIMACompression, 16);
