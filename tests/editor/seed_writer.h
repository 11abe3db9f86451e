#pragma once
// What the seed-corpus writers share: each seed is written as one file of the folder named on the
// command line.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures
{

struct Seed
{
    const char* name;
    std::vector<uint8_t> bytes;
};

// The program's exit status: 0 when every seed was written, 1 when one could not be, 2 for a wrong
// command line.
inline int WriteSeeds(int argc, char** argv, const std::vector<Seed>& seeds)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : seeds)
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

} // namespace fixtures
