/*
 * Turns a draw message into a scaled drawing of the view and its children. HandleZMessage diverts
 * ZDRAW to DrawScaled, which cuts the message's rectangle down to the part inside the frame, sets
 * up the drawing context and hands the children a new ZDRAW with the converted rectangle. Other
 * messages go on to ZView.
 */
#include "tessel/controls/ZScaleView.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZDrawingContext.h"

#include <algorithm>

namespace orvel
{

ZScaleView::ZScaleView(const char* name, ZLooper* looper) : ZView(name, looper, 0) {}

ZScaleView::ZScaleView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}

ZScaleView::ZScaleView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper) {}

ZScaleView::~ZScaleView() = default;

boost::shared_ptr<ZXMLElement> ZScaleView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZScaleView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZScaleView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // DrawScaled dereferences its message unchecked and relies on this test; a null message goes
    // to ZView.
    if (message && message->what == ZDRAW)
    {
        DrawScaled(message);
        return;
    }
    ZView::HandleZMessage(message);
}

void ZScaleView::DrawScaled(const boost::shared_ptr<ZMessage>& message)
{
    ZRect d;
    if (!message->FindObject("DrawRect", d))
        ZTHROW(-1, "Couldn't find DrawRect in Message");
    const ZRect f = mFrame;
    const ZRect b = mBounds;
    if (d == ZRect(0, 0, 0, 0) || f == ZRect(0, 0, 0, 0))
        return;
    if (!(d.top <= f.bottom && f.top <= d.bottom && d.left <= f.right && f.left <= d.right) || !IsShowing())
        return;
    const float hs = HorizontalScale();
    const float vs = VerticalScale();
    // A factor of 0 or below (a "scale" child missing an attribute) has no inverse: nothing is drawn.
    if (!(hs > 0.0f) || !(vs > 0.0f))
        return;
    const float ih = 1.0f / hs;
    const float iv = 1.0f / vs;

    ZRect r(std::max(d.left, f.left), std::max(d.top, f.top), std::min(d.right, f.right),
            std::min(d.bottom, f.bottom));
    // Moves the rectangle from the frame's coordinates to those of the bounds: with the frame
    // starting at 30 and the bounds at 0, x = 50 becomes 20.
    r = ZRect(r.left - f.left + b.left, r.top - f.top + b.top, r.right - f.left + b.left, r.bottom - f.top + b.top);
    r = ZRect(std::max(r.left, b.left), std::max(r.top, b.top), std::min(r.right, b.right),
              std::min(r.bottom, b.bottom));
    r.left -= 1;
    r.top -= 1;
    r.right = r.left + int32_t(ih * float(long(r.right) - r.left));
    r.bottom = r.top + int32_t(iv * float(long(r.bottom) - r.top));

    boost::shared_ptr<ZDrawingContext> context = mDrawingContext;
    if (!context)
        return;
    // Must come before the changes to origin, translation, scale and clipping below; as a local it
    // lives until the children have had their turn.
    ZDrawingContext::ZSaveGraphicsState state(context);
    if (!mParent)
        context->AdjustCGOrigin();
    // The order matters: with a factor of 2, a corner at 30 and bounds starting at 10, content at
    // x = 15 lands at 30 + 2 * (15 - 10) = 40.
    context->SetTranslation(LeftTop());
    context->SetScale(hs, vs);
    context->SetTranslation(ZPoint{-b.left, -b.top});
    // The scale is already set, so the clip is given in content units: bounds 100 wide at a factor
    // of 0.5 take 200 units.
    context->SetClippingRect(ZRect(b.left, b.top, b.left + int32_t(ih * float(long(b.right) - b.left)),
                                   b.top + int32_t(iv * float(long(b.bottom) - b.top))));
    if (IsDrawBackground())
        DrawBackground(r);
    Draw(r);
    boost::shared_ptr<ZMessage> children(new ZMessage(ZDRAW));
    children->AddObject("DrawRect", r);
    SendMessageToChildren(children);
    DrawOnChildren(r);
}

} // namespace orvel
