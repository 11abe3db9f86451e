// The operations that change the open playlist: adding, duplicating, moving and deleting events,
// crossfade presets, validation against the documents, syncing regions, the CD lead-in and the program
// duration, units, and closing with the save question.

#include "editor/playlist/aps_edit.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/common/sd_timestring.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/playlist/playlist_upcalls.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/base/utf8_cut.h"
#include "platform/cf/CFString.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Answers 0 on success. Without an installed loader the answer is 1, which APS_AssignXFade takes
// as a failed load and leaves the playlist unchanged.
int16_t LoadPreset(Envelope* envelope, const char* name)
{
    const APSEnvelopePresetLoader load = ThePlaylistUpcalls().processing.loadEnvelopePreset;
    return load ? load(envelope, name) : 1;
}

constexpr OSType kEventTag = 0x61756445; // 'audE'
constexpr int16_t kPluginMenuBaseID = 3400;

// An envelope of two points, at positions 0 and 1. It belongs to the caller until an event takes
// it over.
Envelope* NewRamp(float from, float to)
{
    Envelope* e = new Envelope;
    NewEnvelope(e);
    NewSegment(e, 0.0f, from);
    NewSegment(e, 1.0f, to);
    return e;
}

// Each event deletes its own envelopes, so a duplicate needs a separate object and not the
// source's pointer. Null stays null.
Envelope* CopyOf(const Envelope* source)
{
    return source ? new Envelope(*source) : nullptr;
}

// The per-event pop-up menu of plug-in commands, inserted as a submenu.
MenuRef NewPluginMenu(int16_t index)
{
    // Menu texts are Pascal strings: byte 0 is the length and the characters follow, so "Make
    // Active" is stored with 11 in front. An item of just "-" becomes a dividing line.
    Str255 title;
    title[0] = 6;
    std::memcpy(title + 1, "Pop up", 6);
    MenuRef menu = NewMenu(MenuID(kPluginMenuBaseID + index), title);
    if (!menu)
        return nullptr;
    for (const char* item : {"Off", "On", "-", "Set", "Make Active", "-", "Clear"})
    {
        Str255 text;
        text[0] = uint8_t(std::strlen(item));
        std::memcpy(text + 1, item, text[0]);
        AppendMenu(menu, text);
    }
    // From here the menu is in the menu list, so giving it up takes two steps: DeleteMenu by its
    // ID, then DisposeMenu.
    InsertMenu(menu, hierMenu);
    return menu;
}

// For a template that APS_AddEventToPlaylist refused. After a successful add the stored event
// holds the same pointers, and calling this would leave it with deleted envelopes.
void FreeTemplateEnvelopes(PlaylistEvent* e)
{
    delete e->fadeIn;
    delete e->fadeOut;
    e->fadeIn = e->fadeOut = nullptr;
}

bool PlaybackQueued()
{
    return RUR_QueuedCount() != 0;
}

} // namespace

