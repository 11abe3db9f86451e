#pragma once
// The play queue's table as every engine and the rest of the editor read it: its count, its entries and
// what they play, the entry that plays and the play position, without starting or stopping anything
// (the queue's commands are in rur_playqueue.h, the engines in rur_scheduler.h, rur_smout.h and
// rur_driver_play.h).

#include "editor/common/rur_types.h"
#include "editor/playback/rur_playqueue_entry.h"

struct PlaylistRecord;

// Whether the entry plays the open playlist (its source is currPL, and not null). Thread: any.
bool AQIsPlaylist(const AQEvent& e);
// The document an entry plays; null for an entry queued for a playlist (open or not) or an empty one.
// Thread: any.
RURWin* AQDocument(const AQEvent& e);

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
// Whether the Sound Manager channel of the play (SMchan) still has buffers queued or playing; false when
// no channel plays (the driver's play). Thread: main.
bool RUR_AQChannelStillPlays();
// The play position in frames, kept by playback and scrubbing. Thread: any.
int32_t RUR_AQPosition();
// Moves the play position (a scrub's or a click's frame) until playback next sets it. Thread: main.
void RUR_AQSetPosition(int32_t frame);
// Takes the last entry off the count without stopping its engine: the quit and a closing window
// drop what waits this way. Nothing when the queue is empty. Thread: main.
void RUR_AQForgetLast();
// Empties the count the same way (start-up, a test's reset). Thread: main.
void RUR_AQForgetAll();

// The channels and sample rate that entry index plays at: a document's own, or those of the document
// of the playlist's first event at the playlist's rate (2 channels without events). Thread: any.
int16_t RUR_EntryChannels(const AQEvent& e);
double RUR_EntryRate(const AQEvent& e);

// The document of the playlist's first event, whose channels the playlist plays in; null without
// events or when that document is not open. Thread: any.
RURWin* APS_FirstEventDocument(const PlaylistRecord* playlist);
// The open document whose window an event plays (null when none is open with its samples). Walks
// the window table; allocates nothing. Thread: any.
RURWin* APS_EventDocument(WindowRef window);
