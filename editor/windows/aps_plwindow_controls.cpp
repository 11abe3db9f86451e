// The playlist window's controls: what they show of the record, the pane's toolbars shown and hidden,
// the action of the disclosure triangles, radio buttons, check boxes and units pop-up, and the three
// edit fields' typed times.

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
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_window_events.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <string>
#include <vector>

using namespace plwindow;

namespace plwindow
{

// The PlaylistRecord holds the state and the controls mirror it: an action changes the record or
// its timeline, then UpdateControls writes the values back to the controls. A disclosure click
// goes through Relayout, which makes or disposes the pane's toolbars before the layout measures
// them. Typed text travels the other way, as ReadTypedTimes turns the three fields into frame
// counts, while the key filter only flags typing and ends it. The units pop-up is read by
// APS_NudgePUListener once the mouse button is up.
void UpdateDuration(PlaylistRecord* p)
{
    char text[96];
    Boolean red = false;
    APS_ProgramDurationText(p, text, sizeof text, &red);
    if (ControlRef t = p->staticTexts[kDurationText])
    {
        // The tag takes the CFStringRef itself, so the data passed is the reference's address and
        // size, not the characters. Str hands over ownership, hence the release.
        CFStringRef s = Str(text);
        SetControlData(t, kControlNoPart, kControlStaticTextCFStringTag, sizeof s, &s);
        CFRelease(s);
    }
}

// Call it after changing the record, not before: the edit fields are overwritten too, so typed
// text that ReadTypedTimes has not yet taken in is lost.
void UpdateControls(PlaylistRecord* p)
{
    if (!p || !p->window)
        return;
    UpdateDuration(p);
    SetControlValue(p->waveformDisclosure, p->showWaveform);
    SetControlValue(p->listDisclosure, p->showList);
    char text[40];
    TimeText(p, p->preRoll, plUnitsV, text, true);
    SetText(p->preRollField, text);
    TimeText(p, p->postRoll, plUnitsV, text, true);
    SetText(p->postRollField, text);
    // The amount is held in frames and shown in its own units, while the pre-roll and post-roll
    // use plUnitsV. The unit number is also the pop-up's value.
    TimeText(p, p->nudgeAmount, p->nudgeUnits, text, true);
    SetText(p->nudgeField, text);
    SetControlValue(p->unitsPopup, p->nudgeUnits);
    // The comparison gives 1 for the matching button and 0 for the others: channelMode 1 sets 0,
    // 1, 0.
    for (int i = 0; i < 3; ++i)
        SetControlValue(p->channelRadios[i], p->channelMode == i);
    if (p->timeline)
    {
        SetControlValue(p->preserveTimingBox, p->timeline->preserveTiming);
        SetControlValue(p->scrollRegionsBox, p->timeline->scrollRegions);
    }
    SetControlValue(p->audioCDBox, p->audioCD);
    if (p->auditionToolbar)
        KTB_SetToolbarItemState(p->auditionToolbar, C("AUDL"), p->auditionLoop ? kKTBOn : kKTBOff, false);
    if (p->slipToolbar && p->timeline)
    {
        // One flag drives both buttons with opposite states, so one of the pair is lit and never
        // both. The view buttons below do the same with stagger.
        KTB_SetToolbarItemState(p->slipToolbar, C("SHUF"), p->timeline->shuffle ? kKTBOn : kKTBOff, false);
        KTB_SetToolbarItemState(p->slipToolbar, C("SLIP"), p->timeline->shuffle ? kKTBOff : kKTBOn, false);
    }
    // The view toolbar is null while the pane is hidden, because APS_SetupWDToolbars disposes of
    // it then.
    if (p->viewToolbar && p->timeline)
    {
        KTB_SetToolbarItemState(p->viewToolbar, C("LINR"), p->timeline->stagger ? kKTBOff : kKTBOn, false);
        KTB_SetToolbarItemState(p->viewToolbar, C("STAG"), p->timeline->stagger ? kKTBOn : kKTBOff, false);
    }
    Invalidate(p);
}

void AddItems(KTBToolbar* t, std::initializer_list<std::pair<const char*, const char*>> items, OSType group,
              std::initializer_list<const char*> help)
{
    // Help advances with each item, spacers included, so a list with a spacer needs an entry in
    // its place to keep later tags aligned. Once the help runs out, the item's name serves as its
    // tag.
    auto h = help.begin();
    for (const auto& [name, code] : items)
    {
        // Packs the code with its first character in the highest byte: "ZOIN" becomes 0x5A4F494E.
        // The uint8_t cast keeps a byte above 127 from being sign-extended over the earlier ones.
        OSType command = 0;
        for (int k = 0; k < 4 && code[k]; ++k)
            command = (command << 8) | uint8_t(code[k]);
        // A spacer has no button and no help tag.
        KTB_AddItemToToolbar(t, name, command, group,
                             command == kKTBSpacer ? nullptr
                             : h != help.end()     ? *h
                                                   : name);
        if (h != help.end())
            ++h;
    }
}

} // namespace plwindow

