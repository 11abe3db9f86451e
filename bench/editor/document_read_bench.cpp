// Sequential reading of 16- and 24-bit stereo audio through a document's edit list, converted to
// float as a player would, against libsndfile's sf_readf_float of the same samples in an AIFF file
// (compare the frames per second of the Zeph and Sndfile runs of one width), and overview building
// in frames per second and in bytes of the file's audio per second (its samples in the page cache).

#include "bench_scratch_drive.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "platform/base/sample_kernels.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sndfile.h>
#include <string>
#include <vector>

namespace
{

// 1,323,000 frames divide into eight edits of exactly 165,375, but not into whole blocks: a pass
// takes 80 blocks of 16,384 and a last one of 12,280.
constexpr int32_t kFrames = 44100 * 30;
constexpr int32_t kBlock = 16384;
constexpr int kEdits = 8;

// Gives the same value for a given frame, channel and width each time, so a read can be checked
// without keeping a copy of the audio. The product needs 64 bits, since the last frame times 7919
// is over 10 thousand million. At 16 bits top is 32767, so results run from -32767 to 32766; frame
// 0 of channel 1 gives 104729 % 65534 - 32767 = 6428.
int32_t Sample(int32_t frame, int channel, int bits)
{
    const int32_t top = (1 << (bits - 1)) - 1;
    return int32_t((int64_t(frame) * 7919 + channel * 104729) % (2 * int64_t(top)) - top);
}

// One folder of audio for the whole run: a workspace per width, a document of several edits over
// it, and the same samples as an AIFF file for libsndfile.
class Material
{
public:
    // Built on the first call, which the benchmarks make before their timed loops, so the setup is
    // not measured. Both widths are made even when only one is run.
    static Material& Get()
    {
        static Material material;
        return material;
    }

    RURWin* Document(int bits) { return bits == 16 ? mDoc16 : mDoc24; }
    const std::string& AiffPath(int bits) { return bits == 16 ? mAiff16 : mAiff24; }

    ~Material() { std::filesystem::remove_all(mFolder); }

private:
    Material()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/zeph-bench-XXXXXX";
        mFolder = mkdtemp(pattern);
        RUR_AQInit();
        RUR_SMInit();
        RUR_WinInit();
        // Has to come before Make, whose temporary files are to land in this folder.
        bench::UseFolderAsScratchDrive(mFolder);
        gSoundOutputDevice = 0;
        mDoc16 = Make(16, &mAiff16);
        mDoc24 = Make(24, &mAiff24);
    }

    // Fills the workspace and the AIFF file from the same samples block by block, then lays a
    // document over the workspace. The path goes out through aiff; the returned record belongs to
    // gafmWin.
    RURWin* Make(int bits, std::string* aiff)
    {
        const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * 2 * (bits / 8));
        RURFile* f = &availRUR[slot];
        // The write below passes only a frame position and a count, so the layout of the audio is
        // set on the record first.
        f->frames = kFrames;
        f->channels = 2;
        f->bits = int16_t(bits);
        f->rate = 44100;
        std::vector<int32_t> words(size_t(kBlock) * 2);
        std::vector<int16_t> halves(size_t(kBlock) * 2);
        *aiff = mFolder + "/take" + std::to_string(bits) + ".aif";
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_AIFF | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        SNDFILE* out = sf_open(aiff->c_str(), SFM_WRITE, &info);
        for (int32_t at = 0; at < kFrames; at += kBlock)
        {
            const int32_t n = std::min(kBlock, kFrames - at);
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    words[size_t(2 * i + c)] = Sample(at + i, c, bits);
                    // Lossless at 16 bits, where Sample stays within int16_t. At 24 bits the value
                    // is cut short, but halves is then not used.
                    halves[size_t(2 * i + c)] = int16_t(words[size_t(2 * i + c)]);
                }
            // libsndfile takes integers left-justified in 32 bits.
            std::vector<int> justified(words.begin(), words.begin() + 2 * n);
            // Shifts by 16 or 8 bits, as unsigned so that negative samples shift cleanly: -32767
            // becomes 0x80010000.
            for (int& v : justified)
                v = int(uint32_t(v) << (32 - bits));
            sf_writef_int(out, justified.data(), n);
            RUR_WriteRURSamps(f, at, n,
                              bits == 16 ? reinterpret_cast<Ptr>(halves.data())
                                         : reinterpret_cast<Ptr>(words.data()));
        }
        sf_close(out);

        const int16_t index = RUR_WinNewRecord(true);
        RURWin* w = &gafmWin[index];
        w->editList->length = kFrames;
        w->editList->channels = 2;
        w->editList->rate = 44100;
        w->bits = int16_t(bits);
        // The document plays the file in order, in several edits, as after a few splices.
        const int32_t part = kFrames / kEdits;
        for (int e = 0; e < kEdits; ++e)
        {
            const int32_t end = e == kEdits - 1 ? kFrames : (e + 1) * part;
            // The file range and the document range are equal, so document frame n is file frame
            // n. The check in ZephRead relies on this.
            const AAMEdit edit{f, e * part, end, e * part, end};
            AAM_AddEdit(w->editList, &edit, 0);
        }
        f->overviewHolder = reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(sizeof(RUROverviewHolder)));
        // 16 bytes for every 256 samples, rounded up, and 256 bytes more: 2,646,000 samples give
        // 10,336 × 16 + 256 = 165,632 bytes.
        f->overviewHolder->overview = ZephNewPtrClear(Size((kFrames * 2 + 255) / 256) * 16 + 256);
        return w;
    }

    std::string mFolder;
    RURWin* mDoc16 = nullptr;
    RURWin* mDoc24 = nullptr;
    std::string mAiff16, mAiff24;
};