// Appends one event and its door, answering 1, or 0 when refused. The template comes by value, so
// changes to its gain and times stay in here, but its envelope pointers are the caller's: the
// stored event takes them over on success, and on a refusal the caller must free them. The event
// and its door share the index n. With keepBounds the door covers exactly the source range given;
// without it the door is widened for the crossfades.
int16_t APS_AddEventToPlaylist(PlaylistRecord* playlist, PlaylistEvent event, int16_t, Boolean keepBounds)
{
    if (!playlist || !playlist->timeline)
        return 0;
    if (const APSDrawerEditingQuery editing = ThePlaylistUpcalls().windows.drawerEditing; editing && editing())
    {
        SysBeep(200);
        return 0;
    }
    const int16_t n = playlist->eventCount;
    if (n >= kAPSMaxEvents)
        return 0;
    RURWin* doc = APS_DocumentForWindow(event.sourceWindow);
    if (!doc)
        return 0; // an event plays an open document's audio
    // New events go after the last one; the template's own start and end serve just for its
    // length.
    double start = APS_GetLastPlaylistTime(playlist);
    if (n == 0 && playlist->audioCD)
        start = kAPSCDLeadIn;
    if (n == 0)
    {
        // An event's gain is counted in the playlist's full scale (a 16-bit or a 24-bit sample): the
        // first event sets the playlist's depth, and a gain made against the depth it had before (a new
        // playlist takes the front document's) is carried over to the new full scale.
        if (doc->bits != playlist->bits)
        {
            // For example, a gain of 32768 made for a 16-bit playlist becomes 8388607 when the
            // first document is 24-bit. This must come before playlist->bits is overwritten below.
            auto unity = [](int16_t bits) { return bits == 24 ? 8388607.0 : 32768.0; };
            event.gain *= unity(doc->bits) / unity(playlist->bits);
        }
        playlist->bits = doc->bits;
    }
    else if (doc->bits != playlist->bits)
    {
        ErrMessText(
            "Bit-depth does not match current playlist bit-depth.  Zeph™ playlists must contain regions of "
            "audio data with the same bit-depth.",
            0);
        return 0;
    }
    // Resizing can move the block, so event pointers taken earlier are invalid from here on. The
    // size is worked out from eventCount at each add, so a slot left over from a refused add is
    // simply used by the next one.
    SetHandleSize(playlist->events, Size(n + 1) * Size(sizeof(PlaylistEvent)));
    if (MemError() != noErr)
        return 0;
    if (n == 0 && doc->rate > 0.0)
    {
        // The first event gives the playlist its rate and its meter; later events must match the
        // rate.
        APS_SetPlaylistRate(playlist, doc->rate);
        playlist->timeline->beatUnit = doc->beatUnit;
        playlist->timeline->beatsPerBar = doc->beatsPerBar;
        playlist->timeline->tempo = doc->tempo;
        if (doc->editList && doc->editList->channels == 1)
        {
            // A mono playlist has one channel to show: "L" is set and "R" and "L+R" dimmed, on screen
            // at once (not first at the next redraw of the controls).
            playlist->channelMode = 0;
            for (int i = 1; i < 3; ++i)
                if (playlist->channelRadios[i])
                    HiliteControl(playlist->channelRadios[i], kControlInactivePart);
            APS_UpdatePlaylistControls(playlist);
        }
    }
    // A document without a rate can never match, and would make every time of the playlist infinite.
    if (!(doc->rate > 0.0) || float(doc->rate) != playlist->rate)
    {
        ErrMessText(
            "This region is not the same sample rate as this playlist.  A playlist can only contain regions "
            "that are the same sample rate. ",
            0);
        return 0;
    }
    const double rate = playlist->rate;
    if (playlist->audioCD)
    {
        // An audio-CD event starts on a whole CD frame and keeps every frame of its region: where the
        // event before it ends inside a CD frame, that frame is padded with silence up to this start
        // (the person's audio is never cut to whole CD frames).
        const double duration = event.end - event.start;
        // The length was taken before event.start changes, so it survives the snap. At 44100 a CD
        // frame is 588 samples: a previous end at sample 1000 gives a start at 1176, with 176
        // samples of silence between.
        start = double(CDFrameSnapUp(start * rate, rate)) / rate;
        event.start = start;
        event.end = start + duration;
    }
    const double end = start + (event.end - event.start);
    if (end - start <= 0)
    {
        ErrMessText(
            "An illegal region of length 0 or less can not be added to this playlist.  Fix the length of the "
            "offending region before attempting to add it to the playlist.",
            0);
        return 0;
    }

    // Door placement in frames.
    const int32_t xin = n == 0 ? 0 : event.xfadeIn;
    // Without keepBounds a later event's door starts a full fade-in early, and its source range
    // grows by half a fade at each end. Take a start at frame 100000, source 5000 to 15000 and
    // both fades 400: the door starts at 99600, plays source 4800 to 15200 and ends at 110000. The
    // first event has nothing to overlap and starts in place.
    double doorStart = rate * start - xin;
    if (n == 0 || keepBounds)
        doorStart = rate * start;
    double sourceIn = event.sourceStart - double(xin / 2);
    double sourceOut = event.sourceEnd + double(event.xfadeOut / 2);
    if (keepBounds)
    {
        sourceIn = event.sourceStart;
        sourceOut = event.sourceEnd;
    }
    // Door and source advance frame for frame, so the door is as long as the source range.
    const double doorEnd = doorStart + (sourceOut - sourceIn);
    // The track's CD-Text block and the plug-in menu are made first: an add that cannot have them is
    // refused before the door exists.
    CDTextBlock* cdText = static_cast<CDTextBlock*>(std::calloc(1, sizeof(CDTextBlock)));
    MenuRef pluginMenu = cdText ? NewPluginMenu(n) : nullptr;
    // The tests run left to right, so SD_AddDoor is reached once both the block and the menu
    // exist. Its nonzero answer means no door was added, and both are given back.
    if (!cdText || !pluginMenu ||
        SD_AddDoor(playlist->timeline, event.trackStartOffset, doorStart, doorEnd, sourceIn, sourceOut,
                   event.pauseOffset, 0, long(playlist), 0) != 0)
    {
        std::free(cdText);
        if (pluginMenu)
        {
            DeleteMenu(GetMenuID(pluginMenu));
            DisposeMenu(pluginMenu);
        }
        return 0;
    }

    // The event's address is taken after the calls above, since they may move memory. The slot's
    // bytes are undefined after the resize, so it is reset before its fields are filled in.
    PlaylistEvent& e = reinterpret_cast<PlaylistEvent*>(*playlist->events)[n];
    e = PlaylistEvent{};
    e.tag = kEventTag;
    e.status = 8003;
    e.gap = event.gap;
    e.trackStartOffset = event.trackStartOffset;
    e.pauseOffset = event.pauseOffset;
    e.sourceWindow = event.sourceWindow;
    e.regionID = event.regionID;
    std::memcpy(e.name, event.name, sizeof e.name);
    e.name[sizeof e.name - 1] = 0;
    e.sourceStart = event.sourceStart;
    e.sourceEnd = event.sourceEnd;
    // The stored event becomes the owner of the template's envelopes here; nothing after this
    // point refuses the add.
    e.fadeIn = event.fadeIn;
    e.fadeOut = event.fadeOut;
    e.gain = event.gain;
    e.pluginStateApplied = event.pluginStateApplied;
    e.start = start;
    e.end = end;
    // Plug-in state does not come over from the template: the event starts with none and bypassed.
    e.pluginState = nullptr;
    e.pluginStateLength = 0;
    e.pluginBypass = 1;
    e.trackCDText = cdText;
    e.pluginMenu = pluginMenu;
    // The lengths start at zero whatever the template asked for. APS_SyncPlaylistToSD later
    // measures them from the doors' overlaps, and APS_AssignXFade sets them.
    e.xfadeIn = 0;
    e.xfadeOut = 0;
    e.selected = 0;
    playlist->modified = 1;
    // The count goes up once the slot is complete and before the callback below, which is given n
    // as a valid index.
    playlist->eventCount = int16_t(n + 1);
    if (playlist->showWaveform && !keepBounds && playlist->timeline->procs.doorDataChangedProc)
        playlist->timeline->procs.doorDataChangedProc(playlist->timeline, n, playlist->timeline->refCon);
    return 1;
}

