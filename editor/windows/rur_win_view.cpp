/*
 * Keeps a document window's scroll bar, waveform, placards, cursor and pointer read-out in step
 * with its view, the frames viewStart to viewEnd. A jump to a time or frame works out a new range
 * in 64 bits, sets redrawMode to -1, has the samples drawn and then sets the scroll bar's maximum
 * before its value, because the value is scaled by the maximum. The bar's action runs the other
 * way, from value to view start. ShowCoords turns the pointer's column into a frame, leaves it in
 * currSample and hands the finished texts to AWM_UpdateInfoLabels, which draws them in the open
 * drawer.
 */
#include "editor/windows/rur_win_view.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/ext_controls.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_contents_list.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_timeoverlay.h"
#include "editor/windows/windows_services.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// The frame under the pointer, worked out by the read-out and used by the mouse tracking.
int32_t currSample = 0;
// Pointer column plus view start of the last read-out. ShowCoords builds no new texts while this
// is unchanged; -1 makes the next call build them.
int64_t last_x = -1;
// While set, a forced read-out no longer counts a pointer outside the waveform area as inside it.
uint8_t gDontSwitchCursor = 0;
char gLastXString[256], gLastYString[256], gLastDurString[256], gLastDTRString[256], gLastBPMString[256];
// The musical length given to the selection, gBeats + gBars * gMeterTop beats, from which the
// read-out derives the BPM figure.
int32_t gBeats = 0, gBars = 0, gMeterTop = 4;
// The processing tool bar's window: the shell sets it, the read-out consults it.
WindowRef TB = nullptr;
uint8_t gWheelMouseDown = 0;
uint8_t gDontRedraw = 0;

