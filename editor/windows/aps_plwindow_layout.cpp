// The playlist window's layout: the list and pane rectangles, the control strip and the pane's strip
// laid out for the port, every control as wide as its text needs.

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>

using namespace plwindow;

void APS_ComputeDatabrowserRect(const PlaylistRecord* p, Rect* rect)
{
    *rect = Rect{0, 0, 0, 0};
    if (!p || !p->window || !p->showList)
        return;
    const Rect port = PortRect(p->window);
    const int w = W(port), h = H(port);
    rect->left = 16;
    rect->right = int16_t(w - 16);
    rect->bottom = int16_t(h);
    rect->top = p->showWaveform ? int16_t(int(0.6 * (h - kPartsTop) + kPartsTop)) : int16_t(kPartsTop);
}

void APS_ComputeWavedisplayRect(WindowRef window, Boolean showWaveform, Boolean showList, Rect* paneRect,
                                const Rect* windowBounds)
{
    const Rect r = windowBounds ? *windowBounds : (window ? PortRect(window) : Rect{});
    const int w = W(r), h = H(r);
    const int lanes = gSlidingDoorsStaggerPref ? 2 : 1;
    if (paneRect)
        *paneRect = Rect{0, 0, 0, 0};
    if (!showWaveform)
        return;
    if (!showList)
    {
        if (paneRect)
            *paneRect = Rect{kPartsTop, 16, int16_t(h - 42), int16_t(w - 16)};
        gTrackHeight = int16_t((h - 98 - kPartsTop) / lanes);
    }
    else
    {
        if (paneRect)
            *paneRect =
                Rect{kPartsTop, 16, int16_t(int((h - kPartsTop - 16) * 0.6 + kPartsTop)), int16_t(w - 16)};
        gTrackHeight = int16_t(int((h - 114 - kPartsTop) * 0.6 / lanes));
    }
}

