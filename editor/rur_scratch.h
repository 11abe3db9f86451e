#pragma once
// The scratch disks: the folders where workspaces and other temporary audio files are made.

#include "editor/rur_types.h"

constexpr int kMaxScratchDrives = 50;

struct ScratchDrive
{
    int16_t vRefNum;
    int32_t dirID; // the folder for temporary files
    uint64_t freeBytes;
    uint8_t usable; // may hold temporary files; cleared when a reservation fails
    uint8_t primary;
};

extern ScratchDrive drives[kMaxScratchDrives];
extern int16_t numDrives;

// Refreshes the free space of every drive and sorts the table by free space, largest first.
void RUR_UpdateDisks();
