#include "tessel/documents/ZAudioFormatElement.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"

namespace orvel
{

ZAudioFormatElement::ZAudioFormatElement(const char* name, ZLooper* looper)
    : ZElement(name, ZMESSAGE, looper, 0)
{
}

ZAudioFormatElement::ZAudioFormatElement(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZElement(xml, looper)
{
}

ZAudioFormatElement::~ZAudioFormatElement() = default;

void ZAudioFormatElement::HandleZMessage(boost::shared_ptr<ZMessage>) {}

boost::shared_ptr<ZMessage> ZAudioFormatElement::GetValue()
{
    boost::shared_ptr<ZMessage> value(new ZMessage(0));
    value->AddObject<long>("Framerate", mFrameRate.load());
    value->AddObject<long>("Numchannels", mNumChannels.load());
    value->AddObject<long>("Bitspersample", mBitsPerSample.load());
    value->AddObject<long>("Framecount", mFrameCount.load());
    return value;
}

void ZAudioFormatElement::SetValue(boost::shared_ptr<ZMessage> value)
{
    long item = 0;
    if (!value->FindObject("Framerate", item))
        ZTHROW(-1, "Couldn't find frame rate in Message");
    mFrameRate = item;
    if (!value->FindObject("Numchannels", item))
        ZTHROW(-1, "Couldn't find snumber of channels in Message");
    mNumChannels = item;
    // The bit depth is optional: a format without one keeps the depth it had.
    if (value->FindObject("Bitspersample", item))
        mBitsPerSample = item;
    if (!value->FindObject("Framecount", item))
        ZTHROW(-1, "Couldn't find frame count in Message");
    mFrameCount = item;
    ValueChanged();
}

void ZAudioFormatElement::ValueChanged()
{
    boost::shared_ptr<ZMessage> changed(new ZMessage(ZELEMENTCHANGED));
    changed->AddObject<long>("elementid", ElementID());
    PostMessageToTargets(changed, nullptr);
}

} // namespace orvel
