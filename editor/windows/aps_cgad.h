#pragma once
// Waveform outlines: a source's overview (the minimum and maximum per stretch of frames, given by a
// provider procedure) turned once per zoom into one closed Quartz outline, then drawn scaled into any
// rectangle for any frame range, so that moving a door only changes the drawing transform.
// Thread: main thread only.

#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"

#include <cstdint>

struct CGADPath;
// Supplies the extremes of frames from..to of a channel, in the outline's units (+-128 fills the
// rectangle's height).
typedef void (*CGADDataProc)(CGADPath* path, long fromFrame, long toFrame, int16_t channel, float* min,
                             float* max, long refCon);

struct CGADPath
{
    OSType kind;
    uint32_t length;             // frames of the source
    CGMutablePathRef path;       // owned; replaced at every rebuild
    CGRect lastRect;
    Boolean drawn;
    int16_t channels;
    double framesPerPixel;       // the zoom the outline was built at
    double creatorValue;
    uint32_t firstFrame;         // the source range the outline covers
    uint32_t lastFrame;
    CGADDataProc provider;
    long refCon;
};

// A new outline built over the whole source, or null without a provider or memory.
CGADPath* CGAD_CreateNew(OSType kind, CGADDataProc provider, double framesPerPixel, double viewStart,
                         double viewEnd, double creatorValue, uint32_t length, int16_t channels, int16_t channel,
                         long refCon);
void CGAD_Recalculate(CGADPath* path, double framesPerPixel, double viewStart, double viewEnd, long fromFrame,
                      long toFrame, int16_t channel);
// Rebuilds the outline over fromFrame..toFrame at the zoom (viewStart and viewEnd are not used).
void CGAD_ReduxToPath(CGADPath* path, double framesPerPixel, double viewStart, double viewEnd, long fromFrame,
                      long toFrame, int16_t channel);
// Draws the outline so that source frames viewFrom..viewTo span the rectangle.
void CGAD_Draw(CGADPath* path, CGContextRef context, CGRect rect, long viewFrom, long viewTo,
               const RGBColor& stroke, const RGBColor& fill, const RGBColor& erase, Boolean eraseFirst);
// Releases the outline and the record (null does nothing).
void CGAD_Delete(CGADPath* path);
void CGAD_CopyCGRect(CGRect* destination, CGFloat x, CGFloat y, CGFloat width, CGFloat height);
// Records alive (made and not yet deleted).
int32_t CGAD_LiveCount();
