/*
 * Draws a slider's track and scale from the size, thumb and range fields it inherits. DrawTrack
 * strokes its lines afresh at each call, while DrawScale goes through an image that RenderScale
 * fills on first need and mScaleBitmap then holds. Both inset their marks by mThumbSize, so ticks
 * and track cover the same stretch. The fields RenderScale reads must be set before the first
 * drawing.
 */
#include "tessel/controls/ZMetalSlider.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <cstdio>

namespace orvel
{

ZMetalSlider::ZMetalSlider(const char* name, const ZRect& frame, bool vertical, ZLooper* looper)
    : ZSlider(name, frame, vertical, looper)
{
}

ZMetalSlider::ZMetalSlider(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSlider(xml, looper)
{
    // The element is dereferenced without a test, so it must not be null.
    mThumbHeight = xml->GetInt32("thumbheight");
}

ZMetalSlider::~ZMetalSlider()
{
    mScaleBitmap.reset();
}

boost::shared_ptr<ZXMLElement> ZMetalSlider::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZMetalSlider::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZMetalSlider::DrawTrack(const ZRect& area)
{
    const long W = Width(), H = Height(), ts = mThumbSize, th = mThumbHeight;
    const ZColor dark = TargetEnabled() ? ZColor(0, 0, 0, 255) : ZColor(0, 0, 0, 128);
    const ZColor light(182, 182, 182, 255);
    if (!mVertical)
    {
        // The two lines lie one pixel apart under a pen two wide, so they overlap, and the dark
        // one must come second to leave the light one as an edge. A thumb height of 16 puts dark
        // at y = 8 and light at y = 9.
        SetPenWidth(2);
        SetPenColor(light);
        StrokeLine(ts, th / 2 + 1, W - ts + 1, th / 2 + 1);
        SetPenWidth(2);
        SetPenColor(dark);
        StrokeLine(ts, th / 2, W - ts, th / 2);
        return;
    }
    SetPenWidth(2);
    SetPenColor(light);
    StrokeLine(th / 2 - 1, ts, th / 2 - 1, H - ts);
    SetPenWidth(2);
    SetPenColor(dark);
    StrokeLine(th / 2, ts, th / 2, H - ts);
}

void ZMetalSlider::DrawScale(const ZRect& area)
{
    if (!mScaleBitmap)
        RenderScale();
    DrawBitmap(mScaleBitmap, ZPoint{0, 0});
}

void ZMetalSlider::RenderScale()
{
    const long W = Width(), H = Height(), ts = mThumbSize, th = mThumbHeight, n = mNumberScaleMarks;
    mScaleBitmap.reset(new ZBitmap(W, H, DrawingContext(), true, !DrawingContext()));
    ZBitmap& image = *mScaleBitmap;
    image.SetAntiAliased(false);
    // Labels are measured with the view's StringWidth and StringHeight but drawn into the image,
    // so both need the same font.
    image.SetFont(Font());
    image.SetPenWidth(1);
    const ZColor textColour(51, 51, 51, 255), dark(0, 0, 0, 117), light(255, 255, 255, 28);
    auto label = [](float value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", double(value));
        return ZString(text);
    };
    // The value between marks; a single mark needs none and is labelled with the minimum.
    const float valueStep = n > 1 ? (mMaxValue - mMinValue) / float(n - 1) : 0.0f;
    if (!mVertical)
    {
        const long y1 = th / 2 + 3;
        // With labels the ticks stop where the label rectangles begin: H = 40 and a text height of
        // 12 give 27 for both.
        const long y2 = mDrawScaleText ? H - StringHeight(label(mMinValue)) - 1 : H;
        // n marks enclose n - 1 gaps: W = 200, a thumb size of 10 and 5 marks give 180 / 4 = 45,
        // hence x = 10, 55, 100, 145 and 190. A single mark must not reach the division.
        const long pixelStep = n > 1 ? (W - 2 * ts) / (n - 1) : 0;
        for (long i = 0; i < n; i++)
        {
            const long x = ts + i * pixelStep;
            if (mDrawScaleText)
            {
                const ZString text = label(mMinValue + valueStep * float(i));
                const long bw = StringWidth(text) + 2, bh = StringHeight(text) + 1;
                long left = x - bw / 2, right = x - bw / 2 + bw;
                // Inner labels are centred on their tick. The first starts at its tick and the
                // last ends two pixels past it, so neither sticks out by half its width.
                if (i == 0)
                    left = x, right = x + bw;
                else if (i == n - 1)
                    left = x - bw + 2, right = x + 2;
                image.SetPenColor(textColour);
                image.DrawString(text, ZRect(int32_t(left), int32_t(H - bh), int32_t(right), int32_t(H)), true,
                                 kZStringAlignLeft, true);
            }
            image.SetPenColor(dark);
            image.StrokeLine(ZPoint{int32_t(x), int32_t(y1)}, ZPoint{int32_t(x), int32_t(y2)});
            image.SetPenColor(light);
            image.StrokeLine(ZPoint{int32_t(x + 1), int32_t(y1)}, ZPoint{int32_t(x + 1), int32_t(y2)});
        }
    }
    else
    {
        const long x1 = th / 2 + 1, x2 = th / 2 + 5;
        const long pixelStep = n > 1 ? (H - 2 * ts) / (n - 1) : 0;
        for (long i = 0; i < n; i++)
        {
            const long y = ts + i * pixelStep + 1;
            if (mDrawScaleText)
            {
                // y grows downwards, so the top mark carries the maximum: a range of 0 to 100 with
                // 5 marks reads 100, 75, 50, 25, 0.
                const ZString text = label(mMaxValue - valueStep * float(i));
                const long bw = StringWidth(text) + 2, bh = StringHeight(text) + 1;
                const long top = y - bh / 2 - 1;
                image.SetPenColor(textColour);
                image.DrawString(text, ZRect(int32_t(W - bw), int32_t(top), int32_t(W), int32_t(top + bh)), false,
                                 kZStringAlignRight, true);
            }
            image.SetPenColor(dark);
            image.StrokeLine(ZPoint{int32_t(x1), int32_t(y)}, ZPoint{int32_t(x2), int32_t(y)});
            image.SetPenColor(light);
            image.StrokeLine(ZPoint{int32_t(x1), int32_t(y + 1)}, ZPoint{int32_t(x2), int32_t(y + 1)});
        }
    }
}

} // namespace orvel