void ZephRead(benchmark::State& state)
{
    const int bits = int(state.range(0));
    RURWin* doc = Material::Get().Document(bits);
    // A global, so it is cleared again after the loop and does not stay set for the benchmarks
    // that follow.
    gSpecialImportParis24 = 1; // 24-bit samples as 32-bit words
    // Sized for 32-bit words; 16-bit reads fill only the first half.
    std::vector<int32_t> raw(size_t(kBlock) * 2);
    std::vector<float> samples(size_t(kBlock) * 2);
    const float scale = 1.0f / float(1u << (bits - 1));
    // The samples read are the file's own, across an edit boundary.
    const int32_t probe = kFrames / kEdits - 2;
    // Reads frames 165,373 to 165,376, two on each side of the first boundary at 165,375. Only the
    // second channel is compared, and a mismatch keeps the timed loop from running.
    RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(raw.data()), probe, probe + 4, 2, probe + 4, 0, -1, false);
    for (int i = 0; i < 4; ++i)
    {
        const int32_t got =
            bits == 16 ? reinterpret_cast<const int16_t*>(raw.data())[2 * i + 1] : raw[size_t(2 * i + 1)];
        if (got != Sample(probe + i, 1, bits))
            state.SkipWithError("the document does not read back its samples");
    }
    for (auto _ : state)
        for (int32_t at = 0; at < kFrames; at += kBlock)
        {
            const int32_t n = std::min(kBlock, kFrames - at);
            RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(raw.data()), at, at + n, 2, at + n, 0, -1, false);
            if (bits == 16)
            {
                const int16_t* p = reinterpret_cast<const int16_t*>(raw.data());
                for (int32_t i = 0; i < 2 * n; ++i)
                    samples[size_t(i)] = float(p[i]) * scale;
            }
            else
                for (int32_t i = 0; i < 2 * n; ++i)
                    samples[size_t(i)] = float(raw[size_t(i)]) * scale;
            // Keeps the compiler from dropping the conversion, whose result is not used otherwise.
            benchmark::DoNotOptimize(samples.data());
        }
    gSpecialImportParis24 = 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.SetLabel(platform::SampleKernelsVectorised() ? "AVX2 kernels" : "scalar kernels");
}

void SndfileRead(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const std::string& path = Material::Get().AiffPath(bits);
    std::vector<float> samples(size_t(kBlock) * 2);
    for (auto _ : state)
    {
        SF_INFO info{};
        // Opened anew in each iteration to start from frame 0, so the time includes opening and
        // closing the file. The loop ends when a read returns 0 frames.
        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
        while (sf_readf_float(in, samples.data(), kBlock) > 0)
            benchmark::DoNotOptimize(samples.data());
        sf_close(in);
    }
    // Counts frames, not single samples, as ZephRead does, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void OverviewBuild(benchmark::State& state)
{
    const int bits = int(state.range(0));
    RURWin* doc = Material::Get().Document(bits);
    // The eight edits share one file, so the first edit leads to the whole audio. The overview
    // goes with the holder that Make attached to it.
    RURFile* file = AAM_Edits(doc->editList)[0].file;
    for (auto _ : state)
        benchmark::DoNotOptimize(RUR_RecalculateRedux(doc, file, true));
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    // Bytes as packed in the file, 3 per sample at 24 bits: 7,938,000 for each build.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 2 * (bits / 8));
    state.SetLabel(platform::SampleKernelsVectorised() ? "AVX2 kernels" : "scalar kernels");
}

} // namespace

// The argument is the bit width. Material has only these two, and takes anything other than 16 as
// 24.
BENCHMARK(ZephRead)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(SndfileRead)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(OverviewBuild)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
