/*
 * Builds an application from its XML setup resource, keeps the managers made along the way,
 * handles the application's messages and takes everything down again. Document, command and window
 * layers are reached through three process-wide service pointers, so this code holds their
 * managers only as pointers that the services make, use and delete. Start publishes the
 * application in zapp, calls Build and then opens the "built" semaphore on which WaitForBuilt
 * blocks. Build checks and parses the resource, creates the managers in element order, and only
 * then the menu bar, the toolbar and the start-up commands, which depend on them. Messages later
 * reach those managers through accessors that throw when a manager is absent.
 */
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/app/ZCommandServices.h"
#include "tessel/core/ZDebug.h"
#include "tessel/app/ZDocumentServices.h"
#include "tessel/app/ZWindowServices.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZSemaphore.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <climits>
#include <memory>

namespace orvel
{

// Static, so all ZApp objects in the process share one value. Build overwrites it when the <app>
// element has an "identifier" attribute and otherwise leaves the earlier value.
ZString ZApp::sIdentifier;
std::atomic<ZApp*> zapp{nullptr};

namespace
{
// Null until a layer calls Install. Each user tests for null or first makes sure that a manager
// exists, since the managers here come from these services.
std::atomic<ZDocumentServices*> sDocumentServices{nullptr};
std::atomic<ZCommandServices*> sCommandServices{nullptr};
std::atomic<ZWindowServices*> sWindowServices{nullptr};

// Object and element items of messages read from XML are made by the application's class registry.
boost::shared_ptr<ZObject> RegistryInstance(ZApp* app, const char* className,
                                            boost::shared_ptr<ZXMLElement> element)
{
    // The registry is looked up through the application on each call, so this may run only between
    // the creation of mClassRegistry in the constructor and its deletion in the destructor.
    return app->ClassRegistry()->ClassInstance(className, element);
}
} // namespace

ZDocumentServices* ZDocumentServices::Installed()
{
    return sDocumentServices.load();
}

void ZDocumentServices::Install(ZDocumentServices* services)
{
    // Only the pointer is kept and nothing here deletes the object. It has to stay installed until
    // the applications built with it are destroyed, because ~ZApp asks Installed() for the object
    // that deletes their managers.
    sDocumentServices.store(services);
}

ZCommandServices* ZCommandServices::Installed()
{
    return sCommandServices.load();
}

void ZCommandServices::Install(ZCommandServices* services)
{
    sCommandServices.store(services);
}

ZWindowServices* ZWindowServices::Installed()
{
    return sWindowServices.load();
}

void ZWindowServices::Install(ZWindowServices* services)
{
    sWindowServices.store(services);
}

ZApp::ZApp() : ZLooper("app looper", nullptr)
{
    SetClassInstanceHook(&RegistryInstance);
    mClassRegistry = new ZClassRegistry(this);
    mClassRegistry->RegisterZClasses();
    SetName("ZApp");
    // The count starts at 0, so WaitForBuilt blocks until Start releases the semaphore for the
    // first time.
    mBuilt.reset(new ZSemaphore("built", 0));
}

ZApp::~ZApp()
{
    // The windows go before the documents they show are closed by the document manager below them.
    if (ZWindowServices* windowServices = ZWindowServices::Installed(); windowServices && mWindowManager)
    {
        windowServices->Delete(mWindowManager);
        mWindowManager = nullptr;
    }
    // The managers of the document and command layers are made through their services, which delete
    // them again.
    ZDocumentServices* services = ZDocumentServices::Installed();
    if (services && mDocumentManager)
    {
        services->Delete(mDocumentManager);
        // Cleared at once, so that code run by the later deletions gets the exception of
        // DocumentManager() instead of a pointer to a deleted manager.
        mDocumentManager = nullptr;
    }
    if (ZCommandServices* commandServices = ZCommandServices::Installed(); commandServices && mCommandList)
    {
        commandServices->Delete(mCommandList);
        mCommandList = nullptr;
    }
    if (services)
    {
        if (mPasteDataManager)
            services->Delete(mPasteDataManager);
        if (mPreferenceManager)
            services->Delete(mPreferenceManager);
        mPasteDataManager = nullptr;
        mPreferenceManager = nullptr;
    }
    // The plug-in application deletes the audio manager it made before this runs.
    ZASSERT(!mAudioManager && !mWindowManager && !mCommandList);
    // Deleted after the managers, so ClassRegistry() still answers while the services take them
    // apart.
    delete mClassRegistry;
    mClassRegistry = nullptr;
    // zreg is not a member, hence the test and the reset: a destructor that finds it null skips
    // the deletion.
    if (zreg)
    {
        delete zreg;
        zreg = nullptr;
    }
    mMenuBar.reset();
    mToolbar.reset();
    mBuilt.reset();
    // The exchange needs a variable it can write to, because it stores the value it found there
    // when the comparison fails.
    ZApp* self = this;
    // Clears zapp only if it still names this application. If A starts, then B starts, zapp holds
    // B; destroying A leaves it alone, and destroying B sets it to null.
    zapp.compare_exchange_strong(self, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Accessors

ZDocumentManager* ZApp::DocumentManager() const
{
    // Callers get a manager or an exception with code -1, never null, so Quit, CurrentDocument and
    // the ZDOCUMENTNEW case use the result untested. The three accessors below keep the same rule.
    if (!mDocumentManager)
        ZTHROW(-1, "Unable to return ZDocumentManager because it doesn't exist.");
    return mDocumentManager;
}

ZCommandList* ZApp::CommandList()
{
    if (!mCommandList)
        ZTHROW(-1, "Unable to return ZCommandManager because it doesn't exist.");
    return mCommandList;
}

ZPasteDataManager* ZApp::PasteDataManager()
{
    if (!mPasteDataManager)
        ZTHROW(-1, "Unable to return ZPasteDataManager because it doesn't exist.");
    return mPasteDataManager;
}

ZPreferenceManager* ZApp::PreferenceManager()
{
    if (!mPreferenceManager)
        ZTHROW(-1, "Unable to return ZPreferenceManager because it doesn't exist.");
    return mPreferenceManager;
}

boost::shared_ptr<ZDocument> ZApp::CurrentDocument()
{
    // The accessor comes first on purpose: without a manager it throws before the services
    // pointer, which may then be null, is used.
    ZDocumentManager* manager = DocumentManager();
    return ZDocumentServices::Installed()->CurrentDocument(manager);
}

boost::shared_ptr<ZMidiManager> ZApp::GetMidiManager()
{
    ZTHROW(-1, "Unable to return ZMidiManager because it doesn't exist.");
}

boost::shared_ptr<ZMenu>& ZApp::GetMenuBar()
{
    // The reference is to the member itself, so assigning through it replaces the application's
    // menu bar, and emptying it makes ZMENUSELECT skip the menu update.
    return mMenuBar;
}

ZString ZApp::Title()
{
    return mTitle;
}

ZString ZApp::Identifier()
{
    return sIdentifier;
}

void ZApp::SetResource(const ZString& name)
{
    // Only stored here. Build reads it, so it has to be set before Start.
    mResourceName = name;
}

void ZApp::SetQuitAllowed(bool allowed)
{
    // Consulted for ZWINDOWCLOSED only; ZQUIT calls Quit whatever this says.
    mQuitAllowed = allowed;
}

void ZApp::About() {}

// ---------------------------------------------------------------------------------------------------
// Start-up

void ZApp::ReadyToRun()
{
    InstallAEHandler();
}

void ZApp::Start()
{
    SetLooper(this);
    // Published before Build, so that code run while the managers are being made can already find
    // the application.
    zapp = this;
    // The Apple-event handlers are in place before any manager exists. Should an event that opens
    // a readable file arrive before there is a document manager, DocumentManager() throws and
    // HandleAppleEvents answers errAEEventFailed.
    ReadyToRun();
    try
    {
        Build();
    }
    catch (...)
    {
        // Waiters learn of the failure from WaitForBuilt; the exception goes on to the drainer.
        mBuildFailed = true;
        // The flag is set before the release, so a woken waiter reads the final result. Without a
        // release on this path WaitForBuilt would block for good.
        mBuilt->Release();
        throw;
    }
    mBuilt->Release();
}

bool ZApp::WaitForBuilt()
{
    // Taking the count and giving it back makes the semaphore a gate that stays open. Start raises
    // it from 0 to 1; the first waiter takes it to 0 and back to 1, the second does the same, and
    // later calls pass at once. The thread that is to run Start must not wait here first, as
    // nothing would then release the count.
    mBuilt->Acquire();
    mBuilt->Release();
    return !mBuildFailed;
}

// ---------------------------------------------------------------------------------------------------
// Messages and quitting

void ZApp::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZQUIT:
        // Stops the run loop of the calling thread, so ZQUIT has to be handled on the thread that
        // is inside MessageLoop or Run. CFRunLoopRun then returns there and Loop can finish. When
        // a document refuses to close, the loop goes on.
        if (Quit())
            CFRunLoopStop(CFRunLoopGetCurrent());
        break;
    case ZWINDOWCLOSED:
        // The flag is tested first: while quitting is not allowed, Quit is not called and neither
        // the queue nor the documents are touched. After a successful quit this path leaves by an
        // exception with code -2 instead of stopping the run loop.
        if (mQuitAllowed && Quit())
            ZTHROW(-2, "Quit App from ZApp::HandleZMessage");
        break;
    case ZSHOWDIALOG:
    case ZSHOWSYSDIALOG:
        // Dialogs belong to the window manager; without one the message is ignored.
        if (ZWindowServices* services = ZWindowServices::Installed(); services && mWindowManager)
            services->HandleZMessage(mWindowManager, message);
        break;
    case ZGOTOURL:
    {
        boost::shared_ptr<ZString> url;
        // A message without a "URL" item is an error, while an item holding a null pointer is
        // passed over quietly.
        if (!message->FindObject("URL", url))
            ZTHROW(-1, "Couldn't find URL in message");
        if (url)
            LaunchBrowserWithURL(*url);
        break;
    }
    case ZDOCUMENTNEW:
    {
        // Handled by the document manager; without one the accessor's exception leaves here.
        ZDocumentManager* manager = DocumentManager();
        ZDocumentServices::Installed()->HandleZMessage(manager, message);
        break;
    }
    case ZMENUSELECT:
    {
        MenuRef handle;
        long position, top;
        // The three locals have no value until their FindObject succeeds, so a missing item has to
        // throw before they are read. This holds even when there is no menu bar to update.
        if (!message->FindObject("Handle", handle))
            ZTHROW(-1, "Couldn't find Menu Handle in Message");
        if (!message->FindObject("Position", position))
            ZTHROW(-1, "Couldn't find position in Message");
        if (!message->FindObject("Top", top))
            ZTHROW(-1, "Couldn't find position in Message");
        // Only a setup resource with a menu bar gives menus to bring up to date.
        if (ZCommandServices* services = ZCommandServices::Installed(); services && mMenuBar)
            services->InitMenu(mMenuBar.get(), handle, position);
        break;
    }
    case ZABOUT:
        About();
        break;
    default:
        // ZLOOPERSTART, which MessageLoop posts, has no case above and so goes to the base looper
        // with the other messages.
        ZLooper::HandleZMessage(message);
    }
}

bool ZApp::Quit()
{
    // Pending messages are dropped before anything else, so they stay lost even when a document
    // refuses to close or the accessor below throws.
    ClearAllMessages();
    // Closing documents needs the document manager; without one its accessor's exception leaves here.
    ZDocumentManager* manager = DocumentManager();
    // The first document that refuses to close stops the quit; the ones closed before stay closed.
    return ZDocumentServices::Installed()->CloseAll(manager);
}

// ---------------------------------------------------------------------------------------------------
// Building from the setup resource

void ZApp::CheckManagerElement(const boost::shared_ptr<ZXMLElement>& element, const char* name,
                               const char* error)
{
    // A wrong tag throws here just as it does when the services are installed, so a misdirected
    // element is reported either way.
    if (!element->IsName(name))
        ZTHROW(-1, error);
    ZPRINT("No manager class for <%s> in this build\n", name);
}

void ZApp::AddDocumentManager(boost::shared_ptr<ZXMLElement> element)
{
    ZDocumentServices* services = ZDocumentServices::Installed();
    if (!services)
    {
        CheckManagerElement(element, "documentmanager",
                            "ZApp::AddDocumentManager,  XML tag is not a <documentmanager>.");
        return;
    }
    if (!element->IsName("documentmanager"))
        ZTHROW(-1, "ZApp::AddDocumentManager,  XML tag is not a <documentmanager>.");
    // The new manager is made while the old one is still in place. If making it throws, the
    // application keeps the old one; on a first build DocumentManager() still throws during this
    // call.
    ZDocumentManager* manager = services->MakeDocumentManager(element, this);
    // A second top-level manager replaces the first.
    if (mDocumentManager)
        services->Delete(mDocumentManager);
    mDocumentManager = manager;
}

void ZApp::AddWindowManager(boost::shared_ptr<ZXMLElement> element)
{
    ZWindowServices* services = ZWindowServices::Installed();
    if (!services)
    {
        CheckManagerElement(element, "windowmanager",
                            "ZApp::AddWindowManager,  XML tag is not a <windowmanager>.");
        return;
    }
    if (!element->IsName("windowmanager"))
        ZTHROW(-1, "ZApp::AddWindowManager,  XML tag is not a <windowmanager>.");
    // Same order as for the document manager: make, delete the old one, then store, so a failure
    // leaves the earlier window manager in use.
    ZWindowManager* manager = services->MakeWindowManager(element, this);
    // A second top-level manager replaces the first.
    if (mWindowManager)
        services->Delete(mWindowManager);
    mWindowManager = manager;
}

void ZApp::AddPasteDataManager(boost::shared_ptr<ZXMLElement> element)
{
    ZDocumentServices* services = ZDocumentServices::Installed();
    if (!services)
    {
        CheckManagerElement(element, "pastedatamanager",
                            "ZApp::AddPasteDataManager, XML tag is not a <pastedatamanager>.");
        return;
    }
    if (!element->IsName("pastedatamanager"))
        ZTHROW(-1, "ZApp::AddPasteDataManager, XML tag is not a <pastedatamanager>.");
    if (mPasteDataManager)
        services->Delete(mPasteDataManager);
    // Cleared before the new one is made. If that throws, the accessor reports that there is none,
    // and the destructor does not delete the old manager a second time.
    mPasteDataManager = nullptr;
    mPasteDataManager = services->MakePasteDataManager(element, this);
}

void ZApp::AddPreferenceManager(boost::shared_ptr<ZXMLElement> element)
{
    ZDocumentServices* services = ZDocumentServices::Installed();
    if (!services)
    {
        CheckManagerElement(element, "preferencemanager",
                            "ZApp::AddPreferenceManager, XML tag is not a <preferencemanager>.");
        return;
    }
    if (!element->IsName("preferencemanager"))
        ZTHROW(-1, "ZApp::AddPreferenceManager, XML tag is not a <preferencemanager>.");
    // When the new one cannot be made, the application has none.
    if (mPreferenceManager)
        services->Delete(mPreferenceManager);
    mPreferenceManager = nullptr;
    mPreferenceManager = services->MakePreferenceManager(element, this);
}

void ZApp::AddCommandList(boost::shared_ptr<ZXMLElement> element)
{
    ZCommandServices* services = ZCommandServices::Installed();
    if (!services)
    {
        CheckManagerElement(element, "commandlist", "ZApp::AddCommandList,  XML tag is not a <commandlist>.");
        return;
    }
    if (!element->IsName("commandlist"))
        ZTHROW(-1, "ZApp::AddCommandList,  XML tag is not a <commandlist>.");
    // The old list is gone before the new one is made.
    if (mCommandList)
    {
        ZPRINT("ZApp::AddCommandList, a command list exists already\n");
        services->Delete(mCommandList);
        mCommandList = nullptr;
    }
    mCommandList = services->MakeCommandList(element, this);
}

void ZApp::Build()
{
    Zboost_char_array nameBytes(mResourceName);
    // The caller owns the resource, and the unique_ptr frees it on each throw below. The bundle
    // search uses sIdentifier as it stood before this setup is read, then falls back to the main
    // bundle.
    std::unique_ptr<ZResource> resource(GetAppResource(ZString(nameBytes.get())));
    if (!resource)
        ZTHROW(-1, "Application failed to load XML setup resource.");
    // The checksum and the parser take an int. A size of 2147483648, one above INT_MAX, would turn
    // negative in the conversion below.
    if (resource->GetSize() > static_cast<unsigned long>(INT_MAX))
        ZTHROW(-1, "XML setup resource is too large.");
    const char* data = static_cast<const char*>(resource->GetData());
    const int size = int(resource->GetSize());
    // Checked on the raw bytes before parsing, so a resource that fails is never parsed. This
    // failure has its own code, 4, where the others in this method use -1.
    if (!ZXMLDocument::Checksum(data, size))
        ZTHROW(4, "XML setup file does not contain a valid signature.");

    // Declared after the resource and so destroyed before it; the bytes remain valid for the
    // document's whole life.
    std::unique_ptr<ZXMLDocument> document(new ZXMLDocument(data, size));
    boost::shared_ptr<ZXMLElement> app = document->GetChildElement("app", 0);
    if (!app)
        ZTHROW(-1, "XML setup file does not contain a <app> tag.");

    if (app->HasAttr("title"))
        mTitle.AssignFrom(app->GetValue("title"));
    else
        mTitle.AssignFrom("Untitled App");
    // Set before the managers are made, so bundle lookups and preferences used during their
    // construction already go by the new identifier.
    if (app->HasAttr("identifier"))
        sIdentifier.AssignFrom(app->GetValue("identifier"));

    // Managers are made in the order of their elements, so one that needs another while being
    // built must stand after it. Children with other names are passed over; the menu bar, toolbar
    // and start-up elements are fetched by name below.
    for (long i = 0; i < app->NumChildElements(); i++)
    {
        boost::shared_ptr<ZXMLElement> child = app->GetChildElement(int(i));
        if (child->IsName("documentmanager"))
            AddDocumentManager(child);
        else if (child->IsName("windowmanager"))
            AddWindowManager(child);
        else if (child->IsName("audiomanager"))
            AddAudioManager(child);
        else if (child->IsName("commandlist"))
            AddCommandList(child);
        else if (child->IsName("pastedatamanager"))
            AddPasteDataManager(child);
        else if (child->IsName("preferencemanager"))
            AddPreferenceManager(child);
    }

    // After every manager, so that the menus find the command list wherever it stands.
    ZCommandServices* commandServices = ZCommandServices::Installed();
    if (boost::shared_ptr<ZXMLElement> menubar = app->GetChildElement("menubar", 0))
        if (commandServices)
            commandServices->CreateSysMenuBar(this, menubar);

    // The toolbar model, after the managers, the command list and the menu bar; a second build
    // replaces the first.
    if (boost::shared_ptr<ZXMLElement> toolbar = app->GetChildElement("toolbarmanager", 0))
        if (commandServices)
            mToolbar = commandServices->MakeToolbar(toolbar, this);

    // Start-up items run commands of the command list; without one every start-up item is skipped.
    if (boost::shared_ptr<ZXMLElement> startup = app->GetChildElement("startup", 0))
        for (long i = 0; i < startup->NumChildElements(); i++)
        {
            // Items run in element order and a failed one does not end the loop. With the commands
            // A, X and B, where X is not in the list, A runs, X only prints the notice, and B
            // still runs.
            boost::shared_ptr<ZXMLElement> item = startup->GetChildElement(int(i));
            if (!item->IsName("startupitem") || !commandServices || !mCommandList)
                continue;
            const char* name = item->GetValue("command");
            // An item that names no command of the list runs nothing.
            if (!name || !commandServices->RunCommand(mCommandList, ZString(name)))
                ZPRINT("ZApp::Build, no command for a start-up item\n");
        }
}

} // namespace orvel