// Stores at most 31 bytes, and the clearing first supplies the ending zero. The text must not lie
// inside name, since that clearing would wipe it.
void APS_SetEventName(char (&name)[32], const char* text)
{
    std::memset(name, 0, sizeof name);
    if (!text)
        return;
    const size_t length = std::strlen(text);
    size_t n = std::min(length, sizeof name - 1);
    // The CFString serves just to test the bytes, as its creation fails on invalid UTF-8. Valid
    // text is cut between characters: with 30 ASCII letters and then a two-byte letter, 30 bytes
    // are kept and not half of that letter. Other text is cut at 31 bytes.
    if (n < length)
        if (CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8))
        {
            CFRelease(s);
            n = platform::UTF8PrefixLength(text, sizeof name - 1);
        }
    std::memcpy(name, text, n);
}

// Builds a template event from a document's region and appends it. regionIndex is a place in the
// document's list, not a region ID; the event stores the ID, by which APS_SyncPlaylistEventsSource
// finds the region again.
int16_t APS_AddRegionToPlaylist(PlaylistRecord* playlist, int16_t windowIndex, int16_t regionIndex)
{
    if (!playlist || windowIndex < 0 || windowIndex >= numRURWin)
        return 0;
    RURWin* doc = &gafmWin[windowIndex];
    if (regionIndex < 0 || regionIndex >= doc->regionCount || !(doc->rate > 0.0))
        return 0;
    const RURRegion& region = doc->regions[regionIndex];
    const int16_t s = FindMarker(doc, region.startMarkerID), t = FindMarker(doc, region.endMarkerID);
    if (s < 0 || t < 0)
        return 0;
    const double rate = playlist->rate;
    PlaylistEvent e{};
    e.gap = int32_t(gDefaultGapTime * rate);
    e.start = APS_GetLastPlaylistTime(playlist);
    // Marker positions are frames, event times are seconds: markers at 44100 and 132300 in a 44100
    // document make an event of 2 s.
    e.end = e.start + double(doc->markers[t].position - doc->markers[s].position) / doc->rate;
    e.sourceWindow = doc->window;
    e.regionID = region.regionID;
    APS_SetEventName(e.name, region.name);
    e.sourceStart = doc->markers[s].position;
    e.sourceEnd = doc->markers[t].position;
    // Unity gain in the playlist's present full scale; the add converts it if a first event
    // changes the depth.
    e.gain = playlist->bits == 24 ? 8388607.0 : 32768.0;
    e.xfadeIn = int32_t(ThePreferences().gDefaultInXFadeTime * rate);
    e.xfadeOut = int32_t(ThePreferences().gDefaultOutXFadeTime * rate);
    e.fadeIn = NewRamp(0.0f, 1.0f);
    e.fadeOut = NewRamp(1.0f, 0.0f);
    e.pluginStateApplied = 0;
    const int16_t added = APS_AddEventToPlaylist(playlist, e, 0, true);
    if (!added)
        FreeTemplateEnvelopes(&e); // a refused template's envelopes are still ours
    APS_RebuildPlaylistDB(playlist);
    APS_DrawPlaylist(playlist, 1);
    return added;
}

