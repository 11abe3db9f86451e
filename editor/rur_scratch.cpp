/*
 * Refreshes free space in the shared drive table and re-sorts it in place, so an index held across
 * a call may name another drive.
 */
#include "editor/rur_scratch.h"

#include <algorithm>

ScratchDrive drives[kMaxScratchDrives] = {};
int16_t numDrives = 0;

void RUR_UpdateDisks()
{
    for (int16_t i = 0; i < numDrives; ++i)
    {
        XVolumeParam pb{};
        pb.ioVRefNum = drives[i].vRefNum;
        if (PBXGetVolInfoSync(&pb) == noErr)
            drives[i].freeBytes = pb.ioVFreeBytes;
    }
    std::stable_sort(drives, drives + numDrives,
                     [](const ScratchDrive& a, const ScratchDrive& b) { return a.freeBytes > b.freeBytes; });
}
