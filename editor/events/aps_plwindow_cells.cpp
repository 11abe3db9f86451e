// The playlist's event list as it edits events: the text of each cell, a typed cell applied, and the
// editors a double click on a cell opens.

#include "editor/common/apm_envelope.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "editor/windows/rur_win_routines.h"
#include "editor/windows/rur_win_time.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace plwindow;

OSStatus APS_EditEventCell(PlaylistRecord* p, int16_t index, OSType column, const char* text)
{
    PlaylistEvent* e = APS_GetEvent(p, index);
    SDControl* c = p ? p->timeline : nullptr;
    SDDoor* d = c ? SD_GetDoor(c, index) : nullptr;
    if (!e || !d || !text)
        return errDataBrowserPropertyNotSupported;
    const double rate = Rate(p);
    RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
    const bool relative = text[0] == '+' || text[0] == '-';
    auto readFrames = [&](double base) -> double
    {
        // A leading sign makes the entry relative; the time itself is read without it.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", relative ? text + 1 : text);
        const double frames = AWM_ReadTime(doc, rate, buffer, plUnitsV, 0.0) * rate;
        return relative ? base + (text[0] == '-' ? -frames : frames) : frames;
    };
    const uint16_t option = isPressed(0x3A) ? kSDOptionKey : 0;
    auto nudge = [&](int16_t door, int16_t mode, double delta)
    {
        if (!SD_PerformNudge(c, door, mode, delta, option, false, false))
            SysBeep(200);
        else
            APS_SyncPlaylistToSD(p, c);
    };
    const char* undo = nullptr;
    double one = index, two = 0;
    switch (column)
    {
    case C("name"):
        APS_SetEventName(e->name, text);
        undo = "Edit Name";
        break;
    case C("strt"):
    {
        const double start = readFrames(d->start);
        if (start >= d->end)
            return noErr;
        nudge(index, 2, start - d->start);
        two = start;
        undo = "Edit Start";
        break;
    }
    case C("end "):
    {
        const double end = readFrames(d->end);
        if (end <= d->start)
            return noErr;
        nudge(index, 3, end - d->end);
        two = end;
        undo = "Edit End";
        break;
    }
    case C("dura"):
    {
        const double duration = readFrames(d->end - d->start);
        nudge(index, 3, duration - (d->end - d->start));
        two = duration;
        undo = "Edit Duration";
        break;
    }
    case C("gap "):
    {
        const double gap = readFrames(0.0);
        if (gap < 0)
        {
            SysBeep(200);
            return noErr;
        }
        const SDDoor* prev = index > 0 ? SD_GetDoor(c, int16_t(index - 1)) : nullptr;
        const double current = prev ? d->start - prev->end : d->start;
        if (gap == 0 && current < 0)
            return noErr;
        nudge(index, 2, gap - current);
        SD_GetDoor(c, index)->pauseOffset = -gap;
        two = gap;
        undo = "Edit Gap";
        break;
    }
    case C("xfit"):
    {
        // The nearest whole frame: seconds times the rate can land a hair below it (0.35 s is
        // 15434.999... frames), and the nudge's whole steps would then lose one.
        const double length = std::round(readFrames(0.0));
        if (index > 0)
        {
            const SDDoor* prev = SD_GetDoor(c, int16_t(index - 1));
            nudge(index, 2, (prev->end - d->start) - length);
            e->xfadeIn = int32_t(length);
        }
        two = length;
        undo = "Edit Duration";
        break;
    }
    case C("xfot"):
    {
        const double length = std::round(readFrames(0.0));
        if (index + 1 < p->eventCount)
        {
            // Only the next door moves, so that it overlaps this event by the new length; this
            // event's door is the one selected afterwards.
            const SDDoor* next = SD_GetDoor(c, int16_t(index + 1));
            const double delta = -((next->start - d->end) + length);
            SD_SelectDoor(c, -1, false);
            SD_SelectDoor(c, int16_t(index + 1), true);
            nudge(int16_t(index + 1), 2, delta);
            SD_SelectDoor(c, int16_t(index + 1), false);
            SD_SelectDoor(c, index, true);
        }
        two = length;
        undo = "Edit Duration";
        break;
    }
    case C("tsof"):
        d->trackOffset = readFrames(0.0);
        two = d->trackOffset;
        undo = "Edit Start Offset";
        break;
    case C("gain"):
    {
        char* end = nullptr;
        double dB = std::strtod(text, &end);
        if (end == text || std::isnan(dB))
            return noErr;
        // The renderer's gain is a 32-bit whole number: a typed gain is kept between -96 dB and the
        // largest gain that number holds.
        const double unity = UnityGain(p);
        dB = std::clamp(dB, -96.0, 20.0 * std::log10(double(INT32_MAX) / unity));
        const double factor = std::pow(10.0, dB / 20.0);
        e->gain = std::min(factor * unity, double(INT32_MAX));
        one = two = factor;
        undo = "Edit Gain Amount";
        break;
    }
    case C("isrc"):
    {
        // Typed as a person writes it (grouped with dashes or spaces, any case); a code that cannot be
        // an ISRC is refused with its message and the cell keeps the stored code.
        char code[256];
        std::snprintf(code, sizeof code, "%s", text);
        RUR_CleanCDTextCode(code);
        // A character no ISRC holds is named as typed, not judged by where cleaning moved the rest.
        const std::string typed = RUR_TypedISRCProblem(text);
        if (const char* problem =
                !typed.empty() ? typed.c_str() : RUR_CDTextCodeProblem(code, int32_t(index) + 1))
        {
            ErrMessText(problem, 0);
            return noErr;
        }
        if (!e->trackCDText)
            return noErr;
        RUR_SetCDTextCode(e->trackCDText, code);
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit ISRC", one, two);
        APS_RebuildPlaylistDB(p);
        return noErr;
    }
    default:
        return errDataBrowserPropertyNotSupported;
    }
    p->modified = 1;
    APS_RedrawDoors(p);
    APS_PlaylistMakeUndoable(p, undo, one, two);
    APS_RebuildPlaylistDB(p);
    return noErr;
}

