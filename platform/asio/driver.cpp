// The audio driver bundle: one device, opened by ASIOInit over a JACK server (live) or over the dummy
// clock (headless), with two buffer halves per created channel. Each cycle fills the inputs' half,
// calls the host's buffer switch for that half, and hands the outputs' half to JACK.

#include "platform/asio/AudioDriver.h"
#include "platform/asio/dummy_control.h"
#include "platform/base/backend_choice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jack/jack.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

enum class Backend
{
    None,
    Dummy,
    Jack,
};

struct Buffer
{
    bool isInput = false;
    int32_t channel = 0;
    ASIOSampleType type = kASIOInt32;
    std::vector<uint8_t> data; // both halves
    void* halves[2] = {nullptr, nullptr};
};

// A ring of floats of a fixed room, made on the main thread and used by the audio thread alone.
struct Fifo
{
    std::vector<float> room;
    size_t read = 0, count = 0;

    void Make(size_t frames)
    {
        room.assign(frames, 0.0f);
        read = count = 0;
    }
    // Appends n samples; what does not fit is dropped (the room is made larger than a cycle needs).
    void Push(const float* p, size_t n)
    {
        for (size_t i = 0; i < n && count < room.size(); ++i, ++count)
            room[(read + count) % room.size()] = p ? p[i] : 0.0f;
    }
    // Takes n samples into p (may be null), silence for those not there.
    void Pop(float* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            float v = 0.0f;
            if (count > 0)
            {
                v = room[read];
                read = (read + 1) % room.size();
                --count;
            }
            if (p)
                p[i] = v;
        }
    }
};

// The conversion between the rate the host set and the device's own, for the device's two output and
// two input channels. Made whole on the main thread, then handed to the audio thread, which alone uses
// it until it hands it back.
struct Conversion
{
    double hostRate = 0.0;
    double ratio = 1.0; // device rate / host rate
    int32_t bufferSize = 0;
    void* out[2] = {nullptr, nullptr}; // host rate to the device's
    void* in[2] = {nullptr, nullptr};  // the device's rate to the host's
    Fifo played[2];                    // converted output, at the device's rate
    Fifo heard[2];                     // converted input, at the host's rate
    std::vector<float> hostBlock;      // one host half as floats
    std::vector<float> deviceBlock;    // a converter's output
};

// What the JACK client's outputs owe the clients after it. JACK runs a client again at once, for the
// cycle that began meanwhile (a catch-up), when its run ended in a later cycle than the one it began
// in (it finished late), and also when it began only after its cycle was over (the machine woke it
// late: that run, and those for the cycles missed, all end in that cycle). The clients after ours take
// our outputs once a cycle, as soon as the first of our runs to end in it has ended; a block written by
// a later run ending in the same cycle would be written over by the next cycle's before anyone took it,
// and that block of the host's output would never be heard. So the cycle in which a run ENDS decides
// what it does with its block (the cycle it began in does not: a catch-up may itself end late, and is
// then the first to end in its cycle): the first run to end in a cycle puts out the oldest block
// waiting here and puts its own behind the others, or puts out its own when none wait; a later run
// ending in the same cycle leaves the outputs as they are (the clients after ours may be reading them)
// and puts its block behind the waiting ones. The host's sound goes on a block later for each such
// run, none of it lost. The inputs are taken in every run (a take loses nothing).
// The delay goes again where the host's sound is silent (every sample of both channels 0, as between
// plays or in a silent stretch within one): a silent block never waits behind others, so each silent
// block while blocks wait takes one block of delay away, and loses nothing that sounds. The line holds
// kDelayFrames frames whatever the block size (2.7 s at 48 kHz); a run whose block finds it full puts
// nothing out of its own and its block is lost, and counted. The position the host reads
// (ASIOGetSamplePosition) counts the frames that went out, and the silence given back, not those
// waiting, so that the play line shows what is heard.
// Made on the main thread with the buffers; used by the process thread alone.
constexpr int32_t kDelayFrames = 1 << 17;
struct OutputDelay
{
    int32_t frames = 0;             // per block: the buffers' size when made
    int32_t capacity = 0;           // blocks the line holds: kDelayFrames / frames
    std::vector<float> room;        // capacity blocks of two channels
    std::vector<int32_t> taken;     // per block waiting: the host frames its run took
    std::vector<float> scratch[2];  // this run's block
    int32_t head = 0, depth = 0;    // the oldest block waiting, and how many wait
    jack_nframes_t lastEnd = 0;     // the cycle in which the last run ended
    bool ran = false;               // whether a run has ended since the reset (in lastEnd)
    // Late runs whose block waited, those whose block was lost (the line full), silent blocks given
    // back while others waited, and the most blocks that waited at once.
    std::atomic<long> caughtUp{0}, lost{0}, givenBack{0};
    std::atomic<int32_t> deepest{0};

    // Main thread, with the buffers (the client stopped): room for blocks of `n` frames, none waiting.
    void Make(int32_t n)
    {
        frames = n;
        capacity = n > 0 ? std::max(kDelayFrames / n, 1) : 0;
        room.assign(size_t(capacity) * 2 * size_t(n), 0.0f);
        taken.assign(size_t(capacity), 0);
        for (auto& block : scratch)
            block.assign(size_t(n), 0.0f);
        Reset();
    }
    void Reset()
    {
        head = depth = 0;
        ran = false;
    }

    float* Block(int32_t i, int channel)
    {
        return room.data() + (size_t(i % capacity) * 2 + size_t(channel)) * size_t(frames);
    }
    // Puts a block behind the waiting ones (there is room).
    void Push(float* const* block, int32_t hostFrames)
    {
        for (int c = 0; c < 2; ++c)
            std::copy(block[c], block[c] + frames, Block(head + depth, c));
        taken[size_t((head + depth) % capacity)] = hostFrames;
        ++depth;
        if (depth > deepest.load(std::memory_order_relaxed))
            deepest.store(depth, std::memory_order_relaxed);
    }
    // Takes the oldest block waiting into out (there is one): the host frames its run took.
    int32_t Pop(float* const* out)
    {
        for (int c = 0; c < 2; ++c)
            std::copy(Block(head, c), Block(head, c) + frames, out[c]);
        const int32_t hostFrames = taken[size_t(head)];
        head = (head + 1) % capacity;
        --depth;
        return hostFrames;
    }
};

// What each run of the process callback did, noted when ZEPH_JACK_RUNS names a file: the server's
// cycle (frame time) as it began and as it ended, what became of its block, and how many blocks waited
// after it. The notes go into room made when the device opens and are written to the file when the
// device stops, never from the process thread.
struct RunNote
{
    jack_nframes_t start = 0, end = 0;
    char what = 0; // 'o' own block out, 'w' the oldest waiting out (own behind), 'h' held, 'g' silent
                   // and given back, 'l' lost (the line full), 'd' direct (a period not the buffers')
    int32_t depth = 0;
};
struct RunNotes
{
    std::string path;
    std::vector<RunNote> notes; // room for kRunNotes
    std::atomic<size_t> count{0};
    static constexpr size_t kRunNotes = size_t(1) << 20; // 91 minutes of 256-frame cycles at 48 kHz
};

