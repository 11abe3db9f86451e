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
// The input's ends are continued by repeating the stretch next to them (see RepeatLag): the frames
// kept of each channel, the shortest repeat tried, and, as fractions of a second, the frames matched
// and the longest repeat (a 25 Hz period). The match takes every kMatchStride-th frame: the lags are
// tried one by one all the same, and it costs a quarter.
constexpr size_t kHistory = 16384;
constexpr size_t kShortestRepeat = 64;
constexpr double kMatchSeconds = 0.01, kLongestRepeatSeconds = 0.04;
constexpr size_t kMatchStride = 4;
// A lane keeps its stretcher's last input frames (at least kRecent, at most twice that), from which a
// stretcher taking over mid-run starts (see Lane::SwitchTo); the old one's output fades out under the
// new one's over kFadeSeconds.
constexpr size_t kRecent = 65536;
constexpr double kFadeSeconds = 0.01;
// The output's start is joined to the input's own (see ElastiqueInstance::JoinStart): moved back or on
// by up to kJoinLagSeconds (5 ms in all, a 200 Hz period) to where it best matches the input's first
// kJoinSeconds, over which it then fades in from them.
constexpr double kJoinSeconds = 0.01, kJoinLagSeconds = 0.0025;

// Adds to each channel's tail in `tails` the last frames of `input` (at most `keep`). A tail is trimmed
// back to its last `keep` frames only once it has doubled, so that each frame is copied about twice.
void KeepTails(std::vector<std::vector<float>>& tails, const float* const* input, int channels, size_t frames,
               size_t keep)
{
    tails.resize(size_t(channels));
    for (int c = 0; c < channels; ++c)
    {
        std::vector<float>& t = tails[size_t(c)];
        const size_t take = std::min(keep, frames);
        t.insert(t.end(), input[c] + (frames - take), input[c] + frames);
        if (t.size() > 2 * keep)
            t.erase(t.begin(), t.end() - long(keep));
    }
}

std::atomic<int> sLive{0};

// The finer engine's standard window (mode 1) works at the time ratio stretch x pitch, and strictly
// between 1/16 and 1/8 it reads past the end of its own analysis buffer: valgrind shows invalid reads
// in its channel analysis for every such ratio tried (0.0626 to 0.1249, at 44.1, 96 and 192 kHz,
// pitches 1/2 to 2), and none at 1/16 or 1/8 themselves, below 1/16 down to the smallest factors,
// or from 1/8 up to the largest. The short window (mode 0) runs clean over the whole range, so a
// mode 1 run whose ratio falls in there goes on with the short window (see ElastiqueInstance::Options).
bool ReadsPastItsWindow(double ratio)
{
    return ratio > 1.0 / 16 && ratio < 1.0 / 8;
}

