// The text engine: Unicode text with a selection over a frame of a window, drawn with Pango through the
// window's port, and edited by the typed text and editing keys its window receives while it has the
// focus.

#include "platform/toolbox/MacTextEditor.h"

#include "platform/cf/text_encoding.h"
#include "platform/graphics/text_layout.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <cstring>
#include <string>

// Keeps one run of text with a selection, edits it from key events and paints it into its window.
// TXNInitTextension has to run before TXNCreateObject, and a new object neither draws nor receives
// keys until TXNAttachObjectToWindowRef ties it to a live window; keys also need TXNFocus. Typed
// text, deletions and TXNSetData all change the text through Replace, which also moves the caret,
// and then repaint through TXNUpdate. Offsets count UTF-16 units throughout, and a single style
// covers the whole text.
struct OpaqueTXNObject
{
    std::u16string text;
    // Kept ordered, selStart <= selEnd, and within the text; when the two are equal they are the
    // caret.
    TXNOffset selStart = 0, selEnd = 0;
    Rect frame{}; // window coordinates
    // Only the single-line bit is consulted, in Replace.
    TXNFrameOptions options = 0;
    WindowRef window = nullptr;
    // Its user data is this object, so it must be removed before the object is deleted; Detach
    // does that.
    EventHandlerRef handler = nullptr;
    bool visible = true;
    // Decides whether keys are taken and whether the caret or selection is painted; only TXNFocus
    // changes it.
    bool focused = false;
    platform::graphics::TextStyle style;
};

