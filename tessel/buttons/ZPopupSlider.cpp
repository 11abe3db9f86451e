/*
 * Opens a slider in the window on a press and takes it out again on a later press outside it. The
 * constructor builds one slider that is reused by each opening; MouseDown places it, adds it to
 * the window and registers a handler that passes presses to ExternalMouseDown. mOpenWindow marks
 * the open state, and Close does nothing while it is null. Reopening, detaching and destruction go
 * through Close, so what was added to the window is removed again.
 */
#include "tessel/buttons/ZPopupSlider.h"

#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/buttons/ZCheckBox.h"
#include "tessel/controls/ZSlider.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/views/ZDropShadowAdornment.h"

namespace orvel
{

void ZPSSpecialMsgHandler::Invoke(boost::shared_ptr<ZMessage> message)
{
    if (mPopupSlider)
        mPopupSlider->ExternalMouseDown(message);
}

ZPopupSlider::ZPopupSlider(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    boost::shared_ptr<ZBitmap> thumb;
    const long rects = element->NumChildElements("rect");
    for (long i = 0; i < rects; i++)
    {
        boost::shared_ptr<ZXMLElement> r = element->GetChildElement("rect", int(i));
        if (r && r->IsValue("name", "sliderframe"))
        {
            // The XML gives a size but the rectangle takes edges: left 10, top 5, width 120 and
            // height 20 become 10, 5, 130, 25. Without a matching child the frame stays empty.
            const int32_t left = r->GetInt32("left"), top = r->GetInt32("top");
            mSliderFrame = ZRect(left, top, left + r->GetInt32("width"), top + r->GetInt32("height"));
        }
    }
    const long bitmaps = element->NumChildElements("bitmap");
    for (long i = 0; i < bitmaps; i++)
    {
        boost::shared_ptr<ZXMLElement> b = element->GetChildElement("bitmap", int(i));
        if (b && b->IsValue("type", "thumb"))
            thumb = LoadNamedBitmap(b, App(), "ZPopupSlider", "thumb");
    }
    const long thumbSize = element->GetInt32("thumbsize");
    const long thumbHeight = element->GetInt32("thumbheight");
    const long scaleMarks = element->GetInt32("numberscalemarks");

    mSlider.reset(new ZSlider("popupslider", mSliderFrame, false, Looper()));
    mSlider->SetFrameStyle(2);
    mSlider->SetFrameRadius(2);
    mSlider->SetFrameStrokeWidth(2);
    mSlider->SetFrameStrokeColor(ZColor{206, 206, 206, 255});
    mSlider->SetFrameFillColor(ZColor{206, 206, 206, 255});
    mSlider->SetBackgroundDrawing(true);
    // Null when the XML has no thumb child.
    mSlider->SetThumbBitmap(thumb);
    mSlider->SetThumbSize(thumbSize);
    mSlider->SetThumbHeight(thumbHeight);
    // A count of zero or less is not passed on, so the slider keeps its own setting.
    if (scaleMarks > 0)
        mSlider->SetNumberScaleMarks(scaleMarks);
}

ZPopupSlider::~ZPopupSlider()
{
    // Comes first because Close still needs the slider, the handler and the shadow to take them
    // out of the window.
    Close();
    // Released in the order shadow, handler, slider.
    mShadow.reset();
    mMsgHandler.reset();
    mSlider.reset();
}

boost::shared_ptr<ZXMLElement> ZPopupSlider::ExtractHeader()
{
    ZTHROW_FROM(-2, "Implement ExtractHeader\n", "tessel/common/ZPopupSlider", 51);
}

void ZPopupSlider::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW_FROM(-2, "Implement ExtractBody\n", "tessel/common/ZPopupSlider", 52);
}

void ZPopupSlider::AttachedToWindow()
{
    // Made here and not in the constructor, because it needs the window's drawing context.
    if (!mShadow && mSlider && Window())
        mShadow.reset(new ZDropShadowAdornment(mSlider->Bounds(), Window()->GetDrawingContext()));
}

void ZPopupSlider::DetachedFromWindow()
{
    Close();
}

void ZPopupSlider::TargetSet()
{
    if (mSlider && Target())
        mSlider->SetTarget(Target());
}

void ZPopupSlider::MouseDown(const ZPoint&, unsigned long)
{
    ZWindow* window = Window();
    if (!window || !mSlider)
        return;
    // Opened again without a press outside in between: the earlier opening is undone first.
    Close();
    const ZPoint origin = WindowOffset();
    // Lines up the right edges and leaves a gap of 1 below the view. A view at 100,20 of size 60
    // by 20 with a slider 120 wide puts the slider at 40,41.
    mSlider->Move(ZPoint{int32_t(origin.x + Width() - mSlider->Width()), int32_t(origin.y + Height() + 1)});
    window->AddChild(mSlider);
    // The window's document reaches the slider when it is added; its binding is the pop-up slider's.
    if (boost::shared_ptr<ZElement> target = Target())
        mSlider->SetTarget(target);
    // Added on each opening and removed in Close, so repeated openings do not stack shadows; the
    // shadow object itself is kept.
    if (mShadow)
        mSlider->AddAdornment(mShadow);
    window->Invalidate();
    // A new handler for each opening, since Close cuts the old one loose for good.
    mMsgHandler.reset(new ZPSSpecialMsgHandler(this));
    window->AddSpecialMessageHandler(ZMOUSEDOWN, mMsgHandler);
    mOpenWindow = window;
}

void ZPopupSlider::ExternalMouseDown(boost::shared_ptr<ZMessage> message)
{
    ZPoint point;
    if (!message->FindObject("ClickPoint", point))
        ZTHROW_FROM(-1, "Couldn't find ClickPoint in Message", "tessel/common/ZPopupSlider", __LINE__);
    if (!mOpenWindow)
        return;
    // Turns the window point into the slider's own coordinates. With an offset of 40,41 and bounds
    // of 0,0,120,20, a press at 160,61 becomes 120,20 and keeps the slider open, while one at
    // 161,61 closes it.
    const ZPoint offset = mSlider->WindowOffset();
    point.x -= offset.x;
    point.y -= offset.y;
    const ZRect b = mSlider->Bounds();
    if (point.x >= b.left && point.x <= b.right && point.y >= b.top && point.y <= b.bottom)
        return;
    Close();
}

void ZPopupSlider::Close()
{
    ZWindow* window = mOpenWindow;
    if (!window)
        return;
    // Cleared before the window is touched, so a nested or repeated call returns at once and
    // nothing is removed twice.
    mOpenWindow = nullptr;
    if (mMsgHandler)
    {
        window->RemoveSpecialMessageHandler(ZMOUSEDOWN, mMsgHandler);
        // A dispatch already under way holds its own share of the handler: it must not reach back.
        mMsgHandler->mPopupSlider = nullptr;
    }
    window->RemoveChild(mSlider);
    if (mShadow)
        mSlider->RemoveAdornment(mShadow);
    window->Invalidate();
}

} // namespace orvel
