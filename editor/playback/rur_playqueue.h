#pragma once
// The main thread's side of playback as the document windows use it: the queue of play requests, the
// shared play position, the mouse scrub's start, step and stop, following a playing document with its
// view, and the Transport's time box. The engines that turn queued requests and scrub steps into sound
// belong to playback (rur_scheduler.h, rur_smout.h, rur_scrub.h).
// Thread: main thread.

#include "editor/common/rur_types.h"

struct PlaylistRecord;

constexpr int kMaxAQEvents = 29;
constexpr int32_t kPlayUntilStopped = 268435455;

// The life of a play request (AQEvent::state): queued, then playing, then finished; a stop command
// marks it stopped and deletes it at once. The numbers are the ones the entries have always held.
enum AQEntryState : int16_t
{
    kAQQueued = 0,   // waiting for the idle pump to start it
    kAQStopped = 1,  // stopped, about to be deleted (RUR_AQStop)
    kAQPlaying = 2,  // started (RUR_StartAQEvent)
    kAQChasing = 3,  // reserved for waiting on a time-code clock; nothing sets it, readers take it as playing
    kAQFinished = 4, // played to its end or asked to end: the idle pump stops and deletes it
};

// One play request. source is the document window record of a document entry, or the open playlist
// (currPL) of a playlist entry: an entry is a playlist entry exactly when its source equals currPL, and
// every reader makes that test (AQIsPlaylist, AQDocument) before it takes source for a document.
// The entries are read on the sound and I/O threads while they play (see rur_scheduler.h).
struct AQEvent
{
    void* source;
    int32_t loopStartMarker; // marker index of the loop start, -1 when no loop plays
    int32_t loopEndMarker;
    int32_t start;           // the frame playback starts at, never negative
    int32_t end;             // exclusive; kPlayUntilStopped plays until stopped
    int16_t mode;            // channel mode, set when the entry starts: 0 left (or mono), 1 right, 2 both
    float rate;              // speed factor, 1.0 normal
    int16_t state;           // an AQEntryState
    int16_t direction;       // 0 forward, 1 reverse: from start down to the document's first frame
    double syncTime;         // reserved for time-code chase; nothing sets it
    uint8_t playlistSource = 0; // queued for a playlist: source is never taken for a document, even once
                                // that playlist is no longer the open one
};

// The queue's entries, its count, the entry that plays and the play position are the play queue's own
// (rur_playqueue_internal.h, inside playback only); the rest of the editor reads and steers them
// through the routines below.

// Queues playback of the document from start to end (kPlayUntilStopped with a loop: until stopped)
// in direction (0 forward, 1 reverse) with the loop between two marker indexes (-1: none). A negative
// start plays from 0; without a loop an end past the document is cut to its length; a start after
// the loop's end plays to the document's end without the loop. The Transport's buttons show the play.
// 0 when queued; -1 when refused:
// silently when start > end, after telling the user when the loop is shorter than 128 frames or
// its markers are missing, or when 29 requests wait already.
int16_t RUR_AQAdd(RURWin* source, int32_t start, int32_t end, int16_t direction, float rate, int32_t loopStart,
                  int32_t loopEnd);
// Queues playback of the playlist (which must be currPL) from playlist frame start to end; the mode,
// rate and loop markers are ignored: a playlist plays forwards at rate 1.0 without a loop. Prepares the
// playlist renderer's read buffers (once per run) first. 0 when queued; -1 when refused: silently when
// start > end, the playlist is not the open one, its depth is neither 16 nor 24 bits or its read
// buffers cannot be made; after telling the user when 29 requests wait already.
int16_t RUR_AQAdd(PlaylistRecord* source, int32_t start, int32_t end, int16_t direction, float rate,
                  int32_t loopStart, int32_t loopEnd);
// Whether the entry plays the open playlist (its source is currPL, and not null). Thread: any.
bool AQIsPlaylist(const AQEvent& e);
// The document an entry plays; null for an entry queued for a playlist (open or not) or an empty one.
// Thread: any.
RURWin* AQDocument(const AQEvent& e);
// Stops the engine for entry index and marks it kAQStopped; the entry stays until
// RUR_AQDelete. The Transport's buttons show the stop; an index outside the queue changes nothing else.
void RUR_AQStop(int16_t index);
// Removes entry index; later entries move down, and currAQ becomes the last entry when any remain.
// Shows a document's selection end in the Transport's time box. When the queue is then empty, tells
// the playlist (APS_StopNotification), which restarts a looping audition. The menus are brought up to
// date (RUR_MaintainMenus), so that what is refused while something is queued comes back.
void RUR_AQDelete(int16_t index);

// The queue as the rest of the editor sees it. None of these locks or allocates, so the sound and
// I/O threads may call them too.
// How many entries wait or play. Thread: any.
int16_t RUR_AQCount();
// The index of the entry that plays now (or played last). Thread: any.
int16_t RUR_AQCurrent();
// Entry index, which must lie in 0 .. kMaxAQEvents - 1. Thread: any.
const AQEvent& RUR_AQEntry(int16_t index);
// The state of entry index (an AQEntryState), read atomically; kAQQueued for an index outside the table.
// Thread: any.
int16_t RUR_AQState(int16_t index);
// Asks entry index to end (kAQFinished): the scheduler stops and removes it on its next pass. An index
// outside the table changes nothing. Thread: any.
void RUR_AQEnd(int16_t index);
// The play position in frames, kept by playback and scrubbing. Thread: any.
int32_t RUR_AQPosition();
// Moves the play position (a scrub's or a click's frame) until playback next sets it. Thread: main.
void RUR_AQSetPosition(int32_t frame);
// Takes the last entry off the count without stopping its engine: the quit and a closing window
// drop what waits this way. Nothing when the queue is empty. Thread: main.
void RUR_AQForgetLast();
// Empties the count the same way (start-up, a test's reset). Thread: main.
void RUR_AQForgetAll();

// Shifts the view so that frame sits at its middle (only forwards and short of the document's end,
// unless force), applied only when clamping to the document keeps the view's width.
void AWM_CenterPlaytimeInWindow(RURWin* w, int32_t frame, Boolean force);