namespace
{

// Set by TXNInitTextension and checked when an object is created.
bool gInitialised = false;

// Limits an offset to the text's length, so callers may pass a huge value to mean the end: with 5
// units, 99 becomes 5.
TXNOffset Clamp(const OpaqueTXNObject& o, TXNOffset offset)
{
    return std::min<TXNOffset>(offset, TXNOffset(o.text.size()));
}

// Measuring and drawing take UTF-8 while offsets count UTF-16 units, so callers cut the text by
// offset first and convert the piece afterwards.
std::string UTF8(std::u16string_view units)
{
    std::string out;
    platform::cf::EncodeUTF8(units, out, true);
    return out;
}

// The window can be disposed of while the object still holds its pointer, so a non-null pointer is
// not enough: IsAlive is asked before the window is used.
bool Attached(const OpaqueTXNObject& o)
{
    return o.window && platform::toolbox::IsAlive(o.window);
}

// Measures a fixed sample instead of the text itself, so the line stays at one height whatever is
// typed, even when the text is empty.
double Baseline(const OpaqueTXNObject& o)
{
    const platform::graphics::TextMetrics m = platform::graphics::MeasureText("Xg", o.style);
    return o.frame.top + m.ascent;
}

// Replaces a range and leaves the caret after what was inserted; an empty insert deletes the
// range. It does not repaint, so callers follow it with TXNUpdate.
void Replace(OpaqueTXNObject& o, TXNOffset start, TXNOffset end, std::u16string_view with)
{
    start = Clamp(o, start);
    // An end before the start becomes an empty range, which keeps the unsigned end - start from
    // wrapping. In a text of 5 units, 3 to 99 becomes 3 to 5 and replaces two units.
    end = std::max(start, Clamp(o, end));
    std::u16string insert(with);
    // A single-line object drops line breaks from typed and set text alike: "a\r\nb" goes in as
    // "ab". The caret below is therefore counted from the filtered insert, not from the argument.
    if (o.options & kTXNSingleLineOnlyMask)
        insert.erase(std::remove_if(insert.begin(), insert.end(), [](char16_t u) { return u == '\r' || u == '\n'; }),
                     insert.end());
    o.text.replace(start, end - start, insert);
    o.selStart = o.selEnd = TXNOffset(start + insert.size());
}

// Typed text and the editing keys, for the focused object of the window.
OSStatus HandleWindowKeys(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* o = static_cast<OpaqueTXNObject*>(userData);
    // Returning eventNotHandledErr passes the event on to the window's other handlers, so an
    // unfocused or hidden object does not swallow keys.
    if (!o || !o->focused || !o->visible)
        return eventNotHandledErr;
    if (GetEventClass(event) == kEventClassTextInput)
    {
        if (GetEventKind(event) != kEventTextInputUnicodeForKeyEvent)
            return eventNotHandledErr;
        // The first call passes no buffer and only asks for the size in bytes; fewer than 2 bytes
        // cannot hold one UTF-16 unit.
        size_t size = 0;
        if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, 0, &size, nullptr) !=
                noErr ||
            size < 2)
            return eventNotHandledErr;
        std::u16string units(size / 2, u'\0');
        GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, size, nullptr, units.data());
        // Control characters are keys, not text.
        units.erase(std::remove_if(units.begin(), units.end(), [](char16_t u) { return u < 0x20 || u == 0x7F; }),
                    units.end());
        // Nothing printable was left, so the event is declined and the selection is kept; calling
        // Replace with an empty string would have deleted it.
        if (units.empty())
            return eventNotHandledErr;
        Replace(*o, o->selStart, o->selEnd, units);
        TXNUpdate(o);
        return noErr;
    }
    if (GetEventKind(event) != kEventRawKeyDown && GetEventKind(event) != kEventRawKeyRepeat)
        return eventNotHandledErr;
    char c = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
    uint32_t keyCode = 0, modifiers = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                      &modifiers);
    // Home and End by their key codes too, where the keyboard gave them no character.
    if (keyCode == 0x73 || keyCode == 0x77)
        c = keyCode == 0x73 ? 0x01 : 0x04;
    switch (static_cast<unsigned char>(c))
    {
    case 0x01: // Home and End: the caret to the start or the end of its line; with Shift the selection
    case 0x04: // grows to there from its other end
    {
        const bool home = c == 0x01;
        const std::u16string& t = o->text;
        TXNOffset edge = 0;
        if (home)
        {
            // In "ab\rcd" with the caret at 4, the search runs back from 3, finds the break at 2
            // and gives 3, the start of "cd". At offset 0 the search is skipped, because from - 1
            // would wrap round and search the whole text.
            const size_t from = Clamp(*o, o->selStart);
            const size_t before = from == 0 ? std::u16string::npos : t.find_last_of(u"\r\n", from - 1);
            edge = before == std::u16string::npos ? 0 : TXNOffset(before + 1);
        }
        else
        {
            // The search starts at the selection's end and stops on the break itself, so the caret
            // lands before it; with no break ahead, the end of the text is used.
            const size_t after = t.find_first_of(u"\r\n", Clamp(*o, o->selEnd));
            edge = after == std::u16string::npos ? TXNOffset(t.size()) : TXNOffset(after);
        }
        // Home moves only the start and End only the end, so the selection can grow but never
        // become reversed.
        if (modifiers & shiftKey)
            (home ? o->selStart : o->selEnd) = edge;
        else
            o->selStart = o->selEnd = edge;
        break;
    }
    case 0x08: // Backspace: the selection, or the character before the caret
        // With the caret at 0 the other branch replaces an empty range with nothing, which leaves
        // the text as it was.
        if (o->selStart == o->selEnd && o->selStart > 0)
            Replace(*o, o->selStart - 1, o->selEnd, u"");
        else
            Replace(*o, o->selStart, o->selEnd, u"");
        break;
    case 0x7F: // forward delete: the selection, or the character after the caret
        // At the end of the text selEnd + 1 lies past it; Replace clamps it back, so nothing is
        // deleted.
        Replace(*o, o->selStart, o->selStart == o->selEnd ? o->selEnd + 1 : o->selEnd, u"");
        break;
    // Left: a selection collapses to its start without moving further; a bare caret steps back one
    // unit and stops at 0.
    case 0x1C:
        o->selStart = o->selEnd = o->selStart == o->selEnd && o->selStart > 0 ? o->selStart - 1 : o->selStart;
        break;
    // Right: a selection collapses to its end; a bare caret steps forward one unit, held at the
    // end of the text by Clamp.
    case 0x1D:
        o->selStart = o->selEnd = Clamp(*o, o->selStart == o->selEnd ? o->selEnd + 1 : o->selEnd);
        break;
    default:
        return eventNotHandledErr;
    }
    TXNUpdate(o);
    return noErr;
}

// Clears both fields, so it can be called on an object that was never attached or is already
// detached.
void Detach(OpaqueTXNObject& o)
{
    if (o.handler)
        RemoveEventHandler(o.handler);
    o.handler = nullptr;
    o.window = nullptr;
}

} // namespace

// The fonts and options passed are ignored; calling it again changes nothing.
OSStatus TXNInitTextension(const TXNMacOSPreferredFontDescription*, ItemCount, TXNInitOptions)
{
    gInitialised = true;
    return noErr;
}

