// Files dragged onto a drop-target window: the Drag Manager handlers on the system window, the cursor
// feedback while a drag is over it, and opening the first dropped file (or promised file) as a
// document through the application's file document manager.

#include "platform/cf/CFURL.h"
#include "platform/files/Aliases.h"
#include "platform/files/file_urls.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Drag.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/core/ZFile.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

namespace
{

// A refused drop: the Drag Manager then treats the drop as not accepted.
constexpr OSErr kDropRefused = -128;
// Promised files of this flavour are created wherever their sender chooses.
constexpr FlavorType kSenderPlacedPromise = platform::FourCC("rWm1");

// A file object for a file reference, opened by the application's file document manager when it
// lists the file's type.
OSErr OpenDroppedFile(ZApp* app, const FSRef& ref)
{
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    if (!url)
        return fnfErr;
    boost::shared_ptr<ZFile> file;
    try
    {
        file.reset(new ZFile(url));
    }
    catch (...)
    {
        CFRelease(url);
        return ioErr;
    }
    CFRelease(url); // the file keeps its own reference
    try
    {
        auto* manager = app ? dynamic_cast<ZFileDocumentManager*>(app->DocumentManager()) : nullptr;
        if (!manager || !manager->IsFileOfAcceptableType(file))
            return kDropRefused;
        manager->LoadFile(file, nullptr);
    }
    catch (ZException&)
    {
        // Failures go back to the Drag Manager, never to the user.
        return ioErr;
    }
    return noErr;
}

} // namespace

void ZWindow::EnableAsDropTarget()
{
    if (mDragTrackingHandler || !mSysWindow)
        return;
    mDragTrackingHandler = NewDragTrackingHandlerUPP(&ZWindow::SysDragTrackingHandler);
    mDragReceiveHandler = NewDragReceiveHandlerUPP(&ZWindow::SysDragReceiveHandler);
    InstallTrackingHandler(mDragTrackingHandler, mSysWindow, this);
    InstallReceiveHandler(mDragReceiveHandler, mSysWindow, this);
}

void ZWindow::DisableAsDropTarget()
{
    if (!mDragTrackingHandler)
        return;
    if (mSysWindow)
    {
        RemoveTrackingHandler(mDragTrackingHandler, mSysWindow);
        RemoveReceiveHandler(mDragReceiveHandler, mSysWindow);
    }
    DisposeDragTrackingHandlerUPP(mDragTrackingHandler);
    DisposeDragReceiveHandlerUPP(mDragReceiveHandler);
    mDragTrackingHandler = nullptr;
    mDragReceiveHandler = nullptr;
}

int16_t ZWindow::SysDragTrackingHandler(short message, WindowRef window, void* refCon, DragRef drag)
{
    if (!refCon)
        return noErr;
    return static_cast<ZWindow*>(refCon)->DragTrackingHandler(message, window, refCon, drag);
}

int16_t ZWindow::SysDragReceiveHandler(WindowRef window, void* refCon, DragRef drag)
{
    if (!refCon)
        return noErr;
    return static_cast<ZWindow*>(refCon)->DragReceiveHandler(window, refCon, drag);
}

int16_t ZWindow::DragTrackingHandler(short message, WindowRef, void*, DragRef drag)
{
    if (message == kDragTrackingEnterWindow)
    {
        mDragAccepted = false;
        if (ApproveDragReference(drag) == noErr)
            SetThemeCursor(mDragAccepted ? kThemeCopyArrowCursor : kThemeNotAllowedCursor);
    }
    else if (message == kDragTrackingLeaveWindow)
    {
        if (mDragAccepted)
            HideDragHilite(drag);
        SetThemeCursor(kThemeArrowCursor);
        mDragAccepted = false;
    }
    return noErr;
}

