/*
 * Shows a discrete element as one of two images beside a title and switches it on a mouse press.
 * The view keeps no copy of the value: drawing, On() and Toggle() read it from Target() when they
 * run. Toggle() writes the element and does not repaint; the ZELEMENTCHANGED message that follows
 * invalidates the view. Mouse tracking marks the span of a press, and EndGesture() closes it from
 * whichever comes first: release, detaching or destruction.
 */
#include "tessel/buttons/ZCheckBox.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <string>

namespace orvel
{

boost::shared_ptr<ZBitmap> LoadNamedBitmap(const boost::shared_ptr<ZXMLElement>& child, const ZApp* app,
                                           const char* className, const char* type)
{
    boost::shared_ptr<ZString> id = child->GetZString("id");
    if (!id)
    {
        const std::string text =
            std::string(className) + ": the bitmap of type \"" + type + "\" names no image (\"id\" is missing)";
        ZTHROW(-1, text.c_str());
    }
    return boost::shared_ptr<ZBitmap>(new ZBitmap(id, app));
}

ZCheckBox::ZCheckBox(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZView(element, looper), mTitle("")
{
    // A later bitmap of the same type replaces an earlier one, and other types are skipped without
    // asking for an "id".
    const long count = element->NumChildElements("bitmap");
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child)
            continue;
        if (child->IsValue("type", "off"))
            mOffBitmap = LoadNamedBitmap(child, App(), "ZCheckBox", "off");
        else if (child->IsValue("type", "on"))
            mOnBitmap = LoadNamedBitmap(child, App(), "ZCheckBox", "on");
    }
    if (boost::shared_ptr<ZString> title = element->GetZString("title"))
        mTitle = *title;
    // The box's height and the title's place come from the off image: a description without one
    // describes no check box.
    if (!mOffBitmap)
        ZTHROW(-1, "ZCheckBox: no bitmap of type \"off\" is given");
}

ZCheckBox::ZCheckBox(const char* name, const ZString& title, boost::shared_ptr<ZBitmap> off,
                     boost::shared_ptr<ZBitmap> on, ZLooper* looper)
    : ZView(name, looper, 0), mOffBitmap(off), mOnBitmap(on), mTitle(title)
{
}

ZCheckBox::ZCheckBox(const char* name, const ZString& title, const ZString& offName, const ZString& onName,
                     ZLooper* looper)
    : ZView(name, looper, 0), mTitle(title)
{
    // The null test comes first because a ZBitmap is built from the name at once; an unset name
    // leaves the pointer empty, which the drawing code accepts.
    if (CFStringRef(offName))
        mOffBitmap.reset(new ZBitmap(offName, App()));
    if (CFStringRef(onName))
        mOnBitmap.reset(new ZBitmap(onName, App()));
}

ZCheckBox::~ZCheckBox()
{
    // Covers destruction in the middle of a press; after a normal release or detach the tracking
    // is already off and this does nothing.
    EndGesture();
}

bool ZCheckBox::On()
{
    boost::shared_ptr<ZElement> target = Target();
    return target && target->GetDiscrete() > 0;
}

void ZCheckBox::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED)
    {
        // The new value is not read here: the next Draw() fetches it from the element.
        Invalidate();
        return;
    }
    ZView::HandleZMessage(message);
}

void ZCheckBox::AttachedToWindow()
{
    if (mOffBitmap)
        Resize(Width(), mOffBitmap->Height());
}

void ZCheckBox::DetachedFromWindow()
{
    EndGesture();
}

ZBitmap* ZCheckBox::ImageToDraw()
{
    boost::shared_ptr<ZElement> target = Target();
    const bool on = target && target->GetDiscrete() == 1;
    return on ? mOnBitmap.get() : mOffBitmap.get();
}

void ZCheckBox::Draw(const ZRect&)
{
    if (ZBitmap* image = ImageToDraw())
        DrawBitmap(image, ZPoint{0, 0});
    ZRect titleRect = Bounds();
    // The off image's width is used in both states, so the title does not shift when the box
    // toggles. With bounds starting at 0 and an off image 16 wide, the title starts at 16.
    titleRect.left += mOffBitmap ? int32_t(mOffBitmap->Width()) : 0;
    DrawString(mTitle, titleRect, false, kZStringAlignLeft, true);
}

void ZCheckBox::Toggle()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    // An element at 0 goes to 1; one at 1 or 3 goes to 0.
    const long value = target->GetDiscrete() > 0 ? 0 : 1;
    // The hold starts before the write so that the change falls inside the gesture. Without an
    // element the method has already returned and no gesture starts.
    BeginGesture();
    target->SetDiscrete(value, false, nullptr);
}

void ZCheckBox::MouseDown(const ZPoint&, unsigned long)
{
    Toggle();
}

void ZCheckBox::MouseUp(const ZPoint&, unsigned long)
{
    EndGesture();
}

void ZCheckBox::BeginGesture()
{
    if (Window())
        SetMouseTracking(true, true);
}

void ZCheckBox::EndGesture()
{
    // The test makes repeated calls harmless, which the three callers rely on.
    if (MouseTracking())
        SetMouseTracking(false, true);
}

} // namespace orvel