namespace
{

// Steps of the scroll bar per visible span.
constexpr int64_t kStepsPerSpan = 12;

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
// and the rest is clamped first.
int64_t TruncTo64(double v)
{
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

// Without a window the rectangle is empty, so callers need no check of their own.
Rect ViewPortRect(WindowRef window)
{
    Rect r{};
    if (window)
        GetWindowPortBounds(window, &r);
    return r;
}

// Sets a placard's static text and draws it when the window exists.
void SetPlacard(RURWin* w, ControlRef control, const char* text)
{
    if (!control)
        return;
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
    if (s)
    {
        // The tag takes the string reference itself, so the size and address are those of the
        // pointer. The reference created above is released here.
        SetControlData(control, 0, kControlStaticTextCFStringTag, Size(sizeof s), &s);
        CFRelease(s);
    }
    if (w->window)
        Draw1Control(control);
}

} // namespace

// ---- View, scrolling and redraw ----

int32_t RUR_WinSliderMaximum(int32_t length, int32_t viewStart, int32_t viewEnd)
{
    // In 64 bits: a long document viewed a few frames at a time has more steps than 32 bits hold.
    const int64_t span = int64_t(viewEnd) - viewStart + 1;
    if (span == 0)
        return 0;
    const double spans = double(length) / double(span);
    if (spans == 1.0)
        return 0;
    // One span's worth of steps is taken off because the last view starts one span before the end.
    // With 4800 frames and 1200 in view there are 4 spans, giving 12 * 4 - 12 = 36; a broken
    // number of spans is rounded up.
    const int64_t maximum = kStepsPerSpan * int64_t(std::ceil(spans)) - kStepsPerSpan;
    // The cap leaves room for adding the steps of one span back without passing 32 bits.
    return int32_t(std::clamp<int64_t>(maximum, 0, std::numeric_limits<int32_t>::max() - kStepsPerSpan));
}

// Maps a view start to a bar step, rounding up. With 4800 frames and maximum 36 a step is 4800 /
// 48 = 100 frames, so start 1200 gives 12, start 1250 gives 13 and the last view's start 3600
// gives 36.
int32_t RUR_WinSliderValue(int32_t length, int32_t viewStart, int32_t maximum)
{
    if (length <= 0)
        return 0;
    const double framesPerStep = double(length) / (double(maximum) + double(kStepsPerSpan));
    return int32_t(std::clamp<int64_t>(TruncTo64(std::ceil(double(viewStart) / framesPerStep)), 0, maximum));
}

// Sets the range only. After a change of span RUR_ThumbWinSlider must follow, or the thumb keeps a
// value that was scaled to the old maximum.
void RUR_UpdateWinSlider(const RURWin* w)
{
    if (!w->scrollBar)
        return;
    ExtSetControlMaximum(w->scrollBar, RUR_WinSliderMaximum(w->editList->length, w->viewStart, w->viewEnd));
    ExtSetControlMinimum(w->scrollBar, 0);
    if (w->window)
        DrawControls(w->window);
}

void RUR_ThumbWinSlider(const RURWin* w)
{
    if (!w->scrollBar)
        return;
    // The maximum is read back from the control and not worked out again, so RUR_UpdateWinSlider
    // has to run first when the span or the length has changed.
    const int32_t maximum = ExtGetControlMaximum(w->scrollBar);
    if (int64_t(maximum) + kStepsPerSpan != 0)
        ExtSetControlValue(w->scrollBar, RUR_WinSliderValue(w->editList->length, w->viewStart, maximum));
    if (w->window)
        DrawControls(w->window);
}

void UpdateWindow(int16_t index, Boolean fullUpdate)
{
    if (index < 0 || index >= numRURWin)
        return;
    RURWin* w = &gafmWin[index];
    if (w->noDisplay || w->hidden || !w->window)
        return;
    // The caller's port and device are saved before the first SetPort and put back on both ways
    // out below.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetPort(GetWindowPort(w->window));
    if (fullUpdate)
        RUR_UpdateWinSlider(w);
    Rect area = ViewPortRect(w->window);
    NormalizeRect(&area);
    // The insets leave out the margins at the sides, the 30 rows at the top and the strips at the
    // bottom, so the copy below does not paint over them.
    area.left = int16_t(area.left + 16);
    area.right = int16_t(area.right - 16);
    area.top = int16_t(area.top + 30);
    area.bottom = int16_t(area.bottom - 32);
    if (fullUpdate)
    {
        DrawControls(w->window);
        AWM_UpdatePlacardText(w);
        // The Options menu is shared by the documents, so only the front one may change its check
        // mark.
        if (FrontNonFloatingWindow() == w->window)
            if (MenuRef options = GetMenuHandle(kOptionsMenuID))
                CheckMenuItem(options, 4, false);
        KTB_ToolbarRefresh(w->docToolbar);
        KTB_ToolbarRefresh(w->drawerToolbar);
    }
    // Without both offscreen images there is nothing to copy, but the controls and placards above
    // have already been brought up to date.
    if (!w->offscreen || !w->offscreen2)
    {
        SetGWorld(savedPort, savedDevice);
        return;
    }
    const bool locked1 = LockPixels(GetGWorldPixMap(w->offscreen));
    const bool locked2 = LockPixels(GetGWorldPixMap(w->offscreen2));
    if (!locked1 || !locked2)
        ErrMessText("Unable to draw.", 0);
    RUR_ImageToScrap(w, &area);
    // The selection is drawn while offscreen2 is the port, before the copy to the window, so the
    // screen receives waveform and selection together.
    SetGWorld(w->offscreen2, nullptr);
    RUR_DrawSelection(w, &area, true);
    RUR_ScrapToScreen(w, &area, w->window, GetPortBitMapForCopyBits(GetWindowPort(w->window)));
    if (locked1)
        UnlockPixels(GetGWorldPixMap(w->offscreen));
    if (locked2)
        UnlockPixels(GetGWorldPixMap(w->offscreen2));
    SetGWorld(savedPort, savedDevice);
}

void AWM_GotoTime(RURWin* w, float seconds, Boolean placeInsertion)
{
    const int64_t length = w->editList->length;
    const double rate = w->editList->rate;
    if (seconds < 0)
        seconds = 0;
    // A time past the end becomes the end of the document. The rate is tested because it is the
    // divisor.
    if (double(rate) * seconds > double(length) && rate > 0)
        seconds = float(double(length) / rate);
    const int64_t span = int64_t(w->viewEnd) - w->viewStart;
    const float r = float(int64_t(rate));
    // Positions in 64 bits: a start late in a long document plus the span can pass 32 bits.
    int64_t start = TruncTo64(double(r * seconds));
    int64_t end = TruncTo64(double(r * seconds + float(span)));
    if (start < 0)
    {
        end -= start;
        start = 0;
    }
    if (start >= length)
        start = length;
    // A view running past the end slides back with its span kept. With 10000 frames and a span of
    // 1000, a time at frame 9600 would end at 10600, so the view becomes 9000 to 10000.
    if (end >= length)
    {
        end = length;
        start = std::max<int64_t>(end - span, 0);
    }
    if (start < 0)
        start = 0;
    // Taken from the time itself and not from start, so sliding the view back does not move the
    // insertion point: it stays at 9600 in the example above.
    if (placeInsertion)
        w->selStart = w->selEnd = int32_t(std::clamp<int64_t>(TruncTo64(double(r * seconds)), 0, length));
    // When the view comes out the same nothing is drawn, even if the insertion point moved.
    if (start != w->viewStart || end != w->viewEnd)
    {
        w->redrawMode = -1;
        const Rect port = ViewPortRect(w->window);
        RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
        RUR_UpdateWinSlider(w);
        RUR_ThumbWinSlider(w);
    }
}

void CenterTimeInView(RURWin* w, int32_t frame, Boolean placeInsertion)
{
    int64_t half = (int64_t(w->viewEnd) - w->viewStart) / 2;
    // With Shift the old span is ignored and one pixel stands for one frame of window width: 800
    // pixels give half = 200, a view of 400 frames.
    if (kbdSHIFT)
    {
        const Rect port = ViewPortRect(w->window);
        half = (port.right - port.left) / 4;
    }
    // In 64 bits: a frame late in a long document plus half the span can pass 32 bits.
    int64_t start = int64_t(frame) - half, end = int64_t(frame) + half;
    // The part cut off before frame 0 is added at the end to keep the width: frame 300 with half
    // 1000 gives -700 to 1300, which becomes 0 to 2000.
    if (start < 0)
    {
        end -= start;
        start = 0;
    }
    if (placeInsertion)
        w->selStart = w->selEnd = frame;
    w->redrawMode = -1;
    const Rect port = ViewPortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}

void RUR_ForceRedraw(RURWin* w, Boolean dropOverview)
{
    if (dropOverview && w->reduxCopy)
    {
        // The pointer and the block count are cleared along with the memory, so that nothing reads
        // the freed overview or counts blocks in it.
        ZephDisposePtr(w->reduxCopy);
        w->reduxCopy = nullptr;
        w->reduxCopyBlocks = 0;
    }
    w->redrawMode = -1;
    // -1 matches no real range, so the range drawn last cannot be taken for the one wanted now.
    // The view itself stays, which is why the scroll bar needs no update.
    w->drawnStart = w->drawnEnd = -1;
    w->redrawOverview = 1;
    const Rect port = ViewPortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd, w->editList->channels, nullptr);
}