// The repeat that best continues a channel past its last frame h at rate: the lag at which its last
// frames (kMatchSeconds of them) best match (normalised cross-correlation) the frames that lag
// earlier. 0 when those last frames are silent: the channel then goes on in silence.
size_t RepeatLag(const std::vector<float>& h, double rate)
{
    const size_t n = h.size();
    const size_t match = std::min(size_t(rate * kMatchSeconds), n / 2);
    if (match == 0)
        return n;
    if (std::all_of(h.end() - long(match), h.end(), [](float x) { return x == 0.0f; }))
        return 0;
    double energy = 0;
    for (size_t i = n - match; i < n; i += kMatchStride)
        energy += double(h[i]) * double(h[i]);
    const size_t longest = std::min(size_t(rate * kLongestRepeatSeconds), n - match);
    size_t best = longest;
    double bestScore = -2;
    for (size_t lag = std::min(kShortestRepeat, longest); lag <= longest; ++lag)
    {
        double cross = 0, earlier = 0;
        for (size_t i = n - match; i < n; i += kMatchStride)
        {
            cross += double(h[i]) * double(h[i - lag]);
            earlier += double(h[i - lag]) * double(h[i - lag]);
        }
        const double score = earlier > 0 ? cross / std::sqrt(earlier * energy) : -1;
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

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
    // Jobs' own state: output frames still to drop (the start delay), a retrieve buffer, the
    // stretcher's last input frames (see kRecent), and the frames of a stretcher replaced mid-run that
    // still fade out under its successor's first output (from fadeAt on).
    size_t toDrop = 0;
    std::vector<std::vector<float>> scratch;
    std::vector<std::vector<float>> recent;
    std::vector<std::vector<float>> fading;
    size_t fadeAt = 0;
    // Jobs' own state, from the first input on: the output that input stands for (each piece times
    // the stretch it was fed at), and the output the stretchers have given.
    double owed = 0, made = 0;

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
            if (got > from && !fading.empty())
            {
                // A linear cross-fade from the replaced stretcher's frames to these.
                const size_t fade = fading[0].size();
                const size_t mixed = std::min(got - from, fade - fadeAt);
                for (int c = 0; c < channels; ++c)
                    for (size_t i = 0; i < mixed; ++i)
                    {
                        const float w = float(double(fadeAt + i + 1) / double(fade + 1));
                        float& x = scratch[size_t(c)][from + i];
                        x = w * x + (1.0f - w) * fading[size_t(c)][fadeAt + i];
                    }
                fadeAt += mixed;
                if (fadeAt >= fade)
                    fading.clear();
            }
            if (got > from)
            {
                std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
                if (thread.joinable())
                    lock.lock();
                for (int c = 0; c < channels; ++c)
                    pending[size_t(c)].insert(pending[size_t(c)].end(),
                                              scratch[size_t(c)].begin() + long(from),
                                              scratch[size_t(c)].begin() + long(got));
                made += double(got - from);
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
        KeepTails(recent, input, channels, frames, kRecent);
    }

    // The frames the stretcher starts from before its first input: twice the pad it asks for. From
    // that pad alone the finer engine's standard window came out low for the output's first 10 to
    // 15 ms (up to 3.4 dB under a 440 Hz tone in its first 5 ms, at 44.1 to 96 kHz) even when the pad
    // continued the input seamlessly; from twice as much it keeps the tone's level from the first
    // frame, within 0.1 dB (the short window, within 0.5 dB from the pad alone, within 0.15 dB).
    size_t StartFrames() const { return 2 * stretcher->getPreferredStartPad(); }
    // The output frames dropped before the first input's: the start delay the stretcher reports for
    // its pad, and the output of the frames put before that pad (at the time ratio). The output then
    // lines up with the input from the first frame.
    size_t StartDrop() const
    {
        const size_t pad = stretcher->getPreferredStartPad();
        return stretcher->getStartDelay() + size_t(std::llround(double(pad) * stretcher->getTimeRatio()));
    }

    // The stretcher starts with silence (see StartFrames), and its output drops what StartDrop gives.
    void Prime()
    {
        Post(
            [this]
            {
                const size_t pad = StartFrames();
                toDrop = StartDrop();
                std::vector<float> zeros(std::max<size_t>(pad, 1), 0.0f);
                const float* in[2] = {zeros.data(), zeros.data()};
                Process(in, pad);
            });
    }

    // Starts the stretcher over from the frames before its first input: each channel's reversed
    // first frames (so that their continuation, at lag, runs backward from the input's start) in place
    // of the silence it was primed with. The start delay and the latency stay as they were, but for
    // the last `early` frames of what the start delay drops, which the output keeps (see
    // ElastiqueInstance::JoinStart).
    void Lead(std::vector<std::vector<float>> reversed, std::vector<size_t> lags, size_t early)
    {
        Post(
            [this, reversed = std::move(reversed), lags = std::move(lags), early]
            {
                stretcher->reset();
                const size_t pad = StartFrames();
                toDrop = StartDrop() - std::min(early, StartDrop());
                std::vector<std::vector<float>> before(size_t(channels),
                                                       std::vector<float>(std::max<size_t>(pad, 1), 0.0f));
                for (size_t c = 0; c < size_t(channels); ++c)
                    if (const size_t lag = lags[c])
                    {
                        const std::vector<float>& r = reversed[c];
                        // Frame pad - 1 - k comes k + 1 frames before the input's first.
                        for (size_t k = 0; k < pad; ++k)
                            before[c][pad - 1 - k] = r[r.size() - lag + k % lag];
                    }
                {
                    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
                    if (thread.joinable())
                        lock.lock();
                    for (auto& p : pending)
                        p.clear();
                    head = 0;
                }
                recent.clear();
                fading.clear();
                owed = made = 0;
                const float* in[2] = {before[0].data(), channels > 1 ? before[1].data() : nullptr};
                Process(in, pad);
            });
    }

    // Input for the lane (output frames' worth of output), copied when the lane's thread takes it
    // later.
    void Feed(const float* const* input, size_t frames, double output)
    {
        if (!thread.joinable())
        {
            owed += output;
            Process(input, frames);
            return;
        }
        auto copy = std::make_shared<std::vector<std::vector<float>>>();
        for (int c = 0; c < channels; ++c)
            copy->emplace_back(input[c], input[c] + frames);
        Post(
            [this, copy, frames, output]
            {
                owed += output;
                const float* in[2] = {(*copy)[0].data(), channels > 1 ? (*copy)[1].data() : nullptr};
                Process(in, frames);
            },
            output);
    }

    void SetFactors(double stretch, double pitch)
    {
        Post(
            [this, stretch, pitch]
            {
                stretcher->setTimeRatio(stretch);
                stretcher->setPitchScale(pitch);
            });
    }

    // Hands the lane, mid-run, to a new stretcher made with options at the factors given. The old one
    // is told its input has ended and gives the output it held back; the new one starts from the
    // input frames the output still owed stands for (at the old ratio), primed with the frames before
    // them as at the start (see StartFrames), so that its output takes up where the queue's left off,
    // the old one's fading out under it over its first kFadeSeconds. (The held output's own length is
    // no measure of that: the ended stretcher gives a tail past its input.) Nothing changes when the
    // new stretcher cannot be made.
    void SwitchTo(RubberBandStretcher::Options options, double rate, double stretch, double pitch)
    {
        Post(
            [this, options, rate, stretch, pitch]
            {
                auto next = std::make_unique<RubberBandStretcher>(size_t(rate), size_t(channels), options);
                next->setMaxProcessSize(kChunk);
                next->setTimeRatio(stretch);
                next->setPitchScale(pitch);
                const size_t start = 2 * next->getPreferredStartPad();
                std::vector<std::vector<float>> held(static_cast<size_t>(channels));
                recent.resize(size_t(channels));
                const double oldRatio = stretcher->getTimeRatio();
                float silence = 0;
                const float* none[2] = {&silence, &silence};
                stretcher->process(none, 0, true);
                // The old stretcher has ended: short of memory from here the lane fails rather than
                // go on without one.
                try
                {
                    for (;;)
                    {
                        const int available = stretcher->available();
                        if (available <= 0)
                            break;
                        const size_t n = std::min<size_t>(size_t(available), scratch[0].size());
                        float* out[2] = {scratch[0].data(), channels > 1 ? scratch[1].data() : nullptr};
                        const size_t got = stretcher->retrieve(out, n);
                        if (got == 0)
                            break;
                        const size_t from = std::min(got, toDrop);
                        toDrop -= from;
                        for (int c = 0; c < channels; ++c)
                            held[size_t(c)].insert(held[size_t(c)].end(),
                                                   scratch[size_t(c)].begin() + long(from),
                                                   scratch[size_t(c)].begin() + long(got));
                    }
                    stretcher = std::move(next);
                    // The input the output still owed stands for (at the old ratio), and the frames
                    // before it, zeros where the lane has none.
                    const size_t have = recent[0].size();
                    const size_t back =
                        std::min(have, size_t(std::llround(std::max(0.0, owed - made) / oldRatio)));
                    std::vector<std::vector<float>> again(size_t(channels),
                                                          std::vector<float>(start + back, 0.0f));
                    const size_t known = std::min(have, start + back);
                    for (size_t c = 0; c < size_t(channels); ++c)
                        std::copy(recent[c].end() - long(known), recent[c].end(),
                                  again[c].end() - long(known));
                    recent.clear();
                    toDrop = StartDrop();
                    const size_t fade = std::min(held[0].size(), size_t(std::llround(rate * kFadeSeconds)));
                    for (auto& h : held)
                        h.resize(fade);
                    fading = fade > 0 ? std::move(held) : std::vector<std::vector<float>>();
                    fadeAt = 0;
                    const float* in[2] = {again[0].data(), channels > 1 ? again[1].data() : nullptr};
                    Process(in, start + back);
                }
                catch (const std::bad_alloc&)
                {
                    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
                    if (thread.joinable())
                        lock.lock();
                    failed = true;
                    throw;
                }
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
    bool led = false;
    bool joined = false;
    // Mode 1 on the short window: once its ratio has fallen where the standard window reads past its
    // buffer, for the rest of the run.
    bool shortWindow = false;
    bool ended = false;
    // The input frames the last Elastique_GetFramesNeeded asked for (-1 once given): a block of fewer
    // is the input's last.
    int asked = -1;
    // Each channel's last input frames (at least kHistory of them, or all there were, at most twice
    // that), which continue the input past its end.
    std::vector<std::vector<float>> history;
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
        {
            expected += double(frames) * stretch;
            KeepTails(history, input, channels, frames, kHistory);
        }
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
    //
    // Mode 1 takes mode 0's options where its ratio falls in the standard window's fault (see
    // ReadsPastItsWindow): from the start when the first factors fall there, or from the first
    // factors that do (see Lane::SwitchTo); it keeps them for the rest of the run, so that a ratio
    // hovering at the fault's edge costs one hand-over, not one at every crossing.
    RubberBandStretcher::Options Options(float pitch, bool shortOne) const
    {
        RubberBandStretcher::Options options =
            RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner;
        if (mode == 0 || shortOne)
            options |= RubberBandStretcher::OptionWindowShort |
                       (pitch != 1.0f ? RubberBandStretcher::OptionPitchHighConsistency
                                      : RubberBandStretcher::OptionPitchHighSpeed);
        else
            options |= pitch != 1.0f ? RubberBandStretcher::OptionPitchHighQuality
                                     : RubberBandStretcher::OptionPitchHighSpeed;
        return options;
    }

    void Build(float pitch)
    {
        if (!lanes.empty())
            return;
        const RubberBandStretcher::Options options = Options(pitch, shortWindow);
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

    // Before the first input: the stretchers start over from a continuation of that input backward in
    // time, each channel's first stretch repeated at the lag that best matches what follows (see
    // RepeatLag), in place of the silence they were primed with. From silence a tone's abrupt start
    // came out low for its first 3 ms and then up to 0.8 dB over the source (an octave up).
    void Lead(const float* const* input, size_t frames)
    {
        led = true;
        const size_t n = std::min(frames, kHistory);
        int c = 0;
        for (auto& lane : lanes)
        {
            std::vector<std::vector<float>> reversed;
            std::vector<size_t> lags;
            for (int k = 0; k < lane->channels; ++k, ++c)
            {
                reversed.emplace_back(std::make_reverse_iterator(input[c] + n),
                                      std::make_reverse_iterator(input[c]));
                lags.push_back(RepeatLag(reversed.back(), sampleRate));
            }
            lane->Lead(std::move(reversed), std::move(lags), JoinEarly());
        }
    }

    // The output frames kept from before the input's start, so that the join's lag may move the output
    // back as far as on (see JoinStart); none when the pitch changes, where there is no join.
    size_t JoinEarly() const
    {
        return pitchFactor == 1.0f ? size_t(double(sampleRate) * kJoinLagSeconds) : 0;
    }

    // The stretchers carry each tone's phase on from the first frame they take, the frames put before
    // the input included, and at their output's rate: a stretch brings every tone to the input's first
    // frame a part of a cycle off, and the output starts, and so ends, at another point of each cycle
    // than the input does (a 440 Hz sine starting at zero, at half scale and 48 kHz, stretched to 80 %
    // or 125 % began at up to 0.47 of full scale, a step to it from the silence before some 16 times
    // the sine's own largest, and ended as far from where the input does). With the length alone
    // changing (pitch 1), each lane's output is joined to its input's start: it moves back or on by
    // the lag, up to kJoinLagSeconds either way (its output keeps that much from before the input's
    // start, see JoinEarly), at which its first frames best match the input's (normalised
    // cross-correlation, summed over the lane's channels), so that its tones take up the input's
    // phases, and its first kJoinSeconds fade from the input's own frames to it, so that the first
    // frame is the input's. Each lane has a lag of its own: its stretcher's phases are its own, and
    // one lag for all lanes matched neither of two channels' different tones. A silent input or
    // output leaves the output where it was.
    void JoinStart(const float* const* input, size_t frames)
    {
        joined = true;
        if (pitchFactor != 1.0f)
            return;
        const size_t match = std::min(size_t(double(sampleRate) * kJoinSeconds), frames);
        const size_t early = JoinEarly(), most = 2 * early;
        int c = 0;
        for (auto& lane : lanes)
        {
            const float* const* in = input + c;
            c += lane->channels;
            auto lock = lane->WaitFor(match + most);
            if (match == 0 || lane->Pending() < match)
            {
                lane->head += std::min(early, lane->Pending());
                continue;
            }
            const size_t lags = std::min(most, lane->Pending() - match);
            size_t best = std::min(early, lags);
            double bestScore = 0;
            for (size_t lag = 0; lag <= lags; ++lag)
            {
                double score = 0;
                for (int k = 0; k < lane->channels; ++k)
                {
                    const float* out = lane->pending[size_t(k)].data() + lane->head + lag;
                    double cross = 0, outEnergy = 0, inEnergy = 0;
                    for (size_t i = 0; i < match; ++i)
                    {
                        cross += double(out[i]) * double(in[k][i]);
                        outEnergy += double(out[i]) * double(out[i]);
                        inEnergy += double(in[k][i]) * double(in[k][i]);
                    }
                    if (outEnergy > 0 && inEnergy > 0)
                        score += cross / std::sqrt(outEnergy * inEnergy);
                }
                if (score > bestScore)
                {
                    bestScore = score;
                    best = lag;
                }
            }
            lane->head += best;
            for (int k = 0; k < lane->channels; ++k)
                FadeIn(lane->pending[size_t(k)].data() + lane->head, in[k], match);
        }
    }

    // A linear cross-fade over n frames from the input's frames `in` to out, in place in out.
    static void FadeIn(float* out, const float* in, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float w = float(double(i + 1) / double(n + 1));
            out[i] = w * out[i] + (1.0f - w) * in[i];
        }
    }

    // The output the input given so far stands for but the stretcher has not yet given: short of its
    // latency (at the current stretch) at the start, the difference must go in on top of what the next
    // blocks need.
    double LatencyUnpaid() const
    {
        const double owed = expected - double(handed) - double(Pending());
        return std::max(0.0, stretch * latencyInput + latencyOutput - owed);
    }

    // Ends the input. The stretcher holds back up to a window of output until more input pushes it
    // out, and what it makes of the frames just before an abrupt end overshoots (an octave up, a 440 Hz
    // tone came out 3 dB over the source in its last 4 ms): the input is continued, each channel by
    // repeating its last stretch at the lag that best matches what came before (a steady tone goes on
    // as it was, silence as silence), until the output reaches what the input stands for, and the
    // frames that continuation made beyond it are cut.
    void Finish()
    {
        ended = true;
        const size_t want = size_t(std::llround(expected));
        history.resize(size_t(channels));
        std::vector<size_t> lags;
        for (const std::vector<float>& h : history)
            lags.push_back(RepeatLag(h, sampleRate));
        std::vector<std::vector<float>> more(size_t(channels), std::vector<float>(kChunk, 0.0f));
        const float* in[2] = {more[0].data(), more[channels > 1 ? 1 : 0].data()};
        size_t at = 0;
        for (int i = 0; i < 1024 && handed + PendingWhenIdle() < want; ++i, at += kChunk)
        {
            for (size_t c = 0; c < size_t(channels); ++c)
                if (const size_t lag = lags[c])
                {
                    const std::vector<float>& h = history[c];
                    for (size_t k = 0; k < kChunk; ++k)
                        more[c][k] = h[h.size() - lag + (at + k) % lag];
                }
            Feed(in, kChunk, false);
        }
        const size_t keep = want > handed ? want - handed : 0;
        for (auto& lane : lanes)
        {
            auto lock = lane->Idle();
            for (auto& p : lane->pending)
                if (p.size() > lane->head + keep)
                    p.resize(lane->head + keep);
        }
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
        const bool toShort =
            kit->mode == 1 && !kit->shortWindow && ReadsPastItsWindow(double(*stretch) * double(pitch));
        if (toShort && kit->lanes.empty())
            kit->shortWindow = true;
        kit->Build(pitch);
        if (toShort && !kit->shortWindow)
        {
            // Until every lane is handed over the pitch counts as not set, so that the next call
            // tries again.
            kit->pitchFactor = 0;
            for (auto& lane : kit->lanes)
                lane->SwitchTo(kit->Options(pitch, true), double(kit->sampleRate), *stretch, pitch);
            kit->shortWindow = true;
            kit->pitchFactor = pitch;
        }
        else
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
    kit->asked = int(std::min<double>(std::ceil(wanted / kit->stretch), kElastiqueMaxFramesNeeded));
    return kit->asked;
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
                kit->Finish();
            if (kit->Failed())
                return kElastiqueOutOfMemory;
            if (kit->PendingWhenIdle() < size_t(kit->outFrames))
                return -1;
            kit->Hand(output, size_t(kit->outFrames));
            return 0;
        }
        if (kit->ended)
            return kElastiqueBadParameter;
        const bool last = kit->asked > 0 && frames < kit->asked;
        kit->asked = -1;
        if (!kit->led && frames > 0)
            kit->Lead(input, size_t(frames));
        kit->Feed(input, size_t(frames));
        if (!kit->joined && frames > 0)
            kit->JoinStart(input, size_t(frames));
        if (last)
            kit->Finish();
        if (kit->Failed())
            return kElastiqueOutOfMemory;
        // The last block gives what is left of the output, up to a block (the rest cleared); the
        // drain then gives the remainder.
        if (last)
        {
            kit->Hand(output, std::min(kit->PendingWhenIdle(), size_t(kit->outFrames)));
            return 0;
        }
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