// Showing twice is harmless to existing toolbars, since only missing ones are made. Hiding leaves
// the slip toolbar alone, because it belongs to the control strip and not to the pane.
void APS_SetupWDToolbars(PlaylistRecord* p, Boolean show)
{
    const OSType tran = C("TRAN");
    if (show)
    {
        // The toolbars start 26 above the doors: a timeline whose top is 126 gives 100, and with
        // no timeline the result is 34.
        const int top = (p->timeline ? p->timeline->bounds.top : 60) - 26;
        if (!p->zoomToolbar)
        {
            p->zoomToolbar = KTB_NewToolbar(p->window, Point{int16_t(top), 18}, false, true, true, 1, 0.32f,
                                            RUR_WindowEvents().playlistToolbarAction, long(p));
            AddItems(p->zoomToolbar, {{"Zoom In", "ZOIN"}, {"Zoom Out", "ZOUT"}}, tran,
                     {"Zoom In", "Zoom Out"});
        }
        if (!p->viewToolbar)
        {
            p->viewToolbar = KTB_NewToolbar(p->window, Point{int16_t(top), 18}, false, true, true, 0, 0.32f,
                                            RUR_WindowEvents().playlistToolbarAction, long(p));
            AddItems(p->viewToolbar, {{"Linear View", "LINR"}, {"Staggered View", "STAG"}}, tran,
                     {"Linear Waveform Display View", "Staggered Waveform Display View"});
        }
        if (!p->slipToolbar)
        {
            // This is only a starting place; LayoutControlStrip later moves the toolbar to follow
            // its "Slip/Shuffle:" label.
            p->slipToolbar = KTB_NewToolbar(p->window, Point{42, 416}, false, true, true, 0, 0.44f,
                                            RUR_WindowEvents().playlistToolbarAction, long(p));
            AddItems(p->slipToolbar, {{"Shuffle", "SHUF"}, {"Slip", "SLIP"}}, tran,
                     {"Shuffle Mode", "Slip Mode"});
        }
    }
    else
    {
        KTB_DisposeToolbar(p->zoomToolbar);
        KTB_DisposeToolbar(p->viewToolbar);
        // The null pointers make the layout and UpdateControls pass over the disposed toolbars,
        // and let the next show build new ones.
        p->zoomToolbar = p->viewToolbar = nullptr;
    }
    // The pane's own controls come and go with its toolbars: the channel buttons, "View:" and "Zoom:".
    for (ControlRef c : {p->channelRadios[0], p->channelRadios[1], p->channelRadios[2],
                         p->staticTexts[kViewLabel], p->staticTexts[kZoomLabel]})
        ShowIf(c, show);
}

namespace
{

// The order matters: the layout places "Zoom:" by the zoom toolbar's width, so the toolbars must
// exist first, and new toolbars get their button states only from UpdateControls.
void Relayout(PlaylistRecord* p)
{
    APS_SetupWDToolbars(p, p->showWaveform);
    APS_LayoutPlaylist(p, nullptr);
    UpdateControls(p);
    p->modified = 1;
    RUR_MaintainMenus();
}

} // namespace