void RUR_ResumeEventRedrawAll()
{
    // UpdateWindow itself skips documents that are hidden or have no window, so each index can be
    // passed.
    for (int16_t i = 0; i < numRURWin; ++i)
        UpdateWindow(i, true);
}

// ---- Placards ----

void RUR_BottomStrip(const Rect& port, int16_t infoWidth, Rect* scroll, Rect* info, Rect* max)
{
    constexpr int kLeft = 80, kSmallestBar = 64;
    // Held to at least kLeft, so that a very narrow window gives empty rectangles and not reversed
    // ones.
    const int top = port.bottom - 16, right = std::max<int>(port.right - 15, kLeft);
    int split = std::max<int>(kLeft, (port.left + port.right) / 2);
    // The info text may push the split to the right of the middle as long as the bar keeps 64
    // pixels. In a window 600 wide the right end is 585 and the middle 300: a text of 150 leaves
    // 300, one of 300 moves the split to 380, and one of 600 stops at 521.
    if (kLeft + infoWidth > split)
        split = std::max(split, std::min<int>(kLeft + infoWidth, right - kSmallestBar));
    split = std::min(split, right);
    if (scroll)
        *scroll = Rect{int16_t(top), int16_t(split), port.bottom, int16_t(right)};
    if (info)
        *info = Rect{int16_t(top), int16_t(kLeft), port.bottom, int16_t(split)};
    if (max)
        *max = Rect{int16_t(top), 0, port.bottom, int16_t(kLeft)};
}

// Measures the info text last shown and places the three bottom controls side by side. When there
// is no text or measuring fails, the needed width stays 0 and the split falls in the middle.
void RUR_LayOutBottomStrip(RURWin* w)
{
    if (!w || !w->window)
        return;
    Rect port{};
    GetWindowPortBounds(w->window, &port);
    // The format line's width in the placard's font, with a few pixels to spare.
    int16_t needed = 0;
    if (w->infoText && w->lastInfoText[0])
        if (CFStringRef s = CFStringCreateWithCString(nullptr, w->lastInfoText, kCFStringEncodingMacRoman))
        {
            Point size{0, 0};
            if (GetThemeTextDimensions(s, kThemeSystemFont, kThemeStateActive, false, &size, nullptr) == noErr)
                needed = int16_t(std::min(size.h + 4, 32000));
            CFRelease(s);
        }
    Rect scroll{}, info{}, max{};
    RUR_BottomStrip(port, needed, &scroll, &info, &max);
    for (const auto& [control, r] :
         {std::pair{w->scrollBar, scroll}, std::pair{w->infoText, info}, std::pair{w->maxText, max}})
    {
        if (!control)
            continue;
        Rect now{};
        GetControlBounds(control, &now);
        // A control that already has its place is left alone, so calling this without a change
        // moves nothing.
        if (now.top == r.top && now.left == r.left && now.bottom == r.bottom && now.right == r.right)
            continue;
        MoveControl(control, r.left, r.top);
        SizeControl(control, int16_t(r.right - r.left), int16_t(r.bottom - r.top));
    }
}

