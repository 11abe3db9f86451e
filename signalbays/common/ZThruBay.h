#pragma once
// The simplest processing bay: each channel's audio passes from its import to its export unchanged,
// with no latency and no elements.
// Thread: processed on the signal looper's processing thread; built between passes.

#include "baylib/common/ZSignalBay.h"

namespace orvel
{

class ZThruBay : public ZSignalBay
{
public:
    // Both refuse a channel count outside 1 .. 2 with ZException -1 ("numchannels" is outside input).
    ZThruBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZThruBay(const char* name, unsigned long channels);
    ZThruBay(const ZThruBay& other);

    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mChannels); }
    bool Initialize() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

private:
    void CreatePorts();

    unsigned long mChannels;
};

// The channel count of a bay description: "numchannels", which must be 1 or 2. Throws ZException -1
// otherwise, so a bay is never built with a count its fixed per-channel tables cannot hold.
unsigned long ReadChannelCount(const boost::shared_ptr<ZXMLElement>& xml);
// The same test for a count given in code.
unsigned long CheckedChannelCount(long channels);

} // namespace orvel
