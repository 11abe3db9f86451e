/*
 * Sits between the editor's dialogs and the Control, Dialog and List Managers: it moves text and
 * numbers in and out of dialog items, measures and draws small labels, reads the keyboard and
 * reshapes strings. Numeric setters format into a buffer and pass it to SetItemText; most getters
 * fetch the text through ItemText and parse what comes back. Text travels as UTF-8, with Mac Roman
 * used for Pascal strings and for bytes that are not valid UTF-8. The window and region getters
 * hand out one shared rectangle and one shared region, so a result holds only until the next such
 * call.
 */
#include "editor/common/dialog_utils.h"

#include "editor/common/rur_utils.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// CA_GetPortRect returns a pointer to this, and the four edge getters write to it as well. Copy
// the rectangle before calling any of them again.
Rect helperRect = {0, 0, 0, 0};
// Made on first use by HelperRgn and then kept for reuse. A caller must not dispose the region it
// is given, since the next call writes into the same handle.
RgnHandle helperRgn = nullptr;

namespace
{

constexpr int16_t kCancelAlertID = 3000;

// The result code is dropped; starting from null means an item without a control yields null
// instead of an undefined value.
ControlRef ItemControl(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    GetDialogItemAsControl(dialog, item, &control);
    return control;
}

// The editor's C strings are UTF-8, and so is the field's text: a name such as "Café" or one typed
// in a script Mac Roman lacks ("北") shows and comes back as it is.
void SetItemText(DialogRef dialog, int16_t item, const char* text)
{
    ControlRef control = ItemControl(dialog, item);
    // Null text is treated as empty, so it clears the field. Creation fails when the bytes are not
    // valid UTF-8, which leads to the fallback below.
    CFStringRef s = CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingUTF8);
    if (!s)
    {
        // Bytes that are no UTF-8 go through Mac Roman, as whatever they stand for.
        Str255 p;
        PStrFromUTF8(text, p);
        SetEditTextText(control, p, true);
        return;
    }
    // The tag takes the address of the string reference, not its characters. The field is redrawn
    // only once the new text has been accepted.
    if (SetControlData(control, 0, kControlEditTextCFStringTag, sizeof s, &s) == noErr)
        Draw1Control(control);
    CFRelease(s);
}

// The item's text as a UTF-8 C string (at most 255 bytes, whole characters).
void ItemText(DialogRef dialog, int16_t item, char out[256])
{
    out[0] = 0;
    ControlRef control = ItemControl(dialog, item);
    CFStringRef s = nullptr;
    // The string obtained here is released below. On failure out is already an empty string, so
    // callers can parse it without a check.
    if (GetControlData(control, 0, kControlEditTextCFStringTag, sizeof s, &s, nullptr) != noErr || !s)
        return;
    CFIndex used = 0;
    // The limit of 255 leaves room for the terminator. Conversion stops before a character that
    // does not fit: with 254 bytes filled, a two-byte "é" is left out and used stays 254.
    CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<uint8_t*>(out), 255, &used);
    out[used] = 0;
    CFRelease(s);
}

// The caller owns the result and must release it; it can be null.
CFStringRef CF(ConstStr255Param text)
{
    return CFStringCreateWithPascalString(nullptr, text, kCFStringEncodingMacRoman);
}

// The box a left-aligned line of small text with its baseline near v takes from h.
Rect SmallLineBox(int16_t h, int16_t v)
{
    // Rect fields run top, left, bottom, right. For h = 30 and v = 100 the box is 90, 30, 110,
    // 470.
    return Rect{int16_t(v - 10), h, int16_t(v + 10), int16_t(h + 440)};
}

// A name as the editor keeps it: UTF-8, or Mac Roman where its bytes are not UTF-8.
CFStringRef CFFromName(const char* utf8)
{
    if (CFStringRef s = CFStringCreateWithCString(nullptr, utf8 ? utf8 : "", kCFStringEncodingUTF8))
        return s;
    return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingMacRoman);
}

// Measures the text as one unwrapped line in the active small system font, the same font and state
// DrawSmall uses, so widths match what is drawn. A null string has width 0.
int16_t SmallWidth(CFStringRef s)
{
    if (!s)
        return 0;
    Point size{0, 0};
    int16_t baseline = 0;
    GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &size, &baseline);
    return size.h;
}

void DrawSmall(CFStringRef s, const Rect& box, int16_t just, Boolean wrap)
{
    if (s)
        DrawThemeTextBox(s, kThemeSmallSystemFont, kThemeStateActive, wrap, &box, just, nullptr);
}

