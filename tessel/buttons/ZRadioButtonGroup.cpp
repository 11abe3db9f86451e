/*
 * Builds a row or column of radio buttons from the choices of a bound element and keeps buttons
 * and element in step in both directions. TargetSet makes the box and its buttons, giving each
 * button a message that carries its index. A press comes back through HandleZMessage to Pressed,
 * which only writes the element; the element's change message then leads to Synchronise, which
 * sets the buttons. The images, button bounds, orientation and label location are set at
 * construction and must be in place before TargetSet, because the buttons receive them there. A
 * button's position in the box is its choice index, and the code relies on that throughout.
 */
#include "tessel/buttons/ZRadioButtonGroup.h"

#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/buttons/ZCheckBox.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <vector>

namespace orvel
{

// ---- The box ----

ZRadioBox::ZRadioBox(const char* name, const ZRect& frame, ZBoxOrient orientation, ZLooper* looper)
    : ZView(name, frame, looper, 0), mOrientation(orientation)
{
}

// Takes two passes, since the start position depends on the summed length of all children. In a
// vertical box 40 wide and 100 high, three children of 30 by 20 give a run of 60, so they land at
// (5,20), (5,40) and (5,60).
void ZRadioBox::Layout()
{
    const bool vertical = mOrientation == kBoxVertical;
    const long length = vertical ? Height() : Width();
    const long across = vertical ? Width() : Height();
    long run = 0;
    for (const auto& child : mChildren)
        run += vertical ? child->Height() : child->Width();
    // Negative when the children need more room than there is: a run of 60 in a length of 50
    // starts at -5 and ends at 55, overhanging both ends equally.
    long at = (length - run) / 2;
    for (const auto& child : mChildren)
    {
        const long size = vertical ? child->Height() : child->Width();
        const long side = vertical ? child->Width() : child->Height();
        const long offset = (across - side) / 2;
        child->Move(vertical ? ZPoint{int32_t(offset), int32_t(at)} : ZPoint{int32_t(at), int32_t(offset)});
        at += size;
    }
}

// ---- The group ----

ZRadioButtonGroup::ZRadioButtonGroup(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZControl(element, looper)
{
    // The orientation also picks a default label location, so this must come before
    // "labellocation" is read, which overrides it. With "horizontal" and "right" the labels end up
    // on the right. Any other word leaves the member's initial value in place.
    if (element->IsValue("orient", "vertical"))
    {
        mOrientation = kBoxVertical;
        mLabelLocation = kLabelRight;
    }
    else if (element->IsValue("orient", "horizontal"))
    {
        mOrientation = kBoxHorizontal;
        mLabelLocation = kLabelBelow;
    }
    if (element->IsValue("labellocation", "below"))
        mLabelLocation = kLabelBelow;
    else if (element->IsValue("labellocation", "right"))
        mLabelLocation = kLabelRight;

    // Pairs each type word with the member it fills. Bitmap() holds the same table and ExtractBody
    // the same words, so a new image type has to be added in all three places.
    const std::pair<const char*, boost::shared_ptr<ZBitmap>*> slots[] = {
        {"off", &mOffBitmap},         {"on", &mOnBitmap},     {"disabled_off", &mDisabledOffBitmap},
        {"disabled_on", &mDisabledOnBitmap}, {"pressed", &mPressedBitmap}, {"over", &mOverBitmap},
    };
    const long bitmaps = element->NumChildElements("bitmap");
    for (long i = 0; i < bitmaps; i++)
    {
        // An unknown type is skipped, and a later child of the same type replaces the image loaded
        // before it.
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child)
            continue;
        for (const auto& [type, slot] : slots)
            if (child->IsValue("type", type))
            {
                *slot = LoadNamedBitmap(child, App(), "ZRadioButtonGroup", type);
                break;
            }
    }
    const long rects = element->NumChildElements("rect");
    for (long i = 0; i < rects; i++)
    {
        boost::shared_ptr<ZXMLElement> r = element->GetChildElement("rect", int(i));
        if (r && r->IsValue("name", "buttonbounds"))
        {
            const int32_t left = r->GetInt32("left"), top = r->GetInt32("top");
            // The XML gives a size while ZRect holds edges: left 2, top 3, width 20, height 10
            // become 2, 3, 22, 13. ExtractBody does the reverse.
            mButtonBounds = ZRect(left, top, left + r->GetInt32("width"), top + r->GetInt32("height"));
        }
    }
    // Every button takes its size and its label's place from the off image.
    if (!mOffBitmap)
        ZTHROW(-1, "ZRadioButtonGroup: no bitmap of type \"off\" is given");
}

ZRadioButtonGroup::ZRadioButtonGroup(const char* name, boost::shared_ptr<ZMessage> message,
                                     boost::shared_ptr<ZString> offName, boost::shared_ptr<ZString> onName,
                                     ZLooper* looper)
    : ZControl(name, message, looper)
{
    // A null name leaves its image empty without an error here; a missing off image is reported by
    // TargetSet once there are choices to show.
    if (offName)
        mOffBitmap.reset(new ZBitmap(offName, App()));
    if (onName)
        mOnBitmap.reset(new ZBitmap(onName, App()));
}

// Box() and Button() hand out shared pointers, so a button can outlive the group, yet each was
// made with a bare pointer to it.
ZRadioButtonGroup::~ZRadioButtonGroup()
{
    // Buttons held elsewhere must not reach back into a group that is gone.
    if (mBox)
        for (long i = 0; i < mBox->NumChildren(); i++)
            if (boost::shared_ptr<ZRadioButton> button = Button(i))
                button->LeaveGroup();
}

boost::shared_ptr<ZXMLElement> ZRadioButtonGroup::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> header = ZControl::ExtractHeader();
    // Both attributes are written even when they hold defaults, so reading them back does not
    // depend on the label location implied by the orientation.
    header->AddAttr("orient", mOrientation == kBoxVertical ? "vertical" : "horizontal");
    header->AddAttr("labellocation", mLabelLocation == kLabelBelow ? "below" : "right");
    return header;
}

