// The playlist window: its creation and disposal (the routines installed in the playlist layer), its
// drawing with the clock, the refresh requests of the idle pass, and the helpers its pieces share
// (aps_plwindow_internal.h). The pieces: the waveform pane's drawing (aps_plwindow_wave.cpp), its view,
// clicks and callbacks (aps_plwindow_timeline.cpp), the layout (aps_plwindow_layout.cpp), the
// controls (aps_plwindow_controls.cpp), the event list (aps_plwindow_list.cpp) and its cells' editors
// (aps_plwindow_cells.cpp), drops (aps_plwindow_drop.cpp), the toolbars (aps_plwindow_toolbar.cpp), and
// the Carbon handler, the classic events and the key map (aps_plwindow_events.cpp).

#include "editor/windows/aps_plwindow.h"

#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/common/sd_timestring.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "editor/windows/rur_contents_list.h"
#include "editor/windows/rur_window_events.h"
#include "editor/windows/windows_services.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace plwindow;

int16_t gPlaylistWindowWidth = 390;
int16_t gPlaylistCenter = 195;
int16_t gDataBrowserLocation[2] = {0, 0};
uint8_t gPLETTyping = 0;
uint8_t gNudgePUClicked = 0;
uint8_t gPLBackgroundUpdate = 0;
uint8_t gRightMouseDown = 0;
uint8_t gSyncingBrowser = 0;
OSType gLastDataBrowserColumnFiddle = platform::FourCC("trak");
int16_t gDestinationPart = -1;

namespace plwindow
{
// Reads the control's refCon as the address of its playlist record, so it may be used just on
// controls whose refCon was set that way. A null control gives null.
PlaylistRecord* Owner(SDControl* control)
{
    return control ? reinterpret_cast<PlaylistRecord*>(control->refCon) : nullptr;
}

// The playlist whose event list this is (there is one playlist at a time).
PlaylistRecord* FromList(ControlRef list)
{
    return currPL && currPL->eventList == list ? currPL : nullptr;
}

bool Playing()
{
    return RUR_AQCount() != 0;
}

// Falls back to 44100 for a null record or a rate that is not positive, so callers can multiply or
// divide by the result without a check of their own.
double Rate(const PlaylistRecord* p)
{
    return p && p->rate > 0 ? double(p->rate) : 44100.0;
}

// The caller owns the returned string and must release it, as SetText, StaticText and the control
// makers below do.
CFStringRef Str(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

void SetText(ControlRef control, const char* text)
{
    if (!control)
        return;
    CFStringRef s = Str(text);
    // The data passed is the reference itself, so the size is that of a pointer and not the length
    // of the text.
    SetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof s, &s);
    CFRelease(s);
}

std::string GetText(ControlRef control)
{
    if (!control)
        return {};
    CFStringRef s = nullptr;
    // The string handed back belongs to the caller, hence the release after the copy. A control
    // that gives no string leaves s null and the result empty.
    GetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof s, &s, nullptr);
    char buffer[256] = {};
    if (s)
    {
        CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(s);
    }
    return buffer;
}

void SmallFont(ControlRef control)
{
    if (!control)
        return;
    ControlFontStyleRec style{};
    // The mask names the font as the one field of the style that counts; the zeroed size, style
    // and colours are ignored.
    style.flags = kControlUseFontMask;
    style.font = kControlFontSmallSystemFont;
    SetControlData(control, kControlNoPart, kControlFontStyleTag, sizeof style, &style);
}

// Without a timeline the bar settings fall back to four beats of a quarter at 120 per minute. The
// record itself must not be null, since its timeline is read first.
void TimeText(const PlaylistRecord* p, double frames, int16_t units, char* text, Boolean padded)
{
    const SDControl* c = p->timeline;
    SD_MakeTimeString(Rate(p), long(frames), units, text, padded, c ? c->beatUnit : 4, c ? c->beatsPerBar : 4,
                      c ? c->tempo : 120.0);
}

Rect PortRect(WindowRef window)
{
    Rect r{};
    GetWindowPortBounds(window, &r);
    return r;
}