int16_t ZWindow::ApproveDragReference(DragRef drag)
{
    DragAttributes attributes = 0;
    OSErr err = GetDragAttributes(drag, &attributes);
    if (err == noErr && (attributes & kDragInsideSenderWindow))
        return kDropRefused;
    uint16_t items = 0;
    if (err == noErr)
        err = CountDragItems(drag, &items);
    if (err == noErr && items == 0)
        return noErr;
    DragItemRef item = 0;
    if (err == noErr)
        err = GetDragItemReferenceNumber(drag, 1, &item);
    FlavorFlags flags = 0;
    if (err == noErr)
    {
        err = GetFlavorFlags(drag, item, kDragFlavorTypeHFS, &flags);
        if (err == noErr)
            mDragAccepted = true;
    }
    if (err == noErr || err == badDragFlavorErr)
    {
        err = GetFlavorFlags(drag, item, kDragFlavorTypePromiseHFS, &flags);
        if (err == noErr)
            mDragAccepted = true;
    }
    if (err == badDragFlavorErr)
        err = noErr;
    if (err != noErr)
        mDragAccepted = false;
    return err;
}

int16_t ZWindow::DragReceiveHandler(WindowRef, void*, DragRef drag)
{
    if (!mDragAccepted)
        return kDropRefused;
    DragItemRef item = 0;
    OSErr err = GetDragItemReferenceNumber(drag, 1, &item);
    if (err != noErr)
        return err;

    HFSFlavor hfs{};
    Size size = sizeof hfs;
    err = GetFlavorData(drag, item, kDragFlavorTypeHFS, &hfs, &size, 0);
    FSRef ref;
    if (err == noErr)
    {
        if ((err = FSpMakeFSRef(&hfs.fileSpec, &ref)) != noErr)
            return err;
    }
    else if (err == badDragFlavorErr)
    {
        PromiseHFSFlavor promise{};
        size = sizeof promise;
        if ((err = GetFlavorData(drag, item, kDragFlavorTypePromiseHFS, &promise, &size, 0)) != noErr)
            return err;
        if (promise.promisedFlavor != kSenderPlacedPromise)
        {
            int16_t vRefNum = 0;
            int32_t dirID = 0;
            if ((err = FindFolder(kOnSystemDisk, kDesktopFolderType, kCreateFolder, &vRefNum, &dirID)) !=
                noErr)
                return err;
            if ((err = SetDragAndDropDirectory(drag, vRefNum, dirID)) != noErr)
                return err;
        }
        // Asking for the promised flavour has the sender create the file.
        FSSpec spec{};
        size = sizeof spec;
        if ((err = GetFlavorData(drag, item, promise.promisedFlavor, &spec, &size, 0)) != noErr)
            return err;
        // A promised file that is not there was not delivered: the drop failed and says so.
        if ((err = FSpMakeFSRef(&spec, &ref)) != noErr)
            return err;
    }
    else
        return err;
    return OpenDroppedFile(App(), ref);
}

int16_t ZWindow::SetDragAndDropDirectory(DragRef drag, short vRefNum, long dirID)
{
    AEDesc location{typeNull, nullptr};
    AliasHandle alias = nullptr;
    auto cleanUp = [&]
    {
        AEDisposeDesc(&location);
        if (alias)
            DisposeHandle(reinterpret_cast<Handle>(alias));
    };

    Str63 name{};
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = vRefNum;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = int32_t(dirID);
    OSErr err = PBGetCatInfoSync(&pb);
    FSSpec folder{};
    if (err == noErr)
        err = FSMakeFSSpec(vRefNum, pb.dirInfo.ioDrParID, name, &folder);
    if (err == noErr)
        err = NewAlias(nullptr, &folder, &alias);
    if (err == noErr)
    {
        Handle bytes = reinterpret_cast<Handle>(alias);
        HLock(bytes);
        err = AECreateDesc(typeAlias, *bytes, GetHandleSize(bytes), &location);
        HUnlock(bytes);
    }
    if (err == noErr)
        err = SetDropLocation(drag, &location);
    cleanUp();
    return err;
}

} // namespace orvel