void DrawSmall(ConstStr255Param text, const Rect& box, int16_t just, Boolean wrap)
{
    CFStringRef s = CF(text);
    DrawSmall(s, box, just, wrap);
    if (s)
        CFRelease(s);
}

} // namespace

int16_t CheckMonitorDepth()
{
    // The screen is composited in 32-bit pixels.
    return 32;
}

Rect* CheckMonitorResolution(Rect* out)
{
    GDHandle device = GetMainDevice();
    *out = device && *device ? (*device)->gdRect : Rect{};
    return out;
}

// Tells whether a key is down at this moment, by virtual key code. Modifier keys are answered from
// the current modifier state, the others from the key map.
Boolean isPressed(int16_t keyCode)
{
    uint32_t modifiers = GetCurrentKeyModifiers();
    switch (keyCode)
    {
    case 55:
        return (modifiers & cmdKey) != 0;
    case 56:
        return (modifiers & shiftKey) != 0;
    case 57:
        return (modifiers & alphaLock) != 0;
    case 58:
        return (modifiers & optionKey) != 0;
    case 59:
        return (modifiers & controlKey) != 0;
    default:
        break;
    }
    // The key map holds 128 bits, so a code outside 0 to 127 would index past its four words.
    if (keyCode < 0 || keyCode >= 128)
        return false;
    KeyMap keys;
    GetKeys(keys);
    // The quotient picks the 32-bit word and the remainder the bit: key 47 is bit 15 of word 1.
    return (keys[keyCode / 32] >> (keyCode % 32)) & 1;
}

// Polls the keyboard instead of reading events, so a long loop has to call it while Command and
// the period key are both held. It then blocks in an alert, and only item 1 there confirms the
// cancel.
Boolean CmdPeriodCancel(const char* what)
{
    if (!isPressed(55) || !isPressed(47))
        return false;
    char text[300];
    std::snprintf(text, sizeof text, "Are you sure you want to cancel %s?", what);
    Str255 p;
    // A Pascal string's length byte cannot exceed 255, while the buffer can hold 299 characters.
    size_t n = std::min<size_t>(std::strlen(text), 255);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, text, n);
    static const unsigned char kEmpty[] = {0};
    ParamText(p, kEmpty, kEmpty, kEmpty);
    return Alert(kCancelAlertID, nullptr) == 1;
}

void ButtonIlluminate(DialogRef dialog, int16_t item)
{
    WindowRef window = GetDialogWindow(dialog);
    if (!window)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // InvertRect draws in the current port, so the dialog's port is made current here and the
    // caller's is put back at the end.
    SetPortDialogPort(dialog);
    Rect box;
    GetDialogItem(dialog, item, nullptr, nullptr, &box);
    InsetRect(&box, 1, 1);
    InvertRect(&box);
    Delay(8, nullptr);
    // Inverting the same rectangle twice restores its pixels, so the button flashes for 8 ticks,
    // about 0.13 seconds, without a redraw.
    InvertRect(&box);
    SetPort(saved);
}

void ButtonHilite(DialogRef, int16_t) {}

void HiliteDialogItemControl(DialogRef dialog, int16_t item, Boolean disable)
{
    HiliteControl(ItemControl(dialog, item), disable ? kControlInactivePart : 0);
}

int16_t GetDialogItemControlValue(DialogRef dialog, int16_t item)
{
    return GetControlValue(ItemControl(dialog, item));
}

void SetDialogItemControlValue(DialogRef dialog, int16_t item, int16_t value)
{
    SetControlValue(ItemControl(dialog, item), value);
}

void SetBooleanControl(DialogRef dialog, int16_t item, int16_t value)
{
    SetControlValue(ItemControl(dialog, item), value);
}

int16_t ToggleControl(DialogRef dialog, int16_t item)
{
    ControlRef control = ItemControl(dialog, item);
    // Only the low byte decides, and any nonzero value there counts as on: a mixed checkbox with
    // value 2 goes to 0, not to 1. The new value is also returned.
    int16_t value = (GetControlValue(control) & 0xFF) == 0 ? 1 : 0;
    SetControlValue(control, value);
    return value;
}

OSErr GetEditTextText(ControlRef control, Str255 out)
{
    if (!control || !out)
        return paramErr;
    Size actual = 0;
    OSErr err = OSErr(GetControlData(control, 0, kControlEditTextTextTag, 255, out + 1, &actual));
    // The reported size is capped at the 255 bytes offered, so the length byte never claims more
    // than the buffer holds. On an error the string is empty.
    out[0] = err == noErr ? uint8_t(std::min<Size>(actual, 255)) : 0;
    return err;
}

