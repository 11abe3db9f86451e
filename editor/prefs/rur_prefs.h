#pragma once
// Every preference value: the globals the preferences file keeps (editor/shell/rur_prefsfile.h reads
// and writes them, and gives them their defaults), the records they hold and their constants.

#include "editor/common/apm_envelope.h"
#include "platform/graphics/QuickDraw.h"
#include "editor/common/rur_types.h"

constexpr int kRecentDocuments = 12;

// The audio driver's settings (56 bytes in the file).
struct ASIOPrefs
{
    char name[32]; // zero-terminated
    int16_t inputChannel;
    int16_t outputChannel;
    int16_t bufferIndex;
    double sampleRate; // -1 when unset
    uint8_t reserved[8];
    uint8_t active;
    uint8_t spare;
};

// Envelopes.
extern Envelope pannerEnvelope, fadeInEnvelope, fadeOutEnvelope, VSTEnvelope, gMeterCalibrationEnvelope,
    blendEnvelope;
// Plain preferences (the defaults are RUR_DefaultPreferences's).
extern int16_t gSnapMode, gLAMEQuality, gVolumeUnitsPref, gShadeAmount, gAppMetersPref, gRTSRCQuality;
extern int16_t gSGRecordBits, gSGRecordChannels, mousePosMode, sampleValueMode, gSWAQuality;
extern int16_t gDrawSmoothingAmount, gToolbarLayout1, gToolbarLayout2, gTransportLength;
extern int16_t gToSamplerLSOffset, gToSamplerLEOffset, gFromSamplerLSOffset, gFromSamplerLEOffset;
extern int16_t gLastTheme; // the colour theme of new documents (20: colours chosen one by one)
extern int16_t lastWaveColor, lastPLWaveColor, lastBackColor, lastRegionColor, lastMarkerColor, lastLoopColor;
extern int16_t preferredUnits, dspQualityPref, dspWindowSizePref, ScrubbingTime, OurVolume;
extern uint8_t gHideAll, gOpenAfterSaveRec, gAsyncSCSIPref, gShowOverlay, gFloatVSTPref, gFloatTransportPref;
extern uint8_t gFloatToolbarPref, gFloatMoviePref, gFloatContentsPref, gOpenOnLaunch, gTileMode, gStackMode;
extern uint8_t gAutoLatency, gUseShadows, gOpenRippedTracks, gShowMarkerTimes, gAutoSnap, gUseCDDB;
// The delay in frames the last Bounce Plug-Ins compensated (measured or typed), for the whole run.
extern int32_t gVSTDelay;
extern uint8_t gRecordWithVST, gASIOUseSMMonitor, gShowRML, gShowMIDI, gAudioDocumentLiveResize, gShowToolbar;
extern uint8_t gToolbarHorizontal, gShowOverview, scrollWhilePlay, animateWhilePlay, showEdits;
extern uint8_t gUseNetworkDisks, gNotepadMakeRegions, autoImportDualMono, gPrimeRTRarezero;
extern uint8_t gShowTransport, gShowModePalette, gShowMovie, gKeyboardMIDI;
extern float gMasterVolume, gToolbarIconSize, gDefaultInXFadeTime, gDefaultOutXFadeTime;
extern float OpenDocumentMaxSeconds, gLastMarkerSlideTime;
extern int32_t gSGRecordRateL, gBufferSizePref, gDocBufferSizePref, lastCrossfadeLength, gPeakHoldTime;
extern int32_t gClipTime, gZoomAmount, lastGotoTime, gPlugInReserveK, prerollTime, postrollTime;
extern int32_t gMIDIInputPrefs[32], gMIDIOutputPrefs[32];
extern double gRMSNParams[2];
extern uint8_t gSSParams[546], gOurRecordState[50], gMPEGTag[128];
// The burn options: the writer and speed chosen (indexes into the burn dialog's lists) and the
// options, each 0 or 1. Saved as the 14-byte record 'cdBp' in this order, the indexes big-endian.
struct BurnPrefs
{
    int16_t deviceIndex;
    int16_t speedIndex;
    uint8_t verify;
    uint8_t dither; // dither 24-bit audio; the dialog always clears it
    uint8_t testBurn;
    uint8_t underrunProtection;
    uint8_t regionsAsTracks;
    uint8_t indexPoints;
    uint8_t cdText;
    uint8_t isrc;
    uint8_t appendable; // the dialog always clears it
    uint8_t pad;
};
static_assert(sizeof(BurnPrefs) == 14);
extern BurnPrefs gBurnPrefs;
extern ASIOPrefs gASIOPrefs;
extern Str255 gCustomSnapExpression, gSoundOutDeviceNamePref;
extern Handle gSGSettingsPrefH;
extern Point gMIDIWindowPosition, toolbarPosition, toolbarSize, gTransportPosition, modePosition,
    contentsPosition;
extern int16_t preferredDocumentSize[2]; // width, height
extern RGBColor gUserColors[6];           // waveColor entries 16 to 21 (the colour settings)
// Undo history: each document keeps at most gUndoStepLimit snapshots (rur_win_undo.h), 200 by
// default; past it the oldest step after "to Original" is released. Not stored in the file, whose
// chunks are fixed: the default applies at every start.
constexpr int32_t kDefaultUndoStepLimit = 200;
extern Handle lastDocument[kRecentDocuments];
extern CFStringRef lastDocumentName[kRecentDocuments];
extern uint8_t gNoUserPrefs, gUseRecordTime, gInterruptMeters;
// OurVolume is the playback volume, 0 to 7, that the Sound Manager output makes its channel's volume at
// each start. While gInterruptMeters is set, that output's buffer callback writes the meter history.
// gUseNetworkDisks: the scratch-disk list also takes volumes of other file systems, network ones among them.
