// Writes the seed corpus of the hand-off reader's fuzz target: messages a launch sends, with none,
// one and several files.

#include "platform/launch/hand_off.h"

#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const std::vector<std::vector<std::string>> seeds = {
        {}, {"/home/user/take 1.aif"}, {"/a.wav", "/b/ü.aif", "/c/Sound Designer II"}};
    int n = 0;
    for (const auto& files : seeds)
    {
        const std::string message = platform::launch::EncodeHandOff(files);
        std::ofstream(folder + "/message" + std::to_string(n++), std::ios::binary)
            .write(message.data(), std::streamsize(message.size()));
    }
    return 0;
}
