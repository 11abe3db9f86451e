#pragma once
// The Transport window: one long, low window with the time read-out (bitmap digits), six transport
// buttons, the level meters and the master volume slider under them. It exists for the whole run;
// playback, recording and the document windows call into it to set the buttons and draw the time.
// Thread: main thread.

#include "editor/common/GWslider.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_types.h"
#include "editor/playback/rur_transport_state.h"
#include "editor/playback/rur_transport_time.h"

constexpr int16_t kTransportHeight = 51;
constexpr int16_t kTransportMinWidth = 490;
// The time box: a click there asks for a time to go to.
constexpr Rect kTransportTimeBox{6, 10, 40, 188};

// The buttons' command codes.
constexpr OSType kTransportRewind = platform::FourCC("REWI");
constexpr OSType kTransportStop = platform::FourCC("STOP");
constexpr OSType kTransportPlay = platform::FourCC("PLAY");
constexpr OSType kTransportFastForward = platform::FourCC("FFWD");
constexpr OSType kTransportRecord = platform::FourCC("RECO");
constexpr OSType kTransportLoopInPlayback = platform::FourCC("LIPB");

// Releases the pictures, the meters, the slider and the toolbar; the window stays.
void WT_Kill();
// Redraws the contents; full also draws the meter scale.
void WT_Update(Boolean full, int16_t ignored);
// Redraws the Transport's strip (WT_Update) unless skip, between BeginUpdate and EndUpdate when
// inUpdate is set; the port is restored afterwards.
void APM_UpdateInfoStrip(Boolean inUpdate, Boolean skip);
// Button states of the playing, stopped and recording transport, in the Transport window; playing and
// stopped also in the open playlist's transport toolbar (playing only while the playlist window is in
// front).
void TransportPlay();
void TransportStop();
void TransportRecord();
// The master volume slider's callback: gMasterVolume = value / 1000.
void mastervolumeCB(int32_t* value, void* control, int32_t userData);
// Runs the idle pump once, so that playback, meters and time go on while the slider is dragged.
void vuco_updatemeters();
