#pragma once
// The playlist: at most one open at a time (currPL), an ordered list of events, each playing a stretch
// of one open document's audio at a place on the playlist's timeline. Event i always corresponds to
// door i of the playlist's sliding-doors control (sd_control.h); the door holds the authoritative
// placement in frames and the event's times and crossfade lengths are derived from it
// (APS_SyncPlaylistToSD). The record, its globals and the read-only queries are here
// (aps_playlist.cpp), where playback reads them; the operations that change a playlist, report to the
// user or refresh the menus are in aps_edit.h, aps_undo.h and aps_display.h.
// The playlist window belongs to the windows layer, which makes it for a new record through the
// routines it installs in aps_display.h; everything that redraws the window or rebuilds its event list
// goes through aps_display.h, which acts only when a window exists.
// Thread: main thread only; playback reads the events and doors of currPL without a lock.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/common/sd_control.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>

// The CD-Text of the disc (held by the playlist) or of one track (held by its event): 4098 bytes,
// allocated zeroed. Texts are length-prefixed in fixed 256-byte slots. In memory the two integers are
// native; the playlist file writes them big-endian.
struct CDTextBlock
{
    unsigned char title[256];
    unsigned char performer[256];
    unsigned char songwriter[256];
    unsigned char composer[256];
    unsigned char arranger[256];
    unsigned char message[256];        // disc only
    unsigned char discIdentification[256]; // disc only
    unsigned char code[256];           // MCN (13 characters, disc) or ISRC (12, track); length 0 when none
    int16_t genre;                     // disc only
    int16_t choice;                    // disc only
    uint8_t unused[2046];
};
static_assert(sizeof(CDTextBlock) == 4098, "a CD-Text block is 4098 bytes");

// One event of the playlist, stored by value in the record's events handle.
struct PlaylistEvent
{
    OSType tag;              // 'audE'
    int16_t status;          // 8003 when added; filed, not interpreted
    int16_t selected;        // mirrors the door's selected byte
    int32_t gap;             // frames: the gap editor's last value; the door's pause offset is operative
    double trackStartOffset; // frames; copied into the door when added
    double pauseOffset;      // frames, zero or negative; copied into the door when added
    double start;            // seconds on the playlist timeline
    double end;              // seconds on the playlist timeline
    WindowRef sourceWindow;  // the document window whose audio the event plays
    int16_t regionID;
    char name[32];           // NUL-terminated
    double sourceStart;      // document frames
    double sourceEnd;
    double gain;             // fixed point: unity 32768 (16-bit playlist) or 8388607 (24-bit)
    Envelope* fadeIn;        // owned
    Envelope* fadeOut;       // owned
    int32_t xfadeIn;         // frames of overlap with the previous door (derived)
    int32_t xfadeOut;        // frames of overlap with the next door (derived)
    Ptr pluginState;         // read from a file only; nothing here creates it
    int32_t pluginStateLength;
    int16_t pluginBypass;    // 1 when added
    MenuRef pluginMenu;      // per-event pop-up menu
    uint8_t emphasis;
    uint8_t copyProtect;
    uint8_t cdTextEnabled;
    CDTextBlock* trackCDText; // owned
    uint8_t pluginStateApplied;
};

// The open playlist. An undo snapshot (aps_undo.h) is a record of the same layout in its own handle.
struct PlaylistRecord
{
    // Snapshot header: meaningful only in an undo snapshot.
    int32_t undoTime;
    double undoPosition;
    double undoLength;
    char undoName[32];
    FSSpec file;             // vRefNum -999: untitled
    uint8_t modified;
    Handle undoCurrent;      // the live record: the current snapshot; a snapshot: its newer snapshot
    Handle undoOlder;        // a snapshot: its older snapshot; not consulted in the live record
    int16_t eventCount;      // at most kAPSMaxEvents
    Handle events;           // PlaylistEvent records in playlist order
    float rate;              // Hz
    int16_t bits;
    double postRoll;         // frames
    double preRoll;          // frames
    double nudgeAmount;      // frames
    int16_t nudgeUnits;
    // The window and its controls (made by the windows layer).
    WindowRef window;
    KTBToolbar* transportToolbar;
    KTBToolbar* editToolbar;
    KTBToolbar* zoomToolbar;
    KTBToolbar* viewToolbar;
    KTBToolbar* slipToolbar;
    KTBToolbar* nudgeOutToolbar;
    KTBToolbar* nudgeInToolbar;
    KTBToolbar* auditionToolbar;
    EventHandlerRef windowHandlerRef;
    EventHandlerUPP windowHandlerUPP;
    ControlRef paneScrollBar;
    ControlRef waveformDisclosure;
    ControlRef listDisclosure;
    ControlRef channelRadios[3];
    ControlRef preRollField;
    ControlRef postRollField;
    ControlRef nudgeField;
    ControlRef staticTexts[10]; // the last is the program duration
    ControlRef unitsPopup;
    ControlRef groupBoxes[2];
    ControlRef eventList;
    ControlRef scrollRegionsBox;
    ControlRef preserveTimingBox;
    ControlRef audioCDBox;
    Rect lastContentRect;
    int16_t channelMode;     // 0 left, 1 right, 2 both
    SDControl* timeline;     // the doors
    uint8_t showWaveform;
    uint8_t showList;
    uint8_t audioCD;         // the CD rules apply
    uint8_t ndgl;            // kept, undone and filed; read by no operation
    uint8_t auditionLoop;
    GWorldPtr offscreen;
    CDTextBlock* discCDText;
};

