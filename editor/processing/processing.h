#pragma once
// Processing's state as one object: the process registry, the run path's hooks, each built-in
// process's remembered settings (gain, mix, pitch, threshold detection, song separation, sample-rate
// conversion, time stretching, gain envelope), the batch script and run, the envelope editor, the
// playlist bounce and the DDP export are the members of one Processing, grouped by concern; each
// concern's state is declared beside its routines. The editor reaches the object through
// TheProcessing().
// Thread: the main thread. A stereo sample-rate conversion's second thread reads the document and
// its own converter only, none of this state.

#include "editor/processing/apm_registry.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/aps_bounce.h"
#include "editor/processing/process_ampenv.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/process_mix.h"
#include "editor/processing/process_pitch.h"
#include "editor/processing/process_songsep.h"
#include "editor/processing/process_src.h"
#include "editor/processing/process_threshold.h"
#include "editor/processing/process_timemachine.h"
#include "editor/processing/rur_batch.h"
#include "editor/processing/rur_ddp.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/processing/rur_srateconvert.h"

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
