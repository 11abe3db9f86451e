// Cursors: each is turned into 16x16 ARGB pixels for the backend; which cursor is up is remembered for
// the tests.

#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/cursor_state.h"

#include <cstring>
#include <map>

namespace platform::toolbox
{

namespace
{

// Turns cursors from built-in letter pictures, 'CURS' resources or an installed loader into 256
// ARGB pixels for the backend. GetCursor builds a one-bit Cursor and caches it by ID; SetCursor
// expands it to pixels and finds its ID again by address. Theme cursors skip that form and go from
// picture to pixels, while colour cursors keep the loader's pixels. These paths meet in Show,
// which records the ID and theme flag in sCursor and passes the image on only while the cursor is
// visible.
CursorInfo sCursor;
CursorLoader sLoader = nullptr;
// Loaded cursors by resource ID, and the ID of each; kept for the life of the program (never destroyed,
// so they outlive every caller that still holds a handle).
std::map<int16_t, CursHandle>& sCursors = *new std::map<int16_t, CursHandle>;
// Keyed by address, so a Cursor the caller filled itself has no entry and SetCursor records it as
// ID 0.
std::map<const Cursor*, int16_t>& sCursorIDs = *new std::map<const Cursor*, int16_t>;

// The built-in shapes as one-bit images: '#' black, '.' white, ' ' transparent.
struct Shape
{
    // Each row needs 16 characters: ToPixels and ToCursor read columns 0 to 15 without looking for
    // the end of the string.
    const char* rows[16];
    Point hotSpot;
};

const Shape kArrow = {{"#               ", "##              ", "#.#             ", "#..#            ",
                       "#...#           ", "#....#          ", "#.....#         ", "#......#        ",
                       "#.......#       ", "#........#      ", "#.....#####     ", "#..#..#         ",
                       "#.# #..#        ", "##  #..#        ", "#    #..#       ", "     ####       "},
                      {1, 1}};
const Shape kIBeam = {{"  ### ###       ", "     #          ", "     #          ", "     #          ",
                       "     #          ", "     #          ", "     #          ", "     #          ",
                       "     #          ", "     #          ", "     #          ", "     #          ",
                       "     #          ", "     #          ", "     #          ", "  ### ###       "},
                      {7, 5}};
const Shape kCross = {{"       #        ", "       #        ", "       #        ", "       #        ",
                       "       #        ", "       #        ", "       #        ", "################",
                       "       #        ", "       #        ", "       #        ", "       #        ",
                       "       #        ", "       #        ", "       #        ", "       #        "},
                      {7, 7}};
const Shape kWatch = {{"    ########    ", "    ########    ", "   #........#   ", "  #....#.....#  ",
                       " #.....#......# ", " #.....#......# ", " #.....#......# ", " #.....####...# ",
                       " #............# ", " #............# ", " #............# ", "  #..........#  ",
                       "   #........#   ", "    ########    ", "    ########    ", "                "},
                      {7, 7}};

void ToPixels(const Shape& s, uint32_t out[256])
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            char c = s.rows[y][x];
            out[y * 16 + x] = c == '#' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0;
        }
}

void ToCursor(const Shape& s, Cursor* c)
{
    // The loop only ORs bits in, so the rows must start at zero.
    std::memset(c, 0, sizeof *c);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            char ch = s.rows[y][x];
            // The leftmost column is the highest bit. Row 2 of the arrow, "#.#", gives data 0xA000
            // and mask 0xE000: white is a mask bit without a data bit.
            if (ch == '#')
                c->data[y] |= uint16_t(0x8000 >> x);
            if (ch != ' ')
                c->mask[y] |= uint16_t(0x8000 >> x);
        }
    c->hotSpot = s.hotSpot;
}

const Shape* ShapeFor(int16_t id)
{
    switch (id)
    {
    case iBeamCursor:
        return &kIBeam;
    case crossCursor:
    case plusCursor:
        return &kCross;
    case watchCursor:
        return &kWatch;
    // Null tells GetCursor that the ID has no built-in picture, so it goes on to the resource or
    // the loader.
    default:
        return nullptr;
    }
}

void Show(const uint32_t pixels[256], Point hotSpot, int32_t id, bool theme)
{
    // Recorded even while hidden, so a theme cursor set in the meantime appears when ShowCursor
    // runs.
    sCursor.id = id;
    sCursor.theme = theme;
    if (sCursor.visible)
        CurrentBackend().SetCursorImage(pixels, hotSpot);
}

