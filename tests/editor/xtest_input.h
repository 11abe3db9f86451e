#pragma once
// Real input for the live checks: the pointer and keyboard events go through the X server's XTest
// extension, so the application under test receives them exactly as it would from a person's mouse and
// keyboard (with real timestamps, grabs and focus), unlike events sent to one window with XSendEvent.
// Coordinates are given in the target window's own pixels. Screenshots read the window back for pixel
// checks and can be kept as PNG files for a person to look at.

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace xtest
{

inline void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// False when the display has no XTest extension (the check should then skip).
inline bool Available(Display* d)
{
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
}

// Moves the pointer to (x, y) of window w.
inline void Move(Display* d, Window w, int x, int y)
{
    int rx = x, ry = y;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XFlush(d);
}

inline void Button(Display* d, bool press, unsigned button = 1)
{
    XTestFakeButtonEvent(d, button, press ? True : False, CurrentTime);
    XFlush(d);
}

// Presses the first button at `from` of window w, holds it while a pop-up menu opens, drags in six
// steps to `to` and releases there: how an item is chosen from a menu opened by a press.
inline void PressDragRelease(Display* d, Window w, const int from[2], const int to[2])
{
    Move(d, w, from[0], from[1]);
    Pause(0.2);
    Button(d, true);
    Pause(0.5);
    for (int i = 1; i <= 6; ++i)
    {
        Move(d, w, from[0] + (to[0] - from[0]) * i / 6, from[1] + (to[1] - from[1]) * i / 6);
        Pause(0.08);
    }
    Pause(0.3);
    Button(d, false);
}

// Moves there, presses and releases the first button.
inline void Click(Display* d, Window w, int x, int y, double hold = 0.08)
{
    Move(d, w, x, y);
    Pause(0.08);
    Button(d, true);
    Pause(hold);
    Button(d, false);
    Pause(0.08);
}

// Presses at (fx, fy), moves in steps to (tx, ty) and releases there.
inline void Drag(Display* d, Window w, int fx, int fy, int tx, int ty, int steps = 10, double stepPause = 0.05)
{
    Move(d, w, fx, fy);
    Pause(0.1);
    Button(d, true);
    Pause(0.2);
    for (int i = 1; i <= steps; ++i)
    {
        Move(d, w, fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps);
        Pause(stepPause);
    }
    Pause(0.2);
    Button(d, false);
    Pause(0.1);
}

inline void KeyEvent(Display* d, KeySym sym, bool press)
{
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code)
        XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
    XFlush(d);
}

// Presses and releases a key with the given modifier keys held (for example XK_Control_L, which the
// editor takes as the Command key).
inline void Key(Display* d, KeySym sym, std::vector<KeySym> modifiers = {})
{
    for (KeySym m : modifiers)
        KeyEvent(d, m, true);
    Pause(0.03);
    KeyEvent(d, sym, true);
    Pause(0.05);
    KeyEvent(d, sym, false);
    Pause(0.03);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        KeyEvent(d, *m, false);
    Pause(0.1);
}

// The key that types an ASCII character, and whether Shift goes with it.
inline KeySym AsciiKey(char c, bool* shift)
{
    *shift = (c >= 'A' && c <= 'Z') || c == '_';
    return c == ' '   ? XK_space
           : c == '.' ? XK_period
           : c == '-' ? XK_minus
           : c == '_' ? XK_underscore
           : c == '/' ? XK_slash
                      : KeySym(static_cast<unsigned char>(c));
}

// Types plain ASCII text, one key at a time (shifted characters with Shift held).
inline void Type(Display* d, const std::string& text)
{
    for (char c : text)
    {
        bool shift = false;
        const KeySym sym = AsciiKey(c, &shift);
        if (shift)
            Key(d, sym, {XK_Shift_L});
        else
            Key(d, sym);
    }
}

// Types plain ASCII text as Type does at a quick typist's pace: each key held 10 ms, 20 ms between
// keys, instead of a fifth of a second a key. The X server passes the events on in the order made and
// the program takes every one, however late it reads them, so what it is given is the same; the gap
// between keys keeps a letter typed twice from reading as one held key (a dialog takes a repeated key
// as typed all the same).
inline void TypeBriskly(Display* d, const std::string& text)
{
    for (char c : text)
    {
        bool shift = false;
        const KeySym sym = AsciiKey(c, &shift);
        if (shift)
            KeyEvent(d, XK_Shift_L, true);
        KeyEvent(d, sym, true);
        Pause(0.01);
        KeyEvent(d, sym, false);
        if (shift)
            KeyEvent(d, XK_Shift_L, false);
        Pause(0.02);
    }
}