namespace plwindow
{

void dmyDisclosureAction(ControlRef control, ControlPartCode)
{
    PlaylistRecord* p = currPL;
    if (!p || !control)
        return;
    if (control == p->waveformDisclosure)
    {
        p->showWaveform = !p->showWaveform;
        // At least one part stays open: closing the waveform while the list is closed opens the
        // list. The list's branch mirrors this.
        if (!p->showWaveform && !p->showList)
            p->showList = 1;
        Relayout(p);
    }
    else if (control == p->listDisclosure)
    {
        p->showList = !p->showList;
        if (!p->showWaveform && !p->showList)
            p->showWaveform = 1;
        Relayout(p);
    }
    else if (control == p->scrollRegionsBox && p->timeline)
    {
        p->timeline->scrollRegions = !p->timeline->scrollRegions;
        p->modified = 1;
        RUR_MaintainMenus();
    }
    else if (control == p->preserveTimingBox && p->timeline)
    {
        p->timeline->preserveTiming = !p->timeline->preserveTiming;
        p->modified = 1;
        RUR_MaintainMenus();
    }
    else if (control == p->audioCDBox)
    {
        p->audioCD = !p->audioCD;
        // Turning the option on passes each door through PaneDoorChanged, which puts it on CD
        // frames. The flag is set beforehand because that applies only to an audio-CD playlist.
        // Turning it off moves no doors.
        if (p->audioCD && p->timeline)
        {
            SDControl* c = p->timeline;
            for (int16_t i = 0; i < c->doorCount; ++i)
            {
                const SDDoor d = *SD_GetDoor(c, i);
                // Final is false, so the events and list are not brought in line for each door;
                // the calls after the loop do that once, under a single undo step.
                PaneDoorChanged(c, i, 0, d.trackOffset, d.start, d.end, d.sourceStart, d.sourceEnd,
                                d.pauseOffset, false, long(p));
            }
            APS_SyncPlaylistToSD(p, c);
            APS_RebuildPlaylistDB(p);
            APS_PlaylistMakeUndoable(p, "Adjust events for Audio CD", 0, 0);
            APS_UpdateProgramDuration(p);
        }
    }
    else
        for (int16_t i = 0; i < 3; ++i)
            if (control == p->channelRadios[i])
            {
                // The button's index is the stored mode: 0 for "L", 1 for "R" and 2 for "L+R", as
                // LayoutPaneStrip labels them.
                p->channelMode = i;
                p->modified = 1;
                RUR_MaintainMenus();
            }
    // Sets the controls from the record, whatever value the click left in them.
    UpdateControls(p);
}

// Reads the three edit fields after a key reached one of them.
void ReadTypedTimes(PlaylistRecord* p)
{
    // The index is checked against the window count before gafmWin is used; with no current
    // document, doc is null.
    RURWin* doc = numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
    const double rate = Rate(p);
    // An empty field or a negative result leaves the stored time as it was. Otherwise seconds
    // become frames: 2 seconds at a rate of 44100 store 88200.
    auto read = [&](ControlRef field, int16_t units, double* frames)
    {
        std::string text = GetText(field);
        if (text.empty())
            return;
        // The reader gets a writable, zero-terminated copy of the text.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        const double seconds = AWM_ReadTime(doc, rate, buffer.data(), units, 0.0);
        if (seconds >= 0)
            *frames = seconds * rate;
    };
    read(p->preRollField, plUnitsV, &p->preRoll);
    read(p->postRollField, plUnitsV, &p->postRoll);
    // These must be the units UpdateControls formatted the field with, or unchanged text would be
    // read back as a different time.
    read(p->nudgeField, p->nudgeUnits, &p->nudgeAmount);
}

// Three key codes end the typing: the window's keyboard focus is cleared and the key is blocked,
// so it never reaches the field. Other keys pass through, and the typing flag is set in either
// case.
ControlKeyFilterResult MyControlKeyFilterProc(ControlRef control, int16_t* keyCode, int16_t*, EventModifiers*)
{
    gPLETTyping = 1;
    if (*keyCode == 0x24 || *keyCode == 0x4C || *keyCode == 0x34)
    {
        ClearKeyboardFocus(GetControlOwner(control));
        return kControlKeyFilterBlockKey;
    }
    return kControlKeyFilterPassKey;
}

} // namespace plwindow

// Does nothing until a click on the pop-up has been flagged and the mouse button is released, so
// it can be called repeatedly. Clearing the flag first makes each click count once.
void APS_NudgePUListener(PlaylistRecord* p)
{
    if (!p || !gNudgePUClicked || Button())
        return;
    gNudgePUClicked = 0;
    if (p->unitsPopup)
    {
        const int16_t v = GetControlValue(p->unitsPopup);
        // A value outside 1 to 10 is ignored, and UpdateControls then puts the pop-up back to the
        // stored units. New units change only how the nudge field reads, as the amount stays in
        // frames.
        if (v >= 1 && v <= 10)
            p->nudgeUnits = v;
    }
    UpdateControls(p);
}
