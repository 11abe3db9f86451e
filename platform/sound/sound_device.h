#pragma once
// The output devices behind the Sound Manager's channels: SDL2 audio live, a paced null device
// headless, and the capture of what they play (see Sound.h). Private to platform/sound.

#include <cstdint>

namespace platform::sound
{

constexpr int kMaxPeriod = 1024; // frames one mix produces at most

class Device
{
public:
    virtual ~Device() = default;
    virtual int32_t Rate() const = 0;
    // Returns once the device has started a new period after the call (at once when stopped).
    virtual void WaitPeriod() = 0;
};

// The rate the null device runs at: ZEPH_SOUND_RATE, else 44100.
int32_t DefaultRate();
// Opens the device the backend asks for, with the capture when ZEPH_SOUND_CAPTURE is set. When the
// live backend finds no output device, the null device plays instead, and stderr says so once per
// process in words (alsa-lib's own error lines are kept quiet). Main thread.
Device* OpenDevice();
void CloseDevice(Device* device);

// Quiets alsa-lib's own error lines for the rest of the process (before SDL opens a device, output
// or capture). Main thread.
void SilenceAlsa();

// Sound thread: mixes every channel into frames interleaved stereo frames; returns how many of them
// came from sound buffers.
int MixAll(int16_t* out, int frames, int32_t deviceRate);
bool OnSoundThread();

} // namespace platform::sound