OSStatus TXNCreateObject(const CGRect* frame, TXNFrameOptions options, TXNObject* outObject)
{
    if (!outObject || !frame)
        return paramErr;
    *outObject = nullptr;
    // The output is already null here, so a caller that skipped initialisation is left with no
    // object.
    if (!gInitialised)
        return kTXNNotInitializedErr;
    auto* o = new OpaqueTXNObject;
    o->options = options;
    // Rect is ordered top, left, bottom, right, while CGRect has an origin and a size: origin (10,
    // 20) with size 100 by 16 gives 20, 10, 36, 110. The casts drop fractions.
    o->frame = Rect{int16_t(frame->origin.y), int16_t(frame->origin.x),
                    int16_t(frame->origin.y + frame->size.height), int16_t(frame->origin.x + frame->size.width)};
    *outObject = o;
    return noErr;
}

void TXNDeleteObject(TXNObject object)
{
    if (!object)
        return;
    // The handler holds a raw pointer to the object, so it has to go before the memory does.
    Detach(*object);
    delete object;
}

OSStatus TXNAttachObjectToWindowRef(TXNObject object, WindowRef window)
{
    if (!object || !window || !platform::toolbox::IsAlive(window))
        return paramErr;
    // Removes the handler from any earlier window first; otherwise the object would go on
    // receiving that window's keys.
    Detach(*object);
    object->window = window;
    const EventTypeSpec types[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent},
                                   {kEventClassKeyboard, kEventRawKeyDown},
                                   {kEventClassKeyboard, kEventRawKeyRepeat}};
    return InstallEventHandler(GetWindowEventTarget(window), HandleWindowKeys, 3, types, object, &object->handler);
}

OSStatus TXNSetFontDefaults(TXNObject object, ItemCount count, const TXNMacOSPreferredFontDescription* fonts)
{
    if (!object || (count && !fonts))
        return paramErr;
    // Only the first description is used, and a count of 0 leaves the style alone. Nothing is
    // repainted here, so the new font shows at the next draw.
    if (count)
    {
        object->style.family = platform::graphics::MacFontName(int16_t(fonts[0].fontID));
        // The size is 16.16 fixed point: 786432 / 65536 is 12 points. Zero or less keeps the
        // current size.
        if (fonts[0].pointSize > 0)
            object->style.size = fonts[0].pointSize / 65536.0;
        object->style.face = fonts[0].fontStyle;
    }
    return noErr;
}

// The range is ignored: attributes apply to the whole text, which has a single style.
OSStatus TXNSetTypeAttributes(TXNObject object, ItemCount count, const TXNTypeAttributes* attributes, TXNOffset,
                              TXNOffset)
{
    if (!object || (count && !attributes))
        return paramErr;
    // Attributes are applied in turn, so those before a rejected one stay in force. A font size of
    // zero or less is rejected like an unknown tag.
    for (ItemCount i = 0; i < count; ++i)
    {
        if (attributes[i].tag == kTXNATSUIFontIDAttribute)
            object->style.family = platform::graphics::MacFontName(int16_t(attributes[i].data.dataValue));
        else if (attributes[i].tag == kTXNQDFontSizeAttribute && int32_t(attributes[i].data.dataValue) > 0)
            object->style.size = int32_t(attributes[i].data.dataValue) / 65536.0;
        else
            return paramErr;
    }
    return noErr;
}

OSStatus TXNSetScrollbarState(TXNObject object, TXNScrollBarState)
{
    // Single-line objects here have no scroll bars to show; the state is accepted.
    return object ? noErr : paramErr;
}

OSStatus TXNSetTXNObjectControls(TXNObject object, Boolean, ItemCount count, const TXNControlTag* tags,
                                 const TXNControlData* data)
{
    if (!object || (count && (!tags || !data)))
        return paramErr;
    for (ItemCount i = 0; i < count; ++i)
    {
        if (tags[i] != kTXNVisibilityTag)
            return paramErr;
        // Changes the flag only; the caller repaints if the change should show at once.
        object->visible = data[i].uValue != 0;
    }
    return noErr;
}

