/*
 * Maps the target element's value to a horizontal position and paints two rectangles that meet
 * there. The bar's length and the element's range are cached; Refresh renews both and invalidates
 * the view when the target is set, the frame changes or the element reports a change. The value
 * itself is not cached: Draw goes through DrawProgress to DoneEdge, which reads it afresh.
 */
#include "tessel/meters/ZProgressBar.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElement.h"

#include <cmath>

namespace orvel
{

// mProgressRange stays 0 here until a Refresh computes it, and until then DoneEdge puts the edge
// at the side offset for a finite value.
ZProgressBar::ZProgressBar(const char* name, const ZRect& frame, bool, ZLooper* looper)
    : ZControl(name, frame, boost::shared_ptr<ZMessage>(new ZMessage(ZSLIDER)), looper)
{
}

ZProgressBar::ZProgressBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper)
{
    mSideOffset = xml->GetInt32("sideoffset");
    // Read as a float and cut toward zero, so "7.9" becomes 7.
    mOffset = int32_t(xml->GetFloat("offset"));
    mHeight = int32_t(xml->GetFloat("height"));
    // A later color of the same type replaces an earlier one, other types are skipped, and a
    // missing one leaves the default from the header.
    for (const auto& color : xml->ChildElements("color"))
    {
        if (color->IsValue("type", "done"))
            mDoneColor = ZColor(color);
        else if (color->IsValue("type", "todo"))
            mTodoColor = ZColor(color);
    }
    mProgressRange = int32_t(Width() - 2 * long(mSideOffset));
    SetValueRange();
}

ZProgressBar::~ZProgressBar() = default;

boost::shared_ptr<ZXMLElement> ZProgressBar::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZProgressBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZProgressBar::SetProgressRange()
{
    mProgressRange = int32_t(Width() - 2 * long(mSideOffset));
}

float ZProgressBar::NormalValue()
{
    const float range = mMax - mMin;
    // An empty range would divide by zero.
    if (range == 0.0f)
        return 0.0f;
    return (Value() - mMin) / range;
}

void ZProgressBar::SetValueRange()
{
    if (boost::shared_ptr<ZElement> target = Target())
    {
        mMin = target->Min();
        mMax = target->Max();
    }
}

void ZProgressBar::Refresh()
{
    SetProgressRange();
    SetValueRange();
    Invalidate();
}

void ZProgressBar::TargetSet()
{
    Refresh();
}

void ZProgressBar::FrameResized()
{
    Refresh();
}

void ZProgressBar::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED || message->what == ZELEMENTATTACHED)
        Refresh();
    else
        ZControl::HandleZMessage(message);
}

long ZProgressBar::DoneEdge()
{
    const float range = mMax - mMin;
    // Over an empty range nothing is done: the edge stays at the bar's start.
    if (range == 0.0f)
        return mSideOffset;
    // With a length of 180, a side offset of 10, a range of 0 to 1 and a value of 0.25, the edge
    // is 180 * 0.25 + 10 = 55. The value is not clamped, so one above the maximum lands past the
    // bar's right end.
    const float x = std::fma(float(mProgressRange), (Value() - mMin) / range, float(mSideOffset));
    // True for a NaN alone. This test and the two limits below keep the float-to-integer
    // conversion defined and the result within the int32_t that DrawProgress narrows it to.
    if (!(x == x))
        return mSideOffset;
    if (x > 1e9f)
        return 1000000000;
    if (x < -1e9f)
        return -1000000000;
    return long(x);
}

void ZProgressBar::Draw(const ZRect&)
{
    DrawProgress();
}

void ZProgressBar::DrawProgress()
{
    if (!mDrawingContext)
        return;
    // The right edge agrees with DoneEdge: for a width of 200 and a side offset of 10, r is 190,
    // and a value at the maximum gives 180 + 10 = 190.
    const long s = mSideOffset, t = mOffset, b = long(mOffset) + mHeight, r = Width() - s;
    SetAntiAliased(false);
    ClearPath();
    // The shadow is a translucent line along the bottom edge, shifted 2 to the right. It is
    // stroked first so that the fills cover the part of it that lies inside the bar.
    MoveToPoint(ZPoint{int32_t(s + 2), int32_t(b)});
    AddLineToPath(ZPoint{int32_t(s + 2), int32_t(b)}, ZPoint{int32_t(r + 2), int32_t(b)});
    ClosePath();
    SetPenWidth(3);
    SetPenColor(ZColor{0, 0, 0, 50});
    StrokePath();
    const long x = DoneEdge();
    SetBrushColor(mTodoColor);
    FillRect(ZRect(int32_t(s), int32_t(t), int32_t(r), int32_t(b)));
    SetBrushColor(mDoneColor);
    FillRect(ZRect(int32_t(s), int32_t(t), int32_t(x), int32_t(b)));
}

} // namespace orvel
