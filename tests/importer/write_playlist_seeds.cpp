// Writes the hand-made playlist fixtures into a folder, one file each, as the fuzzer's seed corpus.
// Usage: write_playlist_seeds FOLDER

#include "playlist_fixtures.h"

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
    for (const auto& fixture : importer::fixtures::kAllFixtures)
    {
        const std::string path = std::string(argv[1]) + "/" + fixture.name + ".zpl";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(fixture.bytes->data()),
                  std::streamsize(fixture.bytes->size()));
        if (!out)
        {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