// Copies the pointers too, so both events then refer to the same envelopes, menu and CD-Text
// block. One of the two must be dropped or overwritten without releasing its data.
void APS_CopyPlaylistEvent(PlaylistEvent* destination, const PlaylistEvent* source)
{
    if (destination && source && destination != source)
        *destination = *source;
}

// Moves an event and its door so that it stands before the one now at to; n, or a value out of
// range, means after the last. Doors and events are two separate arrays and must end up in the
// same order. The places are counted with the event still in its old slot.
void APS_MovePlaylistEvent(PlaylistRecord* playlist, int16_t from, int16_t to)
{
    if (!playlist)
        return;
    const int16_t n = playlist->eventCount;
    if (from < 0 || from >= n || !APS_GetEvent(playlist, int16_t(n - 1)))
        return;
    if (to < 0 || to > n)
        to = n;
    PlaylistEvent copy;
    APS_CopyPlaylistEvent(&copy, APS_GetEvent(playlist, from));
    SDControl* c = playlist->timeline;
    if (to < n)
        SD_MoveDoors(c, from, to);
    else if (from < n - 1)
    {
        // After the last door: the doors behind it close up and it follows the new last door.
        SDDoor* d = SD_GetDoor(c, from);
        // Doors 0-10, 10-30 and 30-40 with the first one moved last: the others become 0-20 and
        // 20-30, and the moved one 30-40. Its slot in the array is still the old one, so the doors
        // are sorted afterwards.
        const double len = d->end - d->start;
        double lastEnd = 0.0;
        for (int16_t i = int16_t(from + 1); i < n; ++i)
        {
            SDDoor* x = SD_GetDoor(c, i);
            x->start -= len;
            x->end -= len;
            lastEnd = std::max(lastEnd, x->end);
        }
        d->start = lastEnd;
        d->end = lastEnd + len;
        SD_Sort(c);
    }
    PlaylistEvent* ev = APS_GetEvent(playlist, 0);
    if (to < from)
    {
        // The events between shift up by one, and memmove is needed because the ranges overlap.
        // The slot at to is then free for the copy.
        std::memmove(ev + to + 1, ev + to, size_t(from - to) * sizeof(PlaylistEvent));
        ev[to] = copy;
        ev[to].selected = 1;
    }
    else if (from < to)
    {
        // Taking the event out lowers the places behind it by one, hence to - 1: moving 1 to 4
        // shifts events 2 and 3 down and puts the copy at 3. With to just after from nothing
        // shifts.
        std::memmove(ev + from, ev + from + 1, size_t(to - 1 - from) * sizeof(PlaylistEvent));
        ev[to - 1] = copy;
        ev[to - 1].selected = 1;
    }
    playlist->modified = 1;
}

