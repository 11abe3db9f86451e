// The framework's open dialog over Navigation Services: the type filter and the answer as a ZFile.

#include "tessel/app/ZNavServicesGetFileDialog.h"

#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZFile.h"
#include "tessel/app/ZNavServicesReply.h"

namespace orvel
{

namespace
{

// The name extension of the item a descriptor names (without the dot), or null: an item that is no
// file reference, names nothing, or has no extension.
CFStringRef CopyExtension(AEDesc* item)
{
    AEDesc asRef{typeNull, nullptr};
    if (!item || AECoerceDesc(item, typeFSRef, &asRef) != noErr)
        return nullptr;
    FSRef ref;
    OSErr err =
        AEGetDescDataSize(&asRef) == Size(sizeof ref) ? AEGetDescData(&asRef, &ref, sizeof ref) : paramErr;
    AEDisposeDesc(&asRef);
    if (err != noErr)
        return nullptr;
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    if (!url)
        return nullptr;
    CFStringRef ext = CFURLCopyPathExtension(url);
    CFRelease(url);
    return ext;
}

// The extension matches the type's, compared exactly; a type without one matches no extension.
bool ExtensionMatches(CFStringRef ext, const ZFiletype& type)
{
    if (!ext || !type.winext)
        return false;
    CFStringRef wanted = CFStringCreateWithCString(nullptr, type.winext, kCFStringEncodingMacRoman);
    if (!wanted)
        return false;
    bool same = CFStringCompare(ext, wanted, 0) == kCFCompareEqualTo;
    CFRelease(wanted);
    return same;
}

} // namespace

ZNavServicesGetFileDialog::ZNavServicesGetFileDialog(const ZString&,
                                                     const ZList<boost::shared_ptr<ZFiletype>>& types)
    : mFileTypes(types)
{
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.optionFlags |= kNavDontAutoTranslate;
    // A dialog that cannot be made leaves mDialog null, and Run answers as for a cancel.
    if (NavCreateGetFileDialog(&options, nullptr, NewNavEventUPP(EventHookCB), nullptr,
                               NewNavObjectFilterUPP(FileFilterCB), this, &mDialog) != noErr)
        mDialog = nullptr;
}

ZNavServicesGetFileDialog::~ZNavServicesGetFileDialog()
{
    if (mDialog)
        NavDialogDispose(mDialog);
}

bool ZNavServicesGetFileDialog::Run(boost::shared_ptr<ZFile>& file)
{
    NavReplyRecord reply;
    if (!RunNavDialogForReply(mDialog, &reply))
        return false;
    bool made = false;
    FSRef ref;
    // Only the first item counts, however many were chosen.
    if (reply.validRecord &&
        AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr)
    {
        if (CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref))
        {
            file.reset(new ZFile(url));
            CFRelease(url);
            made = true;
        }
    }
    NavDisposeReply(&reply);
    return made;
}

bool ZNavServicesGetFileDialog::FileFilter(AEDesc* item, void* info, void*, short)
{
    const auto* about = static_cast<const NavFileOrFolderInfo*>(info);
    if (!about)
        return false;
    if (about->isFolder)
        return true;
    const OSType code = about->fileAndFolder.fileInfo.finderInfo.fdType;
    CFStringRef ext = nullptr;
    bool extLooked = false;
    bool pass = false;
    for (long i = 0; i < mFileTypes.CountItems() && !pass; ++i)
    {
        boost::shared_ptr<ZFiletype> type = mFileTypes.ItemAt(i);
        if (!type)
            continue;
        // Codes decide only when both sides have one: a type without a code must not match every
        // file without one.
        if (type->mactype != 0 && code != 0)
            pass = type->mactype == code;
        else
        {
            if (!extLooked)
            {
                ext = CopyExtension(item);
                extLooked = true;
            }
            pass = ExtensionMatches(ext, *type);
        }
    }
    if (ext)
        CFRelease(ext);
    return pass;
}

void ZNavServicesGetFileDialog::EventHook(long selector, NavCBRec* params, void* clientData)
{
    if (!clientData || !params)
        return;
    switch (selector)
    {
    case kNavCBEvent:
        HandleNormalEvents(params);
        break;
    case kNavCBCustomize:
        HandleCustomize(params);
        break;
    case kNavCBStart:
        HandleStart(params);
        break;
    case kNavCBTerminate:
        HandleTerminate(params);
        break;
    case kNavCBAdjustRect:
        HandleAdjustRect(params);
        break;
    default:
        break;
    }
}

Boolean ZNavServicesGetFileDialog::FileFilterCB(AEDesc* item, void* info, void* clientData,
                                                NavFilterModes filterMode)
{
    auto* self = static_cast<ZNavServicesGetFileDialog*>(clientData);
    return self && self->FileFilter(item, info, clientData, filterMode);
}

void ZNavServicesGetFileDialog::EventHookCB(NavEventCallbackMessage selector, NavCBRec* params,
                                            void* clientData)
{
    if (auto* self = static_cast<ZNavServicesGetFileDialog*>(clientData))
        self->EventHook(selector, params, clientData);
}

} // namespace orvel
