// libFuzzer target for the Sound Converter's decoders: any bytes in any format must decode to
// samples, never to a fault, and never to more output than the converter said it would need.
// The first byte picks the format, the second the channel count. Built with ZEPH_FUZZ
// (tools/fuzz sound).

#include "decoder_fuzz_formats.h"
#include "platform/sound/SoundConverter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto& form = kFuzzFormats[data[0] % std::size(kFuzzFormats)];
    const int16_t channels = int16_t(1 + data[1] % 2);
    data += 2;
    size -= 2;
    SoundComponentData in{0, form.format, channels, form.sampleSize, 44100u << 16, 0, nullptr, 0};
    SoundComponentData out{0, 0x4E4F4E45 /* 'NONE' */, channels, 16, 44100u << 16, 0, nullptr, 0};
    SoundConverter sc = nullptr;
    if (SoundConverterOpen(&in, &out, &sc) != 0)
        __builtin_trap();
    CompressionInfo info{};
    if (GetCompressionInfo(fixedCompression, form.format, channels, form.sampleSize, &info) != 0)
        __builtin_trap();
    uint32_t inFrames = 0, inBytes = 0, outBytes = 0;
    if (SoundConverterGetBufferSizes(sc, 4096, &inFrames, &inBytes, &outBytes) != 0 ||
        SoundConverterBeginConversion(sc) != 0)
        __builtin_trap();
    std::vector<uint8_t> output(outBytes);
    for (size_t at = 0; at + info.bytesPerFrame <= size; at += inBytes)
    {
        const uint32_t frames = uint32_t(std::min<size_t>(inBytes, size - at) / info.bytesPerFrame);
        uint32_t framesOut = 0, bytesOut = 0;
        if (SoundConverterConvertBuffer(sc, data + at, frames, output.data(), &framesOut, &bytesOut) != 0)
            __builtin_trap();
        if (bytesOut > outBytes || framesOut != frames * info.samplesPerPacket)
            __builtin_trap();
    }
    uint32_t framesOut = 0, bytesOut = 0;
    if (SoundConverterEndConversion(sc, output.data(), &framesOut, &bytesOut) != 0 || bytesOut != 0)
        __builtin_trap();
    SoundConverterClose(sc);
    return 0;
}
