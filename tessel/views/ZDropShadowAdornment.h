#pragma once
// A soft black shadow along the right and bottom edges of a view, as an adornment the view draws
// after itself. The shadow is rendered once, when the adornment is made, into an offscreen bitmap 4
// pixels larger than the view on every side (the view's silhouette blurred by a 5 x 5 box and moved
// 2 pixels right and down); each draw only blits that bitmap through a clip that leaves the view's
// own area alone. A view resized later keeps the shadow of its first size.
// Thread: the thread that owns the view tree.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZRect.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;
class ZDrawingContext;

// The shadow's colour: its red, green and blue tint the shadow; its alpha is not applied (the
// opacity comes from the blurred coverage alone).
extern const ZColor kShadowColor;

class ZDropShadowAdornment : public ZViewAdornment
{
public:
    // r: the bounds of the view that carries the adornment, in its own coordinates; dc: the window's
    // drawing context, the parent of the offscreen bitmaps.
    ZDropShadowAdornment(const ZRect& r, boost::shared_ptr<ZDrawingContext> dc);
    ~ZDropShadowAdornment() override;

    // Draws the shadow around the view; the area being repainted is not used.
    void Draw(ZView* view, const ZRect& area) override;

    const ZRect& Rect() const { return mRect; }
    boost::shared_ptr<ZBitmap> Shadow() const { return mShadow; }

private:
    ZRect mRect;
    boost::shared_ptr<ZBitmap> mShadow;
};

} // namespace orvel