// Copies the whole run from the first to the last selected event, unselected ones between them
// included, and places the copies right after it. With 1 and 3 selected, b is 1 and e is 4, and
// the copies of 1, 2 and 3 land at 4, 5 and 6. The copies get envelopes of their own, but an empty
// CD-Text block and no plug-in state, as the add makes those new.
void APS_DuplicatePlaylistEvents(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    const int16_t b = APS_GetFirstSelectedEvent(playlist);
    if (b < 0)
        return;
    int16_t e = b;
    for (int16_t i = 0; i < playlist->eventCount; ++i)
        if (APS_EventIsSelected(playlist, i))
            e = int16_t(i + 1);
    SD_SelectDoor(playlist->timeline, -1, false);
    for (int16_t i = 0; i < playlist->eventCount; ++i)
        APS_GetEvent(playlist, i)->selected = 0;
    int16_t copies = 0;
    for (int16_t i = b; i < e; ++i)
    {
        // These references are good until the add, which may move the events; what the copy needs
        // is in t by then. The sources keep their indices, because copies are placed at e or
        // later.
        const PlaylistEvent& source = *APS_GetEvent(playlist, i);
        const SDDoor& door = *SD_GetDoor(playlist->timeline, i);
        PlaylistEvent t{};
        t.gap = source.gap;
        t.trackStartOffset = source.trackStartOffset;
        t.pauseOffset = source.pauseOffset;
        std::memcpy(t.name, source.name, sizeof t.name);
        t.gain = source.gain;
        t.sourceWindow = source.sourceWindow;
        t.regionID = source.regionID;
        // The source range is read from the door, and with keepBounds the new door gets exactly
        // the same one.
        t.sourceStart = door.sourceStart;
        t.sourceEnd = door.sourceEnd;
        // The add chooses the real start, so a start of zero and the length in end are enough.
        t.start = 0.0;
        t.end = source.end - source.start;
        t.fadeIn = source.fadeIn ? CopyOf(source.fadeIn) : NewRamp(0.0f, 1.0f);
        t.fadeOut = source.fadeOut ? CopyOf(source.fadeOut) : NewRamp(1.0f, 0.0f);
        if (!APS_AddEventToPlaylist(playlist, t, 0, true))
        {
            // A refusal ends the run: this template's envelopes are freed, and the copies made so
            // far stay and are counted in copies.
            FreeTemplateEnvelopes(&t);
            break;
        }
        ++copies;
        // The add put the copy at the very end; it moves to its place unless it is there already.
        // The move goes towards the front, so the event lands exactly at position.
        const int16_t position = int16_t(e + (i - b));
        if (position != playlist->eventCount - 1)
            APS_MovePlaylistEvent(playlist, int16_t(playlist->eventCount - 1), position);
    }
    // Moving marks each event as selected, so the flags are cleared once more before the copies
    // alone are selected.
    SD_SelectDoor(playlist->timeline, -1, false);
    for (int16_t i = 0; i < playlist->eventCount; ++i)
        APS_GetEvent(playlist, i)->selected = 0;
    for (int16_t i = e; i < e + copies; ++i)
    {
        SD_SelectDoor(playlist->timeline, i, true);
        APS_GetEvent(playlist, i)->selected = 1;
    }
    APS_RebuildPlaylistDB(playlist);
    APS_SyncBrowserToWDSelectionStats(playlist);
    APS_PlaylistMakeUndoable(playlist, "Duplicate Playlist Events", 0, 0);
}

// Removes the event and its door together and closes the gap in the times: with events at 0-10,
// 10-30 and 30-40 s, deleting the second leaves the third at 10-20. It records no undo step and
// asks for no redraw. An index without an event does nothing.
void APS_DeletePlaylistEvent(PlaylistRecord* playlist, int16_t index)
{
    PlaylistEvent* victim = playlist ? APS_GetEvent(playlist, index) : nullptr;
    if (!victim)
        return;
    // Taken before the release and the shifting, which overwrite this slot.
    const double duration = victim->end - victim->start;
    APS_ReleaseEventData(victim);
    const int16_t n = playlist->eventCount;
    PlaylistEvent* ev = APS_GetEvent(playlist, 0);
    // Later events move down one place, within the events the handle holds.
    for (int16_t j = index; j + 1 < n; ++j)
    {
        ev[j] = ev[j + 1];
        ev[j].start -= duration;
        ev[j].end -= duration;
    }
    // The last event's pointers now live one slot lower, so the old slot is blanked to leave them
    // a single owner.
    ev[n - 1] = PlaylistEvent{};
    playlist->eventCount = int16_t(n - 1);
    SD_RemoveDoor(playlist->timeline, index);
}