void ShowShape(const Shape& s, int32_t id, bool theme)
{
    uint32_t pixels[256];
    ToPixels(s, pixels);
    Show(pixels, s.hotSpot, id, theme);
}

// A 'CURS' resource: sixteen rows of image bits, sixteen of mask bits, then the hot spot (v, h), all
// big-endian: 68 bytes. A shorter resource is refused.
bool CursorFromResource(int16_t id, Cursor* c)
{
    Handle h = GetResource(platform::FourCC("CURS"), id);
    // Checked before the reads below, the last of which takes the two bytes at offset 66.
    if (!h || !*h || GetHandleSize(h) < 68)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
    for (int row = 0; row < 16; ++row)
    {
        c->data[row] = platform::ReadBE16(bytes, size_t(row) * 2);
        // The mask rows follow 32 bytes of image: row 3 has its image at byte 6 and its mask at
        // byte 38.
        c->mask[row] = platform::ReadBE16(bytes, 32 + size_t(row) * 2);
    }
    c->hotSpot = Point{int16_t(platform::ReadBE16(bytes, 64)), int16_t(platform::ReadBE16(bytes, 66))};
    return true;
}

} // namespace

const CursorInfo& CurrentCursorInfo()
{
    return sCursor;
}

void SetCursorLoader(CursorLoader loader)
{
    // With a loader set, GetCursor no longer reads 'CURS' resources. Cursors already in sCursors
    // stay as they were loaded.
    sLoader = loader;
}

} // namespace platform::toolbox

using namespace platform::toolbox;

CursHandle GetCursor(int16_t id)
{
    // A cursor resource, once loaded, stays loaded: the same ID gives the same handle, as the Resource
    // Manager gives for a resource already in memory.
    if (auto it = sCursors.find(id); it != sCursors.end())
        return it->second;
    // Built-in pictures win over both the loader and the resources. A failed load frees this
    // Cursor and caches nothing, so a later call with the same ID tries again.
    auto* c = new Cursor;
    if (const Shape* s = ShapeFor(id))
        ToCursor(*s, c);
    else if (!sLoader)
    {
        if (!CursorFromResource(id, c))
        {
            delete c;
            return nullptr;
        }
    }
    else
    {
        uint32_t pixels[256];
        Point hot{0, 0};
        if (!sLoader(id, false, pixels, &hot))
        {
            delete c;
            return nullptr;
        }
        std::memset(c, 0, sizeof *c);
        for (int i = 0; i < 256; ++i)
        {
            uint32_t p = pixels[i];
            // One bit holds no partial alpha, so a pixel with nonzero alpha counts as covered.
            // Pixel 35 is row 2, column 3, which is bit 0x1000.
            if (p >> 24)
                c->mask[i / 16] |= uint16_t(0x8000 >> (i % 16));
            // Greys darker than 0x808080 become black; 0x808080 itself and lighter ones stay
            // white.
            if ((p >> 24) && (p & 0xFFFFFF) < 0x808080)
                c->data[i / 16] |= uint16_t(0x8000 >> (i % 16));
        }
        c->hotSpot = hot;
    }
    // The maps keep both the Cursor and its handle, and later calls return the same handle, so
    // callers must not free either.
    auto* handle = new CursPtr(c);
    sCursorIDs[c] = id;
    sCursors[id] = handle;
    return handle;
}

void SetCursor(const Cursor* cursor)
{
    if (!cursor)
        return;
    uint32_t pixels[256];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            bool data = cursor->data[y] & (0x8000 >> x), mask = cursor->mask[y] & (0x8000 >> x);
            // An image bit outside the mask, which QuickDraw inverts on the screen, shows here as
            // solid black.
            pixels[y * 16 + x] = mask ? (data ? 0xFF000000u : 0xFFFFFFFFu) : (data ? 0xFF000000u : 0);
        }
    auto it = sCursorIDs.find(cursor);
    Show(pixels, cursor->hotSpot, it == sCursorIDs.end() ? 0 : it->second, false);
}

void InitCursor()
{
    // Must come before ShowShape, since Show sends no image while the cursor is hidden.
    sCursor.visible = true;
    ShowShape(kArrow, kThemeArrowCursor, true);
}

