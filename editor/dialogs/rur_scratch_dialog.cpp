#include "editor/dialogs/rur_scratch_dialog.h"

#include "editor/common/common_upcalls.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_upcalls.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_win.h"
#include "editor/navigation/rur_nav.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace
{

constexpr int16_t kScratchDialogID = 532;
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

// The path of a disk's scratch folder; empty at the volume's root or when it cannot be read.
std::string FolderPath(const ScratchDisk& disk)
{
    if (disk.dirID == fsRtDirID)
        return {};
    FSSpec spec{};
    FSRef ref{};
    uint8_t path[1024] = {};
    if (FSMakeFSSpec(disk.vRefNum, disk.dirID, nullptr, &spec) != noErr ||
        FSpMakeFSRef(&spec, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return reinterpret_cast<const char*>(path);
}

// The folder check box shows where the disk's scratch files go: the chosen folder's path as its title
// (shortened in the middle to the room beside the box), or the item list's "Folder" at the root.
void ShowScratchFolder(DialogRef dialog, DialogItemIndex item, const ScratchDisk& disk)
{
    ControlRef control = ItemControl(dialog, item);
    if (!control)
        return;
    std::string text = FolderPath(disk);
    if (text.empty())
        text = "Folder";
    CFStringRef whole = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    CFMutableStringRef title = whole ? CFStringCreateMutableCopy(nullptr, 0, whole) : nullptr;
    if (whole)
        CFRelease(whole);
    if (!title)
        return;
    Rect box{};
    GetControlBounds(control, &box);
    // A check box draws its 12-pixel box and a 5-pixel gap before its title.
    TruncateThemeText(title, kThemeSystemFont, kThemeStateActive, int16_t(box.right - box.left - 17),
                      truncMiddle, nullptr);
    SetControlTitleWithCFString(control, title);
    CFRelease(title);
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
        ShowScratchFolder(dialog, folderItem, disk);
        for (DialogItemIndex item : {usedItem, preferredItem, folderItem})
            HiliteDialogItemControl(dialog, item, disk.noPermission != 0);
    }
    SetBooleanControl(dialog, kNetworkItem, ThePreferences().gUseNetworkDisks);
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

// Where the folder dialog of a disk starts: the disk's scratch location itself, or the home folder when
// that location has gone (its volume unmounted).
FSSpec ChooserStart(const ScratchDisk& disk)
{
    const unsigned char noName[] = {0};
    FSSpec start{};
    if (FSMakeFSSpec(disk.vRefNum, disk.dirID, noName, &start) == noErr)
        return start;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (FindFolder(kUserDomain, kCurrentUserFolderType, kDontCreateFolder, &vRefNum, &dirID) == noErr &&
        FSMakeFSSpec(vRefNum, dirID, noName, &start) == noErr)
        return start;
    return FSSpec{};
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
        reply.sfFile = ChooserStart(disk);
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
            ThePreferences().gUseNetworkDisks = uint8_t(ToggleControl(dialog, item) != 0);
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

void RUR_InstallScratchDialogHooks()
{
    // An error that refuses access to the scratch location lets the person pick another at once.
    if (!InstallCommonUpcalls(CommonUpcalls::Dialogs{&SetScratchDisks}))
        RUR_RefuseToStart("dialogs");
}
