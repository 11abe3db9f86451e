#pragma once
// A container that draws itself and its child views magnified or reduced by its horizontal and
// vertical scale factors (the "scale" child of its XML). Only drawing is scaled: the mouse reaches
// the children at their unscaled frames. Made from XML as "ZScaleViewClass"; not written back.
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"

namespace orvel
{

class ZScaleView : public ZView
{
public:
    ZScaleView(const char* name, ZLooper* looper);
    ZScaleView(const char* name, const ZRect& frame, ZLooper* looper);
    ZScaleView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZScaleView() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZDRAW draws the view and its children through the scale; everything else is the view's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZScaleViewClass"); }

private:
    void DrawScaled(const boost::shared_ptr<ZMessage>& message);
};

} // namespace orvel
