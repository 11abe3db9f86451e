/*
 * Shows and edits the visible range of a document, held in mViewBeginElement and mViewEndElement,
 * on a strip that spans the whole document. ThumbScale turns frames into pixels for drawing and
 * hit testing, and MouseMoved divides by it to turn pixels back into frames. MouseDown picks the
 * part to drag and records the point, MouseMoved shifts and limits the range, and MouseUp ends the
 * tracking that marks a drag.
 */
#include "tessel/audioviews/ZAudioOverview.h"

#include "tessel/audio/ZAudioEDL.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

constexpr unsigned int kHandCursor = 1004;
constexpr unsigned int kResizeCursor = 1008;
constexpr long kGripWidth = 5;

// All four edges count as inside, so the box and a grip that meet share a column of pixels.
bool OverviewContains(const ZRect& r, const ZPoint& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

ZAudioOverview::ZAudioOverview(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZAudioWaveformView(xml, looper)
{
}

int64_t ZAudioOverview::GetViewEndFrame()
{
    return TotalFrames();
}

double ZAudioOverview::ThumbScale()
{
    // A strip 500 pixels wide over 1,000,000 frames gives 0.0005 pixels per frame.
    const int64_t frames = GetViewEndFrame() - GetViewStartFrame();
    return frames > 0 ? double(Width()) / double(frames) : 0.0;
}

void ZAudioOverview::CalculateThumbRects(ZRect* box, ZRect* leftGrip, ZRect* rightGrip)
{
    // At 0.0005 pixels per frame, a range of 200,000 to 600,000 gives xb 100 and xe 300: left grip
    // 100 to 105, box 105 to 295, right grip 295 to 300. A thumb under 10 pixels wide gives a box
    // whose left lies past its right, so it takes no clicks and only the grips remain.
    const double scale = ThumbScale();
    const double xb = mViewBeginElement ? scale * double(mViewBeginElement->GetZPos()) : 0.0;
    const double xe = mViewEndElement ? scale * double(mViewEndElement->GetZPos()) : 0.0;
    const long bottom = Height() - 1;
    if (box)
        *box = ZRect(long(xb + kGripWidth), 0, long(xe - kGripWidth), bottom);
    if (leftGrip)
        *leftGrip = ZRect(long(xb), 0, long(xb + kGripWidth), bottom);
    if (rightGrip)
        *rightGrip = ZRect(long(xe - kGripWidth), 0, long(xe), bottom);
}

void ZAudioOverview::Draw(const ZRect& area)
{
    ZAudioWaveformView::Draw(area);
    DrawThumbBox(area);
}

void ZAudioOverview::DrawThumbBox(const ZRect&)
{
    if (!DrawingContext() || !mViewBeginElement || !mViewEndElement)
        return;
    const double scale = ThumbScale();
    const long x1 = long(scale * double(mViewBeginElement->GetZPos()));
    const long x2 = long(scale * double(mViewEndElement->GetZPos()));
    const long bottom = Height() - 1;
    ZDrawingContext::ZSaveGraphicsState saved(DrawingContext());
    SetBrushColor(ZColor{255, 50, 0, 25});
    FillRect(ZRect(x1, 0, x2, bottom));
    SetPenColor(ZColor{255, 50, 50, 255});
    StrokeRect(ZRect(x1, 0, x2, bottom));
    SetPenColor(ZColor{255, 50, 0, 50});
    SetAntiAliased(false);
    SetPenWidth(5);
    // Each 5-pixel line is centred 2 pixels inside its end, which lays it over the grip instead of
    // across the thumb's edge.
    StrokeLine(x1 + 2, 0, x1 + 2, bottom);
    StrokeLine(x2 - 2, 0, x2 - 2, bottom);
    SetPenWidth(1);
}

void ZAudioOverview::SetCursorShape(const ZPoint& point)
{
    // During a drag the part held decides the cursor, not the position, because the pointer may
    // leave the thumb.
    if (MouseTracking())
    {
        if (mDragPart == kDragBox)
            SetCursor(kHandCursor);
        return;
    }
    ZRect box, left, right;
    CalculateThumbRects(&box, &left, &right);
    if (OverviewContains(box, point))
        SetCursor(kHandCursor);
    // Tested after the box, so a grip wins on the column they share.
    if (OverviewContains(left, point) || OverviewContains(right, point))
        SetCursor(kResizeCursor);
}

void ZAudioOverview::MouseDown(const ZPoint& point, unsigned long)
{
    if (!mViewBeginElement || !mViewEndElement || GetViewEndFrame() <= 0)
        return;
    SetCursorShape(point);
    ZRect box, left, right;
    CalculateThumbRects(&box, &left, &right);
    const ZRect rects[] = {box, left, right};
    const long parts[] = {kDragBox, kDragLeftGrip, kDragRightGrip};
    // The loop does not stop at a hit, so the last match counts: a grip beats the box, and the
    // right grip beats the left where a narrow thumb makes them overlap.
    for (int i = 0; i < 3; i++)
        if (OverviewContains(rects[i], point))
        {
            mDragPoint = point;
            mDragPart = parts[i];
            SetMouseTracking(true, true);
        }
}

void ZAudioOverview::MouseMoved(const ZPoint& point, unsigned long)
{
    if (!MouseTracking() || !mViewBeginElement || !mViewEndElement)
        return;
    SetCursorShape(point);
    const int64_t total = GetViewEndFrame();
    const double scale = ThumbScale();
    // Also keeps the division by scale below from dividing by zero.
    if (total <= 0 || scale <= 0.0)
        return;
    int64_t begin = mViewBeginElement->GetZPos();
    int64_t end = mViewEndElement->GetZPos();
    // The distance from the drag point in frames: 10 pixels at 0.0005 pixels per frame are 20,000
    // frames.
    const double delta = double(point.x - mDragPoint.x) / scale;
    const int64_t step = int64_t(delta);
    bool held = false;
    switch (mDragPart)
    {
    case kDragBox:
        // At a document end both ends move by the same amount, so the width is kept: with a total
        // of 1,000, a range of 600 to 900 moved by 200 becomes 700 to 1,000. Here held is true
        // only if the box already touched that end, so the move that brings it there still updates
        // the drag point.
        if (double(end) + delta > double(total))
        {
            held = total - end == 0;
            begin += total - end;
            end = total;
        }
        else if (double(begin) + delta <= 0.0)
        {
            held = begin == 0;
            end -= begin;
            begin = 0;
        }
        else
        {
            begin += step;
            end += step;
        }
        break;
    case kDragRightGrip:
        // The right end stays at least one frame after the left one and inside the document.
        if (double(end) + delta > double(total))
        {
            end = total;
            held = true;
        }
        else if (end + step <= begin)
        {
            end = begin + 1;
            held = true;
        }
        else
            end += step;
        break;
    // The left grip, limited in the same way: begin stays between 0 and one frame before end.
    default:
        if (double(begin) + delta < 0.0)
        {
            begin = 0;
            held = true;
        }
        else if (begin + step >= end)
        {
            begin = end - 1;
            held = true;
        }
        else
            begin += step;
        break;
    }
    mViewBeginElement->SetZPos(begin);
    mViewEndElement->SetZPos(end);
    // While an end is held at its limit the drag point stays put, so the pointer must come back to
    // it before the range moves again. Otherwise the range would move as soon as the pointer
    // turned round, still far outside.
    if (!held)
        mDragPoint.x = point.x;
    mDragPoint.y = point.y;
}

void ZAudioOverview::MouseUp(const ZPoint&, unsigned long)
{
    SetMouseTracking(false, true);
}

void ZAudioOverview::MouseWheelMoved(const ZPoint&, unsigned long, unsigned short, long)
{
}

} // namespace orvel