namespace
{

// The length in seconds of a crossfade made where no default length was ever set; a crossfade is at
// most half as long as either of its events.
constexpr double kCrossfadeWithoutDefault = 0.5;

} // namespace

// Gives each selected event a crossfade with the event before it. The shape, 1 to 5, picks a row
// of presets: the first shapes the fade-in, and the second, or the first again when it is null, is
// turned upside down for the fade-out of the event before. Both are loaded before anything
// changes, so a failed load leaves the playlist as it was. Shape 1 sets envelopes but zero lengths
// and moves no doors.
void APS_AssignXFade(PlaylistRecord* playlist, int16_t shape)
{
    static const char* const kNames[5][2] = {
        {"XFade - Block", nullptr},
        {"XFade - Linear Blend", nullptr},
        {"Fade In - Fast", "Fade In - Slow"},
        {"Fade In - Linear", "Fade In - Slow"},
        {"Fade In - Fast", "Fade In - Linear"},
    };
    if (!playlist || shape < 1 || shape > 5)
        return;
    Envelope a, b;
    NewEnvelope(&a);
    NewEnvelope(&b);
    if (LoadPreset(&a, kNames[shape - 1][0]) != 0)
        return;
    if (kNames[shape - 1][1])
    {
        if (LoadPreset(&b, kNames[shape - 1][1]) != 0)
            return;
    }
    else
        b = a;
    Envelope inverted;
    NewEnvelope(&inverted);
    // The presets rise, and the fade-out has to fall: a point at level 0.25 becomes 0.75 at the
    // same position.
    for (const EnvelopeSegment& s : b.points)
        NewSegment(&inverted, s.position, 1.0f - s.level);
    const double rate = playlist->rate;
    // The crossfade lengths of each selected event's joint with the event before it: the events' own,
    // else the default lengths.
    struct Joint
    {
        int16_t index;
        int32_t in, out;
    };
    // The lengths are collected before any door moves, because APS_SyncPlaylistToSD rewrites them
    // in the events. The loop starts at 1, as the first event has none before it.
    std::vector<Joint> joints;
    for (int16_t i = 1; i < playlist->eventCount; ++i)
        if (APS_EventIsSelected(playlist, i))
        {
            const PlaylistEvent* e = APS_GetEvent(playlist, i);
            const PlaylistEvent* before = APS_GetEvent(playlist, int16_t(i - 1));
            joints.push_back(
                {i, e->xfadeIn != 0 ? e->xfadeIn : int32_t(ThePreferences().gDefaultInXFadeTime * rate),
                 before->xfadeOut != 0 ? before->xfadeOut
                                       : int32_t(ThePreferences().gDefaultOutXFadeTime * rate)});
        }
    // A crossfade is where two doors overlap. Where an event does not overlap the one before it yet
    // (the two butt-joined, or a gap between them), its door moves back over that one by the crossfade's
    // length, the later doors with it in shuffle mode, and the events' times follow the doors.
    if (shape != 1 && playlist->timeline)
    {
        SDControl* c = playlist->timeline;
        bool moved = false;
        for (Joint& j : joints)
        {
            const SDDoor* before = SD_GetDoor(c, int16_t(j.index - 1));
            const SDDoor* door = SD_GetDoor(c, j.index);
            if (!before || !door || before->end > door->start)
                continue;
            // Zero for butt-joined doors, negative for a gap. If the door before ends at 1000 and
            // this one starts at 1300, this is -300; with a length of 200 the shift is -500, so
            // the door starts at 800 and overlaps by 200.
            const double overlap = before->end - door->start;
            // The fade-in length comes first, then the fade-out length, then half a second (22050
            // frames at 44100). Half of the shorter door is the limit, rounded down to whole
            // frames; below one frame the joint is left alone.
            double length = j.in > 0 ? j.in : j.out > 0 ? j.out : kCrossfadeWithoutDefault * rate;
            length = std::floor(
                std::min({length, (before->end - before->start) / 2, (door->end - door->start) / 2}));
            if (length < 1)
                continue;
            const int16_t last = c->shuffle ? int16_t(c->doorCount - 1) : j.index;
            if (!SD_ModifyDoor(c, j.index, last, kSDFieldStart | kSDFieldEnd, false, overlap - length, false))
                continue;
            moved = true;
            if (j.in == 0)
                j.in = int32_t(length);
            if (j.out == 0)
                j.out = int32_t(length);
        }
        // This also rewrites the crossfade lengths from the overlaps, so the lengths in joints are
        // stored after it.
        if (moved)
            APS_SyncPlaylistToSD(playlist, c);
    }
    // The envelopes are assigned by value, so events do not share them; an event that had none
    // gets a new one that it owns.
    for (const Joint& j : joints)
    {
        PlaylistEvent* e = APS_GetEvent(playlist, j.index);
        PlaylistEvent* before = APS_GetEvent(playlist, int16_t(j.index - 1));
        if (!e->fadeIn)
            e->fadeIn = new Envelope;
        *e->fadeIn = a;
        if (!before->fadeOut)
            before->fadeOut = new Envelope;
        *before->fadeOut = inverted;
        e->xfadeIn = shape == 1 ? 0 : j.in;
        before->xfadeOut = shape == 1 ? 0 : j.out;
    }
    APS_RebuildPlaylistDB(playlist);
    APS_PlaylistMakeUndoable(playlist, "Set Envelopes", 0, 0);
    APS_RedrawDoors(playlist);
}

