// Writes the hand-made sound-file fixtures into a folder, one file each, as the fuzzer's seed corpus.
// Usage: write_audio_file_seeds FOLDER

#include "audio_fixtures.h"
#include "seed_writer.h"

int main(int argc, char** argv)
{
    return fixtures::WriteSeeds(argc, argv,
                                {{"good.aif", fixtures::GoodAIFF().v},
                                 {"good.wav", fixtures::GoodWAVE().v},
                                 {"ima4.aifc", fixtures::CompressedAIFC("ima4", 2, 8, 34).v},
                                 {"ulaw.aifc", fixtures::CompressedAIFC("ulaw", 1, 101, 1).v},
                                 {"mace3.aifc", fixtures::CompressedAIFC("MAC3", 2, 40, 2).v},
                                 {"mace6.aifc", fixtures::CompressedAIFC("MAC6", 1, 41, 1).v},
                                 {"fl64.aifc", fixtures::CompressedAIFC("fl64", 1, 10, 8).v}});
}
