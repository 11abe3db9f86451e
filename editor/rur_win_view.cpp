/*
 * Keeps a document window's view, scroll bar and information texts in step with its record. Moving
 * the view computes a new frame range, hands it to RUR_DrawSamplesInWindow and then refreshes the
 * scroll bar, whose range and thumb are worked out from the edit list's length and the visible
 * span. UpdateWindow repaints from two offscreen buffers instead of computing the samples' range
 * again. The placard routines build their text afresh but touch the control only when it differs
 * from the text last shown.
 */
#include "editor/rur_win_view.h"

#include "editor/apm_envelope.h"
#include "editor/dialog_helpers.h"
#include "editor/dialog_utils.h"
#include "editor/ext_controls.h"
#include "editor/rur.h"
#include "editor/rur_errors.h"
#include "editor/rur_menus.h"
#include "editor/rur_utils.h"
#include "editor/rur_win.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// The mouse tracking also names this one; defined weakly so that either definition may be linked.
[[gnu::weak]] int32_t currSample = 0;
int64_t last_x = -1;
uint8_t gDontSwitchCursor = 0;
char gLastXString[256], gLastYString[256], gLastDurString[256], gLastDTRString[256], gLastBPMString[256];
int32_t gBeats = 0, gBars = 0, gMeterTop = 4;

