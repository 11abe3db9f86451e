#pragma once
// The main thread's side of playback as the document windows use it: the queue of play requests, the
// shared play position, the mouse scrub's start, step and stop, following a playing document with its
// view, and the Transport's time box. The engines that turn queued requests and scrub steps into sound
// belong to playback (rur_scheduler.h, rur_smout.h, rur_scrub.h).
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_playqueue_table.h"

struct PlaylistRecord;

// The queue's entries, its count, the entry that plays and the play position are the play queue's own
// (rur_playqueue_internal.h, inside playback only); the rest of the editor reads and steers them
// through the routines below and those of rur_playqueue_table.h.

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
// Stops the engine for entry index and marks it kAQStopped; the entry stays until
// RUR_AQDelete. The Transport's buttons show the stop; an index outside the queue changes nothing else.
void RUR_AQStop(int16_t index);
// Removes entry index; later entries move down, and currAQ becomes the last entry when any remain.
// Shows a document's selection end in the Transport's time box. When the queue is then empty, tells
// the playlist (APS_StopNotification), which restarts a looping audition. The menus are brought up to
// date (RUR_MaintainMenus), so that what is refused while something is queued comes back.
void RUR_AQDelete(int16_t index);

// Queues an audition of every selected event of the playlist: from its door start (less the pre-roll
// with gAuditionWithRoll, not below 0) to the end of its crossfade with the previous event (plus the
// post-roll, not beyond the playlist's end), with gPLAuditioning set to gPLAuditionKind.
void APS_StartAudition(PlaylistRecord* playlist);
// The queue has become empty: clears gPLAuditioning and restarts the audition when a playlist is open
// with its audition loop on.
void APS_StopNotification();

// Shifts the view so that frame sits at its middle (only forwards and short of the document's end,
// unless force), applied only when clamping to the document keeps the view's width.
void AWM_CenterPlaytimeInWindow(RURWin* w, int32_t frame, Boolean force);
