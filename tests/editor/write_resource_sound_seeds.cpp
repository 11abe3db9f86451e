// Writes the resource-fork sound fixtures into a folder, one file each, as the resource fuzzer's seed
// corpus (in the form resource_sound_input.h splits).
// Usage: write_resource_sound_seeds FOLDER

#include "audio_fixtures.h"
#include "resource_sound_input.h"
#include "seed_writer.h"

int main(int argc, char** argv)
{
    const std::vector<std::vector<uint8_t>> full = fixtures::SDIIResources();
    const std::vector<std::vector<uint8_t>> describedOnly(full.begin(), full.begin() + 3);
    return fixtures::WriteSeeds(argc, argv,
                                {{"full", fixtures::JoinResourceInput(full)},
                                 {"described", fixtures::JoinResourceInput(describedOnly)}});
}
