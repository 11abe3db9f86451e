/*
 * Maps a span of seconds onto pixel columns of a dialog rectangle and back, so that the mouse can
 * move either end of it. The record from TRC_Init holds the range, the span and the two fields;
 * the setters keep the span ordered and refresh the field text, but leave drawing to their caller.
 * TRC_Track turns mouse columns into times, passes them to a setter and redraws after each step.
 * The record stays in use until TRC_Kill frees it.
 */
#include "editor/dialogs/rur_timerangecontrol.h"

#include "editor/common/dialog_utils.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/Events.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr double kCDSampleRate = 44100.0;

void ShowInField(ControlRef field, float t)
{
    if (!field)
        return;
    char text[64];
    TRC_TimeText(t, text);
    Str255 p;
    PStrFromUTF8(text, p);
    SetEditTextText(field, p, true);
}

void DrawTimeText(float t, int16_t h, int16_t v)
{
    char text[64];
    TRC_TimeText(t, text);
    Str255 p;
    PStrFromUTF8(text, p);
    CA_DrawSmallAppTextL(p, h, v, true);
}

} // namespace

void TRC_TimeText(float t, char* text)
{
    // The cast drops any part of a frame: 1.5 s gives 66150 frames. No buffer size is passed on;
    // the callers here supply 64 bytes.
    const int32_t frames = int32_t(kCDSampleRate * t);
    text[0] = 0;
    RUR_MakeTimeString(nullptr, kCDSampleRate, frames, false, kUnitHMS, text, true);
}

TRCControl* TRC_Init(const Rect* frame, float rangeStart, float rangeEnd, float start, float end,
                     ControlRef startField, ControlRef endField)
{
    auto* trc = reinterpret_cast<TRCControl*>(ZephNewPtrClear(sizeof(TRCControl)));
    if (!trc)
        return nullptr;
    trc->trcFrame = *frame;
    trc->trcRangeStart = rangeStart;
    trc->trcRangeEnd = rangeEnd;
    trc->trcStartField = startField;
    trc->trcEndField = endField;
    // The end goes in before TRC_SetStart, which limits the start to it. In the cleared record the
    // end is still 0, so a start of 5 would become 0.
    trc->trcEnd = end;
    TRC_SetStart(trc, start, true);
    TRC_SetEnd(trc, end, true);
    TRC_Draw(trc);
    return trc;
}

void TRC_SetStart(TRCControl* trc, float t, Boolean updateField)
{
    // Stops at the other handle instead of pushing it: with the end at 20, a time of 25 gives 20.
    // The range is not checked here.
    if (t > trc->trcEnd)
        t = trc->trcEnd;
    trc->trcStart = t;
    if (updateField)
        ShowInField(trc->trcStartField, t);
}

void TRC_SetEnd(TRCControl* trc, float t, Boolean updateField)
{
    if (t < trc->trcStart)
        t = trc->trcStart;
    trc->trcEnd = t;
    if (updateField)
        ShowInField(trc->trcEndField, t);
}

int16_t TRC_GetTimelineXPos(TRCControl* trc, float t)
{
    const float span = trc->trcRangeEnd - trc->trcRangeStart;
    if (span == 0.0f)
        return trc->trcFrame.left;
    const float width = float(trc->trcFrame.right - trc->trcFrame.left);
    // With a frame from 10 to 210 and a range of 0 to 60, time 15 falls at 10 + 200 * 0.25 = 60.
    // Times outside the range give columns outside the frame.
    return int16_t(std::trunc(float(trc->trcFrame.left) + width * ((t - trc->trcRangeStart) / span)));
}

float TRC_GetTimePixel(TRCControl* trc, int16_t h)
{
    const int16_t width = int16_t(trc->trcFrame.right - trc->trcFrame.left);
    if (width == 0)
        return trc->trcRangeStart;
    float t = trc->trcRangeStart +
              (trc->trcRangeEnd - trc->trcRangeStart) * float(h - trc->trcFrame.left) / float(width);
    // During a drag the mouse can leave the frame, so the time is held to the range.
    if (t < trc->trcRangeStart)
        t = trc->trcRangeStart;
    if (t > trc->trcRangeEnd)
        t = trc->trcRangeEnd;
    return t;
}

Boolean TRC_Track(TRCControl* trc, Point where)
{
    if (!PtInRect(where, &trc->trcFrame))
        return false;
    // The handle is chosen once, before anything moves, so a drag keeps it even when it meets the
    // other one.
    const bool start = std::abs(where.h - TRC_GetTimelineXPos(trc, trc->trcStart)) <=
                       std::abs(where.h - TRC_GetTimelineXPos(trc, trc->trcEnd));
    auto follow = [&]
    {
        const float t = TRC_GetTimePixel(trc, where.h);
        if (start)
            TRC_SetStart(trc, t, true);
        else
            TRC_SetEnd(trc, t, true);
        TRC_Draw(trc);
    };
    follow();
    // The handle follows the mouse until the button is released, and ends where it was released.
    bool down = true;
    while (down)
    {
        // The button is read before the mouse, so the pass that sees the release still takes the
        // final position.
        down = StillDown();
        GetMouse(&where);
        follow();
    }
    return true;
}

void TRC_Draw(TRCControl* trc)
{
    EraseRect(&trc->trcFrame);
    Rect line = trc->trcFrame;
    // Leaves 14 pixels above and below the line for the start and end labels.
    InsetRect(&line, 0, 14);
    Rect bar = line;
    bar.left = TRC_GetTimelineXPos(trc, trc->trcStart);
    bar.right = TRC_GetTimelineXPos(trc, trc->trcEnd);
    ForeColor(blackColor);
    DrawTimeText(trc->trcStart, bar.left, int16_t(bar.top - 5));
    DrawTimeText(trc->trcEnd, bar.right, int16_t(bar.bottom + 9));
    ForeColor(blackColor);
    FrameRoundRect(&line, 10, 10);
    RGBForeColor(&waveColor[6]);
    PaintRoundRect(&line, 8, 8);
    PaintRoundRect(&line, 9, 9);
    ForeColor(blackColor);
    PaintRect(&bar);
    // Playback belongs to the audio queue; the position is 0 while nothing is queued.
    const float played = RUR_AQCount() == 0 ? 0.0f : float(RUR_AQPosition() / kCDSampleRate);
    const int16_t x = TRC_GetTimelineXPos(trc, played);
    ForeColor(greenColor);
    MoveTo(x, bar.top);
    LineTo(x, int16_t(bar.bottom - 1));
    MoveTo(int16_t(x + 1), bar.top);
    LineTo(int16_t(x + 1), int16_t(bar.bottom - 1));
    ForeColor(blackColor);
    // Flushed here because TRC_Track redraws inside its own loop, and buffered drawing might
    // otherwise not show during the drag.
    GrafPtr port = nullptr;
    GetPort(&port);
    if (port)
        QDFlushPortBuffer(port, nullptr);
}

void TRC_Kill(TRCControl* trc)
{
    ZephDisposePtr(reinterpret_cast<Ptr>(trc));
}
