#pragma once
// The playlist renderer's state, a part of the one Playback object (playback.h), apart from aps_plrender.h so
// that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

#include <atomic>
#include <cstdint>

struct Envelope;
struct PlaylistRecord;

constexpr int kPLProcessRequests = 10;

// One block to be shaped and mixed. Request k always uses read buffer k.
struct PlaylistProcessRequest
{
    std::atomic<uint8_t> inUse{0}; // 1 from the render until the block has been processed
    int32_t frames = 0;
    int16_t bits = 16;       // width of the block's and the buffer's samples: 16, or 24 (packed)
    int16_t channels = 1;    // samples per frame of the block (its document's)
    int16_t outChannels = 1; // samples per frame of the buffer
    uint8_t fadeIn = 0;      // apply the fade-in envelope
    uint8_t fadeOut = 0;     // apply the fade-out envelope
    double fadeInFrom = 0;   // envelope positions (0 to 1 spans the overlap) of the block's first
    double fadeInTo = 0;     // frame and of the frame after its last
    double fadeOutFrom = 0;
    double fadeOutTo = 0;
    const Envelope* fadeInEnvelope = nullptr;
    const Envelope* fadeOutEnvelope = nullptr;
    int32_t gain = 0;         // fixed point in the block's width; 0 when an audition mutes this side
    Ptr readBuffer = nullptr; // the block as read
    Ptr output = nullptr;     // where the block's first frame is mixed in
};

// What the clock and the follow draw in the playlist window: drawClock draws the playlist clock (gPLTime
// at the playlist's rate), drawDoors redraws the waveform pane over its current view (with the play bar
// at gPLTime). Installed by the windows layer as the program starts; either may be null (nothing drawn).
struct APSPlaybackDrawing
{
    void (*drawClock)(PlaylistRecord* playlist);
    void (*drawDoors)(PlaylistRecord* playlist);
};

// This concern's state, a part of the one Playback object (playback.h).
struct PlaylistRenderState
{
    PlaylistProcessRequest gProcessRequest[kPLProcessRequests]{};
    // Read buffers of 4 x BUFFER_SIZE bytes each, made zeroed once per run (APS_InitPlaylistPlayback) and
    // never freed.
    Ptr gPLReadBuffer[kPLProcessRequests] = {};
    uint8_t gPLReadBufferInit = 0;
    // Index of the request used last; the next takes the following one, 9 followed by 0.
    int16_t gProcessIndex = 0;
    // The playlist clock in seconds: the play position while playing, else the start of the selected
    // event or the last click. Main thread.
    float gPLTime = 0.0f;
    // Index of the current track, -1 when none; the clock shows it plus 1 as the track number.
    int16_t gPlaylistTrack = -1;
    // Index of the event being played, -1 when none.
    int16_t gCurrPLPlayEvent = -1;
    // The last SamplesPlayed the follow saw and the tick at which it changed.
    int32_t glastfa = -1;
    uint32_t glasttick = uint32_t(-1);
    // The clock at the follow's last redraw of the waveform pane.
    float gLastPLPlaybarTimeDrawn = 0.0f;
    // Filters queued for the playlist; every refill and start clears it (nothing queues any in this build).
    int16_t numFilterQ = 0;
    OSType gPLAuditionKind = 0;
    uint8_t gAuditionWithRoll = 0;
    std::atomic<OSType> gPLAuditioning{0};
    // The playlist window's drawing of the clock and the pane (none until the windows layer installs it).
    APSPlaybackDrawing sDrawing{};
    // The buffer the requests of the last render mix into, and its bytes: the Sound Manager's meters are
    // read from a copy of the mix.
    std::atomic<Ptr> sMixBuffer{nullptr};
    std::atomic<int32_t> sMixBytes{0};
};
