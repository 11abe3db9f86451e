/*
 * Gives each VST insert slot a window that holds either the effect's own editor or a column of
 * sliders, with a preset bar along the bottom. The state lives in the slot records of gVSTPlugInW:
 * window, effect, ownEditor, sliders, shown and editorRect. RUR_ReplaceVSTWindow has to make the
 * window before RUR_OpenVSTEditor can fill it, and RUR_CloseVSTEditor undoes the opening but keeps
 * the window. In between, a shared timer sends idle calls through RUR_VSTEvent, which also takes
 * mouse-downs, and changes to program, preset or bypass end in RUR_UpdateVSTWindow so that the
 * window shows the effect's present state.
 */
#include "editor/plugins/rur_vstwin.h"

#include "editor/common/GWslider.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/rur_insert_slots.h"
#include "editor/plugins/rur_plugtime.h"
#include "editor/plugins/rur_vstpreset.h"
#include "editor/plugins/rur_vstscan.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/native_child.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int16_t kBar = 26; // the preset bar's height
constexpr int16_t kGenericWidth = kGenericEditorWidth;
constexpr int16_t kRow = kGenericEditorRow;
// Wide enough for the whole preset bar, whose last button (Bypass) ends 371 pixels from the left.
// A narrower editor gets a window of this width and a grey strip beside it.
constexpr int16_t kMinEditorWidth = 380;
// PopUpMenuSelect returns this ID in its high word, and DeleteMenu needs the same number to take
// the menu out of the menu list again.
constexpr int16_t kPopupMenuID = 669;

// Calls through the effect without testing it, so callers must have ruled out a null effect first.
intptr_t EditorDispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                        void* ptr = nullptr, float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A parameter's value; 0 from an effect without the call.
float Get(AEffect* e, int32_t index)
{
    return e->getParameter ? e->getParameter(e, index) : 0.0f;
}

// Guards the indexing of gVSTPlugInW; the public functions that take a slot call it before they
// touch a record.
bool ValidEditorSlot(int16_t slot)
{
    return slot >= 0 && slot < kVSTSlots;
}

// The plug-ins' own editors get their idle call (in which they take their window's input and repaint
// what was uncovered) from a timer: every wait of the main thread fires it, the modal loops' (menus,
// file dialogs, sheets, alerts) as well as the event loop's, so an editor keeps drawing while one of
// them runs and repaints at once what a closed menu or dialog uncovered.
EventLoopTimerRef sEditorIdleTimer = nullptr;
bool sIdlingEditors = false;

void IdleEditors(EventLoopTimerRef, void*)
{
    // An editor's idle call may reach the host, which must not idle the editors again from inside it.
    if (sIdlingEditors)
        return;
    sIdlingEditors = true;
    // Slots that are hidden are passed over even while their editor is open. RUR_VSTEvent then
    // drops those without an editor of their own, and ignores the point when idling.
    for (int16_t slot = 0; slot < kVSTSlots; ++slot)
        if (gVSTPlugInW[slot].active.load() && gVSTPlugInW[slot].shown)
            RUR_VSTEvent(true, Point{0, 0}, slot);
    sIdlingEditors = false;
}

void InstallEditorIdleTimer()
{
    // One timer serves all slots, so opening a second editor must not install another. It fires at
    // once and then thirty times a second.
    if (!sEditorIdleTimer)
        InstallEventLoopTimer(GetMainEventLoop(), 0, kEventDurationSecond / 30,
                              NewEventLoopTimerUPP(IdleEditors), nullptr, &sEditorIdleTimer);
}

// Once no slot shows its plug-in's own editor the timer goes, so that an idle program is not woken for it.
void RemoveEditorIdleTimerWhenUnused()
{
    // Tests ownEditor and not shown: an editor hidden by its close box is still open and keeps the
    // timer. The closing slot must therefore have cleared its ownEditor before this runs.
    for (const VSTInsertSlot& s : gVSTPlugInW)
        if (s.ownEditor)
            return;
    if (sEditorIdleTimer)
        RemoveEventLoopTimer(sEditorIdleTimer);
    // A null reference is what lets InstallEditorIdleTimer start a new timer for the next editor.
    sEditorIdleTimer = nullptr;
}

Rect PortRect(WindowRef w)
{
    Rect r{};
    GetWindowPortBounds(w, &r);
    return r;
}

