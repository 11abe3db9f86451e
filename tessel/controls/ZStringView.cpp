/*
 * Shows one string by drawing it into a bitmap once and copying that bitmap on later draws. The
 * setters here drop the bitmap and invalidate, so the next Draw builds a new one from the current
 * state. Measuring is separate: it needs a window's drawing context and supplies the sizes
 * reported to layouts.
 */
#include "tessel/controls/ZStringView.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

ZStringView::ZStringView(const char* name, const ZRect& frame, const ZString& text, ZLooper* looper)
    : ZView(name, frame, looper, 0), mText(text)
{
}

ZStringView::ZStringView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    boost::shared_ptr<ZXMLElement> label = xml->GetChildElement("label", 0);
    if (!label)
        return;
    // A label without "text" has an empty text, which a "key" may still replace.
    if (boost::shared_ptr<ZString> text = label->GetZString("text"))
        mText = *text;
    if (label->IsValue("align", "right"))
        mAlignment = kZStringAlignRight;
    else if (label->IsValue("align", "left"))
        mAlignment = kZStringAlignLeft;
    else if (label->IsValue("align", "center"))
        mAlignment = kZStringAlignCenter;
    // Looked up after "text" is read, so a translation can replace it; without an application the
    // plain text stays.
    if (label->HasAttr("key"))
        if (ZApp* app = App())
            app->GetLocalizedString(label->GetInt32("key"), mText);
}

ZStringView::~ZStringView()
{
    mCachedImage.reset();
}

void ZStringView::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    boost::shared_ptr<ZXMLElement> label(new ZXMLElement("label"));
    // Writes the text as it now stands, a translation included; the "key" is not written.
    label->AddZString("text", mText);
    if (mAlignment == kZStringAlignCenter)
        label->AddAttr("align", "center");
    else if (mAlignment == kZStringAlignLeft)
        label->AddAttr("align", "left");
    else if (mAlignment == kZStringAlignRight)
        label->AddAttr("align", "right");
    element->AddChildElement(label, 0);
    ZView::ExtractBody(element);
}

void ZStringView::Measure()
{
    // Without a window or a context the last measured sizes remain.
    if (!mWindow)
        return;
    boost::shared_ptr<ZDrawingContext> context = mWindow->GetDrawingContext();
    if (!context)
        return;
    ZDrawingContext::ZTempZDC scope(context, mWindow);
    // The font must be set before measuring, as both sizes depend on it.
    context->SetFont(Font());
    mTextWidth = context->StringWidth(mText);
    mTextHeight = context->StringHeight(mText);
}

void ZStringView::AttachedToWindow()
{
    Measure();
}

void ZStringView::SetString(const ZString& text)
{
    mText = text;
    if (mWindow)
        Measure();
    // The image has text, font, colour and alignment drawn into it, so a setter that kept it would
    // go on showing the old look.
    mCachedImage.reset();
    Invalidate();
}

void ZStringView::SetFont(boost::shared_ptr<ZFont> font)
{
    ZView::SetFont(font);
    mCachedImage.reset();
    Invalidate();
}

void ZStringView::SetPenColor(const ZColor& color)
{
    ZView::SetPenColor(color);
    mCachedImage.reset();
    Invalidate();
}

void ZStringView::SetAlignment(ZStringAlign align)
{
    mAlignment = align;
    mCachedImage.reset();
    Invalidate();
}

void ZStringView::Draw(const ZRect& area)
{
    if (!mCachedImage)
    {
        // A view of no area has nothing to show.
        if (Width() <= 0 || Height() <= 0)
            return;
        mCachedImage.reset(new ZBitmap(Width(), Height(), DrawingContext(), true, !DrawingContext()));
        mCachedImage->SetTrimEllipsis(mTrimMode);
        // The bitmap has its own drawing state, so the view's font and pen colour are copied
        // before the string is drawn.
        mCachedImage->SetFont(Font());
        mCachedImage->SetPenColor(PenColor());
        mCachedImage->DrawString(mText, mCachedImage->Bounds(), false, mAlignment, true);
        mCachedImage->SetTrimEllipsis(false);
    }
    DrawBitmap(mCachedImage, ZPoint{0, 0});
}

} // namespace orvel