// Checks the end of each door's source range against its document's present length; events whose
// document or edit list is not found are passed over. Each correction shows its own message and
// records its own undo step.
void APS_ValidatePlaylist(PlaylistRecord* playlist, Boolean)
{
    if (!playlist)
        return;
    for (int16_t i = 0; i < playlist->eventCount; ++i)
    {
        PlaylistEvent* e = APS_GetEvent(playlist, i);
        SDDoor* d = SD_GetDoor(playlist->timeline, i);
        RURWin* doc = e ? APS_DocumentForWindow(e->sourceWindow) : nullptr;
        if (!d || !doc || !doc->editList)
            continue;
        const double length = doc->editList->length;
        if (d->sourceEnd <= length)
            continue;
        char text[256];
        std::snprintf(
            text, sizeof text,
            "Error!  Playlist event %ld %s exceeds the length of the source audio document.  The playlist "
            "event's length will be adjusted.",
            long(i + 1), e->name);
        ErrMessText(text, 0);
        d->sourceEnd = length;
        // Keeps the door's start and the one-to-one length: a door starting at 1000 with source
        // 500 to 5500, in a document now 4500 long, ends at 5000. Later doors stay where they are.
        d->end = d->start + (length - d->sourceStart);
        APS_RedrawDoors(playlist);
        APS_RebuildPlaylistDB(playlist);
        APS_PlaylistMakeUndoable(playlist, "Fix playlist event length", 0, 0);
    }
}

// Works from the playlist back to the documents: the source range of each selected event's door is
// written to the markers of the region it came from. An event whose region or markers are gone is
// reported and the rest go on.
void APS_SyncPlaylistEventsSource(PlaylistRecord* playlist)
{
    if (!playlist)
        return;
    if (APS_GetFirstSelectedEvent(playlist) < 0)
    {
        SysBeep(200);
        return;
    }
    for (int16_t i = 0; i < playlist->eventCount; ++i)
    {
        if (!APS_EventIsSelected(playlist, i))
            continue;
        const PlaylistEvent* e = APS_GetEvent(playlist, i);
        const SDDoor* d = SD_GetDoor(playlist->timeline, i);
        RURWin* doc = APS_DocumentForWindow(e->sourceWindow);
        RURRegion* region = APS_FindRegion(doc, e->regionID);
        const int16_t s = region ? FindMarker(doc, region->startMarkerID) : -1;
        const int16_t t = region ? FindMarker(doc, region->endMarkerID) : -1;
        if (s < 0 || t < 0)
        {
            char text[128];
            std::snprintf(text, sizeof text,
                          "Unable to locate original region for playlist event #%ld.  Unable to sync.",
                          long(i + 1));
            ErrMessText(text, 0);
            continue;
        }
        // Positions lose any fraction of a frame. Regions refer to markers by ID, so another
        // region using the same marker changes with it.
        doc->markers[s].position = int32_t(d->sourceStart);
        doc->markers[t].position = int32_t(d->sourceEnd);
        // The new positions may break the markers' order, so the sorted flag is dropped. The undo
        // step belongs to the document, not to the playlist.
        doc->markersSorted = 0;
        RUR_WinMakeUndoable(doc, "Sync Region with Playlist", 0, 0, false);
        if (doc->window)
        {
            Rect port{};
            GetWindowPortBounds(doc->window, &port);
            InvalWindowRect(doc->window, &port);
        }
    }
}

