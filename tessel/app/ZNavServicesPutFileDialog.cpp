// The framework's save dialog over Navigation Services: the format pop-up, the extension exchange
// and the answer as a ZFile that the caller fills through a temporary file.

#include "tessel/app/ZNavServicesPutFileDialog.h"

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZFile.h"
#include "tessel/app/ZNavServicesReply.h"

namespace orvel
{

namespace
{

// Null text gives an empty string. The caller owns the result, which can be null, and must release
// it.
CFStringRef MacRomanText(const char* text)
{
    return CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingMacRoman);
}

} // namespace

// Builds the pop-up's descriptions and the suggested name first, because the dialog takes both
// through its creation options. The second string, the prompt, is not used.
ZNavServicesPutFileDialog::ZNavServicesPutFileDialog(const ZString& title, const ZString&,
                                                     const ZList<boost::shared_ptr<ZFiletype>>& types,
                                                     boost::shared_ptr<ZFiletype> defaultType,
                                                     WindowRef parent)
    : mDefaultType(defaultType)
{
    // The code below still tests for a null default type, which would give the bare name
    // "Untitled." and a file type of 0.
    ZASSERT(defaultType != nullptr);
    CFMutableArrayRef descriptions = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (long i = 0; i < types.CountItems(); ++i)
    {
        boost::shared_ptr<ZFiletype> type = types.ItemAt(i);
        mFileTypes.AddItem(type);
        // A missing type or description still adds an empty entry. Pop-up positions serve as
        // indexes into mFileTypes, so skipping one would shift every later choice, and the array
        // cannot hold null.
        CFStringRef description =
            type && CFStringRef(type->description) ? CFStringRef(type->description) : CFSTR("");
        CFArrayAppendValue(descriptions, description);
        // The same object, not an equal one; the last place wins.
        if (type && type == defaultType)
            mDefaultTypeIndex = mSelectedTypeIndex = int32_t(i);
    }
    // The dot is already in the base name, so an extension of "wav" gives "Untitled.wav".
    CFMutableStringRef name = CFStringCreateMutableCopy(nullptr, 0, CFSTR("Untitled."));
    if (defaultType && defaultType->winext)
    {
        CFStringRef ext = MacRomanText(defaultType->winext);
        if (ext)
        {
            CFStringAppend(name, ext);
            CFRelease(ext);
        }
    }

    NavDialogCreationOptions options;
    // Must come before the assignments below, since it fills the whole record with defaults.
    NavGetDefaultDialogCreationOptions(&options);
    options.windowTitle = title;
    options.optionFlags = (options.optionFlags & ~kNavAllowStationery) | kNavPreserveSaveFileExtension;
    options.saveFileName = name;
    options.popupExtension = descriptions;
    options.modality = kWindowModalityAppModal;
    options.parentWindow = parent;
    // `this` becomes the client data that EventHookCB receives, so the object must stay at its
    // address while the dialog exists.
    OSStatus err = NavCreatePutFileDialog(&options, defaultType ? defaultType->mactype : 0,
                                          kNavGenericSignature, NewNavEventUPP(EventHookCB), this, &mDialog);
    ZThrowIfOSErr(int(err));
    if (err != noErr)
        mDialog = nullptr;
    // `options` carries these references without owning them, so they are released only after the
    // dialog has been created.
    CFRelease(name);
    CFRelease(descriptions);
}

ZNavServicesPutFileDialog::~ZNavServicesPutFileDialog()
{
    if (mDialog)
        NavDialogDispose(mDialog);
}

