#include "tessel/buttons/ZLabelButton.h"

#include "tessel/core/ZXMLElement.h"

namespace orvel
{

namespace
{

bool IsSet(const ZString& s)
{
    return CFStringRef(s) != nullptr;
}

} // namespace

ZLabelButton::ZLabelButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZBitmapButton(element, looper)
{
    ReadLabel(element);
}

ZLabelButton::ZLabelButton(const char* name, ZString& offName, ZString& onName, ZLooper* looper)
    : ZBitmapButton(name, offName, onName, looper)
{
}

ZLabelButton::ZLabelButton(const char* name, boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on,
                           ZLooper* looper)
    : ZBitmapButton(name, off, on, looper)
{
}

void ZLabelButton::ReadLabel(const boost::shared_ptr<ZXMLElement>& element)
{
    if (boost::shared_ptr<ZXMLElement> label = element->GetChildElement("label", 0))
    {
        const std::pair<const char*, ZString*> texts[] = {
            {"text", &mLabel},
            {"on_text", &mOnLabel},
            {"press_text", &mPressLabel},
            {"disabledOff_text", &mDisabledOffLabel},
            {"disabledOn_text", &mDisabledOnLabel},
            {"over_text", &mOverLabel},
            {"pressedWhileOn_text", &mPressedWhileOnLabel},
            {"pressedWhileOff_text", &mPressedWhileOffLabel},
        };
        for (const auto& [attribute, member] : texts)
            if (boost::shared_ptr<ZString> text = label->GetZString(attribute))
                *member = *text;
        if (label->IsValue("align", "right"))
            mLabelAlign = kZStringAlignRight;
        else if (label->IsValue("align", "left"))
            mLabelAlign = kZStringAlignLeft;
        else if (label->IsValue("align", "center"))
            mLabelAlign = kZStringAlignCenter;
    }
    const long rects = element->NumChildElements("rect");
    for (long i = 0; i < rects; i++)
    {
        boost::shared_ptr<ZXMLElement> r = element->GetChildElement("rect", int(i));
        if (r && r->IsValue("name", "labelframe"))
        {
            const int32_t left = r->GetInt32("left"), top = r->GetInt32("top");
            mLabelFrame = ZRect(left, top, left + r->GetInt32("width"), top + r->GetInt32("height"));
        }
    }
    const long colors = element->NumChildElements("color");
    for (long i = 0; i < colors; i++)
    {
        boost::shared_ptr<ZXMLElement> c = element->GetChildElement("color", int(i));
        if (!c)
            continue;
        if (c->IsValue("name", "labeloncolor"))
            mLabelOnColor = ZColor(c);
        else if (c->IsValue("name", "labeloffcolor"))
            mLabelOffColor = ZColor(c);
        else if (c->IsValue("name", "disabledcolor"))
            mDisabledColor = ZColor(c);
    }
}

void ZLabelButton::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    boost::shared_ptr<ZXMLElement> label(new ZXMLElement("label"));
    label->AddZString("text", IsSet(mLabel) ? mLabel : ZString(""));
    const std::pair<const char*, const ZString*> texts[] = {
        {"on_text", &mOnLabel},
        {"press_text", &mPressLabel},
        {"disabledOff_text", &mDisabledOffLabel},
        {"disabledOn_text", &mDisabledOnLabel},
        {"over_text", &mOverLabel},
        {"pressedWhileOn_text", &mPressedWhileOnLabel},
        {"pressedWhileOff_text", &mPressedWhileOffLabel},
    };
    for (const auto& [attribute, member] : texts)
        if (IsSet(*member))
            label->AddZString(attribute, *member);
    if (mLabelAlign == kZStringAlignCenter)
        label->AddAttr("align", "center");
    else if (mLabelAlign == kZStringAlignRight)
        label->AddAttr("align", "right");
    element->AddChildElement(label, 0);

    boost::shared_ptr<ZXMLElement> frame(new ZXMLElement("rect"));
    frame->AddAttr("name", "labelframe");
    frame->AddInt32("left", mLabelFrame.left);
    frame->AddInt32("top", mLabelFrame.top);
    frame->AddInt32("width", mLabelFrame.right - mLabelFrame.left);
    frame->AddInt32("height", mLabelFrame.bottom - mLabelFrame.top);
    element->AddChildElement(frame, 0);

    const std::pair<const char*, ZColor> colors[] = {
        {"labeloncolor", mLabelOnColor}, {"labeloffcolor", mLabelOffColor}, {"disabledcolor", mDisabledColor}};
    for (const auto& [name, color] : colors)
    {
        boost::shared_ptr<ZXMLElement> c = color.Extract();
        c->AddAttr("name", name);
        element->AddChildElement(c, 0);
    }
    ZBitmapButton::ExtractBody(element);
}

ZColor ZLabelButton::LabelColor()
{
    if (!IsEnabled())
        return mDisabledColor;
    return On() ? mLabelOnColor : mLabelOffColor;
}

ZString ZLabelButton::LabelText()
{
    // The pressed and pointer-over texts follow the held and hover states, as the images do.
    const bool on = On();
    const bool disabled = !IsEnabled();
    const std::pair<bool, const ZString*> rows[] = {
        {on, &mOnLabel},
        {mHeldDown, &mPressLabel},
        {!on && disabled, &mDisabledOffLabel},
        {on && disabled, &mDisabledOnLabel},
        {mMouseOver, &mOverLabel},
        {on && mHeldDown, &mPressedWhileOnLabel},
        {!on && mHeldDown, &mPressedWhileOffLabel},
    };
    for (const auto& [condition, text] : rows)
        if (condition && IsSet(*text))
            return *text;
    return mLabel;
}

void ZLabelButton::Draw(const ZRect& area)
{
    ZBitmapButton::Draw(area);
    SetPenColor(LabelColor());
    const ZString text = LabelText();
    // A button without a label text draws only its image.
    if (IsSet(text))
        DrawString(text, mLabelFrame, false, mLabelAlign, true);
}

} // namespace orvel