// Derives the events' times and crossfade lengths from the doors, which are the authority here. It
// marks the playlist modified and refreshes the menus just when a value differs, so a repeated
// call changes nothing.
void APS_SyncPlaylistToSD(PlaylistRecord* playlist, SDControl* control)
{
    if (!playlist || !control || !(playlist->rate > 0.0f))
        return;
    const double rate = playlist->rate;
    const int16_t n = std::min(control->doorCount, playlist->eventCount);
    bool changed = false;
    for (int16_t i = 0; i < n; ++i)
    {
        const SDDoor* d = SD_GetDoor(control, i);
        PlaylistEvent* e = APS_GetEvent(playlist, i);
        if (!d || !e)
            break;
        const SDDoor* prev = SD_GetDoor(control, int16_t(i - 1));
        const SDDoor* next = i + 1 < control->doorCount ? SD_GetDoor(control, int16_t(i + 1)) : nullptr;
        // A crossfade is the overlap with a neighbour, and an event's edge lies in its middle. At
        // rate 1000, take a door 800-2000 between one ending at 1000 and one starting at 1900: xin
        // is 200 and xout 100, so the event runs from 0.9 to 1.95 s, and the one before also ends
        // at 0.9. A gap gives a negative overlap and counts as zero.
        double xin = prev ? prev->end - d->start : 0.0;
        double xout = next ? d->end - next->start : 0.0;
        if (xin < 0)
            xin = 0;
        if (xout < 0)
            xout = 0;
        const int32_t in = int32_t(xin), out = int32_t(xout);
        const double start = (d->start + xin / 2) / rate, end = (d->end - xout / 2) / rate;
        if (e->xfadeIn != in || e->xfadeOut != out || e->start != start || e->end != end)
            changed = true;
        e->xfadeIn = in;
        e->xfadeOut = out;
        e->start = start;
        e->end = end;
    }
    if (changed)
    {
        playlist->modified = 1;
        APS_MaintainMenus();
    }
}

// The units are kept in plUnitsV even without a playlist. Both copies are set before the
// refreshes, since the list, the doors and the duration text are then redrawn in the new units.
void APS_ChangeUnits(PlaylistRecord* playlist, int16_t units)
{
    plUnitsV = units;
    if (!playlist)
        return;
    if (playlist->timeline)
        playlist->timeline->units = units;
    APS_RebuildPlaylistDB(playlist);
    APS_RedrawDoors(playlist);
    APS_UpdateProgramDuration(playlist);
}

// Takes entries off the front of the queue until it is empty, and answers whether it is. The
// playlist may not be null while something is queued. Without an installed remover, the loop ends
// unless the task manager itself shortens the queue.
bool APS_StopQueuedPlayback(PlaylistRecord* playlist)
{
    while (PlaybackQueued())
    {
        const int16_t queued = RUR_QueuedCount();
        playlist->auditionLoop = 0;
        APS_DrawPlaylist(playlist, 1);
        if (APSQueueEntryRemover remove = ThePlaylistUpcalls().playback.removeQueueEntry)
            remove(0);
        // The tasks run before the count is compared, so a removal finished there still counts as
        // progress.
        RUR_TaskManager();
        if (RUR_QueuedCount() >= queued)
            break; // an entry that will not go: do not spin here for ever
    }
    return !PlaybackQueued();
}
