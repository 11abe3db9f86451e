#include "platform/timepitch/timepitch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <rubberband/RubberBandStretcher.h>
#include <system_error>
#include <thread>
#include <vector>

using RubberBand::RubberBandStretcher;

namespace
{

// The stretcher is fed in pieces of at most this many frames, and its output taken after each.
constexpr int kChunk = 1024;
// Output kept pending beyond the next block, so that a block never waits on the stretcher's hops.
constexpr int kReserve = 8192;
// Output frames' worth of work handed to a lane's thread at a time: half the reserve, so that the
// thread's output is ready before the blocks reach it.
constexpr double kBatch = kReserve / 2;

std::atomic<int> sLive{0};

// One stretcher and the output it has made. The kit runs one stretcher per channel, the second on a
// thread of its own: two channels then take the time of one, and neither hears the other (one
// stretcher over both would share its analysis between them: the faster engine's "together" mode
// works on their sum and difference, and either engine's transient detection and the finer
// engine's guide read both channels, so a sound on one side shows on the other). Everything a
// lane's stretcher does runs as a job, in order, on the lane's thread (or at once when it has none);
// its output queue is shared with the caller under the lane's lock.
struct Lane
{
    std::unique_ptr<RubberBandStretcher> stretcher;
    int channels = 0;
    // Jobs' own state: output frames still to drop (the start delay), and a retrieve buffer.
    size_t toDrop = 0;
    std::vector<std::vector<float>> scratch;

    // Shared with the caller (under mutex when the lane has a thread).
    std::vector<std::vector<float>> pending;
    size_t head = 0; // frames before head are spent
    bool failed = false;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool busy = false, quit = false;
    // Jobs not yet handed to the thread (the caller's alone).
    std::vector<std::function<void()>> staged;
    double stagedOutput = 0;

    ~Lane()
    {
        if (thread.joinable())
        {
            {
                // Work not yet begun is dropped: nobody will take its output.
                std::lock_guard<std::mutex> lock(mutex);
                quit = true;
                jobs.clear();
            }
            changed.notify_all();
            thread.join();
        }
    }

    void Start()
    {
        try
        {
            thread = std::thread([this] { Work(); });
        }
        catch (const std::system_error&)
        {
            // Without a thread the lane's jobs run at once on the caller's.
        }
    }

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            changed.wait(lock, [&] { return quit || !jobs.empty(); });
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            lock.unlock();
            bool ok = true;
            try
            {
                job();
            }
            catch (const std::bad_alloc&)
            {
                ok = false;
            }
            lock.lock();
            failed = failed || !ok;
            busy = false;
            changed.notify_all();
        }
    }

    // Jobs are handed to the thread in batches of about kBatch output frames: a thread woken for
    // every block of a few hundred frames spends, on a busy machine, longer waiting to be scheduled
    // than working. `output` is the output frames the job stands for.
    void Post(std::function<void()> job, double output = 0)
    {
        if (!thread.joinable())
        {
            job();
            return;
        }
        staged.push_back(std::move(job));
        stagedOutput += output;
        if (stagedOutput >= kBatch)
            Send();
    }

    void Send()
    {
        if (staged.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& job : staged)
                jobs.push_back(std::move(job));
        }
        staged.clear();
        stagedOutput = 0;
        changed.notify_all();
    }

    // Holds the lock (when there is a thread) once the lane has n frames pending or nothing more
    // to do.
    std::unique_lock<std::mutex> WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
        if (thread.joinable())
        {
            lock.lock();
            if (Pending() >= n)
                return lock;
            lock.unlock();
            Send();
            lock.lock();
            changed.wait(lock, [&] { return Pending() >= n || (jobs.empty() && !busy); });
        }
        return lock;
    }
    std::unique_lock<std::mutex> Idle() { return WaitFor(SIZE_MAX); }

    size_t Pending() const { return pending[0].size() - head; }

    // In a job: the stretcher's output so far, less the frames still to drop, onto the queue.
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
            const size_t from = std::min(got, toDrop);
            toDrop -= from;
            if (got > from)
            {
                std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
                if (thread.joinable())
                    lock.lock();
                for (int c = 0; c < channels; ++c)
                    pending[size_t(c)].insert(pending[size_t(c)].end(), scratch[size_t(c)].begin() + long(from),
                                              scratch[size_t(c)].begin() + long(got));
                if (lock.owns_lock())
                    changed.notify_all();
            }
            if (got == 0)
                return;
        }
    }

    // In a job: frames of input (the lane's channels), in pieces the stretcher takes.
    void Process(const float* const* input, size_t frames)
    {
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
        Post([this] {
            const size_t pad = stretcher->getPreferredStartPad();
            toDrop = stretcher->getStartDelay();
            std::vector<float> zeros(std::max<size_t>(pad, 1), 0.0f);
            const float* in[2] = {zeros.data(), zeros.data()};
            Process(in, pad);
        });
    }

    // Input for the lane (output frames' worth of output), copied when the lane's thread takes it
    // later.
    void Feed(const float* const* input, size_t frames, double output)
    {
        if (!thread.joinable())
        {
            Process(input, frames);
            return;
        }
        auto copy = std::make_shared<std::vector<std::vector<float>>>();
        for (int c = 0; c < channels; ++c)
            copy->emplace_back(input[c], input[c] + frames);
        Post([this, copy, frames] {
            const float* in[2] = {(*copy)[0].data(), channels > 1 ? (*copy)[1].data() : nullptr};
            Process(in, frames);
        }, output);
    }

    void SetFactors(double stretch, double pitch)
    {
        Post([this, stretch, pitch] {
            stretcher->setTimeRatio(stretch);
            stretcher->setPitchScale(pitch);
        });
    }
};

} // namespace

