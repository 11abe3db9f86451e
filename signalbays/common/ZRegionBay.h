#pragma once
// A gate signal for a region: its export carries 1.0 for every frame whose position lies between the
// in point and the out point, both included, and 0.0 elsewhere. The points are the position elements
// "SelectionInfoBegin" and "SelectionInfoEnd" under the bay's own element, read afresh each cycle.
// Thread: Process on the processing thread; the points are moved on other threads and read once per
// cycle without a lock.

#include "signalbays/common/ZElementBay.h"

namespace orvel
{

class ZRegionBay : public ZElementBay
{
public:
    // Throws ZException -1 "inpoint Element Not Found." or "outpoint Element Not Found." when the
    // element holds no "SelectionInfoBegin" or "SelectionInfoEnd", besides the element bay's own.
    ZRegionBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZRegionBay() override;

    // Name and class only: the interpolation method means nothing to a region.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // A range set on the export never reaches the element.
    void PortRangeChanged(ZPort* port) override;
    void Process(long long position, unsigned long frames, long first, long last) override;

private:
    boost::shared_ptr<ZElement> mInPoint;
    boost::shared_ptr<ZElement> mOutPoint;
};

} // namespace orvel
