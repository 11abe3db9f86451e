#pragma once
// Every preference value: the members of Preferences, which the preferences file keeps
// (editor/shell/rur_prefsfile.h reads and writes them, and gives them their defaults), the records
// they hold and their constants.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "platform/graphics/QuickDraw.h"

#include <optional>
#include <string>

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

// Undo history: each document keeps at most gUndoStepLimit snapshots (rur_win_undo.h), 200 by
// default; past it the oldest step after "to Original" is released. Not stored in the file, whose
// chunks are fixed: the default applies at every start.
constexpr int32_t kDefaultUndoStepLimit = 200;

// The preferences as one object: each value keeps its name as a member (ThePreferences().gSnapMode).
// Until the file is read every member holds the value given here (zero unless written otherwise);
// RUR_DefaultPreferences gives the defaults of a start without a preferences file.
// Thread: the main thread writes them. The sound output's callback and the driver's threads read a
// few (OurVolume, gInterruptMeters, gMasterVolume, gRTSRCQuality, the meter settings) in place, as
// before: gInterruptMeters through an atomic_ref, the others as plain loads; nothing is copied.
struct Preferences
{
    // Envelopes.
    Envelope pannerEnvelope, fadeInEnvelope, fadeOutEnvelope, VSTEnvelope, blendEnvelope;
    Envelope gMeterCalibrationEnvelope;
    // Plain values.
    int16_t gSnapMode{}, gLAMEQuality{}, gVolumeUnitsPref{}, gShadeAmount{}, gAppMetersPref{},
        gRTSRCQuality{};
    int16_t gSGRecordBits{}, gSGRecordChannels{}, mousePosMode{}, sampleValueMode{}, gSWAQuality{};
    int16_t gDrawSmoothingAmount{}, gToolbarLayout1{}, gToolbarLayout2{}, gTransportLength{};
    int16_t gToSamplerLSOffset{}, gToSamplerLEOffset{}, gFromSamplerLSOffset{}, gFromSamplerLEOffset{};
    int16_t gLastTheme = 20; // the colour theme of new documents (20: colours chosen one by one)
    int16_t lastWaveColor{}, lastPLWaveColor{}, lastBackColor{}, lastRegionColor{}, lastMarkerColor{},
        lastLoopColor{};
    // OurVolume is the playback volume, 0 to 7, that the Sound Manager output makes its channel's volume
    // at each start.
    int16_t preferredUnits{}, dspQualityPref{}, dspWindowSizePref{}, ScrubbingTime{}, OurVolume = 7;
    uint8_t gHideAll{}, gOpenAfterSaveRec{}, gAsyncSCSIPref{}, gShowOverlay{};
    uint8_t gFloatVSTPref{}, gFloatTransportPref{}, gFloatToolbarPref{}, gFloatMoviePref{};
    uint8_t gFloatContentsPref{};
    uint8_t gOpenOnLaunch{}, gTileMode{}, gStackMode{};
    uint8_t gAutoLatency{}, gUseShadows{}, gOpenRippedTracks{}, gShowMarkerTimes{}, gAutoSnap{}, gUseCDDB{};
    // The delay in frames the last Bounce Plug-Ins compensated (measured or typed), for the whole run.
    int32_t gVSTDelay{};
    uint8_t gRecordWithVST{}, gASIOUseSMMonitor{}, gShowRML{}, gShowMIDI{}, gAudioDocumentLiveResize{};
    uint8_t gShowToolbar{};
    uint8_t gToolbarHorizontal{}, gShowOverview{}, scrollWhilePlay{}, animateWhilePlay{}, showEdits{};
    // gUseNetworkDisks: the scratch-disk list also takes volumes of other file systems, network ones
    // among them.
    uint8_t gUseNetworkDisks{}, gNotepadMakeRegions{}, autoImportDualMono{}, gPrimeRTRarezero{};
    uint8_t gShowTransport{}, gShowModePalette{}, gShowMovie{}, gKeyboardMIDI{};
    float gMasterVolume = 1.0f, gToolbarIconSize{}, gDefaultInXFadeTime{}, gDefaultOutXFadeTime{};
    float OpenDocumentMaxSeconds{}, gLastMarkerSlideTime{};
    int32_t gSGRecordRateL{}, gBufferSizePref{}, gDocBufferSizePref{}, lastCrossfadeLength{}, gPeakHoldTime{};
    int32_t gClipTime{}, gZoomAmount{}, lastGotoTime{}, gPlugInReserveK{}, prerollTime{}, postrollTime{};
    int32_t gMIDIInputPrefs[32]{}, gMIDIOutputPrefs[32]{};
    double gRMSNParams[2]{};
    uint8_t gSSParams[546]{}, gOurRecordState[50]{}, gMPEGTag[128]{};
    // Every option off but regions as tracks until the preferences are read.
    BurnPrefs gBurnPrefs{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    ASIOPrefs gASIOPrefs{};
    Str255 gCustomSnapExpression{}, gSoundOutDeviceNamePref{};
    Handle gSGSettingsPrefH = nullptr;
    Point gMIDIWindowPosition{}, toolbarPosition{}, toolbarSize{}, gTransportPosition{}, modePosition{},
        contentsPosition{};
    int16_t preferredDocumentSize[2]{}; // width, height
    RGBColor gUserColors[6]{};          // waveColor entries 16 to 21 (the colour settings)
    Handle lastDocument[kRecentDocuments]{};
    // The whole name (UTF-8) each recent document was listed under, when one was recorded.
    std::optional<std::string> lastDocumentName[kRecentDocuments]{};
    // While gInterruptMeters is set, the Sound Manager output's buffer callback writes the meter history.
    uint8_t gNoUserPrefs = 1, gUseRecordTime{}, gInterruptMeters{};
};

// The one Preferences, made before main and living until the program ends: the sound output's
// callback reads it without a lock, so it never moves or goes away while a callback may run.
Preferences& ThePreferences();
