#include "platform/base/backend_choice.h"
#include "platform/base/byte_order.h"
#include "platform/sound/SoundConverter.h"
#include "platform/sound/SoundInput.h"
#include "platform/sound/sound_device.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

struct SGChannelRecord
{
    SeqGrabComponent owner = nullptr;
    int16_t bits = 16;
    int16_t channels = 2;
    int32_t rate = 44100;
    int32_t usage = 0;
};

namespace
{

std::atomic<SGHeadlessSourceProc> sSource{nullptr};
std::atomic<void*> sSourceRefCon{nullptr};
std::atomic<double> sPace{1.0};
std::atomic<int32_t> sPeriod{512};
std::atomic<void (*)()> sInputObserver{nullptr};

// The input device's level meter: the largest absolute sample of each channel (32-bit full scale)
// since the main thread last read it, measured by the capture thread as it delivers each block.
std::atomic<int64_t> sPeak[2];
// The same for the single level of 'lmet' (the larger of both channels), measured apart so that a
// reading of one selector does not start the other's next measurement.
std::atomic<int64_t> sMeterPeak{0};
std::atomic<bool> sMeterOn{false};
// The play-through volume, 0 (off) to 7 (full).
std::atomic<int> sPlayThroughVolume{0};

void RaisePeak(std::atomic<int64_t>& peak, int64_t v)
{
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (v > seen && !peak.compare_exchange_weak(seen, v, std::memory_order_relaxed))
    {
    }
}

// What the device delivers goes through here: the capture thread turns 32-bit frames into a block in
// the channel's format and hands it to the data routine. Every buffer is made before capture starts.
class Deliverer
{
public:
    Deliverer(SGChannelRecord* channel, SGDataUPP proc, intptr_t refCon)
        : mChannel(channel), mProc(proc), mRefCon(refCon),
          mBlock(size_t(kSGMaxBlockFrames) * 2 * 4)
    {
    }

    std::atomic<bool> paused{false};
    // Previewing: the input is metered and played through, and no block goes to the data routine.
    bool previewOnly = false;

    // Capture thread: frames interleaved 32-bit frames in the channel's channel count.
    void Deliver(const int32_t* frames, int32_t count)
    {
        if (auto observe = sInputObserver.load(std::memory_order_relaxed))
            observe();
        if (paused.load(std::memory_order_relaxed) || count <= 0)
            return;
        const int16_t channels = mChannel->channels;
        if (sMeterOn.load(std::memory_order_relaxed))
        {
            int64_t peak[2] = {0, 0};
            for (int32_t i = 0; i < count * channels; ++i)
            {
                const int64_t v = std::abs(int64_t(frames[i]));
                peak[i % channels] = std::max(peak[i % channels], v);
            }
            for (int c = 0; c < channels; ++c)
                RaisePeak(sPeak[c], peak[c]);
            RaisePeak(sMeterPeak, std::max(peak[0], peak[1]));
        }
        if (const int volume = sPlayThroughVolume.load(std::memory_order_relaxed); volume > 0)
            platform::sound::PlayThroughWrite(frames, count, channels, mChannel->rate, volume);
        if (previewOnly || !mProc)
            return;
        const int bytes = mChannel->bits / 8;
        // The top bytes of each sample, big-endian, one loop per width: a loop over the bytes inside
        // the loop over the samples cost a recording at 192 kHz a tenth of its CPU.
        uint8_t* out = reinterpret_cast<uint8_t*>(mBlock.data());
        const int32_t samples = count * channels;
        if (bytes == 4)
            for (int32_t i = 0; i < samples; ++i, out += 4)
                platform::WriteBE32(out, uint32_t(frames[i]));
        else if (bytes == 3)
            for (int32_t i = 0; i < samples; ++i, out += 3)
                platform::WriteBE24(out, uint32_t(frames[i]) >> 8);
        else if (bytes == 2)
            for (int32_t i = 0; i < samples; ++i, out += 2)
                platform::WriteBE16(out, uint16_t(uint32_t(frames[i]) >> 16));
        else
            for (int32_t i = 0; i < samples; ++i)
                *out++ = uint8_t(uint32_t(frames[i]) >> 24);
        long offset = 0;
        const long length = long(count) * channels * bytes;
        mProc(mChannel, mBlock.data(), length, &offset, 0, TimeValue(mDelivered % 0x7FFFFFFF),
              seqGrabWriteAppend, mRefCon);
        mDelivered += count;
    }

private:
    SGChannelRecord* mChannel;
    SGDataUPP mProc;
    intptr_t mRefCon;
    std::vector<char> mBlock;
    int64_t mDelivered = 0;
};

class InputDevice
{
public:
    virtual ~InputDevice() = default;
    virtual bool Lost() const
    {
        return false;
    }
};

// The headless input: the test's source, the ZEPH_SOUND_INPUT file or a sine, one period at a time
// at the pace asked for.
class HeadlessInput : public InputDevice
{
public:
    HeadlessInput(Deliverer* to, SGChannelRecord* channel)
        : mTo(to), mChannels(channel->channels), mRate(channel->rate), mPace(sPace.load()),
          mPeriod(std::clamp<int32_t>(sPeriod.load(), 1, kSGMaxBlockFrames)),
          mSource(sSource.load()), mSourceRefCon(sSourceRefCon.load()),
          mFrames(size_t(kSGMaxBlockFrames) * 2)
    {
        if (!mSource)
            LoadFile();
        mThread = std::thread([this] { Run(); });
    }

