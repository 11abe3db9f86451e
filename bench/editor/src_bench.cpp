// Sample-rate conversion of 10 minutes of stereo 96 kHz 24-bit audio to 44.1 kHz, side by side: the
// Convert Sample Rate converter (one per channel, the right one on a second thread a block behind, as
// the process runs them, at the default quality 4 and the highest, 10, with the copies from and back
// to 24-bit words), libsamplerate's best sinc and libsoxr at very-high quality over the same words,
// and the sox command (`rate -v 44100`) converting a WAVE file of them; sox's CPU time is its own
// (the children's), given as the counter sox_cpu_s.
// The goal: at quality 10 faster than libsamplerate's best, and no slower than sox's very-high
// quality. The top quality (10) and libsoxr's very-high quality are also timed on one thread each,
// their CPU times the comparison (BM_ZephTopQualityOneThread at most BM_LibsoxrVeryHighOneThread),
// and the top quality on two threads is to take no longer than on one, also over short runs
// (BM_ZephConverter/10/N against BM_ZephTopQualityOneThread/N; below a million outputs a channel
// the process, and this benchmark, keep to one thread). On a shared machine the
// figures of one run drift with the load: compare them from one run with
// --benchmark_enable_random_interleaving=true and repetitions.
// The settings of each side: quality 10 is a Kaiser-windowed sinc of 276 taps a side designed for
// 150 dB (measured 130 dB and more) with its stop band from the lower Nyquist frequency and a flat
// pass band to 20.3 kHz here, unity gain; quality 4 has 12 taps a side, its cutoff at 0.999 of the
// lower Nyquist frequency and unity gain too. libsoxr runs its very-high recipe (SOXR_VHQ: 28-bit
// precision, about 170 dB, its default pass band to 91.3 % of the lower Nyquist frequency, linear
// phase), sox `rate -v` the same, and libsamplerate SRC_SINC_BEST_QUALITY (97 dB, 97 % band width).
// The converter's sums run with AVX-512 and FMA where the processor has them, else with AVX2 and FMA,
// else in plain code, and the top quality's time differs about twofold between the first two: each
// Zeph benchmark's label names the path this processor takes.
// ZEPH_BENCH_SECONDS sets a shorter stretch for a quick run.

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/job_thread.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <samplerate.h>
#include <soxr.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr double kFrom = 96000, kTo = 44100;
constexpr int kChannels = 2;
constexpr long kBlock = 65536;

int64_t Frames()
{
    const char* seconds = std::getenv("ZEPH_BENCH_SECONDS");
    return int64_t(kFrom) * (seconds ? std::max(1, std::atoi(seconds)) : 600);
}

// One block of 24-bit words (interleaved), repeated through the stretch: a sweep on the left, a tone
// on the right, at -6 dBFS.
const std::vector<int32_t>& Block()
{
    static const std::vector<int32_t> block = []
    {
        std::vector<int32_t> b(size_t(kBlock) * kChannels);
        for (long i = 0; i < kBlock; ++i)
        {
            const double t = i / kFrom;
            b[size_t(i) * 2] = int32_t(4194303 * std::sin(2 * std::numbers::pi * (100 * t + 20000 * t * t)));
            b[size_t(i) * 2 + 1] = int32_t(4194303 * std::sin(2 * std::numbers::pi * 1000 * t));
        }
        return b;
    }();
    return block;
}

// The converter's path on this processor, tested as the converter tests it.
const char* ConverterPath()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma"))
        return "AVX-512 and FMA";
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return "AVX2 and FMA";
#endif
    return "no vector extensions";
}

// The frames of a run: the stretch, or as many seconds as the benchmark's second argument gives.
int64_t Frames(const benchmark::State& state)
{
    return state.range(1) > 0 ? int64_t(kFrom) * state.range(1) : Frames();
}