// Joins the chosen folder and the typed name into one URL. `file` is assigned only at the end, so
// a false return or an exception leaves the caller's pointer as it was.
bool ZNavServicesPutFileDialog::Run(boost::shared_ptr<ZFile>& file)
{
    NavReplyRecord reply;
    if (!RunNavDialogForReply(mDialog, &reply))
        return false;
    FSRef folder;
    CFURLRef folderUrl = nullptr;
    // For a save, the selection names the folder and the file name comes separately. The URL is
    // made last in this chain, so on any failure only the reply needs disposing.
    if (!reply.validRecord || !reply.saveFileName ||
        AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &folder, sizeof folder, nullptr) !=
            noErr ||
        !(folderUrl = CFURLCreateFromFSRef(nullptr, &folder)))
    {
        NavDisposeReply(&reply);
        return false;
    }
    // Done before NavDisposeReply, because the name belongs to the reply. Folder "Mixes" and name
    // "Take.wav" give "Mixes/Take.wav"; `false` marks the result as a file, not a folder.
    CFURLRef url = CFURLCreateCopyAppendingPathComponent(nullptr, folderUrl, reply.saveFileName, false);
    CFRelease(folderUrl);
    NavDisposeReply(&reply);
    if (!url)
        return false;
    boost::shared_ptr<ZFile> chosen(new ZFile(url));
    CFRelease(url);

    // Nothing is deleted, emptied or opened here: an existing file keeps its contents until the
    // caller's complete temporary file takes its place. Only the chosen type goes with the file.
    boost::shared_ptr<ZFiletype> type = SelectedType();
    chosen->SetFileType(type);
    // For a file that already exists, the type code is read back after SetFileType and must equal
    // the chosen type's code. A new file, or a type whose code is 0, skips the check.
    if (type && type->mactype != 0 && chosen->Exists())
    {
        FSSpec spec;
        FInfo info;
        if (!chosen->GetFSSpec(&spec) || FSpGetFInfo(&spec, &info) != noErr || info.fdType != type->mactype)
            ZTHROW(-1, "The file type of the chosen file could not be set");
    }
    file = chosen;
    return true;
}

void ZNavServicesPutFileDialog::EventHook(long selector, NavCBRec* params, void* clientData)
{
    // `clientData` is only tested for null here; the work below uses `this`.
    if (!clientData || !params)
        return;
    switch (selector)
    {
    case kNavCBStart:
    {
        NavMenuItemSpec spec{};
        // menuType carries a list position here, not a type code: if the default is the third
        // type, it is 2. This waits for the start notification because the control call needs a
        // running dialog.
        spec.menuType = OSType(mDefaultTypeIndex);
        NavCustomControl(mDialog, kNavCtlSelectCustomType, &spec);
        break;
    }
    case kNavCBPopupMenuSelect:
    {
        const auto* spec = static_cast<const NavMenuItemSpec*>(params->eventData.eventDataParms.param);
        if (!spec)
            return;
        // Stored before ExchangeExtension runs, which reads the new type through SelectedType.
        mSelectedTypeIndex = int32_t(spec->menuType);
        ExchangeExtension();
        break;
    }
    default:
        break;
    }
}

// Replaces what follows the last dot with the selected type's extension. With "aif" selected,
// "Take.1.wav" has its last dot at 6, loses the 3 characters from 7 on and becomes "Take.1.aif";
// "Take" becomes "Take.aif".
void ZNavServicesPutFileDialog::ExchangeExtension()
{
    // The name field's whole text: every character of the name but its extension is kept.
    CFStringRef read = NavDialogCopySaveFileName(mDialog);
    if (!read)
        return;
    CFMutableStringRef name = CFStringCreateMutableCopy(nullptr, 0, read);
    CFRelease(read);
    CFRange dot;
    CFIndex length = CFStringGetLength(name);
    if (CFStringFindWithOptions(name, CFSTR("."), CFRange{0, length}, kCFCompareBackwards, &dot))
        CFStringDelete(name, CFRange{dot.location + 1, length - dot.location - 1});
    else
        CFStringAppend(name, CFSTR("."));
    // With no type, or a type without an extension, the name keeps its trailing dot, as in
    // "Take.".
    boost::shared_ptr<ZFiletype> type = SelectedType();
    if (type && type->winext)
        if (CFStringRef ext = MacRomanText(type->winext))
        {
            CFStringAppend(name, ext);
            CFRelease(ext);
        }
    NavDialogSetSaveFileName(mDialog, name);
    CFRelease(name);
}

// The index can come straight from the pop-up's menuType, so both ends are checked: with three
// types, 0 to 2 are valid and 3 gives null. A list entry may itself be null, so callers test the
// result.
boost::shared_ptr<ZFiletype> ZNavServicesPutFileDialog::SelectedType() const
{
    // A position outside the list gives no type, and so no extension.
    if (mSelectedTypeIndex < 0 || mSelectedTypeIndex >= mFileTypes.CountItems())
        return nullptr;
    return mFileTypes.ItemAt(mSelectedTypeIndex);
}

void ZNavServicesPutFileDialog::EventHookCB(NavEventCallbackMessage selector, NavCBRec* params,
                                            void* clientData)
{
    // The cast is valid because the constructor passed a pointer of exactly this class as client
    // data.
    if (auto* self = static_cast<ZNavServicesPutFileDialog*>(clientData))
        self->EventHook(selector, params, clientData);
}

} // namespace orvel