constexpr int16_t kAPSMaxEvents = 999;
constexpr int16_t kAPSUntitledVolume = -999;
// The lead-in of an audio-CD playlist, in seconds.
constexpr double kAPSCDLeadIn = 2.0;

// The open playlist, or null.
extern PlaylistRecord* currPL;
// The playlist's window is frontmost: the shell sets it; the edit commands and read-outs consult it.
extern uint8_t gPlaylistIsFront;
// Time units of the playlist's times (unit codes of sd_timestring.h); 2 at start-up.
extern int16_t plUnitsV;
// The gap given to new events, in seconds: the gap editor's last value.
extern float gDefaultGapTime;

// The record and the read-only queries.

// Creates a playlist record and its timeline with the creation defaults (the window is made by
// APS_NewPlaylist), allocates the disc's CD-Text block and makes it current. Rate and bit depth come from the
// current document when one is open, else 44100 Hz and 16 bits. Null when memory runs out. The caller
// closes any current playlist first (APS_NewPlaylist does).
PlaylistRecord* APS_NewPlaylistRecord();
// The pre-roll, post-roll and nudge amount a playlist starts with, in frames at `rate`: one second
// each for the rolls, one CD frame (1/75 second) for the nudge.
void APS_SetRollAndNudgeDefaults(PlaylistRecord* playlist, double rate);
// Gives the playlist a new sample rate (its first event's): the pre-roll, post-roll and nudge amount,
// held in frames, are scaled with it so that they keep their lengths in time.
void APS_SetPlaylistRate(PlaylistRecord* playlist, double rate);
// Event `index`, or null when the index lies outside the events the handle holds.
PlaylistEvent* APS_GetEvent(PlaylistRecord* playlist, int16_t index);
const PlaylistEvent* APS_GetEvent(const PlaylistRecord* playlist, int16_t index);
// The largest door end divided by the rate, in seconds; 0 with no doors or no rate.
double APS_GetLastPlaylistTime(const PlaylistRecord* playlist);
// Index of the first selected event, -1 when none.
int16_t APS_GetFirstSelectedEvent(const PlaylistRecord* playlist);
// Door start of the first (last) selected event divided by the rate, in seconds; 0 when none.
double APS_GetFirstSelectedEventTime(const PlaylistRecord* playlist);
double APS_GetLastSelectedEventTime(const PlaylistRecord* playlist);
// Whether event `index` is selected (its door's selected byte).
Boolean APS_EventIsSelected(const PlaylistRecord* playlist, int16_t index);
// True when any event plays that document's window.
Boolean APS_WinRelatedToPlaylist(const PlaylistRecord* playlist, const RURWin* win);
// True when any event holds plug-in state or the insert chain is installed and active.
Boolean APS_PlaylistUsesVST(const PlaylistRecord* playlist);
// Frames rounded down to whole CD frames (1/75 s): trunc(rate/75 * floor(trunc(frames) / (rate/75))).
// 0 for a rate below 75 Hz (no whole CD frame exists).
long CDFrameSnap(double frames, double rate);
// Frames rounded up to whole CD frames (1/75 s): the nearest whole frame, then the first CD frame edge
// at or after it. 0 for a rate below 75 Hz. An event of an audio-CD playlist starts there, so that the
// last CD frame of the event before it is padded with silence rather than cut.
long CDFrameSnapUp(double frames, double rate);
// The open document whose window is `window`, or null.
RURWin* APS_DocumentForWindow(WindowRef window);
// The document's region with that ID, or null.
RURRegion* APS_FindRegion(RURWin* win, int16_t regionID);
// Recompute hooks called after crossfade edits, region nudges and adds: they change nothing.
void APS_RecomputeXFadeIn(PlaylistRecord* playlist, int16_t index);
void APS_RecomputeGap(PlaylistRecord* playlist, int16_t index);
void APS_RecomputeXFadeOut(PlaylistRecord* playlist, int16_t index);
// Releases an event's envelopes and CD-Text block and clears the pointers.
void APS_ReleaseEventData(PlaylistEvent* event);
// Frees every undo snapshot of the playlist (aps_undo.h) and clears its links.
void APS_DisposeUndoHistory(PlaylistRecord* playlist);
// Releases everything the record owns (events with their envelopes and CD-Text, the timeline, the disc
// CD-Text, every undo snapshot, and once each the plug-in menus and plug-in state that the events and
// snapshots share) and the record; clears currPL when it was current. No question is asked. The
// record's window must be gone already: APS_DisposePlaylistRecord (aps_display.h) disposes of both.
void APS_ReleasePlaylistRecord(PlaylistRecord* playlist);
