// The platform half of ZApp: the run loop of an application build, bundle resources, preferences,
// fonts, localized strings, opening URLs and the required Apple events. Everything here runs on the thread
// that runs the application's loop (the host's thread that created a plug-in).

#include "tessel/app/ZApp.h"

#include "platform/ats/ats_fonts.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPreferences.h"
#include "platform/cf/CFURL.h"
#include "platform/launch/launch_services.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Navigation.h"
#include "tessel/app/ZDocumentServices.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int tesselFrameworkInited = 0;

void InitTesselFramework()
{
    tesselFrameworkInited = 1;
}

namespace orvel
{

namespace
{

// The URL of a resource file of the identified bundle, else of the main bundle; null when neither
// has it. The caller releases it.
CFURLRef CopyBundleResourceURL(const ZString& name, bool mainBundleToo)
{
    CFStringRef resourceName = name;
    if (!resourceName)
        return nullptr;
    CFURLRef url = nullptr;
    ZString identifier = ZApp::Identifier();
    CFStringRef identifierText = identifier;
    if (identifierText)
        if (CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifierText))
            url = CFBundleCopyResourceURL(bundle, resourceName, nullptr, nullptr);
    if (!url && mainBundleToo)
        if (CFBundleRef main = CFBundleGetMainBundle())
            url = CFBundleCopyResourceURL(main, resourceName, nullptr, nullptr);
    return url;
}

std::string PathOf(CFURLRef url)
{
    char path[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        return {};
    return path;
}

// The whole file in a malloc block; false when it cannot be read.
bool ReadWholeFile(const std::string& path, void*& data, unsigned long& size)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    void* buffer = ok ? std::malloc(size_t(length) + 1) : nullptr;
    const size_t got = buffer ? std::fread(buffer, 1, size_t(length), file) : 0;
    std::fclose(file);
    if (!buffer || got != size_t(length))
    {
        std::free(buffer);
        return false;
    }
    data = buffer;
    size = got;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Running an application build

long ZApp::Run()
{
    ReadyToRun();
    CFRunLoopRun();
    return 0;
}

void ZApp::MessageLoop()
{
    PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)), this);
    ProcessAllMessages();
    CFRunLoopRun();
}

long ZApp::Loop()
{
    MessageLoopStarted();
    Initialize();
    MessageLoop();
    ReleaseLooperAlive();
    AcquireLooperActive();
    return 0;
}

void ZApp::MainWindow()
{
    ZTHROW(-2, "Implement ZApp::MainWindow");
}

// ---------------------------------------------------------------------------------------------------
// Bundle resources

ZResource* ZApp::GetAppResource(ZString name) const
{
    CFURLRef url = CopyBundleResourceURL(name, true);
    if (!url)
        return nullptr;
    const std::string path = PathOf(url);
    CFRelease(url);
    void* data = nullptr;
    unsigned long size = 0;
    if (path.empty() || !ReadWholeFile(path, data, size))
        return nullptr;
    return new ZResource(name, "", data, size);
}

// ---------------------------------------------------------------------------------------------------
// Preferences: 32-bit numbers and string dictionaries under the application identifier

