#include "editor/common/apm_progress.h"

#include "editor/common/common_upcalls.h"
#include "editor/common/cspin.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_task.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

double BARlow = 0, BARhigh = 0;
int32_t BARticker = 0;
Str255 theBARString = {0};
uint32_t BARTicks = 0, startTime = 0;
int32_t lastSecondsRemaining = 100000;
int16_t gCountdownCorrect = 0;
uint8_t showingBAR = 0, gProgressIsIndeterminate = 0, gYieldThreadsPlease = 0, gInGUIThread = 0;
ControlRef progressBAR = nullptr;

namespace
{

uint32_t (*sClock)() = &TickCount;

constexpr int32_t kNoEstimate = 100000;
// Ticks before the bar appears, and before the read-out shows an estimate.
constexpr uint32_t kShowAfter = 30, kEstimateAfter = 120;
// A rising estimate shows only after this many processed updates in a row all rose.
constexpr int16_t kRisingUpdates = 15;
constexpr int32_t kLongestEstimate = 8000;
constexpr int16_t kCancelKeyCommand = 55, kCancelKeyPeriod = 47, kCancelKeyEscape = 53;

const std::string kLayoutFile = []
{
    const char* path = std::getenv("ZEPH_WINDOW_LAYOUT");
    return std::string(path ? path : "");
}();

// The windows' side of the display, as the shell installed it (all null until then).
const APMProgressHooks& ProgressHooks()
{
    return TheCommonUpcalls().shell.progress;
}

// The read-out drawn for the operation under way; empty when none was.
char sShownReadout[32] = "";

WindowRef Transport()
{
    return ProgressHooks().transport ? ProgressHooks().transport() : nullptr;
}

// The window of the Transport's kind that was frontmost when the bar brought the Transport in front of
// it (the document being saved or processed); null when there was none.
WindowRef sFrontBeforeBar = nullptr;

WindowRef FrontOfKind(WindowRef transport)
{
    WindowClass transportClass = 0;
    GetWindowClass(transport, &transportClass);
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
    {
        WindowClass c = 0;
        if (w != transport && IsWindowVisible(w) && GetWindowClass(w, &c) == noErr && c == transportClass)
            return w;
    }
    return nullptr;
}

// Whether `a` is in front of `b` in the windows' order.
bool InFrontOf(WindowRef a, WindowRef b)
{
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
        if (w == a || w == b)
            return w == a;
    return false;
}

Rect BarBounds(WindowRef transport)
{
    Rect content{};
    GetWindowPortBounds(transport, &content);
    return Rect{kProgressTop, kProgressLeft, kProgressBottom, int16_t(content.right - 20)};
}

void UpdateInfoStrip(Boolean inUpdate)
{
    if (ProgressHooks().updateInfoStrip)
        ProgressHooks().updateInfoStrip(inUpdate);
}

// Escape or Command-period pressed while the operation runs, taken from the queue with the other
// events it drops: a quick tap counts though its release has come too (the key is no longer held when
// asked). A press taken before the operation (the Escape that closed an alert) is none of it.
bool sCancelPressed = false;

// Command-period, or Escape (the key that cancels every dialog), held or tapped while this application
// is in front.
bool CancelKeysDown()
{
    return !gAppHidden &&
           (sCancelPressed || (isPressed(kCancelKeyCommand) && isPressed(kCancelKeyPeriod)) || isPressed(kCancelKeyEscape));
}

// The bar's value for a position: 0 to 100 over low to high - 1.
int32_t BarValue(int32_t position)
{
    if (BARhigh == BARlow)
        return 0;
    const double value = std::trunc(100.0 * ((double(position) + 1.0) - BARlow) / (BARhigh - BARlow));
    return int32_t(std::clamp(value, 0.0, 100.0));
}

// Seconds left at the rate seen since the bar appeared; 0 while there is no position past low.
int32_t SecondsRemaining(int32_t position, uint32_t now)
{
    if (double(position) <= BARlow)
        return 0;
    const float msPerPosition = 16.6f * float(now - startTime) / float(double(position) - BARlow);
    const double remaining = double(msPerPosition) * (BARhigh - double(position) - 1.0) / 1000.0;
    return int32_t(std::clamp(std::trunc(remaining), double(INT32_MIN), double(INT32_MAX)));
}

// Serves one pending event without waiting: redraws and the hand-off check; clicks and keys are
// dropped while an operation runs.
void ServeOneEvent()
{
    EventRecord event{};
    if (!GetNextEvent(everyEvent, &event))
        return;
    if (event.what == keyDown)
    {
        const int16_t code = int16_t((event.message & keyCodeMask) >> 8);
        const char character = char(event.message & charCodeMask);
        if (code == kCancelKeyEscape || character == 0x1B || ((event.modifiers & cmdKey) && character == '.'))
            sCancelPressed = true;
    }
    if (event.what == updateEvt && ProgressHooks().serveUpdate)
        ProgressHooks().serveUpdate(event);
    else if (event.what == osEvt && (event.message >> 24) == suspendResumeMessage &&
             (event.message & resumeFlag) && ProgressHooks().resume)
        ProgressHooks().resume();
}

} // namespace

