#include "platform/sound/sound_device.h"

#include "platform/base/backend_choice.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::sound
{

// alsa-lib reports every failed step of opening a device on stderr through its error handler: on a
// machine without a sound card that is a screenful of "ALSA lib ..." lines for each attempt. SDL loads
// the library itself; the quiet handler is set on the same library before SDL opens a device, and the
// failure is said once, in words, by OpenDevice.
namespace
{
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void SilenceAlsa()
{
    static const bool sDone = []
    {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        // Kept loaded for the life of the process, so the handler stays with the library SDL uses.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!alsa)
            return false;
        auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set)
            set(&QuietAlsa);
        return true;
    }();
    (void)sDone;
}

namespace
{

// What the device plays out of buffers, carried to the file by a thread of its own through a ring
// with one writer (the sound thread) and one reader; the ring is allocated when the device opens.
class Capture
{
public:
    explicit Capture(std::FILE* file) : mFile(file), mRing(size_t(kFrames) * 2)
    {
        mThread = std::thread([this] { Run(); });
    }

    ~Capture()
    {
        mStop.store(true);
        mThread.join();
        Drain();
        std::fclose(mFile);
    }

    // Sound thread. Frames that find the ring full are lost (the writer wakes every 5 ms, and the
    // ring holds 8 seconds).
    void Put(const int16_t* frames, int count)
    {
        const size_t head = mHead.load(std::memory_order_relaxed);
        const size_t tail = mTail.load(std::memory_order_acquire);
        const size_t room = kFrames - (head - tail);
        const size_t n = std::min<size_t>(size_t(count), room);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t at = (head + i) % kFrames;
            mRing[2 * at] = frames[2 * i];
            mRing[2 * at + 1] = frames[2 * i + 1];
        }
        mHead.store(head + n, std::memory_order_release);
    }

private:
    static constexpr size_t kFrames = 8 * 48000;

    void Run()
    {
        while (!mStop.load())
        {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Drain()
    {
        const size_t head = mHead.load(std::memory_order_acquire);
        size_t tail = mTail.load(std::memory_order_relaxed);
        while (tail != head)
        {
            const size_t at = tail % kFrames;
            const size_t n = std::min(head - tail, kFrames - at);
            std::fwrite(&mRing[2 * at], 4, n, mFile);
            tail += n;
        }
        mTail.store(tail, std::memory_order_release);
        std::fflush(mFile);
    }

    std::FILE* mFile;
    std::vector<int16_t> mRing;
    std::atomic<size_t> mHead{0}, mTail{0};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

std::unique_ptr<Capture> MakeCapture()
{
    const char* path = std::getenv("ZEPH_SOUND_CAPTURE");
    if (!path || !*path)
        return nullptr;
    std::FILE* f = std::fopen(path, "wb");
    return f ? std::make_unique<Capture>(f) : nullptr;
}

void Play(Capture* capture, int16_t* out, int frames, int32_t rate)
{
    const int produced = MixAll(out, frames, rate);
    if (capture && produced > 0)
        capture->Put(out, produced);
}

// Consumes samples at the pace of a real device: one period every period / rate seconds.
class NullDevice : public Device
{
public:
    bool IsNull() const override { return true; }
    explicit NullDevice(int32_t rate) : mRate(rate), mCapture(MakeCapture())
    {
        mThread = std::thread([this] { Run(); });
    }

    ~NullDevice() override
    {
        mStop.store(true);
        mThread.join();
    }

    int32_t Rate() const override { return mRate; }

    void WaitPeriod() override
    {
        const uint64_t now = mPeriods.load();
        while (mPeriods.load() < now + 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    static constexpr int kPeriod = 256;

    void Run()
    {
        int16_t out[2 * kPeriod];
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long step = long(1000000000.0 * kPeriod / mRate);
        while (!mStop.load())
        {
            mPeriods.fetch_add(1);
            Play(mCapture.get(), out, kPeriod, mRate);
            next.tv_nsec += step;
            while (next.tv_nsec >= 1000000000L)
            {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        mPeriods.fetch_add(2);
    }

    int32_t mRate;
    std::unique_ptr<Capture> mCapture;
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mPeriods{0};
    std::thread mThread;
};

class SdlDevice : public Device
{
public:
    static SdlDevice* Open()
    {
        SilenceAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return nullptr;
        auto* d = new SdlDevice;
        SDL_AudioSpec want{}, have{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = &SdlDevice::Callback;
        want.userdata = d;
        d->mId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (d->mId == 0)
        {
            delete d;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        d->mRate = have.freq;
        d->mCapture = MakeCapture();
        SDL_PauseAudioDevice(d->mId, 0);
        return d;
    }

    ~SdlDevice() override
    {
        if (mId)
        {
            SDL_CloseAudioDevice(mId);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    int32_t Rate() const override { return mRate; }

    void WaitPeriod() override
    {
        // SDL holds the device's lock around each callback.
        SDL_LockAudioDevice(mId);
        SDL_UnlockAudioDevice(mId);
    }

private:
    static void Callback(void* user, Uint8* stream, int bytes)
    {
        auto* d = static_cast<SdlDevice*>(user);
        auto* out = reinterpret_cast<int16_t*>(stream);
        int frames = bytes / 4;
        while (frames > 0)
        {
            const int n = std::min(frames, kMaxPeriod);
            Play(d->mCapture.get(), out, n, d->mRate);
            out += 2 * n;
            frames -= n;
        }
    }

    SDL_AudioDeviceID mId = 0;
    int32_t mRate = 44100;
    std::unique_ptr<Capture> mCapture;
};

} // namespace

int32_t DefaultRate()
{
    const char* r = std::getenv("ZEPH_SOUND_RATE");
    const long v = r ? std::strtol(r, nullptr, 10) : 0;
    return v >= 8000 && v <= 192000 ? int32_t(v) : 44100;
}

namespace
{
// Set once the first time the live backend finds no output device; taken by the program's notice.
std::atomic<bool> sNoDeviceNotice{false};
} // namespace

bool TakeNoOutputDeviceNotice()
{
    return sNoDeviceNotice.exchange(false);
}

Device* OpenDevice()
{
    const bool headless = platform::ChosenBackend() == platform::BackendChoice::Headless;
    if (!headless)
        if (Device* d = SdlDevice::Open())
            return d;
    // Headless, a machine without a sound card is the one ZEPH_SOUND_NO_OUTPUT stands for (as for
    // OutputDeviceAnswers).
    if (!headless || !OutputDeviceAnswers())
    {
        static std::atomic<bool> sSaid{false};
        if (!sSaid.exchange(true))
        {
            std::fprintf(stderr, "Zeph: no sound output device was found; sounds play silently.\n");
            sNoDeviceNotice.store(true);
        }
    }
    return new NullDevice(DefaultRate());
}

void CloseDevice(Device* device)
{
    delete device;
}

bool OutputDeviceAnswers()
{
    if (platform::ChosenBackend() == platform::BackendChoice::Headless)
    {
        const char* none = std::getenv("ZEPH_SOUND_NO_OUTPUT");
        return !(none && *none && std::strcmp(none, "0") != 0);
    }
    Device* d = SdlDevice::Open();
    delete d;
    return d != nullptr;
}

} // namespace platform::sound
