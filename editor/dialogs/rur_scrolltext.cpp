/*
 * Shows wrapped text in item 2 of a dialog, with a scroll bar created beside it. The text is
 * converted and broken into lines once, when its record is made; scrolling then shifts destRect
 * against the fixed viewRect and redraws. The bar's value counts lines, so a change of value is
 * turned into pixels by adding up the heights of the lines passed. ScrollTextRun covers the
 * sequence of open, modal loop and close, while ScrollTextRedraw and ScrollTextClick handle
 * drawing and clicks. Measuring and drawing use the current port, so the dialog's port has to be
 * set first.
 */
#include "editor/dialogs/rur_scrolltext.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_utils.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>

namespace
{

constexpr int16_t kMargin = 4;
constexpr int16_t kScrollBarWidth = 16;

// Converts to one byte per character, which lets Wrap cut the text at any byte. Characters outside
// Mac Roman become '?'; null or undecodable input gives an empty string.
std::string MacRoman(const char* utf8)
{
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, utf8 ? utf8 : "", kCFStringEncodingUTF8);
    if (!s)
        return {};
    const CFIndex length = CFStringGetLength(s);
    std::string out(size_t(length), '\0');
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingMacRoman, '?', false,
                     reinterpret_cast<uint8_t*>(out.data()), length, &used);
    out.resize(size_t(used));
    CFRelease(s);
    return out;
}

// Wrap measures and ScrollTextUpdate draws with this same font; if the two differed, lines would
// no longer fit the width they were broken for.
void UseTextFont()
{
    TextFont(0);
    TextSize(12);
    TextFace(0);
}

// Breaks the text into lines no wider than width: at line breaks, else after the last space that
// fits, else (a word wider than the view) at the last byte that fits.
void Wrap(ScrollTextRecord& r, int16_t width)
{
    r.lineStarts.clear();
    r.lineHeights.clear();
    FontInfo info{};
    GetFontInfo(&info);
    r.ascent = info.ascent;
    const int16_t height = int16_t(info.ascent + info.descent + info.leading);
    const int32_t n = int32_t(r.text.size());
    int32_t start = 0;
    while (start < n)
    {
        int32_t end = start, breakAt = -1;
        // For "ab cd" where "ab c" fits but the whole does not, the scan stops at byte 4 with
        // breakAt 3, giving lineStarts {0, 3, 5} and two heights.
        while (end < n && r.text[size_t(end)] != '\r' && r.text[size_t(end)] != '\n')
        {
            if (TextWidth(r.text.data(), int16_t(start), int16_t(end + 1 - start)) > width)
                break;
            // The space stays with the line it ends, so the next line starts on the word after it.
            if (r.text[size_t(end)] == ' ')
                breakAt = end + 1;
            ++end;
        }
        int32_t next;
        if (end >= n || r.text[size_t(end)] == '\r' || r.text[size_t(end)] == '\n')
            next = end + 1; // the break itself belongs to no line
        else if (breakAt > start)
            next = end = breakAt;
        else
            next = end = std::max(end, start + 1);
        r.lineStarts.push_back(start);
        r.lineHeights.push_back(height);
        start = next;
        (void)end;
    }
    // The closing entry makes lineStarts one longer than lineHeights, so LineEnd can read line + 1
    // for the last line too.
    r.lineStarts.push_back(n);
}

// Leaves out the trailing spaces and line breaks so they are not drawn; a blank line gives its own
// start, hence a length of zero.
int32_t LineEnd(const ScrollTextRecord& r, size_t line)
{
    int32_t end = r.lineStarts[line + 1];
    while (end > r.lineStarts[line] && (r.text[size_t(end - 1)] == '\r' || r.text[size_t(end - 1)] == '\n' ||
                                        r.text[size_t(end - 1)] == ' '))
        --end;
    return end;
}

int32_t TextHeight(const ScrollTextRecord& r)
{
    int32_t h = 0;
    for (int16_t line : r.lineHeights)
        h += line;
    return h;
}

// The heights of lines from (inclusive) to to (exclusive).
int16_t HeightOfLines(const ScrollTextDialog& state, int16_t from, int16_t to)
{
    int32_t sum = 0;
    for (int16_t line = from; line < to; ++line)
        sum += ScrollTextLineHeight(state, line);
    // The limits are symmetric so that callers can negate the result and still fit it in an
    // int16_t.
    return int16_t(std::clamp<int32_t>(sum, -32767, 32767));
}

} // namespace

// The caller owns the record and releases it with ScrollTextDispose. Lines are wrapped to the view
// less a margin on both sides: a view 300 pixels wide wraps at 292.
ScrollTextRecord* ScrollTextNew(const Rect& view, const char* utf8)
{
    auto* r = new ScrollTextRecord;
    r->viewRect = view;
    r->destRect = view;
    r->text = MacRoman(utf8);
    UseTextFont();
    Wrap(*r, int16_t(view.right - view.left - 2 * kMargin));
    return r;
}

void ScrollTextDispose(ScrollTextRecord* record)
{
    delete record;
}

