#pragma once
// Two background views that paint a panel with rounded corners (radius 5, less for small views) in
// place of the view's ordinary background, and report the panel less a two-pixel margin as opaque.
// Both read the rectangle named "titleframe" (left, top, width, height, stored as they stand).
//
// ZWorkAreaBackground tiles the view's background bitmap (<bgbitmap>) from the top-left corner inside
// the rounded outline. It renders this once into an offscreen bitmap and afterwards only copies it.
// Made from XML as "ZWorkAreaBackgroundClass".
//
// ZGraphAreaBackground paints a flat grey panel with a darker outline, the title of its first <label>
// child ("text", or the localized string of its "key"; "align" "left", "right" or "center") inside the
// title frame, and two grey rules along the title frame's lower edge. Made from XML as
// "ZGraphAreaBackgroundClass".
// Thread: the user-interface thread.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"
#include "tessel/drawing/ZGraphicRegion.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;
class ZPath;

class ZWorkAreaBackground : public ZView
{
public:
    ZWorkAreaBackground(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZWorkAreaBackground() override;

    ZString classNameString() override { return ZString("ZWorkAreaBackgroundClass"); }
    // Renders the panel on the first call (a background bitmap without pixels leaves it
    // transparent), then copies it onto the view.
    void DrawBackground(const ZRect& area) override;
    ZGraphicRegion OpaqueRegion() const override;

    ZRect TitleFrame() const { return mTitleFrame; }
    boost::shared_ptr<ZBitmap> CachedBitmap() const { return mCachedBitmap; }

private:
    ZRect mTitleFrame{0, 0, 0, 0};
    boost::shared_ptr<ZBitmap> mCachedBitmap;
};

class ZGraphAreaBackground : public ZView
{
public:
    static constexpr ZColor kBackgroundColor{175, 175, 175, 255};
    static constexpr ZColor kLowlightColor{112, 112, 112, 255};
    static constexpr ZColor kBevelLowColor1{131, 131, 131, 255};
    static constexpr ZColor kBevelLowColor2{152, 152, 152, 255};

    ZGraphAreaBackground(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZGraphAreaBackground() override;

    ZString classNameString() override { return ZString("ZGraphAreaBackgroundClass"); }
    void DrawBackground(const ZRect& area) override;
    ZGraphicRegion OpaqueRegion() const override;

    ZRect TitleFrame() const { return mTitleFrame; }
    const ZString& Label() const { return mLabel; }
    ZStringAlign LabelAlign() const { return mLabelAlign; }

private:
    ZRect mTitleFrame{0, 0, 0, 0};
    ZString mLabel;
    ZStringAlign mLabelAlign = kZStringAlignLeft;
};

} // namespace orvel
