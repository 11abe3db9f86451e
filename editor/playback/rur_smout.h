#pragma once
// Playback through a Sound Manager channel: the output channel, the double buffer's position
// globals, the start of playback (buffer sizing and prefill), varispeed and reverse (AlterPitch),
// and the routines the channel runs at interrupt time: handing a buffer over (PlayNextBuffer), the
// buffer callback (SoundBuffCmdCallback) with its level-meter history.
//
// Threads: the start, AlterPitch and the stop run on the main thread; SoundBuffCmdCallback runs on
// the sound thread (and once, directly, from the start). The callback never allocates, waits, locks
// or touches a file: the refill of the buffer it has just freed, which queues file reads, is handed
// to the refill thread (a deferred task), which reads the edit list while holding the same
// gBusyInInterrupt mark as the callback.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_smout_state.h"
#include "platform/sound/Sound.h"

#include <atomic>

// 1 when a channel exists afterwards (disposing the old one first); 0 when creation failed.
int16_t RUR_InitSoundChannel();
// Sizes the buffers for entry index and resets the position.
void DBSndPlay(int16_t index);
// Prefills buffer 0, waits for its reads (at most 240 ticks) and starts the channel; always 0.
int16_t SM_Lemmehearit(int16_t index);
// Sets the channel's rate to percent / 100 (100 normal); with the Control key held a change of sign
// switches between forward and reverse play. The Sound Manager's result.
int16_t AlterPitch(int16_t percent);
int32_t MyLong2Fix(int32_t value); // value as 16.16 fixed point
// Sets the playing channel's rate multiplier (16.16 fixed point) at once and makes rate the current
// rate factor (gPlayRate), restarting the play position's extrapolation when it changed by more than
// 0.01, as AlterPitch does; direction and reverse play are left alone. noErr with nothing sent while no
// channel plays (SMchan null), else the Sound Manager's result. Main thread.
int16_t RUR_SMSetRate(float rate, uint32_t multiplier);

// Interrupt time: hands samples (frames interleaved 16-bit frames) to the channel through the next
// of the five sound headers, followed by a callBackCmd. The Sound Manager's result.
int16_t PlayNextBuffer(SndChannelPtr channel, int32_t rate, Boolean setRate, int16_t channels, int32_t frames,
                       int16_t bits, Ptr samples);
int16_t InstallSoundBuffCmdCallback(SndChannelPtr channel);
// The callback's work, for the driver's switch: false when it could not run now (another callback or
// the refill inside, or the main thread changing an edit list), so that nothing was handed over,
// asked for or flipped; true otherwise.
Boolean RUR_BufferCallback();

// Main thread: flushes and quiets the channel for the stop of entry index (two buffers of silence
// first when the entry's rate is not 44100), waits until no refill or read is outstanding, and
// clears SMchan and both buffer headers.
void RUR_SMStopChannel(int16_t index);
// Main thread: disposes the output channel (at quit, or before the device goes away); a failure is
// reported with errorContext.
void RUR_DisposeSoundChannel(const char* errorContext = "Closing the sound output.");
// Main thread: waits until the refill thread is idle.
void RUR_WaitRefillIdle();
// Main thread, as a play through the driver starts: the refill thread (made here if it is not yet)
// looks for the driver's refill requests from now on until the queue is empty.
void RUR_WakeRefiller();
// Any thread: whether playback buffer `buffer` (0 or 1, gdb's; up to kMaxPlayBuffers - 1 for the
// driver's read-ahead, RUR_PlayBuffer) holds what its last refill request asked for, its own reads
// converted (another reader's requests still under way do not matter). Never waits.
Boolean RUR_PlaybackBufferReady(int16_t buffer);
// Main thread, once a start has filled the playback buffers itself: all count as ready.
void RUR_PlaybackBuffersFilled();
// Any thread: whether the refill thread has taken every request asked of it and queued its reads (it
// holds nothing the buffer switch needs); the reads themselves may still be under way. Never waits.
Boolean RUR_RefillsQueued();
// Any thread: play buffer `buffer` (0 and 1 are gdb's, then the read-ahead's), null when not made.
Ptr RUR_PlayBuffer(int32_t buffer);
// Main thread: makes play buffers 2 to count - 1 that are not made yet (one of gdb's size each);
// the count of play buffers there are afterwards from the first on (2 at least).
int32_t RUR_MakePlayBuffers(int32_t count);