// A positive dv moves the text down, towards its beginning. Nothing is limited here;
// ScrollTextPinScroll does that.
void ScrollTextScroll(ScrollTextRecord* record, int16_t dv)
{
    if (!record)
        return;
    OffsetRect(&record->destRect, 0, dv);
    ScrollTextUpdate(record);
}

void ScrollTextPinScroll(ScrollTextRecord* record, int16_t dv)
{
    if (!record)
        return;
    int32_t move = dv;
    // Downward movement stops when the text's top meets the view's top: with the view at 20 and
    // the text at -10, a dv of 32767 becomes 30.
    if (move > 0)
        move = std::min<int32_t>(move, record->viewRect.top - record->destRect.top);
    else if (move < 0)
    {
        const int32_t bottom = record->destRect.top + TextHeight(*record);
        // Upward movement stops when the text's bottom meets the view's bottom. The inner min
        // gives 0 for text that already ends above that edge, so it stays put.
        move = std::max<int32_t>(move, std::min<int32_t>(0, record->viewRect.bottom - bottom));
    }
    ScrollTextScroll(record, int16_t(move));
}

void ScrollTextUpdate(const ScrollTextRecord* record)
{
    if (!record)
        return;
    // The clip is saved and put back because the port is shared with the rest of the dialog.
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    ClipRect(&record->viewRect);
    EraseRect(&record->viewRect);
    UseTextFont();
    int32_t top = record->destRect.top;
    for (size_t line = 0; line < record->lineHeights.size(); ++line)
    {
        const int32_t bottom = top + record->lineHeights[line];
        // Lines partly inside the view are drawn as well, and the clip cuts them at its edge.
        if (bottom > record->viewRect.top && top < record->viewRect.bottom)
        {
            MoveTo(int16_t(record->destRect.left + kMargin), int16_t(top + record->ascent));
            const int32_t start = record->lineStarts[line];
            DrawText(record->text.data(), int16_t(start), int16_t(LineEnd(*record, line) - start));
        }
        top = bottom;
    }
    SetClip(savedClip);
    DisposeRgn(savedClip);
}

// Returns null with state untouched if the dialog cannot be made. Otherwise state owns the text
// record until ScrollTextClose.
DialogRef ScrollTextOpen(int16_t dialogID, const char* utf8, int16_t widen, ScrollTextDialog& state)
{
    DialogRef d = GetNewDialog(dialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!d)
        return nullptr;
    // Must come before ScrollTextNew, whose font calls and width measurements act on the current
    // port.
    SetPortDialogPort(d);
    SetDialogDefaultItem(d, 1);
    Rect box{};
    GetDialogItem(d, 2, nullptr, nullptr, &box);
    state.widen = widen;
    state.text = ScrollTextNew(box, utf8);
    // The 2-pixel gap is where ScrollTextRedraw puts its frame. A box ending at 300 gets a bar
    // from 302 to 318, so widen must be at least 18 for ScrollTextClick to cover all of it.
    const Rect bar{box.top, int16_t(box.right + 2), box.bottom, int16_t(box.right + 2 + kScrollBarWidth)};
    state.scrollBar = NewControl(GetDialogWindow(d), &bar, nullptr, true, 0, 0, 0, scrollBarProc, 0);
    ScrollTextAdjustScrollBar(state);
    ShowWindow(GetDialogWindow(d));
    return d;
}

bool ScrollTextRun(int16_t dialogID, const char* utf8, int16_t widen, ScrollTextDialog& state,
                   ModalFilterProcPtr filter, void (*update)(DialogRef), ScrollTextRecord** text,
                   ControlRef* scrollBar)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef d = ScrollTextOpen(dialogID, utf8, widen, state);
    if (!d)
        return false;
    *text = state.text;
    *scrollBar = state.scrollBar;
    // update receives only the dialog, so the caller's text and scrollBar pointers are filled in
    // before this first call and before the filter can run.
    update(d);
    ModalFilterUPP upp = NewModalFilterUPP(filter);
    DialogItemIndex item = 0;
    do
        ModalDialog(upp, &item);
    while (item != 1);
    // This deletes the record, which is why the caller's two pointers are cleared straight
    // afterwards.
    ScrollTextClose(d, state);
    *text = nullptr;
    *scrollBar = nullptr;
    SetPort(saved);
    return true;
}

void ScrollTextClose(DialogRef dialog, ScrollTextDialog& state)
{
    // Disposing of the dialog also disposes of the controls in its window, so the scroll bar needs
    // no call of its own.
    if (dialog)
        DisposeDialog(dialog);
    ScrollTextDispose(state.text);
    state = ScrollTextDialog{};
}

// Lines out of range count as 0 high, so HeightOfLines can run past the end of the text without a
// check.
int16_t ScrollTextLineHeight(const ScrollTextDialog& state, int16_t line)
{
    if (!state.text || line < 0 || line >= state.text->LineCount())
        return 0;
    return state.text->lineHeights[size_t(line)];
}

