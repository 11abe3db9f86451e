// Writes the hand-made sound-file fixtures into a folder, one file each, as the fuzzer's seed corpus.
// Usage: write_audio_file_seeds FOLDER

#include "audio_fixtures.h"
#include "seed_writer.h"

// Pairs file names with complete file images built in memory and hands the table to the shared
// seed writer, whose result becomes the exit status. The rows run from plain and compressed sounds
// to headers that disagree with their data and samples beyond full scale, and a new seed needs
// only another row.
int main(int argc, char** argv)
{
    // The damaged rows keep plausible header figures and shorten the data instead. In
    // overclaiming.aifc, 2 channels of 2^28 frames at 2 bytes make the stated 2^30 bytes, yet 4
    // follow; truncated.aifc states 2 x 100 x 2 = 400 and carries 14. In loud.aifc the big-endian
    // words 3F000000 and C0000000 are 0.5 and -2.0.
    return fixtures::WriteSeeds(argc, argv,
                                {{"good.aif", fixtures::GoodAIFF().v},
                                 {"good.wav", fixtures::GoodWAVE().v},
                                 {"ima4.aifc", fixtures::CompressedAIFC("ima4", 2, 8, 34).v},
                                 {"ulaw.aifc", fixtures::CompressedAIFC("ulaw", 1, 101, 1).v},
                                 {"mace3.aifc", fixtures::CompressedAIFC("MAC3", 2, 40, 2).v},
                                 {"mace6.aifc", fixtures::CompressedAIFC("MAC6", 1, 41, 1).v},
                                 {"fl64.aifc", fixtures::CompressedAIFC("fl64", 1, 10, 8).v},
                                 // The files refused or cut down as they open.
                                 {"overclaiming.aifc", fixtures::PlainAIFC(2, 1u << 28, 16, "NONE", 1u << 30,
                                                                           {1, 2, 3, 4}).v},
                                 {"truncated.aifc", fixtures::PlainAIFC(2, 100, 16, "NONE", 400,
                                                                        std::vector<uint8_t>(14, 7)).v},
                                 {"raw.aifc", fixtures::PlainAIFC(1, 5, 8, "raw ", 5, {0, 0x80, 0xFF, 0x7F, 1}).v},
                                 {"ima4-32767ch.aifc", fixtures::PlainAIFC(0x7FFF, 1, 16, "ima4", 34,
                                                                           std::vector<uint8_t>(34)).v},
                                 {"loud.aifc", fixtures::PlainAIFC(1, 2, 32, "fl32", 8,
                                                                   {0x3F, 0, 0, 0, 0xC0, 0, 0, 0}).v},
                                 {"loud.wav", fixtures::FloatWAVE({0.5f, 1.5f, -3.0f}).v},
                                 {"no-fmt.wav", fixtures::WAVEWithoutFormat().v}});
}
