#pragma once
// Scripts for the editor's modal dialogs: steps run on timer firings while the dialog with the step's
// title is in front. The modal loop may fire the timer before it has taken all the input a step
// queued, so a step that reads results first waits (returns false, to be tried again at the next
// firing) until the loop has settled, at most kModalTries times. Also a few checks of what a dialog
// shows.

#include "editor/common/dialog_utils.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/headless/test_input.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using ModalStep = std::function<bool(DialogRef)>;

// A step for the dialog with the given title (a script may go through several dialogs, one opening
// the next).
struct TitledModalStep
{
    std::string title;
    ModalStep run;
};

// 20 seconds of firings: a loaded machine may take that long to take and draw a step's input.
constexpr int kModalTries = 400;

struct ModalScript
{
    std::vector<TitledModalStep> steps;
    size_t next = 0;
    int tries = 0;
    bool typedEscape = false;
};
ModalScript sModalScript;

inline std::string ModalWindowTitle(WindowRef window)
{
    Str255 title{};
    GetWTitle(window, title);
    return std::string(reinterpret_cast<char*>(title + 1), title[0]);
}

// Whether the step being run is at its last try: a step that waits may then read the results as they
// stand, so that its checks say what is missing.
inline bool ModalLastTry()
{
    return sModalScript.tries >= kModalTries - 1;
}

// Whether the mouse input queued so far has not all been handled: the button is down (a drag or click
// is being tracked; the timer also fires inside tracking loops) or a press or release still waits in
// the queue. A step that reads what a drag did waits for this to clear, or it would see the drag
// half done.
inline bool ModalMouseInputPending()
{
    EventRecord pending;
    return Button() || EventAvail(mDownMask | mUpMask, &pending);
}

inline void RunModalStep(EventLoopTimerRef timer, void*)
{
    WindowRef front = FrontWindow();
    if (!front)
        return;
    const std::string title = ModalWindowTitle(front);
    if (sModalScript.next >= sModalScript.steps.size())
    {
        // The script is over (or gave up) and one of its dialogs is still up: Escape closes it, so
        // that a failing test ends.
        if (std::none_of(sModalScript.steps.begin(), sModalScript.steps.end(),
                         [&title](const TitledModalStep& step) { return step.title == title; }))
            return;
        // Only a dialog that has taken all its input and still stands is closed so: the timer also
        // fires while the dialog is still at the last step's input (tracking a queued click on its
        // OK button), and an Escape typed then would outlive the dialog and cancel the next one.
        EventRecord pending;
        if (ModalMouseInputPending() || EventAvail(keyDownMask | keyUpMask | autoKeyMask, &pending))
            return;
        platform::toolbox::test::Type(53, 0x1B);
        sModalScript.typedEscape = true;
        if (++sModalScript.tries >= 40)
            RemoveEventLoopTimer(timer);
        return;
    }
    const TitledModalStep& step = sModalScript.steps[sModalScript.next];
    if (title != step.title)
        return;
    if (step.run(GetDialogFromWindow(front)))
    {
        ++sModalScript.next;
        sModalScript.tries = 0;
    }
    else if (++sModalScript.tries >= kModalTries)
    {
        ADD_FAILURE() << "step " << sModalScript.next + 1 << " of \"" << step.title << "\" waited in vain";
        sModalScript.next = sModalScript.steps.size() + 1;
        sModalScript.tries = 0;
    }
}

// Runs `open` (a command that runs the script's first dialog) with the steps played on the dialogs;
// the number of steps that ran.
inline size_t PlayModal(std::vector<TitledModalStep> steps, const std::function<void()>& open)
{
    sModalScript = ModalScript{std::move(steps), 0, 0};
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, RunModalStep, nullptr, &timer);
    open();
    RemoveEventLoopTimer(timer);
    // An Escape the script typed that its dialog did not take (the dialog closed on its own input
    // while the Escape was on its way) is meant for no other dialog.
    if (sModalScript.typedEscape)
        FlushEvents(keyDownMask | keyUpMask, 0);
    return std::min(sModalScript.next, sModalScript.steps.size() + 1);
}

