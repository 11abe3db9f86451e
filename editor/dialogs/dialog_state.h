#pragma once
// The dialogs' state as one object: each dialog family's state (the splash, the About box, the help
// and debug message dialogs, Audio Info, the burn and its options, Export Regions, the Meters dialog,
// Nudge Regions, Change Pitch, the preferences dialogs, Record, Auto Define Tracks' settings, the
// status window, Markers from Tempo) is a member of one Dialogs, declared in a header of its own
// beside that family's routines (rur_tempo_state.h beside rur_tempo.h, and so on), which is all this
// header takes in. The editor reaches the object through TheDialogs().
// Thread: the main thread, but for the burn's producer, which reads and writes TheDialogs().burn on
// the burn's own thread as rur_burn.h describes.

#include "editor/dialogs/about_box_state.h"
#include "editor/dialogs/helpmanager_state.h"
#include "editor/dialogs/rur_about_state.h"
#include "editor/dialogs/rur_audioinfo_state.h"
#include "editor/dialogs/rur_burn_state.h"
#include "editor/dialogs/rur_burnopts_state.h"
#include "editor/dialogs/rur_debug_state.h"
#include "editor/dialogs/rur_exportregions_state.h"
#include "editor/dialogs/rur_meters_dialog_state.h"
#include "editor/dialogs/rur_nudge_state.h"
#include "editor/dialogs/rur_pitch_dialog_state.h"
#include "editor/dialogs/rur_prefsdialogs_state.h"
#include "editor/dialogs/rur_record_dialog_state.h"
#include "editor/dialogs/rur_songsep_state.h"
#include "editor/dialogs/rur_status_state.h"
#include "editor/dialogs/rur_tempo_state.h"

struct Dialogs
{
    AboutBoxState aboutBox;
    AboutDialogState about;
    HelpDialogState help;
    DebugDialogState debug;
    AudioInfoDialogState audioInfo;
    BurnDialogState burn;
    BurnOptionsState burnOptions;
    ExportRegionsState exportRegions;
    MetersDialogState meters;
    NudgeDialogState nudge;
    PitchDialogState pitch;
    PrefsDialogsState prefs;
    RecordDialogState record;
    SongSeparatorDialogState songSep;
    StatusWindowState status;
    TempoDialogState tempo;
};

// The one Dialogs, made on first use and living until the program ends: the burn's thread reads it
// without a lock, so it never moves or goes away while a burn runs.
Dialogs& TheDialogs();
