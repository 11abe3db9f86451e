// The two-pane view.

#include "tessel/dialogs/ZTwoPaneView.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

namespace
{

constexpr unsigned long kNoPaneTimer = ~0ul;

} // namespace

ZTwoPaneView::ZTwoPaneView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    mUpperPaneMax = element->GetInt32("upperpanemax");
    mUpperPaneMin = element->GetInt32("upperpanemin");
    mSeparatorSize = element->GetInt32("seperatorsize");
    // The upper pane starts at its maximum, so the first click on the picture shrinks it.
    mUpperPaneHeight = mUpperPaneMax;
    for (long i = 0; i < element->NumChildElements("bitmap"); i++)
    {
        boost::shared_ptr<ZXMLElement> bitmap = element->GetChildElement("bitmap", int(i));
        boost::shared_ptr<ZBitmap>* slot = nullptr;
        if (bitmap->IsValue("type", "seemorelower"))
            slot = &mSeeMoreLower;
        else if (bitmap->IsValue("type", "seemoreupper"))
            slot = &mSeeMoreUpper;
        // Bitmaps of other types are skipped; a later one of the same type replaces the earlier.
        if (!slot)
            continue;
        boost::shared_ptr<ZString> name = bitmap->GetZString("id");
        slot->reset(new ZBitmap(name ? name : boost::shared_ptr<ZString>(new ZString), App()));
    }
}

ZTwoPaneView::~ZTwoPaneView()
{
    StopTimer();
}

void ZTwoPaneView::StopTimer()
{
    // A timer is the window's: it is removed while the view still knows its window.
    if (mTimer != kNoPaneTimer && Window())
        Window()->RemoveTimer(reinterpret_cast<EventLoopTimerRef>(mTimer));
    // Cleared even without a window, so Timer turns down a tick that still arrives.
    mTimer = kNoPaneTimer;
}

ZRect ZTwoPaneView::GetSeeMoreRect()
{
    ZRect area(0, 0, 100, 16);
    if (mSeeMoreUpper)
        area = mSeeMoreUpper->Bounds();
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    // With a minimum of 50, a maximum of 200, a separator of 10 and a 100 by 16 picture, the
    // middle is 125. At height 50 the area is y 34 to 50, at the foot of the upper pane; at 200 it
    // is y 210 to 226, at the head of the lower one. Its size comes from the upper picture in both
    // cases.
    const int32_t middle = mUpperPaneMin + (mUpperPaneMax - mUpperPaneMin) / 2;
    if (mUpperPaneHeight < middle)
        return ZRect(0, mUpperPaneHeight - h, w, mUpperPaneHeight);
    const int32_t top = mUpperPaneHeight + mSeparatorSize;
    return ZRect(0, top, w, top + h);
}

bool ZTwoPaneView::InSeeMore(const ZPoint& p)
{
    const ZRect r = GetSeeMoreRect();
    return r.top <= p.y && p.y <= r.bottom && r.left <= p.x && p.x <= r.right;
}

void ZTwoPaneView::UpdateViewSizes()
{
    boost::shared_ptr<ZView> upper, lower;
    if (NumChildren() > 0 && Child(upper, 0) && upper)
        upper->Resize(upper->Width(), mUpperPaneHeight);
    if (NumChildren() > 1 && Child(lower, 1) && lower)
    {
        // The lower pane gets what is left: in a view 400 high, with the upper pane at 200 and a
        // separator of 10, it is 190 high and starts at y 210.
        lower->Resize(lower->Width(), Height() - mUpperPaneHeight - mSeparatorSize);
        lower->Move(ZPoint{lower->LeftTop().x, mUpperPaneHeight + mSeparatorSize});
    }
}

void ZTwoPaneView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZMOUSEDOWN)
    {
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint point{0, 0};
    unsigned long modifiers = 0;
    if (!message->FindObject("ClickPoint", point))
        ZTHROW(-1, "Couldn't find ClickPoint in Message");
    if (!message->FindObject("MouseMods", modifiers))
        ZTHROW(-1, "Couldn't find MouseMods in Message");
    // Tested before the children, because the picture lies over a pane and that child would
    // otherwise take the click.
    if (InSeeMore(point))
    {
        MouseDown(point, modifiers);
        return;
    }
    boost::shared_ptr<ZView> child;
    if (!FindChild(child, point) || !child)
    {
        MouseDown(point, modifiers);
        return;
    }
    const ZPoint offset = child->LeftTop();
    boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
    // The child gets a new message with the point relative to its own corner: a click at (30, 250)
    // on a child at (0, 210) becomes (30, 40).
    down->AddObject("ClickPoint", ZPoint{point.x - offset.x, point.y - offset.y});
    down->AddObject("MouseMods", modifiers);
    child->HandleZMessage(down);
}

void ZTwoPaneView::AttachedToWindow()
{
    if (NumChildren() > 2)
        ZTHROW(-1, "Too many children for ZTwoPaneView");
    UpdateViewSizes();
}

void ZTwoPaneView::DetachedFromWindow()
{
    StopTimer();
}

void ZTwoPaneView::MouseDown(const ZPoint& point, unsigned long)
{
    if (!InSeeMore(point))
        return;
    // Only a pane exactly at its maximum is sent to the minimum. A click halfway through a move
    // therefore opens the pane, whichever way it was going.
    mTargetHeight = mUpperPaneHeight == mUpperPaneMax ? mUpperPaneMin : mUpperPaneMax;
    mDirection = mTargetHeight == mUpperPaneMax ? 1 : -1;
    // One move timer at most: a click during a move retargets the running one.
    if (mTimer == kNoPaneTimer && Window())
        mTimer = reinterpret_cast<unsigned long>(Window()->AddTimer(kTickMicroseconds));
}

bool ZTwoPaneView::Timer(unsigned long id)
{
    if (id != mTimer || mTimer == kNoPaneTimer)
        return false;
    if (mDirection > 0)
    {
        mUpperPaneHeight += mStep;
        // The clamp makes the height land exactly on the target, which the equality test below
        // relies on to end the move.
        if (mUpperPaneHeight > mTargetHeight)
            mUpperPaneHeight = mTargetHeight;
    }
    else if (mDirection < 0)
    {
        mUpperPaneHeight -= mStep;
        if (mUpperPaneHeight < mTargetHeight)
            mUpperPaneHeight = mTargetHeight;
    }
    if (mUpperPaneHeight == mTargetHeight && Window())
    {
        StopTimer();
        // Direction 0 lets DrawOnChildren draw again, so it is set before the Invalidate that
        // repaints the finished layout.
        mDirection = 0;
    }
    UpdateViewSizes();
    Invalidate();
    return true;
}

void ZTwoPaneView::DrawOnChildren(const ZRect&)
{
    if (mDirection != 0)
        return;
    const ZRect area = GetSeeMoreRect();
    // The area's top tells which side of the pane's edge it lies on: above it the upper picture is
    // drawn, below it the lower one.
    if (mSeeMoreUpper && mUpperPaneHeight > area.top)
        DrawBitmap(mSeeMoreUpper.get(), mSeeMoreUpper->Bounds(), area);
    else if (mSeeMoreLower && mUpperPaneHeight < area.top)
        DrawBitmap(mSeeMoreLower.get(), mSeeMoreLower->Bounds(), area);
}

} // namespace orvel
