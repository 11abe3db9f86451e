/*
 * Turns a source's minima and maxima into one closed path and paints it scaled into a rectangle.
 * Building walks the source twice, forwards for the upper edge and backwards for the lower one,
 * asking the provider for the extremes at each step, and keeps the zoom beside the path. Drawing
 * reads both, so a changed view needs a new transform but no provider calls. The record owns its
 * path until a rebuild replaces it or the record is deleted.
 */
#include "editor/windows/aps_cgad.h"

#include <cstdlib>

namespace
{
int32_t sLive = 0;

CGFloat Unit(uint16_t v)
{
    return CGFloat(v) / 65535.0;
}
} // namespace

CGADPath* CGAD_CreateNew(OSType kind, CGADDataProc provider, double framesPerPixel, double viewStart,
                         double viewEnd, double creatorValue, uint32_t length, int16_t channels, int16_t channel,
                         long refCon)
{
    if (!provider)
        return nullptr;
    // The zeroed record matters: CGAD_ReduxToPath releases a path that is not null, and drawn must
    // start false so that the first draw erases no earlier rectangle.
    CGADPath* p = static_cast<CGADPath*>(std::calloc(1, sizeof(CGADPath)));
    if (!p)
        return nullptr;
    ++sLive;
    p->kind = kind;
    p->provider = provider;
    p->framesPerPixel = framesPerPixel;
    p->creatorValue = creatorValue;
    p->length = length;
    p->channels = channels;
    p->refCon = refCon;
    CGAD_ReduxToPath(p, framesPerPixel, viewStart, viewEnd, 0, long(length), channel);
    return p;
}

void CGAD_Recalculate(CGADPath* path, double framesPerPixel, double viewStart, double viewEnd, long fromFrame,
                      long toFrame, int16_t channel)
{
    CGAD_ReduxToPath(path, framesPerPixel, viewStart, viewEnd, fromFrame, toFrame, channel);
}

void CGAD_ReduxToPath(CGADPath* p, double framesPerPixel, double, double, long fromFrame, long toFrame,
                      int16_t channel)
{
    // The negated comparison refuses NaN as well as 0 and below; the outline already there then
    // stays as it was.
    if (!p || !(framesPerPixel > 0))
        return;
    if (p->path)
        CGPathRelease(p->path);
    p->framesPerPixel = framesPerPixel;
    p->path = CGPathCreateMutable();
    if (!p->path)
        return;
    const double step = 2 * framesPerPixel;
    const double length = p->length;
    bool first = true;
    CGPoint start{0, 0};
    // The grid starts at 0 whatever fromFrame is. At 100 frames per pixel and a length of 1000, t
    // takes 0, 200, 400, 600 and 800, and the line points land at x = 1, 3, 5, 7 and 9.
    for (double t = 0; t < length; t += step)
    {
        if (t < double(fromFrame) || t > double(toFrame))
            continue;
        const float x = float(t / framesPerPixel);
        const double t2 = t + step > length ? length - 1 : t + step;
        float min = 0, max = 0;
        p->provider(p, long(t), long(t2), channel, &min, &max, p->refCon);
        if (first)
        {
            p->firstFrame = uint32_t(t);
            start = CGPoint{x, max};
            CGPathMoveToPoint(p->path, nullptr, x, max);
            first = false;
        }
        CGPathAddLineToPoint(p->path, nullptr, x + 1, max);
        // Within one step of the end the outline counts as reaching it: with step 200 and length
        // 1000, t = 600 gives t2 = 800 and lastFrame 1000.
        p->lastFrame = t2 + step >= length ? uint32_t(length) : uint32_t(t2);
    }
    if (first)
        return; // no frame of the range: the outline stays empty
    // The way back runs from the last frame along the minima, so that both edges form one loop.
    for (double t = length - 1; t >= 0; t -= step)
    {
        if (t < double(fromFrame) || t > double(toFrame))
            continue;
        const float x = float(t / framesPerPixel);
        const double t2 = t + step > length ? length - 1 : t + step;
        float min = 0, max = 0;
        p->provider(p, long(t), long(t2), channel, &min, &max, p->refCon);
        CGPathAddLineToPoint(p->path, nullptr, x + 1, min);
    }
    CGPathAddLineToPoint(p->path, nullptr, start.x, start.y);
}

void CGAD_Draw(CGADPath* p, CGContextRef c, CGRect rect, long viewFrom, long viewTo, const RGBColor& stroke,
               const RGBColor& fill, const RGBColor& erase, Boolean eraseFirst)
{
    if (!p || !c || !p->path || rect.size.width <= 0 || viewTo <= viewFrom)
        return;
    CGContextSaveGState(c);
    // Comes before the clip to the new rectangle, because the earlier one may lie outside it.
    if (p->drawn && eraseFirst)
    {
        CGContextSaveGState(c);
        CGContextSetRGBFillColor(c, Unit(erase.red), Unit(erase.green), Unit(erase.blue), 0.5);
        CGContextFillRect(c, p->lastRect);
        CGContextRestoreGState(c);
    }
    p->lastRect = rect;
    CGContextClipToRect(c, rect);
    CGContextTranslateCTM(c, rect.origin.x, rect.origin.y);
    if (eraseFirst)
    {
        CGContextSetRGBFillColor(c, Unit(erase.red), Unit(erase.green), Unit(erase.blue), 0.5);
        CGContextFillRect(c, CGRectMake(0, 0, rect.size.width, rect.size.height));
    }
    const double s = double(viewTo - viewFrom) / rect.size.width;
    const double xScale = p->framesPerPixel / s;
    // Built at 100 frames per pixel, frames 10000 to 50000 over 800 pixels give s = 50 and xScale
    // = 2, so the shift is -(10000 / 100) * 2 = -200. It precedes the scale and is therefore in
    // rectangle pixels.
    CGContextTranslateCTM(c, CGFloat(-(double(viewFrom) / p->framesPerPixel) * xScale), rect.size.height * 0.5);
    CGContextScaleCTM(c, CGFloat(xScale), rect.size.height / 256.0);
    CGContextAddPath(c, p->path);
    CGContextSetRGBStrokeColor(c, Unit(stroke.red), Unit(stroke.green), Unit(stroke.blue), 0.8);
    CGContextSetRGBFillColor(c, Unit(fill.red), Unit(fill.green), Unit(fill.blue), 0.5);
    CGContextFillPath(c);
    CGContextRestoreGState(c);
    p->drawn = true;
}

void CGAD_Delete(CGADPath* p)
{
    if (!p)
        return;
    if (p->path)
        CGPathRelease(p->path);
    std::free(p);
    --sLive;
}

void CGAD_CopyCGRect(CGRect* destination, CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    if (destination)
        *destination = CGRectMake(x, y, width, height);
}

int32_t CGAD_LiveCount()
{
    return sLive;
}
