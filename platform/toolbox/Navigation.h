#pragma once
// Navigation Services: the open, save and choose-folder dialogs, drawn on our screen as movable modal
// dialogs. A dialog lists one folder (its subfolders and the files the filter lets through), takes a
// name and a format in the save dialog, and shows the custom area and items the caller adds. The
// caller's event callback hears of each step (customize, start, events, selection, format pop-up,
// terminate); the answer comes back as a reply record whose selection holds file references.
// Main thread only: callbacks run inside NavDialogRun on the calling thread.

#include "platform/cf/CFArray.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"
#include "platform/files/file_urls.h"
#include "platform/files/files.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdint>

struct __NavDialog;
typedef __NavDialog* NavDialogRef;

typedef uint32_t NavDialogOptionFlags;
enum : NavDialogOptionFlags
{
    kNavNoTypePopup = 0x1,
    kNavDontAutoTranslate = 0x2,
    kNavDontAddTranslateItems = 0x4,
    kNavAllFilesInPopup = 0x10,
    kNavAllowStationery = 0x20,
    kNavAllowPreviews = 0x40,
    kNavAllowMultipleFiles = 0x80,
    kNavAllowInvisibleFiles = 0x100,
    kNavDontResolveAliases = 0x200,
    kNavSelectDefaultLocation = 0x400,
    kNavSelectAllReadableItem = 0x800,
    kNavPreserveSaveFileExtension = 0x20000,
    kNavDefaultNavDlogOptions =
        kNavDontAddTranslateItems | kNavAllowStationery | kNavAllowPreviews | kNavAllowMultipleFiles,
};

typedef uint32_t WindowModality;
enum : WindowModality
{
    kWindowModalityNone = 0,
    kWindowModalitySystemModal = 1,
    kWindowModalityAppModal = 2,
    kWindowModalityWindowModal = 3,
};

typedef uint32_t NavUserAction;
enum : NavUserAction
{
    kNavUserActionNone = 0,
    kNavUserActionCancel = 1,
    kNavUserActionOpen = 2,
    kNavUserActionSaveAs = 3,
    kNavUserActionChoose = 4,
    kNavUserActionNewFolder = 5,
};

typedef int32_t NavEventCallbackMessage;
enum : NavEventCallbackMessage
{
    kNavCBEvent = 0,
    kNavCBCustomize = 1,
    kNavCBStart = 2,
    kNavCBTerminate = 3,
    kNavCBAdjustRect = 4,
    kNavCBNewLocation = 5,
    kNavCBSelectEntry = 7,
    kNavCBPopupMenuSelect = 8,
    kNavCBAccept = 9,
    kNavCBCancel = 10,
    kNavCBUserAction = 12,
};

typedef int32_t NavCustomControlMessage;
enum : NavCustomControlMessage
{
    kNavCtlSetLocation = 8,
    kNavCtlCancel = 15,
    kNavCtlAccept = 16,
    kNavCtlAddControlList = 19,
    kNavCtlGetFirstControlID = 20,
    kNavCtlSelectCustomType = 21,
    kNavCtlGetEditFileName = 23,
    kNavCtlSetEditFileName = 24,
};

typedef int16_t NavFilterModes;
enum : NavFilterModes
{
    kNavFilteringBrowserList = 0,
};

constexpr OSType kNavGenericSignature = 0x2A2A2A2A; // '****'
constexpr OSStatus kNavMissingKindStringErr = -5699;
constexpr OSStatus kNavInvalidCustomControlMessageErr = -5698;
constexpr OSStatus kNavCustomControlMessageFailedErr = -5697;
constexpr OSStatus kNavInvalidSystemConfigErr = -5696;
constexpr OSStatus userCanceledErr = -128;

struct NavDialogCreationOptions
{
    uint16_t version;
    NavDialogOptionFlags optionFlags;
    Point location; // -1, -1 centres the dialog
    CFStringRef clientName;
    CFStringRef windowTitle;
    CFStringRef actionButtonLabel;
    CFStringRef cancelButtonLabel;
    CFStringRef saveFileName;
    CFStringRef message;
    uint32_t preferenceKey;
    CFArrayRef popupExtension; // CFStrings: the format pop-up of a save dialog
    WindowModality modality;
    WindowRef parentWindow;
};

// One entry of a pop-up: for the format pop-up of a save dialog, menuType is the entry's position
// (from 0) in popupExtension.
struct NavMenuItemSpec
{
    uint16_t version;
    OSType menuCreator;
    OSType menuType;
    Str255 menuItemName;
};