// An unknown type and an image that was not set both give an empty pointer. The type must not be
// null, as it is compared as text.
boost::shared_ptr<ZBitmap> ZRadioButtonGroup::Bitmap(const char* type) const
{
    const std::pair<const char*, const boost::shared_ptr<ZBitmap>*> slots[] = {
        {"off", &mOffBitmap},         {"on", &mOnBitmap},     {"disabled_off", &mDisabledOffBitmap},
        {"disabled_on", &mDisabledOnBitmap}, {"pressed", &mPressedBitmap}, {"over", &mOverBitmap},
    };
    for (const auto& [name, slot] : slots)
        if (std::string(name) == type)
            return *slot;
    return {};
}

void ZRadioButtonGroup::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZControl::ExtractBody(element);
    for (const char* type : {"off", "on", "disabled_off", "disabled_on", "pressed", "over"})
        if (boost::shared_ptr<ZBitmap> image = Bitmap(type))
            image->Extract(element, type);
    // Written even when the bounds are all zero, as width and height, which is the form the
    // constructor reads.
    boost::shared_ptr<ZXMLElement> bounds(new ZXMLElement("rect"));
    bounds->AddAttr("name", "buttonbounds");
    bounds->AddInt32("left", mButtonBounds.left);
    bounds->AddInt32("top", mButtonBounds.top);
    bounds->AddInt32("width", mButtonBounds.right - mButtonBounds.left);
    bounds->AddInt32("height", mButtonBounds.bottom - mButtonBounds.top);
    element->AddChildElement(bounds, 0);
}

// Also empty before the first TargetSet, when there is no box, and for a child that is not a radio
// button, so callers test the result.
boost::shared_ptr<ZRadioButton> ZRadioButtonGroup::Button(long i) const
{
    boost::shared_ptr<ZView> child;
    if (!mBox || !mBox->Child(child, i))
        return {};
    return boost::dynamic_pointer_cast<ZRadioButton>(child);
}