namespace
{

// The control strip's measures: its group boxes span 32 to 82, their rows of controls lie at 36 to 53
// (upper), 60 to 77 (lower) and 48 to 65 (middle).
constexpr int kStripTop = 32, kStripBottom = 82, kUpperTop = 36, kLowerTop = 60, kMiddleTop = 48;

constexpr int kGap = 6, kColumnGap = 12, kBoxPad = 8, kPopupWidth = 130;

// A pop-up draws 8 pixels before its text and its arrow in the last 20.
constexpr int kPopupMargins = 30;

// A check box or radio button draws a 12-pixel box and a 5-pixel gap before its text.
constexpr int kBoxMargin = 17;

// The width of a text as the controls draw it (the theme's system font), rounded up.
int TextWidthOf(const char* text)
{
    CFStringRef s = Str(text);
    Point size{0, 0};
    GetThemeTextDimensions(s, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
    CFRelease(s);
    return size.h;
}

} // namespace

namespace plwindow
{

// The width of a toolbar's buttons side by side in one row: a button each, half a button a spacer.
int ToolbarWidth(const KTBToolbar* t)
{
    if (!t || !t->tbItems)
        return 0;
    const KTBToolbarItem* items = reinterpret_cast<const KTBToolbarItem*>(*t->tbItems);
    int f = 0, spacers = 0;
    for (int16_t i = 0; i < t->tbItemCount; ++i)
        if (items[i].itemCommand == kKTBSpacer)
            ++spacers;
        else if (!f && items[i].itemImages[0])
            f = int(t->tbScale * float(CGImageGetWidth(items[i].itemImages[0])));
    return f * t->tbItemCount - int(0.5f * float(f) * float(spacers));
}

} // namespace plwindow

namespace
{

// Puts a toolbar's first button at (left, top), the others to its right.
void PlaceToolbar(KTBToolbar* t, int left, int top)
{
    if (!t)
        return;
    t->tbAlignment = 0;
    t->tbOrigin = Point{int16_t(top), int16_t(left)};
}

// Lays the control strip out for a port `w` wide, every control as wide as its text needs; the
// right-hand group's check boxes keep to the right edge, the rest follows from the left. Answers the
// narrowest port width that holds it all.
int LayoutControlStrip(PlaylistRecord* p, int w)
{
    // The time fields hold the longest time of the units, hours to milliseconds, and their margins.
    const int kFieldWidth = std::max(74, TextWidthOf("00:00:00.000") + 10);
    auto text = [&](int which, const char* title, int top, int left)
    {
        const int right = left + TextWidthOf(title) + 2;
        Place(p->staticTexts[which], top + 1, left, top + 17, right);
        return right;
    };
    // Left group: the crossfade audition above, pre-roll and post-roll below.
    int x = text(kXFadeLabel, "X-Fade Audition:", kUpperTop, 16) + kGap;
    PlaceToolbar(p->auditionToolbar, x, kUpperTop);
    const int upper = x + ToolbarWidth(p->auditionToolbar);
    x = text(kPrerollLabel, "Preroll:", kLowerTop, 16) + 4;
    Place(p->preRollField, kLowerTop + 1, x, kLowerTop + 17, x + kFieldWidth);
    x = text(kPostrollLabel, "Postroll:", kLowerTop, x + kFieldWidth + kGap) + 4;
    Place(p->postRollField, kLowerTop + 1, x, kLowerTop + 17, x + kFieldWidth);
    const int leftGroupRight = std::max(upper, x + kFieldWidth) + kBoxPad;
    Place(p->groupBoxes[0], kStripTop, 8, kStripBottom, leftGroupRight);
    // Right group: slip or shuffle, the nudges in and out with their amount, the options.
    const int rightGroupLeft = leftGroupRight + kGap;
    x = text(kSlipLabel, "Slip/Shuffle:", kMiddleTop, rightGroupLeft + kBoxPad) + kGap;
    PlaceToolbar(p->slipToolbar, x, kMiddleTop);
    x += ToolbarWidth(p->slipToolbar) + kColumnGap;
    const int labels = std::max(TextWidthOf("Nudge In:"), TextWidthOf("Out:")) + 2;
    text(kNudgeInLabel, "Nudge In:", kUpperTop, x);
    text(kOutLabel, "Out:", kLowerTop, x);
    x += labels + kGap;
    PlaceToolbar(p->nudgeInToolbar, x, kUpperTop);
    PlaceToolbar(p->nudgeOutToolbar, x, kLowerTop);
    x += std::max(ToolbarWidth(p->nudgeInToolbar), ToolbarWidth(p->nudgeOutToolbar)) + kColumnGap;
    x = text(kByLabel, "by", kMiddleTop, x) + 4;
    Place(p->nudgeField, kMiddleTop + 1, x, kMiddleTop + 17, x + kFieldWidth);
    x += kFieldWidth + kGap;
    // The units pop-up as wide as its longest unit's name, its margins and its arrow.
    int popup = 0;
    if (MenuRef units = GetMenuHandle(kNudgeUnitsMenuID))
        for (MenuItemIndex k = 1; k <= CountMenuItems(units); ++k)
        {
            Str255 name{};
            GetMenuItemText(units, k, name);
            name[name[0] + 1 < 256 ? name[0] + 1 : 255] = 0;
            popup = std::max(popup, TextWidthOf(reinterpret_cast<const char*>(name + 1)));
        }
    popup = popup > 0 ? popup + kPopupMargins : kPopupWidth;
    Place(p->unitsPopup, kMiddleTop, x, kMiddleTop + 18, x + popup);
    x += popup + kColumnGap;
    const int boxes = std::max({TextWidthOf("Preserve Timing"), TextWidthOf("Scroll Regions"),
                                TextWidthOf("Audio CD Playlist")}) +
                      kBoxMargin + 2;
    const int boxesLeft = std::max(x, w - 16 - kBoxPad - boxes);
    Place(p->preserveTimingBox, 34, boxesLeft, 48, boxesLeft + boxes);
    Place(p->scrollRegionsBox, 49, boxesLeft, 63, boxesLeft + boxes);
    Place(p->audioCDBox, 64, boxesLeft, 78, boxesLeft + boxes);
    Place(p->groupBoxes[1], kStripTop, rightGroupLeft, kStripBottom,
          std::max(w - 16, boxesLeft + boxes + kBoxPad));
    // The title strip: the edit tools from the left, the transport from the right, the clock between.
    const int title = 10 + ToolbarWidth(p->editToolbar) + 2 * (TextWidthOf("00:00:00.000") / 2 + 30) +
                      ToolbarWidth(p->transportToolbar) + 18;
    return std::max(x + boxes + kBoxPad + 16, title);
}

// The pane's strip: "View:" and the channel buttons after the view toolbar, "Zoom:" before the zoom
// toolbar at the right edge.
void LayoutPaneStrip(PlaylistRecord* p, int w, int paneTop, int sdTop)
{
    int x = 90;
    Place(p->staticTexts[kViewLabel], sdTop - 22, x, sdTop - 6, x + TextWidthOf("View:") + 2);
    x += TextWidthOf("View:") + 2 + kGap;
    const char* radios[3] = {"L", "R", "L+R"};
    for (int i = 0; i < 3; ++i)
    {
        const int width = TextWidthOf(radios[i]) + kBoxMargin + 4;
        Place(p->channelRadios[i], paneTop + 18, x, paneTop + 34, x + width);
        x += width + 4;
    }
    const int zoomRight = w - 18 - ToolbarWidth(p->zoomToolbar) - kGap;
    Place(p->staticTexts[kZoomLabel], sdTop - 22, zoomRight - TextWidthOf("Zoom:") - 2, sdTop - 6, zoomRight);
}

} // namespace

void APS_LayoutPlaylist(PlaylistRecord* p, const Rect* rect)
{
    if (!p || !p->window)
        return;
    const Rect port = rect && rect->right > rect->left ? *rect : PortRect(p->window);
    const int w = W(port), h = H(port);
    gPlaylistCenter = int16_t(w / 2);
    Rect pane{};
    APS_ComputeWavedisplayRect(p->window, p->showWaveform, p->showList, &pane, &port);
    const int sdTop = pane.top + kPaneStripHeight;
    if (!gPLBackgroundUpdate)
    {
        gPlaylistWindowWidth = int16_t(std::max(390, LayoutControlStrip(p, w)));
        LayoutPaneStrip(p, w, pane.top, sdTop);
    }
    Rect list{};
    APS_ComputeDatabrowserRect(p, &list);
    if (p->eventList)
    {
        HideControl(p->eventList);
        if (p->showList)
        {
            const Rect frame{int16_t(list.top + 32), list.left, list.bottom, list.right};
            HIContentsList_SetFrame(p->eventList, &frame);
            gDataBrowserLocation[0] = frame.top;
            gDataBrowserLocation[1] = frame.left;
        }
    }
    if (!p->showList)
    {
        Place(p->listDisclosure, h - 16, 0, h - 4, 180);
        if (!gPLBackgroundUpdate)
            Move(p->staticTexts[kDurationText], w - kDurationWidth - 20, h - 16);
    }
    else
    {
        Place(p->listDisclosure, list.top + 16, 0, list.top + 28, 180);
        Move(p->staticTexts[kDurationText], w - kDurationWidth - 20, list.top + 14);
    }
    if (p->paneScrollBar)
        HideControl(p->paneScrollBar);
    if (p->showWaveform && !gPLBackgroundUpdate)
    {
        if (p->timeline)
        {
            Rect b = pane;
            b.top = int16_t(sdTop);
            p->timeline->bounds = b;
            p->timeline->window = p->window;
        }
        if (p->paneScrollBar)
        {
            Place(p->paneScrollBar, pane.bottom, pane.left, pane.bottom + 16, pane.right);
            ShowControl(p->paneScrollBar);
        }
    }
    Place(p->waveformDisclosure, p->showWaveform ? pane.top : kPartsTop, 0,
          (p->showWaveform ? pane.top : kPartsTop) + 12, 180);
    for (int i = 0; i < 3; ++i)
        ShowIf(p->channelRadios[i], p->showWaveform);
    ShowIf(p->staticTexts[kViewLabel], p->showWaveform);
    ShowIf(p->staticTexts[kZoomLabel], p->showWaveform);
    if (p->eventList && p->showList)
        ShowControl(p->eventList);
    p->lastContentRect = port;
    if (!gPLBackgroundUpdate)
    {
        for (KTBToolbar* t : Toolbars(p))
            if (t)
                KTB_WindowBoundsChanged(t);
        Invalidate(p);
    }
}
