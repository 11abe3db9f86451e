// Writes the hand-made PARIS fixtures into a folder, one file each, as the PARIS fuzzer's seed corpus.
// Usage: write_paris_seeds FOLDER

#include "paris_fixtures.h"
#include "seed_writer.h"

int main(int argc, char** argv)
{
    return fixtures::WriteSeeds(argc, argv,
                                {{"be16.paf", fixtures::Paris16().v},
                                 {"le24.paf", fixtures::Paris24LittleEndian().v},
                                 {"be8.paf", fixtures::Paris8().v},
                                 {"0hz.paf", fixtures::ParisHeader(false, 0, 0, 0, 1).Zeros(60).v}});
}