// Presses and releases one key `times` times at TypeBriskly's pace, as for clearing a field with a
// run of Backspaces: each press is one key typed, none held long enough to repeat.
inline void TapBriskly(Display* d, KeySym sym, int times)
{
    for (int i = 0; i < times; ++i)
    {
        KeyEvent(d, sym, true);
        Pause(0.01);
        KeyEvent(d, sym, false);
        Pause(0.02);
    }
}

// Types one character whether or not the keyboard's map has a key for it, as a person's layout or a
// typing tool gives it: a character without a key is put on a spare key code (one with no symbols) for
// its press and release, and the spare code is cleared again once the program has had time to read it.
inline void TypeCharacter(Display* d, char32_t c)
{
    const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c);
    if (KeyCode code = XKeysymToKeycode(d, sym); code && XkbKeycodeToKeysym(d, code, 0, 0) == sym)
    {
        Key(d, sym);
        return;
    }
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perCode);
    int spare = 0;
    for (int code = high; map && code >= low && !spare; --code)
    {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            spare = code;
    }
    if (map)
        XFree(map);
    if (!spare)
        return;
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d, spare, 2, syms, 1);
    XSync(d, False);
    Pause(0.2);
    XTestFakeKeyEvent(d, unsigned(spare), True, CurrentTime);
    XFlush(d);
    Pause(0.05);
    XTestFakeKeyEvent(d, unsigned(spare), False, CurrentTime);
    XSync(d, False);
    Pause(0.4);
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(d, spare, 2, none, 1);
    XSync(d, False);
    Pause(0.1);
}

// Types UTF-8 text: ASCII as Type does, every other character through TypeCharacter.
inline void TypeUtf8(Display* d, const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
        {
            Type(d, std::string(1, char(b)));
            ++i;
            continue;
        }
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = b & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        TypeCharacter(d, c);
        i += length;
    }
}

// A copy of a window's pixels.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, row by row: the rows [top, top + rgb.size() / width)
    int top = 0;               // the first row held (GrabRows holds a band of the window's rows)

    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < top || x >= width || y >= height || size_t(y - top) * size_t(width) >= rgb.size())
            return 0;
        return rgb[size_t(y - top) * size_t(width) + size_t(x)];
    }

    // How many pixels of the rectangle [x0, x1) x [y0, y1) have exactly this colour.
    int Count(int x0, int y0, int x1, int y1, uint32_t colour) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) == colour ? 1 : 0;
        return n;
    }

    bool SavePng(const std::string& path) const
    {
        if (width <= 0 || height <= 0)
            return false;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = At(x, y);
        cairo_surface_mark_dirty(s);
        const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        return ok;
    }
};

// The rows [y0, y1) of a window's pixels, in an image of the whole window's size whose other rows read
// as 0: a check that waits for a few rows to change (a menu's item, a highlight) polls many times a
// second, and a whole window's pixels cost the server, the socket and the sanitized checker far more.
inline Image GrabRows(Display* d, Window w, int y0, int y1)
{
    Image image;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return image;
    image.width = a.width;
    image.height = a.height;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, a.height);
    image.top = y0;
    if (y1 <= y0 || a.width <= 0)
    {
        image.width = image.height = 0;
        return image;
    }
    // Only the 24 colour planes: the server returns the bits of the others as zero.
    XImage* x = XGetImage(d, w, 0, y0, unsigned(a.width), unsigned(y1 - y0), 0xFFFFFF, ZPixmap);
    if (!x)
    {
        image.width = image.height = 0;
        return image;
    }
    image.rgb.reserve(size_t(a.width) * size_t(y1 - y0));
    // A 24-bit true-colour server (Xvfb's, and every usual one) hands over 32-bit pixels in this
    // machine's byte order with red, green and blue in the bytes 0xRRGGBB: those rows are taken as they
    // are, where a call of XGetPixel for each pixel of the unoptimised, sanitized checker cost more CPU
    // than the program it checks.
    const bool nativeOrder = (x->byte_order == LSBFirst) == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    const bool direct = x->bits_per_pixel == 32 && nativeOrder && x->red_mask == 0xFF0000 &&
                        x->green_mask == 0xFF00 && x->blue_mask == 0xFF;
    for (int y = 0; y < y1 - y0; ++y)
    {
        if (direct)
        {
            const auto* row = reinterpret_cast<const uint32_t*>(x->data + size_t(y) * size_t(x->bytes_per_line));
            image.rgb.insert(image.rgb.end(), row, row + a.width);
        }
        else
            for (int px = 0; px < a.width; ++px)
                image.rgb.push_back(uint32_t(XGetPixel(x, px, y)) & 0xFFFFFF);
    }
    XDestroyImage(x);
    return image;
}

inline Image Grab(Display* d, Window w)
{
    return GrabRows(d, w, 0, 1 << 30);
}

} // namespace xtest