// The preset bar's buttons, relative to the port's left L and bottom B.
enum Button : int
{
    // The order matters: these values index both kSpans in ButtonRect and kLabels in DrawButton,
    // and kButtons is their count.
    kPopup,
    kNext,
    kPrevious,
    kLoad,
    kSave,
    kBypass,
    kButtons
};
Rect ButtonRect(const Rect& port, int b)
{
    // Left and right edges as offsets from the port's left. In a port with left 0 and bottom 126,
    // Load becomes top 108, left 238, bottom 120, right 278.
    static const int16_t kSpans[kButtons][2] = {{70, 195},  {196, 208}, {210, 222},
                                                {238, 278}, {281, 315}, {325, 371}};
    return Rect{int16_t(port.bottom - 18), int16_t(port.left + kSpans[b][0]), int16_t(port.bottom - 6),
                int16_t(port.left + kSpans[b][1])};
}

void Grey(uint16_t level)
{
    const RGBColor c{level, level, level};
    RGBForeColor(&c);
}

void Black()
{
    const RGBColor c{0, 0, 0};
    RGBForeColor(&c);
}

// The button's face: a frame with its label (or a small triangle for the program arrows).
void DrawButton(const Rect& r, int b)
{
    Grey(52000);
    PaintRect(&r);
    Black();
    FrameRect(&r);
    if (b == kNext || b == kPrevious)
    {
        // The triangle is four vertical lines whose half-height shrinks 3, 2, 1, 0. Next draws
        // them rightwards from left + 4, previous leftwards from right - 5, so each tip points in
        // its own direction.
        const int16_t mid = int16_t((r.top + r.bottom) / 2);
        for (int16_t k = 0; k < 4; ++k)
        {
            const int16_t x = b == kNext ? int16_t(r.left + 4 + k) : int16_t(r.right - 5 - k);
            MoveTo(x, int16_t(mid - 3 + k));
            LineTo(x, int16_t(mid + 3 - k));
        }
        return;
    }
    // The pop-up's face stays empty here because RUR_UpdatePresetWindow writes the program number
    // and name over it afterwards.
    if (b == kPopup)
        return;
    static const char* const kLabels[kButtons] = {"", "", "", "Load", "Save", "Bypass"};
    TextFont(3);
    TextSize(9);
    Str255 p;
    PStrFromUTF8(kLabels[b], p);
    MoveTo(int16_t(r.left + (r.right - r.left - StringWidth(p)) / 2), int16_t(r.bottom - 3));
    DrawString(p);
}

void SetTitle(VSTInsertSlot& s, WindowRef w)
{
    // Without a valid index into the plug-in list the window keeps the title it has.
    if (!gVSTPlugIns || s.plugIndex < 0 || s.plugIndex >= gNumVSTPlugs)
        return;
    Str255 title;
    // Works on a copy of the Pascal string, length byte included, so that shortening the title
    // leaves the plug-in list alone. "Reverb.vst" has length 10 and is cut to 6, "Reverb".
    std::memcpy(title, gVSTPlugIns[s.plugIndex].displayName, 256);
    // A name ending in a dot and "vst" shows without them.
    if (title[0] > 4 && std::memcmp(title + 1 + title[0] - 3, "vst", 3) == 0)
        title[0] = uint8_t(title[0] - 4);
    SetWTitle(w, title);
}

// The generic editor: one slider per parameter, row i from 16 x i.
void MakeGenericEditor(int16_t slot)
{
    VSTInsertSlot& s = gVSTPlugInW[slot];
    AEffect* e = s.effect;
    // The clamp turns a negative count into no rows and caps a large one at the number of sliders
    // the generic editor offers.
    const int16_t n = int16_t(std::clamp(e->numParams, 0, kVSTMaxGenericParams));
    SizeWindow(s.window, kGenericWidth, int16_t(kRow * n + kBar), true);
    s.sliders = 0;
    for (int16_t i = 0; i < n; ++i)
    {
        // The record's address goes along as callback data, from which vsteditorCB finds the slot
        // again. The slider's value is the parameter in hundredths, truncated: 0.756 starts at 75.
        if (!RUR_InitGenericSlider(&s.controls[i], s.window, Point{int16_t(kRow * i), 0},
                                   int32_t(100.0f * Get(e, i)), &vsteditorCB, &s, i))
            break;
        // Counts only sliders that were really made, so after a failure halfway DisposeSliders
        // frees just those.
        s.sliders = int16_t(i + 1);
    }
}

