#include "platform/timepitch/timepitch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <rubberband/RubberBandStretcher.h>
#include <vector>

using RubberBand::RubberBandStretcher;

namespace
{

// The stretcher is fed in pieces of at most this many frames, and its output taken after each.
constexpr int kChunk = 1024;
// Output kept pending beyond the next block, so that a block never waits on the stretcher's hops.
constexpr int kReserve = 8192;

std::atomic<int> sLive{0};

} // namespace

struct ElastiqueInstance
{
    int outFrames = 0;
    int channels = 0;
    std::unique_ptr<RubberBandStretcher> stretcher;
    // Output not yet handed out, one queue per channel; frames before `head` are spent.
    std::vector<std::vector<float>> pending;
    size_t head = 0;
    // Output frames still to drop: the stretcher's start delay after the priming silence.
    size_t toDrop = 0;
    bool primed = false;
    bool ended = false;
    double stretch = 1.0;
    // The output the input given so far stands for (each piece times the stretch it was fed at), and
    // the output taken so far; the last frames are made up to the first and cut to it.
    double expected = 0;
    size_t handed = 0;
    std::vector<std::vector<float>> scratch;

    size_t Pending() const { return pending[0].size() - head; }

    void TakeOutput()
    {
        for (;;)
        {
            const int available = stretcher->available();
            if (available <= 0)
                return;
            const size_t n = std::min<size_t>(size_t(available), scratch[0].size());
            float* out[2] = {scratch[0].data(), channels > 1 ? scratch[1].data() : nullptr};
            const size_t got = stretcher->retrieve(out, n);
            size_t from = std::min(got, toDrop);
            toDrop -= from;
            for (int c = 0; c < channels; ++c)
                pending[c].insert(pending[c].end(), scratch[c].begin() + long(from),
                                  scratch[c].begin() + long(got));
            if (got == 0)
                return;
        }
    }

    void Feed(const float* const* input, size_t frames, bool count = true)
    {
        if (count)
            expected += double(frames) * stretch;
        for (size_t done = 0; done < frames;)
        {
            const size_t n = std::min<size_t>(kChunk, frames - done);
            const float* in[2] = {input[0] + done, channels > 1 ? input[1] + done : nullptr};
            stretcher->process(in, n, false);
            TakeOutput();
            done += n;
        }
    }

    // The stretcher starts with the silence it asks for, and its output drops as many frames as it
    // delays: the output then lines up with the input from the first frame.
    void Prime()
    {
        if (primed)
            return;
        primed = true;
        const size_t pad = stretcher->getPreferredStartPad();
        std::vector<float> zeros(std::max<size_t>(pad, 1), 0.0f);
        const float* in[2] = {zeros.data(), zeros.data()};
        Feed(in, pad, false);
        toDrop = stretcher->getStartDelay();
        // What came out of the silence alone is dropped as part of the delay.
        const size_t already = Pending();
        const size_t drop = std::min(already, toDrop);
        for (auto& p : pending)
            p.erase(p.begin(), p.begin() + long(drop));
        toDrop -= drop;
    }

    void Hand(float* const* output, size_t n)
    {
        for (int c = 0; c < channels; ++c)
        {
            std::copy_n(pending[c].begin() + long(head), n, output[c]);
            std::fill(output[c] + n, output[c] + outFrames, 0.0f);
        }
        head += n;
        handed += n;
        // The spent frames are removed once they outweigh what is left.
        if (head > size_t(kReserve) && head > Pending())
        {
            for (auto& p : pending)
                p.erase(p.begin(), p.begin() + long(head));
            head = 0;
        }
    }
};

