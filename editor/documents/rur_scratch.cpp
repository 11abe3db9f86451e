#include "editor/documents/rur_scratch.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/dialogs/rur_nav.h"
#include "editor/common/rur_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/documents/rur_win.h"
#include "platform/files/files.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/Quartz.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdio>
#include <cstring>
#include <utility>

ScratchDisk drives[kMaxScratchDrives] = {};
int16_t numDrives = 0;
uint8_t gHasPermissionsErrs = 0;
uint8_t gMinSystemTenFour = 0, gMinSystemTenThree = 0, gMinSystemTenTwentyEight = 0;

namespace
{

constexpr int16_t kScratchDialogID = 532;
constexpr OSType kTestFileCreator = 0x76655641; // 'veVA'
constexpr OSType kTestFileType = 0x53643266;    // 'Sd2f'

// Dialog items: the network check box, Use All, and the three controls of each row.
constexpr DialogItemIndex kNetworkItem = 3;
constexpr DialogItemIndex kUseAllItem = 4;
constexpr DialogItemIndex kFirstUsedItem = 5;
constexpr DialogItemIndex kFirstPreferredItem = 15;
constexpr DialogItemIndex kFirstFolderItem = 27;

const char kNoPermissionForFolder[] =
    "There are inadequate read/write permissions to use this location for temporary files.  Please "
    "choose another location.";
const char kNoPermissionAfterOK[] =
    "One or more of the currently selected Scratch Disks do not have permissions for this User Login. "
    "Change the login, adjust permissions, or pick a Scratch Folder with write permission for this Login.";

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

// The folder a folder dialog chose, as its own directory ID; false when it cannot be read.
bool FolderID(const FSSpec& folder, int32_t* dirID)
{
    Str255 name;
    std::memcpy(name, folder.name, size_t(folder.name[0]) + 1);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = folder.vRefNum;
    pb.dirInfo.ioDrDirID = folder.parID;
    if (PBGetCatInfoSync(&pb) != noErr)
        return false;
    *dirID = pb.dirInfo.ioDrDirID;
    return true;
}

ControlRef ItemControl(DialogRef dialog, DialogItemIndex item)
{
    ControlRef control = nullptr;
    GetDialogItemAsControl(dialog, item, &control);
    return control;
}

void ShowItem(DialogRef dialog, DialogItemIndex item, bool show)
{
    if (ControlRef control = ItemControl(dialog, item))
    {
        if (show)
            ShowControl(control);
        else
            HideControl(control);
    }
}

// Draws the rows of the first ten disks: the dialog's controls set from the table, then each disk's
// name and free space beside its use box (after the dialog's own update, which paints the controls).
void DrawScratchDisks(DialogRef dialog)
{
    RUR_TestPermissions();
    SetPortDialogPort(dialog);
    Rect area{0, 120, 200, 400};
    EraseRect(&area);
    for (int i = 0; i < kScratchDisksShown; ++i)
    {
        const DialogItemIndex usedItem = DialogItemIndex(kFirstUsedItem + i);
        const DialogItemIndex preferredItem = DialogItemIndex(kFirstPreferredItem + i);
        const DialogItemIndex folderItem = DialogItemIndex(kFirstFolderItem + i);
        const bool listed = i < numDrives;
        ShowItem(dialog, usedItem, listed);
        ShowItem(dialog, preferredItem, listed);
        ShowItem(dialog, folderItem, listed);
        if (!listed)
            continue;
        const ScratchDisk& disk = drives[i];
        SetBooleanControl(dialog, usedItem, disk.used);
        SetBooleanControl(dialog, preferredItem, disk.preferred);
        SetBooleanControl(dialog, folderItem, disk.dirID != fsRtDirID);
        for (DialogItemIndex item : {usedItem, preferredItem, folderItem})
            HiliteDialogItemControl(dialog, item, disk.noPermission != 0);
    }
    SetBooleanControl(dialog, kNetworkItem, gUseNetworkDisks);
    WindowRef window = GetDialogWindow(dialog);
    BeginUpdate(window);
    UpdateDialog(dialog, nullptr);
    EndUpdate(window);
    SetPortDialogPort(dialog);
    for (int i = 0; i < kScratchDisksShown && i < numDrives; ++i)
    {
        const ScratchDisk& disk = drives[i];
        Rect box;
        GetDialogItem(dialog, DialogItemIndex(kFirstUsedItem + i), nullptr, nullptr, &box);
        Rect nameBox{int16_t(box.top + 2), int16_t(box.left + 30), int16_t(box.bottom + 2),
                     int16_t(box.left + 128)};
        if (disk.noPermission)
            RGBForeColor(&waveColor[6]);
        else
            ForeColor(blackColor);
        CA_DrawSmallAppTextRect(disk.name, nameBox);
        ForeColor(blackColor);
        char text[64];
        std::snprintf(text, sizeof text, "%4.1f MB free", double(disk.freeBytes) / 1048576.0);
        Str255 free;
        PStrFromUTF8(text, free);
        CA_DrawSmallAppTextL(free, int16_t(box.left + 130), int16_t(box.bottom - 6), false);
    }
    QDFlushPortBuffer(GetDialogPort(dialog), nullptr);
}

// The folder check box of row i: back to the root when a folder is set, else asks for a folder on the
// same volume until one can be written or the person cancels.
void ChooseScratchFolder(int i)
{
    ScratchDisk& disk = drives[i];
    if (disk.dirID != fsRtDirID)
    {
        disk.dirID = fsRtDirID;
        return;
    }
    Str255 prompt;
    PStrFromUTF8("Choose a folder for scratch files:", prompt);
    for (;;)
    {
        StandardFileReply reply{};
        FSMakeFSSpec(disk.vRefNum, disk.dirID, reinterpret_cast<const unsigned char*>("\x08RUR.temp"),
                     &reply.sfFile);
        RUR_GetNavFolder(&reply, false, nullptr, prompt, nullptr);
        int32_t folder = 0;
        if (!reply.sfGood || reply.sfFile.vRefNum != disk.vRefNum || !FolderID(reply.sfFile, &folder))
            return;
        disk.dirID = folder;
        RUR_TestPermissions();
        if (!disk.noPermission)
            return;
        ErrMessText(kNoPermissionForFolder, 0);
        disk.dirID = fsRtDirID;
        RUR_TestPermissions();
    }
}

// One run of the dialog; the item that closed it (1 or 2), or 0 when it could not be made.
DialogItemIndex RunScratchDialog()
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (kbdOPT)
        RUR_GetDisks();
    else
        RUR_UpdateDisks();
    DialogRef dialog = GetNewDialog(kScratchDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
    {
        SetPort(saved);
        return 0;
    }
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    ShowWindow(window);
    SetThemeCursor(kThemeArrowCursor);
    FixEditTextControls(dialog);
    Str255 title;
    PStrFromUTF8("Scratch Disks:", title);
    SetWTitle(window, title);
    DrawScratchDisks(dialog);

    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(myAboutFilterUPP, &item);
        if (item >= kFirstUsedItem && item < kFirstUsedItem + kScratchDisksShown)
        {
            const int i = item - kFirstUsedItem;
            if (i < numDrives)
                drives[i].used = uint8_t(ToggleControl(dialog, item) != 0);
        }
        else if (item >= kFirstFolderItem && item < kFirstFolderItem + kScratchDisksShown)
        {
            const int i = item - kFirstFolderItem;
            if (i < numDrives)
                ChooseScratchFolder(i);
        }
        else if (item >= kFirstPreferredItem && item < kFirstPreferredItem + kScratchDisksShown)
        {
            const int i = item - kFirstPreferredItem;
            if (i < numDrives)
            {
                for (int k = 0; k < numDrives; ++k)
                    drives[k].preferred = 0;
                drives[i].preferred = 1;
            }
        }
        else if (item == kNetworkItem)
        {
            gUseNetworkDisks = uint8_t(ToggleControl(dialog, item) != 0);
            RUR_GetDisks();
            SetPortDialogPort(dialog);
            Rect all = *CA_GetPortRect(window);
            EraseRect(&all);
            InvalWindowRect(window, &all);
        }
        else if (item == kUseAllItem)
        {
            for (int k = 0; k < numDrives; ++k)
            {
                drives[k].used = 1;
                drives[k].dirID = fsRtDirID;
            }
        }
        else if (item != kFilterRedrawItem)
            continue;
        if (item != 1 && item != 2)
            DrawScratchDisks(dialog);
    }
    DisposeDialog(dialog);
    SetPort(saved);
    return item;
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
        if (locked || (pb.ioVFSID != 0 && !gUseNetworkDisks))
            continue;
        disk.vRefNum = pb.ioVRefNum;
        disk.dirID = fsRtDirID;
        disk.freeBytes = pb.ioVFreeBytes;
        ++numDrives;
    }
    RUR_UpdateDisks();
    for (int i = 0; i < numDrives; ++i)
    {
        drives[i].used = 1;
        drives[i].preferred = 0;
    }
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
        char name[32];
        std::snprintf(name, sizeof name, "RUR.temp%ld", long(TickCount()));
        Str255 pname;
        PStrFromUTF8(name, pname);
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

void SetScratchDisks()
{
    for (;;)
    {
        const DialogItemIndex closed = RunScratchDialog();
        if (closed != 1)
            break;
        gHasPermissionsErrs = 0;
        RUR_TestPermissions();
        if (!gHasPermissionsErrs)
            break;
        ErrMessText(kNoPermissionAfterOK, 0);
    }
    SetThemeCursor(kThemeArrowCursor);
}