OSErr SetEditTextText(ControlRef control, ConstStr255Param text, Boolean redraw)
{
    if (!control)
        return paramErr;
    OSErr err = OSErr(SetControlData(control, 0, kControlEditTextTextTag, text[0], text + 1));
    if (err == noErr && redraw)
        Draw1Control(control);
    return err;
}

// The handle still belongs to the list box control, so callers must not dispose it.
OSErr GetListBoxListHandle(ControlRef control, ListHandle* out)
{
    if (!control || !out)
        return paramErr;
    return OSErr(GetControlData(control, 0, kControlListBoxListHandleTag, sizeof *out, out, nullptr));
}

OSErr SetEditTextSelection(ControlRef control, int16_t start, int16_t end)
{
    if (!control)
        return paramErr;
    ControlEditTextSelectionRec selection{start, end};
    OSErr err = OSErr(SetControlData(control, 0, kControlEditTextSelectionTag, sizeof selection, &selection));
    if (err == noErr)
        Draw1Control(control);
    return err;
}

void SetETToString(DialogRef dialog, int16_t item, const char* text)
{
    SetItemText(dialog, item, text);
}

// out must have room for 256 bytes: up to 255 of text plus the terminator.
void GetETToString(DialogRef dialog, int16_t item, char* out)
{
    char text[256];
    ItemText(dialog, item, text);
    std::strcpy(out, text);
}

void SetETToLong(DialogRef dialog, int16_t item, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(value));
    SetItemText(dialog, item, text);
}

void SetETToShort(DialogRef dialog, int16_t item, int16_t value)
{
    SetETToLong(dialog, item, int32_t(value));
}

void SetETToFloat(DialogRef dialog, int16_t item, float value)
{
    char text[64];
    // Four decimals are written, so 0.5 shows as "0.5000"; further digits are rounded away and do
    // not come back when the field is read.
    std::snprintf(text, sizeof text, "%6.04f", double(value));
    SetItemText(dialog, item, text);
}

void SetETToDouble(DialogRef dialog, int16_t item, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.04lf", value);
    SetItemText(dialog, item, text);
}

int32_t GetETToLong(DialogRef dialog, int16_t item)
{
    char text[256];
    ItemText(dialog, item, text);
    // Stays 0 when the text does not begin with a number, so an empty field and a typed 0 read
    // alike. Parsing stops at the first character that does not fit: "12.7" gives 12.
    long value = 0;
    std::sscanf(text, "%ld", &value);
    return int32_t(value);
}

int16_t GetETToShort(DialogRef dialog, int16_t item)
{
    // Only the low 16 bits are kept: a field holding 70000 reads as 4464.
    return int16_t(GetETToLong(dialog, item));
}

float GetETToFloat(DialogRef dialog, int16_t item)
{
    char text[256];
    ItemText(dialog, item, text);
    float value = 0;
    std::sscanf(text, "%f", &value);
    return value;
}

double GetETToDouble(DialogRef dialog, int16_t item)
{
    char text[256];
    GetETToString(dialog, item, text);
    return std::atof(text);
}

// Shows a time in seconds as samples (unit 1), seconds (2) or milliseconds (3). At 44100 samples
// per second, 1.5 becomes "66150", "1.500000" or "1500". Samples and milliseconds drop their
// fraction, and any other unit leaves the field as it was.
void SetETUnitsField(DialogRef dialog, int16_t item, int16_t unit, double seconds, float sampleRate)
{
    char text[64];
    switch (unit)
    {
    case 1:
        std::snprintf(text, sizeof text, "%ld", long(float(seconds) * sampleRate));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%f", seconds);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%ld", long(seconds * 1000));
        break;
    default:
        return;
    }
    SetItemText(dialog, item, text);
}

// The inverse of SetETUnitsField: it returns seconds, so "66150" in unit 1 at 44100 gives 1.5.
// Units 1 and 3 use the whole-number reading and ignore decimals. The sample rate must not be zero
// for unit 1; an unknown unit gives 0.
float GetETUnitsField(DialogRef dialog, int16_t item, int16_t unit, float sampleRate)
{
    char text[256];
    ItemText(dialog, item, text);
    float asFloat = 0;
    long asLong = 0;
    std::sscanf(text, "%f", &asFloat);
    std::sscanf(text, "%ld", &asLong);
    switch (unit)
    {
    case 1:
        return float(asLong) / sampleRate;
    case 2:
        return asFloat;
    case 3:
        return float(asLong) / 1000;
    default:
        return 0;
    }
}