void ZApp::WritePreference(const ZString& key, long value)
{
    const int32_t number = int32_t(value);
    CFNumberRef stored = CFNumberCreate(nullptr, kCFNumberSInt32Type, &number);
    CFPreferencesSetValue(key, stored, sIdentifier, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesAppSynchronize(sIdentifier);
    CFRelease(stored);
}

bool ZApp::ReadPreference(const ZString& key, long* value)
{
    CFPropertyListRef stored =
        CFPreferencesCopyValue(key, sIdentifier, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (!stored)
        return false;
    bool ok = false;
    if (CFGetTypeID(stored) == CFNumberGetTypeID())
    {
        int32_t number = 0;
        ok = CFNumberGetValue(static_cast<CFNumberRef>(stored), kCFNumberSInt32Type, &number);
        if (ok)
            *value = number;
    }
    CFRelease(stored);
    return ok;
}

void ZApp::ReadPreference(boost::shared_ptr<ZMessage>) {}

void ZApp::WritePreference(boost::shared_ptr<ZMessage> message)
{
    boost::shared_ptr<ZString> prefName;
    if (!message->FindObject("PrefName", prefName) || !prefName)
        ZTHROW(-1, "No PrefName to WritePrefence");
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(
        nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    ZString name;
    for (int position = 0; position < int(message->CountItems()); position++)
    {
        // Only string items are preference text; an item of another kind is skipped.
        boost::shared_ptr<ZString> shared;
        ZString plain;
        CFStringRef text = nullptr;
        if (message->GetObject(position, shared, name))
            text = shared ? static_cast<CFStringRef>(*shared) : nullptr;
        else if (message->GetObject(position, plain, name))
            text = plain;
        if (!text || name.IsEqual("PrefName"))
            continue;
        CFDictionarySetValue(record, static_cast<CFStringRef>(name), text);
    }
    CFPreferencesSetValue(*prefName, record, sIdentifier, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesAppSynchronize(sIdentifier);
    CFRelease(record);
}

// ---------------------------------------------------------------------------------------------------
// Fonts and localized strings

unsigned long ZApp::LoadFont(const ZString& fileName)
{
    CFURLRef url = CopyBundleResourceURL(fileName, true);
    if (!url)
        return 0;
    ATSFontContainerRef container = 0;
    if (ATSFontActivateFromFileURL(url, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                   kATSOptionFlagsDefault, &container) != 0)
        container = 0;
    CFRelease(url);
    return container;
}

void ZApp::UnloadFont(unsigned long container)
{
    ATSFontDeactivate(container, nullptr, kATSOptionFlagsDefault);
}

bool ZApp::GetLocalizedString(long key, ZString& text) const
{
    CFStringRef identifier = sIdentifier;
    CFBundleRef bundle = identifier ? CFBundleGetBundleWithIdentifier(identifier) : nullptr;
    if (!bundle)
        return false;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%ld", key);
    ZString keyText(digits);
    CFStringRef answer = CFBundleCopyLocalizedString(bundle, keyText, ZString(""), ZString("Localizable"));
    bool found = false;
    if (answer)
    {
        // The table's answer for a missing entry is the key itself.
        found = !ZString(answer, -1).IsEqual(keyText);
        if (found)
            text.AssignFrom(answer, -1);
        CFRelease(answer);
    }
    return found;
}

// ---------------------------------------------------------------------------------------------------
// URLs

void ZApp::LaunchBrowserWithURL(const ZString& url)
{
    Zboost_char_array text(url);
    if (text.get())
        platform::launch::OpenURL(text.get());
}

// ---------------------------------------------------------------------------------------------------
// Apple events: open application, open documents and quit

long ZApp::InstallAEHandler()
{
    const AEEventID events[] = {kAEOpenApplication, kAEOpenDocuments, kAEQuitApplication};
    const long refcon = long(reinterpret_cast<intptr_t>(this));
    for (AEEventID event : events)
        if (OSErr err = AEInstallEventHandler(kCoreEventClass, event, NewAEEventHandlerUPP(HandleAppleEvents),
                                              refcon, false))
            return err;
    return noErr;
}

namespace
{

// Posts one ZFILEOPEN for each item of the event's direct object that reads as a file reference, in
// list order, to the application's document manager. Answers the status of the last item read; the
// document manager's accessor throws when there is none.
OSErr PostOpenDocuments(ZApp* app, const AppleEvent* event)
{
    AEDescList documents;
    OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, &documents);
    if (err != noErr)
        return err;
    long count = 0;
    err = AECountItems(&documents, &count);
    // The list is disposed of on every way out, an exception's too.
    struct DisposeList
    {
        AEDescList* list;
        ~DisposeList() { AEDisposeDesc(list); }
    } disposeList{&documents};
    if (err != noErr)
        return err;
    for (long index = 1; index <= count; index++)
    {
        FSRef ref;
        AEKeyword keyword;
        DescType type;
        Size size;
        err = AEGetNthPtr(&documents, index, typeFSRef, &keyword, &type, &ref, sizeof ref, &size);
        if (err != noErr)
            continue; // an item that names no file opens nothing
        CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
        if (!url)
            continue;
        boost::shared_ptr<ZFile> file;
        try
        {
            file.reset(new ZFile(url));
        }
        catch (...)
        {
            CFRelease(url);
            throw;
        }
        CFRelease(url); // the file keeps its own reference
        boost::shared_ptr<ZMessage> message(new ZMessage(ZFILEOPEN));
        message->AddObject("doctype", boost::shared_ptr<ZString>(new ZString("Media File")));
        message->AddObject("file", file);
        // The manager is made by the document layer's services, so they are installed when it exists.
        ZDocumentManager* manager = app->DocumentManager();
        ZDocumentServices::Installed()->PostZMessage(manager, message);
    }
    return err;
}

} // namespace

OSErr ZApp::HandleAppleEvents(const AppleEvent* event, AppleEvent*, long refcon)
{
    // Only the three events InstallAEHandler names come here, so the class is not looked at.
    AEEventID eventID = 0;
    DescType type;
    Size size;
    OSErr err = AEGetAttributePtr(event, keyEventIDAttr, typeType, &type, &eventID, sizeof eventID, &size);
    if (err != noErr)
        return err;
    ZApp* app = reinterpret_cast<ZApp*>(intptr_t(refcon));
    // The Apple Event Manager's caller is the platform's event loop, which knows nothing of ZException:
    // a failure here is answered as an error.
    try
    {
        if (eventID == kAEOpenDocuments)
            return PostOpenDocuments(app, event);
        if (eventID == kAEQuitApplication)
        {
            // Handled at once, so the documents are closed (or one refused) when the event returns.
            app->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)));
            return err;
        }
    }
    catch (...)
    {
        return errAEEventFailed;
    }
    return err;
}

} // namespace orvel