// What the filter learns of an item. A file carries its Finder information; a folder only its flag.
struct NavFileOrFolderInfo
{
    uint16_t version;
    Boolean isFolder;
    Boolean visible;
    uint32_t creationDate;
    uint32_t modificationDate;
    union
    {
        struct
        {
            Boolean locked;
            Boolean resourceOpen;
            Boolean dataOpen;
            uint64_t dataSize;
            uint64_t resourceSize;
            FInfo finderInfo;
        } fileInfo;
        struct
        {
            Boolean shareable;
            uint16_t numberOfFiles;
        } folderInfo;
    } fileAndFolder;
};

struct NavEventDataInfo
{
    EventRecord* event; // kNavCBEvent: the event, a null event when idle
    void* param;        // kNavCBSelectEntry: AEDescList*; kNavCBPopupMenuSelect: NavMenuItemSpec*
};

struct NavEventData
{
    NavEventDataInfo eventDataParms;
    int16_t itemHit; // kNavCBEvent: the dialog item under a click, 0 otherwise
};

struct NavCBRec
{
    uint16_t version;
    NavDialogRef context;
    WindowRef window;
    Rect customRect; // kNavCBCustomize: top left given, the callback sets bottom and right
    Rect previewRect;
    NavEventData eventData;
    NavUserAction userAction;
    char reserved[218];
};
typedef NavCBRec* NavCBRecPtr;

struct NavReplyRecord
{
    uint16_t version;
    Boolean validRecord;
    Boolean replacing; // the save dialog's name names a file that exists
    Boolean isStationery;
    Boolean translationNeeded;
    AEDescList selection; // typeFSRef items: the files chosen, or the save dialog's folder
    ScriptCode keyScript;
    CFStringRef saveFileName; // the reply's own; NavDisposeReply releases it
    Boolean saveFileExtensionHidden;
};

typedef void (*NavEventProcPtr)(NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms,
                                void* callBackUD);
typedef NavEventProcPtr NavEventUPP;
typedef Boolean (*NavPreviewProcPtr)(NavCBRecPtr callBackParms, void* callBackUD);
typedef NavPreviewProcPtr NavPreviewUPP;
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* theItem, void* info, void* callBackUD,
                                          NavFilterModes filterMode);
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
typedef void* NavTypeListHandle;

inline NavEventUPP NewNavEventUPP(NavEventProcPtr proc)
{
    return proc;
}
inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr proc)
{
    return proc;
}
inline void DisposeNavEventUPP(NavEventUPP) {}
inline void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);
// The open dialog. typeList is not used (the filter decides); a preview callback is not called: the
// caller's custom area shows what it wants of the selection.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
                                NavEventUPP inEventProc, NavPreviewUPP inPreviewProc,
                                NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType,
                                OSType inFileCreator, NavEventUPP inEventProc, void* inClientData,
                                NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                     NavObjectFilterUPP inFilterProc, void* inClientData,
                                     NavDialogRef* outDialog);
// Shows the dialog and returns when the user has dismissed it (or kNavCtlAccept/kNavCtlCancel ended it).
OSStatus NavDialogRun(NavDialogRef inDialog);
NavUserAction NavDialogGetUserAction(NavDialogRef inDialog);
// The answer of a dialog that ended with a confirming action; -128 after a cancel. Several files
// chosen come in the order the dialog lists them.
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply);
OSStatus NavDisposeReply(NavReplyRecord* inReply);
WindowRef NavDialogGetWindow(NavDialogRef inDialog);
Boolean NavDialogGetSaveFileExtensionHidden(NavDialogRef inDialog);
OSStatus NavDialogSetSaveFileExtensionHidden(NavDialogRef inDialog, Boolean inHidden);
void NavDialogDispose(NavDialogRef inDialog);
// The whole text of a running save dialog's name field, any characters and any length (the Str255
// of kNavCtlGetEditFileName holds Mac Roman only): the copy is the caller's to release; null when the
// dialog is not a running save dialog.
CFStringRef NavDialogCopySaveFileName(NavDialogRef inDialog);
OSStatus NavDialogSetSaveFileName(NavDialogRef inDialog, CFStringRef inName);
// kNavCtlSelectCustomType: NavMenuItemSpec*; kNavCtlGetEditFileName and kNavCtlSetEditFileName:
// a Str255 (Mac Roman); kNavCtlAddControlList: a 'DITL' handle, its items placed in the custom area;
// kNavCtlGetFirstControlID: int16_t*, the dialog's own item count (custom item k is that plus k);
// kNavCtlSetLocation: AEDesc* of a folder, or of a file for its folder (typeFSRef or typeFSS);
// kNavCtlAccept, kNavCtlCancel: none.
OSStatus NavCustomControl(NavDialogRef inDialog, NavCustomControlMessage inSelector, void* ioParms);

