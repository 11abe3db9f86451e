// Sequential reading of stereo 16-bit audio through an edit decision list of 1,000 edits over two raw
// files, against reading one of the raw files directly, in frames per second (items per second):
// the ratio of the two is the cost of the list. Blended runs add a 512-frame crossfade at every
// edit's edges.

#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/audio/ZRawData.h"
#include "tessel/audio/ZRedux.h"
#include "zdsp/common/ZBuffer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvel;

namespace
{

constexpr int64_t kFrames = 44100LL * 60;
constexpr int kEdits = 1000;
constexpr unsigned long kBlock = 4096;

std::string WriteFile(int which)
{
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zeph_edl_bench_" + std::to_string(getpid()) + "_" + std::to_string(which) + ".raw"))
            .string();
    std::vector<uint8_t> bytes(size_t(kFrames) * 4);
    for (int64_t i = 0; i < kFrames * 2; i++)
    {
        const uint16_t v = uint16_t(int16_t((i * 7919 + which * 104729) % 60000 - 30000));
        bytes[size_t(2 * i)] = uint8_t(v >> 8);
        bytes[size_t(2 * i + 1)] = uint8_t(v);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

struct Files
{
    Files() : a(WriteFile(0)), b(WriteFile(1)) {}
    ~Files()
    {
        std::remove(a.c_str());
        std::remove(b.c_str());
    }
    std::string a, b;
};

Files& SharedFiles()
{
    static Files files;
    return files;
}

// kEdits edits of equal length, alternating between the two files, each from a different place.
boost::shared_ptr<ZAudioEDL> MakeList(bool blend)
{
    boost::shared_ptr<ZAudioData> a(new ZRawData(SharedFiles().a, 44100, 2, 2, 1));
    boost::shared_ptr<ZAudioData> b(new ZRawData(SharedFiles().b, 44100, 2, 2, 1));
    boost::shared_ptr<ZAudioEDL> list(new ZAudioEDL());
    list->SetNumChannels(2);
    const int64_t length = kFrames / kEdits;
    ZVector<long> map;
    map.AddItem(0);
    map.AddItem(1);
    for (int k = 0; k < kEdits; k++)
    {
        const int64_t source = (int64_t(k) * 7919 * 64) % (kFrames - length - 1024) + 512;
        boost::shared_ptr<ZAudioEdit> e(
            new ZAudioEdit(k % 2 ? b : a, boost::shared_ptr<ZRedux>(),
                           boost::shared_ptr<ZRange>(new ZRange(k * length, (k + 1) * length)),
                           boost::shared_ptr<ZRange>(new ZRange(source, source + length)), map));
        e->SetLeftBlending(blend);
        e->SetRightBlending(blend);
        list->AppendEdit(e);
    }
    list->UpdateFrameCount();
    return list;
}

void ReadAll(benchmark::State& state, ZAudioData& data)
{
    ZBuffer left(kBlock, "l"), right(kBlock, "r");
    int64_t frames = 0;
    for (auto _ : state)
    {
        data.SetPosition(0);
        for (int64_t p = 0; p + int64_t(kBlock) <= kFrames; p += kBlock)
            frames += data.ReadBuffers(&left, &right, kBlock, -1);
        benchmark::DoNotOptimize(left.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer());
    }
    state.SetItemsProcessed(frames);
}

void BM_RawFile(benchmark::State& state)
{
    ZRawData raw(SharedFiles().a, 44100, 2, 2, 1);
    ReadAll(state, raw);
}

void BM_EditList(benchmark::State& state)
{
    boost::shared_ptr<ZAudioEDL> list = MakeList(state.range(0) != 0);
    ReadAll(state, *list);
}

} // namespace

BENCHMARK(BM_RawFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditList)->Arg(0)->Arg(1)->ArgNames({"blended"})->Unit(benchmark::kMillisecond);
