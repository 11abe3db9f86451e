/*
 * Turns change messages into a cached float and draws that cache as centred text. A change message
 * leads to Refresh, which copies the target's value and invalidates the view; Draw later formats
 * the copy and reads no value from the element itself. Mouse and wheel handling stay with the
 * slider.
 */
#include "tessel/controls/ZFloatView.h"

#include "tessel/controls/ZFixedPointText.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

ZFloatView::ZFloatView(const char* name, const ZRect& frame, ZLooper* looper) : ZSlider(name, frame, false, looper)
{
}

ZFloatView::ZFloatView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSlider(xml, looper)
{
    mTrailingPrecision = xml->GetInt32("trailingprecision");
    // Set directly because, while the slider's constructor runs, a virtual call cannot reach this
    // class's SetThumbRange.
    mThumbRange = 100;
}

ZFloatView::~ZFloatView() = default;

boost::shared_ptr<ZXMLElement> ZFloatView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZFloatView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZFloatView::Refresh()
{
    SetThumbRange();
    boost::shared_ptr<ZElement> target = Target();
    // An element of another kind has no float to show; the display keeps what it had.
    if (target && target->Type() != ZFLOAT)
    {
        Invalidate();
        return;
    }
    SetValueRange();
    if (target)
        mCachedValue = target->GetZFloat();
    Invalidate();
}

void ZFloatView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED)
    {
        Refresh();
        return;
    }
    // Everything but a value change goes on to the slider; the message must not be null, since its
    // code is read first.
    ZSlider::HandleZMessage(message);
}

void ZFloatView::FrameResized()
{
    SetThumbRange();
    SetValueRange();
    Invalidate();
}

ZString ZFloatView::ValueText() const
{
    return FixedPointText(double(mCachedValue), mTrailingPrecision);
}

void ZFloatView::Draw(const ZRect& area)
{
    if (!Target())
        return;
    const ZString text = ValueText();
    DrawingContext()->SetFont(Font());
    const long h = DrawingContext()->StringHeight(text);
    const ZRect b = Bounds();
    // Equal space above and below: bounds 0 to 40 with text 12 high give 14 to 26.
    const long top = (long(b.bottom) - b.top - h) / 2;
    DrawString(text, ZRect(b.left, int32_t(top), b.right, int32_t(top + h)), false, kZStringAlignCenter, true);
}

} // namespace orvel
