// Pictures: picture resources ('PICT') hold PNG images and come from the Resource Manager (tests may
// install their own loader); recorded pictures keep the port's pixels inside their frame when the
// recording closes.

#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/graphics/port.h"
#include "platform/memory/memory.h"

using namespace platform::graphics;

namespace
{

// Wraps cairo images in picture handles, either decoded from PNG bytes or copied from a port, and
// draws them scaled into the current port. MakePicture builds each handle from separate
// allocations that KillPicture releases. A recording runs from OpenPicture to ClosePicture, and
// sRecording tracks one at a time; its image stays blank until the close.
PictureLoader sLoader = nullptr;

// Holds the port that was current at opening, so switching ports later does not change which
// pixels are taken. A null pic means nothing is being recorded.
struct Recording
{
    PicHandle pic;
    Port* port;
};
Recording sRecording{nullptr, nullptr};

// Stores the surface without adding a reference, so the caller hands over its own.
PicHandle MakePicture(cairo_surface_t* image, const Rect& frame)
{
    auto* data = new PictureData;
    data->image = image;
    auto* pic = new Picture{int16_t(sizeof(Picture)), frame, data};
    return new PicPtr(pic);
}

} // namespace

namespace platform::graphics
{
// Passing null goes back to reading picture resources.
void SetPictureLoader(PictureLoader loader)
{
    sLoader = loader;
}
} // namespace platform::graphics

// The bytes of a picture resource from the open resource files.
static std::vector<uint8_t> ResourcePicture(int16_t id)
{
    Handle h = GetResource(platform::FourCC("PICT"), id);
    // An empty result fails DecodePNG's signature check, which makes GetPicture return null.
    if (!h || !*h)
        return {};
    Size size = GetHandleSize(h);
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(*h),
                                reinterpret_cast<const uint8_t*>(*h) + size);
}

PicHandle GetPicture(int16_t id)
{
    std::vector<uint8_t> png = sLoader ? sLoader(id) : ResourcePicture(id);
    cairo_surface_t* image = DecodePNG(png.data(), png.size());
    if (!image)
        return nullptr;
    // Rect runs top, left, bottom, right, so an image 40 wide and 30 high gives {0, 0, 30, 40}.
    Rect frame{0, 0, int16_t(cairo_image_surface_get_height(image)),
               int16_t(cairo_image_surface_get_width(image))};
    return MakePicture(image, frame);
}

void DrawPicture(PicHandle pic, const Rect* dst)
{
    if (!pic || !*pic || !(*pic)->data || !(*pic)->data->image || !dst || EmptyRect(dst))
        return;
    cairo_surface_t* image = (*pic)->data->image;
    double sx = double(dst->right - dst->left) / cairo_image_surface_get_width(image);
    double sy = double(dst->bottom - dst->top) / cairo_image_surface_get_height(image);
    cairo_t* cr = BeginDraw(CurrentPort());
    // Translating before scaling keeps the destination's corner in port units; in the other order
    // it would be multiplied by sx and sy.
    cairo_translate(cr, dst->left, dst->top);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

PicHandle OpenPicture(const Rect* frame)
{
    if (!frame || EmptyRect(frame))
        return nullptr;
    int w = frame->right - frame->left, h = frame->bottom - frame->top;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    sRecording = Recording{MakePicture(image, *frame), CurrentPort()};
    return sRecording.pic;
}

void ClosePicture()
{
    if (!sRecording.pic)
        return;
    Picture* pic = *sRecording.pic;
    Port* port = sRecording.port;
    cairo_t* cr = cairo_create(pic->data->image);
    // Shifts the port so the frame's corner lands on the image's origin: with bounds.left 0 and
    // picFrame.left 10 the offset is -10, and port column 10 becomes image column 0.
    cairo_set_source_surface(cr, PortSurface(port), port->bounds.left - pic->picFrame.left,
                             port->bounds.top - pic->picFrame.top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    sRecording = Recording{nullptr, nullptr};
}

void KillPicture(PicHandle pic)
{
    if (!pic)
        return;
    // Forgetting the recording keeps a later ClosePicture from writing into the freed picture.
    if (sRecording.pic == pic)
        sRecording = Recording{nullptr, nullptr};
    // Freed from the inside out, since each block is reached through the next.
    delete (*pic)->data;
    delete *pic;
    delete pic;
}
