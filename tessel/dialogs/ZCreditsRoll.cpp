// The credits roll and its lines.

#include "tessel/dialogs/ZCreditsRoll.h"

#include "tessel/core/ZLooper.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

namespace
{

constexpr unsigned long kNoTimer = ~0ul;
constexpr int32_t kRowHeight = 14;
constexpr int32_t kImageMargin = 28;
constexpr int32_t kTextSpacing = 2;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Lines

ZCreditsLine::ZCreditsLine(boost::shared_ptr<ZXMLElement>, ZLooper* looper) : mLooper(looper) {}

ZCreditsLine::~ZCreditsLine() = default;

ZCreditsTextLine::ZCreditsTextLine(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZCreditsLine(element, looper)
{
    mLineType = 1;
    if (element->IsValue("style", "bold"))
        mBold = 1;
    if (boost::shared_ptr<ZString> text = element->GetZString("text"))
        mText = *text;
    if (element->IsValue("align", "center"))
        mAlign = kZStringAlignCenter;
    mFontHeight = element->GetInt32("fontheight");
}

ZCreditsTextLine::~ZCreditsTextLine() = default;

void ZCreditsTextLine::SetContents() {}

ZCreditsImageLine::ZCreditsImageLine(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZCreditsLine(element, looper)
{
    mLineType = 2;
    if (boost::shared_ptr<ZString> name = element->GetZString("bitmap"))
        mPicture.reset(new ZBitmap(name, looper ? looper->App() : nullptr));
}

ZCreditsImageLine::~ZCreditsImageLine() = default;

// ---------------------------------------------------------------------------------------------------
// The roll

ZCreditsRoll::ZCreditsRoll(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    boost::shared_ptr<ZXMLElement> list = element->GetChildElement("creditslist", 0);
    if (!list)
        return;
    for (long i = 0; i < list->NumChildElements(); i++)
    {
        boost::shared_ptr<ZXMLElement> child = list->GetChildElement(int(i));
        if (child->IsName("credittext"))
            mLines.AddItem(boost::shared_ptr<ZCreditsLine>(new ZCreditsTextLine(child, Looper())));
        else if (child->IsName("creditimage"))
            mLines.AddItem(boost::shared_ptr<ZCreditsLine>(new ZCreditsImageLine(child, Looper())));
    }
}

ZCreditsRoll::~ZCreditsRoll()
{
    StopTimer();
}

boost::shared_ptr<ZXMLElement> ZCreditsRoll::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZCreditsRoll::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZCreditsRoll::AttachedToWindow()
{
    BuildCreditsImage();
    StartTimer(kTickMicroseconds);
}

void ZCreditsRoll::DetachedFromWindow()
{
    StopTimer();
}

void ZCreditsRoll::StartTimer(unsigned long long microseconds)
{
    if (!Window() || mTimer != kNoTimer)
        return;
    mTimer = reinterpret_cast<unsigned long>(Window()->AddTimer(microseconds));
}

void ZCreditsRoll::StopTimer()
{
    if (mTimer != kNoTimer && Window())
        Window()->RemoveTimer(reinterpret_cast<EventLoopTimerRef>(mTimer));
    mTimer = kNoTimer;
}

void ZCreditsRoll::BuildCreditsImage()
{
    const long count = mLines.CountItems();
    mImageHeight = int32_t(kRowHeight * count + kImageMargin);
    const ZRect bounds = Bounds();
    const long width = long(bounds.right) - bounds.left;
    boost::shared_ptr<ZDrawingContext> parent = Window() ? Window()->GetDrawingContext() : nullptr;
    // Without a window's context the image keeps its pixels in memory.
    if (parent)
        mImage.reset(new ZBitmap(width, mImageHeight, parent, true, false));
    else
        mImage.reset(new ZBitmap(width, mImageHeight, nullptr, true, true));

    ZBitmap& image = *mImage;
    image.SetFont(Font());
    image.SetBrushColor(BackgroundColor());
    image.FillRect(image.Bounds());
    image.SetPenColor(PenColor());
    image.SetBrushColor(BrushColor());

    int32_t y = 0;
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZCreditsLine> line = mLines.ItemAt(i);
        if (!line)
            continue;
        if (line->GetLineType() == 1)
        {
            auto* text = static_cast<ZCreditsTextLine*>(line.get());
            boost::shared_ptr<ZFont> font(new ZFont);
            font->SetHeight(Font()->Height());
            font->SetTypeface(Font()->Typeface());
            text->SetContents();
            font->SetBold(text->mBold == 1);
            if (text->mFontHeight > 0)
                font->SetHeight(text->mFontHeight);
            image.SetFont(font);
            const int32_t h = font->Height();
            if (text->mText.Length() > 0)
                image.DrawString(text->mText, ZRect(0, y, int32_t(width), y + h), true, text->mAlign, true);
            y += h + kTextSpacing;
        }
        else if (line->GetLineType() == 2)
        {
            auto* picture = static_cast<ZCreditsImageLine*>(line.get());
            if (!picture->mPicture)
                continue;
            const long x = (image.Width() - picture->mPicture->Width()) / 2;
            image.DrawBitmap(picture->mPicture.get(), ZPoint{int32_t(x), y}, 1.0f);
            y += int32_t(picture->mPicture->Height());
        }
    }
}

bool ZCreditsRoll::Timer(unsigned long id)
{
    if (id != mTimer || mTimer == kNoTimer)
        return false;
    const int32_t pause = mPause--;
    if (pause > 0)
        return true;
    mPause = 0;
    if (++mPosition > mImageHeight)
        mPosition = 0;
    Invalidate();
    return true;
}

void ZCreditsRoll::Draw(const ZRect&)
{
    if (!mImage)
        return;
    const ZRect bounds = Bounds();
    const int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    const int32_t p = mPosition, total = mImageHeight;
    if (p < total - h)
    {
        DrawBitmap(mImage.get(), ZRect(0, p, w, p + h), ZRect(0, 0, w, h));
        return;
    }
    // The start of the image follows its end.
    DrawBitmap(mImage.get(), ZRect(0, p, w, total), ZRect(0, 0, w, total - p));
    DrawBitmap(mImage.get(), ZRect(0, 0, w, h - (total - p)), ZRect(0, total - p, w, h));
}

} // namespace orvel