void ScrollTextScrollAction(ScrollTextDialog& state, ControlPartCode part)
{
    ControlRef bar = state.scrollBar;
    if (!bar || !state.text)
        return;
    const int16_t step = (part == kControlPageUpPart || part == kControlPageDownPart) ? 10 : 1;
    const int16_t value = GetControlValue(bar);
    if (part == kControlUpButtonPart || part == kControlPageUpPart)
    {
        if (value > GetControlMinimum(bar))
        {
            const int16_t now = int16_t(std::max<int>(GetControlMinimum(bar), value - step));
            SetControlValue(bar, now);
            ScrollTextScroll(state.text, HeightOfLines(state, now, value));
            // At the first line the oversized pinned scroll brings the text's top exactly to the
            // view's top, taking up any remaining offset.
            if (now == 0)
                ScrollTextPinScroll(state.text, 32767);
        }
    }
    else if (part == kControlDownButtonPart || part == kControlPageDownPart)
    {
        if (value < GetControlMaximum(bar))
        {
            const int16_t now = int16_t(std::min<int>(GetControlMaximum(bar), value + step));
            SetControlValue(bar, now);
            ScrollTextScroll(state.text, int16_t(-HeightOfLines(state, value, now)));
        }
    }
    ScrollTextAdjustScrollBar(state);
}

void ScrollTextTrackThumb(ScrollTextDialog& state, Point local)
{
    const int16_t before = GetControlValue(state.scrollBar);
    // With no action procedure the text stays still during the drag; it moves once afterwards, by
    // the lines between the old and new values.
    TrackControl(state.scrollBar, local, nullptr);
    const int16_t after = GetControlValue(state.scrollBar);
    if (after > before)
        ScrollTextScroll(state.text, int16_t(-HeightOfLines(state, before, after)));
    else if (after < before)
        ScrollTextScroll(state.text, HeightOfLines(state, after, before));
    ScrollTextAdjustScrollBar(state);
}

int16_t ScrollTextAdjustScrollBar(ScrollTextDialog& state)
{
    if (!state.scrollBar)
        return 0;
    SetControlMaximum(state.scrollBar, state.text ? state.text->LineCount() : 0);
    // A text that fits in its view has nothing to scroll: the bar is shown inactive, as a Mac scroll
    // bar is, instead of offering arrows and a thumb that move nothing worth seeing.
    int32_t height = 0;
    if (state.text)
        for (int16_t h : state.text->lineHeights)
            height += h;
    const bool fits = !state.text || height <= state.text->viewRect.bottom - state.text->viewRect.top;
    // The bar stays active while its value is not 0, even if the text fits, so that a scrolled
    // text can be brought back.
    HiliteControl(state.scrollBar,
                  fits && GetControlValue(state.scrollBar) == 0 ? kControlInactivePart : kControlNoPart);
    return GetControlValue(state.scrollBar);
}

void ScrollTextFlashItem(DialogRef dialog, DialogItemIndex item)
{
    Rect box{};
    GetDialogItem(dialog, item, nullptr, nullptr, &box);
    SetPortDialogPort(dialog);
    InvertRect(&box);
    // Flushing before the delay puts the inverted item on screen; the second InvertRect restores
    // the original pixels. Eight ticks are about 0.13 seconds.
    QDFlushPortBuffer(GetDialogPort(dialog), nullptr);
    UInt32 final = 0;
    Delay(8, &final);
    InvertRect(&box);
    QDFlushPortBuffer(GetDialogPort(dialog), nullptr);
}

void ScrollTextRedraw(DialogRef dialog, const ScrollTextDialog& state)
{
    SetPortDialogPort(dialog);
    // The dialog's items are drawn first, then the frame and the text on top. The frame lies
    // outside the item's box, so the erase in ScrollTextUpdate does not touch it.
    UpdateDialog(dialog, nullptr);
    Rect box{};
    GetDialogItem(dialog, 2, nullptr, nullptr, &box);
    InsetRect(&box, -2, -2);
    PenNormal();
    FrameRect(&box);
    ScrollTextUpdate(state.text);
}

bool ScrollTextClick(DialogRef dialog, ScrollTextDialog& state, const EventRecord& event,
                     ControlActionUPP action)
{
    WindowRef window = GetDialogWindow(dialog);
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    // The event's position is in global coordinates; subtracting the content origin makes it local
    // to the window, as the item box and FindControl need.
    const Point local{int16_t(event.where.v - content.top), int16_t(event.where.h - content.left)};
    Rect box{};
    GetDialogItem(dialog, 2, nullptr, nullptr, &box);
    box.right = int16_t(box.right + state.widen);
    if (!PtInRect(local, &box))
        return false;
    ControlRef hit = nullptr;
    const ControlPartCode part = FindControl(local, window, &hit);
    // A click on the text itself also ends here with false, leaving the event to the caller.
    if (!hit || hit != state.scrollBar)
        return false;
    SetPortDialogPort(dialog);
    // The thumb is tracked without the caller's action, since its movement is read from the value
    // afterwards; arrows and page areas use the action while the button is held.
    if (part == kControlIndicatorPart)
        ScrollTextTrackThumb(state, local);
    else
        TrackControl(hit, local, action);
    return true;
}
