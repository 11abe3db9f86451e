/*
 * Copies audio from import to export channel by channel, and holds the channel count test that
 * ZTransportBay also uses. Both building constructors run that test in their initialiser list, so
 * a refused count throws before CreatePorts runs.
 */
#include "signalbays/common/ZThruBay.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

namespace orvel
{

unsigned long CheckedChannelCount(long channels)
{
    if (channels < 1 || channels > 2)
        ZTHROW(-1, "A bay has 1 or 2 channels (\"numchannels\").");
    return static_cast<unsigned long>(channels);
}

unsigned long ReadChannelCount(const boost::shared_ptr<ZXMLElement>& xml)
{
    // A missing attribute becomes -1, which fails the range test, so it is refused just as 0 or 3
    // would be.
    return CheckedChannelCount(xml->HasAttr("numchannels") ? long(xml->GetInt32("numchannels")) : -1);
}

ZThruBay::ZThruBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper), mChannels(ReadChannelCount(xml))
{
    CreatePorts();
}

ZThruBay::ZThruBay(const char* name, unsigned long channels)
    : ZSignalBay(name), mChannels(CheckedChannelCount(long(channels)))
{
    CreatePorts();
}

// CreatePorts is not called here, so any ports of the copy come from the base copy constructor.
ZThruBay::ZThruBay(const ZThruBay& other) : ZSignalBay(other), mChannels(other.mChannels) {}

ZBay* ZThruBay::CloneBay() const
{
    return new ZThruBay(*this);
}

void ZThruBay::CreatePorts()
{
    // Adding ports in pairs gives a channel the same index on both sides, which Process relies on.
    for (unsigned long c = 0; c < mChannels; c++)
    {
        AddImport(new ZSignalPort("input", kAudioPort));
        AddExport(new ZSignalPort("output", kAudioPort));
    }
}

bool ZThruBay::Initialize()
{
    return ZSignalBay::Initialize();
}

void ZThruBay::Process(long long, unsigned long frames, long, long)
{
    for (unsigned long c = 0; c < mChannels; c++)
    {
        ZSignalPort* out = GetAudioExport(long(c));
        out->Buffer()->Copy(GetAudioImport(long(c))->Buffer());
        out->SetReceivedFrames(frames);
    }
}

} // namespace orvel
