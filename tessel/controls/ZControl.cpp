/*
 * Connects a view to its target element: values are read from and written to the element itself,
 * and no copy is kept here. Each method fetches the target anew and copes with having none, so a
 * control works unbound. Enabling arrives as messages and ends in SetEnabled. ZEditGesture reports
 * edits made outside a drag to the plug-in through the application object.
 */
#include "tessel/controls/ZControl.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElement.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

ZControl::ZControl(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZView(name, looper, 0), mMessage(message)
{
}

ZControl::ZControl(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZView(name, frame, looper, 0), mMessage(message)
{
}

ZControl::ZControl(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    mNudgeAmount = xml->GetZFloat("nudgeamount");
}

ZControl::~ZControl()
{
    mMessage.reset();
}

// Written through the virtual getter, so an amount chosen by TargetSet is saved as well; read back
// nonzero, it stops TargetSet from choosing again.
boost::shared_ptr<ZXMLElement> ZControl::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> e = ZView::ExtractHeader();
    e->AddZFloat("nudgeamount", GetNudgeAmount());
    return e;
}

void ZControl::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZView::ExtractBody(element);
}

void ZControl::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZENABLE:
        SetEnabled(true);
        break;
    case ZDISABLE:
        SetEnabled(false);
        break;
    default:
        ZView::HandleZMessage(message);
        break;
    }
}

// Zero means "not set". Once an amount is chosen it is kept for later targets too. A range of 66
// gives steps of 0.1, a range of exactly 100 gives 1.
void ZControl::TargetSet()
{
    if (GetNudgeAmount() != 0.0f)
        return;
    boost::shared_ptr<ZElement> target = Target();
    if (!target || target->Type() != ZFLOAT)
        return;
    SetNudgeAmount(target->Range() < 100.0f ? 0.1f : 1.0f);
}

void ZControl::Invoke()
{
    Invoke(mMessage);
}

void ZControl::Invoke(boost::shared_ptr<ZMessage> message)
{
    // The posting layer takes no empty message; a control without one has nothing to say.
    if (!message)
        return;
    if (boost::shared_ptr<ZElement> target = Target())
        target->PostZMessage(message);
    else
        PostZMessage(message);
}

float ZControl::Value()
{
    boost::shared_ptr<ZElement> target = Target();
    return target ? target->GetZFloat() : 0.0f;
}

void ZControl::SetValue(float value)
{
    if (boost::shared_ptr<ZElement> target = Target())
        target->SetZFloat(value, false, nullptr);
}

// A step that would pass an end is refused, not shortened: at 9.95 with a maximum of 10 and a
// nudge of 0.1, one step up leaves 9.95. A negative n steps down.
void ZControl::NudgeValue(long n)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target || target->Type() != ZFLOAT)
        return;
    const float next = float(n) * GetNudgeAmount() + target->GetZFloat();
    if (target->Min() <= next && next <= target->Max())
        target->SetZFloat(next, false, nullptr);
}

// The fraction is not clamped, so an x outside 0..1 lands outside the element's range. With a
// minimum of -60 and a range of 66, 0.25 becomes -43.5, and ConvertFromRange turns that back into
// 0.25.
float ZControl::ConvertToRange(float x)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return x;
    const float range = target->Range();
    return x * range + target->Min();
}

float ZControl::ConvertFromRange(float v)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return v;
    const float minimum = target->Min();
    const float range = target->Range();
    // An element configured with an empty range has one value only: it sits at the start.
    if (range == 0.0f)
        return 0.0f;
    return (v - minimum) / range;
}

void ZControl::SetEnabled(bool enabled)
{
    mEnabled = enabled;
    Invalidate();
}

// A control in no window has an empty mWindow and so counts as not tracking.
bool ZControl::IsTrackingMouse() const
{
    return mWindow && mWindow->MouseTrackingView() == this;
}

// mTold stays false on each early return, which keeps the destructor from releasing a control that
// was never touched.
ZControl::ZEditGesture::ZEditGesture(ZControl* control) : mControl(control)
{
    if (mControl->IsTrackingMouse())
        return;
    boost::shared_ptr<ZElement> target = mControl->Target();
    ZPlugin* plugin = dynamic_cast<ZPlugin*>(mControl->App());
    if (!target || !plugin)
        return;
    // The id is stored so that the release names the same element as the touch, even if the
    // control's target changes while the gesture lives.
    mElementId = target->ElementID();
    mTold = true;
    plugin->TouchControl(mElementId);
}

ZControl::ZEditGesture::~ZEditGesture()
{
    if (!mTold)
        return;
    if (ZPlugin* plugin = dynamic_cast<ZPlugin*>(mControl->App()))
        plugin->ReleaseControl(mElementId);
}

} // namespace orvel
