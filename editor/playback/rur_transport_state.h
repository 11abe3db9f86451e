#pragma once
// The Transport window's state, a part of the one Playback object (playback.h), apart from rur_transport.h so
// that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

struct GWCControl;
struct KTBToolbar;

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
