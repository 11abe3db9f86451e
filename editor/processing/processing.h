#pragma once
// Processing's state as one object: the process registry, the run path's hooks, each built-in
// process's remembered settings (gain, mix, pitch, threshold detection, song separation, sample-rate
// conversion, time stretching, gain envelope), the batch script and run, the envelope editor, the
// playlist bounce and the DDP export are the members of one Processing, grouped by concern; each
// concern's state is declared in a header of its own beside its routines (process_gain_state.h
// beside process_gain.h, and so on), which is all this header takes in. The editor reaches the object through
// TheProcessing().
// Thread: the main thread. A stereo sample-rate conversion's second thread reads the document and
// its own converter only, none of this state.

#include "editor/processing/apm_registry_state.h"
#include "editor/processing/apm_run_state.h"
#include "editor/processing/aps_bounce_state.h"
#include "editor/processing/process_ampenv_state.h"
#include "editor/processing/process_gain_state.h"
#include "editor/processing/process_mix_state.h"
#include "editor/processing/process_pitch_state.h"
#include "editor/processing/process_songsep_state.h"
#include "editor/processing/process_src_state.h"
#include "editor/processing/process_threshold_state.h"
#include "editor/processing/process_timemachine_state.h"
#include "editor/processing/rur_batch_state.h"
#include "editor/processing/rur_ddp_state.h"
#include "editor/processing/rur_envdialog_state.h"
#include "editor/processing/rur_srateconvert_state.h"

struct Processing
{
    ProcessRegistryState registry;
    ProcessRunState run;
    BounceState bounce;
    AmpEnvelopeState ampEnv;
    GainState gain;
    MixState mix;
    PitchChangeState pitch;
    SongSeparatorState songSep;
    SRCState src;
    ThresholdState threshold;
    TimeMachineState timeMachine;
    BatchState batch;
    DDPExportState ddp;
    EnvelopeDialogState envDialog;
    RateConvertState rateConvert;
};

// The one Processing, made on first use and living until the program ends.
Processing& TheProcessing();