void BM_ZephConverter(benchmark::State& state)
{
    state.SetLabel(ConverterPath());
    const long quality = long(state.range(0));
    const std::vector<int32_t>& in = Block();
    // Two blocks in hand, as the process holds them: each its words, its right channel's run and the
    // number of outputs in it.
    std::vector<int32_t> out[2] = {std::vector<int32_t>(in.size()), std::vector<int32_t>(in.size())};
    std::vector<float> left(static_cast<size_t>(kBlock));
    std::vector<float> right[2] = {std::vector<float>(static_cast<size_t>(kBlock)),
                                   std::vector<float>(static_cast<size_t>(kBlock))};
    long rightMade[2] = {0, 0};
    const int64_t frames = Frames(state);
    for (auto _ : state)
    {
        std::unique_ptr<orvel::ZBandLtdSampleRateConverter> z[kChannels];
        for (auto& c : z)
        {
            c = std::make_unique<orvel::ZBandLtdSampleRateConverter>(kBlock, 0.05f, quality,
                                                                     float(kTo / kFrom));
            c->SetRatio(kTo / kFrom);
        }
        // As the process does, a run of fewer outputs than kBandLtdLeastTwoThreadOutputs stays on
        // one thread (the worker, not started, runs each job as it is posted).
        JobThread worker;
        if (double(frames) * kTo / kFrom >= double(orvel::kBandLtdLeastTwoThreadOutputs))
            worker.Start();
        uint64_t jobs[2] = {0, 0};
        int64_t blocks = 0;
        // Each block: the right channel handed to the worker, the left converted and written here,
        // and then the block before it taken once its right channel is done, its right channel
        // written here too (the worker writes no words: see the process).
        auto take = [&](int s)
        {
            worker.WaitFor(jobs[s]);
            orvel::SRCCopyToInt24(right[s].data(), out[s].data(), kChannels, 1, rightMade[s]);
        };
        for (int64_t done = 0; done < frames; done += kBlock, ++blocks)
        {
            const int s = int(blocks % 2);
            const long n = long(std::min<int64_t>(kBlock, frames - done));
            float* run = right[s].data();
            long* made = &rightMade[s];
            orvel::SRCCopyFromInt24(run, in.data(), kChannels, 1, n);
            jobs[s] = worker.Post([&, run, made, n] { *made = z[1]->Convert(run, run, n); });
            orvel::SRCCopyFromInt24(left.data(), in.data(), kChannels, 0, n);
            const long leftMade = z[0]->Convert(left.data(), left.data(), n);
            orvel::SRCCopyToInt24(left.data(), out[s].data(), kChannels, 0, leftMade);
            if (blocks > 0)
                take(1 - s);
        }
        take(int((blocks - 1) % 2));
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_ZephConverter)
    ->Args({4, 0})
    ->Args({10, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
// Short runs: 2 and 10 seconds (one thread, as the process runs them), and 30 seconds (1.3 million
// outputs a channel: two threads), against one thread on the same (BM_ZephTopQualityOneThread/2, /10
// and /30).
BENCHMARK(BM_ZephConverter)
    ->Args({10, 2})
    ->Args({10, 10})
    ->Args({10, 30})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void ToFloat(const std::vector<int32_t>& in, std::vector<float>& out)
{
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = float(in[i] / 8388607.0);
}

void FromFloat(const float* in, size_t n, std::vector<int32_t>& out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = int32_t(std::clamp(double(in[i]), -1.0, 1.0) * 8388607.0);
}

void BM_LibsamplerateBest(benchmark::State& state)
{
    const std::vector<int32_t>& in = Block();
    std::vector<float> fin(in.size()), fout(in.size());
    std::vector<int32_t> out(in.size());
    const int64_t frames = Frames();
    for (auto _ : state)
    {
        int error = 0;
        SRC_STATE* s = src_new(SRC_SINC_BEST_QUALITY, kChannels, &error);
        for (int64_t done = 0; done < frames; done += kBlock)
        {
            ToFloat(in, fin);
            SRC_DATA d{};
            d.data_in = fin.data();
            d.input_frames = kBlock;
            d.data_out = fout.data();
            d.output_frames = kBlock;
            d.src_ratio = kTo / kFrom;
            src_process(s, &d);
            FromFloat(fout.data(), size_t(d.output_frames_gen) * kChannels, out);
        }
        src_delete(s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_LibsamplerateBest)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// libsoxr's very-high quality over the words, with its threads as the runtime allows (null: its own
// choice).
void RunLibsoxrVeryHigh(benchmark::State& state, const soxr_runtime_spec_t* runtime)
{
    const std::vector<int32_t>& in = Block();
    std::vector<float> fin(in.size()), fout(in.size());
    std::vector<int32_t> out(in.size());
    const int64_t frames = Frames();
    for (auto _ : state)
    {
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_t s = soxr_create(kFrom, kTo, kChannels, nullptr, nullptr, &q, runtime);
        for (int64_t done = 0; done < frames; done += kBlock)
        {
            ToFloat(in, fin);
            size_t made = 0;
            soxr_process(s, fin.data(), size_t(kBlock), nullptr, fout.data(), size_t(kBlock), &made);
            FromFloat(fout.data(), made * kChannels, out);
        }
        soxr_delete(s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_LibsoxrVeryHigh(benchmark::State& state)
{
    RunLibsoxrVeryHigh(state, nullptr);
}
BENCHMARK(BM_LibsoxrVeryHigh)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The cost of the top quality against libsoxr's very-high quality on one thread each: the same
// stereo words through the same copies to and from floats, both channels converted in turn on the
// calling thread (libsoxr asked for one thread).
void BM_ZephTopQualityOneThread(benchmark::State& state)
{
    state.SetLabel(ConverterPath());
    const std::vector<int32_t>& in = Block();
    std::vector<int32_t> out(in.size());
    std::vector<float> run(static_cast<size_t>(kBlock));
    const int64_t frames = state.range(0) > 0 ? int64_t(kFrom) * state.range(0) : Frames();
    for (auto _ : state)
    {
        std::unique_ptr<orvel::ZBandLtdSampleRateConverter> z[kChannels];
        for (auto& c : z)
        {
            c = std::make_unique<orvel::ZBandLtdSampleRateConverter>(kBlock, 0.05f, orvel::kBandLtdTopQuality,
                                                                     float(kTo / kFrom));
            c->SetRatio(kTo / kFrom);
        }
        for (int64_t done = 0; done < frames; done += kBlock)
            for (int ch = 0; ch < kChannels; ++ch)
            {
                const long n = long(std::min<int64_t>(kBlock, frames - done));
                orvel::SRCCopyFromInt24(run.data(), in.data(), kChannels, ch, n);
                const long made = z[ch]->Convert(run.data(), run.data(), n);
                orvel::SRCCopyToInt24(run.data(), out.data(), kChannels, ch, made);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_ZephTopQualityOneThread)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ZephTopQualityOneThread)->Arg(2)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibsoxrVeryHighOneThread(benchmark::State& state)
{
    const soxr_runtime_spec_t one = soxr_runtime_spec(1);
    RunLibsoxrVeryHigh(state, &one);
}
BENCHMARK(BM_LibsoxrVeryHighOneThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

double ChildrenCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same words as a 24-bit WAVE file, and sox converting it file to file.
void BM_SoxRateVeryHigh(benchmark::State& state)
{
    char pattern[] = "/tmp/zeph-src-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern), wave = folder + "/source.wav", out = folder + "/out.wav";
    const int64_t frames = Frames();
    {
        std::ofstream f(wave, std::ios::binary);
        auto le = [&](uint32_t v, int bytes)
        {
            for (int k = 0; k < bytes; ++k)
                f.put(char(v >> (8 * k)));
        };
        const auto dataBytes = uint32_t(frames * kChannels * 3);
        f.write("RIFF", 4);
        le(36 + dataBytes, 4);
        f.write("WAVEfmt ", 8);
        le(16, 4);
        le(1, 2);
        le(kChannels, 2);
        le(uint32_t(kFrom), 4);
        le(uint32_t(kFrom) * kChannels * 3, 4);
        le(kChannels * 3, 2);
        le(24, 2);
        f.write("data", 4);
        le(dataBytes, 4);
        const std::vector<int32_t>& in = Block();
        std::vector<char> packed(in.size() * 3);
        for (size_t i = 0; i < in.size(); ++i)
            std::memcpy(&packed[i * 3], &in[i], 3);
        for (int64_t done = 0; done < frames; done += kBlock)
            f.write(packed.data(), std::streamsize(std::min<int64_t>(kBlock, frames - done) * kChannels * 3));
    }
    const std::string command = "sox '" + wave + "' '" + out + "' rate -v 44100 2>/dev/null";
    const double before = ChildrenCPUSeconds();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("sox did not run");
            break;
        }
    state.counters["sox_cpu_s"] = ChildrenCPUSeconds() - before;
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SoxRateVeryHigh)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