void AWM_UpdatePlacardText(RURWin* w)
{
    const AAMEditList* list = w->editList;
    // A document converted from 8 bits shows its original depth and not the one it is held in.
    const int bits = w->fromEightBit ? 8 : w->bits;
    // Every piece is formatted into the space that is left: a rate of hundreds of digits (a damaged or
    // hostile header) cuts the line short instead of running past it.
    char text[256] = "";
    size_t used = 0;
    auto append = [&](const char* format, auto... values)
    {
        if (used >= sizeof text - 1)
            return;
        // snprintf returns the length the full text would have had, so used is capped at the last
        // usable byte. Once it gets there, later pieces add nothing.
        const int n = std::snprintf(text + used, sizeof text - used, format, values...);
        if (n > 0)
            used = std::min(sizeof text - 1, used + size_t(n));
    };
    const double rate = list->rate;
    // Rates in whole hundreds read well in kilohertz: 44100 becomes "44.1kHz", while 11025 is
    // written out as "11025.00Hz".
    if (TruncTo64(rate) % 100 == 0)
        append("%3.1lfkHz %d-bit ", rate / 1000.0, bits);
    else
        append("%6.2lfHz %d-bit ", rate, bits);
    append("%s", list->channels == 2 ? "Stereo " : "Mono ");
    const OSType c = w->compressionType;
    // Any other code is shown as its four characters, highest byte first.
    if (c != platform::FourCC("twos"))
        append("%1c%1c%1c%1c ", char(c >> 24), char(c >> 16), char(c >> 8), char(c));
    static const char* const kTypeNames[] = {"AIFF ",     "Sound Designer II ", "WAVE ",  "QuickTime ",
                                             "Redbook ",  "System 7 ",          "Sonic AIFF ", "Paris ",
                                             "JAM Image ", ".au "};
    if (w->fileType >= 0 && w->fileType <= 9)
    {
        append("%s", kTypeNames[w->fileType]);
        if (w->fileType == 2 && w->broadcastChunk)
            append("%s", "[BAE] ");
    }
    else
    {
        // An unknown type replaces everything before it.
        used = 0;
        text[0] = 0;
        append("%s", "Unknown ");
    }
    // The size counts in 64 bits: frames times bytes per sample passes 32 bits beyond 2 GiB of audio.
    char size[48];
    RUR_PlacardSizeText(RUR_PlacardKilobytes(w), size, sizeof size);
    append("%s", size);
    if (std::strcmp(text, w->lastInfoText) != 0)
    {
        // The text has to be stored before the layout, which measures lastInfoText to find the
        // width the placard needs.
        std::snprintf(w->lastInfoText, sizeof w->lastInfoText, "%s", text);
        SetPlacard(w, w->infoText, text);
        RUR_LayOutBottomStrip(w);
    }
}

void RUR_UpdateMaxPlacard(RURWin* w)
{
    if (!w || !w->maxText)
        return;
    char text[256];
    if (w->maxInDecibels)
    {
        // These are 20 * log10 of the largest sample value at 16, 24 and 32 bits, so the figure
        // shown is relative to full scale.
        const double fullScale = w->bits <= 16 ? 90.3 : w->bits <= 24 ? 138.47 : 186.64;
        std::snprintf(text, sizeof text, "Max: %3.1fdB", double(SampleTodB(w->maxLevel)) - fullScale);
    }
    else
    {
        // One percent of the largest sample value at each depth: a 16-bit level of 16384 / 327.67
        // shows as 50.
        const double step = w->bits <= 16 ? 327.67 : w->bits <= 24 ? 83886.07 : 21474836.47;
        std::snprintf(text, sizeof text, "Max: %3ld", long(TruncTo64(w->maxLevel / step)));
    }
    if (std::strcmp(text, w->lastMaxText) != 0)
    {
        std::snprintf(w->lastMaxText, sizeof w->lastMaxText, "%s", text);
        SetPlacard(w, w->maxText, text);
    }
}

// ---- The scroll bar's action ----

// The action routine of a document window's scroll bar: arrows step once, the page areas three
// quarters of the visible span, and the thumb gives its own value; the view follows.
void dmyScrollAction(ControlRef control, ControlPartCode part)
{
    if (currRURWin < 0 || currRURWin >= numRURWin)
        return;
    RURWin* w = &gafmWin[currRURWin];
    if (!control || control != w->scrollBar)
        return;
    // The bar has twelve steps per visible span: a page is three quarters of it.
    const int32_t page = int32_t(kStepsPerSpan * 3 / 4);
    // Held in 64 bits until it is clamped, so a step beyond either end of the range cannot wrap.
    int64_t value = ExtGetControlValue(control);
    switch (part)
    {
    // The Control Manager's part codes: 20 and 21 are the arrows, 22 and 23 the page areas, 129
    // the thumb. Other parts leave the view alone.
    case 20:
        value -= 1;
        break;
    case 21:
        value += 1;
        break;
    case 22:
        value -= page;
        break;
    case 23:
        value += page;
        break;
    case 129:
        ExtThumbRecalcControl(control);
        value = ExtGetControlValue(control);
        break;
    default:
        return;
    }
    const int32_t maximum = ExtGetControlMaximum(control);
    value = std::clamp<int64_t>(value, 0, maximum);
    ExtSetControlValue(control, int32_t(value));
    // The view start follows the value; the span is kept (in 64 bits, as a late start plus the span
    // can pass 32 bits).
    const int64_t length = w->editList->length;
    const int64_t span = int64_t(w->viewEnd) - w->viewStart;
    // The same scale as in RUR_WinSliderValue, used backwards: with 4800 frames and maximum 36 a
    // step is 100 frames, so value 12 starts the view at frame 1200.
    const double framesPerStep = double(length) / (double(maximum) + double(kStepsPerSpan));
    const int64_t start = std::clamp<int64_t>(TruncTo64(double(value) * framesPerStep), 0, length);
    // Drawn whole: the waveform, its ruler and the overview's frame for the new view (a partial redraw
    // of the scrolled image left the ruler short of the right edge). Between the steps of one wheel
    // turn only the bar's value moves; the last step draws.
    w->redrawMode = -1;
    if (!gDontRedraw)
    {
        const Rect port = ViewPortRect(w->window);
        RUR_DrawSamplesInWindow(w, w->window, &port, start, start + span, w->editList->channels, nullptr);
    }
    RUR_ThumbWinSlider(w);
}

