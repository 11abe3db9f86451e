// PNG images in and out, through cairo's libpng reader and writer, and reading single pixels.

#include "platform/graphics/port.h"

#include <cstring>

namespace platform::graphics
{

namespace
{

struct ByteReader
{
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// The reader refuses to run past the end, so a truncated image fails cleanly in libpng.
cairo_status_t ReadBytes(void* closure, unsigned char* out, unsigned int length)
{
    auto* reader = static_cast<ByteReader*>(closure);
    if (length > reader->size - reader->offset)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

const uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

cairo_surface_t* DecodePNG(const uint8_t* data, size_t size)
{
    if (!data || size < sizeof kPNGSignature || std::memcmp(data, kPNGSignature, sizeof kPNGSignature) != 0)
        return nullptr;
    ByteReader reader{data, size, 0};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadBytes, &reader);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(image);
        return nullptr;
    }
    if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
    {
        // Callers read pixels as ARGB32; convert the RGB24 and grey forms libpng may give.
        int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        image = argb;
    }
    return image;
}

bool WritePNG(cairo_surface_t* surface, const char* path)
{
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}

Pixel ReadPixel(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return Pixel{0, 0, 0, 0};
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t argb;
    std::memcpy(&argb, row + x * 4, 4);
    uint8_t a = argb >> 24;
    auto un = [a](uint32_t c) { return a ? uint8_t((c * 255 + a / 2) / a) : uint8_t(0); };
    return Pixel{un((argb >> 16) & 0xFF), un((argb >> 8) & 0xFF), un(argb & 0xFF), a};
}

} // namespace platform::graphics