namespace
{

// Steps of the scroll bar per visible span.
constexpr int64_t kStepsPerSpan = 12;

// Converting a double outside the 64-bit range is undefined in C++, so the value is clamped first
// to just inside that range; NaN, which clamping would let through, becomes 0.
int64_t TruncTo64(double v)
{
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

// Without a window the result is an empty rectangle at the origin.
Rect PortRect(WindowRef window)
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
    // If the string cannot be made, the control keeps its old text. The string created here is
    // also released here.
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
    if (s)
    {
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
    // A document of 1200 frames seen 120 at a time has 10 spans, so the maximum is 12 * 10 - 12 =
    // 108. The last span is taken off because the thumb marks the start of the view. With 1201
    // frames the count rounds up to 11 and the maximum is 120.
    const double spans = double(length) / double(span);
    if (spans == 1.0)
        return 0;
    const int64_t maximum = kStepsPerSpan * int64_t(std::ceil(spans)) - kStepsPerSpan;
    // The upper limit leaves room to add the twelve steps back without passing 32 bits. A document
    // shorter than its view gives 0.
    return int32_t(std::clamp<int64_t>(maximum, 0, std::numeric_limits<int32_t>::max() - kStepsPerSpan));
}

int32_t RUR_WinSliderValue(int32_t length, int32_t viewStart, int32_t maximum)
{
    if (length <= 0)
        return 0;
    // Adding the span taken off by RUR_WinSliderMaximum gives the steps of the whole document:
    // 1200 / (108 + 12) is 10 frames per step. A view starting at 605 then lies at 60.5 and rounds
    // up to 61.
    const double framesPerStep = double(length) / (double(maximum) + double(kStepsPerSpan));
    return int32_t(std::clamp<int64_t>(TruncTo64(std::ceil(double(viewStart) / framesPerStep)), 0, maximum));
}

void RUR_UpdateWinSlider(const RURWin* w)
{
    if (!w->scrollBar)
        return;
    ExtSetControlMaximum(w->scrollBar, RUR_WinSliderMaximum(w->editList->length, w->viewStart, w->viewEnd));
    ExtSetControlMinimum(w->scrollBar, 0);
    if (w->window)
        DrawControls(w->window);
}

// Places the thumb by the maximum read back from the control, so after a change of zoom or length
// RUR_UpdateWinSlider has to run first.
void RUR_ThumbWinSlider(const RURWin* w)
{
    if (!w->scrollBar)
        return;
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
    // The caller's port and device are saved here and restored on both ways out below.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetPort(GetWindowPort(w->window));
    if (fullUpdate)
        RUR_UpdateWinSlider(w);
    Rect area = PortRect(w->window);
    NormalizeRect(&area);
    area.left = int16_t(area.left + 16);
    area.right = int16_t(area.right - 16);
    area.top = int16_t(area.top + 30);
    area.bottom = int16_t(area.bottom - 32);
    if (fullUpdate)
    {
        DrawControls(w->window);
        AWM_UpdatePlacardText(w);
        if (FrontNonFloatingWindow() == w->window)
            if (MenuRef options = GetMenuHandle(kOptionsMenuID))
                CheckMenuItem(options, 4, false);
    }
    if (!w->offscreen || !w->offscreen2)
    {
        SetGWorld(savedPort, savedDevice);
        return;
    }
    const bool locked1 = LockPixels(GetGWorldPixMap(w->offscreen));
    const bool locked2 = LockPixels(GetGWorldPixMap(w->offscreen2));
    if (!locked1 || !locked2)
        ErrMessText("Unable to draw.", 0);
    // The order matters: the selection is drawn with the second buffer as the current port, after
    // the image step and before the copy to the screen, so the window receives both together.
    RUR_ImageToScrap(w, &area);
    SetGWorld(w->offscreen2, nullptr);
    RUR_DrawSelection(w, &area, true);
    RUR_ScrapToScreen(w, &area, w->window, GetPortBitMapForCopyBits(GetWindowPort(w->window)));
    if (locked1)
        UnlockPixels(GetGWorldPixMap(w->offscreen));
    if (locked2)
        UnlockPixels(GetGWorldPixMap(w->offscreen2));
    SetGWorld(savedPort, savedDevice);
}

// Moves the view to start at the given time, keeping its span. Times below zero or past the end
// are first brought to the nearest end of the document.
void AWM_GotoTime(RURWin* w, float seconds, Boolean placeInsertion)
{
    const int64_t length = w->editList->length;
    const double rate = w->editList->rate;
    if (seconds < 0)
        seconds = 0;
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
    // At the end the view slides back instead of shrinking: with 100000 frames and a span of
    // 44100, a start at 88200 becomes 55900 to 100000.
    if (end >= length)
    {
        end = length;
        start = std::max<int64_t>(end - span, 0);
    }
    if (start < 0)
        start = 0;
    if (placeInsertion)
        w->selStart = w->selEnd = int32_t(std::clamp<int64_t>(TruncTo64(double(r * seconds)), 0, length));
    if (start != w->viewStart || end != w->viewEnd)
    {
        w->redrawMode = -1;
        const Rect port = PortRect(w->window);
        RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
        RUR_UpdateWinSlider(w);
        RUR_ThumbWinSlider(w);
    }
}

void CenterTimeInView(RURWin* w, int32_t frame, Boolean placeInsertion)
{
    int64_t half = (int64_t(w->viewEnd) - w->viewStart) / 2;
    if (kbdSHIFT)
    {
        const Rect port = PortRect(w->window);
        // With Shift the span follows the window, not the old view: a port 800 pixels wide gives
        // 200 frames on each side.
        half = (port.right - port.left) / 4;
    }
    // In 64 bits: a frame late in a long document plus half the span can pass 32 bits.
    int64_t start = int64_t(frame) - half, end = int64_t(frame) + half;
    // Near the beginning the range is moved, not cut: frame 100 with a half span of 500 gives -400
    // to 600, which becomes 0 to 1000.
    if (start < 0)
    {
        end -= start;
        start = 0;
    }
    if (placeInsertion)
        w->selStart = w->selEnd = frame;
    w->redrawMode = -1;
    const Rect port = PortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
    // The slider calls read the view from the record, not from the local start and end, so they
    // follow the draw call that was given the new range.
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}

void RUR_ForceRedraw(RURWin* w, Boolean dropOverview)
{
    if (dropOverview && w->reduxCopy)
    {
        // The record owns this copy. Pointer and block count are cleared together, so a second
        // call does not free it again.
        ZephDisposePtr(w->reduxCopy);
        w->reduxCopy = nullptr;
        w->reduxCopyBlocks = 0;
    }
    w->redrawMode = -1;
    w->drawnStart = w->drawnEnd = -1;
    w->redrawOverview = 1;
    const Rect port = PortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd, w->editList->channels, nullptr);
}

void RUR_ResumeEventRedrawAll()
{
    for (int16_t i = 0; i < numRURWin; ++i)
        UpdateWindow(i, true);
}

// ---- Placards ----

void AWM_UpdatePlacardText(RURWin* w)
{
    const AAMEditList* list = w->editList;
    // An imported 8-bit document holds 16-bit samples by now but still reports its original depth.
    const int bits = w->fromEightBit ? 8 : w->bits;
    char text[256];
    const double rate = list->rate;
    // 44100 Hz reads "44.1kHz", while 11025 Hz is not a multiple of 100 and reads "11025.00Hz".
    if (int64_t(rate) % 100 == 0)
        std::snprintf(text, sizeof text, "%3.1lfkHz %d-bit ", rate / 1000.0, bits);
    else
        std::snprintf(text, sizeof text, "%6.2lfHz %d-bit ", rate, bits);
    std::strcat(text, list->channels == 2 ? "Stereo " : "Mono ");
    const OSType c = w->compressionType;
    if (c != platform::FourCC("twos"))
    {
        char code[8];
        std::snprintf(code, sizeof code, "%1c%1c%1c%1c ", char(c >> 24), char(c >> 16), char(c >> 8), char(c));
        std::strcat(text, code);
    }
    static const char* const kTypeNames[] = {"AIFF ",     "Sound Designer II ", "WAVE ",  "QuickTime ",
                                             "Redbook ",  "System 7 ",          "Sonic AIFF ", "Paris ",
                                             "JAM Image ", ".au "};
    if (w->fileType >= 0 && w->fileType <= 9)
    {
        std::strcat(text, kTypeNames[w->fileType]);
        if (w->fileType == 2 && w->broadcastChunk)
            std::strcat(text, "[BAE] ");
    }
    else
        std::strcpy(text, "Unknown ");
    // The size in 64 bits: frames times bytes per sample passes 32 bits beyond 2 GiB of audio.
    const int64_t bytes = int64_t(list->length) * (w->bits / 8);
    // In kilobytes: 441000 frames of 16-bit stereo at a ratio of 1 are 1764000 bytes, or 1722 K,
    // shown below as 1.68 MB.
    const int64_t k = TruncTo64(double(list->channels) * double(bytes) * w->compressionRatio / 1024.0);
    char size[48];
    if (k < 1024)
        std::snprintf(size, sizeof size, "[%ldk] ", long(k));
    else
        std::snprintf(size, sizeof size, "[%5.2fMB] ", double(k) / 1024.0);
    std::strcat(text, size);
    if (std::strcmp(text, w->lastInfoText) != 0)
    {
        std::snprintf(w->lastInfoText, sizeof w->lastInfoText, "%s", text);
        SetPlacard(w, w->infoText, text);
    }
}

void RUR_UpdateMaxPlacard(RURWin* w)
{
    if (!w || !w->maxText)
        return;
    char text[256];
    if (w->maxInDecibels)
    {
        // Each offset is 20 * log10 of the largest sample at that depth; 32767 gives about 90.3.
        const double fullScale = w->bits <= 16 ? 90.3 : w->bits <= 24 ? 138.47 : 186.64;
        std::snprintf(text, sizeof text, "Max: %3.1fdB", double(SampleTodB(w->maxLevel)) - fullScale);
    }
    else
    {
        // One percent of the largest sample, so a 16-bit peak of 16384 is shown as 50.
        const double step = w->bits <= 16 ? 327.67 : w->bits <= 24 ? 83886.07 : 21474836.47;
        std::snprintf(text, sizeof text, "Max: %3ld", long(TruncTo64(w->maxLevel / step)));
    }
    if (std::strcmp(text, w->lastMaxText) != 0)
    {
        std::snprintf(w->lastMaxText, sizeof w->lastMaxText, "%s", text);
        SetPlacard(w, w->maxText, text);
    }
}
