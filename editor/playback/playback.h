#pragma once
// Playback as one object: the play queue, the Sound Manager output, the driver link, the meters'
// state, the scrub, the recorder, the playlist renderer and the Transport window's state are the
// members of one Playback, grouped by concern. Each concern's state is declared in a header of its own
// (rur_smout_state.h beside rur_smout.h, and so on), which is all this header takes in; each concern's
// routines live in its own files (rur_playqueue, rur_smout, rur_driver_*, rur_meters, rur_scrub*,
// rur_record, aps_plrender, rur_transport). The editor reaches the object through ThePlayback().
// Thread: each member says which threads touch it; the parts the sound and driver threads read are
// atomic or handed over as their comments describe, and none of them allocates after start-up.

#include "editor/playback/aps_plrender_state.h"
#include "editor/playback/rur_driver_link_state.h"
#include "editor/playback/rur_driver_output_state.h"
#include "editor/playback/rur_driver_play_state.h"
#include "editor/playback/rur_driver_preview_state.h"
#include "editor/playback/rur_follow_state.h"
#include "editor/playback/rur_meters_state.h"
#include "editor/playback/rur_playqueue_internal.h"
#include "editor/playback/rur_record_state.h"
#include "editor/playback/rur_scheduler_state.h"
#include "editor/playback/rur_scrub_driver_state.h"
#include "editor/playback/rur_scrub_state.h"
#include "editor/playback/rur_smout_state.h"
#include "editor/playback/rur_transport_state.h"

struct Playback
{
    PlayQueueState queue;
    SoundOutputState soundOut;
    DriverLinkState driverLink;
    DriverOutputState driverOutput;
    DriverPlayState driverPlay;
    PreviewState preview;
    FollowState follow;
    SchedulerState scheduler;
    PlaylistRenderState render;
    MeterState meters;
    ScrubState scrub;
    ScrubDriverState scrubDriver;
    TransportState transport;
    RecordState record;
};

// The one Playback, made before main and living until the program ends: the audio threads read it
// without a lock, so it never moves or goes away while a callback may run.
Playback& ThePlayback();