namespace
{

// Moves door i (alone selected for the move, as the editors move one door at a time) by delta frames;
// the selection is restored afterwards.
void MoveDoorAlone(PlaylistRecord* p, int16_t i, int16_t mode, double delta)
{
    SDControl* c = p->timeline;
    std::vector<Boolean> remembered;
    for (int16_t k = 0; k < c->doorCount; ++k)
        remembered.push_back(SD_GetDoor(c, k)->selected);
    SD_SelectDoor(c, -1, false);
    SD_SelectDoor(c, i, true);
    if (!SD_PerformNudge(c, i, mode, delta, 0, false, false))
        SysBeep(200);
    for (int16_t k = 0; k < c->doorCount; ++k)
        SD_GetDoor(c, k)->selected = remembered[size_t(k)];
    APS_SyncPlaylistToSD(p, c);
}

// What a double click on a cell works on: the playlist, the clicked event and its index, the pane's
// control, the rate and the selected events.
struct CellClick
{
    PlaylistRecord* p;
    PlaylistEvent* e;
    int16_t clicked;
    SDControl* c;
    double rate;
    std::vector<int16_t> selected;
    OSType column;
};

// The gain dialog: its gain (dB) goes to every selected event.
bool EditGain(const CellClick& x)
{
    PlaylistRecord* p = x.p;
    PlaylistEvent* e = x.e;
    const std::vector<int16_t>& selected = x.selected;
    const double unity = UnityGain(p);
    // The renderer's gain is a 32-bit whole number: the dialog offers no more than it holds.
    const float most = float(20.0 * std::log10(double(INT32_MAX) / unity));
    float dB = float(e->gain > 0 ? 20.0 * std::log10(e->gain / unity) : -96.0);
    if (APM_PollUserET("Playlist Event Gain", "Gain Amount...", "dB",
                       "Enter the gain for this playlist event.  Gain may be entered in decibels (6dB will "
                       "double the volume, 0dB will not change the volume).",
                       -96.0f, most, std::clamp(dB, -96.0f, most), &dB) != 0)
        return false;
    const double factor = std::pow(10.0, double(dB) / 20.0);
    for (int16_t i : selected)
        APS_GetEvent(p, i)->gain = std::min(factor * unity, double(INT32_MAX));
    APS_PlaylistMakeUndoable(p, "Edit Gain Amount", factor, factor);
    return true;
}

// The gap dialog: every selected event gets the gap (seconds) and its door moves to leave it.
bool EditGap(const CellClick& x)
{
    PlaylistRecord* p = x.p;
    PlaylistEvent* e = x.e;
    SDControl* c = x.c;
    const double rate = x.rate;
    const std::vector<int16_t>& selected = x.selected;
    float seconds = float(e->gap / rate);
    if (APM_PollUserET(
            "Playlist Event Gap Time", "Gap Time:", "Seconds",
            "Enter the duration for this playlist event's gap in seconds.  The gap time designates "
            "the amount of silence before the playlist event begins playing.",
            0.0f, 32000.0f, seconds, &seconds) != 0)
        return false;
    for (int16_t i : selected)
    {
        const SDDoor* d = SD_GetDoor(c, i);
        const SDDoor* prev = i > 0 ? SD_GetDoor(c, int16_t(i - 1)) : nullptr;
        const double current = prev ? d->start - prev->end : d->start;
        APS_GetEvent(p, i)->gap = int32_t(seconds * rate);
        SD_GetDoor(c, i)->pauseOffset = -seconds * rate;
        MoveDoorAlone(p, i, 2, seconds * rate - current);
    }
    p->modified = 1;
    APS_PlaylistMakeUndoable(p, "Edit Gap Time", 0, seconds);
    gDefaultGapTime = seconds;
    return true;
}

// The crossfade time dialogs: with `in`, every selected event moves to overlap the one before it by
// the new length; else the event after each selected one moves to overlap it by the new length.
bool EditCrossfadeTime(const CellClick& x, bool in)
{
    PlaylistRecord* p = x.p;
    PlaylistEvent* e = x.e;
    SDControl* c = x.c;
    const double rate = x.rate;
    float seconds = float((in ? e->xfadeIn : e->xfadeOut) / rate);
    if (APM_PollUserET(in ? "Crossfade In Duration" : "Crossfade Out Duration",
                       "Crossfade time:", "Crossfade time",
                       "Enter the duration for this crossfade.  The crossfade length controls the amount of "
                       "audio used to smoothly transition between regions.",
                       0.00001f, 32000.0f, seconds, &seconds) != 0)
        return false;
    // The typed length in whole frames, the nearest: the dialog's single-precision seconds can lie a
    // hair below what was typed (0.04 is 0.03999999911), and that hair, truncated, would cost a frame
    // and then, in the nudge's whole steps, a whole CD frame or millisecond.
    const double frames = std::round(double(seconds) * rate);
    for (int16_t i : x.selected)
        if (in)
        {
            APS_GetEvent(p, i)->xfadeIn = int32_t(frames);
            if (i > 0)
                MoveDoorAlone(p, i, 2,
                              (SD_GetDoor(c, int16_t(i - 1))->end - SD_GetDoor(c, i)->start) - frames);
        }
        else
        {
            APS_GetEvent(p, i)->xfadeOut = int32_t(frames);
            if (i + 1 < p->eventCount)
                MoveDoorAlone(p, int16_t(i + 1), 2,
                              -((SD_GetDoor(c, int16_t(i + 1))->start - SD_GetDoor(c, i)->end) + frames));
        }
    APS_PlaylistMakeUndoable(p, in ? "Edit XFade In Time" : "Edit XFade Out Time", 0, seconds);
    (in ? ThePreferences().gDefaultInXFadeTime : ThePreferences().gDefaultOutXFadeTime) = seconds;
    return true;
}

// The envelope editor on the clicked event's fade-in or fade-out; the edited fade goes to every
// selected event, and the crossfades with their neighbours follow.
bool EditFadeEnvelope(const CellClick& x)
{
    PlaylistRecord* p = x.p;
    PlaylistEvent* e = x.e;
    const double rate = x.rate;
    const std::vector<int16_t>& selected = x.selected;
    const OSType column = x.column;
    const bool in = column == C("xfis");
    Envelope*& envelope = in ? e->fadeIn : e->fadeOut;
    // An event without a fade, or whose file gave its fade no points, plays that side at full
    // level: the editor starts from that, a flat line at 1.
    const bool empty = !envelope || envelope->points.empty();
    if (empty)
    {
        if (!envelope)
            envelope = new Envelope;
        NewEnvelope(envelope);
        NewSegment(envelope, 0.0f, 1.0f);
        NewSegment(envelope, 1.0f, 1.0f);
    }
    // The editor's time scale: the crossfade's length in milliseconds.
    const int32_t milliseconds = int32_t(double(in ? e->xfadeIn : e->xfadeOut) / rate * 1000.0);
    if (EditPlaylistFade(envelope, in ? "Playlist Event Crossfade In" : "Playlist Event Crossfade Out",
                         milliseconds) != 0)
    {
        if (empty)
            NewEnvelope(envelope); // cancelled: the fade stays as it was
        return false;
    }
    p->modified = 1;
    for (int16_t i : selected)
    {
        PlaylistEvent* other = APS_GetEvent(p, i);
        Envelope*& target = in ? other->fadeIn : other->fadeOut;
        if (other != e)
        {
            if (!target)
                target = new Envelope;
            *target = *envelope;
        }
        if (in)
        {
            APS_RecomputeXFadeIn(p, i);
            if (i > 0)
                APS_RecomputeXFadeOut(p, int16_t(i - 1));
        }
        else
        {
            if (i + 1 < p->eventCount)
                APS_RecomputeXFadeIn(p, int16_t(i + 1));
            APS_RecomputeXFadeOut(p, i);
        }
    }
    APS_PlaylistMakeUndoable(p, in ? "Edit XFade In Envelope" : "Edit XFade Out Envelope", 0, 0);
    return true;
}

// The track start offset dialog: its time goes to every selected event.
bool EditTrackOffset(const CellClick& x)
{
    PlaylistRecord* p = x.p;
    PlaylistEvent* e = x.e;
    const int16_t clicked = x.clicked;
    SDControl* c = x.c;
    const double rate = x.rate;
    const std::vector<int16_t>& selected = x.selected;
    char text[40];
    TimeText(p, std::trunc(SD_GetDoor(c, clicked)->trackOffset), plUnitsV, text, true);
    Str255 entry;
    ToPascal(text, entry);
    if (APM_PollUserETString(
            "Edit Track Start Offset", "Enter the track start offset:", "",
            "The track start offset determines where the track start will actually start in a "
            "CD burned from the playlist or in the resulting regions in a playlist bounce.",
            entry) != 0)
        return false;
    char typed[256];
    std::snprintf(typed, sizeof typed, "%.*s", int(entry[0]), reinterpret_cast<const char*>(entry + 1));
    const double seconds = AWM_ReadTime(APS_DocumentForWindow(e->sourceWindow), rate, typed, plUnitsV, 0.0);
    for (int16_t i : selected)
        SD_GetDoor(c, i)->trackOffset = seconds * rate;
    p->modified = 1;
    APS_PlaylistMakeUndoable(p, "Edit TS Offset Time", 0, seconds);
    APS_ValidatePlaylist(p, false);
    gDefaultTSOffset = seconds;
    return true;
}

} // namespace