void DisposeSliders(VSTInsertSlot& s)
{
    for (int16_t i = 0; i < s.sliders; ++i)
        GWC_DisposeControl(&s.controls[i]);
    // With the count at zero a second call does nothing, which matters because both closing an
    // editor and quitting dispose of the sliders.
    s.sliders = 0;
}

// Compares addresses, so it accepts only a pointer to a record inside gVSTPlugInW itself; a copy
// of a record gives -1.
int16_t SlotOfRecord(const void* record)
{
    for (int16_t k = 0; k < kVSTSlots; ++k)
        if (record == &gVSTPlugInW[k])
            return k;
    return -1;
}

// Waits for the button inside the preset bar: shown inverted until the mouse is released; true when
// it is released inside.
bool TrackButton(const Rect& r)
{
    InvertRect(&r);
    // Puts the inverted button on the screen before the loop starts waiting.
    QDFlushPortBuffer(nullptr, nullptr);
    bool inside = true;
    while (StillDown())
    {
        Point p{};
        GetMouse(&p);
        inside = PtInRect(p, &r);
    }
    // The position read after the release decides, so dragging off the button before letting go
    // cancels the click.
    Point p{};
    GetMouse(&p);
    inside = PtInRect(p, &r);
    // Inverting a second time restores the button's original pixels.
    InvertRect(&r);
    return inside;
}

} // namespace

void RUR_PresetBarText(int32_t program, const char* name, int16_t maxWidth, Str255 out)
{
    char text[300];
    std::snprintf(text, sizeof text, "%ld : %s", long(program), name ? name : "");
    PStrFromUTF8(text, out);
    bool cut = false;
    // Drops one character at a time from the end until the text fits, or until nothing is left.
    while (out[0] > 0 && StringWidth(out) > maxWidth)
    {
        --out[0];
        cut = true;
    }
    // A Pascal string holds at most 255 characters, so the three dots need a length of 252 or
    // less.
    if (cut && out[0] <= 252)
    {
        std::memcpy(out + 1 + out[0], "...", 3);
        out[0] = uint8_t(out[0] + 3);
    }
}

int16_t RUR_SlotOfVSTWindow(WindowRef w)
{
    // Slots without a window hold null, so a null w would otherwise match the first empty slot.
    if (!w)
        return -1;
    for (int16_t k = 0; k < kVSTSlots; ++k)
        if (gVSTPlugInW[k].window == w)
            return k;
    return -1;
}

void RUR_ReplaceVSTWindow(int16_t slot)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    if (s.window)
    {
        // The native child lies over this window's content and has to go before its parent does.
        platform::toolbox::DisposeNativeChildWindow(s.window);
        DisposeWindow(s.window);
        s.window = nullptr;
    }
    // Windows step down 24 pixels per slot: slot 0 starts at 124, slot 2 at 172. The 100 by 100
    // size is provisional, since RUR_OpenVSTEditor sizes the window to its content.
    const Rect frame{int16_t(124 + 24 * slot), 32, int16_t(224 + 24 * slot), 132};
    const bool own = s.effect && (s.effect->flags & effFlagsHasEditor);
    WindowRef w = nullptr;
    if (ThePreferences().gFloatVSTPref)
        CreateNewWindow(kFloatingWindowClass, 9, &frame, &w);
    else
        CreateNewWindow(kDocumentWindowClass, own ? 9 : 0x109, &frame, &w);
    // On failure s.window stays null, which makes a following RUR_OpenVSTEditor return false
    // without an error code.
    if (!w)
    {
        SysBeep(200);
        SysBeep(200);
        ErrMessText(
            "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing "
            "application memory from Finder or closing some audio document windows.",
            0);
        return;
    }
    s.window = w;
}

