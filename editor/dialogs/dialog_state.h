#pragma once
// The dialogs' state as one object: each dialog family's state (the splash, the About box, the help
// and debug message dialogs, Audio Info, the burn and its options, Export Regions, the Meters dialog,
// Nudge Regions, Change Pitch, the preferences dialogs, Record, Auto Define Tracks' settings, the
// status window, Markers from Tempo) is a member of one Dialogs, declared beside that family's
// routines. The editor reaches the object through TheDialogs().
// Thread: the main thread, but for the burn's producer, which reads and writes TheDialogs().burn on
// the burn's own thread as rur_burn.h describes.

#include "editor/dialogs/about_box.h"
#include "editor/dialogs/helpmanager.h"
#include "editor/dialogs/rur_about.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/dialogs/rur_burn.h"
#include "editor/dialogs/rur_burnopts.h"
#include "editor/dialogs/rur_debug.h"
#include "editor/dialogs/rur_exportregions.h"
#include "editor/dialogs/rur_meters_dialog.h"
#include "editor/dialogs/rur_nudge.h"
#include "editor/dialogs/rur_pitch_dialog.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/dialogs/rur_songsep.h"
#include "editor/dialogs/rur_status.h"
#include "editor/dialogs/rur_tempo.h"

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
