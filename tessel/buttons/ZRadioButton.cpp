/*
 * Shows one choice of a group as an image with a label and reports presses to the group. The on,
 * held and pointer flags, together with the enabled state, are the input of SetCurrent, which
 * picks the image that Draw copies; code that changes one of them calls SetCurrent and then
 * Invalidate. A press does not turn the button on: it posts the message, and the on state changes
 * only through SetOn or ZRADIOOFF. The off image also sets the button's size and the layout of
 * image and label, whichever image is showing.
 */
#include "tessel/buttons/ZRadioButton.h"

#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/buttons/ZCheckBox.h"
#include "tessel/buttons/ZRadioButtonGroup.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

ZRadioButton::ZRadioButton(const char* name, boost::shared_ptr<ZMessage> message, const ZString& label,
                           boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on,
                           boost::shared_ptr<ZBitmap> disabledOff, boost::shared_ptr<ZBitmap> disabledOn,
                           boost::shared_ptr<ZBitmap> over, boost::shared_ptr<ZBitmap> pressed,
                           ZRadioButtonGroup* group, ZBoxOrient orientation, ZLabelLocation labelLocation,
                           ZLooper* looper)
    : ZControl(name, message, looper), mGroup(group), mLabel(label), mOffBitmap(off), mOnBitmap(on),
      mDisabledOffBitmap(disabledOff), mDisabledOnBitmap(disabledOn), mPressedBitmap(pressed), mOverBitmap(over),
      mOrientation(orientation), mLabelLocation(labelLocation)
{
    SizeToGroup();
    mCurrentBitmap = mOffBitmap;
}

ZRadioButton::ZRadioButton(const char* name, boost::shared_ptr<ZMessage> message, const ZString& label,
                           const ZString& off, const ZString& on, const ZString& disabledOff,
                           const ZString& disabledOn, ZRadioButtonGroup* group, ZBoxOrient orientation,
                           ZLabelLocation labelLocation, ZLooper* looper)
    : ZControl(name, message, looper), mGroup(group), mLabel(label), mOrientation(orientation),
      mLabelLocation(labelLocation)
{
    mOffBitmap.reset(new ZBitmap(off, App()));
    mOnBitmap.reset(new ZBitmap(on, App()));
    mDisabledOffBitmap.reset(new ZBitmap(disabledOff, App()));
    mDisabledOnBitmap.reset(new ZBitmap(disabledOn, App()));
    // Has to follow the loading, since one side of the button comes from the off image.
    SizeToGroup();
    // Shown until the first change of state chooses.
    mCurrentBitmap = mOffBitmap;
}

ZRadioButton::ZRadioButton(boost::shared_ptr<ZXMLElement> element, ZRadioButtonGroup* group, ZLooper* looper)
    : ZControl(element, looper), mGroup(group), mLabel("")
{
    // Maps each type name to the member it fills, so one loop serves them all. A later child of
    // the same type replaces the earlier image, and an unlisted type is ignored.
    const std::pair<const char*, boost::shared_ptr<ZBitmap>*> slots[] = {
        {"off", &mOffBitmap},
        {"on", &mOnBitmap},
        {"disabled_off", &mDisabledOffBitmap},
        {"disabled_on", &mDisabledOnBitmap},
        {"press", &mPressedBitmap},
        {"over", &mOverBitmap},
        {"presswhileon", &mPressedWhileOnBitmap},
        {"presswhileoff", &mPressedWhileOffBitmap},
        {"overwhileon", &mOverWhileOnBitmap},
        {"overwhileoff", &mOverWhileOffBitmap},
    };
    const long count = element->NumChildElements("bitmap");
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child)
            continue;
        for (const auto& [type, slot] : slots)
            if (child->IsValue("type", type))
            {
                *slot = LoadNamedBitmap(child, App(), "ZRadioButton", type);
                // Ends only the search of the table; the next child is still read.
                break;
            }
    }
    // Required because the size, the layout and the image shown at the start all come from it.
    if (!mOffBitmap)
        ZTHROW(-1, "ZRadioButton: no bitmap of type \"off\" is given");
    mCurrentBitmap = mOffBitmap;
    SizeToGroup();
}

ZRadioButton::~ZRadioButton()
{
    // Done here and not left to a base destructor, where a call to Target() would no longer reach
    // this class's override. It goes through mGroup, so the group must still be alive or
    // LeaveGroup must have been called.
    EndGesture();
}

boost::shared_ptr<ZXMLElement> ZRadioButton::ExtractHeader()
{
    ZTHROW_FROM(-2, "Implement ExtractHeader\n", "tessel/common/ZRadioButton", 65);
}

void ZRadioButton::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW_FROM(-2, "Implement ExtractBody\n", "tessel/common/ZRadioButton", 66);
}

boost::shared_ptr<ZElement> ZRadioButton::Target()
{
    return mGroup ? mGroup->Target() : boost::shared_ptr<ZElement>();
}

void ZRadioButton::SizeToGroup()
{
    const long w = mOffBitmap ? mOffBitmap->Width() : 0;
    const long h = mOffBitmap ? mOffBitmap->Height() : 0;
    if (!mGroup)
        return;
    // The buttons span the group across its direction. In a group of 200 by 90 with an off image
    // of 16 by 14, a vertical button is 200 by 14 and a horizontal one 16 by 90.
    if (mOrientation == kBoxVertical)
        Resize(mGroup->Width(), h);
    else
        Resize(w, mGroup->Height());
}

void ZRadioButton::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZRADIOOFF)
    {
        mOn = false;
        SetCurrent();
        Invalidate();
        return;
    }
    ZControl::HandleZMessage(message);
}