bool RUR_OpenVSTEditor(int16_t slot, int32_t* code, bool* haveCode)
{
    *haveCode = false;
    if (!ValidEditorSlot(slot) || !gVSTPlugInW[slot].window || !gVSTPlugInW[slot].effect)
        return false;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    AEffect* e = s.effect;
    RURPortSaver port(s.window);
    s.ownEditor = 0;
    // Only resets the count and frees nothing; sliders from an earlier effect must already have
    // been disposed of by RUR_CloseVSTEditor.
    s.sliders = 0;
    s.editorRect = Rect{};
    // The editor's window on this platform is an X11 child over the window's content; without one
    // (headless) the plug-in is shown through the generic editor instead, and its own editor is never
    // asked for (some build their interface as soon as they are asked for its size).
    const uintptr_t child = (e->flags & effFlagsHasEditor)
                                ? platform::toolbox::CreateNativeChildWindow(s.window, kMinEditorWidth, 100)
                                : 0;
    if (child)
    {
        // The effect learns the rate it will run at (the playing document's, else the front one's)
        // before its editor opens.
        double numerator = 0, denominator = 0, tempo = 0, rate = 0;
        RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
        EditorDispatch(e, effSetSampleRate, 0, 0, nullptr, float(rate));
        s.sampleRate = int32_t(rate);
        ERect* r = nullptr;
        EditorDispatch(e, effEditGetRect, 0, 0, &r);
        int16_t width = r ? int16_t(r->right - r->left) : 0;
        int16_t height = r ? int16_t(r->bottom - r->top) : 0;
        // An effect may give no size until its editor is open; the sizing then waits for the
        // second effEditGetRect below.
        if (width > 0 && height > 0)
        {
            // A 300 by 200 editor gets a 380 by 226 window, while the native child keeps the
            // editor's own 300 by 200.
            SizeWindow(s.window, std::max<int16_t>(width, kMinEditorWidth), int16_t(height + kBar), true);
            platform::toolbox::CreateNativeChildWindow(s.window, width, height);
        }
        const intptr_t opened = EditorDispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(child));
        // Only a negative result counts as failure, as 0 is accepted too. ownEditor is still 0
        // here, so a later RUR_CloseVSTEditor sends no effEditClose for an editor that never
        // opened.
        if (opened < 0)
        {
            HideWindow(s.window);
            platform::toolbox::DisposeNativeChildWindow(s.window);
            *code = int32_t(opened);
            *haveCode = true;
            return false;
        }
        // Asked again because the size can change on opening. Clearing r first keeps the earlier
        // answer from being taken for a new one when the effect gives none.
        r = nullptr;
        EditorDispatch(e, effEditGetRect, 0, 0, &r);
        if (r)
            s.editorRect = Rect{r->top, r->left, r->bottom, r->right};
        width = int16_t(s.editorRect.right - s.editorRect.left);
        height = int16_t(s.editorRect.bottom - s.editorRect.top);
        // Reached when the effect gave no rectangle or an empty one; 380 by 100 stands in so that
        // the window and the strips around the editor have usable measures.
        if (width <= 0 || height <= 0)
        {
            width = kMinEditorWidth;
            height = 100;
            s.editorRect = Rect{0, 0, height, width};
        }
        SizeWindow(s.window, std::max<int16_t>(width, kMinEditorWidth), int16_t(height + kBar), true);
        platform::toolbox::CreateNativeChildWindow(s.window, width, height);
        // Set only once the editor is open, because RUR_CloseVSTEditor and the idle timer's
        // removal both rely on it.
        s.ownEditor = 1;
        InstallEditorIdleTimer();
        EditorDispatch(e, effEditTop);
        Rect bounds = PortRect(s.window);
        ERect drawn{bounds.top, bounds.left, bounds.bottom, bounds.right};
        const intptr_t drew = EditorDispatch(e, effEditDraw, 0, 0, &drawn);
        SetTitle(s, s.window);
        ShowWindow(s.window);
        s.shown = 1;
        // Unlike a failed opening, this returns false with the editor open, the window shown and
        // the timer running; RUR_CloseVSTEditor is what takes those down.
        if (drew != 0)
        {
            *code = int32_t(drew);
            *haveCode = true;
            return false;
        }
        RUR_UpdateVSTWindow(slot, false);
        return true;
    }
    MakeGenericEditor(slot);
    s.shown = 1;
    SetTitle(s, s.window);
    InvalWindowRect(s.window, nullptr);
    ShowWindow(s.window);
    RUR_UpdateVSTWindow(slot, false);
    return true;
}

void RUR_CloseVSTEditor(int16_t slot)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    // The effect closes its editor while the native child that holds it still exists, so this
    // comes before DisposeNativeChildWindow.
    if (s.ownEditor && s.effect)
        EditorDispatch(s.effect, effEditClose);
    // Cleared before the timer check, which would otherwise still count this slot as having an
    // open editor.
    s.ownEditor = 0;
    RemoveEditorIdleTimerWhenUnused();
    if (s.window)
    {
        platform::toolbox::DisposeNativeChildWindow(s.window);
        HideWindow(s.window);
    }
    DisposeSliders(s);
    s.shown = 0;
}

