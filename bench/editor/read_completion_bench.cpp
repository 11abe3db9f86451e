// The playback read completion's in-place conversions of one 64 KB-frame block (16,384 stereo frames)
// per file format, as the Sound Manager path asks for them, against libsndfile converting the same
// raw big-endian block from memory into 16-bit (or, for the 24-to-32 widening, 32-bit) samples.
// Compare the frames per second of the Zeph and Sndfile runs of one format; both copy the block from
// its source once per pass.

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_sm.h"
#include "platform/base/byte_order.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr int kFrames = 16384;
constexpr int kChannels = 2;

struct Format
{
    const char* name;
    int bytes;         // bytes a sample in the file
    int16_t flags;     // the completion's conversion flags for it
    int sndfileFormat; // the same samples for libsndfile
    bool wide;         // read as 32-bit integers rather than 16-bit
};

const Format kFormats[] = {
    {"16-bit", 2, kConvBigEndianSource | kConvSwap16, SF_FORMAT_PCM_16, false},
    {"24-bit to 16", 3, kConvBigEndianSource | kConv24To16, SF_FORMAT_PCM_24, false},
    {"24-bit to 32", 3, kConvBigEndianSource | kConv24To32, SF_FORMAT_PCM_24, true},
    {"32-bit to 16", 4, kConvBigEndianSource | kConv32To16, SF_FORMAT_PCM_32, false},
    {"float to 16", 4, kConvBigEndianSource | kConvFloatToInt | kConv32To16, SF_FORMAT_FLOAT, false},
};

// The block as the file holds it: big-endian samples of a ramp, floats within full scale.
std::vector<uint8_t> Source(const Format& f)
{
    std::vector<uint8_t> b(size_t(kFrames) * kChannels * size_t(f.bytes));
    for (int i = 0; i < kFrames * kChannels; ++i)
    {
        const double x = double((i * 7919) % 65536 - 32768) / 32768.0;
        uint8_t* p = b.data() + size_t(i) * size_t(f.bytes);
        if (f.sndfileFormat == SF_FORMAT_FLOAT)
        {
            const float v = float(x * 0.9);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            platform::WriteBE32(p, bits);
        }
        else if (f.bytes == 2)
            platform::WriteBE16(p, uint16_t(int16_t(x * 32767)));
        else if (f.bytes == 3)
            platform::WriteBE24(p, uint32_t(int32_t(x * 8388607)) & 0xFFFFFF);
        else
            platform::WriteBE32(p, uint32_t(int32_t(x * 2147483647.0)));
    }
    return b;
}

void Setup()
{
    static const bool ready = [] {
        RUR_AQInit();
        RUR_SMInit();
        gSoundOutputDevice = 1; // a Sound Manager device: the completion also copies for the meters
        return true;
    }();
    (void)ready;
}

void BM_Zeph(benchmark::State& state)
{
    Setup();
    const Format& f = kFormats[state.range(0)];
    state.SetLabel(f.name);
    const std::vector<uint8_t> source = Source(f);
    std::vector<uint8_t> block(size_t(kFrames) * kChannels * 4 + 16);
    for (auto _ : state)
    {
        std::memcpy(block.data(), source.data(), source.size());
        AFMIORequest* r = RUR_GetAvailableReadRequest();
        r->pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(block.data());
        r->pb.ioParam.ioReqCount = r->pb.ioParam.ioActCount = int32_t(source.size());
        r->pb.ioParam.ioResult.store(1);
        r->conversionFlags = f.flags;
        r->gain = 0x8000;
        r->scratch = gDSPWorkspaceRAM;
        r->doneFlag = nullptr;
        AsyncDiskReadCallBack(&r->pb);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// libsndfile's virtual file over the block in memory.
struct Memory
{
    const std::vector<uint8_t>* data;
    sf_count_t at = 0;
};

sf_count_t Length(void* user)
{
    return sf_count_t(static_cast<Memory*>(user)->data->size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Memory*>(user);
    m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : Length(user) + offset;
    return m->at;
}

sf_count_t Read(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    const sf_count_t n = std::min(count, Length(user) - m->at);
    std::memcpy(out, m->data->data() + m->at, size_t(n));
    m->at += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t Tell(void* user)
{
    return static_cast<Memory*>(user)->at;
}

void BM_Sndfile(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    state.SetLabel(f.name);
    const std::vector<uint8_t> source = Source(f);
    Memory memory{&source};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = kChannels;
    info.format = SF_FORMAT_RAW | f.sndfileFormat | SF_ENDIAN_BIG;
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
    {
        state.SkipWithError("libsndfile cannot open the block");
        return;
    }
    std::vector<int16_t> shorts(size_t(kFrames) * kChannels);
    std::vector<int32_t> ints(size_t(kFrames) * kChannels);
    for (auto _ : state)
    {
        sf_seek(file, 0, SEEK_SET);
        const sf_count_t n = f.wide ? sf_readf_int(file, ints.data(), kFrames) : sf_readf_short(file, shorts.data(), kFrames);
        benchmark::DoNotOptimize(n);
    }
    sf_close(file);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

} // namespace

BENCHMARK(BM_Zeph)->DenseRange(0, 4);
BENCHMARK(BM_Sndfile)->DenseRange(0, 4);