int16_t W(const Rect& r)
{
    return int16_t(r.right - r.left);
}

int16_t H(const Rect& r)
{
    return int16_t(r.bottom - r.top);
}

void Move(ControlRef c, int h, int v)
{
    if (c)
        MoveControl(c, int16_t(h), int16_t(v));
}

// Takes the edges in the order of a Rect, while MoveControl wants the horizontal position first
// and SizeControl a width and a height: 62, 120, 76, 194 moves to (120, 62) and sizes to 74 by 14.
void Place(ControlRef c, int top, int left, int bottom, int right)
{
    if (!c)
        return;
    MoveControl(c, int16_t(left), int16_t(top));
    SizeControl(c, int16_t(right - left), int16_t(bottom - top));
}

void ShowIf(ControlRef c, bool show)
{
    if (!c)
        return;
    if (show)
        ShowControl(c);
    else
        HideControl(c);
}

// An index that matches no event, such as -1, clears the whole selection. Just the events' flags
// change here: the list's own selection and the redraw are left to the caller.
void SelectOnly(PlaylistRecord* p, int16_t index)
{
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (PlaylistEvent* e = APS_GetEvent(p, i))
            e->selected = i == index ? 1 : 0;
}

// Marks the whole port for the next update and draws nothing itself, so calling it several times
// in a row is cheap.
void Invalidate(PlaylistRecord* p)
{
    if (p && p->window)
    {
        Rect all = PortRect(p->window);
        InvalWindowRect(p->window, &all);
    }
}

// Full scale for the playlist's sample size: 8388607 (2^23 - 1) at 24 bits, and 32768 (2^15) for
// other sizes or a null record.
double UnityGain(const PlaylistRecord* p)
{
    return p && p->bits == 24 ? 8388607.0 : 32768.0;
}

// Byte 0 holds the length and the text follows without a terminator. Text beyond 255 bytes is cut,
// which can split a multi-byte character at the end.
void ToPascal(const std::string& text, Str255 out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

bool IsEditField(const PlaylistRecord* p, ControlRef control)
{
    // The null test comes first because fields not yet made, or gone with their window, are null
    // too and would match a null control.
    return control && (control == p->preRollField || control == p->postRollField || control == p->nudgeField);
}

// Gives copies of the pointers for callers that just use the toolbars. An entry is null while its
// toolbar does not exist, so DrawWindow tests each one.
std::array<KTBToolbar*, 8> Toolbars(const PlaylistRecord* p)
{
    return {p->transportToolbar, p->editToolbar, p->nudgeOutToolbar, p->nudgeInToolbar,
            p->auditionToolbar,  p->zoomToolbar, p->viewToolbar,     p->slipToolbar};
}

// Gives the addresses of the record's own fields, so that DisposeWindowOf can set each to null
// after disposing of its toolbar.
std::array<KTBToolbar**, 8> ToolbarSlots(PlaylistRecord* p)
{
    return {&p->transportToolbar, &p->editToolbar, &p->nudgeOutToolbar, &p->nudgeInToolbar,
            &p->auditionToolbar,  &p->zoomToolbar, &p->viewToolbar,     &p->slipToolbar};
}

// Centres the pane on the start, or with end set on the end, of the first selected event. The
// event's index serves as the door's index, so doors and events must be in step. Without a
// selection the view stays where it is.
void CentreStart(PlaylistRecord* p, bool end)
{
    if (!p->showWaveform || !p->timeline)
        return;
    const int16_t i = APS_GetFirstSelectedEvent(p);
    if (i < 0)
        return;
    if (const SDDoor* d = SD_GetDoor(p->timeline, i))
        SD_CenterInView(p->timeline, end ? d->end : d->start, true);
    Invalidate(p);
}

} // namespace plwindow

