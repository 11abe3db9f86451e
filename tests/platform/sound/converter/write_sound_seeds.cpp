// Writes a seed for the decoder fuzz target in each format: a short stereo sweep encoded by the
// converter, behind the format and channel bytes the target reads first. MACE, which has no encoder,
// gets the sweep's bytes as they are.
// Usage: write_sound_seeds FOLDER

#include "decoder_fuzz_formats.h"
#include "platform/base/byte_order.h"
#include "platform/sound/SoundConverter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // 256 frames are exactly four 64-frame ima4 packets, at 4 bytes per stereo 16-bit frame of
    // input.
    constexpr uint32_t kFrames = 256;
    std::vector<uint8_t> pcm(kFrames * 4);
    // i counts interleaved samples; i & 1 shifts the second channel by one radian so the two
    // differ. Going through int16_t keeps negative values defined, as converting a negative double
    // straight to unsigned is not.
    for (uint32_t i = 0; i < kFrames * 2; ++i)
        platform::WriteBE16(pcm.data() + 2 * i, uint16_t(int16_t(20000 * std::sin(i * 0.05 + (i & 1)))));
    for (size_t index = 0; index < std::size(kFuzzFormats); ++index)
    {
        const FuzzFormat& form = kFuzzFormats[index];
        SoundComponentData in{0, k16BitBigEndianFormat, 2, 16, 44100u << 16, 0, nullptr, 0};
        SoundComponentData out{0, form.format, 2, form.sampleSize, 44100u << 16, 0, nullptr, 0};
        SoundConverter sc = nullptr;
        uint32_t inFrames = 0, inBytes = 0, outBytes = 0, frames = 0, bytes = 0, endFrames = 0, endBytes = 0;
        // The first byte is the position in kFuzzFormats, so reordering that table changes what
        // existing seeds mean.
        std::vector<uint8_t> seed = {uint8_t(index), 1};
        if (SoundConverterOpen(&in, &out, &sc) != 0)
        {
            seed.insert(seed.end(), pcm.begin(), pcm.end());
        }
        else
        {
            std::vector<uint8_t> encoded;
            // Twice outBytes leaves room for End's output, which is written directly behind
            // ConvertBuffer's.
            if (SoundConverterGetBufferSizes(sc, uint32_t(pcm.size()), &inFrames, &inBytes, &outBytes) == 0)
                encoded.resize(outBytes * 2);
            // The || order matters: bytes must be set by ConvertBuffer before it offsets the
            // pointer given to End.
            if (encoded.empty() || SoundConverterBeginConversion(sc) != 0 ||
                SoundConverterConvertBuffer(sc, pcm.data(), kFrames, encoded.data(), &frames, &bytes) != 0 ||
                SoundConverterEndConversion(sc, encoded.data() + bytes, &endFrames, &endBytes) != 0)
                return 1;
            SoundConverterClose(sc);
            // Only the bytes actually produced are kept, not the doubled buffer.
            seed.insert(seed.end(), encoded.begin(), encoded.begin() + bytes + endBytes);
        }
        const std::string path = std::string(argv[1]) + "/" + form.name + ".seed";
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        // Also catches a failed open, since writing to an unopened stream sets its error state.
        if (!file)
        {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
