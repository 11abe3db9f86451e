#pragma once
// The play queue's entries: their record, their states and the table's size. The queue's routines
// (rur_playqueue.h) and its state (rur_playqueue_internal.h) both declare themselves in these terms.

#include "editor/common/rur_types.h"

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
    int32_t start;              // the frame playback starts at, never negative
    int32_t end;                // exclusive; kPlayUntilStopped plays until stopped
    int16_t mode;               // channel mode, set when the entry starts: 0 left (or mono), 1 right, 2 both
    float rate;                 // speed factor, 1.0 normal
    int16_t state;              // an AQEntryState
    int16_t direction;          // 0 forward, 1 reverse: from start down to the document's first frame
    double syncTime;            // reserved for time-code chase; nothing sets it
    uint8_t playlistSource = 0; // queued for a playlist: source is never taken for a document, even once
                                // that playlist is no longer the open one
};
