#pragma once
// Starting queued play requests: the idle pump's work (installed into RUR_TaskManager as the program
// starts) and its queue pass, RUR_StartAQEvent, and the hooks through which the audio driver's engine
// and the playlist take part. The refill of a playback buffer is in rur_refill.h.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/documents/rur_callbacks.h" // the insert chain and the playlist's read processing
#include "editor/playback/rur_playqueue_entry.h"
#include "editor/playback/rur_refill.h"
#include "editor/playback/rur_scheduler_state.h"

#include <atomic>

// The queue pass of the idle pump: starts the first waiting entry, or retires one in kAQFinished
// (recording the end position, stopping and deleting it). At most one start or retirement a pass.
void RUR_QueuePass();
// Starts entry index (kAQQueued; currAQ already index): channel, volume, buffer sizing, prefill. A
// playlist entry keeps its channel mode and sends no volume; one of a playlist without events is
// deleted without a message.
void RUR_StartAQEvent(int16_t index);