namespace
{
// The playlist clock over the jog area: gPLTime at the playlist's rate, in black on the window's grey,
// over the room between the edit tools and the transport (erased first, so no digit of the time
// before stays). Draws into the window's port; the current port is kept.
void DrawClock(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    // Colours belong to the port, so they are read after the switch to the window's port and put
    // back before the switch away from it.
    RGBColor fore{}, back{};
    GetForeColor(&fore);
    GetBackColor(&back);
    const RGBColor grey{56000, 56000, 56000}, black{0, 0, 0};
    RGBBackColor(&grey);
    RGBForeColor(&black);
    const int16_t h = int16_t(gPlaylistCenter - 30);
    const Rect port = PortRect(p->window);
    // The min and max keep the rectangle around the text's start at h even when the toolbars
    // nearly meet. With centre 495, h is 465; an edit toolbar of 100 and a transport toolbar of
    // 200 in a port 990 wide give 112 to 770.
    Rect room{8, int16_t(std::min<int>(h, 10 + ToolbarWidth(p->editToolbar) + 2)), 28,
              int16_t(std::max<int>(h + 1, port.right - 18 - ToolbarWidth(p->transportToolbar) - 2))};
    EraseRect(&room);
    char t[40];
    // gPLTime is in seconds and TimeText wants frames: 2.5 seconds at 44100 become 110250.
    TimeText(p, double(ThePlayback().render.gPLTime) * Rate(p), plUnitsV, t, true);
    Str255 s;
    ToPascal(t, s);
    CA_DrawSmallAppTextL(s, h, 18, false);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    SetPort(saved);
}

// What the clock and the follow of the playback layer draw while the window is not being updated: the
// clock, and the pane with its play bar; each shown at once.
void PlaybackDrawClock(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    DrawClock(p);
    // QuickDraw draws into the window's buffer; this drawing happens outside an update, so the
    // buffer is pushed to the screen here.
    QDFlushPortBuffer(GetWindowPort(p->window), nullptr);
}

void PlaybackDrawDoors(PlaylistRecord* p)
{
    if (!p || !p->window || !p->showWaveform || !p->timeline)
        return;
    SD_DrawDoors(p->timeline, 0);
    QDFlushPortBuffer(GetWindowPort(p->window), nullptr);
}

} // namespace

namespace plwindow
{
// Paints from back to front: the grey ground, the box frames, the clock, the controls, the list,
// the toolbars and last the pane. The later layers cover the earlier ones, so the order matters.
void DrawWindow(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(p->window));
    Rect all = PortRect(p->window);
    // The port keeps its clip through a resize: a window made larger is drawn in its new part too.
    ClipRect(&all);
    RGBColor back{56000, 56000, 56000}, black{0, 0, 0};
    RGBBackColor(&back);
    EraseRect(&all);
    RGBForeColor(&black);
    UpdateDuration(p);
    // The group boxes of the control strip.
    for (ControlRef box : p->groupBoxes)
        if (box)
        {
            // The boxes are made as plain user panes, which have no look of their own, so their
            // frames are drawn here from their current bounds.
            Rect r{};
            GetControlBounds(box, &r);
            FrameRect(&r);
        }
    DrawClock(p);
    // DrawClock has put back the black and grey it found, so just the background needs changing
    // for the controls.
    RGBColor white{65535, 65535, 65535};
    RGBBackColor(&white);
    DrawControls(p->window);
    if (p->eventList && p->showList)
        Draw1Control(p->eventList);
    for (KTBToolbar* tb : Toolbars(p))
        if (tb)
            KTB_ToolbarRefresh(tb);
    if (p->showWaveform)
        SD_DrawDoors(p->timeline, 0);
    SetPort(saved);
}

} // namespace plwindow

namespace
{
// Changes only ask for a redraw: the next update draws the window once, however many changes came.
void AskDraw(PlaylistRecord* p)
{
    Invalidate(p);
}

// Asks for an update of the pane's rectangle alone, which spares the rest of the window when just
// the doors changed.
void RedrawDoors(PlaylistRecord* p)
{
    if (p && p->window && p->timeline)
    {
        Rect pane = p->timeline->bounds;
        InvalWindowRect(p->window, &pane);
    }
}

// The result is null when the control could not be made. SmallFont accepts that, and so do Move,
// Place and ShowIf.
ControlRef StaticText(WindowRef w, int top, int left, int bottom, int right, const char* text)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    CFStringRef s = Str(text);
    CreateStaticTextControl(w, &r, s, nullptr, &c);
    CFRelease(s);
    SmallFont(c);
    return c;
}

