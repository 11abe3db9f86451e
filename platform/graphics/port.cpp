// Ports and graphics worlds: the current port, origins and coordinate conversion, clipping, the pen and
// colours, and offscreen worlds with their pixel maps.

#include "platform/graphics/port.h"

#include "platform/graphics/pen.h"

#include <cassert>
#include <cstring>

namespace platform::graphics
{

namespace
{

// Keeps one current port and applies QuickDraw calls to it. Setters for pen, colours, clip and
// origin write into whatever CurrentPort() returns, and drawing code later opens a cairo context
// with BeginDraw, which applies the port's origin and both its regions. Offscreen worlds are the
// same Port type, made, resized and deleted here. Code here that changes a port's bounds also
// updates its pixel map's bounds and its visible region. A counter records that some port's pixels
// may have changed. None of this state is locked, so the calls belong on one thread.
Port* sCurrent = nullptr;

// Before any SetPort, drawing goes to a small private port rather than through a null pointer.
Port* FallbackPort()
{
    // Made on first use and kept until the program ends. State set on it, such as a pen size, does
    // not carry over to the port a later SetPort chooses.
    static Port* sFallback = new Port(1, 1, false);
    return sFallback;
}

// Clip regions start as this rectangle, so vis does the limiting until a caller sets a clip.
const Rect kWideOpen{-32767, -32767, 32767, 32767};

} // namespace

Port::Port(int width, int height, bool window) : isWindow(window)
{
    // The surface is at least one pixel each way even when bounds is empty, so Resize can divide
    // by Width() and Height().
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    bounds = Rect{0, 0, int16_t(height), int16_t(width)};
    pixMap.port = this;
    pixMap.pixelSize = 32;
    // ResetState builds vis and the pixel map from bounds, so bounds must be set first.
    ResetState();
    // A new port starts white and opaque, as a freshly erased window or world does.
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Port::~Port()
{
    // Without this, deleting the current port would leave sCurrent dangling; cleared, it makes
    // CurrentPort() return the private port.
    if (sCurrent == this)
        sCurrent = nullptr;
    cairo_surface_destroy(surface);
}

// Works from the present bounds. Colours, text settings and pixels are left as they are.
void Port::ResetState()
{
    RegionFromRect(&clip, kWideOpen);
    RegionFromRect(&vis, bounds);
    pixMap.bounds = bounds;
    pen = PenState{};
    pen.pnSize = Point{1, 1};
    pen.pnMode = patCopy;
    std::memset(pen.pnPat.pat, 0xFF, 8);
    std::memset(backPat.pat, 0x00, 8);
}

void Port::Resize(int width, int height, Keep keep)
{
    NotePixelsChanged();
    cairo_surface_t* fresh =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(fresh);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The scale must come before the source, because cairo fixes a source to the matrix in force
    // when it is set. Going from 100 to 200 pixels wide gives a factor of 2. Clip copies unscaled
    // from the top-left corner and leaves any added area white.
    if (keep == Keep::Stretch)
        cairo_scale(cr, double(std::max(width, 1)) / Width(), double(std::max(height, 1)) / Height());
    if (keep != Keep::Nothing)
    {
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    // The old surface was the source of the copy above, so it can be released only now.
    cairo_surface_destroy(surface);
    surface = fresh;
    bounds.right = int16_t(bounds.left + width);
    bounds.bottom = int16_t(bounds.top + height);
    pixMap.bounds = bounds;
    // vis covers the whole port again, so a narrower one has to be set anew after a resize; clip
    // is not touched.
    RegionFromRect(&vis, bounds);
}

Port* CurrentPort()
{
    return sCurrent ? sCurrent : FallbackPort();
}

namespace
{
uint64_t sPixelGeneration = 0;
}

uint64_t PixelGeneration()
{
    return sPixelGeneration;
}

void NotePixelsChanged()
{
    ++sPixelGeneration;
}

cairo_t* BeginDraw(Port* port, bool antialias)
{
    NotePixelsChanged();
    cairo_t* cr = cairo_create(port->surface);
    // Puts local (left, top) on surface pixel (0, 0): with bounds.left at 10, local h = 25 lands
    // on column 15.
    cairo_translate(cr, -port->bounds.left, -port->bounds.top);
    // Intersecting a copy leaves the port's own regions alone. If nothing remains, the path has no
    // rectangles and cairo_clip shuts out all drawing.
    cairo_region_t* area = cairo_region_copy(port->clip.rgn);
    cairo_region_intersect(area, port->vis.rgn);
    int n = cairo_region_num_rectangles(area);
    for (int i = 0; i < n; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(area, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(area);
    cairo_clip(cr);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    return cr;
}

cairo_surface_t* PortSurface(Port* port)
{
    // Cairo requires a flush before image pixels are read directly.
    cairo_surface_flush(port->surface);
    return port->surface;
}

void SetSourceColor(cairo_t* cr, const RGBColor& c)
{
    cairo_set_source_rgb(cr, Channel(c.red), Channel(c.green), Channel(c.blue));
}

} // namespace platform::graphics

using namespace platform::graphics;

void SetPort(GrafPtr port)
{
    // Null is accepted and sends CurrentPort() back to the private port.
    sCurrent = port;
}

void GetPort(GrafPtr* port)
{
    *port = sCurrent;
}

Boolean QDSwapPort(CGrafPtr newPort, CGrafPtr* oldPort)
{
    // May be null when no port was set; swapping that null back in later restores the same
    // situation.
    CGrafPtr previous = sCurrent;
    if (oldPort)
        *oldPort = previous;
    sCurrent = newPort;
    return previous != newPort;
}

void SetOrigin(int16_t h, int16_t v)
{
    // globalOrigin stays put, so pixels keep their place on the screen and only their coordinates
    // change. From left 0, SetOrigin(10, 0) gives dh = 10, and the leftmost column becomes h = 10.
    Port* port = CurrentPort();
    int16_t dh = int16_t(h - port->bounds.left);
    int16_t dv = int16_t(v - port->bounds.top);
    OffsetRect(&port->bounds, dh, dv);
    port->pixMap.bounds = port->bounds;
    // The visible region moves with the origin; the clip region keeps its local coordinates.
    cairo_region_translate(port->vis.rgn, dh, dv);
}

void LocalToGlobal(Point* pt)
{
    Port* port = CurrentPort();
    // With bounds.left 10 and globalOrigin.h 300, local 25 becomes 25 - 10 + 300 = 315.
    // GlobalToLocal reverses the same sum.
    pt->h = int16_t(pt->h - port->bounds.left + port->globalOrigin.h);
    pt->v = int16_t(pt->v - port->bounds.top + port->globalOrigin.v);
}

void GlobalToLocal(Point* pt)
{
    Port* port = CurrentPort();
    pt->h = int16_t(pt->h - port->globalOrigin.h + port->bounds.left);
    pt->v = int16_t(pt->v - port->globalOrigin.v + port->bounds.top);
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect)
{
    *rect = port->bounds;
    return rect;
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clip)
{
    CopyRgn(&port->clip, clip);
    return clip;
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle vis)
{
    CopyRgn(&port->vis, vis);
    return vis;
}

void ClipRect(const Rect* r)
{
    RegionFromRect(&CurrentPort()->clip, *r);
}

void GetClip(RgnHandle rgn)
{
    CopyRgn(&CurrentPort()->clip, rgn);
}

void SetClip(RgnHandle rgn)
{
    // The port takes a copy, so the caller still owns rgn.
    CopyRgn(rgn, &CurrentPort()->clip);
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port)
{
    return &port->pixMap;
}

PixMapHandle GetPortPixMap(CGrafPtr port)
{
    platform::graphics::NotePixelsChanged(); // the caller may write the pixels
    // This is the address of a field inside the port, so the handle is valid only while the port
    // lives.
    return &port->pixMapPtr;
}

// Graphics worlds are 32-bit whatever depth is asked for: every port here is ARGB.
QDErr NewGWorld(GWorldPtr* world, int16_t depth, const Rect* bounds, CTabHandle, GDHandle, GWorldFlags)
{
    if (!world || !bounds || EmptyRect(bounds))
        return paramErr;
    // The constructor starts bounds at (0, 0). The caller's rectangle then replaces it, and
    // ResetState runs again to build vis and the pixel map around the new coordinates.
    Port* port = new Port(bounds->right - bounds->left, bounds->bottom - bounds->top, false);
    port->bounds = *bounds;
    port->ResetState();
    *world = port;
    return noErr;
}

GWorldFlags UpdateGWorld(GWorldPtr* world, int16_t depth, const Rect* bounds, CTabHandle, GDHandle,
                         GWorldFlags flags)
{
    if (!world || !*world || !bounds || EmptyRect(bounds))
        return gwFlagErr;
    Port* port = *world;
    int width = bounds->right - bounds->left;
    int height = bounds->bottom - bounds->top;
    // At an unchanged size the surface and its pixels stay and only the coordinates move; 0
    // reports that nothing was reallocated.
    if (width == port->Width() && height == port->Height())
    {
        port->bounds = *bounds;
        port->pixMap.bounds = *bounds;
        RegionFromRect(&port->vis, *bounds);
        return 0;
    }
    // stretchPix wins when both flags are given.
    Port::Keep keep = (flags & stretchPix) ? Port::Keep::Stretch
                      : (flags & clipPix)  ? Port::Keep::Clip
                                           : Port::Keep::Nothing;
    port->Resize(width, height, keep);
    // Resize kept the old left and top, so the requested rectangle is put in place here and vis is
    // built again from it.
    port->bounds = *bounds;
    port->pixMap.bounds = *bounds;
    RegionFromRect(&port->vis, *bounds);
    return reallocPix | (flags & (clipPix | stretchPix));
}

void DisposeGWorld(GWorldPtr world)
{
    // If this world is current, its destructor clears sCurrent.
    delete world;
}

void GetGWorld(CGrafPtr* port, GDHandle* device)
{
    *port = sCurrent;
    if (device)
        *device = GetMainDevice();
}

void SetGWorld(CGrafPtr port, GDHandle)
{
    // Sets the same global as SetPort, so the two can be mixed; the device is ignored.
    sCurrent = port;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world)
{
    platform::graphics::NotePixelsChanged(); // the caller may write the pixels
    return &world->pixMapPtr;
}

// Pixels never move or get purged here, so locking always succeeds.
Boolean LockPixels(PixMapHandle)
{
    return true;
}

void UnlockPixels(PixMapHandle) {}

GDHandle GetMainDevice()
{
    // Rect lists top, left, bottom, right, so the one screen is 1440 wide and 900 high. Both
    // statics last until exit, which keeps the handle valid.
    static GDevice sDevice{Rect{0, 0, 900, 1440}};
    static GDPtr sDevicePtr = &sDevice;
    return &sDevicePtr;
}

GDHandle GetGDevice()
{
    return GetMainDevice();
}

void PenNormal()
{
    // The pen's location is not touched.
    Port* port = CurrentPort();
    port->pen.pnSize = Point{1, 1};
    port->pen.pnMode = patCopy;
    std::memset(port->pen.pnPat.pat, 0xFF, 8);
}

void PenSize(int16_t width, int16_t height)
{
    // Point stores v before h, hence height first.
    CurrentPort()->pen.pnSize = Point{height, width};
}

void PenMode(int16_t mode)
{
    CurrentPort()->pen.pnMode = mode;
}

void PenPat(const Pattern* pat)
{
    CurrentPort()->pen.pnPat = *pat;
}

void GetPenState(PenState* state)
{
    *state = CurrentPort()->pen;
}

void SetPenState(const PenState* state)
{
    CurrentPort()->pen = *state;
}

void BackPat(const Pattern* pat)
{
    CurrentPort()->backPat = *pat;
}

void RGBForeColor(const RGBColor* color)
{
    CurrentPort()->fore = *color;
}

void RGBBackColor(const RGBColor* color)
{
    CurrentPort()->back = *color;
}

void GetForeColor(RGBColor* color)
{
    *color = CurrentPort()->fore;
}

void GetBackColor(RGBColor* color)
{
    *color = CurrentPort()->back;
}

static RGBColor OldColor(int32_t color)
{
    switch (color)
    {
    case whiteColor:
        return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case redColor:
        return RGBColor{0xFFFF, 0, 0};
    case greenColor:
        return RGBColor{0, 0xFFFF, 0};
    case blueColor:
        return RGBColor{0, 0, 0xFFFF};
    case cyanColor:
        return RGBColor{0, 0xFFFF, 0xFFFF};
    case magentaColor:
        return RGBColor{0xFFFF, 0, 0xFFFF};
    case yellowColor:
        return RGBColor{0xFFFF, 0xFFFF, 0};
    // Codes without a case come out black.
    default:
        return RGBColor{0, 0, 0};
    }
}

void ForeColor(int32_t color)
{
    CurrentPort()->fore = OldColor(color);
}

void BackColor(int32_t color)
{
    CurrentPort()->back = OldColor(color);
}

static Pattern* FillPattern(Pattern* pat, uint8_t even, uint8_t odd)
{
    for (int i = 0; i < 8; ++i)
        pat->pat[i] = (i % 2) ? odd : even;
    return pat;
}

Pattern* GetQDGlobalsBlack(Pattern* pat)
{
    return FillPattern(pat, 0xFF, 0xFF);
}
Pattern* GetQDGlobalsWhite(Pattern* pat)
{
    return FillPattern(pat, 0x00, 0x00);
}
Pattern* GetQDGlobalsGray(Pattern* pat)
{
    // Rows of 10101010 and 01010101 alternate into a one-pixel checkerboard.
    return FillPattern(pat, 0xAA, 0x55);
}
