#pragma once
// The state of rur_burn, a part of the one Dialogs object (dialog_state.h), apart from rur_burn.h so that
// the files that hold the object need not take in the routines.

#include "editor/playlist/aps_playlist.h"
#include "platform/discrecording/DiscRecording.h"

#include <atomic>
#include <cstdint>
#include <string>

// The track table: entry k is track k + 1 of the disc.
struct BurnTrackEntry
{
    DRTrackRef track;   // the track made for this entry
    int32_t firstFrame; // document frame where production of the track begins, its pregap included
};

constexpr int16_t kMaxBurnTracks = 99;

struct BurnTrackTable
{
    int16_t count;
    BurnTrackEntry entries[kMaxBurnTracks];
};

// The folder the disc image recorder writes into, asked for after the writer is chosen: the choose
// folder dialog unless a test installs a chooser. True with the folder's path.
using RURBurnFolderChooser = Boolean (*)(std::string* folder);

// The burn's state, held by Dialogs (dialog_state.h): TheDialogs().burn.
struct BurnDialogState
{
    BurnTrackTable gAudioCD{};
    // The burn buffers (kBurnBufferBytes, kBurnBufferMBytes and the verify buffer).
    uint8_t* gBurnBuffer = nullptr;
    uint8_t* gBurnBufferM = nullptr;
    uint8_t* gVerifyBurnBuffer = nullptr;
    // The producer's state: written by the burn's thread alone while a burn runs.
    int32_t gDRPosition = 0;
    int16_t gLastTrack = -1;
    uint8_t gVerifyBurnStarted = 0;
    int32_t gVerifyOffset = 0;
    // Set by every production call, cleared by the waiting main thread.
    std::atomic<uint8_t> gStillEating{0};
    // Set by the main thread when the person pressed Command-period: the producer then stops the burn.
    std::atomic<uint8_t> gBurnCancelRequested{0};
    double gBurnSRCFactor = 1.0;
    uint8_t gBurningPlaylist = 0, gBurnAnother = 0, gDRBurnFinished = 0, gDRProgressActive = 0;
    // The image recorder's temporary image of the burn under way (main thread only), noted in the
    // journal of save temporaries until the burn has renamed or removed it.
    std::string sBurnTemporary;
    RURBurnFolderChooser sChooseFolder = nullptr;
    // The document the tracks are read from, and the playlist's gaps by track (playlist burns).
    RURWin* sBurnDoc = nullptr;
    int32_t sTrackGaps[kMaxBurnTracks]{};
    DRCDTextBlockRef sCDText = nullptr;
    // The folder the last disc image went to, where the next burn's folder dialog starts (this run).
    std::string sLastImageFolder;
};