APMProgressHooks APM_ProgressHooks()
{
    return ProgressHooks();
}

void APM_SetProgressClock(uint32_t (*ticks)())
{
    sClock = ticks ? ticks : &TickCount;
}

int16_t APM_ProgressInitiate(int32_t low, int32_t high, int32_t interval, ConstStr255Param text,
                             Boolean immediate)
{
    sCancelPressed = false;
    BARticker = interval;
    sShownReadout[0] = 0;
    theBARString[0] = 0;
    if (text)
        std::memcpy(theBARString, text, size_t(text[0]) + 1);
    BARlow = low;
    BARhigh = high;
    const uint32_t now = sClock();
    BARTicks = immediate ? now - (kShowAfter + 1) : now;
    showingBAR = 0;
    gProgressIsIndeterminate = 0;
    CInitAnimatedCursors(130, 5);
    if (!progressBAR)
        if (WindowRef transport = Transport())
        {
            const Rect bounds = BarBounds(transport);
            if (CreateProgressBarControl(transport, &bounds, 0, 0, 100, false, &progressBAR) != noErr)
                progressBAR = nullptr;
            else
                HideControl(progressBAR);
        }
    CSpinCursor();
    startTime = now;
    lastSecondsRemaining = kNoEstimate;
    gCountdownCorrect = 0;
    gYieldThreadsPlease = 1;
    return immediate ? APM_ProgressUpdate(low) : 1;
}

int16_t APM_ProgressUpdate(int32_t position)
{
    uint32_t now = sClock();
    const uint32_t elapsed = now - BARTicks;
    CSpinCursor();
    WindowRef transport = Transport();
    if (!transport)
        return 1;

    if (position == -1)
    {
        if (progressBAR)
        {
            const Boolean on = true;
            SetControlData(progressBAR, 0, kControlProgressBarIndeterminateTag, sizeof on, &on);
            ShowControl(progressBAR);
        }
        showingBAR = 1;
        gProgressIsIndeterminate = 1;
        UpdateInfoStrip(false);
        IdleControls(transport);
    }
    else if (gProgressIsIndeterminate)
    {
        gProgressIsIndeterminate = 0;
        if (progressBAR)
        {
            const Boolean off = false;
            SetControlData(progressBAR, 0, kControlProgressBarIndeterminateTag, sizeof off, &off);
        }
        UpdateInfoStrip(false);
    }

    if (CancelKeysDown())
    {
        sCancelPressed = false;
        const int16_t batch = ProgressHooks().batchCancel ? ProgressHooks().batchCancel() : 0;
        if (batch == 1)
            return 1;
        return 2;
    }

    if (elapsed > kShowAfter && !showingBAR)
    {
        sFrontBeforeBar = FrontOfKind(transport);
        BringToFront(transport);
        showingBAR = 1;
        std::memcpy(gTransportText, theBARString, size_t(theBARString[0]) + 1);
        if (progressBAR)
        {
            SetControl32BitValue(progressBAR, 0);
            ShowControl(progressBAR);
        }
        lastSecondsRemaining = kNoEstimate;
        startTime = now;
        Rect content{};
        GetWindowPortBounds(transport, &content);
        const Rect strip{0, kProgressAreaLeft, content.bottom, content.right};
        WackyEraseRect(transport, &strip, true);
        UpdateInfoStrip(false);
        if (!kLayoutFile.empty())
        {
            Rect global{};
            GetWindowBounds(transport, kWindowContentRgn, &global);
            const Rect bar = BarBounds(transport);
            APM_ReportLayout("progress\t%d\t%d\t%d\t%d\t%.*s\n", global.left + bar.left, global.top + bar.top,
                             global.left + bar.right, global.top + bar.bottom, int(theBARString[0]),
                             reinterpret_cast<const char*>(theBARString + 1));
        }
    }
    else if (elapsed < uint32_t(BARticker))
        return 1;
    if (!showingBAR)
        return 1;

    BARTicks = now;
    ServeOneEvent();
    gInGUIThread = 1;
    RUR_TaskManager();
    gInGUIThread = 0;
    now = sClock();

    if (progressBAR && !gProgressIsIndeterminate)
        SetControl32BitValue(progressBAR, BarValue(position));

    const int32_t remaining = SecondsRemaining(position, now);
    if (remaining > lastSecondsRemaining)
    {
        if (gCountdownCorrect <= 0)
            gCountdownCorrect = kRisingUpdates;
        --gCountdownCorrect;
    }
    else
        gCountdownCorrect = 0;
    if (remaining == lastSecondsRemaining || gCountdownCorrect != 0)
        return 1;
    gCountdownCorrect = 0;
    lastSecondsRemaining = remaining;
    char text[32];
    APM_ProgressReadout(remaining, now - startTime, text);
    if (!(ProgressHooks().playQueued && ProgressHooks().playQueued()) && ProgressHooks().drawReadout)
    {
        ProgressHooks().drawReadout(text);
        std::snprintf(sShownReadout, sizeof sShownReadout, "%s", text);
        APM_ReportLayout("readout\t%s\n", text);
    }
    return 1;
}

