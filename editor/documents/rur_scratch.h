#pragma once
// The scratch disks: the mounted volumes where workspaces, recordings and undo copies are written,
// each with the user's choice of whether it is used, which one is preferred and an optional folder
// on it. The Scratch Disks dialog that sets those choices is rur_scratch_dialog.h.
// Thread: main thread only.

#include "editor/common/rur_types.h"

constexpr int kMaxScratchDrives = 50;
constexpr int kScratchDisksShown = 10; // rows of the Scratch Disks dialog

struct ScratchDisk
{
    Str255 name;        // the volume's name
    int16_t vRefNum;
    int32_t dirID;      // the scratch location: 2 (fsRtDirID) the volume's root, else a chosen folder
    uint64_t freeBytes; // as last refreshed
    uint8_t used;       // temporary files may go here; also cleared when a reservation fails
    uint8_t preferred;  // the first choice for new temporary files; set on at most one disk
    uint8_t noPermission; // the last permission test could not create a file here
};

extern ScratchDisk drives[kMaxScratchDrives];
extern int16_t numDrives;
// The last permission test found a used disk that cannot be written and no used disk remains.
extern uint8_t gHasPermissionsErrs;
// The system is at least 10.4, 10.3 or 10.2.8: this system always is.
extern uint8_t gMinSystemTenFour, gMinSystemTenThree, gMinSystemTenTwentyEight;

// Rebuilds the table from the mounted volumes (local ones, and network ones when gUseNetworkDisks is
// set; never read-only ones): every listed disk becomes used and none preferred; then refreshes free
// space, permissions and order. Volumes past the 50th are not listed.
void RUR_GetDisks();
// Refreshes the free space of every disk, re-tests permissions and orders the table by free space,
// largest first (a disk without permission moves behind an equal one, except into the last place).
void RUR_UpdateDisks();
// Creates and deletes a test file in every disk's scratch location and sets the no-permission flags
// and gHasPermissionsErrs; when no used disk remains, the user's temporary folder takes over on its volume.
void RUR_TestPermissions();