ControlRef EditField(WindowRef w, int top, int left, int bottom, int right)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    CFStringRef s = Str("0.5");
    CreateEditUnicodeTextControl(w, &r, s, false, nullptr, &c);
    CFRelease(s);
    SmallFont(c);
    if (c)
    {
        // The filter sees a keystroke before the field takes it, and can change or refuse it.
        ControlKeyFilterUPP filter = NewControlKeyFilterUPP(MyControlKeyFilterProc);
        SetControlData(c, kControlNoPart, kControlEditTextKeyFilterTag, sizeof filter, &filter);
    }
    return c;
}

// The false passed before the result turns automatic toggling off: a click does not change the
// value by itself, so code that handles the click has to set it.
ControlRef Box(WindowRef w, int top, int left, int bottom, int right, const char* title, int value,
               bool radio)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    CFStringRef s = Str(title);
    if (radio)
        CreateRadioButtonControl(w, &r, s, value, false, &c);
    else
        CreateCheckBoxControl(w, &r, s, value, false, &c);
    CFRelease(s);
    SmallFont(c);
    if (c)
        SetControlAction(c, dmyDisclosureAction);
    return c;
}

ControlRef Disclosure(WindowRef w, int top, const char* title)
{
    ControlRef c = nullptr;
    const Rect r{int16_t(top), 0, int16_t(top + 12), 180};
    CFStringRef s = Str(title);
    // The triangle starts open (value 1) with its title drawn, and like the boxes it does not
    // toggle by itself.
    CreateDisclosureTriangleControl(w, &r, 0, s, 1, true, false, &c);
    CFRelease(s);
    SmallFont(c);
    if (c)
        SetControlAction(c, dmyDisclosureAction);
    return c;
}

MenuRef UnitsMenu()
{
    return RUR_ResourcePopupMenu(kNudgeUnitsMenuID);
}