// ---- Pointer read-out ----

namespace
{

// The editor's cursors by resource: the tool cursors 400 to 409 (entry k of the tool table is
// resource 400 + k) and the selection cursors.
constexpr int16_t kToolCursorBase = 400;
constexpr int16_t kLeftSelectCursorID = 270, kRightSelectCursorID = 271, kSelectCursorID = 272;
constexpr int16_t kArrowCursorID = 0; // the system arrow
// The cursor chosen last, -1 before the first choice.
int16_t sCurrentCursorID = -1;

// Sets a cursor only when it differs from the last one. The id is remembered even if its resource
// cannot be loaded; the arrow is then shown, and loading is not tried again until another cursor
// has been chosen.
void ChooseCursor(int16_t id)
{
    if (id == sCurrentCursorID)
        return;
    sCurrentCursorID = id;
    CursHandle h = id == kArrowCursorID ? nullptr : GetCursor(id);
    if (h && *h)
        SetCursor(*h);
    else
        SetThemeCursor(kThemeArrowCursor);
}

// A frame, a length or a distance as a time in the current unit (compact form).
std::string SelectionTimeText(RURWin* w, int64_t frames, Boolean addOffset)
{
    char text[64] = "";
    // The formatter takes 32-bit frames, so larger counts are held at the limits and do not wrap.
    RUR_MakeTimeString(w, w->editList->rate, int32_t(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX)),
                       addOffset, ThePreferences().mousePosMode, text, false);
    return text;
}

bool IsDocumentWindow(WindowRef window)
{
    return window && FindMyWindow(window) >= 0;
}

} // namespace

// The point is in the coordinates of the current port, since LocalToGlobal converts from that
// port; the caller must have set it. titleAllowance extends the content area upwards to take in
// the title bar. A window that does not float counts only when it is in front.
Boolean PtInFloater(Point point, WindowRef window, int16_t titleAllowance, Boolean floating)
{
    if (!window || !IsWindowVisible(window))
        return false;
    if (!floating && window != FrontNonFloatingWindow())
        return false;
    Rect bounds{};
    GetWindowBounds(window, kWindowContentRgn, &bounds);
    bounds.top = int16_t(bounds.top - titleAllowance);
    Point global = point;
    LocalToGlobal(&global);
    return PtInRect(global, &bounds);
}

Boolean PtOverMarker(Point point)
{
    if (currRURWin < 0 || currRURWin >= numRURWin)
        return false;
    RURWin* w = &gafmWin[currRURWin];
    if (!w->window)
        return false;
    Rect port = ViewPortRect(w->window);
    NormalizeRect(&port);
    // Frames per pixel across the waveform. With 5000 frames in a window 1064 wide this is 5, so a
    // marker 1000 frames into the view stands at column 48 + 200 = 248 and its flag covers 238 to
    // 258.
    const float F = float(int64_t(w->viewEnd) - w->viewStart) / float(std::max(1, port.right - port.left - 64));
    if (F <= 0)
        return false;
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        const int64_t x = TruncTo64(48 + double(int64_t(w->markers[i].position) - w->viewStart) / F);
        // Columns this far out would wrap in the 16-bit rectangle and could seem to lie under the
        // pointer.
        if (x < -32000 || x > 32000)
            continue;
        const Rect flag{int16_t(port.bottom - 62), int16_t(x - 10), int16_t(port.bottom - 33), int16_t(x + 10)};
        if (PtInRect(point, &flag))
            return true;
    }
    return false;
}