struct Driver
{
    Backend backend = Backend::None;
    bool created = false;
    std::atomic<bool> started{false};
    int32_t inputs = 2, outputs = 2;
    double rate = 44100.0;
    // The rate the host's buffers run at: the device's own, or under a conversion the rate the host set.
    double hostRate = 44100.0;
    int32_t bufferSize = 256;
    // The server's buffer size as its callback last told it: the size the next buffers are made with.
    std::atomic<int32_t> serverSize{256};
    int32_t clockSource = 0;
    ASIOCallbacks callbacks{};
    std::atomic<bool> haveCallbacks{false};
    std::vector<Buffer> buffers;
    std::atomic<int64_t> position{0};
    int32_t half = 0; // the half the next cycle fills
    // The conversion the cycles run (null: none), the audio thread's while cycles run on a thread of
    // their own. A new one (or kNoConversion) waits in `next` until the next cycle takes it and hands
    // the old one back through `retired`.
    Conversion* conversion = nullptr;
    std::atomic<Conversion*> next{nullptr};
    std::atomic<Conversion*> retired{nullptr};
    std::vector<double> pairs;
    bool converting = false; // the main thread's note that a conversion is in place
    // JACK
    jack_client_t* client = nullptr;
    OutputDelay delay;
    // The frames the host's output has had heard through the delay line (what went out of it and the
    // silence it gave back), the position the host reads while the process callback runs the cycles
    // (`delayed`); the process thread's alone to write.
    std::atomic<int64_t> heard{0};
    std::atomic<bool> delayed{false};
    RunNotes runs;
    jack_port_t* outPorts[2] = {nullptr, nullptr};
    jack_port_t* inPorts[2] = {nullptr, nullptr};
    // The connections of our ports when the client last stopped (our port's short name, the other
    // port's full name): deactivating drops them, and the next start puts them back.
    std::vector<std::pair<std::string, std::string>> connections;
    bool connectedOnce = false;
    // Set by JACK's shutdown callback (on a JACK thread) when the server went away.
    std::atomic<bool> serverGone{false};
    // dummy clock
    std::thread clock;
    std::atomic<bool> clockRun{false};
};

Driver sDriver;
TamsinDummySetup sSetup;
std::atomic<TamsinPanelPresenterFn> sPresenter{nullptr};
TamsinRateConverter sConverter{};
// What `next` holds to ask the cycle to stop converting.
Conversion sNoConversion;
Conversion* const kNoConversion = &sNoConversion;
std::atomic<int32_t> sCalls[kASIOEntryPointCount];

int32_t Width(ASIOSampleType type)
{
    switch (type)
    {
    case kASIOInt16:
        return 2;
    case kASIOInt24:
        return 3;
    case kASIOInt32:
    case kASIOInt32LSB24:
        return 4;
    default:
        return 0;
    }
}

// Counts the call and answers whether the test setup makes entry point i fail.
bool Fails(int i)
{
    sCalls[i].fetch_add(1, std::memory_order_relaxed);
    return sDriver.backend == Backend::Dummy && (sSetup.failing & (1u << i)) != 0;
}

ASIOSampleType ChannelType(int32_t channel, bool isInput)
{
    if (sDriver.backend != Backend::Dummy)
        return kASIOInt32;
    if (isInput)
        return sSetup.inputType;
    if ((channel & 1) && sSetup.secondOutputType != -1)
        return sSetup.secondOutputType;
    return sSetup.outputType;
}

// Sample i of a buffer half as a float, and back, at the half's type (processor byte order).
float ReadSample(const uint8_t* p, ASIOSampleType type, int32_t i)
{
    switch (type)
    {
    case kASIOInt16:
    {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return float(v) / 32768.0f;
    }
    case kASIOInt24:
    {
        const uint8_t* s = p + 3 * i;
        int32_t v = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
        return float(v) / 8388608.0f;
    }
    case kASIOInt32:
    {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return float(double(v) / 2147483648.0);
    }
    case kASIOInt32LSB24:
    {
        uint32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        const int32_t v = int32_t(w << 8) >> 8;
        return float(v) / 8388608.0f;
    }
    default:
        return 0.0f;
    }
}

void WriteSample(uint8_t* p, ASIOSampleType type, int32_t i, float f)
{
    const double d = std::clamp(double(f), -1.0, 1.0);
    switch (type)
    {
    case kASIOInt16:
    {
        const int16_t v = int16_t(std::clamp(std::lround(d * 32768.0), -32768L, 32767L));
        std::memcpy(p + 2 * i, &v, 2);
        break;
    }
    case kASIOInt24:
    {
        const int32_t v = int32_t(std::clamp(std::lround(d * 8388608.0), -8388608L, 8388607L));
        p[3 * i] = uint8_t(v);
        p[3 * i + 1] = uint8_t(v >> 8);
        p[3 * i + 2] = uint8_t(v >> 16);
        break;
    }
    case kASIOInt32:
    {
        const int32_t v = int32_t(std::clamp(std::llround(d * 2147483648.0), -2147483648LL, 2147483647LL));
        std::memcpy(p + 4 * i, &v, 4);
        break;
    }
    case kASIOInt32LSB24:
    {
        const int32_t v = int32_t(std::clamp(std::lround(d * 8388608.0), -8388608L, 8388607L));
        const uint32_t w = uint32_t(v) & 0xFFFFFFu;
        std::memcpy(p + 4 * i, &w, 4);
        break;
    }
    default:
        break;
    }
}

// Samples 0..n-1 of a buffer half as floats, and back: what ReadSample and WriteSample give one at a
// time, a whole half at once. 32-bit halves (every JACK channel's type) take a loop of their own that
// the compiler vectorises: the rounding is llround's (half away from zero), which trunc(x +- 0.5)
// equals for every x a float in [-1, 1] scaled by 2^31 gives (x + 0.5 is exact in a double, or below
// 1 when x is tiny). A NaN becomes silence.
void ReadHalf(const uint8_t* p, ASIOSampleType type, int32_t n, float* out)
{
    if (type == kASIOInt32)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            out[i] = float(double(v) / 2147483648.0);
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        out[i] = ReadSample(p, type, i);
}

void WriteHalf(uint8_t* p, ASIOSampleType type, int32_t n, const float* in)
{
    if (type == kASIOInt32)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const float f = in[i] == in[i] ? in[i] : 0.0f;
            const double x = std::clamp(double(f), -1.0, 1.0) * 2147483648.0;
            const auto r = int64_t(x + (x < 0.0 ? -0.5 : 0.5));
            const auto v = int32_t(std::min<int64_t>(r, 2147483647LL));
            std::memcpy(p + 4 * i, &v, 4);
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        WriteSample(p, type, i, in[i]);
}

// One cycle of the device: n frames (at most the buffer size). jackIn and jackOut are the JACK
// ports' buffers, null on the dummy clock. The outputs are double-buffered as the host expects: while
// the host fills one half, the device plays the half it filled on the switch before, one buffer later
// (the output latency the driver reports). A host that starts playing writes its first block into the
// half the last switch asked for, and that block is the next to be heard.
void ConvertedCycle(Conversion& c, int32_t n, const float* const* jackIn, float* const* jackOut);

