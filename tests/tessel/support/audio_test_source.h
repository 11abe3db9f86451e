/*
 * Samples are computed on demand, so no audio is stored. ReadBufferArray moves the shared position
 * and takes its samples from PeekBufferArray, which leaves that position alone. Both return the
 * number of real frames and fill the rest of each buffer with zeros.
 */
#pragma once
// An in-memory audio source whose sample at frame f of channel c is f + 1 + offset + 1000000 * c, so a
// read shows which source frame landed where (0 is silence).

#include "tessel/audio/ZAudioData.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace audio_test
{

class RampData : public orvel::ZAudioData
{
public:
    RampData(int64_t frames, long channels, float offset = 0.0f)
        : ZAudioData(44100.0f, channels, 2), mFrames(frames), mOffset(offset)
    {
    }
    int64_t GetTotalFrames() const override { return mFrames; }
    int64_t GetPosition() const override { return mPosition; }
    void SetPosition(int64_t frame) override { mPosition = std::clamp<int64_t>(frame, 0, mFrames); }
    unsigned long ReadBufferArray(orvel::ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        // A negative position means carry on from the current one.
        if (position >= 0)
            SetPosition(position);
        const unsigned long got = PeekBufferArray(buffers, count, frames, mPosition);
        mPosition += got;
        return got;
    }
    unsigned long PeekBufferArray(orvel::ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        // With 10 frames, a request for 4 at position 8 gives 2, and the last two samples become
        // 0. A position past the end gives 0 rather than a negative count.
        const unsigned long got = (unsigned long)std::clamp<int64_t>(mFrames - position, 0, int64_t(frames));
        for (long c = 0; c < count; c++)
        {
            float* d = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < frames; i++)
                d[i] = i < got ? Value(position + int64_t(i), c) : 0.0f;
        }
        return got;
    }
    float Value(int64_t frame, long channel) const
    {
        // Frame 0 of channel 1 with no offset is 1000001. Channels stay distinguishable only while
        // frame plus offset keeps below the million step.
        return float(frame + 1) + mOffset + 1000000.0f * float(channel);
    }

private:
    int64_t mFrames;
    float mOffset;
    int64_t mPosition = 0;
};

} // namespace audio_test