OSStatus TXNGetTXNObjectControls(TXNObject object, ItemCount count, const TXNControlTag* tags, TXNControlData* data)
{
    if (!object || (count && (!tags || !data)))
        return paramErr;
    for (ItemCount i = 0; i < count; ++i)
    {
        if (tags[i] != kTXNVisibilityTag)
            return paramErr;
        data[i].uValue = object->visible ? 1 : 0;
    }
    return noErr;
}

void TXNUpdate(TXNObject object)
{
    TXNDrawObject(object, nullptr, kTXNDrawItemAllMask);
}

// Repaints the whole frame whatever area or items are asked for. It does nothing for a null,
// hidden or unattached object, so TXNUpdate can be called without checks.
void TXNDrawObject(TXNObject object, const CGRect*, TXNDrawItems)
{
    if (!object || !object->visible || !Attached(*object))
        return;
    OpaqueTXNObject& o = *object;
    const double x = o.frame.left, y = o.frame.top;
    const double w = o.frame.right - o.frame.left, h = o.frame.bottom - o.frame.top;
    if (w <= 0 || h <= 0)
        return;
    cairo_t* cr = platform::graphics::BeginDraw(o.window->port.get(), true);
    cairo_save(cr);
    // Scrolled text is wider than the frame, so the clip keeps it from painting over the rest of
    // the window.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    // The text scrolls left so that the caret stays inside the frame.
    const double caret = platform::graphics::MeasureText(UTF8(std::u16string_view(o.text).substr(0, o.selEnd)), o.style).width;
    // The 2 leaves room for the one-pixel inset and the caret's own width. In a frame 100 wide
    // with the caret at 130, the shift is 32 and the caret is drawn at 1 + 130 - 32 + 0.5 = 99.5,
    // just inside the right edge.
    const double shift = caret + 2 > w ? caret + 2 - w : 0;
    const double baseline = Baseline(o);
    // Painted before the text so that the glyphs stay on top of the highlight.
    if (o.focused && o.selStart != o.selEnd)
    {
        const double from = platform::graphics::MeasureText(UTF8(std::u16string_view(o.text).substr(0, o.selStart)), o.style).width;
        cairo_set_source_rgb(cr, 0.7, 0.82, 1.0);
        cairo_rectangle(cr, x + 1 + from - shift, y, caret - from, h);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    platform::graphics::DrawTextLine(cr, UTF8(o.text), o.style, x + 1 - shift, baseline);
    if (o.focused && o.selStart == o.selEnd)
    {
        cairo_set_line_width(cr, 1);
        // The half pixel centres the one-wide line on a pixel column, so it is drawn sharp rather
        // than smeared over two.
        cairo_move_to(cr, x + 1 + caret - shift + 0.5, y + 1);
        cairo_line_to(cr, x + 1 + caret - shift + 0.5, y + h - 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_destroy(cr);
}

void TXNFocus(TXNObject object, Boolean becomingFocused)
{
    if (!object)
        return;
    object->focused = becomingFocused;
    TXNUpdate(object);
}

void TXNClick(TXNObject object, const EventRecord* event)
{
    if (!object || !event || !Attached(*object))
        return;
    // Turns the event's screen position into a distance from the frame's left edge, less the
    // one-pixel inset the text is drawn with.
    const double x = event->where.h - object->window->content.left - object->frame.left - 1;
    TXNOffset at = TXNOffset(object->text.size());
    for (TXNOffset k = 1; k <= object->text.size(); ++k)
    {
        const double before = platform::graphics::MeasureText(UTF8(std::u16string_view(object->text).substr(0, k - 1)), object->style).width;
        const double after = platform::graphics::MeasureText(UTF8(std::u16string_view(object->text).substr(0, k)), object->style).width;
        // The caret goes to the nearer side of the character hit. With prefix widths 0, 8 and 16,
        // x = 5 is past the first midpoint, 4, but before the second, 12, so the caret lands at
        // offset 1. Past the last midpoint it stays at the end of the text.
        if (x < (before + after) / 2)
        {
            at = k - 1;
            break;
        }
    }
    object->selStart = object->selEnd = at;
    TXNUpdate(object);
}

// Stores the new frame without repainting; the next draw uses it.
void TXNSetFrameBounds(TXNObject object, int32_t top, int32_t left, int32_t bottom, int32_t right, TXNFrameID)
{
    if (!object)
        return;
    object->frame = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// Keeps the top left corner and moves the other two edges: left 10 with width 200 gives right 210.
// It does not repaint.
void TXNResizeFrame(TXNObject object, uint32_t width, uint32_t height, TXNFrameID)
{
    if (!object)
        return;
    object->frame.right = int16_t(object->frame.left + int32_t(width));
    object->frame.bottom = int16_t(object->frame.top + int32_t(height));
}

void TXNGetViewRect(TXNObject object, Rect* outRect)
{
    if (object && outRect)
        *outRect = object->frame;
}

// With one style over the whole text there is a single run, or none when the clamped range is
// empty.
OSStatus TXNCountRunsInRange(TXNObject object, TXNOffset start, TXNOffset end, ItemCount* runs)
{
    if (!object || !runs)
        return paramErr;
    start = Clamp(*object, start);
    end = Clamp(*object, end);
    *runs = end > start ? 1 : 0;
    return noErr;
}

OSStatus TXNGetIndexedRunInfoFromRange(TXNObject object, ItemCount index, TXNOffset start, TXNOffset end,
                                       TXNOffset* runStart, TXNOffset* runEnd, TXNDataType* runType, ItemCount,
                                       TXNTypeAttributes*)
{
    if (!object)
        return paramErr;
    start = Clamp(*object, start);
    end = Clamp(*object, end);
    // Uses the same test as TXNCountRunsInRange, so index 0 is valid exactly when that reports a
    // run. The run's bounds are the clamped range itself.
    if (index != 0 || end <= start)
        return kTXNInvalidRunIndex;
    if (runStart)
        *runStart = start;
    if (runEnd)
        *runEnd = end;
    if (runType)
        *runType = kTXNUnicodeTextData;
    return noErr;
}

// Copies a range into a new handle, which belongs to the caller from then on. It holds raw UTF-16
// units with no terminator: units 2 to 5 give 6 bytes, and an empty range gives an empty handle.
OSStatus TXNGetDataEncoded(TXNObject object, TXNOffset start, TXNOffset end, Handle* outData, TXNDataType encoding)
{
    if (!object || !outData)
        return paramErr;
    *outData = nullptr;
    if (encoding != kTXNUnicodeTextData)
        return paramErr;
    start = Clamp(*object, start);
    end = std::max(start, Clamp(*object, end));
    Handle h = NewHandle(Size((end - start) * 2));
    if (!h)
        return memFullErr;
    if (end > start)
        std::memcpy(*h, object->text.data() + start, (end - start) * 2);
    *outData = h;
    return noErr;
}

OSStatus TXNSetData(TXNObject object, TXNDataType type, const void* data, ByteCount size, TXNOffset start,
                    TXNOffset end)
{
    if (!object || (size && !data))
        return paramErr;
    std::u16string units;
    if (type == kTXNUnicodeTextData)
    {
        // The size is in bytes, so an odd last byte is dropped.
        units.resize(size / 2);
        if (!units.empty())
            std::memcpy(units.data(), data, units.size() * 2);
    }
    else if (type == kTXNTextData)
    {
        // Mac Roman bytes reach UTF-16 in two steps, by way of UTF-8.
        const std::string utf8 =
            platform::graphics::MacRomanToUTF8(static_cast<const unsigned char*>(data), size_t(size));
        platform::cf::DecodeUTF8(utf8, units, true);
    }
    else
        return paramErr;
    // Reached only for a known type, so a rejected one leaves text and selection untouched.
    // Afterwards the caret stands behind the new text.
    Replace(*object, start, end, units);
    TXNUpdate(object);
    return noErr;
}

void TXNGetSelection(TXNObject object, TXNOffset* start, TXNOffset* end)
{
    if (!object)
        return;
    if (start)
        *start = object->selStart;
    if (end)
        *end = object->selEnd;
}

OSStatus TXNSetSelection(TXNObject object, TXNOffset start, TXNOffset end)
{
    if (!object)
        return paramErr;
    object->selStart = Clamp(*object, start);
    // The end is raised to the start if it lies before it, so a reversed pair such as 4 and 2
    // becomes a caret at 4.
    object->selEnd = std::max(object->selStart, Clamp(*object, end));
    TXNUpdate(object);
    return noErr;
}

void TXNShowSelection(TXNObject object, Boolean)
{
    // Drawing always scrolls the caret into the frame.
    TXNUpdate(object);
}

// In bytes, not units: 5 units give 10, and a null object gives 0.
ItemCount TXNDataSize(TXNObject object)
{
    return object ? ItemCount(object->text.size()) * 2 : 0;
}
