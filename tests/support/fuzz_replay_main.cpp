// The short run of a fuzz target in the sanitizer build that `make check` makes, without libFuzzer:
// every file of the corpus folder is given to the target once, then random mutations of them (bits
// flipped, bytes set, ranges cut, repeated or spliced from another file, sizes set to extremes) until
// the time is up. It finds less than a coverage-guided run (`make fuzz`, tools/fuzz), but it runs the
// readers over damaged input under AddressSanitizer and UndefinedBehaviorSanitizer at every check.
// A sanitizer report ends the run; the input that caused it is written beside the corpus first.
//
//   TARGET CORPUS_FOLDER SECONDS [RANDOM_SEED]

#include "platform/base/sanitizers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

const std::vector<uint8_t>* sCurrent = nullptr;
std::string sCrashFile;

// Called by the sanitizer runtime before it ends the process (in a build without a sanitizer that
// has one, a crash is the program's own and the input is not kept).
[[maybe_unused]] void SaveCurrentInput()
{
    if (!sCurrent)
        return;
    if (std::FILE* f = std::fopen(sCrashFile.c_str(), "wb"))
    {
        std::fwrite(sCurrent->data(), 1, sCurrent->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz replay: the input is in %s\n", sCrashFile.c_str());
    }
}

int Run(const std::vector<uint8_t>& input)
{
    sCurrent = &input;
    return LLVMFuzzerTestOneInput(input.data(), input.size());
}

// One to four random changes to a copy of `from`, kept within `limit` bytes.
std::vector<uint8_t> Mutate(std::vector<uint8_t> data, const std::vector<std::vector<uint8_t>>& corpus,
                            std::mt19937_64& random, size_t limit)
{
    auto below = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    const int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes; ++c)
    {
        switch (random() % 7)
        {
        case 0: // a bit flipped
            if (!data.empty())
                data[below(data.size())] ^= uint8_t(1u << (random() % 8));
            break;
        case 1: // a byte set to anything
            if (!data.empty())
                data[below(data.size())] = uint8_t(random());
            break;
        case 2: // four bytes set to a size or count at an extreme, either byte order
            if (data.size() >= 4)
            {
                static const uint32_t kExtremes[] = {
                    0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
                const uint32_t v = kExtremes[below(std::size(kExtremes))];
                const size_t at = below(data.size() - 3);
                const bool big = random() & 1;
                for (int k = 0; k < 4; ++k)
                    data[at + size_t(k)] = uint8_t(v >> (8 * (big ? 3 - k : k)));
            }
            break;
        case 3: // a range cut out
            if (!data.empty())
            {
                const size_t at = below(data.size()), n = 1 + below(std::min<size_t>(data.size() - at, 256));
                data.erase(data.begin() + long(at), data.begin() + long(at + n));
            }
            break;
        case 4: // a range repeated
            if (!data.empty() && data.size() < limit)
            {
                const size_t at = below(data.size()), n = 1 + below(std::min<size_t>(data.size() - at, 256));
                const std::vector<uint8_t> piece(data.begin() + long(at), data.begin() + long(at + n));
                data.insert(data.begin() + long(below(data.size() + 1)), piece.begin(), piece.end());
            }
            break;
        case 5: // the end cut off
            data.resize(below(data.size() + 1));
            break;
        default: // the tail of another file spliced on at a random point
        {
            const std::vector<uint8_t>& other = corpus[below(corpus.size())];
            if (!other.empty())
            {
                data.resize(below(data.size() + 1));
                const size_t from = below(other.size());
                data.insert(data.end(), other.begin() + long(from), other.end());
            }
            break;
        }
        }
    }
    if (data.size() > limit)
        data.resize(limit);
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER SECONDS [RANDOM_SEED]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = argv[1];
    const double seconds = std::atof(argv[2]);
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;

    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "fuzz replay: no inputs in %s\n", folder.c_str());
        return 2;
    }
    std::vector<std::vector<uint8_t>> corpus;
    size_t largest = 0;
    for (const fs::path& f : files)
    {
        std::ifstream in(f, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        largest = std::max(largest, corpus.back().size());
    }
    sCrashFile = (folder.parent_path() / (folder.filename().string() + "-crash")).string();
#if defined(ZEPH_ADDRESS_SANITIZER) || defined(ZEPH_THREAD_SANITIZER)
    __sanitizer_set_death_callback(SaveCurrentInput);
#endif

    for (const std::vector<uint8_t>& input : corpus)
        Run(input);
    std::mt19937_64 random(seed);
    const size_t limit = std::max<size_t>(4096, 2 * largest);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = corpus.size();
    while (std::chrono::steady_clock::now() < until)
    {
        const std::vector<uint8_t> input =
            Mutate(corpus[size_t(random() % corpus.size())], corpus, random, limit);
        Run(input);
        ++runs;
    }
    sCurrent = nullptr;
    std::printf("fuzz replay: %zu inputs, then %llu runs in all (random seed %llu)\n", corpus.size(),
                static_cast<unsigned long long>(runs), static_cast<unsigned long long>(seed));
    return 0;
}
