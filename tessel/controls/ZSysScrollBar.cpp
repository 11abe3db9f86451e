/*
 * Ties a native scroll bar to the scroll position of a target view. The native control carries the
 * object's address as a property, which the static action procedure reads back while the mouse is
 * held. From there, and from hit and track messages, a change goes to SetValue, then ValueChanged,
 * which scrolls the target. SetValue does not write the native control's value, so the code that
 * steps the bar sets that first. The control exists only after AttachedToWindow, and range and
 * proportion calls made earlier have no effect.
 */
#include "tessel/controls/ZSysScrollBar.h"

#include "platform/base/byte_order.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/views/ZWindow.h"

#include <algorithm>

namespace orvel
{

namespace
{

// The framework's creator code and the tag under which a native bar keeps its object's address.
constexpr OSType kFrameworkCreator = platform::FourCC("Tssl");
constexpr OSType kObjectTag = platform::FourCC("CPtr");

ZSysScrollBar* ObjectOf(ControlRef control)
{
    ZSysScrollBar* object = nullptr;
    uint32_t size = 0;
    // A missing property or one of another size gives null, as does the null pointer that the
    // destructor stores.
    if (GetControlProperty(control, kFrameworkCreator, kObjectTag, sizeof object, &size, &object) != noErr ||
        size != sizeof object)
        return nullptr;
    return object;
}

ZSysScrollBar::orientation ReadOrientation(const boost::shared_ptr<ZXMLElement>& xml)
{
    // A missing element or any value other than "vertical" gives a horizontal bar.
    return xml && xml->IsValue("orientation", "vertical") ? ZSysScrollBar::vertical : ZSysScrollBar::horizontal;
}

} // namespace

ZSysScrollBar::ZSysScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSysControl(xml, looper), mOrientation(ReadOrientation(xml))
{
}

ZSysScrollBar::ZSysScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZSysControl(name, message, looper), mOrientation(o)
{
}

ZSysScrollBar::ZSysScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
                             ZLooper* looper)
    : ZSysControl(name, frame, message, looper), mOrientation(o)
{
}

ZSysScrollBar::~ZSysScrollBar()
{
    if (ControlAlive())
    {
        // This runs before the base destructor disposes of the control. The null pointer has the
        // size ObjectOf expects, so a lookup succeeds and yields no object.
        ZSysScrollBar* none = nullptr;
        SetControlProperty(mControl, kFrameworkCreator, kObjectTag, sizeof none, &none);
        SetControlAction(mControl, nullptr);
    }
}

boost::shared_ptr<ZXMLElement> ZSysScrollBar::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZSysScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZSysScrollBar::AttachedToWindow()
{
    if (!HasWindow() || !Window()->SysWindow())
        return;
    // A bar attached again replaces the control it made before.
    if (ControlAlive())
        DisposeControl(mControl);
    // Cleared in any case, since the reference may belong to a control that went away with its
    // earlier window.
    mControl = nullptr;
    const ZRect b = Bounds();
    const ZPoint o = WindowOffset();
    const long left = long(o.x) + b.left, top = long(o.y) + b.top;
    Rect r{0, 0, 0, 0};
    long length = 0;
    if (mOrientation == vertical)
    {
        length = long(b.bottom) - b.top;
        // Rect is ordered top, left, bottom, right. With a window offset of (10, 20) and bounds
        // 200 high from the origin, this gives 20, 10, 220, 25: the length comes from the bounds,
        // the thickness from StandardWidth.
        r = Rect{int16_t(top), int16_t(left), int16_t(top + length), int16_t(left + StandardWidth())};
    }
    else if (mOrientation == horizontal)
    {
        length = long(b.right) - b.left;
        r = Rect{int16_t(top), int16_t(left), int16_t(top + StandardHeight()), int16_t(left + length)};
    }
    long minimum = 0;
    if (ZView* target = TargetView())
    {
        const long parent = Parent() ? (mOrientation == vertical ? Parent()->Height() : Parent()->Width()) : 0;
        minimum = std::max(0L, (mOrientation == vertical ? target->Height() : target->Width()) - parent);
    }
    mActionUPP = NewControlActionUPP(HandleControlAction);
    if (CreateScrollBarControl(Window()->SysWindow(), &r, 0, int32_t(minimum), int32_t(length), 0, true, mActionUPP,
                               &mControl) != noErr)
    {
        mControl = nullptr;
        return;
    }
    // The property holds the pointer's own bytes, so the address of a local variable is enough
    // here.
    ZSysScrollBar* self = this;
    SetControlProperty(mControl, kFrameworkCreator, kObjectTag, sizeof self, &self);
    if (mActionUPP)
        SetControlAction(mControl, mActionUPP);
    // A bar attached while hidden needs its new control hidden too, because Hidden may have run
    // before there was a control.
    if (!IsShowing())
        SetControlVisibility(mControl, false, false);
}

void ZSysScrollBar::Shown()
{
    if (ControlAlive())
        SetControlVisibility(mControl, true, true);
}

void ZSysScrollBar::Hidden()
{
    if (ControlAlive())
        SetControlVisibility(mControl, false, false);
}

void ZSysScrollBar::SetSteps(long small, long large)
{
    // The steps are kept in the object, not in the native control; HandleControlAction reads them
    // at each step, so a change takes effect at once and outlasts a new attachment.
    mSmallStep = int32_t(small);
    mLargeStep = int32_t(large);
}

