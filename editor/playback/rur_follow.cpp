#include "editor/playback/rur_follow.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>

// The driver's play-bar lag.

namespace
{
// A position in frames truncated toward zero, after a seconds-to-frames round trip: frame / R x R may
// come out a hair below the frame it started from, which plain truncation would move back by one.
int32_t WholeFrames(double frames)
{
    return int32_t(std::trunc(frames + (frames >= 0 ? 1e-6 : -1e-6)));
}

// The waveform's area of the port: inset 30 at the top, 16 at the sides and 28 at the bottom.
Rect CursorArea(const Rect& port)
{
    return Rect{int16_t(port.top + 30), int16_t(port.left + 16), int16_t(port.bottom - 28),
                int16_t(port.right - 16)};
}

// Copies a strip of the composed waveform image back over the window, erasing a cursor.
void EraseStrip(RURWin* w, Rect strip)
{
    if (!w->offscreen2 || strip.right <= strip.left || strip.bottom <= strip.top)
        return;
    PixMapHandle pixels = GetGWorldPixMap(w->offscreen2);
    const bool locked = LockPixels(pixels);
    if (!locked)
        ErrMessText("Unable to draw.", 0);
    CopyBits(GetPortBitMapForCopyBits(w->offscreen2), GetPortBitMapForCopyBits(GetWindowPort(w->window)), &strip,
             &strip, srcCopy, nullptr);
    if (locked)
        UnlockPixels(pixels);
}

void DrawWaveformCursor(RURWin* w, const AQEvent& entry, int32_t p, bool driver)
{
    const Rect port = *CA_GetPortRect(w->window);
    Rect area = CursorArea(port);
    if (p < w->viewStart || p > w->viewEnd || !(p <= entry.end || (driver && !ThePlayback().soundOut.gTimeToStop.load())))
        return;
    if (w->showOverview)
        area.top = int16_t(area.top - 8);
    const int32_t x = RUR_FollowCursorColumn(w, port, p);
    if (x == ThePlayback().follow.lastposition && !ThePreferences().animateWhilePlay)
        return;
    const int16_t top =
        w->showOverview ? int16_t(area.top + (area.bottom - area.top) / 4 + 26) : area.top;
    Rect strip{top, int16_t(std::max(ThePlayback().follow.lastposition, 16)), int16_t(area.bottom - 4),
               int16_t(std::min<int32_t>(ThePlayback().follow.lastposition + (isPressed(59) ? 32 : 2), port.right - 16))};
    EraseStrip(w, strip);
    ForeColor(greenColor);
    MoveTo(int16_t(x), top);
    LineTo(int16_t(x), int16_t(area.bottom - 18));
    RGBForeColor(&waveColor[2]);
    MoveTo(int16_t(x + 1), top);
    LineTo(int16_t(x + 1), int16_t(area.bottom - 18));
    ForeColor(blackColor);
    ThePlayback().follow.lastposition = x;
}

void DrawOverviewCursor(RURWin* w, double t, double R)
{
    const Rect port = *CA_GetPortRect(w->window);
    const Rect area = CursorArea(port);
    const int64_t q = WholeFrames(t * R);
    const int32_t pixels = (port.right - 16) - (port.left + 16 + 32);
    // A document with fewer frames than the strip has pixels puts a frame on each pixel.
    const int64_t per = pixels > 0 ? std::max<int64_t>(1, w->editList->length / pixels) : 1;
    const int32_t x2 = int32_t(std::min<int64_t>(q / per + port.left + 48, port.right - 18));
    if (x2 == ThePlayback().follow.lastposition2 || !w->showOverview)
        return;
    const Rect strip{int16_t(port.top + 30), int16_t(std::max(ThePlayback().follow.lastposition2, 32)),
                     int16_t((port.bottom - 16 - (port.top + 30)) / 4 + 30),
                     int16_t(std::min(std::max(ThePlayback().follow.lastposition2 + 32, 32), int32_t(port.right - 16)))};
    EraseStrip(w, strip);
    ForeColor(greenColor);
    const int16_t top = int16_t(area.top + 2), bottom = int16_t(area.top + (area.bottom - area.top) / 4 + 2);
    for (int32_t x : {x2, x2 + 1})
    {
        MoveTo(int16_t(x), top);
        LineTo(int16_t(x), bottom);
    }
    ForeColor(blackColor);
    ThePlayback().follow.lastposition2 = x2;
}

} // namespace

int32_t RUR_FollowCursorColumn(const RURWin* w, const Rect& port, int32_t p)
{
    Rect area = CursorArea(port);
    const double width = double(w->viewEnd) - w->viewStart;
    const double pixels = double(area.right - (area.left + 32));
    int64_t x = 48;
    if (width > 0 && pixels > 0)
        x += int64_t((double(p) - w->viewStart) / (width / pixels));
    return int32_t(std::min<int64_t>(x, port.right - 18));
}