void Cycle(int32_t n, const float* const* jackIn, float* const* jackOut)
{
    Driver& d = sDriver;
    if (Conversion* fresh = d.next.load(std::memory_order_acquire))
    {
        d.retired.store(d.conversion, std::memory_order_relaxed);
        d.conversion = fresh == kNoConversion ? nullptr : fresh;
        d.next.store(nullptr, std::memory_order_release);
    }
    if (d.conversion)
    {
        ConvertedCycle(*d.conversion, std::min(n, d.bufferSize), jackIn, jackOut);
        for (int c = 0; c < 2; ++c)
            if (jackOut && jackOut[c] && n > d.bufferSize)
                std::fill(jackOut[c] + d.bufferSize, jackOut[c] + n, 0.0f);
        return;
    }
    const int32_t frames = n;
    const int32_t half = d.half;
    const int32_t playing = half ^ 1;
    d.half ^= 1;
    n = std::min(n, d.bufferSize);
    if (jackIn)
        for (Buffer& b : d.buffers)
            if (b.isInput && b.channel < 2 && jackIn[b.channel])
                WriteHalf(static_cast<uint8_t*>(b.halves[half]), b.type, n, jackIn[b.channel]);
    if (d.haveCallbacks.load(std::memory_order_acquire) && d.callbacks.bufferSwitch)
        d.callbacks.bufferSwitch(half, d.backend == Backend::Dummy ? sSetup.directProcess : 1);
    if (jackOut)
    {
        bool written[2] = {false, false};
        for (const Buffer& b : d.buffers)
            if (!b.isInput && b.channel < 2 && jackOut[b.channel])
            {
                ReadHalf(static_cast<const uint8_t*>(b.halves[playing]), b.type, n, jackOut[b.channel]);
                written[b.channel] = true;
            }
        for (int c = 0; c < 2; ++c)
            if (jackOut[c] && !written[c])
                std::fill(jackOut[c], jackOut[c] + n, 0.0f);
        // A server period longer than the host's buffers (the size changed and the host has not made
        // its buffers again yet): the rest of the period is silence, never what the port held before.
        for (int c = 0; c < 2; ++c)
            if (jackOut[c] && frames > n)
                std::fill(jackOut[c] + n, jackOut[c] + frames, 0.0f);
    }
    d.position.fetch_add(n, std::memory_order_relaxed);
}

// Reads the first buffer of direction `input` on device channel `channel` (0 or 1), or null.
Buffer* BufferOf(bool input, int32_t channel)
{
    for (Buffer& b : sDriver.buffers)
        if (b.isInput == input && b.channel == channel)
            return &b;
    return nullptr;
}

// One device cycle of n frames through a conversion: the device's input goes through the input
// converters into the host-rate queue; the host switches as often as the device's output needs (each
// switch takes one buffer of converted input and gives one buffer of output, which goes through the
// output converters into the device-rate queue); the device plays n frames of that queue. The host's
// halves keep their double-buffering: after the switch for one half, the other (filled on the switch
// before) is what is converted. The position counts the host's frames.
void ConvertedCycle(Conversion& c, int32_t n, const float* const* jackIn, float* const* jackOut)
{
    Driver& d = sDriver;
    const int32_t b = c.bufferSize;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* from = jackIn ? jackIn[ch] : nullptr;
        if (!from)
        {
            std::fill(c.deviceBlock.begin(), c.deviceBlock.begin() + n, 0.0f);
            from = c.deviceBlock.data();
        }
        // The converter writes into the host block (room for n / ratio + 2 frames and more).
        const int32_t made = sConverter.convert(c.in[ch], from, c.hostBlock.data(), n);
        c.heard[ch].Push(c.hostBlock.data(), size_t(made));
    }
    const bool callbacks = d.haveCallbacks.load(std::memory_order_acquire) && d.callbacks.bufferSwitch;
    // A bounded number of switches: a host that fills nothing still lets the cycle end.
    for (int guard = 0; c.played[0].count < size_t(n) && guard < 64; ++guard)
    {
        const int32_t half = d.half;
        d.half ^= 1;
        for (int ch = 0; ch < 2; ++ch)
        {
            c.heard[ch].Pop(c.hostBlock.data(), size_t(b));
            if (Buffer* in = BufferOf(true, ch))
                WriteHalf(static_cast<uint8_t*>(in->halves[half]), in->type, b, c.hostBlock.data());
        }
        if (callbacks)
            d.callbacks.bufferSwitch(half, d.backend == Backend::Dummy ? sSetup.directProcess : 1);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (const Buffer* out = BufferOf(false, ch))
                ReadHalf(static_cast<const uint8_t*>(out->halves[half ^ 1]), out->type, b,
                         c.hostBlock.data());
            else
                std::fill(c.hostBlock.begin(), c.hostBlock.begin() + b, 0.0f);
            const int32_t made = sConverter.convert(c.out[ch], c.hostBlock.data(), c.deviceBlock.data(), b);
            c.played[ch].Push(c.deviceBlock.data(), size_t(made));
        }
        d.position.fetch_add(b, std::memory_order_relaxed);
    }
    for (int ch = 0; ch < 2; ++ch)
        c.played[ch].Pop(jackOut ? jackOut[ch] : nullptr, size_t(n));
}

void FreeConversion(Conversion* c)
{
    if (!c || c == kNoConversion)
        return;
    for (void* converter : {c->out[0], c->out[1], c->in[0], c->in[1]})
        if (converter && sConverter.dispose)
            sConverter.dispose(converter);
    delete c;
}

// The quality the host asks for (message 38000), 3 when it does not say.
int32_t HostQuality()
{
    Driver& d = sDriver;
    if (!d.haveCallbacks.load() || !d.callbacks.asioMessage ||
        d.callbacks.asioMessage(kASIOSelectorSupported, kTamsinSRCQualityMessage, nullptr, nullptr) != 1)
        return 3;
    return std::clamp(d.callbacks.asioMessage(kTamsinSRCQualityMessage, 0, nullptr, nullptr), 1, 5);
}

// Whether the host runs a tape-style scrub now (it answers 0 to message 38001): its rate changes follow
// the mouse, many a second, and are not converted (the scrub plays at the rate in place).
bool HostScrubs()
{
    Driver& d = sDriver;
    return d.haveCallbacks.load() && d.callbacks.asioMessage &&
           d.callbacks.asioMessage(kASIOSelectorSupported, kTamsinScrubMessage, nullptr, nullptr) == 1 &&
           d.callbacks.asioMessage(kTamsinScrubMessage, 0, nullptr, nullptr) == 0;
}

