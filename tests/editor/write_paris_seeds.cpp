// Writes the hand-made PARIS fixtures into a folder, one file each, as the PARIS fuzzer's seed corpus.
// Usage: write_paris_seeds FOLDER

#include "paris_fixtures.h"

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
    } seeds[] = {{"be16.paf", fixtures::Paris16()},
                 {"le24.paf", fixtures::Paris24LittleEndian()},
                 {"be8.paf", fixtures::Paris8()}};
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