struct ElastiqueInstance
{
    int outFrames = 0;
    int channels = 0;
    int mode = 0;
    float sampleRate = 0;
    // One lane for all channels, or one per channel (see Lane); made with the first factors (Build).
    std::vector<std::unique_ptr<Lane>> lanes;
    bool primed = false;
    bool ended = false;
    double stretch = 1.0;
    float pitchFactor = 1.0f;
    // The output the input given so far stands for (each piece times the stretch it was fed at), and
    // the output taken so far; the last frames are made up to the first and cut to it.
    double expected = 0;
    size_t handed = 0;
    // What the stretcher holds back once primed: the input it takes before its first output, and the
    // output frames then dropped (the start delay). Its windows grow with the rate (at 96 kHz the finer
    // engine's are twice those at 48 kHz), and until that much has gone in no output comes out.
    double latencyInput = 0, latencyOutput = 0;

    // The first lane's jobs run on the caller's thread, so its count is current; the others make the
    // same count from the same input, a little later.
    size_t Pending() const { return lanes[0]->Pending(); }

    // The least pending over the lanes, once every lane has done all it was given.
    size_t PendingWhenIdle()
    {
        size_t least = SIZE_MAX;
        for (auto& lane : lanes)
        {
            auto lock = lane->Idle();
            least = std::min(least, lane->Pending());
        }
        return least;
    }

    bool Failed()
    {
        for (auto& lane : lanes)
        {
            std::unique_lock<std::mutex> lock(lane->mutex);
            if (lane->failed)
                return true;
        }
        return false;
    }

    void Feed(const float* const* input, size_t frames, bool count = true)
    {
        if (count)
            expected += double(frames) * stretch;
        int c = 0;
        for (auto& lane : lanes)
        {
            lane->Feed(input + c, frames, double(frames) * stretch);
            c += lane->channels;
        }
    }

    // The stretchers, one per channel (see Lane), for the first pitch factor: both modes run in the
    // streaming mode, so the factors may change from one block to the next, and both on the finer
    // engine: mode 0 with its short window, as fast as the faster engine, mode 1 with its standard one.
    // The faster engine, without phase resets, keeps whatever phases the silence before the input left
    // its bins with: a steady tone stretched came out as much as 7 dB low (a 1 kHz tone at 96 kHz and
    // 125 %, 3.5 dB), with them 5 dB less clean; and a tone of 440 Hz at -6 dBFS shifted at its length
    // came out 0.5 dB low an octave up at 44.1 kHz (5.9 dB at 96 kHz) with peaks 1.8 dB above the
    // source's a semitone up, where the finer engine's short window keeps level within 0.1 dB and
    // peaks within 0.5 dB at 44.1 to 96 kHz. The pitch method is fixed here, the plain one when the
    // pitch does not change, where another would only cost time; when it does, mode 1 takes the
    // higher-quality one, and mode 0 the consistent one, as clean (the plain one leaves a shifted tone
    // some 25 dB less clean than the rubberband tool's) while its output keeps to the start delay the
    // stretcher reports (the higher-quality one's ends 370 frames early an octave down, which the kit
    // would then cut).
    void Build(float pitch)
    {
        if (!lanes.empty())
            return;
        RubberBandStretcher::Options options =
            RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner;
        if (mode == 0)
            options |= RubberBandStretcher::OptionWindowShort |
                       (pitch != 1.0f ? RubberBandStretcher::OptionPitchHighConsistency
                                      : RubberBandStretcher::OptionPitchHighSpeed);
        else
            options |= pitch != 1.0f ? RubberBandStretcher::OptionPitchHighQuality
                                     : RubberBandStretcher::OptionPitchHighSpeed;
        const int laneChannels = 1;
        try
        {
            for (int c = 0; c < channels; c += laneChannels)
            {
                auto lane = std::make_unique<Lane>();
                lane->channels = laneChannels;
                lane->stretcher =
                    std::make_unique<RubberBandStretcher>(size_t(sampleRate), size_t(laneChannels), options);
                lane->stretcher->setMaxProcessSize(kChunk);
                lane->pending.resize(size_t(laneChannels));
                lane->scratch.assign(size_t(laneChannels), std::vector<float>(kChunk * 8));
                lanes.push_back(std::move(lane));
            }
        }
        catch (const std::bad_alloc&)
        {
            lanes.clear();
            throw;
        }
        // The first lane works on the caller's thread, the others on their own.
        for (size_t i = 1; i < lanes.size(); ++i)
            lanes[i]->Start();
    }