    ~HeadlessInput() override
    {
        mStop.store(true);
        mThread.join();
    }

private:
    void LoadFile()
    {
        const char* path = std::getenv("ZEPH_SOUND_INPUT");
        if (!path || !*path)
            return;
        std::FILE* f = std::fopen(path, "rb");
        if (!f)
        {
            std::fprintf(stderr, "Zeph: the sound input file %s cannot be read; the input plays a sine.\n", path);
            return;
        }
        constexpr size_t kMaxFrames = size_t(16) << 20; // 64 MB of frames at most
        std::vector<int16_t> frames(kMaxFrames * 2);
        const size_t n = std::fread(frames.data(), 4, kMaxFrames, f);
        std::fclose(f);
        frames.resize(n * 2);
        mFile = std::move(frames);
        mHasFile = true;
    }

    void Fill(int64_t first, int32_t count)
    {
        int32_t* out = mFrames.data();
        if (mSource)
        {
            mSource(first, count, mChannels, out, mSourceRefCon);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            const int64_t at = first + i;
            for (int c = 0; c < mChannels; ++c)
            {
                int32_t v;
                if (mHasFile)
                {
                    const size_t index = size_t(at) * 2 + size_t(c);
                    v = index < mFile.size() ? int32_t(uint32_t(uint16_t(mFile[index])) << 16) : 0;
                }
                else
                {
                    const double phase = 2.0 * M_PI * 441.0 * double(at % mRate) / double(mRate);
                    v = int32_t(std::lround(std::sin(phase) * 1073741823.0));
                }
                out[size_t(i) * size_t(mChannels) + size_t(c)] = v;
            }
        }
    }

    void Run()
    {
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long step = mPace > 0 ? long(1e9 * mPeriod / (double(mRate) * mPace)) : 0;
        // Periods shorter than a millisecond (an input paced many times faster than real time) are
        // delivered a millisecond's worth a wake, one after the other: each wake of the thread costs
        // tens of microseconds of CPU, more than delivering a period. The pace stays the same.
        constexpr long kLeastWake = 1000000L;
        const long perWake = step > 0 ? std::max(1L, kLeastWake / step) : 1;
        int64_t first = 0;
        long sinceWake = 0;
        while (!mStop.load(std::memory_order_relaxed))
        {
            Fill(first, mPeriod);
            mTo->Deliver(mFrames.data(), mPeriod);
            first += mPeriod;
            if (step > 0)
            {
                next.tv_nsec += step;
                while (next.tv_nsec >= 1000000000L)
                {
                    next.tv_nsec -= 1000000000L;
                    ++next.tv_sec;
                }
                if (++sinceWake == perWake)
                {
                    sinceWake = 0;
                    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                }
            }
        }
    }

