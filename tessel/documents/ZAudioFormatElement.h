#pragma once
// The audio format of a document as an element: frame rate, channels, bits per sample and length in
// frames. Every audio document owns one, named "audioformat"; readers take the format as a message
// from GetValue, and a new format arrives as a message through SetValue, which tells the element's
// targets. The format lives in memory only: the element writes itself as a plain message element.
// Thread: written on the main thread; readers on other threads may see a format changed in part.

#include "tessel/elements/ZElement.h"

#include <atomic>

namespace orvel
{

class ZAudioFormatElement : public ZElement
{
public:
    // A ZMESSAGE element with 44100 frames per second, 2 channels, 16 bits and 0 frames.
    ZAudioFormatElement(const char* name, ZLooper* looper);
    ZAudioFormatElement(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZAudioFormatElement() override;

    // The element answers no message.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // A new message of code 0 with the longs "Framerate", "Numchannels", "Bitspersample" and
    // "Framecount".
    boost::shared_ptr<ZMessage> GetValue() override;
    // Takes "Framerate", "Numchannels" and "Framecount" (each required: ZException -1 at the first
    // missing one, with the earlier ones already stored) and "Bitspersample" when present, then
    // tells the targets.
    virtual void SetValue(boost::shared_ptr<ZMessage> value);
    // Posts ZELEMENTCHANGED with "elementid" to every target.
    virtual void ValueChanged();

    using ZElement::SetValue;
    using ZElement::ValueChanged;

private:
    std::atomic<long> mFrameRate{44100};
    std::atomic<long> mNumChannels{2};
    std::atomic<long> mBitsPerSample{16};
    std::atomic<long> mFrameCount{0};
};

} // namespace orvel
