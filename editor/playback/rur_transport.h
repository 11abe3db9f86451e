#pragma once
// The Transport window: one long, low window with the time read-out (bitmap digits), six transport
// buttons, the level meters and the master volume slider under them. It exists for the whole run;
// playback, recording and the document windows call into it to set the buttons and draw the time.
// Thread: main thread.

#include "editor/common/GWslider.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_types.h"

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

// Loads the digit strip and the time box background once; false when the digit strip is missing.
Boolean WT_LoadTimePictures();
// Releases the pictures, the meters, the slider and the toolbar; the window stays.
void WT_Kill();
// Redraws the contents; full also draws the meter scale.
void WT_Update(Boolean full, int16_t ignored);
// Draws a time in frames at a whole sample rate in the Transport.
void WT_UpdateTime(int32_t frames, int32_t rate);
// Draws a time read-out in the window at position (rate 0 or less is taken as 44,100).
void WT_DrawTime(int32_t frames, double rate, WindowRef window, Point position);
// Draws the length of the take being recorded (the frames of its segments so far, 64-bit) as a time
// at the rate, in the current time unit, as WT_DrawTime draws a position.
void WT_DrawRecordTime(double rate, WindowRef window, Point position);
// Draws a text (the estimated time left of an operation) in the Transport's time read-out, over the
// time box's background.
void WT_DrawReadout(const char* text);
// Redraws the Transport's strip (WT_Update) unless skip, between BeginUpdate and EndUpdate when
// inUpdate is set; the port is restored afterwards.
void APM_UpdateInfoStrip(Boolean inUpdate, Boolean skip);
// Draws a C string with the digit strip: cell i spans 13 pixels from position.h + 8 + 13 i, from
// position.v + 5 to position.v + 26. In the Transport only the first 12 characters show.
void WT_DrawTimeString(const char* text, WindowRef window, Point position);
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

// This concern's state, a part of the one Playback object (playback.h).
struct TransportState
{
    WindowRef gTransport = nullptr;
    KTBToolbar* gTransportTB = nullptr;
    GWCControl* gTransportMasterVolumeC = nullptr;
    Rect gTransportLastBoundsRect{};
    // Where the time read-out is drawn: (vertical 6, horizontal 10).
    Point gTransportTimePosition{6, 10};
    // Set after a resize: the main loop redraws the meter scale.
    uint8_t gTransportNeedsCalibRedraw = 0;
    // The last time shown, redrawn by WT_Update.
    int32_t lastTimeDrawn = 0;
    double lastSRate = 44100.0;
    char gLastTimeString[64] = "";
    PicHandle gTransportTimePict = nullptr;
    PicHandle numP = nullptr;
    GWorldPtr numG = nullptr;
};