void ZSysScrollBar::GetSteps(long* small, long* large) const
{
    // Either pointer may be null when only one step is wanted.
    if (small)
        *small = mSmallStep;
    if (large)
        *large = mLargeStep;
}

void ZSysScrollBar::SetValue(float value)
{
    ZControl::SetValue(value);
    ValueChanged(value);
}

void ZSysScrollBar::SetRange(long minimum, long maximum)
{
    if (!ControlAlive())
        return;
    const ZRect b = Bounds();
    // The highest scroll position leaves one bar length of content in view: a maximum of 999 with
    // a bar of 200 pixels gives 799. Content shorter than the bar makes it negative, for example
    // 99 - 200 = -101, which puts the maximum below a minimum of 0.
    long top = maximum;
    if (mOrientation == horizontal)
        top = maximum - (long(b.right) - b.left);
    else if (mOrientation == vertical)
        top = maximum - (long(b.bottom) - b.top);
    SetControl32BitMaximum(mControl, int32_t(top));
    SetControl32BitMinimum(mControl, int32_t(minimum));
}

void ZSysScrollBar::SetProportion(float proportion)
{
    ZView* target = TargetView();
    if (!target || !ControlAlive())
        return;
    // A proportion of 0.25 on a target 800 pixels long gives a view size of 200. A result of zero
    // or less leaves the thumb as it was.
    long size = 0;
    if (mOrientation == horizontal)
        size = long(proportion * float(target->Width()));
    else if (mOrientation == vertical)
        size = long(proportion * float(target->Height()));
    if (size > 0)
        SetControlViewSize(mControl, int32_t(size));
}

void ZSysScrollBar::ValueChanged(float value)
{
    ZView* target = TargetView();
    if (!target)
        return;
    // The target's bounds origin is its current scroll position. Comparing with it avoids a
    // needless redraw, and the other axis keeps its own offset. Fractions are cut off, so 12.5
    // scrolls to 12.
    const ZRect b = target->Bounds();
    if (mOrientation == horizontal)
    {
        if (value == float(b.left))
            return;
        target->ScrollTo(long(value), b.top);
    }
    else
    {
        if (value == float(b.top))
            return;
        target->ScrollTo(b.left, long(value));
    }
    target->Redraw();
}

void ZSysScrollBar::HandleControlAction(ControlRef control, ControlPartCode part)
{
    // The procedure is static and receives only the control, so the object is looked up on each
    // call. Without one the bar still steps, by 1 and 5, but no view is scrolled.
    ZSysScrollBar* object = ObjectOf(control);
    // The whole 32-bit range: long documents scroll past 32767 pixels.
    const int64_t value = GetControl32BitValue(control);
    const int64_t minimum = GetControl32BitMinimum(control);
    const int64_t maximum = GetControl32BitMaximum(control);
    const int32_t small = object ? object->mSmallStep : 1;
    const int32_t large = object ? object->mLargeStep : 5;
    int64_t step = 0;
    switch (part)
    {
    case kControlUpButtonPart:
    case kControlPageUpPart:
        // Close to the minimum the step covers all that is left: from 3 with a minimum of 0 it is
        // -3, for arrow and page alike. Further away the small or large step applies.
        if (value > minimum)
            step = value - minimum <= 4 ? minimum - value : -int64_t(part == kControlUpButtonPart ? small : large);
        break;
    case kControlDownButtonPart:
    case kControlPageDownPart:
        // The same rule at the other end, within 5 of the maximum: from 795 with a maximum of 799
        // the step is 4.
        if (value < maximum)
            step = maximum - value <= 5 ? maximum - value : int64_t(part == kControlDownButtonPart ? small : large);
        break;
    case kControlIndicatorPart:
        // The thumb has already moved the control's value, so only the object is told, with the
        // distance from the minimum.
        if (object)
            object->SetValue(float(value - minimum));
        return;
    default:
        return;
    }
    if (step == 0)
        return;
    // A large step can pass the limit: 780 + 50 with a maximum of 799 ends at 799. The limits are
    // put in order first because std::clamp requires low not above high, and SetRange can produce
    // the reverse.
    const int64_t next = std::clamp<int64_t>(value + step, std::min(minimum, maximum), std::max(minimum, maximum));
    SetControl32BitValue(control, int32_t(next));
    if (object)
        object->SetValue(float(next));
}

void ZSysScrollBar::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && (message->what == ZSYSCONTROLHITEVENT || message->what == ZSYSCONTROLTRACKEVENT))
    {
        EventRef event = nullptr;
        // The message is handled after the event was posted, so the control may be gone by now;
        // the message is then dropped.
        if (!message->FindObject("event", event) || !event || !ControlAlive())
            return;
        int32_t value = GetControl32BitValue(mControl);
        ControlPartCode part = 0;
        if (GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr,
                              &part) != noErr)
            return;
        // Parts other than the arrows leave the value alone, so SetValue merely brings the target
        // to where the bar stands.
        if (part == kControlUpButtonPart)
            value -= 1;
        else if (part == kControlDownButtonPart)
            value += 1;
        SetControl32BitValue(mControl, value);
        SetValue(float(value));
        return;
    }
    ZSysControl::HandleZMessage(message);
}

} // namespace orvel
