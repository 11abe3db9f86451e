#pragma once
// The preferences file "Zeph 5.0 Preferences" in the user's Preferences folder: a 16-bit format
// version (592) and then tagged chunks {tag, length, data}, all big-endian, one chunk per preference
// global. ReadPreferences gives every preference its default and then applies the file; SavePreferences
// writes the whole set. Main thread only, while no audio plays.

#include "editor/common/apm_envelope.h"
#include "platform/graphics/QuickDraw.h"
#include "editor/common/rur_types.h"

#include <string>
#include <vector>

constexpr int16_t kPrefsVersion = 592;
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
// Plain preferences (the defaults are ReadPreferences's).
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
extern uint8_t gSSParams[546], gBurnPrefs[14], gOurRecordState[50], gMPEGTag[128];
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

// What went wrong while reading, for start-up to tell the user once the splash is gone; empty when
// the file was read, absent or of an old version.
extern std::string gPrefsReadProblem;

// Sets every preference to its default, then applies the file; returns 1. A damaged file (cut short,
// or with a chunk that runs past its end) leaves every preference at its default and sets
// gPrefsReadProblem; a chunk of a known tag whose length does not fit its preference is skipped.
int16_t ReadPreferences();
// Writes the whole set through a temporary file in the same folder that replaces the old file only
// once every byte is written and synced; noErr, or the error, which is reported (the old file stays).
OSErr SavePreferences();

// The file image SavePreferences writes, and the reading of one (for tests and the benchmark).
std::vector<uint8_t> RUR_PreferencesImage();
void RUR_DefaultPreferences();
// Applies a file image over the current values; false (with the reason) when the image is damaged.
bool RUR_ApplyPreferencesImage(const std::vector<uint8_t>& image, std::string* problem);
// The preferences file's path; empty when the Preferences folder cannot be found (or made, with create).
std::string RUR_PreferencesPath(bool create);