void RUR_DisposeVSTWindows()
{
    // The timer goes first, whatever the slots' state, so that no idle call arrives while the
    // windows are being taken down.
    if (sEditorIdleTimer)
        RemoveEventLoopTimer(sEditorIdleTimer);
    sEditorIdleTimer = nullptr;
    for (VSTInsertSlot& s : gVSTPlugInW)
    {
        DisposeSliders(s);
        if (s.window)
        {
            platform::toolbox::DisposeNativeChildWindow(s.window);
            DisposeWindow(s.window);
            s.window = nullptr;
        }
    }
}

void RUR_ShowVSTWindow(int16_t slot)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    if (!s.active.load() || !s.window)
        return;
    ShowWindow(s.window);
    SelectWindow(s.window);
    s.shown = 1;
    RUR_InvalidateVSTWindow(slot);
}

void RUR_HideVSTWindow(int16_t slot)
{
    if (!ValidEditorSlot(slot) || !gVSTPlugInW[slot].window)
        return;
    // The editor stays open and ownEditor set. Clearing shown is enough to stop its idle calls,
    // and RUR_ShowVSTWindow can bring the window back without reopening anything.
    HideWindow(gVSTPlugInW[slot].window);
    gVSTPlugInW[slot].shown = 0;
}

void RUR_UpdateVSTWindow(int16_t slot, Boolean isUpdate)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    // A slot that is loaded but not active may draw as well. The test stands before BeginUpdate,
    // so no return can leave an update without its EndUpdate.
    if (!s.window || !s.effect || (!s.active.load() && !s.loaded))
        return;
    RURPortSaver port(s.window);
    if (isUpdate)
        BeginUpdate(s.window);
    const Rect bounds = PortRect(s.window);
    if (s.ownEditor)
    {
        // The strip right of the editor and between it and the bar is the window's own.
        Grey(56000);
        // For a 300 by 200 editor in a 380 by 226 window this is columns 300 to 380 of rows 0 to
        // 200, and the strip below is empty because the editor already reaches the bar.
        const Rect right{bounds.top, s.editorRect.right, int16_t(bounds.bottom - kBar), bounds.right};
        if (right.right > right.left)
            PaintRect(&right);
        const Rect below{s.editorRect.bottom, bounds.left, int16_t(bounds.bottom - kBar), bounds.right};
        if (below.bottom > below.top)
            PaintRect(&below);
        Black();
        ERect drawn{bounds.top, bounds.left, bounds.bottom, bounds.right};
        EditorDispatch(s.effect, effEditDraw, 0, 0, &drawn);
    }
    else
    {
        RUR_PaintGenericArea(Rect{bounds.top, bounds.left, int16_t(bounds.bottom - kBar), bounds.right});
        for (int16_t i = 0; i < s.sliders; ++i)
            RUR_VSTUpdateParam(s.effect, i, slot, true);
    }
    // A refused slot gets no preset bar, and RUR_VSTEvent ignores clicks on the bar for it too.
    if (!s.refused)
        RUR_UpdatePresetWindow(slot);
    if (isUpdate)
        EndUpdate(s.window);
}

void RUR_UpdatePresetWindow(int16_t slot)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    if (!s.window || !s.effect)
        return;
    RURPortSaver port(s.window);
    const Rect bounds = PortRect(s.window);
    const Rect bar{int16_t(bounds.bottom - kBar), bounds.left, bounds.bottom, bounds.right};
    Grey(42000);
    PaintRect(&bar);
    // Painted from back to front: the faces cover the bar, the bypass box is inverted over its
    // finished face, and the program text goes over the empty pop-up last.
    for (int b = 0; b < kButtons; ++b)
        DrawButton(ButtonRect(bounds, b), b);
    if (s.bypass.load())
    {
        const Rect box = ButtonRect(bounds, kBypass);
        InvertRect(&box);
    }
    char name[256] = {};
    const int32_t program = int32_t(EditorDispatch(s.effect, effGetProgram));
    EditorDispatch(s.effect, effGetProgramName, 0, 0, name);
    // Ends the string inside the buffer even if the effect filled it without a terminating zero.
    name[sizeof name - 1] = 0;
    TextFont(3);
    TextSize(9);
    TextFace(bold);
    Black();
    Str255 text;
    // Programs count from 0 in the effect and from 1 on the bar. Text of 114 pixels, set to end at
    // 186, starts at 72, just inside the pop-up's left edge at 70.
    RUR_PresetBarText(program + 1, name, 114, text);
    MoveTo(int16_t(bounds.left + 186 - StringWidth(text)), int16_t(bounds.bottom - 8));
    DrawString(text);
    TextFont(0);
    TextSize(12);
    TextFace(normal);
    QDFlushPortBuffer(GetWindowPort(s.window), nullptr);
}

