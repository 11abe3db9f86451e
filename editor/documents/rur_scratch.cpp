#include "editor/documents/rur_scratch.h"

#include "editor/documents/rur_leftovers.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/documents/rur_win.h"
#include "platform/files/files.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"

#include <cstdio>
#include <cstring>
#include <utility>

ScratchDisk drives[kMaxScratchDrives] = {};
int16_t numDrives = 0;
uint8_t gHasPermissionsErrs = 0;
uint8_t gMinSystemTenFour = 0, gMinSystemTenThree = 0, gMinSystemTenTwentyEight = 0;

namespace
{

constexpr OSType kTestFileCreator = 0x76655641; // 'veVA'
constexpr OSType kTestFileType = 0x53643266;    // 'Sd2f'

// Access refused, as the file layer reports it for a folder the user may not write in.
bool AccessDenied(OSErr err)
{
    return err == afpAccessDenied || err == permErr || err == wrPermErr;
}

// Orders the table by neighbouring swaps until a pass swaps nothing, at most numDrives passes.
void OrderDisks()
{
    if (numDrives < 2)
        return;
    for (int pass = 0; pass < numDrives; ++pass)
    {
        bool swapped = false;
        for (int j = 0; j + 1 < numDrives; ++j)
        {
            const ScratchDisk& a = drives[j];
            const ScratchDisk& b = drives[j + 1];
            const bool fewer = a.freeBytes < b.freeBytes;
            const bool refusedAhead = !fewer && a.noPermission && j != numDrives - 2;
            if (fewer || refusedAhead)
            {
                std::swap(drives[j], drives[j + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            return;
    }
}

} // namespace

void RUR_GetDisks()
{
    numDrives = 0;
    // This system is later than every release the editor once had to tell apart.
    gMinSystemTenFour = gMinSystemTenThree = gMinSystemTenTwentyEight = 1;
    for (int16_t index = 1; numDrives < kMaxScratchDrives; ++index)
    {
        ScratchDisk& disk = drives[numDrives];
        disk = ScratchDisk{};
        XVolumeParam pb{};
        pb.ioNamePtr = disk.name;
        pb.ioVolIndex = index;
        const OSErr err = PBXGetVolInfoSync(&pb);
        if (err == nsvErr)
            break;
        if (err != noErr)
            continue; // a volume that went away or cannot be read is left out
        const bool locked = (pb.ioVAtrb & (kVolumeHardwareLocked | kVolumeSoftwareLocked)) != 0;
        if (locked || (pb.ioVFSID != 0 && !ThePreferences().gUseNetworkDisks))
            continue;
        disk.vRefNum = pb.ioVRefNum;
        disk.dirID = fsRtDirID;
        disk.freeBytes = pb.ioVFreeBytes;
        ++numDrives;
    }
    // Temporary files go to the user's cache folder by default, never to a volume's root: the disk
    // that holds it is used there, the others are offered (at their roots) for the user to choose.
    // Without a cache folder the temporary folder stands in.
    int16_t homeVol = 0;
    int32_t homeDir = 0;
    const bool home = RUR_CacheFolder(&homeVol, &homeDir) ||
                      FindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &homeVol, &homeDir) == noErr;
    bool homeListed = false;
    for (int i = 0; i < numDrives; ++i)
    {
        drives[i].preferred = 0;
        drives[i].used = home && drives[i].vRefNum == homeVol ? 1 : 0;
        if (drives[i].used)
            drives[i].dirID = homeDir;
        homeListed = homeListed || drives[i].used;
    }
    // A cache folder on a volume the list leaves out (a network home) is still where files go.
    if (home && !homeListed && numDrives < kMaxScratchDrives)
    {
        ScratchDisk& disk = drives[numDrives];
        disk = ScratchDisk{};
        XVolumeParam pb{};
        pb.ioNamePtr = disk.name;
        pb.ioVRefNum = homeVol;
        if (PBXGetVolInfoSync(&pb) == noErr)
        {
            disk.vRefNum = homeVol;
            disk.dirID = homeDir;
            disk.freeBytes = pb.ioVFreeBytes;
            disk.used = 1;
            ++numDrives;
        }
    }
    RUR_UpdateDisks();
}

void RUR_UpdateDisks()
{
    for (int16_t i = 0; i < numDrives; ++i)
    {
        XVolumeParam pb{};
        pb.ioVRefNum = drives[i].vRefNum;
        if (PBXGetVolInfoSync(&pb) == noErr)
            drives[i].freeBytes = pb.ioVFreeBytes;
    }
    RUR_TestPermissions();
    OrderDisks();
}

void RUR_TestPermissions()
{
    gHasPermissionsErrs = 0;
    for (int i = 0; i < numDrives; ++i)
    {
        ScratchDisk& disk = drives[i];
        Str255 pname;
        PStrFromUTF8(RUR_ScratchFileName(TickCount()).c_str(), pname);
        FSSpec spec{};
        FSMakeFSSpec(disk.vRefNum, disk.dirID, pname, &spec);
        disk.noPermission = 0;
        const OSErr created = FSpCreate(&spec, kTestFileCreator, kTestFileType, smSystemScript);
        if (AccessDenied(created))
        {
            disk.noPermission = 1;
            if (disk.used)
            {
                gHasPermissionsErrs = 1;
                disk.used = 0;
            }
            continue;
        }
        int16_t ref = 0;
        const OSErr opened = FSpOpenDF(&spec, fsRdWrPerm, &ref);
        if (AccessDenied(opened))
        {
            gHasPermissionsErrs = 1; // the test file stays: it could be made but not opened
            continue;
        }
        if (opened == noErr)
            FSClose(ref);
        // Only the file made here is removed: a file of that name that was there before is not ours.
        if (created == noErr)
            FSpDelete(&spec);
    }
    if (!gHasPermissionsErrs)
        return;
    for (int i = 0; i < numDrives; ++i)
        if (drives[i].used)
        {
            gHasPermissionsErrs = 0; // a usable disk remains
            return;
        }
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (FindFolder(kUserDomain, kTemporaryFolderType, kDontCreateFolder, &vRefNum, &dirID) != noErr)
        return;
    for (int i = 0; i < numDrives; ++i)
        if (drives[i].vRefNum == vRefNum)
        {
            drives[i].dirID = dirID;
            drives[i].used = 1;
        }
    gHasPermissionsErrs = 0;
}
