#pragma once
// Temporary raw sample files for the audio data tests: written byte for byte, removed at the end.

#include "tessel/core/ZException.h"
#include "tessel/audio/ZRawData.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace audio_test
{

class TempFile
{
public:
    explicit TempFile(const std::vector<uint8_t>& bytes = {})
    {
        static int sCounter = 0;
        mPath = (std::filesystem::temp_directory_path() /
                 ("zeph_audio_" + std::to_string(getpid()) + "_" + std::to_string(sCounter++) + ".raw"))
                    .string();
        Write(bytes);
    }
    ~TempFile() { std::remove(mPath.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void Write(const std::vector<uint8_t>& bytes) const
    {
        std::FILE* f = std::fopen(mPath.c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<uint8_t> Read() const
    {
        std::vector<uint8_t> bytes(std::filesystem::file_size(mPath));
        std::FILE* f = std::fopen(mPath.c_str(), "rb");
        if (!bytes.empty())
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Big-endian 16-bit samples, channels interleaved: sample(frame, channel).
template <typename F> std::vector<uint8_t> Samples16(int64_t frames, long channels, F sample)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(frames * channels * 2));
    for (int64_t i = 0; i < frames; i++)
        for (long c = 0; c < channels; c++)
        {
            const uint16_t v = uint16_t(int16_t(sample(i, c)));
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
    return bytes;
}

// The float a 16-bit sample reads as.
inline float Level16(int v)
{
    return float(v) / 32767.0f;
}

// Runs f and checks that it throws a ZException with this code and text.
template <typename F> void ExpectZException(F f, long code, const char* text)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception; expected \"" << text << "\"";
    }
    catch (const orvel::ZException& e)
    {
        EXPECT_EQ(e.Code(), code);
        EXPECT_TRUE(e.Message().IsEqual(text)) << "expected \"" << text << "\"";
    }
}

} // namespace audio_test