double RUR_FollowTime(int16_t index, RURWin* w, uint32_t now)
{
    const AQEvent& entry = ThePlayback().queue.audio_Q[index];
    // A playlist entry plays at the playlist's rate and has no loop.
    const float R = AQIsPlaylist(entry) ? float(RUR_EntryRate(entry)) : float(w->editList->rate);
    const double elapsed = double(ThePlayback().soundOut.gPlayRate) * double(int32_t(now - lastReadClick.load())) * 16.666666666;
    const double boundary = ThePlayback().soundOut.gLastIndex.load();
    double t = 0;
    if (gReverse.load())
        t = (boundary + ThePlayback().soundOut.dbIncSize.load() + elapsed / 1000 * R) / R;
    else
        t = (boundary - ThePlayback().follow.gASIOPlaybarOffset.load() + elapsed / 1000 * R) / R;
    if (gSoundOutputDevice == kOutputDeviceDriver && !gReverse.load())
    {
        // The engine's boundary runs a buffer ahead of what the driver plays near the end.
        if (t * R > entry.end)
            t -= double(ThePlayback().soundOut.dbIncSize.load()) / R;
        if (t * R > entry.end)
            t = double(entry.end) / R;
        // A document's place is the driver's own position when it answers: the frames it has taken
        // since the play began, from the entry's start (the boundary runs a whole refill block ahead
        // of what is heard). Between the driver's switches the ticks carry it on. It never passes the
        // entry's end, where the driver goes on counting the silence after it.
        ASIODriverRecord* d = w && !ThePlayback().driverPlay.gASIOScrub.load() ? RUR_CurrentASIODriver() : nullptr;
        int64_t position = 0, stamp = 0;
        if (d && d->entry.getSamplePosition && d->entry.getSamplePosition(&position, &stamp) == 0)
        {
            const uint32_t frames =
                uint32_t(position) + uint32_t(entry.start) - uint32_t(ThePlayback().driverPlay.gASIOStartTime.load());
            float driven = float(frames) / R;
            if (double(driven) == ThePlayback().driverPlay.gASIOLastTime.load())
                driven += float(double(ThePlayback().soundOut.gPlayRate) * double(int32_t(now - ThePlayback().driverPlay.gASIOLastTick.load())) * 16.66 / 1000.0);
            else
            {
                ThePlayback().driverPlay.gASIOLastTime.store(double(driven));
                ThePlayback().driverPlay.gASIOLastTick.store(now);
            }
            t = std::min(double(driven), double(entry.end) / R);
        }
    }
    int32_t loopStart = 0, loopEnd = 0;
    if (w && entry.loopEndMarker >= 0 && GetLoopStartEnd(w, 0, &loopStart, &loopEnd) == 0)
    {
        const double ls = loopStart / double(R), le = loopEnd / double(R);
        if (t > le)
        {
            // Whole milliseconds, so that a cursor past the loop's end lands where the loop replays.
            const int64_t L = int64_t(std::ceil((le - ls) * 1000));
            const int64_t over = int64_t(t * 1000 - le * 1000);
            if (L > 0)
                t = ls + double(over % L) / 1000;
        }
    }
    return t;
}

void FollowAudio(int16_t index, RURWin* w)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (ThePlayback().queue.numAQ.load() == 0 || index < 0 || index >= ThePlayback().queue.numAQ.load())
        return;
    AQEvent& entry = ThePlayback().queue.audio_Q[index];
    if (AQIsPlaylist(entry))
    {
        const double t = RUR_FollowTime(index, nullptr, TickCount());
        ThePlayback().queue.gPosition = WholeFrames(t * RUR_EntryRate(entry));
        if (!Button())
            APS_FollowAudio(index);
        WT_DrawMeterAmount(1);
        SetPort(saved);
        return;
    }
    if (!w || !w->editList)
        return;
    const uint32_t now = TickCount();
    const double R = float(w->editList->rate);
    const bool driver = gSoundOutputDevice == kOutputDeviceDriver;
    const double t = RUR_FollowTime(index, w, now);
    const int32_t p = WholeFrames(t * R);
    ThePlayback().queue.gPosition = p;

    WT_DrawMeterAmount(1);
    if (ThePreferences().animateWhilePlay)
        AWM_CenterPlaytimeInWindow(w, ThePlayback().queue.gPosition, 0);
    if (w->window && !w->hidden)
    {
        SetPort(GetWindowPort(w->window));
        DrawWaveformCursor(w, entry, p, driver);
        DrawOverviewCursor(w, t, R);
        QDFlushPortBuffer(GetWindowPort(w->window), nullptr);
    }

    // An eighth of a second past the end by this clock the play is over. Through the Sound Manager the
    // channel's own callback ends the entry once the last buffer has played; the clock ends it only
    // when the channel has nothing left to play (that callback never came). A sound thread that runs
    // late on a loaded machine still holds frames, and ending the entry would flush them unheard.
    if (!kbdCTL && ThePlayback().soundOut.gTimeToStop.load() &&
        (driver || (p > entry.end + R * 0.125 && !RUR_AQChannelStillPlays())))
    {
        entry.state = kAQFinished;
        SetPort(saved);
        return;
    }

    if (ThePreferences().scrollWhilePlay &&
        (float(t) < float(w->viewStart / R) || float(t) > float(w->viewEnd / R)))
    {
        if (p > w->viewEnd)
        {
            if (p < entry.end)
                RUR_ViewGotoTime(w, float(t), 0);
        }
        else
            RUR_ViewGotoTime(w, float(t - (double(w->viewEnd) - w->viewStart) / R), 0);
    }
    SetPort(saved);
}
