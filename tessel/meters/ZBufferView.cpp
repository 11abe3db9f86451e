/*
 * Feeds a graph view with samples taken from the target element. Setting the target and each
 * change message from it both look the buffer up afresh and hand it to SetBuffer, which copies the
 * samples, so no buffer pointer is kept between calls. The x positions are made only when the
 * target is set, which therefore has to come before a useful plot.
 */
#include "tessel/meters/ZBufferView.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/elements/ZElement.h"
#include "zdsp/common/ZBuffer.h"

namespace orvel
{

ZBufferView::ZBufferView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZGraphView(xml, looper)
{
}

ZBufferView::~ZBufferView() = default;

ZBuffer* ZBufferView::TargetBuffer()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return nullptr;
    // A buffer element holds its samples itself; other elements may offer a buffer in their value.
    if (target->Type() == ZBUFFER)
        return target->GetZBuffer();
    boost::shared_ptr<ZMessage> value = target->GetValue();
    ZBuffer* buffer = nullptr;
    if (!value || !value->FindObject("ZBuffer", buffer))
        return nullptr;
    return buffer;
}

void ZBufferView::SetBuffer(ZBuffer* buffer)
{
    if (!buffer)
        return;
    // Copied to a local array first, so a copy that throws leaves the plotted values as they were.
    float samples[kPoints];
    buffer->CopyToZfloat(samples, kPoints);
    for (unsigned long i = 0; i < kPoints; i++)
        mYValues[i] = samples[i];
    Plot(mXValues, mYValues, kPoints);
    Invalidate();
}

void ZBufferView::TargetSet()
{
    for (unsigned long i = 0; i < kPoints; i++)
    {
        // The ramp is stored but not plotted here. The last x is 128 * 170.93024, about 21,879,
        // one step short of 22,050.
        mYValues[i] = float(i) / 129.0f;
        mXValues[i] = float(i) * 170.93024f;
    }
    SetBuffer(TargetBuffer());
}

void ZBufferView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZELEMENTCHANGED)
    {
        ZGraphView::HandleZMessage(message);
        return;
    }
    SetBuffer(TargetBuffer());
    // SetBuffer returns early without a buffer, and this call still gets the view redrawn then.
    Invalidate();
}

void ZBufferView::AttachedToWindow()
{
    ZGraphView::AttachedToWindow();
    const ZRect b = Bounds();
    SetInsetRect(ZRect(b.left + 2, b.top + 2, b.right - 6, b.bottom - 6));
}

void ZBufferView::Draw(const ZRect& area)
{
    ZGraphView::Draw(area);
}

void ZBufferView::MouseDown(const ZPoint&, unsigned long)
{
    SetMouseTracking(true, true);
}

void ZBufferView::MouseUp(const ZPoint&, unsigned long)
{
    SetMouseTracking(false, true);
}

} // namespace orvel