// Updates cursor and read-out for the pointer or a given point. The result is 0 except while the
// button is held beyond a side of the waveform: then it is the distance in pixels, positive on the
// right and negative on the left, by which a caller can scroll.
int16_t ShowCoords(RURWin* w, Boolean selecting, Boolean force, Boolean fromEnd, int16_t markerIndex,
                   Boolean usePoint, Point point)
{
    if (!w || !w->window)
        return 0;
    if (force)
        last_x = -1;
    // GetMouse and the tests for other windows work in the current port's coordinates, so the port
    // is set before them.
    SetPort(GetWindowPort(w->window));
    std::string X, Y, Sel, DTR;
    Point pt = point;
    if (!usePoint)
        GetMouse(&pt);
    Rect port = ViewPortRect(w->window);
    const Rect A{int16_t(port.top + 30), int16_t(port.left + 46), int16_t(port.bottom - 16), int16_t(port.right - 16)};
    const int16_t overviewRows = w->showOverview ? int16_t((A.bottom - A.top) / 4 + 16) : 0;
    const bool inOverview = w->showOverview && pt.v >= A.top && pt.v < A.top + overviewRows;

    // Another window under the pointer: the floating tool bar or a marker's flag (never while a
    // selection is dragged).
    bool overOther = false;
    if (!gMakingSelection)
        overOther = PtOverMarker(pt) || (ThePreferences().gShowToolbar && PtInFloater(pt, TB, 14, true));
    const bool frontIsDocument = IsDocumentWindow(FrontNonFloatingWindow());
    // The button is asked last: reading it takes the next pointer move off the queue.
    if ((overOther && gMarkerInMotion == -1 && !Button()) || gPlaylistIsFront || !frontIsDocument)
        ChooseCursor(kToolCursorBase);

    const int64_t length = w->editList->length;
    // A forced call gets here with the pointer anywhere; the frame is clamped further down, so the
    // read-out still has something valid to show.
    if ((PtInRect(pt, &A) && !overOther) || (force && !gDontSwitchCursor))
    {
        // The overview fits the whole document into the width; the waveform below it shows just
        // the view.
        const int64_t span = inOverview ? length : int64_t(w->viewEnd) - w->viewStart;
        const bool option = isPressed(58);
        if (!overOther && frontIsDocument)
        {
            // Cursors of the ordinary tools come in pairs, the second for the overview: tool 2
            // gives 402, or 403 there. Tool 1 over the waveform has its own cursors by channel:
            // with no overview and a port bottom of 432 a quarter is 100 rows, so a stereo
            // document shows the left cursor above row 100 and the right one from row 300.
            int16_t id;
            if (w->tool == 4)
                id = kToolCursorBase + 6;
            else if (w->tool == 3 && option)
                id = kToolCursorBase + 8;
            else if (w->tool == 1 && !inOverview && gMarkerInMotion == -1)
            {
                id = kSelectCursorID;
                if (w->editList->channels == 2)
                {
                    const int top = w->showOverview ? (port.bottom - A.top) / 4 + 24 : 0;
                    const int quarter = (port.bottom - 32 - top) / 4;
                    if (pt.v < top + quarter)
                        id = kLeftSelectCursorID;
                    else if (pt.v >= port.bottom - 32 - quarter)
                        id = kRightSelectCursorID;
                }
            }
            else
                id = int16_t(kToolCursorBase + 2 * (std::max<int16_t>(w->tool, 1) - 1) + (inOverview ? 1 : 0));
            ChooseCursor(id);
        }
        // An empty document has no frame to name, and the clamp below needs an upper bound of at
        // least 0.
        if (length <= 0)
            return 0;

        const double F = double(span) / double(std::max(1, A.right - A.left - 4));
        // Column 48 is the first frame shown: at 5 frames per pixel and view start 10000, column
        // 148 is frame 10500.
        int64_t frame = TruncTo64((pt.h - 48) * F + (inOverview ? 0.0 : double(w->viewStart)));
        frame = std::clamp<int64_t>(frame, 0, length - 1);
        currSample = int32_t(frame);
        const bool right =
            w->editList->channels == 2 && pt.v > A.top + (overviewRows + (port.bottom - 30) - A.top) / 2;

        int32_t v = 0;
        // The sample is fetched only when something displays it and the document is idle: nothing
        // queued for playback, no selection being dragged, no processing and redrawMode at -2.
        // Otherwise the value stays 0.
        if (RUR_AQCount() == 0 && (w->drawerOpen || ThePreferences().gShowOverlay) && w->redrawMode == -2 &&
            !selecting && w->processCount == 0)
        {
            Ptr p = nullptr;
            if (AAM_GetSample(w, int32_t(frame), right ? 1 : 0, w->editList, 0, 0, -1, 1, &p, nullptr, false) >= 1 &&
                p)
            {
                // 8-bit samples are brought to the 16-bit range, because the percent and decibel
                // scales below treat every depth up to 16 alike.
                if (w->bits <= 8)
                    v = int32_t(*reinterpret_cast<const int8_t*>(p)) * 256;
                else if (w->bits <= 16)
                {
                    int16_t s;
                    // Copied bytewise, since the pointer need not be aligned for the wider type.
                    std::memcpy(&s, p, 2);
                    v = s;
                }
                else
                    std::memcpy(&v, p, 4);
            }
        }
        char text[128];
        if (ThePreferences().sampleValueMode == 0)
            std::snprintf(text, sizeof text, "%+06d", v);
        else if (ThePreferences().sampleValueMode == 1)
        {
            const double step = w->bits <= 16 ? 327.67 : w->bits <= 24 ? 83886.08 : 21474836.48;
            // The sign is dropped for display: a 16-bit sample of -16384 shows as 50%.
            const int16_t percent = int16_t(TruncTo64(v / step));
            std::snprintf(text, sizeof text, "%ld%%", long(std::abs(int32_t(percent))));
        }
        else
        {
            const double fullScale = w->bits <= 16 ? 90.3 : w->bits <= 24 ? 138.47 : 186.64;
            std::snprintf(text, sizeof text, "%4.2fdB", double(SampleTodB(std::fabs(double(v)))) - fullScale);
        }
        Y = text;

        // In 64 bits: a late view start plus the pointer's column can pass 32 bits.
        const int64_t key = int64_t(pt.h) + w->viewStart;
        // A purely vertical move leaves the key as it was, so the labels wait for the next change
        // of column or view, or for a forced call.
        if (last_x != key)
        {
            const int64_t selLength = std::llabs(int64_t(w->selEnd) - w->selStart);
            const bool marker = markerIndex >= 0 && markerIndex < w->markerCount;
            const int64_t markerPos = marker ? w->markers[markerIndex].position : 0;
            const bool stereo = w->editList->channels == 2;
            if (selecting)
            {
                // While dragging, one end stands still and the pointer stands for the other, so
                // the length runs from the fixed end to the frame under the pointer and not
                // between the stored ends.
                const int64_t fixed = fromEnd ? w->selEnd : w->selStart;
                const int64_t other = fromEnd ? w->selStart : w->selEnd;
                if (ThePreferences().mousePosMode == 1)
                {
                    X = std::to_string(std::min(w->selStart, w->selEnd));
                    Sel = std::to_string(std::llabs(fixed - frame));
                    if (marker)
                        DTR = std::to_string(std::llabs(other - markerPos));
                }
                else
                {
                    X = SelectionTimeText(w, frame, true);
                    if (stereo)
                        X += right ? " [R]" : " [L]";
                    Sel = SelectionTimeText(w, std::llabs(fixed - frame), false);
                }
            }
            else if (ThePreferences().mousePosMode == 1)
            {
                X = std::to_string(frame) + (stereo && right ? " [R]" : " [L]");
                Sel = std::to_string(selLength);
                // In frames the distance to the marker keeps its sign, negative once the pointer
                // is past it; in time units its size alone is shown.
                if (marker)
                    DTR = std::to_string(markerPos - frame);
            }
            else
            {
                X = SelectionTimeText(w, frame, true);
                if (stereo)
                    X += right ? " [R]" : " [L]";
                Sel = SelectionTimeText(w, selLength, false);
                if (marker)
                    DTR = SelectionTimeText(w, std::llabs(frame - markerPos), false);
            }
            // AWM_UpdateInfoLabels rewrites its arguments in place, so it gets local copies in
            // plain buffers.
            char x[256], y[256], sel[256], dtr[256];
            std::snprintf(x, sizeof x, "%s", X.c_str());
            std::snprintf(y, sizeof y, "%s", Y.c_str());
            std::snprintf(sel, sizeof sel, "%s", Sel.c_str());
            std::snprintf(dtr, sizeof dtr, "%s", DTR.c_str());
            AWM_UpdateInfoLabels(w, x, y, sel, dtr);
            last_x = key;
        }
        return 0;
    }

    if (Button())
    {
        port = ViewPortRect(w->window);
        // When the last frame is already in view there is nothing to scroll to: the frame is
        // pinned to the end and 0 is returned. The left side does the same at frame 0.
        if (pt.h > port.right - 16 && w->viewEnd >= length)
        {
            currSample = int32_t(std::max<int64_t>(length - 1, 0));
            return 0;
        }
        if (pt.h < port.left + 42 && w->viewStart == 0)
        {
            currSample = 0;
            return 0;
        }
        if (pt.h > A.right)
            return int16_t(std::min(std::abs(pt.h - A.right), 32767));
        if (pt.h < port.left + 48)
            return int16_t(-std::min(std::abs(pt.h - A.left), 32767));
    }
    // Off the waveform the pointer goes back to the arrow; cursor 400 may stay as well.
    if (sCurrentCursorID != kArrowCursorID && sCurrentCursorID != kToolCursorBase)
        ChooseCursor(kArrowCursorID);
    return 0;
}

