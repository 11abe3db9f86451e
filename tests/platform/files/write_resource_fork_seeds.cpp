// Writes the seed corpus of the resource-fork fuzz target: a resource map as the tests build it,
// and the same map inside a sidecar laid out as a Mac writes it.

#include "platform/base/byte_order.h"
#include "platform/files/resource_map.h"
#include "wide_fork.h"

#include <cstring>
#include <fstream>
#include <string>

using namespace platform;
using namespace platform::files;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    ResourceMap map;
    ResourceEntry e;
    e.type = FourCC("oVEW");
    e.id = 2049;
    e.hasName = true;
    e.name = "3600000000l";
    e.data = {0xFB, 0xA9, 0x04, 0x57, 0xF7, 0x52, 0x08, 0xAE};
    map.entries.push_back(e);
    e.type = FourCC("STR ");
    e.id = -16000;
    e.hasName = false;
    e.data = {3, 'a', 'b', 'c'};
    map.entries.push_back(e);
    const std::vector<uint8_t> fork = SerializeResourceMap(map);
    std::ofstream(folder + "/map", std::ios::binary)
        .write(reinterpret_cast<const char*>(fork.data()), long(fork.size()));

    const uint32_t finderInfoLength = 3760, forkOffset = 50 + finderInfoLength;
    std::vector<uint8_t> side(forkOffset + fork.size(), 0);
    WriteBE32(&side[0], 0x00051607);
    WriteBE32(&side[4], 0x00020000);
    std::memcpy(&side[8], "Mac OS X        ", 16);
    WriteBE16(&side[24], 2);
    WriteBE32(&side[26], 9);
    WriteBE32(&side[30], 50);
    WriteBE32(&side[34], finderInfoLength);
    WriteBE32(&side[38], 2);
    WriteBE32(&side[42], forkOffset);
    WriteBE32(&side[46], uint32_t(fork.size()));
    std::memcpy(&side[forkOffset], fork.data(), fork.size());
    std::ofstream(folder + "/sidecar", std::ios::binary)
        .write(reinterpret_cast<const char*>(side.data()), long(side.size()));

    // The refused cases: references sharing one block past the fork's size, more resources of one
    // type than a 16-bit count holds, a header claiming 4 GB, and a sidecar whose entry runs past it.
    auto write = [&folder](const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    };
    write("shared-block", WideFork(FourCC("snd "), 4096, 65536, true));
    write("wide-type", WideFork(FourCC("TEXT"), 33000, 0, false));
    std::vector<uint8_t> huge = WideFork(FourCC("TEXT"), 1, 4, false);
    WriteBE32(huge.data() + 12, 0xFFFFFFF0u);
    write("huge-header", huge);
    WriteBE32(&side[46], uint32_t(fork.size()) + 100);
    write("sidecar-past-end", side);
    return 0;
}
