#pragma once
// The main thread's side of playback as the document windows use it: the queue of play requests, the
// shared play position, the mouse scrub's start, step and stop, following a playing document with its
// view, and the Transport's time box. The engines that turn queued requests and scrub steps into sound
// belong to playback; until they exist a queued request waits in the queue and a scrub is silent, so
// these routines keep only the state that the windows read and set.
// Thread: main thread.

#include "editor/rur_types.h"

constexpr int kMaxAQEvents = 29;
constexpr int32_t kPlayUntilStopped = 268435455;

// One play request. source is the document window record (its first field, as playback reads it).
struct AQEvent
{
    RURWin* source;
    int32_t loopStartMarker; // marker index of the loop start, -1 when no loop plays
    int32_t loopEndMarker;
    int32_t start;
    int32_t end;
    int16_t mode; // channel mode, 0 forward
    float rate;
    int16_t state; // 0 waiting or playing, 1 stopped, 4 asked to end
};

extern AQEvent audio_Q[kMaxAQEvents];
extern int16_t currAQ;
// The play position in frames, kept by playback and scrubbing.
extern int32_t gPosition;
// The frame count the Transport's time box last showed, and at which whole sample rate.
extern int32_t gTransportShownFrames, gTransportShownRate;

// Queues playback of the document from start to end (kPlayUntilStopped with a loop: until stopped)
// with the loop between two marker indexes (-1: none). 0 when queued; -1 after telling the user, when
// the loop is shorter than 128 frames or 29 requests wait already.
int16_t RUR_AQAdd(RURWin* source, int32_t start, int32_t end, int16_t mode, float rate, int32_t loopStart,
                  int32_t loopEnd);
// Stops entry index at once (its state becomes 1).
void RUR_AQStop(int16_t index);
// Removes entry index; later entries move down.
void RUR_AQDelete(int16_t index);

// Works out where queue entry index of document w plays (gPosition), draws the play cursor over the
// waveform and the overview strip, keeps the view on it and ends the entry once the engine has run
// out of material (rur_follow.cpp).
void FollowAudio(int16_t index, RURWin* w);
// Shifts the view so that frame sits at its middle (only forwards and short of the document's end,
// unless force), applied only when clamping to the document keeps the view's width.
void AWM_CenterPlaytimeInWindow(RURWin* w, int32_t frame, Boolean force);

// The Transport's time box shows a position or length in frames at an integer sample rate.
void WT_UpdateTime(int32_t frames, int32_t rate);
// Redraws the Transport window (full: its meter scale too) and its meters (mode -1 also resets them);
// rur_transport.cpp and rur_meters.cpp.
void WT_Update(Boolean full, int16_t ignored);
void WT_DrawMeterAmount(int16_t mode);