Cursor* GetQDGlobalsArrow(Cursor* arrow)
{
    // Writes into the caller's own Cursor, which must not be null.
    ToCursor(kArrow, arrow);
    return arrow;
}

void HideCursor()
{
    // A flag and not a count: one ShowCursor undoes several HideCursor calls.
    sCursor.visible = false;
    CurrentBackend().SetCursorImage(nullptr, Point{0, 0});
}

void ShowCursor()
{
    if (sCursor.visible)
        return;
    sCursor.visible = true;
    if (sCursor.theme)
        SetThemeCursor(ThemeCursor(sCursor.id));
}

void ObscureCursor()
{
    // Leaves sCursor untouched, so the next cursor set while visible brings an image back.
    CurrentBackend().SetCursorImage(nullptr, Point{0, 0});
}

CCrsrHandle GetCCursor(int16_t id)
{
    // Not cached, unlike GetCursor: each successful call makes a new cursor that the caller
    // releases with DisposeCCursor. Without a loader there is no colour cursor.
    auto* c = new CCrsr{};
    c->id = id;
    if (!sLoader || !sLoader(id, true, c->pixels, &c->hotSpot))
    {
        delete c;
        return nullptr;
    }
    return new CCrsrPtr(c);
}

void SetCCursor(CCrsrHandle cursor)
{
    // The pixels go out as loaded, keeping the colours and partial alpha that GetCursor's one-bit
    // form drops.
    if (cursor && *cursor)
        Show((*cursor)->pixels, (*cursor)->hotSpot, (*cursor)->id, false);
}

void DisposeCCursor(CCrsrHandle cursor)
{
    if (!cursor)
        return;
    delete *cursor;
    delete cursor;
}

OSStatus SetThemeCursor(ThemeCursor cursor)
{
    // The requested ID is recorded even where shapes share a picture: the spinning cursor draws
    // the watch but is remembered as spinning.
    switch (cursor)
    {
    case kThemeIBeamCursor:
        ShowShape(kIBeam, int32_t(cursor), true);
        break;
    case kThemeCrossCursor:
    case kThemePlusCursor:
        ShowShape(kCross, int32_t(cursor), true);
        break;
    case kThemeWatchCursor:
    case kThemeSpinningCursor:
        ShowShape(kWatch, int32_t(cursor), true);
        break;
    default:
        // The other theme shapes (hands, resize arrows) show as the arrow in this plain look.
        ShowShape(kArrow, int32_t(cursor), true);
        break;
    }
    return noErr;
}

OSStatus SetAnimatedThemeCursor(ThemeCursor cursor, uint32_t step)
{
    if (cursor != kThemeWatchCursor && cursor != kThemeSpinningCursor &&
        cursor != kThemeCountingUpHandCursor && cursor != kThemeCountingDownHandCursor &&
        cursor != kThemeCountingUpAndDownHandCursor)
        return SetThemeCursor(cursor);
    // The watch's hand turns one eighth of a circle per step.
    Shape s = kWatch;
    // Sixteen characters and the terminator. The literals in kWatch cannot be written to, so the
    // hand is drawn in this copy, which is refilled on each call so that earlier hands do not pile
    // up.
    static char rows[16][17];
    for (int y = 0; y < 16; ++y)
    {
        std::memcpy(rows[y], kWatch.rows[y], 17);
        s.rows[y] = rows[y];
    }
    // These two loops wipe the still picture's hands, column 7 down to the centre and row 7 to its
    // right.
    for (int y = 3; y <= 7; ++y)
        rows[y][7] = '.';
    for (int x = 8; x <= 10; ++x)
        rows[7][x] = '.';
    // Column and row offsets of the hand's tip from the centre (7, 7), rows growing downwards:
    // step 0 points up, step 2 right, and step 8 is up again.
    static const int kHand[8][2] = {{0, -3}, {2, -2}, {3, 0}, {2, 2}, {0, 3}, {-2, 2}, {-3, 0}, {-2, -2}};
    int dx = kHand[step % 8][0], dy = kHand[step % 8][1];
    // Division truncates toward zero. Step 1, offset (2, -2), marks the centre twice, then row 6
    // column 8 and row 5 column 9.
    for (int i = 0; i <= 3; ++i)
        rows[7 + dy * i / 3][7 + dx * i / 3] = '#';
    ShowShape(s, int32_t(cursor), true);
    return noErr;
}
