/*
 * Adds a text label to the bitmap button, choosing its wording and colour from the button's state
 * at each draw. LabelTexts() pairs XML attributes with members, and both ReadLabel() and
 * ExtractBody() walk that table, so reading and writing use the same names. The label's rectangle
 * and colours travel as separate named children beside the label element. Drawing runs the bitmap
 * button first and then puts the text on top.
 */
#include "tessel/buttons/ZLabelButton.h"

#include "tessel/buttons/ZButtonXMLReading.h"
#include "tessel/core/ZXMLElement.h"

namespace orvel
{

namespace
{

bool IsSet(const ZString& s)
{
    // Unset means a null CFStringRef, not a length of zero.
    return CFStringRef(s) != nullptr;
}

} // namespace

ZLabelButton::ZLabelButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZBitmapButton(element, looper)
{
    // Runs after the base constructor has read the bitmap button's part of the same element. The
    // other constructors read no label, so their texts start unset and the label rectangle empty.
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

std::array<std::pair<const char*, ZString*>, 8> ZLabelButton::LabelTexts()
{
    // The pointers refer to this button's own members, so the table must not outlive it. A new
    // state text needs a row here to be read and written, and the array size must grow with it.
    return {{
        {"text", &mLabel},
        {"on_text", &mOnLabel},
        {"press_text", &mPressLabel},
        {"disabledOff_text", &mDisabledOffLabel},
        {"disabledOn_text", &mDisabledOnLabel},
        {"over_text", &mOverLabel},
        {"pressedWhileOn_text", &mPressedWhileOnLabel},
        {"pressedWhileOff_text", &mPressedWhileOffLabel},
    }};
}

void ZLabelButton::ReadLabel(const boost::shared_ptr<ZXMLElement>& element)
{
    if (boost::shared_ptr<ZXMLElement> label = element->GetChildElement("label", 0))
    {
        for (const auto& [attribute, member] : LabelTexts())
            if (boost::shared_ptr<ZString> text = label->GetZString(attribute))
                *member = *text;
        ReadLabelAlign(*label, mLabelAlign);
    }
    ReadNamedRect(*element, "labelframe", mLabelFrame);
    ReadLabelColors(*element, mLabelOnColor, mLabelOffColor, mDisabledColor);
}

void ZLabelButton::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    boost::shared_ptr<ZXMLElement> label(new ZXMLElement("label"));
    label->AddZString("text", IsSet(mLabel) ? mLabel : ZString(""));
    // The main text is written always, the state texts only when set.
    const auto texts = LabelTexts();
    // Starts at the second row because the main text in the first has already been written.
    for (auto it = texts.begin() + 1; it != texts.end(); ++it)
        if (const auto& [attribute, member] = *it; IsSet(*member))
            label->AddZString(attribute, *member);
    // Left alignment is written as no attribute: a button being read starts out left-aligned, and
    // an absent "align" leaves that unchanged.
    if (mLabelAlign == kZStringAlignCenter)
        label->AddAttr("align", "center");
    else if (mLabelAlign == kZStringAlignRight)
        label->AddAttr("align", "right");
    element->AddChildElement(label, 0);

    boost::shared_ptr<ZXMLElement> frame(new ZXMLElement("rect"));
    frame->AddAttr("name", "labelframe");
    frame->AddInt32("left", mLabelFrame.left);
    frame->AddInt32("top", mLabelFrame.top);
    // The rectangle is stored as a position and a size: left 10 and right 90 give a width of 80.
    frame->AddInt32("width", mLabelFrame.right - mLabelFrame.left);
    frame->AddInt32("height", mLabelFrame.bottom - mLabelFrame.top);
    element->AddChildElement(frame, 0);

    const std::pair<const char*, ZColor> colors[] = {
        {"labeloncolor", mLabelOnColor}, {"labeloffcolor", mLabelOffColor}, {"disabledcolor", mDisabledColor}};
    for (const auto& [name, color] : colors)
    {
        boost::shared_ptr<ZXMLElement> c = color.Extract();
        // The name is what tells the three colour children apart when they are read back.
        c->AddAttr("name", name);
        element->AddChildElement(c, 0);
    }
    ZBitmapButton::ExtractBody(element);
}

ZColor ZLabelButton::LabelColor()
{
    // Being disabled outranks on and off, so one colour serves both disabled states.
    if (!IsEnabled())
        return mDisabledColor;
    return On() ? mLabelOnColor : mLabelOffColor;
}

ZString ZLabelButton::LabelText()
{
    // The pressed and pointer-over texts follow the held and hover states, as the images do.
    const bool on = On();
    const bool disabled = !IsEnabled();
    // The first row whose condition holds and whose text is set wins, so the order is the
    // priority. A button that is on and held down shows "on_text" if that is set; otherwise
    // "press_text" is tried, and "pressedWhileOn_text" after it. Reordering rows changes which
    // label appears when several states hold at once.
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
    // Set after the base has drawn, so a pen colour used there cannot carry over to the label.
    SetPenColor(LabelColor());
    const ZString text = LabelText();
    // A button without a label text draws only its image.
    if (IsSet(text))
        DrawString(text, mLabelFrame, false, mLabelAlign, true);
}

} // namespace orvel