void APS_HandleDatabrowserDoubleClick(PlaylistRecord* p, ControlRef, DataBrowserItemID item, OSType column)
{
    const int16_t clicked = int16_t(item - 1);
    PlaylistEvent* e = APS_GetEvent(p, clicked);
    SDControl* c = p ? p->timeline : nullptr;
    if (!e || !c)
        return;
    CellClick x{p, e, clicked, c, Rate(p), {}, column};
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i))
            x.selected.push_back(i);
    switch (column)
    {
    case C("gain"):
        if (!EditGain(x))
            return;
        break;
    case C("gap "):
        if (!EditGap(x))
            return;
        break;
    case C("xfit"):
    case C("xfot"):
        if (!EditCrossfadeTime(x, column == C("xfit")))
            return;
        break;
    case C("xfis"):
    case C("xfos"):
        if (!EditFadeEnvelope(x))
            return;
        break;
    case C("tsof"):
        if (!EditTrackOffset(x))
            return;
        break;
    case C("name"):
    {
        // The event's source region, shown in its document; with Option that document comes forward.
        RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
        const int16_t region = doc ? RUR_FindRegion(doc, e->regionID) : int16_t(-1);
        if (region < 0)
            return;
        AWM_HiliteAndShowRegion(doc, region, kbdOPT != 0);
        return;
    }
    case C("isrc"):
        // The clicked event's CD-Text and ISRC in their dialog; Cancel changes and records nothing. Text
        // typed for the track there is meant for the disc: OK with any text turns the event's CD-Text
        // flag on, as the CD-Text cell does, so that the burn writes it.
        if (!RUR_DoCDTextSettings(e->trackCDText, int32_t(clicked) + 1))
            return;
        if (RUR_CDTextHoldsText(e->trackCDText))
            e->cdTextEnabled = 1;
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit CD-TEXT", 0, 0);
        break;
    case C("cdtx"):
    {
        // The CD-Text cell opens the event's CD-Text in its dialog, as the ISRC cell does, and the keys
        // typed next go to that dialog. OK turns the flag on; Cancel changes and records nothing, a flag
        // that was off stays off. With Option held the flag is turned over without the dialog: the way
        // to turn it off.
        if (kbdOPT)
        {
            e->cdTextEnabled = e->cdTextEnabled ? 0 : 1;
            p->modified = 1;
            APS_PlaylistMakeUndoable(p, "Edit CD-TEXT", 0, 0);
            break;
        }
        if (!RUR_DoCDTextSettings(e->trackCDText, int32_t(clicked) + 1))
            return;
        e->cdTextEnabled = 1;
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, "Edit CD-TEXT", 0, 0);
        break;
    }
    case C("emph"):
    case C("copy"):
    {
        // The other check box columns: a double click turns the flag over.
        uint8_t& flag = column == C("emph") ? e->emphasis : e->copyProtect;
        flag = flag ? 0 : 1;
        p->modified = 1;
        APS_PlaylistMakeUndoable(p, column == C("emph") ? "Edit Emphasis" : "Edit Copy Protect", 0, 0);
        break;
    }
    default:
        return; // '#', Start, End and Duration open no editor: they are edited in place or not at all
    }
    APS_RedrawDoors(p);
    APS_DrawPlaylist(p, 1);
    APS_RebuildPlaylistDB(p);
}

double gDefaultTSOffset = 0.0;
