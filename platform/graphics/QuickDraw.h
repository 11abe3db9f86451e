#pragma once
// QuickDraw as our code calls it: ports and offscreen graphics worlds, rectangles, regions, pens and
// patterns, colours, shapes, CopyBits, text and pictures. Every port draws into a cairo image surface;
// coordinates are QuickDraw's (y grows downward, a port's top-left is its origin). Main thread only.

#include "platform/base/MacTypes.h"

#include <cstdint>

typedef int16_t QDErr;
typedef unsigned char Style;

struct RGBColor
{
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// An 8x8 one-bit pattern: set bits draw in the foreground colour, clear bits in the background colour.
struct Pattern
{
    uint8_t pat[8];
};

struct PenState
{
    Point pnLoc;
    Point pnSize;
    int16_t pnMode;
    Pattern pnPat;
};

struct FontInfo
{
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};

namespace platform::graphics
{
struct Port;
struct Region;
struct PolygonData;
struct PictureData;
} // namespace platform::graphics

typedef platform::graphics::Port* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef CGrafPtr GWorldPtr;
typedef platform::graphics::Region* RgnHandle;
typedef struct OpaqueCTabHandle* CTabHandle;
typedef uint32_t GWorldFlags;

// The one screen device. gdRect is the whole screen in global coordinates, menu bar included; the
// display layer keeps it current as the screen changes size.
struct GDevice
{
    Rect gdRect;
};
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

// The pixels of a port, as CopyBits names its source and destination. A PixMap is a BitMap with depth.
struct BitMap
{
    Rect bounds;
    GrafPtr port;
};

struct PixMap : BitMap
{
    int16_t pixelSize;
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

// A picture: its frame in the coordinates it was drawn or loaded at, and the image behind it.
struct Picture
{
    int16_t picSize;
    Rect picFrame;
    platform::graphics::PictureData* data;
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

struct Polygon
{
    int16_t polySize;
    Rect polyBBox;
    platform::graphics::PolygonData* data;
};
typedef Polygon* PolyPtr;
typedef PolyPtr* PolyHandle;

// Transfer modes: the source modes for CopyBits, the pattern modes for the pen.
enum : int16_t
{
    srcCopy = 0,
    srcOr = 1,
    srcXor = 2,
    srcBic = 3,
    notSrcCopy = 4,
    patCopy = 8,
    patOr = 9,
    patXor = 10,
    patBic = 11,
    notPatCopy = 12,
    blend = 32,
    transparent = 36,
    ditherCopy = 64,
};

// Text faces (style bits).
enum : Style
{
    normal = 0,
    bold = 1,
    italic = 2,
    underline = 4,
    outline = 8,
    shadow = 16,
    condense = 32,
    extend = 64,
};

// The old eight-colour constants of ForeColor and BackColor.
enum : int32_t
{
    blackColor = 33,
    whiteColor = 30,
    redColor = 205,
    greenColor = 341,
    blueColor = 409,
    cyanColor = 273,
    magentaColor = 137,
    yellowColor = 69,
};

// Font numbers of the classic families.
enum : int16_t
{
    systemFont = 0,
    applFont = 1,
    kFontIDNewYork = 2,
    kFontIDGeneva = 3,
    kFontIDMonaco = 4,
    kFontIDTimes = 20,
    kFontIDHelvetica = 21,
    kFontIDCourier = 22,
};

// GWorld flags and the answers of UpdateGWorld.
enum : GWorldFlags
{
    pixPurge = 1u << 0,
    noNewDevice = 1u << 1,
    useTempMem = 1u << 2,
    keepLocal = 1u << 3,
    clipPix = 1u << 0,    // keep the old pixels where they fit
    stretchPix = 1u << 1, // scale the old pixels to the new size
    reallocPix = 1u << 3, // answered: the pixels were made anew
    gwFlagErr = 1u << 31, // answered: nothing was changed
};

// Rectangles and points.
void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect(Rect* r, int16_t dh, int16_t dv);
void InsetRect(Rect* r, int16_t dh, int16_t dv);
Boolean SectRect(const Rect* a, const Rect* b, Rect* out);
void UnionRect(const Rect* a, const Rect* b, Rect* out);
Boolean PtInRect(Point pt, const Rect* r);
Boolean EqualRect(const Rect* a, const Rect* b);
Boolean EmptyRect(const Rect* r);
void SetPt(Point* pt, int16_t h, int16_t v);

// Regions: sets of pixels made of rectangles.
RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean EmptyRgn(RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);

// Ports and graphics worlds.
void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
Boolean QDSwapPort(CGrafPtr newPort, CGrafPtr* oldPort);
void SetOrigin(int16_t h, int16_t v);
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clip);
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle vis);
void ClipRect(const Rect* r);
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
PixMapHandle GetPortPixMap(CGrafPtr port);

QDErr NewGWorld(GWorldPtr* world, int16_t depth, const Rect* bounds, CTabHandle ctab, GDHandle device,
                GWorldFlags flags);
GWorldFlags UpdateGWorld(GWorldPtr* world, int16_t depth, const Rect* bounds, CTabHandle ctab,
                         GDHandle device, GWorldFlags flags);
void DisposeGWorld(GWorldPtr world);
void GetGWorld(CGrafPtr* port, GDHandle* device);
void SetGWorld(CGrafPtr port, GDHandle device);
PixMapHandle GetGWorldPixMap(GWorldPtr world);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GDHandle GetMainDevice();
GDHandle GetGDevice();

// Pen, colours and patterns.
void PenNormal();
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern* pat);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void BackPat(const Pattern* pat);
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void ForeColor(int32_t color);
void BackColor(int32_t color);
Pattern* GetQDGlobalsBlack(Pattern* pat);
Pattern* GetQDGlobalsWhite(Pattern* pat);
Pattern* GetQDGlobalsGray(Pattern* pat);

// Lines and shapes. Frames draw with the pen inside the shape; paints fill with the pen pattern.
void MoveTo(int16_t h, int16_t v);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);
void GetPen(Point* pt);
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void FrameRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void GetCPixel(int16_t h, int16_t v, RGBColor* color);

// Copying pixels between ports. Rectangles are in each port's local coordinates; the copy scales when
// they differ in size. srcCopy colourises: source black becomes the foreground colour and white the
// background colour of the current port.
void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect, int16_t mode,
              RgnHandle maskRgn);
void CopyDeepMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, int16_t mode, RgnHandle maskRgn);

// Text in the port's font, size and face. Strings are Pascal strings in Mac Roman.
void TextFont(int16_t font);
void TextSize(int16_t size);
void TextFace(Style face);
void DrawString(ConstStr255Param s);
void DrawText(const void* text, int16_t first, int16_t count);
int16_t StringWidth(ConstStr255Param s);
int16_t TextWidth(const void* text, int16_t first, int16_t count);
void GetFontInfo(FontInfo* info);
// The font number for a font name: the classic numbers for the classic names, and a number of its own
// (1024 and up) for any other name, the same each time it is asked.
void GetFNum(ConstStr255Param name, int16_t* familyID);

// Pictures. GetPicture loads picture resources, which are PNG images; OpenPicture records the drawing
// done until ClosePicture into a picture of the port's pixels inside the frame.
PicHandle GetPicture(int16_t id);
void DrawPicture(PicHandle pic, const Rect* dst);
PicHandle OpenPicture(const Rect* frame);
void ClosePicture();
void KillPicture(PicHandle pic);
