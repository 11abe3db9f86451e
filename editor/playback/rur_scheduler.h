#pragma once
// Starting queued play requests and refilling a playback buffer from a document: the idle pump's work
// (installed into RUR_TaskManager as the program starts) and its queue pass, RUR_StartAQEvent and
// RUR_MaintainAQEvent, and the hooks through which the audio driver's engine and the playlist take part.
// Thread: main thread, except RUR_MaintainAQEvent (see below).

#include "editor/documents/rur_callbacks.h" // the insert chain and the playlist's read processing
#include "editor/playback/rur_playqueue.h"
#include "editor/common/rur_types.h"

#include <atomic>

// The queue pass of the idle pump: starts the first waiting entry, or retires one in kAQFinished
// (recording the end position, stopping and deleting it). At most one start or retirement a pass.
void RUR_QueuePass();
// Starts entry index (kAQQueued; currAQ already index): channel, volume, buffer sizing, prefill. A
// playlist entry keeps its channel mode and sends no volume; one of a playlist without events is
// deleted without a message.
void RUR_StartAQEvent(int16_t index);
// Refills buffer for entry index, whatever it plays: the playlist's renderer (RUR_MaintainPLEvent,
// asynchronous) for a playlist entry, RUR_MaintainAQEvent for a document. Same threads as those.
void RUR_MaintainEntry(int16_t index, Ptr buffer);
// The same refill from position `played` in place of SamplesPlayed: the refill thread reads from the
// position its request was made at, however far the driver's switches have moved on since.
void RUR_MaintainEntryAt(int16_t index, Ptr buffer, int32_t played);
// The channels and sample rate that entry index plays at: a document's own, or those of the document
// of the playlist's first event at the playlist's rate (2 channels without events). Thread: any.
int16_t RUR_EntryChannels(const AQEvent& e);
double RUR_EntryRate(const AQEvent& e);
// Refills buffer (one of gdb) for entry index from SamplesPlayed: queues the reads (converted when
// they complete) and sets the buffer's frame count and flags. A last refill shorter than a buffer
// first clears the whole buffer. Thread: main thread at a start, the refill thread while playing,
// always with the edit list held still (gBusyInInterrupt or the main thread).
void RUR_MaintainAQEvent(int16_t index, Ptr buffer);
void RUR_MaintainAQEventAt(int16_t index, Ptr buffer, int32_t played);

// This concern's state, a part of the one Playback object (playback.h).
struct SchedulerState
{
    // The driver engine installs these as the driver host activates a driver
    // (RUR_ASIOInstallPlaybackHooks): start plays queue entry index through the driver; stop(fromCallback)
    // stops it. While start is null, an entry queued with the driver chosen waits in kAQQueued (a stop command
    // deletes it).
    void (*gDriverPlaybackStart)(int16_t) = nullptr;
    void (*gDriverPlaybackStop)(int16_t) = nullptr;
};
