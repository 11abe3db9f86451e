// Writes the info line's seed corpus: the header fields of ordinary documents and of the damaged ones
// that once broke the line.
// Usage: write_placard_seeds FOLDER

#include "placard_input.h"
#include "seed_writer.h"

#include "platform/base/byte_order.h"

int main(int argc, char** argv)
{
    using fixtures::PlacardFields;
    using fixtures::PlacardInput;
    const uint32_t twos = platform::FourCC("twos"), ima4 = platform::FourCC("ima4");
    return fixtures::WriteSeeds(
        argc, argv,
        {{"cd", PlacardInput(PlacardFields{44100.0, 16, 2, 441000, twos, 0, 0, 1.0})},
         {"wave-bext", PlacardInput(PlacardFields{48000.0, 24, 1, 1, twos, 2, 2, 1.0})},
         {"odd-rate", PlacardInput(PlacardFields{22254.5454, 8, 1, 1000, twos, 5, 1, 1.0})},
         {"ima4", PlacardInput(PlacardFields{32000.0, 16, 2, 64, ima4, 0, 0, 0.28125})},
         {"huge-rate", PlacardInput(PlacardFields{1e235, 16, 2, 0x7FFFFFFF, twos, 1, 0, 1.0})},
         {"unknown-type", PlacardInput(PlacardFields{8000.0, 32, 2, -1, 0, 300, 3, 4.0})}});
}