int Elastique_CreateInstance(ElastiqueHandle* instance, int outFrames, int channels, int mode,
                             float sampleRate)
{
    if (!instance)
        return kElastiqueBadParameter;
    *instance = nullptr;
    if (outFrames <= 0 || outFrames > kChunk * 16 || channels < 1 || channels > 2 ||
        (mode != 0 && mode != 1) || !(sampleRate >= 1000.0f && sampleRate <= 768000.0f))
        return kElastiqueBadParameter;
    try
    {
        auto kit = std::make_unique<ElastiqueInstance>();
        kit->outFrames = outFrames;
        kit->channels = channels;
        // Both engines run in the streaming mode, so the factors may change from one block to the
        // next; mode 0 takes the faster engine, mode 1 the finer one.
        RubberBandStretcher::Options options =
            RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionChannelsTogether;
        options |= mode == 0
                       ? RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionTransientsSmooth
                       : RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionPitchHighQuality;
        kit->stretcher = std::make_unique<RubberBandStretcher>(size_t(sampleRate), size_t(channels), options);
        kit->stretcher->setMaxProcessSize(kChunk);
        kit->pending.resize(size_t(channels));
        kit->scratch.assign(size_t(channels), std::vector<float>(kChunk * 8));
        *instance = kit.release();
        ++sLive;
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return kElastiqueOutOfMemory;
    }
}

int Elastique_SetStretchQPitchFactor(ElastiqueHandle kit, float* stretch, float pitch)
{
    if (!kit)
        return kElastiqueNoInstance;
    if (!stretch || !std::isfinite(*stretch) || !std::isfinite(pitch) || *stretch <= 0 || pitch <= 0)
        return kElastiqueBadParameter;
    *stretch = std::clamp(*stretch, 0.05f, 20.0f);
    pitch = std::clamp(pitch, 0.125f, 8.0f);
    kit->stretch = *stretch;
    kit->stretcher->setTimeRatio(*stretch);
    kit->stretcher->setPitchScale(pitch);
    return 0;
}

int Elastique_GetFramesNeeded(ElastiqueHandle kit)
{
    if (!kit || kit->ended)
        return 0;
    kit->Prime();
    const double wanted = double(kit->outFrames + kReserve) - double(kit->Pending());
    if (wanted <= 0)
        return 0;
    return int(std::min<double>(std::ceil(wanted / kit->stretch), kElastiqueMaxFramesNeeded));
}

int Elastique_ProcessData(ElastiqueHandle kit, float* const* input, int frames, float* const* output)
{
    if (!kit)
        return kElastiqueNoInstance;
    if (!output || frames < 0 || (frames > 0 && !input))
        return kElastiqueBadParameter;
    if (frames > kElastiqueMaxFramesNeeded)
        return kElastiqueInputTooLarge;
    try
    {
        kit->Prime();
        if (!input && frames == 0)
        {
            if (!kit->ended)
            {
                kit->ended = true;
                // The stretcher holds back up to a window of output until more input pushes it
                // out: silence is fed until the output reaches what the input stands for, and the
                // frames that silence made beyond it are cut.
                const size_t want = size_t(std::llround(kit->expected));
                std::vector<float> zeros(kChunk, 0.0f);
                const float* in[2] = {zeros.data(), zeros.data()};
                for (int i = 0; i < 1024 && kit->handed + kit->Pending() < want; ++i)
                    kit->Feed(in, kChunk, false);
                const size_t keep = want > kit->handed ? want - kit->handed : 0;
                for (auto& p : kit->pending)
                    if (p.size() > kit->head + keep)
                        p.resize(kit->head + keep);
            }
            if (kit->Pending() < size_t(kit->outFrames))
                return -1;
            kit->Hand(output, size_t(kit->outFrames));
            return 0;
        }
        if (kit->ended)
            return kElastiqueBadParameter;
        kit->Feed(input, size_t(frames));
        // The reserve keeps this from happening; should the stretcher still hold back, the block
        // is short of output and the caller hears of it rather than receiving made-up frames.
        if (kit->Pending() < size_t(kit->outFrames))
            return kElastiqueStarved;
        kit->Hand(output, size_t(kit->outFrames));
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return kElastiqueOutOfMemory;
    }
}

int Elastique_FlushBuffer(ElastiqueHandle kit, float* const* output)
{
    if (!kit || !output)
        return 0;
    const size_t n = std::min(kit->Pending(), size_t(kit->outFrames));
    kit->Hand(output, n);
    return int(n);
}

void Elastique_DestroyInstance(ElastiqueHandle kit)
{
    if (kit)
        --sLive;
    delete kit;
}

int Elastique_LiveInstances()
{
    return sLive.load();
}
