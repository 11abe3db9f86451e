// Writes the resource-fork sound fixtures into a folder, one file each, as the resource fuzzer's seed
// corpus (in the form resource_sound_input.h splits).
// Usage: write_resource_sound_seeds FOLDER

#include "audio_fixtures.h"
#include "resource_sound_input.h"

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
    const std::vector<std::vector<uint8_t>> full = fixtures::SDIIResources();
    const std::vector<std::vector<uint8_t>> describedOnly(full.begin(), full.begin() + 3);
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"full", fixtures::JoinResourceInput(full)},
                 {"described", fixtures::JoinResourceInput(describedOnly)}};
    for (const auto& seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