void vsteditorCB(int32_t* value, void* data, int32_t index)
{
    const int16_t slot = SlotOfRecord(data);
    if (slot < 0 || !value)
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    AEffect* e = s.effect;
    if (!e || index < 0 || index >= e->numParams)
        return;
    if (e->setParameter)
        e->setParameter(e, index, float(*value) / 100.0f);
    // Redraws from the effect's state after the change. If the effect rounds 0.76 to 0.75, the
    // slider's value becomes 75 as well.
    RUR_VSTUpdateParam(e, int16_t(index), slot, true);
    // The slider follows what the plug-in accepted.
    *value = int32_t(100.0f * Get(e, index));
}

void RUR_VSTEvent(Boolean isIdle, Point where, int16_t slot)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    if (!s.effect || !s.window)
        return;
    if (isIdle)
    {
        if (s.active.load() && s.ownEditor)
            EditorDispatch(s.effect, effEditIdle);
        return;
    }
    RURPortSaver port(s.window);
    Point local = where;
    GlobalToLocal(&local);
    const Rect bounds = PortRect(s.window);
    // Sent in window coordinates, with h as the index and v as the value. The bar's clicks are
    // kept from the editor.
    if (s.ownEditor && local.v <= bounds.bottom - 24)
        EditorDispatch(s.effect, effEditMouse, local.h, local.v);
    if (s.refused)
        return;
    if (local.v > bounds.bottom - 24)
    {
        for (int b = 0; b < kButtons; ++b)
        {
            const Rect r = ButtonRect(bounds, b);
            if (!PtInRect(local, &r))
                continue;
            // The pop-up tracks the mouse itself and redraws the window when it closes, so it
            // skips TrackButton and the redraw below.
            if (b == kPopup)
            {
                RUR_DoPresetPopup(slot, local);
                return;
            }
            if (!TrackButton(r))
                return;
            // An effect that reports no programs is treated as having one, so both arrows then
            // select program 0 and never a negative number.
            const int32_t programs = std::max(1, s.effect->numPrograms);
            const int32_t current = int32_t(EditorDispatch(s.effect, effGetProgram));
            switch (b)
            {
            case kNext:
                // Wraps at both ends: with 8 programs, next from 7 gives 0 and previous from 0
                // gives 7.
                EditorDispatch(s.effect, effSetProgram, 0, current + 1 >= programs ? 0 : current + 1);
                break;
            case kPrevious:
                EditorDispatch(s.effect, effSetProgram, 0, current - 1 < 0 ? programs - 1 : current - 1);
                break;
            case kLoad:
                RUR_LoadVSTPreset(slot);
                break;
            case kSave:
                RUR_SaveVSTPreset(slot);
                break;
            case kBypass:
                s.bypass.store(s.bypass.load() ? 0 : 1);
                break;
            default:
                break;
            }
            // Redraws the whole window and not just the bar, since a new program or preset can
            // change every parameter shown.
            RUR_UpdateVSTWindow(slot, false);
            return;
        }
        return;
    }
    // The hit test takes the local point, but GWC_TrackControl is handed the global one.
    if (!s.ownEditor && RUR_GenericSliderHit(local, 0))
        for (int16_t i = 0; i < s.sliders; ++i)
            GWC_TrackControl(&s.controls[i], where);
}

void RUR_VSTKeypress(const EventRecord* event, int16_t slot)
{
    if (!ValidEditorSlot(slot) || !event)
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    // Keys go only to an effect's own editor; a slot with the generic sliders ignores them.
    if (!s.effect || !s.window || !s.ownEditor)
        return;
    RURPortSaver port(s.window);
    EditorDispatch(s.effect, effEditKey, 0, intptr_t(event->message));
}