void SelectEditTextItem(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, DialogItemIndex(item), &control) != noErr || !control)
        return;
    SetKeyboardFocus(GetDialogWindow(dialog), control, kControlEditTextPart);
    // The end value is the largest a 16-bit selection can hold and lies past the text's end, so
    // the whole text is selected and typing replaces it.
    SetEditTextSelection(control, 0, 32767);
}

void SetStaticItemText(DialogRef dialog, int16_t item, const char* utf8)
{
    // The item's control takes the text whole: a file's name in it may hold characters that have no
    // Mac Roman form and be longer than 255 bytes.
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, DialogItemIndex(item), &control) == noErr && control)
        if (CFStringRef text = CFStringCreateWithCString(nullptr, utf8 ? utf8 : "", kCFStringEncodingUTF8))
        {
            SetControlData(control, kControlNoPart, kControlStaticTextCFStringTag, sizeof text, &text);
            CFRelease(text);
            return;
        }
    // Reached when the item has no control or the text is not valid UTF-8. The text then goes
    // through the item's handle as a Pascal string, with that form's 255-byte limit.
    Str255 text;
    PStrFromUTF8(utf8, text);
    Handle h = nullptr;
    int16_t type = 0;
    Rect box;
    GetDialogItem(dialog, item, &type, &h, &box);
    if (h)
        SetDialogItemText(h, text);
}

void LabelEditTextItem(DialogRef dialog, int16_t item, ConstStr255Param label)
{
    Rect box;
    GetDialogItem(dialog, item, nullptr, nullptr, &box);
    // Places the baseline 12 pixels below the field's top. The drawing routine ends the text 8
    // pixels left of the h it is given, which leaves a gap before the field.
    CA_DrawSmallAppTextRJ(label, box.left, int16_t(box.top + 12), true);
}

// dst needs src[0] + 1 bytes, at most 256, and must not overlap src.
char* P2Cstrcpy(char* dst, ConstStr255Param src)
{
    std::memcpy(dst, src + 1, src[0]);
    dst[src[0]] = 0;
    return dst;
}

StringPtr P2Pstrcpy(StringPtr dst, ConstStr255Param src)
{
    // The extra byte is the length byte itself; memmove lets the two strings overlap.
    std::memmove(dst, src, size_t(src[0]) + 1);
    return dst;
}