    Deliverer* mTo;
    int16_t mChannels;
    int32_t mRate;
    double mPace;
    int32_t mPeriod;
    SGHeadlessSourceProc mSource;
    void* mSourceRefCon;
    std::vector<int32_t> mFrames;
    std::vector<int16_t> mFile;
    bool mHasFile = false;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// SDL2 audio capture of the default input device, converted by SDL to the channel's rate and
// channel count as 32-bit samples.
class SdlInput : public InputDevice
{
public:
    static SdlInput* Open(Deliverer* to, SGChannelRecord* channel)
    {
        platform::sound::SilenceAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return nullptr;
        auto* d = new SdlInput(to, channel->channels);
        SDL_AudioSpec want{}, have{};
        want.freq = channel->rate;
        want.format = AUDIO_S32SYS;
        want.channels = uint8_t(channel->channels);
        want.samples = 1024;
        want.callback = &SdlInput::Callback;
        want.userdata = d;
        d->mId = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (d->mId == 0)
        {
            delete d;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        SDL_PauseAudioDevice(d->mId, 0);
        return d;
    }

    ~SdlInput() override
    {
        if (mId)
        {
            SDL_CloseAudioDevice(mId);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Lost() const override
    {
        return mId && SDL_GetAudioDeviceStatus(mId) == SDL_AUDIO_STOPPED;
    }

private:
    SdlInput(Deliverer* to, int16_t channels) : mTo(to), mChannels(channels) {}

    static void Callback(void* user, Uint8* stream, int bytes)
    {
        auto* d = static_cast<SdlInput*>(user);
        const auto* in = reinterpret_cast<const int32_t*>(stream);
        int32_t frames = bytes / (4 * d->mChannels);
        while (frames > 0)
        {
            const int32_t n = std::min(frames, kSGMaxBlockFrames);
            d->mTo->Deliver(in, n);
            in += size_t(n) * size_t(d->mChannels);
            frames -= n;
        }
    }

    Deliverer* mTo;
    int16_t mChannels;
    SDL_AudioDeviceID mId = 0;
};

} // namespace

struct SeqGrabRecord
{
    bool initialised = false;
    SGChannelRecord* channel = nullptr;
    SGDataUPP proc = nullptr;
    intptr_t refCon = 0;
    std::unique_ptr<Deliverer> deliverer;
    std::unique_ptr<InputDevice> device;
    bool holdsOutput = false; // the output device is kept open for the play-through
};

namespace
{

// The component whose channel the Sound Input Manager reference names (one input device).
SeqGrabComponent sInputOwner = nullptr;
constexpr long kInputRefNum = 1;

// Keeps the output open while the input runs with the play-through on.
void UpdateOutputHold(SeqGrabComponent s)
{
    const bool want = s->device && sPlayThroughVolume.load() > 0;
    if (want != s->holdsOutput)
    {
        platform::sound::HoldOutput(want);
        s->holdsOutput = want;
    }
}

// Opens the input device and starts delivering; preview only meters and plays through.
OSErr StartInput(SeqGrabComponent s, bool preview)
{
    if (!s)
        return badComponentInstance;
    if (!s->channel || (!preview && !s->proc))
        return paramErr;
    // A preview or take that runs ends here; the output stays held for a play-through that goes on.
    s->device.reset();
    s->deliverer.reset();
    s->deliverer = std::make_unique<Deliverer>(s->channel, s->proc, s->refCon);
    s->deliverer->previewOnly = preview;
    platform::sound::ResetPlayThrough();
    if (platform::ChosenBackend() != platform::BackendChoice::Headless)
    {
        s->device.reset(SdlInput::Open(s->deliverer.get(), s->channel));
        static std::atomic<bool> sSaid{false};
        if (!s->device && !sSaid.exchange(true))
            std::fprintf(stderr, "Zeph: no sound input device was found; recording hears the headless input.\n");
    }
    if (!s->device)
        s->device = std::make_unique<HeadlessInput>(s->deliverer.get(), s->channel);
    UpdateOutputHold(s);
    return noErr;
}

} // namespace

SeqGrabComponent OpenDefaultComponent(OSType componentType, OSType)
{
    return componentType == SeqGrabComponentType ? new SeqGrabRecord : nullptr;
}

OSErr CloseComponent(SeqGrabComponent s)
{
    if (!s)
        return badComponentInstance;
    if (s->channel)
        SGDisposeChannel(s, s->channel);
    delete s;
    return noErr;
}

OSErr SGInitialize(SeqGrabComponent s)
{
    if (!s)
        return badComponentInstance;
    s->initialised = true;
    return noErr;
}

OSErr SGNewChannel(SeqGrabComponent s, OSType mediaType, SGChannel* ref)
{
    if (!s || !ref)
        return badComponentInstance;
    if (mediaType != SoundMediaType || s->channel)
        return paramErr;
    s->channel = new SGChannelRecord;
    s->channel->owner = s;
    *ref = s->channel;
    sInputOwner = s;
    return noErr;
}

OSErr SGDisposeChannel(SeqGrabComponent s, SGChannel c)
{
    if (!s || !c || s->channel != c)
        return badSGChannel;
    SGStop(s);
    delete c;
    s->channel = nullptr;
    if (sInputOwner == s)
        sInputOwner = nullptr;
    // The device is closed: its play-through and level meter are off until a new channel sets them.
    sPlayThroughVolume.store(0);
    sMeterOn.store(false);
    return noErr;
}

OSErr SGSetChannelUsage(SGChannel c, int32_t usage)
{
    if (!c)
        return badSGChannel;
    c->usage = usage;
    return noErr;
}

OSErr SGSetSoundInputRate(SGChannel c, UnsignedFixed rate)
{
    return SGSetSoundInputRateHz(c, int32_t(rate >> 16));
}

UnsignedFixed SGGetSoundInputRate(SGChannel c)
{
    return c && c->rate < 65536 ? UnsignedFixed(c->rate) << 16 : 0;
}

OSErr SGSetSoundInputRateHz(SGChannel c, int32_t rate)
{
    if (!c)
        return badSGChannel;
    if (rate < 8000 || rate > 192000)
        return paramErr;
    c->rate = rate;
    return noErr;
}

int32_t SGGetSoundInputRateHz(SGChannel c)
{
    return c ? c->rate : 0;
}

OSErr SGSetSoundInputParameters(SGChannel c, int16_t sampleSize, int16_t numChannels, OSType compressionType)
{
    if (!c)
        return badSGChannel;
    if ((sampleSize != 16 && sampleSize != 24 && sampleSize != 32) || (numChannels != 1 && numChannels != 2) ||
        (compressionType != kSoundNotCompressed && compressionType != kRawSoundFormat))
        return paramErr;
    c->bits = sampleSize;
    c->channels = numChannels;
    return noErr;
}

OSErr SGGetSoundInputParameters(SGChannel c, int16_t* sampleSize, int16_t* numChannels, OSType* compressionType)
{
    if (!c)
        return badSGChannel;
    if (sampleSize)
        *sampleSize = c->bits;
    if (numChannels)
        *numChannels = c->channels;
    if (compressionType)
        *compressionType = kRawSoundFormat;
    return noErr;
}

OSErr SGSetDataProc(SeqGrabComponent s, SGDataUPP proc, intptr_t refCon)
{
    if (!s)
        return badComponentInstance;
    s->proc = proc;
    s->refCon = refCon;
    return noErr;
}

OSErr SGStartRecord(SeqGrabComponent s)
{
    return StartInput(s, false);
}

OSErr SGStartPreview(SeqGrabComponent s)
{
    return StartInput(s, true);
}

OSErr SGPause(SeqGrabComponent s, uint8_t pause)
{
    if (!s)
        return badComponentInstance;
    if (s->deliverer)
        s->deliverer->paused.store(pause != 0);
    return noErr;
}

OSErr SGStop(SeqGrabComponent s)
{
    if (!s)
        return badComponentInstance;
    s->device.reset();
    s->deliverer.reset();
    UpdateOutputHold(s);
    return noErr;
}

OSErr SGIdle(SeqGrabComponent s)
{
    if (!s)
        return badComponentInstance;
    return s->device && s->device->Lost() ? OSErr(siBadSoundInDevice) : noErr;
}

void SGSetHeadlessInputSource(SGHeadlessSourceProc proc, void* refCon)
{
    sSourceRefCon.store(refCon);
    sSource.store(proc);
}

void SGSetHeadlessInputPace(double factor)
{
    sPace.store(factor);
}

void SGSetHeadlessInputPeriod(int32_t frames)
{
    sPeriod.store(frames);
}

void SGSetCaptureThreadObserver(void (*observer)())
{
    sInputObserver.store(observer);
}

long SGGetSoundInputDriver(SGChannel c)
{
    return c ? kInputRefNum : 0;
}

namespace
{

// A level of the meter's scale (0 to 255) for a peak on the 32-bit scale, rounded to the nearest.
int16_t MeterLevel(int64_t peak)
{
    return int16_t(std::min<int64_t>(255, (peak * 255 + 1073741823) / 2147483647));
}

} // namespace

OSErr SPBGetDeviceInfo(long inRefNum, OSType infoType, void* infoData)
{
    if (inRefNum != kInputRefNum || !sInputOwner || !sInputOwner->channel)
        return siBadSoundInDevice;
    if (!infoData)
        return paramErr;
    const int16_t channels = sInputOwner->channel->channels;
    switch (infoType)
    {
    case siDeviceName:
    {
        const char* name = sInputOwner->device && platform::ChosenBackend() != platform::BackendChoice::Headless
                               ? "Default input"
                               : "Headless input";
        auto* out = static_cast<unsigned char*>(infoData);
        out[0] = uint8_t(std::strlen(name));
        std::memcpy(out + 1, name, out[0]);
        return noErr;
    }
    case siInputGain:
        *static_cast<int32_t*>(infoData) = 0x10000; // unity: the device's own gain is the system's
        return noErr;
    case siLevelMeterOnOff:
    {
        auto* out = static_cast<int16_t*>(infoData);
        out[0] = sMeterOn.load() ? 1 : 0;
        out[1] = MeterLevel(sMeterPeak.exchange(0));
        return noErr;
    }
    case siActiveLevels:
    {
        auto* out = static_cast<int16_t*>(infoData);
        for (int c = 0; c < channels; ++c)
            out[c] = MeterLevel(sPeak[c].exchange(0));
        return noErr;
    }
    case siPlayThruOnOff:
        *static_cast<int16_t*>(infoData) = int16_t(sPlayThroughVolume.load());
        return noErr;
    case siOptionsDialog:
        *static_cast<int16_t*>(infoData) = 0; // the device has no options dialog of its own
        return noErr;
    default:
        return siUnknownInfoType;
    }
}

OSErr SPBSetDeviceInfo(long inRefNum, OSType infoType, void* infoData)
{
    if (inRefNum != kInputRefNum || !sInputOwner || !sInputOwner->channel)
        return siBadSoundInDevice;
    if (!infoData)
        return paramErr;
    switch (infoType)
    {
    case siLevelMeterOnOff:
    {
        const bool on = *static_cast<int16_t*>(infoData) != 0;
        if (on && !sMeterOn.load())
        {
            sPeak[0].store(0);
            sPeak[1].store(0);
            sMeterPeak.store(0);
        }
        sMeterOn.store(on);
        return noErr;
    }
    case siPlayThruOnOff:
    {
        const int16_t volume = *static_cast<int16_t*>(infoData);
        if (volume < 0 || volume > 7)
            return paramErr;
        sPlayThroughVolume.store(volume);
        UpdateOutputHold(sInputOwner);
        return noErr;
    }
    default:
        // No automatic gain, no options dialog, no stereo gain: neither SDL2 capture nor the headless
        // input can give them.
        return siUnknownInfoType;
    }
}