// Builds the window while it is hidden, then makes the playlist current, shows the window, lays it
// out and draws it. Returns false when the window or its offscreen world cannot be made, with
// p->window null; a control that fails to appear does not stop the creation.
Boolean CreateWindow(PlaylistRecord* p)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    const Rect bounds{180, 170, 608, 1160};
    WindowRef w = nullptr;
    const WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowFullZoomAttribute |
                                        kWindowCollapseBoxAttribute | kWindowResizableAttribute |
                                        kWindowCompositingAttribute | kWindowStandardHandlerAttribute |
                                        kWindowLiveResizeAttribute;
    if (CreateNewWindow(kDocumentWindowClass, attributes, &bounds, &w) != noErr || !w)
        return false;
    // The window keeps its creation width: the control strip's right-hand controls are laid out from
    // the right edge and meet the left-hand ones at about 850 pixels. It may be made as narrow as 390.
    p->window = w;
    // Starts again from the narrowest width, so that a larger one found by the layout of an
    // earlier window does not carry over.
    gPlaylistWindowWidth = 390;
    static const EventTypeSpec kinds[] = {
        {kEventClassWindow, kEventWindowClose},
        {kEventClassWindow, kEventWindowActivated},
        {kEventClassWindow, kEventWindowDeactivated},
        {kEventClassWindow, kEventWindowDrawContent},
        {kEventClassWindow, kEventWindowBoundsChanging},
        {kEventClassWindow, kEventWindowBoundsChanged},
        {kEventClassMouse, kEventMouseDown},
        {kEventClassMouse, kEventMouseWheelMoved},
        {kEventClassKeyboard, kEventRawKeyDown},
        {kEventClassKeyboard, kEventRawKeyUp},
    };
    // The record goes to the handler as its user data and must outlive it; DisposeWindowOf removes
    // the handler through the reference kept here.
    if (EventHandlerUPP handler = RUR_WindowEvents().playlistWindowHandler)
        InstallWindowEventHandler(w, handler, sizeof kinds / sizeof kinds[0], kinds, p, &p->windowHandlerRef);
    Rect grown = PortRect(w);
    // A negative inset enlarges: the content of 990 by 428 gives an offscreen world of 1054 by
    // 492, with a margin of 32 on every side.
    InsetRect(&grown, -32, -32);
    if (NewGWorld(&p->offscreen, 32, &grown, nullptr, nullptr, 0) != noErr || !p->offscreen)
    {
        // Takes back the steps done so far. The fields return to null because the functions here
        // read a p->window that is not null as an open window.
        p->offscreen = nullptr;
        RemoveEventHandler(p->windowHandlerRef);
        p->windowHandlerRef = nullptr;
        DisposeWindow(w);
        p->window = nullptr;
        SetPort(saved);
        return false;
    }
    SetPort(GetWindowPort(w));
    // These values must agree with the controls made below: audioCD with the box created as 1, and
    // channelMode 2 with the third radio button, the one that starts on.
    p->showWaveform = 1;
    p->showList = 1;
    p->audioCD = 1;
    p->channelMode = 2;
    APS_SetRollAndNudgeDefaults(p, p->rate);
    p->nudgeUnits = plUnitsV;
    // Controls of the right-hand group are placed from this width. At 990 \"Nudge In:\" starts at
    // 990 - 501 = 489, exactly where the rectangle of \"Slip/Shuffle:\" ends.
    const int W0 = W(PortRect(w));
    Rect list{};
    APS_ComputeDatabrowserRect(p, &list);
    // The top 32 pixels of the list's area stay free for its disclosure triangle and the duration
    // text, which are placed there further down.
    const Rect frame{int16_t(list.top + 32), list.left, list.bottom, list.right};
    if (HIContentsList_Create(&p->eventList, &frame, w) == noErr)
        APS_ConfigureDatabrowser(p);
    // Has to come before the scroll bar, which takes p->timeline as its reference.
    AttachTimeline(p);
    {
        Rect pane{};
        APS_ComputeWavedisplayRect(w, true, true, &pane, nullptr);
        ControlRef bar = nullptr;
        const Rect r{pane.bottom, pane.left, int16_t(pane.bottom + 16), pane.right};
        // Value, minimum, maximum and view size are all 0, so there is nothing to scroll until a
        // range is set. The true asks for live tracking.
        CreateScrollBarControl(w, &r, 0, 0, 0, 0, true, dmyPLWDScrollAction, &bar);
        p->paneScrollBar = bar;
        if (bar)
            SetControlReference(bar, long(p->timeline));
    }
    p->groupBoxes[0] = nullptr;
    {
        ControlRef box = nullptr;
        Rect r{32, 8, 82, 334};
        // With feature flags of 0 the pane does not embed other controls; the labels and fields
        // over it remain separate controls of the window.
        CreateUserPaneControl(w, &r, 0, &box);
        p->groupBoxes[0] = box;
        r = Rect{32, 340, 82, int16_t(W0 - 16)};
        CreateUserPaneControl(w, &r, 0, &box);
        p->groupBoxes[1] = box;
    }
    p->staticTexts[kXFadeLabel] = StaticText(w, 38, 20, 52, 120, "X-Fade Audition:");
    p->staticTexts[kPrerollLabel] = StaticText(w, 62, 74, 76, 118, "Preroll:");
    p->preRollField = EditField(w, 62, 120, 76, 194);
    p->staticTexts[kPostrollLabel] = StaticText(w, 62, 200, 76, 254, "Postroll:");
    p->postRollField = EditField(w, 62, 250, 76, 324);
    p->staticTexts[kSlipLabel] = StaticText(w, 49, 349, 63, 489, "Slip/Shuffle:");
    p->staticTexts[kNudgeInLabel] = StaticText(w, 38, W0 - 501, 52, W0 - 413, "Nudge In:");
    p->staticTexts[kOutLabel] = StaticText(w, 62, W0 - 472, 76, W0 - 384, "Out:");
    p->staticTexts[kByLabel] = StaticText(w, 50, W0 - 390, 64, W0 - 372, "by");
    p->nudgeField = EditField(w, 50, W0 - 360, 64, W0 - 286);
    // Called for its effect, with the result dropped: the pop-up button made next names its menu
    // by ID alone.
    UnitsMenu();
    {
        ControlRef popup = nullptr;
        const Rect r{49, int16_t(W0 - 276), 64, int16_t(W0 - 146)};
        CreatePopupButtonControl(w, &r, nullptr, kNudgeUnitsMenuID, false, 0, 0, 0, &popup);
        SmallFont(popup);
        p->unitsPopup = popup;
    }
    p->preserveTimingBox = Box(w, 34, W0 - 136, 48, W0 + 4, "Preserve Timing", 0, false);
    p->scrollRegionsBox = Box(w, 49, W0 - 136, 63, W0 + 4, "Scroll Regions", 0, false);
    p->audioCDBox = Box(w, 64, W0 - 136, 78, W0 + 4, "Audio CD Playlist", 1, false);
    Rect pane{};
    APS_ComputeWavedisplayRect(w, true, true, &pane, nullptr);
    p->waveformDisclosure = Disclosure(w, pane.top, "Waveform View:");
    const char* radios[3] = {"L", "R", "L+R"};
    // The buttons start 48 pixels apart and are 50 wide, so neighbours overlap by 2: 136 to 186,
    // 184 to 234 and 232 to 282.
    for (int i = 0; i < 3; ++i)
        p->channelRadios[i] =
            Box(w, pane.top + 18, 136 + 48 * i, pane.top + 34, 186 + 48 * i, radios[i], i == 2, true);
    p->staticTexts[kViewLabel] = StaticText(w, pane.top + 18, 90, pane.top + 32, 140, "View:");
    p->staticTexts[kZoomLabel] = StaticText(w, pane.top + 18, W0 - 100, pane.top + 32, W0 - 58, "Zoom:");
    p->listDisclosure = Disclosure(w, list.top + 16, "List View:");
    p->staticTexts[kDurationText] = StaticText(w, list.top + 14, W0 - kDurationWidth - 20, list.top + 28,
                                               W0 - 20, "Program Duration: 00:00:00.00");
    // Steps the window down and to the right by 16 pixels for each one counted: with 2 open it
    // goes to (40, 140).
    const int16_t open = int16_t(numRURWin);
    MoveWindow(w, int16_t(8 + 16 * open), int16_t(108 + 16 * open), false);
    // \\x11 is the Pascal length byte, 17 for this title, and must follow any change of the text.
    // A title beginning with a digit or a letter from A to F would be read as part of the escape.
    SetWTitle(w, reinterpret_cast<const unsigned char*>("\x11Untitled Playlist"));
    if (auto makeToolbars = RUR_WindowEvents().makePlaylistToolbars)
        makeToolbars(p);
    APS_SetupWDToolbars(p, true);
    // The clock (the time read-out and the pane's play bar) starts at 0 with no track: nothing of the
    // playlist before shows in the new one. A playlist file read into the window sets its time after.
    ThePlayback().render.gPLTime = 0.0f;
    ThePlayback().render.gPlaylistTrack = ThePlayback().render.gCurrPLPlayEvent = -1;
    ThePlayback().render.gLastPLPlaybarTimeDrawn = 0.0f;
    // Set before the window is shown, because FromList recognises an event list through currPL,
    // and callbacks may arrive as soon as the window appears.
    currPL = p;
    SetPort(saved);
    ShowWindow(w);
    SelectWindow(w);
    gPlaylistIsFront = 1;
    APS_LayoutPlaylist(p, nullptr);
    // The layout found the narrowest width that holds the control strips.
    if (const Rect port = PortRect(w); W(port) < gPlaylistWindowWidth)
        SizeWindow(w, gPlaylistWindowWidth, H(port), true);
    UpdateControls(p);
    DrawWindow(p);
    if (DragReceiveHandlerUPP drop = RUR_WindowEvents().playlistDropHandler)
        InstallReceiveHandler(drop, w, p);
    return true;
}