void APM_ProgressFinish()
{
    sCancelPressed = false;
    CReleaseAnimatedCursors();
    WindowRef transport = Transport();
    if (progressBAR)
    {
        HideControl(progressBAR);
        DisposeControl(progressBAR);
        progressBAR = nullptr;
        if (showingBAR && transport)
        {
            APM_ReportLayout("finished\n");
            showingBAR = 0;
            Rect content{};
            GetWindowPortBounds(transport, &content);
            WackyEraseRect(transport, &content, true);
            UpdateInfoStrip(false);
        }
    }
    // The Transport came in front only to show the bar: it goes back behind the window that was in
    // front, so that when a dialog or alert in front of both goes (the save dialog of Save A Copy As,
    // closed after the copy is written) the document is active again, not the Transport.
    if (transport && sFrontBeforeBar && IsWindowVisible(sFrontBeforeBar) && InFrontOf(transport, sFrontBeforeBar))
        SendBehind(transport, sFrontBeforeBar);
    sFrontBeforeBar = nullptr;
    showingBAR = 0;
    sShownReadout[0] = 0;
    gProgressIsIndeterminate = 0;
    gYieldThreadsPlease = 0;
    if (ProgressHooks().drawSelectionStart)
        ProgressHooks().drawSelectionStart();
}

Boolean APM_ProgressShowing()
{
    return showingBAR && progressBAR;
}

void APM_ReportLayout(const char* format, ...)
{
    if (kLayoutFile.empty())
        return;
    FILE* f = std::fopen(kLayoutFile.c_str(), "a");
    if (!f)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(f, format, arguments);
    va_end(arguments);
    std::fclose(f);
}

const char* APM_ProgressShownReadout()
{
    return APM_ProgressShowing() && sShownReadout[0] ? sShownReadout : nullptr;
}

void APM_DrawProgress()
{
    if (!APM_ProgressShowing())
        return;
    // The meters and their scale are not drawn while the bar shows: their area is cleared, and the
    // text goes into its own band above the bar, erased first, so that nothing of either shows through.
    Rect bar{};
    GetControlBounds(progressBAR, &bar);
    const Rect area{0, kProgressAreaLeft, kProgressAreaBottom, int16_t(bar.right + 20)};
    EraseRect(&area);
    CA_DrawSmallAppTextRect(theBARString, Rect{0, kProgressLeft, kProgressTextBottom, bar.right});
    Draw1Control(progressBAR);
}

void APM_ProgressReadout(int32_t remaining, uint32_t ticksShown, char out[32])
{
    if (remaining <= 0 || ticksShown < kEstimateAfter || remaining > kLongestEstimate)
    {
        std::snprintf(out, 32, "%s", kProgressNoEstimate);
        return;
    }
    const int32_t minutes = remaining / 60;
    std::snprintf(out, 32, "       %02d:%02d", int(minutes), int(remaining - 60 * minutes));
}

void WackyEraseRect(WindowRef window, const Rect* rect, Boolean flush)
{
    if (!window)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    if (rect)
        EraseRect(rect);
    // The whole content is redrawn by its update, so nothing erased stays blank.
    Rect content{};
    GetWindowPortBounds(window, &content);
    InvalWindowRect(window, &content);
    if (flush)
        QDFlushPortBuffer(GetWindowPort(window), nullptr);
    SetPort(saved);
}

Boolean APM_InMT()
{
    return false;
}
