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
    // True for the null device, which plays into nothing (or into the capture file).
    virtual bool IsNull() const { return false; }
    // Returns once the device has started a new period after the call (at once when stopped).
    virtual void WaitPeriod() = 0;
};

// The rate the null device runs at: ZEPH_SOUND_RATE, else 44100.
int32_t DefaultRate();
// Opens the device the backend asks for, with the capture when ZEPH_SOUND_CAPTURE is set. When the
// live backend finds no output device (headless: when ZEPH_SOUND_NO_OUTPUT is set), the null device
// plays instead, and stderr says so once per process in words (alsa-lib's own error lines are kept
// quiet). Main thread.
Device* OpenDevice();
void CloseDevice(Device* device);
// True once after OpenDevice first found no output device (SndTakeNoOutputDeviceNotice).
bool TakeNoOutputDeviceNotice();
// Whether an output device (not the null device) would open now: SDL2's default output live; the null
// device headless unless ZEPH_SOUND_NO_OUTPUT is set. What it opens it closes again. Main thread.
bool OutputDeviceAnswers();

// Quiets alsa-lib's own error lines for the rest of the process (before SDL opens a device, output
// or capture). Main thread.
void SilenceAlsa();

// Sound thread: mixes every channel into frames interleaved stereo frames; returns how many of them
// came from sound buffers.
int MixAll(int16_t* out, int frames, int32_t deviceRate);
bool OnSoundThread();

// Play-through: the sound input's samples heard on the output device. The capture thread writes the
// frames it delivers into a ring made with the program (nothing is allocated or locked); MixAll adds
// them to the channels' mix, stepping through them at the input's rate against the device's, and
// keeps at most kPlayThroughLatency frames waiting, so the input is heard with a short, bounded delay.
constexpr int kPlayThroughRing = 16384;   // frames
constexpr int kPlayThroughLatency = 4096; // frames waiting at most before older ones are skipped
// Capture thread: frames interleaved 32-bit frames of 1 or 2 channels at rate, at the play-through
// volume (0 off to 7 full, the Sound Input Manager's 'plth' scale). A full ring drops the rest.
void PlayThroughWrite(const int32_t* frames, int count, int channels, int32_t rate, int volume);
// Sound thread (or a test with no device open): adds up to frames waiting frames, as 16-bit stereo, to
// mix (interleaved stereo); returns how many it added.
int MixPlayThrough(int32_t* mix, int frames, int32_t deviceRate);
// Forgets the frames waiting (when the input starts anew): the next mix skips them. Main thread.
void ResetPlayThrough();
// Keeps the output device open (and playing the mix) while held, as an open channel does. Main thread.
void HoldOutput(bool hold);

} // namespace platform::sound