// Removes what refers to the window first, then the window, then the pointers to its controls. The
// record itself survives, and a second call returns at once because p->window is null.
void DisposeWindowOf(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    for (KTBToolbar** t : ToolbarSlots(p))
    {
        KTB_DisposeToolbar(*t);
        *t = nullptr;
    }
    DropAllOutlines();
    if (DragReceiveHandlerUPP drop = RUR_WindowEvents().playlistDropHandler)
        RemoveReceiveHandler(drop, p->window);
    if (p->windowHandlerRef)
        RemoveEventHandler(p->windowHandlerRef);
    p->windowHandlerRef = nullptr;
    // A cell open for editing goes with its list, and so does the editing state the keys go by.
    if (p->eventList && HIContentsList_EditingList() == p->eventList)
        gEditingTextInDrawer = 0;
    // Follows the editing test above, which still needs the list's reference to compare with.
    if (p->eventList)
        HIContentsList_Dispose(p->eventList);
    p->eventList = nullptr;
    if (p->offscreen)
        DisposeGWorld(p->offscreen);
    p->offscreen = nullptr;
    // The timeline outlives the window, so it just loses its pointer to it.
    if (p->timeline)
        p->timeline->window = nullptr;
    DisposeWindow(p->window);
    p->window = nullptr;
    // The controls went with DisposeWindow, so nothing is disposed of here: the stale pointers are
    // cleared so that tests for null hold again.
    std::memset(p->channelRadios, 0, sizeof p->channelRadios);
    std::memset(p->staticTexts, 0, sizeof p->staticTexts);
    std::memset(p->groupBoxes, 0, sizeof p->groupBoxes);
    p->paneScrollBar = p->waveformDisclosure = p->listDisclosure = p->preRollField = p->postRollField =
        nullptr;
    p->nudgeField = p->unitsPopup = p->scrollRegionsBox = p->preserveTimingBox = p->audioCDBox = nullptr;
    gPlaylistIsFront = 0;
}