void AWM_UpdateInfoLabels(RURWin* w, char* x, char* y, char* sel, char* dtr)
{
    // The globals take their copies first, while the arguments are still zero-terminated; the loop
    // further down turns those into length-prefixed strings.
    std::snprintf(gLastXString, sizeof gLastXString, "%s", x);
    std::snprintf(gLastYString, sizeof gLastYString, "%s", y);
    std::snprintf(gLastDurString, sizeof gLastDurString, "%s", sel);
    std::snprintf(gLastDTRString, sizeof gLastDTRString, "%s", dtr);
    std::snprintf(gLastBPMString, sizeof gLastBPMString, "---");
    if (currRURWin >= 0 && currRURWin < numRURWin)
    {
        const RURWin* c = &gafmWin[currRURWin];
        const int64_t n = int64_t(c->selEnd) - c->selStart;
        // Beats divided by the selection's duration, for the current document and not for w. Two
        // bars of 4 over 176400 frames at 44100 give 8 * 44100 / 176400 * 60 = 120. Without a
        // selection the text stays "---".
        if (n > 0)
            std::snprintf(gLastBPMString, sizeof gLastBPMString, "%3.2lf",
                          double(gBeats + int64_t(gBars) * gMeterTop) * c->editList->rate / double(n) * 60.0);
    }
    // The four texts become length-prefixed in place, as the panel draws them.
    Str255 texts[5];
    const char* sources[5] = {gLastXString, gLastYString, gLastDurString, gLastDTRString, gLastBPMString};
    for (int i = 0; i < 5; ++i)
    {
        // The length has to fit in the one byte in front of the text.
        const size_t n = std::min<size_t>(std::strlen(sources[i]), 255);
        texts[i][0] = uint8_t(n);
        std::memcpy(texts[i] + 1, sources[i], n);
    }
    for (char* s : {x, y, sel, dtr})
    {
        const size_t n = std::min<size_t>(std::strlen(s), 254);
        // Up to 254 characters the shifted text covers its old terminating zero: it needs no more
        // room than before, but the buffer can no longer be read as a C string.
        std::memmove(s + 1, s, n);
        s[0] = char(n);
    }

    // The info overlay belongs to the shell; where it is linked in, it follows the pointer too.
    if (!(w && w->showPending))
        RUR_TOUpdate(texts[0], texts[1], texts[2], texts[3], texts[4]);

    if (w && w->drawerOpen && w->drawer)
    {
        // Fetched once, the first time a drawer is open. Without the picture the panel is an
        // erased area of 160 by 90.
        static PicHandle panel = GetPicture(648);
        CGrafPtr saved = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&saved, &device);
        CGrafPtr drawerPort = GetWindowPort(w->drawer);
        SetPort(drawerPort);
        ForeColor(blackColor);
        BackColor(whiteColor);
        Rect port{};
        GetPortBounds(drawerPort, &port);
        // The panel keeps its own size: bottom at port bottom - 2, right edge at port right - 20.
        Rect frame{0, 0, 90, 160};
        if (panel && *panel)
            frame = (*panel)->picFrame;
        const int16_t width = int16_t(frame.right - frame.left), height = int16_t(frame.bottom - frame.top);
        const Rect at{int16_t(port.bottom - 2 - height), int16_t(port.right - 20 - width), int16_t(port.bottom - 2),
                      int16_t(port.right - 20)};
        if (panel)
            DrawPicture(panel, &at);
        else
            EraseRect(&at);
        const int16_t p = at.left, q = at.top;
        // Offsets from the panel's top left corner. The rows must stay in the order of texts,
        // since each value is drawn at its label's height, from column 41.
        static const struct
        {
            const char* label;
            int16_t dx, dy;
        } kLabels[] = {{"X:", 26, 18}, {"Y:", 26, 34}, {"Sel:", 16, 50}, {"DTR:", 9, 66}, {"BPM:", 9, 82}};
        TextFace(bold);
        for (const auto& l : kLabels)
        {
            Str255 s;
            s[0] = uint8_t(std::strlen(l.label));
            std::memcpy(s + 1, l.label, s[0]);
            CA_DrawSmallAppTextL(s, int16_t(p + l.dx), int16_t(q + l.dy), false);
        }
        TextFace(normal);
        for (int i = 0; i < 5; ++i)
            CA_DrawSmallAppTextL(texts[i], int16_t(p + 41), int16_t(q + kLabels[i].dy), false);
        // Window drawing is buffered, so the flush brings the new values to the screen at once.
        QDFlushPortBuffer(drawerPort, nullptr);
        SetGWorld(saved, device);
    }
}

namespace
{

// The "Contents" window's rows, and those of the document's drawer once its list exists.
void UpdateLists(RURWin* w)
{
    // Either list may not exist yet. A null w refreshes the shared window alone.
    if (gRML)
        RUR_RebuildContentsList(gRML, &gRMLBrowser, true, 0);
    if (w && w->drawer && w->drawerList)
        RUR_RebuildContentsList(w->drawer, &w->drawerList, false, 100);
}

} // namespace

void RUR_InstallWinViewHooks(DocumentsUpcalls::Windows& documents)
{
    // The table is filled by position, so the order here must match the members of view. It has to
    // be installed before the document code calls through it.
    documents.view = {UpdateWindow,          RUR_UpdateWinSlider,  RUR_ThumbWinSlider,      AWM_GotoTime,
                      AWM_UpdatePlacardText, RUR_UpdateMaxPlacard, RUR_DrawSamplesInWindow, UpdateLists};
}