// Runs `open` (a command that runs the dialog titled `title`) with the steps played on the dialog;
// the number of steps that ran.
inline size_t PlayModal(const std::string& title, const std::vector<ModalStep>& steps,
                        const std::function<void()>& open)
{
    std::vector<TitledModalStep> titled;
    for (const ModalStep& step : steps)
        titled.push_back({title, step});
    return PlayModal(std::move(titled), open);
}

inline std::string FieldText(DialogRef d, DialogItemIndex item)
{
    char text[256];
    GetETToString(d, item, text);
    return text;
}

inline Rect GlobalItemBox(DialogRef d, DialogItemIndex item)
{
    Rect box, content;
    GetDialogItem(d, item, nullptr, nullptr, &box);
    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
    OffsetRect(&box, content.left, content.top);
    return box;
}

inline Point BoxCentre(const Rect& r)
{
    return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
}

// Replaces a field's text as a person would: click at its end, erase, type.
inline void RetypeField(DialogRef d, DialogItemIndex item, const std::string& text)
{
    const Rect box = GlobalItemBox(d, item);
    platform::toolbox::test::Click(Point{int16_t((box.top + box.bottom) / 2), int16_t(box.right - 2)});
    for (size_t i = 0; i < FieldText(d, item).size() + 2; ++i)
        platform::toolbox::test::Type(51, 8);
    for (char c : text)
        platform::toolbox::test::Type(0, c);
}

// Chooses the item `rowsDown` rows below the current one of a pop-up (rows 18 pixels high). The
// press lies near the pop-up's left edge, where its menu opens, as narrow as its widest item.
inline void ChoosePopupRow(DialogRef d, DialogItemIndex item, int rowsDown)
{
    const Rect box = GlobalItemBox(d, item);
    const Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 12)};
    platform::toolbox::test::Drag(at, Point{int16_t(at.v + rowsDown * 18), at.h});
}

// Dark pixels (text, a mark, a frame) the dialog's window holds inside a rectangle of its own
// (local) coordinates, as drawn into its port.
inline int DarkPixels(DialogRef d, const Rect& r)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(d);
    int dark = 0;
    for (int16_t v = r.top; v < r.bottom; ++v)
        for (int16_t h = r.left; h < r.right; ++h)
        {
            RGBColor c{};
            GetCPixel(h, v, &c);
            if (c.red < 0x6000 && c.green < 0x6000 && c.blue < 0x6000)
                ++dark;
        }
    SetPort(saved);
    return dark;
}

inline Rect LocalItemBox(DialogRef d, DialogItemIndex item)
{
    Rect box;
    GetDialogItem(d, item, nullptr, nullptr, &box);
    return box;
}

// The window title and the static texts of the dialog in front (a file dialog while its script runs):
// the title first, then each static item's text in item order.
inline std::vector<std::string> FrontDialogTexts()
{
    std::vector<std::string> texts;
    WindowRef w = FrontWindow();
    CFStringRef title = nullptr;
    texts.push_back(w && CopyWindowTitleAsCFString(w, &title) == noErr ? platform::cf::ToUTF8(title) : "");
    if (title)
        CFRelease(title);
    DialogRef d = w ? GetDialogFromWindow(w) : nullptr;
    for (DialogItemIndex i = 1; d && i <= CountDITL(d); ++i)
    {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box;
        GetDialogItem(d, i, &type, &h, &box);
        ControlRef c = nullptr;
        CFStringRef text = nullptr;
        if ((type & ~kItemDisableBit) == kStaticTextDialogItem && GetDialogItemAsControl(d, i, &c) == noErr &&
            GetControlData(c, 0, kControlStaticTextCFStringTag, sizeof text, &text, nullptr) == noErr && text)
        {
            texts.push_back(platform::cf::ToUTF8(text));
            CFRelease(text);
        }
    }
    return texts;
}

} // namespace
