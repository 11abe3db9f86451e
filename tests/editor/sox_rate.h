#pragma once
// soxr's conversion of 16-bit stereo material, as sox's "rate -v" makes it, for the tests that check
// the driver's own conversion against it: the material at `from` Hz placed at frame `shift` (silence
// before it, or its first -shift frames left out), converted to `to` Hz, as interleaved stereo floats
// (full scale 1). Empty when sox cannot run. The files live in a temporary folder, removed at once.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sox_rate
{

inline std::vector<float> Convert(const std::vector<int16_t>& material, double from, double to, int64_t shift)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zeph_sox_rate_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in.raw", out = dir / "out.raw";
    {
        std::ofstream f(in, std::ios::binary);
        const std::vector<int16_t> silence(2 * size_t(std::max<int64_t>(shift, 0)), 0);
        f.write(reinterpret_cast<const char*>(silence.data()), std::streamsize(silence.size() * 2));
        const auto skip = std::min(material.size(), 2 * size_t(std::max<int64_t>(-shift, 0)));
        f.write(reinterpret_cast<const char*>(material.data() + skip), std::streamsize((material.size() - skip) * 2));
    }
    const std::string command = "sox -t raw -r " + std::to_string(long(from)) + " -e signed -b 16 -c 2 -L " +
                                in.string() + " -t raw -e floating-point -b 32 -L " + out.string() + " rate -v " +
                                std::to_string(long(to)) + " 2>/dev/null";
    std::vector<float> result;
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream f(out, std::ios::binary | std::ios::ate);
        result.resize(size_t(f.tellg()) / sizeof(float));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(result.data()), std::streamsize(result.size() * sizeof(float)));
    }
    std::filesystem::remove_all(dir);
    return result;
}

} // namespace sox_rate