// Changes the display only: it posts no message and writes no element, so it can answer an
// element's change without causing another.
void ZRadioButton::SetOn(bool on)
{
    mOn = on;
    SetCurrent();
    Invalidate();
}

void ZRadioButton::SetEnabled(bool enabled)
{
    // The base goes first, because SetCurrent asks IsEnabled() for the new state.
    ZControl::SetEnabled(enabled);
    SetCurrent();
    Invalidate();
}

// The first match wins, so the order is the priority: held down, then under the pointer, then the
// plain state. The pressed image shows whatever the enabled state, which matters for a button
// disabled while held. An absent image lets the choice fall through to a later case; a disabled
// button with no fitting disabled image keeps the image it had.
void ZRadioButton::SetCurrent()
{
    const bool enabled = IsEnabled();
    if (mHeldDown && mPressedBitmap)
        mCurrentBitmap = mPressedBitmap;
    else if (mMouseOver && mOverBitmap && !mOn && enabled)
        mCurrentBitmap = mOverBitmap;
    else if (mMouseOver && mOverWhileOnBitmap && mOn)
        mCurrentBitmap = mOverWhileOnBitmap;
    else if (mMouseOver && mOverWhileOffBitmap && !mOn)
        mCurrentBitmap = mOverWhileOffBitmap;
    else if (enabled)
        mCurrentBitmap = mOn && mOnBitmap ? mOnBitmap : mOffBitmap;
    else if (mOn && mDisabledOnBitmap)
        mCurrentBitmap = mDisabledOnBitmap;
    else if (mDisabledOffBitmap)
        mCurrentBitmap = mDisabledOffBitmap;
}

// The test makes this harmless to repeat, as when a release is followed by detaching and then
// destruction.
void ZRadioButton::EndGesture()
{
    if (MouseTracking())
        SetMouseTracking(false, true);
}

void ZRadioButton::LeaveGroup()
{
    // Tracking ends while mGroup is still set, because Target() is found through it and is null
    // afterwards.
    EndGesture();
    mGroup = nullptr;
}

void ZRadioButton::DetachedFromWindow()
{
    EndGesture();
}

void ZRadioButton::MouseDown(const ZPoint&, unsigned long)
{
    if (!IsEnabled())
        return;
    // A button without a message or a group still shows itself as pressed but reports nothing.
    if (mGroup && Message())
        mGroup->PostZMessage(Message());
    mHeldDown = true;
    SetMouseTracking(true, true);
    SetCurrent();
    Invalidate();
}

void ZRadioButton::MouseUp(const ZPoint&, unsigned long)
{
    // A button disabled while held keeps its held state, but the release always ends the gesture.
    if (IsEnabled())
    {
        mHeldDown = false;
        SetCurrent();
        EndGesture();
        Invalidate();
        return;
    }
    EndGesture();
}

void ZRadioButton::MouseEntered(const ZPoint&)
{
    mMouseOver = true;
    SetCurrent();
    Invalidate();
}

void ZRadioButton::MouseLeft()
{
    mMouseOver = false;
    SetCurrent();
    Invalidate();
}

// Centres the image across the side that the label leaves free: a height of 20 with an image of 14
// gives y 3, a width of 60 with an image of 16 gives x 22. Measured by the off image and not the
// current one, so the position stays put when the state changes.
ZPoint ZRadioButton::BitmapOrigin()
{
    const long W = Width(), H = Height();
    const long w = mOffBitmap ? mOffBitmap->Width() : 0;
    const long h = mOffBitmap ? mOffBitmap->Height() : 0;
    if (mOrientation == kBoxVertical && mLabelLocation == kLabelRight)
        return ZPoint{0, int32_t((H - h) / 2)};
    if (mOrientation == kBoxHorizontal && mLabelLocation == kLabelBelow)
        return ZPoint{int32_t((W - w) / 2), 0};
    return ZPoint{0, 0};
}

// Leaves a gap of 4 after the off image: an image 16 wide starts a label on the right at 20, and
// one 14 high starts a label below at 18. A vertical button with the label below gets the whole
// view.
ZRect ZRadioButton::LabelRect()
{
    const int32_t W = int32_t(Width()), H = int32_t(Height());
    const int32_t w = int32_t(mOffBitmap ? mOffBitmap->Width() : 0);
    const int32_t h = int32_t(mOffBitmap ? mOffBitmap->Height() : 0);
    if (mOrientation == kBoxVertical && mLabelLocation == kLabelRight)
        return ZRect(w + 4, 0, W, H);
    if (mOrientation == kBoxHorizontal && mLabelLocation == kLabelBelow)
        return ZRect(0, h + 4, W, H);
    if (mOrientation == kBoxHorizontal && mLabelLocation == kLabelRight)
    {
        // Only the top is moved to centre the text: a text height of 12 in a view of 30 starts at
        // 9.
        const int32_t t = int32_t(StringHeight(mLabel));
        return ZRect(w + 4, (H - t) / 2, W, H);
    }
    return ZRect(0, 0, W, H);
}

void ZRadioButton::Draw(const ZRect&)
{
    const ZRect labelRect = LabelRect();
    if (mCurrentBitmap)
        DrawBitmap(mCurrentBitmap.get(), BitmapOrigin());
    // The same case in which BitmapOrigin centres the image, so the text lines up under it.
    const bool centred = mOrientation == kBoxHorizontal && mLabelLocation == kLabelBelow;
    DrawString(mLabel, labelRect, false, centred ? kZStringAlignCenter : kZStringAlignLeft, true);
}

} // namespace orvel
