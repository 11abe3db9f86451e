#pragma once
// The background of a plug-in's editor window: the view's ordinary background (colour, bitmap,
// shader, frame, as its XML asks), then a fixed decoration rendered once into an offscreen bitmap and
// afterwards only copied: a three-pixel bevel along the left and top edges, two dark rules along the
// top of the title frame and a shaded lip below them ("ZZidararTitleShader"). The title frame is the
// <rect name="titleframe">, its "width" taken as the right edge. The whole view is opaque. Made from
// XML as "ZPluginBackgroundClass"; the XML must switch the background drawing on.
// Thread: the user-interface thread.

#include "tessel/drawing/ZGraphicRegion.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZPluginBackground : public ZView
{
public:
    // The view vocabulary, then every <rect name="titleframe"> ("left", "top", "width", "height"
    // stored as they stand; the last one wins; an absent attribute reads -1).
    ZPluginBackground(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZPluginBackground() override;

    ZString classNameString() override { return ZString("ZPluginBackgroundClass"); }
    // The base background, then the decoration (rendered at the first call at the view's size then).
    void DrawBackground(const ZRect& area) override;
    // The view's bounds.
    ZGraphicRegion OpaqueRegion() const override;

    ZRect TitleFrame() const { return mTitleFrame; }
    boost::shared_ptr<ZBitmap> CachedBitmap() const { return mCachedBitmap; }

private:
    void RenderDecoration();

    ZRect mTitleFrame{0, 0, 0, 0};
    boost::shared_ptr<ZBitmap> mCachedBitmap;
};

} // namespace orvel
