/*
 * Mixes an outgoing and an incoming signal over an edit's edge, weighting each by its own gain
 * envelope. The constructors give each crossfade envelopes of its own, so reshaping one leaves the
 * shared defaults alone. The frame count turns a position in the blend into the 0 to 1 scale on
 * which DoBlending asks the envelopes for gains, so one crossfade can be rendered in several
 * consecutive calls.
 */
#include "tessel/audio/ZAudioBlend.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/audio/ZEnvelope.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace orvel
{

ZAudioBlend::ZAudioBlend() : ZAudioBlend(kDefaultFrameCount) {}

ZAudioBlend::ZAudioBlend(unsigned long frameCount)
    : mFrameCount(Capped(frameCount)), mFadeinEnvelope(ZEnvelope::GetDefaultFadeinEnvelope()->Copy()),
      mFadeoutEnvelope(ZEnvelope::GetDefaultFadeoutEnvelope()->Copy())
{
}

// ZObject is default constructed, so none of the base's state is taken from other.
ZAudioBlend::ZAudioBlend(const ZAudioBlend& other)
    : ZObject(), mFrameCount(other.mFrameCount), mFadeinEnvelope(other.mFadeinEnvelope->Copy()),
      mFadeoutEnvelope(other.mFadeoutEnvelope->Copy())
{
}

ZAudioBlend::ZAudioBlend(boost::shared_ptr<ZXMLElement> element, ZLooper*)
{
    // A negative count becomes 0 and 9000 is held at 8192. Without the attribute the count comes
    // from the shared default crossfade, including any change made to it.
    mFrameCount = element->HasAttr("framecount")
                      ? Capped(uint32_t(std::max(element->GetInt32("framecount"), 0)))
                      : uint32_t(GetDefaultAudioBlend()->GetFrameCount());
    boost::shared_ptr<ZXMLElement> out = element->GetChildElement("fadeoutenv", 0);
    mFadeoutEnvelope.reset(out ? new ZEnvelope(out) : ZEnvelope::GetDefaultFadeoutEnvelope()->Copy());
    boost::shared_ptr<ZXMLElement> in = element->GetChildElement("fadeinenv", 0);
    mFadeinEnvelope.reset(in ? new ZEnvelope(in) : ZEnvelope::GetDefaultFadeinEnvelope()->Copy());
}

ZAudioBlend::~ZAudioBlend()
{
    mFadeoutEnvelope.reset();
    mFadeinEnvelope.reset();
}

ZAudioBlend* ZAudioBlend::Copy(long)
{
    return new ZAudioBlend(*this);
}

void ZAudioBlend::DoBlending(ZBuffer* output, ZBuffer* outgoing, ZBuffer* incoming, unsigned long outputStart,
                             unsigned long outgoingStart, unsigned long incomingStart,
                             unsigned long blendStart, unsigned long frames)
{
    // Both gain runs are taken before the output is touched, so a failure leaves it unchanged and the
    // output may be one of the sources.
    ZBuffer inGain(frames, "ZBuffer");
    ZBuffer outGain(frames, "ZBuffer");
    // In a crossfade of 512 frames, blendStart 128 with 256 frames gives the span 0.25 to 0.75;
    // the next call, from 384, goes on at 0.75.
    const float start = float(blendStart) / float(mFrameCount);
    const float end = float(uint32_t(blendStart + frames)) / float(mFrameCount);
    mFadeinEnvelope->GetValuesInRange(&inGain, start, end, false, false);
    mFadeoutEnvelope->GetValuesInRange(&outGain, start, end, false, false);
    float* gi = inGain.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* go = outGain.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* in = incoming->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + incomingStart;
    const float* og = outgoing->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + outgoingStart;
    // The products go back into the gain buffers, because an output that is also a source at
    // another offset could otherwise overwrite frames still to be read.
    for (unsigned long i = 0; i < frames; i++)
    {
        gi[i] = in[i] * gi[i];
        go[i] = og[i] * go[i];
    }
    float* dst = output->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer() + outputStart;
    for (unsigned long i = 0; i < frames; i++)
        dst[i] = gi[i] + go[i];
}

boost::shared_ptr<ZAudioBlend> ZAudioBlend::GetDefaultAudioBlend()
{
    // Callers share this one instance, so a new frame count set on it reaches later crossfades
    // whose XML gives none. Take a Copy to alter it privately.
    static boost::shared_ptr<ZAudioBlend> sDefault(new ZAudioBlend());
    return sDefault;
}

void RegisterAudioClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZAudioBlend", new ZStandardCreator<ZAudioBlend>(registry->App()));
}

} // namespace orvel