void Resize(PlaylistRecord* p, const Rect* rect)
{
    AttachTimeline(p);
    APS_LayoutPlaylist(p, rect);
}

void RebuildAndAttach(PlaylistRecord* p)
{
    AttachTimeline(p);
    RebuildList(p);
}

} // namespace

// Refreshes the add menu on every call with an open window, whether or not a request waits. The
// request codes are 1 to centre on the selection and draw the pane, 2 to draw the pane, 4 to
// refresh six toolbars, and 5 for pane and toolbars; other values are cleared without effect.
void APS_ServeRefreshRequest(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    if (auto refreshAddMenu = RUR_WindowEvents().refreshAddMenu)
        refreshAddMenu();
    if (gPLWDWantsRefresh == 0)
        return;
    // Copied and cleared before it is served, so a request made during the drawing is kept for the
    // next pass.
    const int16_t request = gPLWDWantsRefresh;
    gPLWDWantsRefresh = 0;
    if (request == 1 && p->showWaveform)
        CentreStart(p, false);
    if ((request == 1 || request == 2 || request == 5) && p->showWaveform)
        SD_DrawDoors(p->timeline, 0);
    if (request == 4 || request == 5)
        for (KTBToolbar* t : {p->nudgeOutToolbar, p->nudgeInToolbar, p->auditionToolbar, p->zoomToolbar,
                              p->viewToolbar, p->slipToolbar})
            if (t)
                KTB_ToolbarRefresh(t);
}

// The tables are filled by position, so the routines must stand in the order of the structures'
// members. Several share one signature, and the compiler would accept two of them swapped.
void APS_InstallPlaylistWindowRoutines(PlaylistUpcalls::Windows& playlist, PlaybackUpcalls::Windows& playback)
{
    // The playlist's routines in the layer below.
    playlist.window = {CreateWindow,   DisposeWindowOf, AskDraw, RedrawDoors, RebuildAndAttach, SyncListToDoors,
                       UpdateControls, Resize,          UpdateSlider};
    // The clock and the play bar as playback moves them.
    playback.drawing = {PlaybackDrawClock, PlaybackDrawDoors};
}
