#pragma once
// The insides of a QuickDraw port, shared by the QuickDraw and Quartz sources and by the display layer
// that gives each window a port. Not for code above platform/.

#include "platform/graphics/QuickDraw.h"

#include <cairo.h>
#include <memory>
#include <vector>

namespace platform::graphics
{

// A set of pixels in a port's local coordinates, kept as cairo's union of rectangles.
struct Region
{
    cairo_region_t* rgn = cairo_region_create();
    ~Region() { cairo_region_destroy(rgn); }
};

struct PolygonData
{
    std::vector<Point> points;
};

// A picture's image: premultiplied ARGB pixels of the frame's size.
struct PictureData
{
    cairo_surface_t* image = nullptr;
    ~PictureData()
    {
        if (image)
            cairo_surface_destroy(image);
    }
};

// A drawing port: a window's content or an offscreen world. Pixel (0, 0) of the surface is the local
// point `bounds.left, bounds.top`; `globalOrigin` is where that pixel sits on the screen.
struct Port
{
    cairo_surface_t* surface = nullptr; // ARGB32, owned
    Rect bounds{};                      // the port rectangle in local coordinates
    Point globalOrigin{};               // screen position of the surface's top-left pixel
    Region clip;                        // local coordinates; starts wide open
    Region vis;                         // local coordinates; the window layer narrows it
    PenState pen{};
    RGBColor fore{0, 0, 0};
    RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
    Pattern backPat{};
    int16_t txFont = systemFont;
    int16_t txSize = 0; // 0 means the font's default size, 12
    Style txFace = normal;
    PixMap pixMap{};
    PixMapPtr pixMapPtr = &pixMap;
    bool isWindow = false;
    void* owner = nullptr; // the window that owns this port, for the display layer

    Port(int width, int height, bool window);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
    // Replaces the surface with one of the new size, white, with the old pixels kept where they overlap
    // (clip) or scaled to the new size (stretch), or neither.
    enum class Keep
    {
        Nothing,
        Clip,
        Stretch
    };
    void Resize(int width, int height, Keep keep);
    void ResetState();
};

// The current port; never null after the first SetPort, and a private offscreen port before that.
Port* CurrentPort();

// A cairo context on the port's surface with the origin at local (0, 0) and the clip set to the
// port's clip and visible regions. The caller destroys it.
cairo_t* BeginDraw(Port* port, bool antialias = false);

// The port's surface with pending cairo work flushed, for reading pixels.
cairo_surface_t* PortSurface(Port* port);

// Colour helpers: QuickDraw's 16-bit channels to cairo's doubles.
inline double Channel(uint16_t c)
{
    return c / 65535.0;
}
void SetSourceColor(cairo_t* cr, const RGBColor& c);

// Region helpers for other sources of this layer.
void RegionFromRect(Region* rgn, const Rect& r);
cairo_rectangle_int_t ToCairo(const Rect& r);
Rect FromCairo(const cairo_rectangle_int_t& r);

// A count that grows whenever some port's pixels may have changed: drawing begun on a port (QuickDraw
// or Quartz), a copy into one, a resize, its pixels handed out, a flush. The display layer composites
// the screen again only after it moved (or the windows or menus changed), so an idle screen costs
// nothing. Main thread.
uint64_t PixelGeneration();
void NotePixelsChanged();

// Called by QDFlushPortBuffer, so that the display layer can show a window's port at once.
using PortFlushHook = void (*)(Port* port);
void SetPortFlushHook(PortFlushHook hook);

// Where GetPicture finds picture resources: a PNG image's bytes for a resource ID, or empty when there
// is none. Null (the default) reads 'PICT' resources through the Resource Manager.
using PictureLoader = std::vector<uint8_t> (*)(int16_t id);
void SetPictureLoader(PictureLoader loader);

// A PNG image in memory decoded to a premultiplied ARGB surface, or null for data that is not a PNG
// image. Bounds-checked: a truncated or damaged image yields null.
cairo_surface_t* DecodePNG(const uint8_t* data, size_t size);
// Writes a surface as PNG; returns false on failure.
bool WritePNG(cairo_surface_t* surface, const char* path);

// Reads one pixel of a surface as 8-bit red, green, blue and alpha (not premultiplied), for tests and
// snapshots.
struct Pixel
{
    uint8_t r, g, b, a;
};
Pixel ReadPixel(cairo_surface_t* surface, int x, int y);

} // namespace platform::graphics