// A conversion from hostRate to the device's rate for buffers of the driver's size, primed so that its
// first cycle already has output to play; null when the converter is missing or fails.
Conversion* MakeConversion(double hostRate)
{
    Driver& d = sDriver;
    if (!sConverter.make || !sConverter.convert || !sConverter.dispose || d.bufferSize <= 0)
        return nullptr;
    auto* c = new Conversion;
    c->hostRate = hostRate;
    c->ratio = d.rate / hostRate;
    c->bufferSize = d.bufferSize;
    const int32_t quality = HostQuality();
    const size_t b = size_t(d.bufferSize);
    bool ok = true;
    for (int ch = 0; ch < 2; ++ch)
    {
        c->out[ch] = sConverter.make(quality, c->ratio, d.bufferSize);
        c->in[ch] = sConverter.make(quality, 1.0 / c->ratio, d.bufferSize);
        ok = ok && c->out[ch] && c->in[ch];
    }
    if (!ok)
    {
        FreeConversion(c);
        return nullptr;
    }
    const double larger = std::max(c->ratio, 1.0 / c->ratio);
    const size_t block = size_t(std::ceil(double(b) * larger)) + 16;
    c->hostBlock.assign(std::max(block, b), 0.0f);
    c->deviceBlock.assign(std::max(block, b), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        c->played[ch].Make(4 * block + 4 * b);
        c->heard[ch].Make(4 * block + 4 * b);
        // The converters fill their history with silence until they give output, and the input
        // queue holds two buffers of silence so that switches never wait for input.
        for (int guard = 0; guard < 64 && c->played[ch].count == 0; ++guard)
        {
            std::fill(c->hostBlock.begin(), c->hostBlock.end(), 0.0f);
            const int32_t made =
                sConverter.convert(c->out[ch], c->hostBlock.data(), c->deviceBlock.data(), int32_t(b));
            c->played[ch].Push(c->deviceBlock.data(), size_t(made));
        }
        for (int guard = 0; guard < 64 && c->heard[ch].count == 0; ++guard)
        {
            std::fill(c->deviceBlock.begin(), c->deviceBlock.end(), 0.0f);
            const int32_t made =
                sConverter.convert(c->in[ch], c->deviceBlock.data(), c->hostBlock.data(), int32_t(b));
            c->heard[ch].Push(c->hostBlock.data(), size_t(made));
        }
        c->heard[ch].Push(nullptr, 2 * b);
    }
    // Both output queues must stay the same length: the converters are alike, so they are.
    return c;
}

// Whether cycles run on a thread of their own now (JACK's, or the paced dummy clock's), so that a new
// conversion must be handed over rather than put in place.
bool CyclesRunElsewhere()
{
    const Driver& d = sDriver;
    return d.started.load() && (d.backend == Backend::Jack || (d.backend == Backend::Dummy && sSetup.paced));
}

