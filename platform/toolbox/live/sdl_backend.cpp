// The live backend: the screen in an SDL2 window. SDL input becomes queued events in Mac terms: SDL
// scancodes become Mac virtual key codes, text input gives the character codes, wheel events, files
// dropped on the window an open-documents event, and the window's close button a quit request.

#include "platform/graphics/port.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/native_child.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace platform::toolbox
{

namespace
{

// Set once the X server has gone (killed, or its connection broken). The program then ends as Xlib
// ends it, through exit(), so that the editor's own clean-up still runs; only the window system's
// teardown is skipped, since every request on the dead connection would wait for an answer forever.
std::atomic<bool> sXConnectionLost{false};

int XConnectionLost(Display* display)
{
    sXConnectionLost = true;
    std::fprintf(stderr, "Zeph: the connection to the X server %s was lost; quitting.\n",
                 display ? DisplayString(display) : "");
    std::exit(1);
}

// Mac virtual key codes by SDL scancode (ANSI layout); 0xFF for keys the Mac has no code for.
struct KeyEntry
{
    SDL_Scancode scancode;
    uint8_t macCode;
    uint8_t charCode; // for keys without text: the Mac character code they carry, or 0
};

const KeyEntry kKeys[] = {
    {SDL_SCANCODE_A, 0x00, 0},
    {SDL_SCANCODE_S, 0x01, 0},
    {SDL_SCANCODE_D, 0x02, 0},
    {SDL_SCANCODE_F, 0x03, 0},
    {SDL_SCANCODE_H, 0x04, 0},
    {SDL_SCANCODE_G, 0x05, 0},
    {SDL_SCANCODE_Z, 0x06, 0},
    {SDL_SCANCODE_X, 0x07, 0},
    {SDL_SCANCODE_C, 0x08, 0},
    {SDL_SCANCODE_V, 0x09, 0},
    {SDL_SCANCODE_B, 0x0B, 0},
    {SDL_SCANCODE_Q, 0x0C, 0},
    {SDL_SCANCODE_W, 0x0D, 0},
    {SDL_SCANCODE_E, 0x0E, 0},
    {SDL_SCANCODE_R, 0x0F, 0},
    {SDL_SCANCODE_Y, 0x10, 0},
    {SDL_SCANCODE_T, 0x11, 0},
    {SDL_SCANCODE_1, 0x12, 0},
    {SDL_SCANCODE_2, 0x13, 0},
    {SDL_SCANCODE_3, 0x14, 0},
    {SDL_SCANCODE_4, 0x15, 0},
    {SDL_SCANCODE_6, 0x16, 0},
    {SDL_SCANCODE_5, 0x17, 0},
    {SDL_SCANCODE_EQUALS, 0x18, 0},
    {SDL_SCANCODE_9, 0x19, 0},
    {SDL_SCANCODE_7, 0x1A, 0},
    {SDL_SCANCODE_MINUS, 0x1B, 0},
    {SDL_SCANCODE_8, 0x1C, 0},
    {SDL_SCANCODE_0, 0x1D, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1E, 0},
    {SDL_SCANCODE_O, 0x1F, 0},
    {SDL_SCANCODE_U, 0x20, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x21, 0},
    {SDL_SCANCODE_I, 0x22, 0},
    {SDL_SCANCODE_P, 0x23, 0},
    {SDL_SCANCODE_RETURN, 0x24, 0x0D},
    {SDL_SCANCODE_L, 0x25, 0},
    {SDL_SCANCODE_J, 0x26, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x27, 0},
    {SDL_SCANCODE_K, 0x28, 0},
    {SDL_SCANCODE_SEMICOLON, 0x29, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2A, 0},
    {SDL_SCANCODE_COMMA, 0x2B, 0},
    {SDL_SCANCODE_SLASH, 0x2C, 0},
    {SDL_SCANCODE_N, 0x2D, 0},
    {SDL_SCANCODE_M, 0x2E, 0},
    {SDL_SCANCODE_PERIOD, 0x2F, 0},
    {SDL_SCANCODE_TAB, 0x30, 0x09},
    {SDL_SCANCODE_SPACE, 0x31, 0},
    {SDL_SCANCODE_GRAVE, 0x32, 0},
    {SDL_SCANCODE_BACKSPACE, 0x33, 0x08},
    {SDL_SCANCODE_ESCAPE, 0x35, 0x1B},
    {SDL_SCANCODE_LGUI, 0x37, 0},
    {SDL_SCANCODE_RGUI, 0x37, 0},
    {SDL_SCANCODE_LSHIFT, 0x38, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x39, 0},
    {SDL_SCANCODE_LALT, 0x3A, 0},
    {SDL_SCANCODE_LCTRL, 0x3B, 0},
    {SDL_SCANCODE_RSHIFT, 0x3C, 0},
    {SDL_SCANCODE_RALT, 0x3D, 0},
    {SDL_SCANCODE_RCTRL, 0x3E, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x41, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x43, 0},
    {SDL_SCANCODE_KP_PLUS, 0x45, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x47, 0x1B},
    {SDL_SCANCODE_KP_DIVIDE, 0x4B, 0},
    {SDL_SCANCODE_KP_ENTER, 0x4C, 0x03},
    {SDL_SCANCODE_KP_MINUS, 0x4E, 0},
    {SDL_SCANCODE_KP_EQUALS, 0x51, 0},
    {SDL_SCANCODE_KP_0, 0x52, 0},
    {SDL_SCANCODE_KP_1, 0x53, 0},
    {SDL_SCANCODE_KP_2, 0x54, 0},
    {SDL_SCANCODE_KP_3, 0x55, 0},
    {SDL_SCANCODE_KP_4, 0x56, 0},
    {SDL_SCANCODE_KP_5, 0x57, 0},
    {SDL_SCANCODE_KP_6, 0x58, 0},
    {SDL_SCANCODE_KP_7, 0x59, 0},
    {SDL_SCANCODE_KP_8, 0x5B, 0},
    {SDL_SCANCODE_KP_9, 0x5C, 0},
    {SDL_SCANCODE_F5, 0x60, 0x10},
    {SDL_SCANCODE_F6, 0x61, 0x10},
    {SDL_SCANCODE_F7, 0x62, 0x10},
    {SDL_SCANCODE_F3, 0x63, 0x10},
    {SDL_SCANCODE_F8, 0x64, 0x10},
    {SDL_SCANCODE_F9, 0x65, 0x10},
    {SDL_SCANCODE_F11, 0x67, 0x10},
    {SDL_SCANCODE_F13, 0x69, 0x10},
    {SDL_SCANCODE_F14, 0x6B, 0x10},
    {SDL_SCANCODE_F10, 0x6D, 0x10},
    {SDL_SCANCODE_F12, 0x6F, 0x10},
    {SDL_SCANCODE_F15, 0x71, 0x10},
    {SDL_SCANCODE_INSERT, 0x72, 0x05},
    {SDL_SCANCODE_HOME, 0x73, 0x01},
    {SDL_SCANCODE_PAGEUP, 0x74, 0x0B},
    {SDL_SCANCODE_DELETE, 0x75, 0x7F},
    {SDL_SCANCODE_F4, 0x76, 0x10},
    {SDL_SCANCODE_END, 0x77, 0x04},
    {SDL_SCANCODE_F2, 0x78, 0x10},
    {SDL_SCANCODE_PAGEDOWN, 0x79, 0x0C},
    {SDL_SCANCODE_F1, 0x7A, 0x10},
    {SDL_SCANCODE_LEFT, 0x7B, 0x1C},
    {SDL_SCANCODE_RIGHT, 0x7C, 0x1D},
    {SDL_SCANCODE_DOWN, 0x7D, 0x1F},
    {SDL_SCANCODE_UP, 0x7E, 0x1E},
};

const KeyEntry* KeyFor(SDL_Scancode scancode)
{
    for (const KeyEntry& k : kKeys)
        if (k.scancode == scancode)
            return &k;
    return nullptr;
}

// Linux keyboards give shortcuts with Control, so Control acts as the Command key; the Super (logo) key
// stands in for the Mac's Control key and Alt for Option.
EventModifiers Modifiers(Uint16 mod)
{
    EventModifiers m = 0;
    if (mod & KMOD_CTRL)
        m |= cmdKey;
    if (mod & KMOD_SHIFT)
        m |= shiftKey;
    if (mod & KMOD_ALT)
        m |= optionKey;
    if (mod & KMOD_GUI)
        m |= controlKey;
    if (mod & KMOD_CAPS)
        m |= alphaLock;
    return m;
}

class LiveBackend : public Backend
{
public:
    bool Open()
    {
        // The window only ever shows a finished picture of the screen, so it needs no GPU: the
        // picture goes into the window's own surface (X shared memory), never through a GL context,
        // which on a machine without a graphics card would start Mesa's software renderer and its
        // threads. Both hints keep SDL off GL for the window surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        mWindow = SDL_CreateWindow("Zeph", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth(),
                                   ScreenHeight(), SDL_WINDOW_RESIZABLE);
        if (!mWindow || !SDL_GetWindowSurface(mWindow))
            return false;
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_StartTextInput();
        if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        {
            XSetIOErrorHandler(&XConnectionLost);
            // The X events themselves, for the clicks' and the window manager's focus requests' times
            // (see HandleX).
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        return true;
    }

    ~LiveBackend() override
    {
        if (sXConnectionLost)
            return;
        if (mCursor)
            SDL_FreeCursor(mCursor);
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        SDL_Quit();
    }

    const char* Name() const override { return "live"; }
    void SetTitle(const std::string& title) override
    {
        if (!mWindow)
            return;
        SDL_SetWindowTitle(mWindow, title.c_str());
        // SDL leaves WM_NAME as the title's UTF-8 bytes typed STRING, which is Latin-1, so window lists
        // that read it show "stÃ©rÃ©o"; and a title its locale conversion cannot hold (CJK, an emoji)
        // it does not set at all. Both names are set here, whatever the locale: _NET_WM_NAME in UTF-8,
        // and WM_NAME as a proper text property, STRING (Latin-1) when every character has a place
        // there, else UTF8_STRING.
        Display* display = nullptr;
        ::Window window = 0;
        if (!X11Window(&display, &window))
            return;
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
            XChangeProperty(display, window, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        std::string latin1;
        bool fits = true;
        for (size_t i = 0; i < title.size() && fits;)
        {
            const uint8_t b = uint8_t(title[i]);
            if (b < 0x80)
                latin1 += char(b), ++i;
            else if ((b == 0xC2 || b == 0xC3) && i + 1 < title.size() && (uint8_t(title[i + 1]) & 0xC0) == 0x80)
                latin1 += char(((b & 0x03) << 6) | (uint8_t(title[i + 1]) & 0x3F)), i += 2;
            else
                fits = false;
        }
        const std::string& text = fits ? latin1 : title;
        for (Atom name : {Atom(XA_WM_NAME), Atom(XA_WM_ICON_NAME)})
            XChangeProperty(display, window, name, fits ? Atom(XA_STRING) : utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        XFlush(display);
    }
    bool ShowsScreen() const override { return true; }

    void Present(cairo_surface_t* screen) override
    {
        // The window's surface is made again after a resize; SDL hands back the current one.
        SDL_Surface* window = SDL_GetWindowSurface(mWindow);
        if (!window)
            return;
        cairo_surface_flush(screen);
        // cairo's ARGB32 is a native-endian 32-bit word, as SDL's ARGB8888 is.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            cairo_image_surface_get_data(screen), cairo_image_surface_get_width(screen),
            cairo_image_surface_get_height(screen), 32, cairo_image_surface_get_stride(screen),
            SDL_PIXELFORMAT_ARGB8888);
        if (!picture)
            return;
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        if (picture->w == window->w && picture->h == window->h)
            SDL_BlitSurface(picture, nullptr, window, nullptr);
        else
            SDL_BlitScaled(picture, nullptr, window, nullptr);
        SDL_FreeSurface(picture);
        // The children are placed and shaped first, so that what their change uncovers is painted by
        // this update.
        PlaceChildren();
        SDL_UpdateWindowSurface(mWindow);
    }

    // The X11 connection and window of the screen's window; false when SDL drives no X11 window.
    bool X11Window(Display** display, ::Window* window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(mWindow, &info) || info.subsystem != SDL_SYSWM_X11)
            return false;
        *display = info.info.x11.display;
        *window = info.info.x11.window;
        return true;
    }

    struct Child
    {
        WindowRef owner;
        ::Window id;
        int16_t width, height;
        bool mapped = false;
        int x = -1, y = -1;
    };
    std::vector<Child> mChildren; // back to front

    Child* ChildOf(WindowRef owner)
    {
        for (Child& c : mChildren)
            if (c.owner == owner)
                return &c;
        return nullptr;
    }

    uintptr_t CreateChild(WindowRef owner, int16_t width, int16_t height)
    {
        Display* display = nullptr;
        ::Window parent = 0;
        if (!owner || !IsAlive(owner) || width <= 0 || height <= 0 || !X11Window(&display, &parent))
            return 0;
        if (Child* c = ChildOf(owner))
        {
            c->width = width;
            c->height = height;
            XResizeWindow(display, c->id, unsigned(width), unsigned(height));
            PlaceChildren();
            return c->id;
        }
        const ::Window id = XCreateSimpleWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0,
                                                0, BlackPixel(display, DefaultScreen(display)));
        if (!id)
            return 0;
        if (mChildren.empty() && !mShortcutsGrabbed)
            GrabShortcuts(display, parent);
        mChildren.push_back(Child{owner, id, width, height});
        PlaceChildren();
        return id;
    }

    // Keys typed with Control are the menus' shortcuts wherever the pointer rests: without this a
    // plug-in editor's window under the pointer, inside the screen's window, takes them (X gives the
    // keys to the window under the pointer within the focus). A passive grab on the screen's window
    // for every key with Control (and Shift or Alt, with Caps Lock or Num Lock on or off) reports them
    // to it instead.
    void GrabShortcuts(Display* display, ::Window window)
    {
        for (unsigned with : {0u, unsigned(ShiftMask), unsigned(Mod1Mask), unsigned(ShiftMask | Mod1Mask)})
            for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
                XGrabKey(display, AnyKey, ControlMask | with | locks, window, False, GrabModeAsync,
                         GrabModeAsync);
        XFlush(display);
        // From now on the X key events' own modifiers count too (see KeyModifiers).
        mShortcutsGrabbed = true;
    }
    bool mShortcutsGrabbed = false;

    // The modifiers of a key event. Once a plug-in editor's window has been clicked, the keys typed
    // over it, the modifier keys among them, go to that window and not to the screen's; the grab above
    // still brings Control's keys here, but SDL, which keeps the modifiers from the modifier keys it
    // has seen go down (and none at all once it thinks its window lost the keyboard), then reports
    // Control-O as a plain O, which went to the plug-in's window. The X key event's own state says
    // which modifiers were down, and is taken with SDL's.
    Uint16 KeyModifiers(const SDL_Event& e)
    {
        Uint16 mod = e.key.keysym.mod;
        if (mXKeyStateValid)
        {
            if (mXKeyState & ControlMask)
                mod |= KMOD_LCTRL;
            if (mXKeyState & ShiftMask)
                mod |= KMOD_LSHIFT;
            if (mXKeyState & Mod1Mask)
                mod |= KMOD_LALT;
        }
        mXKeyStateValid = false;
        return mod;
    }
    unsigned int mXKeyState = 0; // of the last X key event, which SDL reports next as a key event
    bool mXKeyStateValid = false;

    // The modifiers of an X event's state, as SDL names them.
    static Uint16 XStateModifiers(unsigned int state)
    {
        Uint16 mod = 0;
        if (state & ControlMask)
            mod |= KMOD_LCTRL;
        if (state & ShiftMask)
            mod |= KMOD_LSHIFT;
        if (state & Mod1Mask)
            mod |= KMOD_LALT;
        if (state & Mod4Mask)
            mod |= KMOD_LGUI;
        if (state & LockMask)
            mod |= KMOD_CAPS;
        return mod;
    }
    // Of the last X button event on the window, which SDL reports next as a button event: the
    // modifiers and the place in the window as the button went down or up.
    unsigned int mXButtonState = 0;
    int mXButtonX = 0, mXButtonY = 0;
    bool mXButtonValid = false;

    void DisposeChild(WindowRef owner)
    {
        Display* display = nullptr;
        ::Window parent = 0;
        for (auto it = mChildren.begin(); it != mChildren.end(); ++it)
            if (it->owner == owner)
            {
                if (X11Window(&display, &parent))
                {
                    XDestroyWindow(display, it->id);
                    XFlush(display);
                }
                mChildren.erase(it);
                return;
            }
    }

    // Puts every child over its window's content, in the windows' order. The parts of a child that
    // windows in front of its own (other windows, open menus) cover are cut away from its shape, since
    // an X11 child is drawn over everything the screen's window shows; a child whose window is hidden
    // or gone, or that is covered whole, is unmapped.
    void PlaceChildren()
    {
        Display* display = nullptr;
        ::Window parent = 0;
        if (mChildren.empty() || !X11Window(&display, &parent))
            return;
        SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
        const double sx = surface && ScreenWidth() > 0 ? double(surface->w) / ScreenWidth() : 1.0;
        const double sy = surface && ScreenHeight() > 0 ? double(surface->h) / ScreenHeight() : 1.0;
        const std::vector<Window*> shown = VisibleWindowsFrontToBack();
        for (auto it = mChildren.begin(); it != mChildren.end();)
        {
            if (!IsAlive(it->owner))
            {
                XDestroyWindow(display, it->id);
                it = mChildren.erase(it);
                continue;
            }
            ++it;
        }
        // Back to front, so that raising each in turn leaves the front one on top.
        for (auto w = shown.rbegin(); w != shown.rend(); ++w)
            if (Child* c = ChildOf(*w))
                XRaiseWindow(display, c->id);
        int shapeEvent = 0, shapeError = 0;
        const bool canShape = XShapeQueryExtension(display, &shapeEvent, &shapeError);
        // Only the child of the active window takes the pointer and the keys (a floating window's also
        // while no modal window or sheet is up). Every other child passes them through to the screen's
        // window: a click there brings its window forward as on any window, and the keys typed into a
        // dialog reach it wherever the pointer rests (X gives a key to the window under the pointer
        // when that lies inside the focus window, as a child of the screen's window does).
        WindowRef active = FrontNonFloatingWindow();
        const bool modal = active && (LayerOf(active) >= 3 || active->windowClass == kSheetWindowClass);
        for (Child& c : mChildren)
        {
            const Rect& r = c.owner->content;
            // The child's visible part, in its own pixels.
            Region visible = XCreateRegion();
            XRectangle all{0, 0, uint16_t(c.width * sx), uint16_t(c.height * sy)};
            XUnionRectWithRegion(&all, visible, visible);
            bool covered = false;
            for (const Window* w : shown)
            {
                if (w == c.owner)
                    break;
                const Rect f = StructureOf(w);
                const int left = std::max<int>(f.left, r.left), top = std::max<int>(f.top, r.top);
                const int right = std::min<int>(f.right, r.left + c.width);
                const int bottom = std::min<int>(f.bottom, r.top + c.height);
                if (left >= right || top >= bottom)
                    continue;
                covered = true;
                Region front = XCreateRegion();
                XRectangle part{int16_t((left - r.left) * sx), int16_t((top - r.top) * sy),
                                uint16_t((right - left) * sx + 1), uint16_t((bottom - top) * sy + 1)};
                XUnionRectWithRegion(&part, front, front);
                XSubtractRegion(visible, front, visible);
                XDestroyRegion(front);
            }
            const bool empty = XEmptyRegion(visible);
            if (canShape)
            {
                XShapeCombineRegion(display, c.id, ShapeBounding, 0, 0, visible, ShapeSet);
                const int layer = LayerOf(c.owner);
                const bool takesInput = c.owner == active || ((layer == 1 || layer == 2) && !modal);
                Region none = XCreateRegion();
                XShapeCombineRegion(display, c.id, ShapeInput, 0, 0, takesInput ? visible : none, ShapeSet);
                XDestroyRegion(none);
            }
            XDestroyRegion(visible);
            const bool show = c.owner->visible && !c.owner->collapsed && !empty && (canShape || !covered);
            const int x = int(r.left * sx), y = int(r.top * sy);
            if (x != c.x || y != c.y)
            {
                XMoveWindow(display, c.id, x, y);
                c.x = x;
                c.y = y;
            }
            if (show != c.mapped)
            {
                if (show)
                    XMapWindow(display, c.id);
                else
                    XUnmapWindow(display, c.id);
                c.mapped = show;
            }
        }
        XFlush(display);
    }

    void Pump() override
    {
        // A pass of SDL's pump reads the X connection many times over. When nothing has arrived (the
        // connection has nothing to read, Xlib holds no event and SDL's queue is empty) a pass finds
        // nothing, and the idle loop's wakes skip it; a full pass still runs every tenth of a second
        // for what SDL does on its own time (a focus change it settles late, input methods).
        const double now = Now();
        if (!InputArrived() && now - mFullPumpAt >= 0 && now - mFullPumpAt < kFullPumpInterval)
        {
            FlushPendingKey();
            return;
        }
        mFullPumpAt = now;
        ++mPumpPasses;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Handle(e);
        FlushPendingKey();
    }

    uint64_t PumpPasses() const { return mPumpPasses; }

    void WaitForInput(double seconds) override
    {
        const int milliseconds = WaitMilliseconds(seconds);
        if (milliseconds <= 0)
            return;
        Display* display = XDisplay();
        if (!display)
        {
            SDL_WaitEventTimeout(nullptr, milliseconds);
            return;
        }
        // A wait on the X connection itself: what was asked goes out first (XPending flushes), and
        // input already read or queued ends the wait at once. A signal (a termination request)
        // interrupts the poll.
        if (InputArrived())
            return;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, milliseconds);
    }

    void SetCursorImage(const uint32_t* pixels, Point hotSpot) override
    {
        if (!pixels)
        {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_ShowCursor(SDL_ENABLE);
        std::memcpy(mCursorPixels, pixels, sizeof mCursorPixels);
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(mCursorPixels, 16, 16, 32, 64, SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return;
        SDL_Cursor* c = SDL_CreateColorCursor(s, hotSpot.h, hotSpot.v);
        SDL_FreeSurface(s);
        if (!c)
            return;
        SDL_SetCursor(c);
        if (mCursor)
            SDL_FreeCursor(mCursor);
        mCursor = c;
    }

    // There is no sound layer to play the alert tone through yet; the beep is silent.
    void Beep() override {}

    bool SaveWindowPixels(const char* path)
    {
        SDL_Surface* window = SDL_GetWindowSurface(mWindow);
        if (!window)
            return false;
        cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window->w, window->h);
        cairo_surface_flush(shot);
        const int status =
            SDL_ConvertPixels(window->w, window->h, window->format->format, window->pixels, window->pitch,
                              SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(shot),
                              cairo_image_surface_get_stride(shot));
        // The window's pixels carry no alpha of their own: the picture is opaque.
        if (status == 0 && !SDL_ISPIXELFORMAT_ALPHA(window->format->format))
        {
            unsigned char* data = cairo_image_surface_get_data(shot);
            const int stride = cairo_image_surface_get_stride(shot);
            for (int y = 0; y < window->h; ++y)
            {
                auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
                for (int x = 0; x < window->w; ++x)
                    row[x] |= 0xFF000000u;
            }
        }
        cairo_surface_mark_dirty(shot);
        bool ok = status == 0 && graphics::WritePNG(shot, path);
        cairo_surface_destroy(shot);
        return ok;
    }

private:
    Point Where(int x, int y) const
    {
        // The window shows the screen scaled to its size; pointer positions map back to the screen.
        int w = 1, h = 1;
        SDL_GetWindowSize(mWindow, &w, &h);
        return Point{int16_t(y * ScreenHeight() / std::max(h, 1)),
                     int16_t(x * ScreenWidth() / std::max(w, 1))};
    }

    // The screen point of a button or wheel event that SDL placed at (x, y) in its window, the place
    // where it last saw the pointer. A native child (a plug-in's editor) takes the pointer's motion
    // while the pointer is over it, and the pointer can leave it for the rest of the window without a
    // motion SDL reports (a jump), so a press there would be placed where the pointer entered the
    // child: while there are children the place is read from the X server instead.
    Point PointerAt(int x, int y) const
    {
        if (!mChildren.empty())
        {
            int globalX = 0, globalY = 0, windowX = 0, windowY = 0;
            SDL_GetGlobalMouseState(&globalX, &globalY);
            SDL_GetWindowPosition(mWindow, &windowX, &windowY);
            x = globalX - windowX;
            y = globalY - windowY;
        }
        return Where(x, y);
    }

    void PostRecord(EventKind what, uintptr_t message, Point where, EventModifiers modifiers,
                    std::string text = {})
    {
        QueuedEvent q;
        q.record = EventRecord{what, message, Ticks(), where, modifiers};
        q.text = std::move(text);
        PostQueued(std::move(q));
    }

    void PostAppleEvent(uint32_t eventID, std::vector<std::string> files)
    {
        QueuedEvent q;
        q.record = EventRecord{kHighLevelEvent, platform::FourCC("aevt"), Ticks(),
                               Point{int16_t(eventID >> 16), int16_t(eventID & 0xFFFF)}, 0};
        q.files = std::move(files);
        PostQueued(std::move(q));
    }

    void FlushPendingKey()
    {
        if (!mPendingKey)
            return;
        PostRecord(mPendingKind, mPendingMessage, Input().mouse, mPendingModifiers, std::move(mPendingText));
        mPendingText.clear();
        mPendingKey = false;
    }

    void Handle(const SDL_Event& e)
    {
        switch (e.type)
        {
        case SDL_QUIT:
            PostAppleEvent(platform::FourCC("quit"), {});
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                PostRecord(osEvt, uintptr_t(suspendResumeMessage) << 24, Input().mouse, 0);
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                PostRecord(osEvt, (uintptr_t(suspendResumeMessage) << 24) | resumeFlag, Input().mouse, 0);
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SetScreenSize(e.window.data1, e.window.data2);
            break;
        case SDL_MOUSEMOTION:
        {
            QueuedEvent q;
            q.kind = Queued::Move;
            q.record = EventRecord{osEvt, uintptr_t(mouseMovedMessage) << 24, Ticks(),
                                   Where(e.motion.x, e.motion.y), Modifiers(SDL_GetModState())};
            PostQueued(std::move(q));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            FlushPendingKey();
            // The modifiers and the place the press or release had as it happened, from the X event
            // itself: SDL's modifier state and the pointer read now are as of this pass over the
            // events, and on a busy program that comes after the keys were let go and the pointer
            // moved on (an Option-click taken as a plain click).
            const bool fromX = mXButtonValid;
            mXButtonValid = false;
            EventModifiers m = Modifiers(fromX ? XStateModifiers(mXButtonState) : SDL_GetModState());
            // The right button is the Mac's control-click, and its secondary button for the Carbon
            // handlers; the middle button is the third.
            if (e.button.button == SDL_BUTTON_RIGHT)
                m |= controlKey;
            QueuedEvent q;
            q.record = EventRecord{EventKind(e.type == SDL_MOUSEBUTTONDOWN ? mouseDown : mouseUp), 0, Ticks(),
                                   fromX ? Where(mXButtonX, mXButtonY) : PointerAt(e.button.x, e.button.y), m};
            q.button = e.button.button == SDL_BUTTON_RIGHT    ? EventMouseButton(2)
                       : e.button.button == SDL_BUTTON_MIDDLE ? EventMouseButton(3)
                                                              : EventMouseButton(1);
            PostQueued(std::move(q));
            break;
        }
        case SDL_MOUSEWHEEL:
        {
            // At the pointer as SDL saw it when the wheel turned: a motion just before the turn is
            // still in the queue, so the position applied so far can lie in another window.
            QueuedEvent q;
            q.kind = Queued::Wheel;
            q.record = EventRecord{nullEvent, 0, Ticks(), PointerAt(e.wheel.mouseX, e.wheel.mouseY),
                                   Modifiers(SDL_GetModState())};
            q.axis = e.wheel.y != 0 ? kEventMouseWheelAxisY : kEventMouseWheelAxisX;
            q.wheelDelta = e.wheel.y != 0 ? e.wheel.y : e.wheel.x;
            PostQueued(std::move(q));
            break;
        }
        case SDL_SYSWMEVENT:
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11)
                HandleX(e.syswm.msg->msg.x11.event);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            FlushPendingKey();
            const KeyEntry* key = KeyFor(e.key.keysym.scancode);
            if (!key)
                break;
            EventModifiers m = Modifiers(KeyModifiers(e));
            uint8_t ch = key->charCode;
            SDL_Keycode sym = e.key.keysym.sym;
            if (!ch && sym >= 0x20 && sym < 0x7F)
                ch = uint8_t(sym); // the unshifted character; text input may replace it below
            EventKind kind = e.type == SDL_KEYUP ? keyUp : (e.key.repeat ? autoKey : keyDown);
            uintptr_t message = (uintptr_t(key->macCode) << 8) | ch;
            // Every key but the modifiers may type (a layout's "é" key, the keypad's digits); a key
            // that typed nothing goes as it is once the pass over SDL's events ends.
            const bool modifier = key->macCode >= 0x37 && key->macCode <= 0x3E;
            if (kind != keyUp && !key->charCode && !modifier)
            {
                // A key that types: its character comes with the text input event that follows.
                mPendingKey = true;
                mPendingKind = kind;
                mPendingMessage = message;
                mPendingModifiers = m;
                break;
            }
            PostRecord(kind, message, Input().mouse, m);
            break;
        }
        case SDL_TEXTINPUT:
        {
            // The text a key typed, through the keyboard's layout or an input method: its first
            // character goes with the key that waits for it; the rest (an input method's text, or a
            // character whose key SDL does not know, as a program that types through a spare key
            // code gives) comes as keys of its own.
            std::vector<std::string> characters = Characters(e.text.text);
            size_t first = 0;
            if (mPendingKey && !characters.empty())
            {
                mPendingMessage = (mPendingMessage & keyCodeMask) | MacCharCode(characters[0]);
                mPendingText = characters[0];
                first = 1;
            }
            FlushPendingKey();
            std::string rest;
            for (size_t i = first; i < characters.size(); ++i)
                rest += characters[i];
            PostTypedText(rest, Modifiers(SDL_GetModState()));
            break;
        }
        case SDL_DROPFILE:
            if (e.drop.file)
            {
                mDropped.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        case SDL_DROPCOMPLETE:
            if (!mDropped.empty())
                PostAppleEvent(platform::FourCC("odoc"), std::move(mDropped));
            mDropped.clear();
            break;
        default:
            break;
        }
    }

    // What the X events themselves tell beyond SDL's translation of them. SDL reports each one here
    // just before the events it makes of it.
    void HandleX(const XEvent& x)
    {
        Display* display = nullptr;
        ::Window window = 0;
        if (!X11Window(&display, &window) || x.xany.window != window)
            return;
        switch (x.type)
        {
        case KeyPress:
        case KeyRelease:
            if (mShortcutsGrabbed)
            {
                mXKeyState = x.xkey.state;
                mXKeyStateValid = true;
            }
            break;
        case ButtonRelease:
            NoteButton(x.xbutton);
            break;
        case ButtonPress:
            NoteButton(x.xbutton);
            // A click gives the window the keyboard when the program does not have it, as X programs do
            // where no window manager hands the focus out: without this, once another program's
            // focused window has gone and the focus went with it, keys reach no window at all and
            // clicks do not bring them back. Only the buttons that click do this: the wheel's (4 to 7)
            // scroll.
            if (x.xbutton.button <= Button3 && !HasFocus(display, window))
                TakeFocus(display, window, x.xbutton.time);
            break;
        case ClientMessage:
            // A window manager offering the focus (the window lists WM_TAKE_FOCUS among its
            // protocols): it is taken, at the time the offer names.
            if (x.xclient.format == 32 &&
                x.xclient.message_type == XInternAtom(display, "WM_PROTOCOLS", False) &&
                Atom(x.xclient.data.l[0]) == XInternAtom(display, "WM_TAKE_FOCUS", False))
                TakeFocus(display, window, Time(x.xclient.data.l[1]));
            break;
        default:
            break;
        }
    }

    // A button's event, for the button event SDL makes of it next; the wheel's (4 to 7) make none.
    void NoteButton(const XButtonEvent& b)
    {
        if (b.button >= 4 && b.button <= 7)
            return;
        mXButtonState = b.state;
        mXButtonX = b.x;
        mXButtonY = b.y;
        mXButtonValid = true;
    }

    // Whether the keyboard's focus is the window or a window inside it (a plug-in editor's).
    static bool HasFocus(Display* display, ::Window window)
    {
        IgnoredXErrors ignored(display);
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // Up from the focus to the root; a window that goes meanwhile ends the walk.
        for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth)
        {
            if (focus == window)
                return true;
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, focus, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            if (focus == root)
                return false;
            focus = parent;
        }
        return false;
    }

    // Gives the window the keyboard as of `time`, the time of the event that asked for it: the server
    // ignores the request when the focus moved after that (a click older than another program's taking
    // of the focus does not take it back). When the window goes, the focus falls back to its parent,
    // the root window, and keys then go to whichever window the pointer is in, not to none at all.
    static void TakeFocus(Display* display, ::Window window, Time time)
    {
        IgnoredXErrors ignored(display); // the window may be unmapped meanwhile, which is no fault here
        XSetInputFocus(display, window, RevertToParent, time);
    }

    // Discards the X errors of one connection for the length of a few requests, whose answers it waits
    // for as it ends; errors of other connections go to the handler that was there before.
    class IgnoredXErrors
    {
    public:
        explicit IgnoredXErrors(Display* display) : mDisplay(display)
        {
            sIgnoring = display;
            mPrevious = XSetErrorHandler(&Ignore);
            sForward = mPrevious;
        }
        ~IgnoredXErrors()
        {
            XSync(mDisplay, False);
            XSetErrorHandler(mPrevious);
            sIgnoring = nullptr;
            sForward = nullptr;
        }
        IgnoredXErrors(const IgnoredXErrors&) = delete;
        IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

    private:
        static int Ignore(Display* display, XErrorEvent* error)
        {
            if (display == sIgnoring || !sForward)
                return 0;
            return sForward(display, error);
        }
        static inline Display* sIgnoring = nullptr;
        static inline XErrorHandler sForward = nullptr;
        Display* mDisplay;
        XErrorHandler mPrevious;
    };

    // Whether input waits to be taken: events on the X connection (read now when none are queued
    // yet; the output is flushed too) or in SDL's own queue.
    bool InputArrived()
    {
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return true;
        Display* display = XDisplay();
        return !display || XPending(display) > 0;
    }

    // The X connection of the screen's window; null on another video driver.
    Display* XDisplay()
    {
        if (!mXDisplayKnown)
        {
            ::Window window = 0;
            if (!X11Window(&mXDisplay, &window))
                mXDisplay = nullptr;
            mXDisplayKnown = true;
        }
        return mXDisplay;
    }

    static constexpr double kFullPumpInterval = 0.1;
    SDL_Window* mWindow = nullptr;
    SDL_Cursor* mCursor = nullptr;
    Display* mXDisplay = nullptr;
    bool mXDisplayKnown = false;
    double mFullPumpAt = -1;
    uint64_t mPumpPasses = 0;
    uint32_t mCursorPixels[256];
    std::vector<std::string> mDropped;
    bool mPendingKey = false;
    EventKind mPendingKind = keyDown;
    uintptr_t mPendingMessage = 0;
    EventModifiers mPendingModifiers = 0;
    std::string mPendingText; // the character the waiting key typed (UTF-8), once text input gave it
};

LiveBackend* sLive = nullptr;

} // namespace

std::unique_ptr<Backend> MakeLiveBackend()
{
    auto live = std::make_unique<LiveBackend>();
    if (!live->Open())
        return nullptr;
    sLive = live.get();
    return live;
}

bool SaveLiveWindowPNG(const char* path)
{
    return sLive && sLive->SaveWindowPixels(path);
}

uint64_t LivePumpPassCount()
{
    return sLive ? sLive->PumpPasses() : 0;
}

uintptr_t CreateNativeChildWindow(WindowRef window, int16_t width, int16_t height)
{
    return sLive ? sLive->CreateChild(window, width, height) : 0;
}

void DisposeNativeChildWindow(WindowRef window)
{
    if (sLive)
        sLive->DisposeChild(window);
}

uintptr_t NativeChildOf(WindowRef window)
{
    auto* c = sLive ? sLive->ChildOf(window) : nullptr;
    return c ? c->id : 0;
}

bool NativeChildMapped(WindowRef window)
{
    auto* c = sLive ? sLive->ChildOf(window) : nullptr;
    return c && c->mapped;
}

} // namespace platform::toolbox
