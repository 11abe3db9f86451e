// Writes the resource-fork sound fixtures into a folder, one file each, as the resource fuzzer's seed
// corpus (in the form resource_sound_input.h splits).
// Usage: write_resource_sound_seeds FOLDER

#include "audio_fixtures.h"
#include "platform/base/byte_order.h"
#include "resource_sound_input.h"
#include "seed_writer.h"

namespace
{

// A System 7 sound's 'snd ' resource as the editor writes it: format 1, one buffer command, an
// extended header for 16-bit stereo at 22050 Hz with a loop, then 64 frames.
std::vector<uint8_t> SoundResource()
{
    constexpr uint32_t kFrames = 64;
    std::vector<uint8_t> r(84 + kFrames * 4 + 2, 0);
    auto be16 = [&](size_t at, uint16_t v) { r[at] = uint8_t(v >> 8), r[at + 1] = uint8_t(v); };
    auto be32 = [&](size_t at, uint32_t v) { be16(at, uint16_t(v >> 16)), be16(at + 2, uint16_t(v)); };
    be16(0, 1);
    be16(2, 1);
    be16(4, 5);
    be32(6, 192);
    be16(10, 1);
    be16(12, 0x8051);
    be32(16, 20);
    be32(24, 2);
    be32(28, 22050u << 16);
    be32(32, 8);
    be32(36, 40);
    r[40] = 255;
    r[41] = 60;
    be32(42, kFrames - 1);
    platform::WriteExtended80BE(&r[46], 22050.0);
    be16(68, 16);
    for (uint32_t i = 0; i < kFrames * 2; ++i)
        be16(84 + 2 * i, uint16_t(int16_t(i * 997)));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::vector<uint8_t>> full = fixtures::SDIIResources();
    const std::vector<std::vector<uint8_t>> describedOnly(full.begin(), full.begin() + 3);
    std::vector<std::vector<uint8_t>> sound(6);
    sound.push_back(SoundResource());
    return fixtures::WriteSeeds(argc, argv,
                                {{"full", fixtures::JoinResourceInput(full)},
                                 {"described", fixtures::JoinResourceInput(describedOnly)},
                                 {"system7", fixtures::JoinResourceInput(sound)}});
}