void RUR_DoPresetPopup(int16_t slot, Point where)
{
    if (!ValidEditorSlot(slot))
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    AEffect* e = s.effect;
    if (!e || !s.window)
        return;
    // A Pascal string: the length 10, then the title. The literal is split because the A of
    // "Audio" is a hex digit and would be read as part of the escape.
    MenuRef menu = NewMenu(kPopupMenuID, reinterpret_cast<const uint8_t*>("\x0a"
                                                                          "Audio Info"));
    if (!menu)
        return;
    // Read before the list is built, because the fallback below changes the effect's program.
    const int32_t current = int32_t(EditorDispatch(e, effGetProgram));
    auto add = [&](int32_t program, const char* name)
    {
        // AppendMenu gives characters such as ; ( and / a special meaning. Appending a plain
        // placeholder and then setting its text lets a program name contain them.
        AppendMenu(menu, reinterpret_cast<const uint8_t*>("\x03"
                                                          "abc"));
        char text[300];
        std::snprintf(text, sizeof text, "%ld: %s", long(program + 1), name);
        Str255 p;
        PStrFromUTF8(text, p);
        const uint16_t item = CountMenuItems(menu);
        SetMenuItemText(menu, item, p);
        if (program == current)
            CheckMenuItem(menu, item, true);
    };
    char name[256] = {};
    // Probes with program 0 whether the effect can name programs by index, which avoids switching
    // programs just to read their names.
    const intptr_t indexed = EditorDispatch(e, effGetProgramNameIndexed, 0, -1, name);
    if (indexed != 0 || name[0])
    {
        // Ends at the first program the effect does not name, and at 256 entries at the latest.
        for (int32_t p = 0; p < 256; ++p)
        {
            std::memset(name, 0, sizeof name);
            if (EditorDispatch(e, effGetProgramNameIndexed, p, -1, name) == 0 || !name[0])
                break;
            name[sizeof name - 1] = 0;
            add(p, name);
        }
    }
    else
    {
        // Without indexed names only the current program's name can be read, so each program is
        // selected in turn and the original one is put back afterwards.
        for (int32_t p = 0; p < e->numPrograms; ++p)
        {
            EditorDispatch(e, effSetProgram, 0, p);
            std::memset(name, 0, sizeof name);
            EditorDispatch(e, effGetProgramName, 0, 0, name);
            name[sizeof name - 1] = 0;
            add(p, name);
        }
        EditorDispatch(e, effSetProgram, 0, current);
    }
    // A menu must be in the menu list, inserted as hierMenu, before PopUpMenuSelect can show it.
    InsertMenu(menu, hierMenu);
    RURPortSaver port(s.window);
    Point global = where;
    LocalToGlobal(&global);
    // Items count from 1, so current + 1 opens the menu with the current program at the pointer.
    const int32_t chosen = CountMenuItems(menu) > 0
                               ? PopUpMenuSelect(menu, global.v, int16_t(global.h - 40), int16_t(current + 1))
                               : 0;
    // The high word is the menu's ID and the low word the item: item 3 selects program 2. A menu
    // closed without a choice returns 0 and leaves the program alone.
    if ((chosen >> 16) == kPopupMenuID && (chosen & 0xFFFF) > 0)
        EditorDispatch(e, effSetProgram, 0, (chosen & 0xFFFF) - 1);
    // The menu leaves the menu list before its memory is released, so that the list never refers
    // to a disposed menu.
    DeleteMenu(kPopupMenuID);
    DisposeMenu(menu);
    RUR_UpdateVSTWindow(slot, false);
}

namespace
{

// Every slot window, VST and Audio Unit, that is in use and shown (its close box not clicked).
template <typename Each> void ForShownPlugWindows(Each each)
{
    for (const VSTInsertSlot& s : gVSTPlugInW)
        if (s.active.load() && s.shown && s.window)
            each(s.window);
    for (const AUInsertSlot& s : gAUWin)
        if (s.active.load() && s.shown && s.window)
            each(s.window);
}

} // namespace

void RUR_HideFloatingPlugWindows()
{
    // Leaves shown set, unlike RUR_HideVSTWindow, so that RUR_ShowFloatingPlugWindows finds the
    // same windows again.
    if (ThePreferences().gFloatVSTPref)
        ForShownPlugWindows([](WindowRef w) { HideWindow(w); });
}

void RUR_ShowFloatingPlugWindows()
{
    // A window the user closed has shown at 0 and therefore stays hidden.
    if (ThePreferences().gFloatVSTPref)
        ForShownPlugWindows([](WindowRef w) { ShowWindow(w); });
}
