#pragma once
// Playing the playlist. The playlist owns no audio: whenever the playback engine needs the next
// buffer of a playing playlist entry, the renderer works out which events overlap the buffer's
// stretch of the timeline (event i plays door i), reads each overlapping stretch from its document
// into one of ten read buffers and files a processing request for it. When the last of those reads
// has completed, the read processing scales each block by its event's gain, shapes it by the event's
// fade-in or fade-out envelope where it overlaps a neighbour, and sums it into the buffer with
// clipping. Frames no door covers stay silent. The follow keeps the playlist clock (gPLTime), the
// current track and the event being played.
//
// Sample layout of the blocks and of the buffer: 16-bit samples for a 16-bit playlist; for a 24-bit
// playlist, 16-bit samples on the Sound Manager (which plays 16 bits: the reads reduce the samples to
// their high 16 bits), and packed 3-byte samples in this processor's order on the audio driver and
// when rendering synchronously. The gain is fixed point with one unity per playlist depth: 32768 in a
// 16-bit playlist, 8388607 in a 24-bit playlist; a 24-bit playlist's gain is rescaled to 32768 unity
// for blocks that were reduced to 16 bits, so both outputs play at the same level.
//
// The clock and the follow work out the time, the track and the event being played; what they show in
// the playlist window (the clock, the waveform pane's play bar) they draw through the window's drawing
// routines (PlaybackUpcalls::Windows), which the windows layer installs as the program starts.
//
// Threads: RUR_MaintainPLEvent runs where the engine refills (the main thread at a start, the refill
// thread while playing; always with the edit lists held still). APS_PerformReadProcessing runs in the
// read completion (the I/O thread), or in the renderer when its reads have all completed before it
// finishes issuing them, or at once for a synchronous render. Neither allocates, locks, touches a file
// directly or shows an alert: the read buffers and requests exist beforehand. The rest: main thread.
// The in-use bytes, gPlaylistReadCount and gPlaylistReadProcessRequest are the only coordination
// between the renderer and the processing; nothing locks the events and doors against the main thread.

#include "editor/common/rur_types.h"
#include "editor/playback/aps_plrender_state.h"
#include "editor/playback/rur_playqueue_table.h"
#include "editor/playlist/aps_playlist.h"

#include <atomic>
#include <cstdint>

struct SDDoor;

// Auditions: the kind of the last audition item ('AUDI' incoming side, 'AUDO' outgoing side, 'AUDB'
// both) and whether it was started with the pre- and post-roll; gPLAuditioning is that kind while an
// audition request plays (the renderer mutes the other side of each crossfade), 0 otherwise.
constexpr OSType kAuditionIncoming = 0x41554449; // 'AUDI'
constexpr OSType kAuditionOutgoing = 0x4155444F; // 'AUDO'
constexpr OSType kAuditionBoth = 0x41554442;     // 'AUDB'

// Main thread: makes the read buffers (once per run) and installs the read processing where the read
// completion calls it. False when the buffers cannot be made.
Boolean APS_InitPlaylistPlayback();

// Fills playback buffer (header, then samples) for queue entry index, a playlist entry of currPL, from
// SamplesPlayed for dbIncSize frames, at most to the entry's end: frame count dbIncSize and flags 1,
// or at the end the remaining frames and flags 1 | 4. Clears numFilterQ. Asynchronous reads when
// async is set (every engine), else synchronous reads and processing at once.
void RUR_MaintainPLEvent(int16_t index, Ptr buffer, Boolean async);
// The same from playlist frame `played` in place of SamplesPlayed (the refill thread's request).
void RUR_MaintainPLEventAt(int16_t index, Ptr buffer, Boolean async, int32_t played);
// Renders playlist frames first to end into output (channels per frame of the output, the playlist's
// bits); the queue index is not used. Blocks of more than ten events overlapping one buffer are left
// out (the request ring has ten entries).
void RUR_RenderPlaylistFromSD(PlaylistRecord* playlist, Ptr output, int16_t channels, int16_t bits,
                              int16_t index, int32_t first, int32_t end, Boolean async);
// Shapes and mixes every request in use and frees it. The argument is not used.
void APS_PerformReadProcessing(Ptr ignored);
// Scales frames x channels samples in place by the fixed-point gain: 16-bit samples with unity
// 32768 (results limited to -32767..32767), packed 24-bit samples with unity 8388607 ((s x g) >> 23,
// limited to -8388608..8388607: unity lowers positive samples by one step).
void APS_PerformGain(Ptr samples, int32_t frames, int16_t channels, int16_t bits, int32_t gain);

// Works out the current track and the clock (the clock from the selection only when not playing), then
// draws the clock in the playlist window.
void APS_UpdateTimer(Boolean playing);
// The playlist's follow of queue entry index: redraws the waveform pane when the clock has moved more
// than 0.1 s since the pane last showed it and lies inside the pane's view (so the play bar moves on),
// advances the clock from the engine's play count (never past the entry's end), marks the event being
// played and ends the request at its end when the engine has run out of data.
void APS_FollowAudio(int16_t index);
// The scheduler retires queue entry index: when that is the playlist's entry that played and the engine
// ran out of data (it played to its end), the clock stands at the entry's end frame and is drawn; else
// nothing.
void APS_PlaybackEnded(int16_t index);
// The playlist's doors, and in count how many events have their door (0 when it has no doors or no
// events). Thread: any.
const SDDoor* APS_PlayableDoors(const PlaylistRecord* playlist, int16_t* count);
// frames rounded toward zero to whole refills (dbIncSize), one refill when that gives 0.
int32_t APS_GetASIOBufferIncrement(int32_t frames);