    void Prime()
    {
        if (primed)
            return;
        Build(1.0f);
        primed = true;
        for (auto& lane : lanes)
            lane->Prime();
        // The first lane primed on this thread; the others hold back as much.
        latencyInput = double(lanes[0]->stretcher->getSamplesRequired());
        latencyOutput = double(lanes[0]->toDrop);
    }

    // The output the input given so far stands for but the stretcher has not yet given: short of its
    // latency (at the current stretch) at the start, the difference must go in on top of what the next
    // blocks need.
    double LatencyUnpaid() const
    {
        const double owed = expected - double(handed) - double(Pending());
        return std::max(0.0, stretch * latencyInput + latencyOutput - owed);
    }

    // n frames of every lane to the output, the rest of each block cleared; false when a lane has
    // fewer.
    bool Hand(float* const* output, size_t n)
    {
        int c = 0;
        for (auto& lane : lanes)
        {
            auto lock = lane->WaitFor(n);
            if (lane->Pending() < n)
                return false;
            for (int k = 0; k < lane->channels; ++k, ++c)
            {
                const std::vector<float>& p = lane->pending[size_t(k)];
                std::copy_n(p.begin() + long(lane->head), n, output[c]);
                std::fill(output[c] + n, output[c] + outFrames, 0.0f);
            }
            lane->head += n;
            // The spent frames are removed once they outweigh what is left.
            if (lane->head > size_t(kReserve) && lane->head > lane->Pending())
            {
                for (auto& p : lane->pending)
                    p.erase(p.begin(), p.begin() + long(lane->head));
                lane->head = 0;
            }
        }
        handed += n;
        return true;
    }
};

const char* Elastique_ErrorText(int code)
{
    switch (code)
    {
    case kElastiqueBadParameter:
        return "The time and pitch kit was given a setting it cannot use.";
    case kElastiqueOutOfMemory:
        return "There was not enough memory for the time and pitch kit.";
    case kElastiqueNoInstance:
        return "The time and pitch kit was not started.";
    case kElastiqueInputTooLarge:
        return "The time and pitch kit was given more audio at once than it takes.";
    case kElastiqueStarved:
        return "The time and pitch kit gave back less audio than the new length needs.";
    default:
        return nullptr;
    }
}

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
        kit->mode = mode;
        kit->sampleRate = sampleRate;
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
    // The engine sets the factors after every block; only a change reaches the stretchers.
    if (!kit->lanes.empty() && *stretch == kit->stretch && pitch == kit->pitchFactor)
        return 0;
    kit->stretch = *stretch;
    kit->pitchFactor = pitch;
    try
    {
        kit->Build(pitch);
        for (auto& lane : kit->lanes)
            lane->SetFactors(*stretch, pitch);
    }
    catch (const std::bad_alloc&)
    {
        return kElastiqueOutOfMemory;
    }
    return 0;
}

int Elastique_GetFramesNeeded(ElastiqueHandle kit)
{
    if (!kit || kit->ended)
        return 0;
    try
    {
        kit->Prime();
    }
    catch (const std::bad_alloc&)
    {
    }
    if (kit->lanes.empty())
        return 0;
    double wanted = double(kit->outFrames + kReserve) - double(kit->Pending());
    if (wanted <= 0)
        return 0;
    // The stretcher's latency is met first: a block asking only for its output's worth would, while the
    // latency is unpaid, come back short (at 96 kHz the first block at 125 % gave no output at all).
    wanted += kit->LatencyUnpaid();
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
                for (int i = 0; i < 1024 && kit->handed + kit->PendingWhenIdle() < want; ++i)
                    kit->Feed(in, kChunk, false);
                const size_t keep = want > kit->handed ? want - kit->handed : 0;
                for (auto& lane : kit->lanes)
                {
                    auto lock = lane->Idle();
                    for (auto& p : lane->pending)
                        if (p.size() > lane->head + keep)
                            p.resize(lane->head + keep);
                }
            }
            if (kit->Failed())
                return kElastiqueOutOfMemory;
            if (kit->PendingWhenIdle() < size_t(kit->outFrames))
                return -1;
            kit->Hand(output, size_t(kit->outFrames));
            return 0;
        }
        if (kit->ended)
            return kElastiqueBadParameter;
        kit->Feed(input, size_t(frames));
        if (kit->Failed())
            return kElastiqueOutOfMemory;
        // The reserve keeps this from happening; should the stretcher still hold back, the block
        // is short of output and the caller hears of it rather than receiving made-up frames.
        if (kit->Pending() < size_t(kit->outFrames) || !kit->Hand(output, size_t(kit->outFrames)))
            return kElastiqueStarved;
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return kElastiqueOutOfMemory;
    }
}

int Elastique_FlushBuffer(ElastiqueHandle kit, float* const* output)
{
    if (!kit || !output || kit->lanes.empty())
        return 0;
    const size_t n = std::min(kit->PendingWhenIdle(), size_t(kit->outFrames));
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