int32_t Intel2MacLong(const unsigned char* p)
{
    // Assembling single bytes works at any alignment and on any host byte order: 78 56 34 12 in
    // hex gives 0x12345678. Widening to unsigned first keeps the shift by 24 out of the sign bit
    // of an int.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void MakeNameFSFriendly(char* name)
{
    size_t n = 0;
    // The cast to unsigned matters: where char is signed, UTF-8 bytes of 0x80 and above would be
    // negative, test below 0x20 and turn into dashes.
    for (char* c = name; *c; ++c, ++n)
        if (*c == ':' || *c == '/' || uint8_t(*c) < 0x20)
            *c = '-';
    if (n > 31)
    {
        // Whole characters only: a cut inside a UTF-8 sequence moves past its continuation bytes.
        size_t cut = n - 31;
        while (cut < n && (uint8_t(name[cut]) & 0xC0) == 0x80)
            ++cut;
        std::memmove(name, name + cut, n - cut + 1);
        // The dots test below compares against the new length, and it has to follow the cut,
        // because shortening can itself leave nothing but dots.
        n -= cut;
    }
    // "." and ".." name folders, not files: a name of dots alone becomes dashes.
    if (n > 0 && std::strspn(name, ".") == n)
        std::memset(name, '-', n);
}

Rect* CA_GetPortRect(WindowRef window)
{
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    // Shifts the global content bounds to a zero origin: 50, 100, 450, 740 becomes 0, 0, 400, 640.
    helperRect = Rect{0, 0, int16_t(content.bottom - content.top), int16_t(content.right - content.left)};
    return &helperRect;
}

// Like its three siblings below, this answers in global screen coordinates. It overwrites
// helperRect, so a pointer kept from CA_GetPortRect then shows global bounds.
int16_t CA_GetWindowPortLeft(WindowRef window)
{
    GetWindowBounds(window, kWindowContentRgn, &helperRect);
    return helperRect.left;
}

int16_t CA_GetWindowPortTop(WindowRef window)
{
    GetWindowBounds(window, kWindowContentRgn, &helperRect);
    return helperRect.top;
}

int16_t CA_GetWindowPortBottom(WindowRef window)
{
    GetWindowBounds(window, kWindowContentRgn, &helperRect);
    return helperRect.bottom;
}

int16_t CA_GetWindowPortRight(WindowRef window)
{
    GetWindowBounds(window, kWindowContentRgn, &helperRect);
    return helperRect.right;
}

namespace
{

RgnHandle HelperRgn()
{
    if (!helperRgn)
        helperRgn = NewRgn();
    return helperRgn;
}

// A port's visible region; empty when there is no port.
RgnHandle VisibleRegion(CGrafPtr port)
{
    if (!port)
    {
        SetEmptyRgn(HelperRgn());
        return helperRgn;
    }
    return GetPortVisibleRegion(port, HelperRgn());
}

} // namespace

RgnHandle CA_GetDlgVisRgn(DialogRef dialog)
{
    return VisibleRegion(GetDialogPort(dialog));
}

RgnHandle CA_GetVisRgn(WindowRef window)
{
    return VisibleRegion(GetWindowPort(window));
}

// This is the list's whole view rectangle as a region; windows lying in front of it are not
// subtracted.
RgnHandle CA_GetListVisRgn(ListHandle list)
{
    Rect view{};
    GetListViewBounds(list, &view);
    RectRgn(HelperRgn(), &view);
    return helperRgn;
}

int16_t CA_SmallAppTextWidth(ConstStr255Param text)
{
    CFStringRef s = CF(text);
    const int16_t width = SmallWidth(s);
    if (s)
        CFRelease(s);
    return width;
}

int16_t CA_SmallAppTextWidthUTF8(const char* utf8)
{
    CFStringRef s = CFFromName(utf8);
    const int16_t width = SmallWidth(s);
    if (s)
        CFRelease(s);
    return width;
}

void CA_DrawSmallAppTextL(ConstStr255Param text, int16_t h, int16_t v, Boolean erase)
{
    const Rect box = SmallLineBox(h, v);
    // Clears the full 440 by 20 box, not just the text's width, so a shorter line leaves nothing
    // of a longer one. Anything else drawn in that strip goes too.
    if (erase)
        EraseRect(&box);
    DrawSmall(text, box, teFlushLeft, false);
}

void CA_DrawSmallAppTextUTF8(const char* utf8, int16_t h, int16_t v, Boolean erase)
{
    const Rect box = SmallLineBox(h, v);
    if (erase)
        EraseRect(&box);
    CFStringRef s = CFFromName(utf8);
    DrawSmall(s, box, teFlushLeft, false);
    if (s)
        CFRelease(s);
}

// Unlike the single-line routines, this one always erases first and wraps the text within the
// rectangle.
void CA_DrawSmallAppTextRect(ConstStr255Param text, Rect r)
{
    EraseRect(&r);
    DrawSmall(text, r, teFlushLeft, true);
}

void CA_DrawSmallAppTextRJ(ConstStr255Param text, int16_t h, int16_t v, Boolean erase)
{
    int16_t w = CA_SmallAppTextWidth(text);
    // The box is exactly as wide as the text: with h = 200 and a width of 50 it spans 142 to 192.
    Rect box{int16_t(v - 10), int16_t(h - w - 8), int16_t(v + 20), int16_t(h - 8)};
    if (erase)
        EraseRect(&box);
    DrawSmall(text, box, teFlushRight, false);
}

ListHandle CA_NewMonacoList(DialogRef dialog, DialogItemIndex item)
{
    Rect area;
    GetDialogItem(dialog, item, nullptr, nullptr, &area);
    // The vertical scroll bar is drawn just outside the list's view, so 16 pixels are set aside to
    // keep it within the item.
    area.right = int16_t(area.right - 16);
    // Zero rows and one column: the list starts empty, and the caller adds the rows.
    ListBounds bounds{0, 0, 0, 1};
    // The zero cell size passed to LNew makes it derive the row height from the current font, so
    // Monaco 9 has to be set before the call. Nothing here changes the port.
    TextFont(kFontIDMonaco);
    TextSize(9);
    ListHandle list = LNew(&area, &bounds, Point{0, 0}, 0, GetDialogWindow(dialog), true, false, false, true);
    // Sets the port to the 12-point system font, whatever font it had before the call.
    TextFont(systemFont);
    TextSize(12);
    return list;
}