void ZRadioButtonGroup::TargetSet()
{
    // The old buttons are detached first because someone may still hold them; a late press from
    // one must not reach this group through its pointer.
    if (mBox)
    {
        for (long i = 0; i < mBox->NumChildren(); i++)
            if (boost::shared_ptr<ZRadioButton> button = Button(i))
                button->LeaveGroup();
        RemoveChild(mBox);
    }
    mBox.reset(new ZRadioBox("radiobox", Bounds(), mOrientation, App()));
    AddChild(mBox, false);
    // Without an element the group keeps an empty box, so the old choices disappear.
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    // The element constructor has already insisted on an off image, so this check serves the
    // constructor that takes names.
    if (target->CountDiscreteValues() > 0 && !mOffBitmap)
        ZTHROW(-1, "ZRadioButtonGroup: no bitmap of type \"off\" is given");
    for (long i = 0; i < target->CountDiscreteValues(); i++)
    {
        // The index stored here is what Pressed writes to the element, and Synchronise compares
        // the same number with the child position. Buttons must therefore be added in choice
        // order, with none skipped.
        boost::shared_ptr<ZMessage> pressed(new ZMessage(ZRADIOBUTTONPRESSED));
        pressed->AddObject("button", i);
        boost::shared_ptr<ZString> text = target->GetDiscreteLabel(i);
        // The extra zeroed character keeps the buffer terminated. An empty label, or one that
        // GetANSIString cannot deliver, gives the button a null name, while its visible text still
        // comes from the label itself.
        std::vector<char> name(size_t(text->Size()) + 1, '\0');
        const bool named = text->Size() > 0 && text->GetANSIString(name.data());
        boost::shared_ptr<ZRadioButton> button(new ZRadioButton(named ? name.data() : nullptr, pressed, *text,
                                                                mOffBitmap, mOnBitmap, mDisabledOffBitmap,
                                                                mDisabledOnBitmap, mOverBitmap, mPressedBitmap, this,
                                                                mOrientation, mLabelLocation, App()));
        button->SetFont(Font());
        button->SetPenColor(PenColor());
        button->Resize(long(mButtonBounds.right) - mButtonBounds.left, long(mButtonBounds.bottom) - mButtonBounds.top);
        mBox->AddChild(button, false);
    }
    // Follows the last AddChild because Layout places just the children present when it runs.
    mBox->Resize(Width(), Height());
}

void ZRadioButtonGroup::AttachedToWindow()
{
    if (mBox)
        mBox->Resize(Width(), Height());
}

void ZRadioButtonGroup::Synchronise()
{
    // Has to go out before the loop: sent afterwards, it would turn off the button just chosen.
    boost::shared_ptr<ZMessage> off(new ZMessage(ZRADIOOFF));
    if (mBox)
        mBox->SendMessageToChildren(off);
    boost::shared_ptr<ZElement> target = Target();
    // A value with no matching button, such as 5 among three buttons, leaves them all off.
    const long current = target ? target->GetDiscrete() : 0;
    if (!mBox)
        return;
    for (long i = 0; i < mBox->NumChildren(); i++)
    {
        boost::shared_ptr<ZRadioButton> button = Button(i);
        if (!button)
            continue;
        if (i == current)
            button->SetOn(true);
        if (target)
            button->SetEnabled(target->IsUIEnabled());
    }
}

// Leaves the buttons alone; they change when the element announces its new value and Synchronise
// runs.
void ZRadioButtonGroup::Pressed(const boost::shared_ptr<ZMessage>& message)
{
    long index = 0;
    if (!message->FindObject("button", index))
        ZTHROW_FROM(-1, "Button not found", "tessel/common/ZRadioButtonGroup", __LINE__);
    // With three choices, indexes 0 to 2 go through and 3 is dropped without an error. A message
    // with no index at all, by contrast, throws above.
    boost::shared_ptr<ZElement> target = Target();
    // A button left over from a longer list of choices names no choice any more.
    if (!target || index < 0 || index >= target->CountDiscreteValues())
        return;
    target->SetDiscrete(index, false, nullptr);
}

void ZRadioButtonGroup::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZRADIOBUTTONPRESSED:
        Pressed(message);
        break;
    case ZELEMENTCHANGED:
    case ZELEMENTATTACHED:
        Synchronise();
        break;
    // Passed on to the buttons and not to ZControl. The state lasts until the next Synchronise,
    // which sets each button from the element's IsUIEnabled again.
    case ZENABLE:
    case ZDISABLE:
        if (mBox)
            mBox->SendMessageToChildren(message);
        break;
    default:
        ZControl::HandleZMessage(message);
        break;
    }
}

} // namespace orvel
