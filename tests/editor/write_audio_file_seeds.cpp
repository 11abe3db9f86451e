// Writes the hand-made sound-file fixtures into a folder, one file each, as the fuzzer's seed corpus.
// Usage: write_audio_file_seeds FOLDER

#include "audio_fixtures.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct
    {
        const char* name;
        fixtures::Bytes bytes;
    } seeds[] = {{"good.aif", fixtures::GoodAIFF()},
                 {"good.wav", fixtures::GoodWAVE()},
                 {"ima4.aifc", fixtures::CompressedAIFC("ima4", 2, 8, 34)},
                 {"ulaw.aifc", fixtures::CompressedAIFC("ulaw", 1, 101, 1)},
                 {"mace3.aifc", fixtures::CompressedAIFC("MAC3", 2, 40, 2)},
                 {"mace6.aifc", fixtures::CompressedAIFC("MAC6", 1, 41, 1)},
                 {"fl64.aifc", fixtures::CompressedAIFC("fl64", 1, 10, 8)}};
    for (const auto& seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.v.data()), std::streamsize(seed.bytes.v.size()));
        if (!out)
        {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