// Puts conversion c (null: none) in place of the one the cycles run, and frees that one. While cycles
// run on their own thread the next cycle takes it; false when none came within two seconds (c is then
// freed and nothing changes).
bool InstallConversion(Conversion* c)
{
    Driver& d = sDriver;
    if (!CyclesRunElsewhere())
    {
        FreeConversion(d.conversion);
        d.conversion = c;
        return true;
    }
    Conversion* offered = c ? c : kNoConversion;
    d.next.store(offered, std::memory_order_release);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (d.next.load(std::memory_order_acquire) != nullptr)
    {
        if (std::chrono::steady_clock::now() > until)
        {
            Conversion* expected = offered;
            if (d.next.compare_exchange_strong(expected, nullptr))
            {
                FreeConversion(c);
                return false;
            }
            break; // taken just now
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FreeConversion(d.retired.exchange(nullptr));
    return true;
}

// Whether the device converts rates other than its own: a JACK server's rate is fixed, and so is the
// dummy's when the test says so.
bool RateIsFixed()
{
    const Driver& d = sDriver;
    return d.backend == Backend::Jack || (d.backend == Backend::Dummy && sSetup.fixedRate);
}

// The rates a conversion takes: those the host's settings offer, within a factor of 8 of the device's.
bool Convertible(double rate)
{
    return sConverter.make && rate >= 8000.0 && rate <= 192000.0 && rate * 8.0 >= sDriver.rate &&
           rate <= 8.0 * sDriver.rate;
}

// One process cycle of ours through the outputs' delay line (OutputDelay): the host's block is made
// into the line's scratch, and what goes out is decided by the cycle in which the run ends. `now`
// gives the server's cycle (its frame time at the cycle's start): read as the run begins, as its block
// is made, and after the outputs are written (the cycle the run really ended in).
template <typename Now>
void DelayedCycle(jack_nframes_t frames, const float* const* in, float* const* out, Now now)
{
    Driver& d = sDriver;
    OutputDelay& q = d.delay;
    const jack_nframes_t start = now();
    const int64_t before = d.position.load(std::memory_order_relaxed);
    char what = 'o';
    int64_t passed = 0; // host frames that went out, or were given back as silence, in this run
    if (q.frames != int32_t(frames) || q.capacity == 0)
    {
        // A period other than the buffers' (the server's size changed and the host has yet to make its
        // buffers again): the block goes straight out; those that waited are lost, and counted.
        q.lost.fetch_add(q.depth, std::memory_order_relaxed);
        for (; q.depth > 0; --q.depth)
            passed += q.taken[size_t(q.head)], q.head = (q.head + 1) % std::max(q.capacity, 1);
        Cycle(int32_t(frames), in, out);
        passed += d.position.load(std::memory_order_relaxed) - before;
        what = 'd';
    }
    else
    {
        float* own[2] = {q.scratch[0].data(), q.scratch[1].data()};
        Cycle(int32_t(frames), in, own);
        const auto took = int32_t(d.position.load(std::memory_order_relaxed) - before);
        auto zero = [frames](const float* p) { return std::all_of(p, p + frames, [](float v) { return v == 0.0f; }); };
        const bool silent = zero(own[0]) && zero(own[1]);
        const bool first = !q.ran || now() != q.lastEnd;
        if (first && q.depth == 0)
        {
            for (int c = 0; c < 2; ++c)
                std::copy(own[c], own[c] + frames, out[c]);
            passed += took;
        }
        else if (silent)
        {
            // A silent block while others wait (or after the first run of the cycle) is given back: the
            // line does not grow, or is a block shorter. The first run of a cycle puts out the oldest
            // waiting.
            passed += took;
            q.givenBack.fetch_add(1, std::memory_order_relaxed);
            what = 'g';
            if (first)
                passed += q.Pop(out);
        }
        else if (first)
        {
            passed += q.Pop(out);
            q.Push(own, took);
            what = 'w';
        }
        else if (q.depth < q.capacity)
        {
            q.Push(own, took);
            q.caughtUp.fetch_add(1, std::memory_order_relaxed);
            what = 'h';
        }
        else
        {
            passed += took;
            q.lost.fetch_add(1, std::memory_order_relaxed);
            what = 'l';
        }
    }
    d.heard.store(d.heard.load(std::memory_order_relaxed) + passed, std::memory_order_relaxed);
    d.delayed.store(true, std::memory_order_relaxed);
    q.lastEnd = now();
    q.ran = true;
    RunNotes& r = d.runs;
    const size_t noted = r.count.load(std::memory_order_relaxed);
    if (noted < r.notes.size())
    {
        r.notes[noted] = RunNote{start, q.lastEnd, what, q.depth};
        r.count.store(noted + 1, std::memory_order_release);
    }
}

int JackProcess(jack_nframes_t frames, void*)
{
    Driver& d = sDriver;
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    for (int c = 0; c < 2; ++c)
    {
        out[c] = static_cast<float*>(jack_port_get_buffer(d.outPorts[c], frames));
        in[c] = static_cast<float*>(jack_port_get_buffer(d.inPorts[c], frames));
    }
    if (!d.started.load(std::memory_order_acquire) || !d.created)
    {
        for (int c = 0; c < 2; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        return 0;
    }
    DelayedCycle(frames, in, out, [] { return jack_last_frame_time(sDriver.client); });
    return 0;
}

// A new server buffer size: the host must make its buffers again, so the driver asks for a reset.
int JackBufferSize(jack_nframes_t frames, void*)
{
    Driver& d = sDriver;
    d.serverSize.store(int32_t(frames));
    if (int32_t(frames) != d.bufferSize && d.haveCallbacks.load() && d.callbacks.asioMessage)
        d.callbacks.asioMessage(kASIOResetRequest, 0, nullptr, nullptr);
    return 0;
}

int JackSampleRate(jack_nframes_t rate, void*)
{
    Driver& d = sDriver;
    if (double(rate) != d.rate)
    {
        d.rate = double(rate);
        if (!d.converting)
            d.hostRate = d.rate;
        if (d.haveCallbacks.load() && d.callbacks.sampleRateDidChange)
            d.callbacks.sampleRateDidChange(d.rate);
    }
    return 0;
}

// Room for the runs' notes when ZEPH_JACK_RUNS names a file (main thread, the device not started): the
// notes are kept from the first opening on, across stops.
void MakeRunNotes()
{
    RunNotes& r = sDriver.runs;
    const char* path = std::getenv("ZEPH_JACK_RUNS");
    if (!path || !*path || !r.notes.empty())
        return;
    r.path = path;
    r.notes.resize(RunNotes::kRunNotes);
}

// Writes every run noted so far to the notes' file, one line a run: "START END WHAT DEPTH" (the cycles as
// frame times). Main thread, the process callback stopped.
void WriteRunNotes()
{
    const RunNotes& r = sDriver.runs;
    if (r.path.empty())
        return;
    FILE* f = std::fopen(r.path.c_str(), "w");
    if (!f)
        return;
    const size_t n = r.count.load(std::memory_order_acquire);
    std::fprintf(f, "# start end what depth (%zu runs%s)\n", n, n == r.notes.size() ? ", room full" : "");
    for (size_t i = 0; i < n; ++i)
        std::fprintf(f, "%u %u %c %d\n", unsigned(r.notes[i].start), unsigned(r.notes[i].end), r.notes[i].what,
                     int(r.notes[i].depth));
    std::fclose(f);
}

// The editor's one client on the server, named after the application as JACK applications are (the
// server makes the name unique when another copy runs).
constexpr char kClientName[] = "Zeph";

// A client of the server, or null when none runs. No server is the usual answer on a machine without
// one, and the host says so in words: JACK's own complaints about it are kept off stderr meanwhile.
jack_client_t* OpenClientQuietly(const char* name)
{
    void (*errors)(const char*) = jack_error_callback;
    void (*notes)(const char*) = jack_info_callback;
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status;
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    jack_set_error_function(errors);
    jack_set_info_function(notes);
    return client;
}

// JACK's shutdown callback, on a thread of JACK's: the server is gone. Only a flag is set here; the
// host reads it from its main thread (TamsinDeviceLost) and tells the person.
void JackShutdown(jack_status_t, const char*, void*)
{
    sDriver.serverGone.store(true);
}

bool OpenJack()
{
    Driver& d = sDriver;
    d.serverGone.store(false);
    d.client = OpenClientQuietly(kClientName);
    if (!d.client)
        return false;
    const char* outNames[2] = {"out_1", "out_2"};
    const char* inNames[2] = {"in_1", "in_2"};
    for (int c = 0; c < 2; ++c)
    {
        d.outPorts[c] =
            jack_port_register(d.client, outNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        d.inPorts[c] = jack_port_register(d.client, inNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!d.outPorts[c] || !d.inPorts[c])
        {
            jack_client_close(d.client);
            d.client = nullptr;
            return false;
        }
    }
    d.rate = double(jack_get_sample_rate(d.client));
    d.bufferSize = int32_t(jack_get_buffer_size(d.client));
    d.serverSize.store(d.bufferSize);
    d.hostRate = d.rate;
    d.inputs = d.outputs = 2;
    d.pairs = {d.rate, d.rate};
    jack_set_process_callback(d.client, JackProcess, nullptr);
    jack_set_buffer_size_callback(d.client, JackBufferSize, nullptr);
    jack_set_sample_rate_callback(d.client, JackSampleRate, nullptr);
    jack_on_info_shutdown(d.client, JackShutdown, nullptr);
    return true;
}

void OpenDummy()
{
    Driver& d = sDriver;
    d.inputs = sSetup.inputs;
    d.outputs = sSetup.outputs;
    d.rate = sSetup.rate;
    d.hostRate = d.rate;
    d.bufferSize = sSetup.preferredSize;
    d.clockSource = sSetup.currentClockSource;
    d.pairs.assign(sSetup.rates, sSetup.rates + 2 * std::clamp(sSetup.ratePairs, 0, kTamsinMaxRatePairs));
}

void StopClock()
{
    Driver& d = sDriver;
    d.clockRun.store(false);
    if (d.clock.joinable())
        d.clock.join();
}

void StartClock()
{
    Driver& d = sDriver;
    d.clockRun.store(true);
    d.clock = std::thread(
        []
        {
            Driver& dr = sDriver;
            auto next = std::chrono::steady_clock::now();
            while (dr.clockRun.load())
            {
                const auto period =
                    std::chrono::duration<double>(double(dr.bufferSize) / std::max(dr.rate, 1.0));
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(next);
                if (dr.clockRun.load())
                    Cycle(dr.bufferSize, nullptr, nullptr);
            }
        });
    pthread_setname_np(d.clock.native_handle(), "driver clock");
}

void Copy(char* to, size_t room, const char* text)
{
    std::strncpy(to, text, room - 1);
    to[room - 1] = 0;
}

// The headless backend (what tests use) runs the dummy clock and never reaches a JACK server.
bool Headless()
{
    return platform::ChosenBackend() == platform::BackendChoice::Headless;
}

// Calls f with each of our registered ports.
template <typename F> void ForEachPort(F&& f)
{
    Driver& d = sDriver;
    for (int c = 0; c < 2; ++c)
        for (jack_port_t* port : {d.outPorts[c], d.inPorts[c]})
            if (port)
                f(port);
}

bool AnyConnected()
{
    bool any = false;
    ForEachPort([&](jack_port_t* port) { any = any || jack_port_connected(port) > 0; });
    return any;
}

// Connects our two ports of one direction, one by one, to the server's first physical ports that
// `flags` selects, as JACK applications do: our outputs to the physical playback ports (physical
// inputs), the physical capture ports (physical outputs) to our inputs.
void ConnectToPhysical(jack_port_t* const* ours, unsigned long flags, bool oursAreOutputs)
{
    Driver& d = sDriver;
    const char** physical = jack_get_ports(d.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (!physical)
        return;
    for (int c = 0; c < 2 && physical[c]; ++c)
        if (ours[c])
        {
            const char* mine = jack_port_name(ours[c]);
            if (oursAreOutputs)
                jack_connect(d.client, mine, physical[c]);
            else
                jack_connect(d.client, physical[c], mine);
        }
    jack_free(physical);
}

// After activation: the connections our ports had when the client last stopped come back; a client
// whose ports were never connected (by us or by the person) plays to the physical playback ports and
// records from the physical capture ports. Connections someone made meanwhile are kept as they are.
void ConnectPorts()
{
    Driver& d = sDriver;
    if (AnyConnected())
        return;
    if (d.connectedOnce)
    {
        const std::string prefix = std::string(jack_get_client_name(d.client)) + ":";
        for (const auto& [mine, other] : d.connections)
        {
            const std::string full = prefix + mine;
            jack_port_t* port = jack_port_by_name(d.client, full.c_str());
            if (!port)
                continue;
            if (jack_port_flags(port) & JackPortIsOutput)
                jack_connect(d.client, full.c_str(), other.c_str());
            else
                jack_connect(d.client, other.c_str(), full.c_str());
        }
        return;
    }
    d.connectedOnce = true;
    ConnectToPhysical(d.outPorts, JackPortIsPhysical | JackPortIsInput, true);
    ConnectToPhysical(d.inPorts, JackPortIsPhysical | JackPortIsOutput, false);
}

// Before deactivation, which disconnects every port of the client: what our ports are connected to.
void RememberConnections()
{
    Driver& d = sDriver;
    d.connections.clear();
    ForEachPort(
        [&](jack_port_t* port)
        {
            const char** others = jack_port_get_connections(port);
            if (!others)
                return;
            for (int i = 0; others[i]; ++i)
                d.connections.emplace_back(jack_port_short_name(port), others[i]);
            jack_free(others);
        });
}

void CloseJack()
{
    Driver& d = sDriver;
    if (!d.client)
        return;
    jack_client_close(d.client);
    d.client = nullptr;
    for (int c = 0; c < 2; ++c)
        d.outPorts[c] = d.inPorts[c] = nullptr;
}

// A process that ends without the host's exit (a quit that never reached it, exit() from elsewhere)
// still leaves the server cleanly: an open client is closed as the bundle is unloaded, so the server
// does not wait for a client that is gone.
struct CloseAtExit
{
    ~CloseAtExit()
    {
        if (sDriver.started.load() && sDriver.client)
        {
            jack_deactivate(sDriver.client);
            sDriver.started.store(false);
        }
        CloseJack();
    }
} sCloseAtExit;

// The buffer sizes a panel offers: the powers of two from `smallest` to `largest`.
void OfferSizes(TamsinPanelInfo& info, int32_t smallest, int32_t largest)
{
    info.sizeCount = 0;
    for (int32_t size = 16; size <= 4096 && info.sizeCount < kTamsinPanelSizes; size *= 2)
        if (size >= smallest && size <= largest)
            info.sizes[info.sizeCount++] = size;
}

// What our ports are connected to, one line each: "out_1: system:playback_1, other:in".
void DescribePort(char* line, size_t room, jack_port_t* port)
{
    std::string text = std::string(jack_port_short_name(port)) + ": ";
    const char** others = jack_port_get_connections(port);
    if (!others || !others[0])
        text += "not connected";
    for (int i = 0; others && others[i]; ++i)
        text += (i ? ", " : "") + std::string(others[i]);
    if (others)
        jack_free(others);
    Copy(line, room, text.c_str());
}

void FillJackPanel(TamsinPanelInfo& info)
{
    Driver& d = sDriver;
    Copy(info.device, sizeof info.device, "JACK");
    info.rate = double(jack_get_sample_rate(d.client));
    info.bufferSize = int32_t(jack_get_buffer_size(d.client));
    // JACK takes any power of two for its period; 16 to 4096 are the sizes a sound card gives.
    OfferSizes(info, 16, 4096);
    int line = 0;
    for (jack_port_t* port : {d.outPorts[0], d.outPorts[1], d.inPorts[0], d.inPorts[1]})
        if (port && line < kTamsinPanelPorts)
            DescribePort(info.ports[line++], sizeof info.ports[0], port);
}

void FillDummyPanel(TamsinPanelInfo& info)
{
    Copy(info.device, sizeof info.device, "Dummy");
    info.rate = sDriver.rate;
    info.bufferSize = sSetup.preferredSize;
    OfferSizes(info, sSetup.minSize, sSetup.maxSize);
    const char* const names[kTamsinPanelPorts] = {"out_1", "out_2", "in_1", "in_2"};
    for (int i = 0; i < kTamsinPanelPorts; ++i)
        Copy(info.ports[i], sizeof info.ports[0], (std::string(names[i]) + ": not connected").c_str());
}

void DisposeBuffers()
{
    sDriver.buffers.clear();
    sDriver.created = false;
}

// Drops the conversion (the device is stopped): the host's rate is the device's again.
void DropConversion()
{
    Driver& d = sDriver;
    FreeConversion(d.next.exchange(nullptr));
    FreeConversion(d.retired.exchange(nullptr));
    FreeConversion(d.conversion);
    d.conversion = nullptr;
    d.converting = false;
    d.hostRate = d.rate;
}

} // namespace

extern "C"
{

    __attribute__((visibility("default"))) ASIOError ASIOInit(ASIODriverInfo* info)
    {
        Driver& d = sDriver;
        if (d.backend != Backend::None)
            return kASIOOK;
        const bool headless = Headless();
        if (info)
            info->errorMessage[0] = 0;
        if (!headless && OpenJack())
            d.backend = Backend::Jack;
        else if (!headless)
        {
            // Without a server the device cannot sound: the dummy clock is the headless backend's alone,
            // so a live start never takes a silent device for a working one.
            sCalls[0].fetch_add(1);
            if (info)
                Copy(info->errorMessage, sizeof info->errorMessage, "No JACK server is running.");
            return kASIOHWMalfunction;
        }
        else
        {
            d.backend = Backend::Dummy;
            OpenDummy();
        }
        MakeRunNotes();
        if (Fails(0) || (d.backend == Backend::Dummy && sSetup.initResult != kASIOOK &&
                         sSetup.initResult != kASIONotPresent))
        {
            if (info)
                Copy(info->errorMessage, sizeof info->errorMessage, "The audio device could not be opened.");
            d.backend = Backend::None;
            return sSetup.initResult != kASIOOK ? sSetup.initResult : kASIOHWMalfunction;
        }
        if (info)
        {
            info->driverVersion = 1;
            Copy(info->name, sizeof info->name, d.backend == Backend::Jack ? "JACK" : "Dummy");
        }
        return d.backend == Backend::Dummy ? sSetup.initResult : kASIOOK;
    }

    __attribute__((visibility("default"))) int32_t ASIODeviceAnswers()
    {
        // An open device answers; otherwise a JACK server must take a client now. The dummy clock of the
        // headless backend is a test device, never offered by default.
        if (sDriver.backend == Backend::Jack)
            return 1;
        if (Headless())
            return 0;
        jack_client_t* probe = OpenClientQuietly("Zeph probe");
        if (probe)
            jack_client_close(probe);
        return probe ? 1 : 0;
    }

    __attribute__((visibility("default"))) int32_t TamsinDeviceLost()
    {
        return sDriver.backend == Backend::Jack && sDriver.serverGone.load() ? 1 : 0;
    }

    __attribute__((visibility("default"))) ASIOError ASIOExit()
    {
        Driver& d = sDriver;
        sCalls[1].fetch_add(1);
        ASIOStop();
        sCalls[3].fetch_sub(1); // the stop above is part of the exit
        DisposeBuffers();
        DropConversion();
        d.haveCallbacks.store(false);
        CloseJack(); // what the ports were connected to stays for the next client of this process
        d.backend = Backend::None;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOStart()
    {
        Driver& d = sDriver;
        if (Fails(2))
            return kASIOHWMalfunction;
        if (d.backend == Backend::None || !d.created)
            return kASIOInvalidMode;
        if (d.started.load())
            return kASIOOK;
        d.position.store(0);
        d.heard.store(0);
        d.delayed.store(false);
        d.half = 0;
        d.delay.Reset();
        d.started.store(true, std::memory_order_release);
        if (d.backend == Backend::Jack)
        {
            if (jack_activate(d.client) != 0)
            {
                d.started.store(false);
                return kASIOHWMalfunction;
            }
            ConnectPorts();
        }
        else if (sSetup.paced)
            StartClock();
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOStop()
    {
        Driver& d = sDriver;
        sCalls[3].fetch_add(1);
        if (!d.started.load())
            return kASIOOK;
        // A server that went away has nothing left to deactivate or to ask about connections.
        if (d.backend == Backend::Jack && !d.serverGone.load())
        {
            RememberConnections();
            jack_deactivate(d.client);
        }
        StopClock();
        d.started.store(false, std::memory_order_release);
        WriteRunNotes();
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOGetChannels(int32_t* inputs, int32_t* outputs)
    {
        if (Fails(4))
            return kASIOHWMalfunction;
        if (sDriver.backend == Backend::None)
            return kASIONotPresent;
        if (inputs)
            *inputs = sDriver.inputs;
        if (outputs)
            *outputs = sDriver.outputs;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOGetLatencies(int32_t* input, int32_t* output)
    {
        if (Fails(5))
            return kASIOHWMalfunction;
        if (input)
            *input = sDriver.bufferSize;
        if (output)
            *output = sDriver.bufferSize;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError
    ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity)
    {
        if (Fails(6))
            return kASIOHWMalfunction;
        const Driver& d = sDriver;
        if (d.backend == Backend::None)
            return kASIONotPresent;
        const bool jack = d.backend == Backend::Jack;
        const int32_t server = d.serverSize.load();
        if (minSize)
            *minSize = jack ? server : sSetup.minSize;
        if (maxSize)
            *maxSize = jack ? server : sSetup.maxSize;
        if (preferred)
            *preferred = jack ? server : sSetup.preferredSize;
        if (granularity)
            *granularity = jack ? 0 : -1;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOCanSampleRate(ASIOSampleRate rate)
    {
        if (Fails(7))
            return kASIOHWMalfunction;
        // The device's own rates (a JACK server's one rate): what the settings offer as a fixed output
        // rate. Other rates are converted when the host sets them, but never offered as the device's.
        const std::vector<double>& p = sDriver.pairs;
        for (size_t i = 0; i + 1 < p.size(); i += 2)
            if (rate >= p[i] && rate <= p[i + 1])
                return kASIOOK;
        return kASIONoClock;
    }

    __attribute__((visibility("default"))) int32_t ASIOGetInputSampleRates(const double** pairs)
    {
        if (Fails(8))
            return -1;
        if (pairs)
            *pairs = sDriver.pairs.data();
        return int32_t(sDriver.pairs.size());
    }

    __attribute__((visibility("default"))) ASIOError ASIOGetSampleRate(ASIOSampleRate* rate)
    {
        if (Fails(9))
            return kASIOHWMalfunction;
        if (rate)
            *rate = sDriver.hostRate;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOSetSampleRate(ASIOSampleRate rate)
    {
        if (Fails(10))
            return kASIOHWMalfunction;
        Driver& d = sDriver;
        if (!RateIsFixed())
        {
            if (ASIOCanSampleRate(rate) != kASIOOK)
            {
                sCalls[7].fetch_sub(1);
                return kASIONoClock;
            }
            sCalls[7].fetch_sub(1);
            d.rate = d.hostRate = rate;
            return kASIOOK;
        }
        if (rate != d.rate && !Convertible(rate))
            return kASIONoClock;
        // A fixed device's rate stays: the host's own rate runs through a conversion.
        if (rate == d.rate && !HostScrubs())
        {
            if (d.converting && !InstallConversion(nullptr))
                return kASIOHWMalfunction;
            d.converting = false;
            d.hostRate = rate;
            return kASIOOK;
        }
        if ((d.converting && rate == d.hostRate) || HostScrubs())
            return kASIOOK;
        Conversion* c = MakeConversion(rate);
        if (!c)
            return kASIONoClock;
        if (!InstallConversion(c))
            return kASIOHWMalfunction;
        d.converting = true;
        d.hostRate = rate;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOGetClockSources(ASIOClockSource* sources,
                                                                         int32_t* count)
    {
        if (Fails(11))
            return kASIOHWMalfunction;
        if (!sources || !count)
            return kASIOInvalidParameter;
        const int32_t have = sDriver.backend == Backend::Dummy ? sSetup.clockSources : 1;
        const int32_t n = std::clamp(have, 0, std::min(*count, 32));
        for (int32_t i = 0; i < n; ++i)
        {
            ASIOClockSource& s = sources[i];
            s = ASIOClockSource{};
            s.index = i;
            s.associatedChannel = -1;
            s.associatedGroup = -1;
            s.isCurrentSource = i == sDriver.clockSource;
            if (sDriver.backend == Backend::Jack)
                Copy(s.name, sizeof s.name, "JACK");
            else
            {
                Copy(s.name, sizeof s.name, "Internal ");
                s.name[9] = char('A' + i % 26);
            }
        }
        *count = n;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOSetClockSource(int32_t index)
    {
        if (Fails(12))
            return kASIOHWMalfunction;
        const int32_t have = sDriver.backend == Backend::Dummy ? sSetup.clockSources : 1;
        if (index < 0 || index >= have)
            return kASIOInvalidParameter;
        sDriver.clockSource = index;
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOGetSamplePosition(int64_t* frames,
                                                                           int64_t* nanoseconds)
    {
        if (Fails(13))
            return kASIOHWMalfunction;
        // Through the delay line, the frames heard; otherwise those the host's switches took.
        if (frames)
            *frames = sDriver.delayed.load(std::memory_order_relaxed) ? sDriver.heard.load(std::memory_order_relaxed)
                                                                      : sDriver.position.load(std::memory_order_relaxed);
        if (nanoseconds)
            *nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info)
    {
        if (Fails(14))
            return kASIOHWMalfunction;
        if (!info)
            return kASIOInvalidParameter;
        const Driver& d = sDriver;
        const int32_t count = info->isInput ? d.inputs : d.outputs;
        if (info->channel < 0 || info->channel >= count)
            return kASIOInvalidParameter;
        info->isActive = 0;
        for (const Buffer& b : d.buffers)
            if (b.isInput == bool(info->isInput) && b.channel == info->channel)
                info->isActive = 1;
        info->channelGroup = 0;
        info->type = ChannelType(info->channel, info->isInput != 0);
        Copy(info->name, sizeof info->name, info->isInput ? "In" : "Out");
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t count,
                                                                       int32_t bufferSize,
                                                                       const ASIOCallbacks* callbacks)
    {
        Driver& d = sDriver;
        if (Fails(15))
            return kASIOHWMalfunction;
        if (d.backend == Backend::None || d.started.load())
            return kASIOInvalidMode;
        if (!infos || count <= 0 || !callbacks || bufferSize <= 0)
            return kASIOInvalidParameter;
        if (d.backend == Backend::Jack ? bufferSize != d.serverSize.load()
                                       : bufferSize < sSetup.minSize || bufferSize > sSetup.maxSize)
            return kASIOInvalidParameter;
        for (int32_t i = 0; i < count; ++i)
            if (infos[i].channelNum < 0 || infos[i].channelNum >= (infos[i].isInput ? d.inputs : d.outputs))
                return kASIOInvalidParameter;
        DisposeBuffers();
        d.bufferSize = bufferSize;
        d.buffers.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            Buffer& b = d.buffers[size_t(i)];
            b.isInput = infos[i].isInput != 0;
            b.channel = infos[i].channelNum;
            b.type = ChannelType(b.channel, b.isInput);
            const size_t halfBytes = size_t(bufferSize) * size_t(std::max(Width(b.type), 1));
            b.data.assign(2 * halfBytes, 0);
            b.halves[0] = b.data.data();
            b.halves[1] = b.data.data() + halfBytes;
            infos[i].buffers[0] = b.halves[0];
            infos[i].buffers[1] = b.halves[1];
        }
        if (d.backend == Backend::Jack || d.backend == Backend::Dummy)
            d.delay.Make(bufferSize);
        d.callbacks = *callbacks;
        d.haveCallbacks.store(true, std::memory_order_release);
        d.created = true;
        // A conversion is made for the buffers' size: the new size gets one of its own.
        if (d.converting)
        {
            Conversion* c = MakeConversion(d.hostRate);
            InstallConversion(c);
            d.converting = c != nullptr;
            if (!c)
                d.hostRate = d.rate;
        }
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIODisposeBuffers()
    {
        sCalls[16].fetch_add(1);
        ASIOStop();
        sCalls[3].fetch_sub(1);
        sDriver.haveCallbacks.store(false);
        DisposeBuffers();
        return kASIOOK;
    }

    __attribute__((visibility("default"))) ASIOError ASIOControlPanel()
    {
        if (Fails(17))
            return kASIOHWMalfunction;
        Driver& d = sDriver;
        if (d.backend == Backend::Dummy && !sSetup.panel)
            return sSetup.controlPanelResult;
        if (d.backend == Backend::None)
            return kASIONotPresent;
        const TamsinPanelPresenterFn present = sPresenter.load();
        if (!present)
            return kASIONotPresent;
        TamsinPanelInfo info{};
        if (d.backend == Backend::Jack)
            FillJackPanel(info);
        else
            FillDummyPanel(info);
        int32_t chosen = info.bufferSize;
        if (!present(&info, &chosen) || chosen == info.bufferSize)
            return d.backend == Backend::Dummy ? sSetup.controlPanelResult : kASIOOK;
        if (std::find(info.sizes, info.sizes + info.sizeCount, chosen) == info.sizes + info.sizeCount)
            return kASIOInvalidParameter;
        if (d.backend == Backend::Dummy)
        {
            sSetup.preferredSize = chosen;
            return sSetup.controlPanelResult;
        }
        // The server changes its period for every client; its buffer size callback then asks the host to
        // make its buffers again.
        if (jack_set_buffer_size(d.client, jack_nframes_t(chosen)) != 0)
            return kASIOHWMalfunction;
        d.serverSize.store(int32_t(jack_get_buffer_size(d.client)));
        return kASIOOK;
    }

    __attribute__((visibility("default"))) void TamsinCatchUps(int64_t* held, int64_t* lost)
    {
        if (held)
            *held = sDriver.delay.caughtUp.load(std::memory_order_relaxed);
        if (lost)
            *lost = sDriver.delay.lost.load(std::memory_order_relaxed);
    }

    __attribute__((visibility("default"))) void TamsinSetPanelPresenter(TamsinPanelPresenterFn presenter)
    {
        sPresenter.store(presenter);
    }

    __attribute__((visibility("default"))) void TamsinSetRateConverter(const TamsinRateConverter* converter)
    {
        // Conversions made with the old one are dropped with it.
        if (sDriver.converting || sDriver.conversion)
        {
            InstallConversion(nullptr);
            sDriver.converting = false;
            sDriver.hostRate = sDriver.rate;
        }
        sConverter = converter ? *converter : TamsinRateConverter{};
    }

    __attribute__((visibility("default"))) ASIOError ASIOOutputReady()
    {
        // Called after each filled half: nothing to do, the half goes out at the end of the cycle.
        sCalls[18].fetch_add(1, std::memory_order_relaxed);
        return kASIOOK;
    }

    __attribute__((visibility("default"))) void TamsinDummyConfigure(const TamsinDummySetup* setup)
    {
        sSetup = setup ? *setup : TamsinDummySetup{};
        for (auto& c : sCalls)
            c.store(0);
    }

    __attribute__((visibility("default"))) int32_t TamsinDummyStep(int32_t switches)
    {
        Driver& d = sDriver;
        if (d.backend != Backend::Dummy || !d.started.load() || sSetup.paced)
            return 0;
        for (int32_t i = 0; i < switches; ++i)
            Cycle(d.bufferSize, nullptr, nullptr);
        return switches;
    }

    __attribute__((visibility("default"))) int32_t TamsinDummyCycle(int32_t frames, const float* const* in,
                                                                    float* const* out)
    {
        Driver& d = sDriver;
        if (d.backend != Backend::Dummy || !d.started.load() || sSetup.paced || !d.created || frames <= 0 ||
            frames > d.bufferSize)
            return 0;
        Cycle(frames, in, out);
        return 1;
    }

    __attribute__((visibility("default"))) int32_t TamsinDummyDelayedCycle(int32_t frames, uint32_t start,
                                                                           uint32_t end, const float* const* in,
                                                                           float* const* out)
    {
        Driver& d = sDriver;
        if (d.backend != Backend::Dummy || !d.started.load() || sSetup.paced || !d.created || frames <= 0 ||
            frames > d.bufferSize || !out || !out[0] || !out[1])
            return 0;
        bool begun = false;
        DelayedCycle(jack_nframes_t(frames), in, out,
                     [&]
                     {
                         const jack_nframes_t cycle = begun ? end : start;
                         begun = true;
                         return cycle;
                     });
        return 1;
    }

    __attribute__((visibility("default"))) int32_t TamsinDummyCalls(int32_t entryPoint)
    {
        return entryPoint >= 0 && entryPoint < kASIOEntryPointCount ? sCalls[entryPoint].load() : 0;
    }

    __attribute__((visibility("default"))) int32_t TamsinDummyRunning()
    {
        return sDriver.started.load() ? 1 : 0;
    }

    __attribute__((visibility("default"))) int32_t TamsinDummySendMessage(int32_t selector, int32_t value)
    {
        Driver& d = sDriver;
        if (!d.haveCallbacks.load() || !d.callbacks.asioMessage)
            return 0;
        return d.callbacks.asioMessage(selector, value, nullptr, nullptr);
    }

    __attribute__((visibility("default"))) void TamsinDummyChangeRate(double rate)
    {
        Driver& d = sDriver;
        d.rate = rate;
        if (!d.converting)
            d.hostRate = rate;
        if (d.haveCallbacks.load() && d.callbacks.sampleRateDidChange)
            d.callbacks.sampleRateDidChange(rate);
    }

} // extern "C"
