#pragma once
// The crossfade of an edit's edge: a length in frames and two gain curves (fade-in, fade-out) whose
// square roots weight the incoming and outgoing signals, so linear ramps give equal power.
// Thread: any, one at a time per crossfade; blending reads its envelopes' tables, which must not
// change meanwhile.

#include "tessel/core/ZObject.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBuffer;
class ZEnvelope;
class ZLooper;
class ZClassRegistry;

class ZAudioBlend : public ZObject
{
public:
    // Longest crossfade the paste history keeps handles for.
    static constexpr unsigned long gMaxAudioBlendFrameCount = 8192;
    static constexpr unsigned long kDefaultFrameCount = 512;

    ZAudioBlend();
    explicit ZAudioBlend(unsigned long frameCount);
    ZAudioBlend(const ZAudioBlend& other);
    // "framecount" and the children "fadeoutenv" and "fadeinenv"; each missing item takes the
    // default's.
    ZAudioBlend(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZAudioBlend() override;
    ZAudioBlend& operator=(const ZAudioBlend&) = delete;

    // A new crossfade with copies of both envelopes; the caller owns it. The mode is not used.
    virtual ZAudioBlend* Copy(long mode);

    // output[outputStart + i] = incoming[incomingStart + i] * sqrt(fin(t)) +
    //                           outgoing[outgoingStart + i] * sqrt(fout(t)),
    // t = (blendStart + i) / frame count. output may be one of the sources. Unclipped.
    virtual void DoBlending(ZBuffer* output, ZBuffer* outgoing, ZBuffer* incoming, unsigned long outputStart,
                            unsigned long outgoingStart, unsigned long incomingStart,
                            unsigned long blendStart, unsigned long frames);

    virtual unsigned long GetFrameCount() const { return mFrameCount; }
    // Held at gMaxAudioBlendFrameCount: a longer blend would reach past the handles the paste
    // history keeps. 0 means the edge does not blend.
    virtual void SetFrameCount(unsigned long count) { mFrameCount = Capped(count); }
    virtual void SetNotCurrent() {}
    virtual bool GetCurrent() const { return false; }

    boost::shared_ptr<ZEnvelope> FadeinEnvelope() const { return mFadeinEnvelope; }
    boost::shared_ptr<ZEnvelope> FadeoutEnvelope() const { return mFadeoutEnvelope; }

    // The one default crossfade (512 frames, default envelopes), made on first use.
    static boost::shared_ptr<ZAudioBlend> GetDefaultAudioBlend();
    static bool GetDefaultAudioBlendingEnabled() { return true; }

private:
    static uint32_t Capped(unsigned long count)
    {
        return uint32_t(count > gMaxAudioBlendFrameCount ? gMaxAudioBlendFrameCount : count);
    }

    uint32_t mFrameCount = kDefaultFrameCount;
    boost::shared_ptr<ZEnvelope> mFadeinEnvelope;
    boost::shared_ptr<ZEnvelope> mFadeoutEnvelope;
};

// Adds the audio classes that are built from XML to a class registry ("ZAudioBlend").
void RegisterAudioClasses(ZClassRegistry* registry);

} // namespace orvel
