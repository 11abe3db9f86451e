// Window types, document maps and the window manager with its message handling.

#include "tessel/views/ZWindowMgr.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/views/ZMessageItems.h"
#include "tessel/views/ZWindow.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace orvel
{

namespace
{

// The receiver of the document manager's announcements to the windows: the application's manager.
// Installed by each window manager made.
ZHandler* ApplicationWindowManager(ZApp* app)
{
    return app ? app->WindowManager() : nullptr;
}

// Returns a malloc'd copy that the caller owns and must release with std::free, as the two
// destructors below do. The length includes the terminating zero, so "Main" takes 5 bytes. Null
// gives null, which lets an absent XML attribute stay distinguishable from a present one.
char* CopyWindowText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}


// A null matches nothing, not even another null. So a type without a name cannot be picked by a
// document map without a "winname".
bool SameText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// A window's name or title against a message's string.
bool NameIs(const ZWindow& window, const boost::shared_ptr<ZString>& name)
{
    return name && window.mName && name->IsEqual(window.mName);
}

} // namespace

// ---- Window types and document maps ----

ZWindowType::ZWindowType(boost::shared_ptr<ZXMLElement> element)
{
    // With the wrong element the constructor returns before any name, class or XML is taken over,
    // but the object still exists and the manager still lists it.
    if (!element || !element->IsName("windowtype"))
    {
        ZPRINT("ZWindowType: the element is not a <windowtype>\n");
        return;
    }
    mName = CopyWindowText(element->GetValue("name"));
    mClass = CopyWindowText(element->GetValue("class"));
    // The element is kept because it is used again after construction: CreateInstance hands it to
    // the class registry, and WindowNew reads its "hidden" value.
    mXML = element;
    ZPRINT("ZWindowType: class %s, name %s\n", mClass, mName);
}

ZWindowType::~ZWindowType()
{
    std::free(mName);
    std::free(mClass);
}

boost::shared_ptr<ZWindow> ZWindowType::CreateInstance(ZApp* app)
{
    // An empty pointer stands for "no window could be made". The callers in the window manager
    // skip the type in that case and go on with the next one.
    if (!mClass || !app || !app->ClassRegistry())
        return boost::shared_ptr<ZWindow>();
    boost::shared_ptr<ZObject> object = app->ClassRegistry()->ClassInstance(mClass, mXML);
    // A class that is no window makes nothing here.
    return boost::dynamic_pointer_cast<ZWindow>(object);
}

ZDocumentMap::ZDocumentMap(boost::shared_ptr<ZXMLElement> element)
{
    if (!element || !element->IsName("documenttype"))
    {
        ZPRINT("ZDocumentMap: the element is not a <documenttype>\n");
        return;
    }
    // The flag records that the attribute was present, so Accepts can tell "any name" from a
    // particular one. The class attribute below is treated the same way.
    if (const char* name = element->GetValue("docname"))
    {
        mDocName = CopyWindowText(name);
        mMatchDocName = 1;
    }
    if (const char* className = element->GetValue("docclass"))
    {
        mMatchDocClass = 1;
        mDocClass = CopyWindowText(className);
    }
    mWinName = CopyWindowText(element->GetValue("winname"));
    // Only a value of "true" asks for the window to be shown. For any other value DocumentNew and
    // DocumentChanged take the hiding branch.
    mShow = element->IsValue("show", "true") ? 1 : 0;
}

ZDocumentMap::~ZDocumentMap()
{
    std::free(mDocName);
    std::free(mDocClass);
    std::free(mWinName);
}

// A criterion that was not given counts as fulfilled, and both must hold. A map with docname
// "text" and no docclass accepts every document whose Type() is "text"; a map with both also
// requires IsA to agree; a map with neither accepts any document except null.
bool ZDocumentMap::Accepts(ZDocument* document) const
{
    if (!document)
        return false;
    const bool nameFits = !mMatchDocName || SameText(document->Type(), mDocName);
    const bool classFits = !mMatchDocClass || (mDocClass && document->IsA(mDocClass));
    return nameFits && classFits;
}

// ---- The window manager ----

ZWindowManager::ZWindowManager(boost::shared_ptr<ZXMLElement> element, ZApp* app) : ZHandler(element, app)
{
    // Set before the element is checked, so a manager built from a wrong element installs the hook
    // too.
    SetWindowManagerHandlerHook(&ApplicationWindowManager);
    if (!element || !element->IsName("windowmanager"))
    {
        ZPRINT("ZWindowManager: the element is not a <windowmanager>\n");
        return;
    }
    // Maps and types may be read in either order, because a map refers to its type by name and the
    // two are only matched when a document arrives.
    if (boost::shared_ptr<ZXMLElement> maps = element->GetChildElement("documenttypes", 0))
        AddDocumentMapTypes(maps);
    if (boost::shared_ptr<ZXMLElement> types = element->GetChildElement("windowtypes", 0))
        AddWindowTypes(types);
}

// The maps and types were made with new in the Add methods and belong to this manager, so they are
// deleted before their lists are emptied. The windows are shared: clearing that list only drops
// this manager's references, and a window held elsewhere lives on.
ZWindowManager::~ZWindowManager()
{
    for (long i = 0; i < mDocumentMaps.CountItems(); i++)
        delete mDocumentMaps.ItemAt(i);
    mDocumentMaps.RemoveAll();
    for (long i = 0; i < mWindowTypes.CountItems(); i++)
        delete mWindowTypes.ItemAt(i);
    mWindowTypes.RemoveAll();
    mWindowInstances.RemoveAll();
}

boost::shared_ptr<ZXMLElement> ZWindowManager::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZWindowManager::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Appends to the list, whose pointers the destructor deletes. The order of the elements is kept
// and decides the order in which DocumentNew tries the maps.
void ZWindowManager::AddDocumentMapTypes(boost::shared_ptr<ZXMLElement> element)
{
    if (!element || !element->IsName("documenttypes"))
    {
        ZPRINT("ZWindowManager: the element is not a <documenttypes>\n");
        return;
    }
    const long n = element->NumChildElements("documenttype");
    for (long i = 0; i < n; i++)
        mDocumentMaps.AddItem(new ZDocumentMap(element->GetChildElement("documenttype", int(i))));
}

void ZWindowManager::AddWindowTypes(boost::shared_ptr<ZXMLElement> element)
{
    if (!element || !element->IsName("windowtypes"))
    {
        ZPRINT("ZWindowManager: the element is not a <windowtypes>\n");
        return;
    }
    const long n = element->NumChildElements("windowtype");
    for (long i = 0; i < n; i++)
        mWindowTypes.AddItem(new ZWindowType(element->GetChildElement("windowtype", int(i))));
}

// Makes an instance of every type with this name, not just the first. The windows are only named
// and listed here: no system window is created, nothing is shown and the current index does not
// move.
void ZWindowManager::NewWindow(const char* typeName)
{
    for (long i = 0; i < mWindowTypes.CountItems(); i++)
    {
        ZWindowType* type = mWindowTypes.ItemAt(i);
        if (!SameText(type->mName, typeName))
            continue;
        boost::shared_ptr<ZWindow> window = type->CreateInstance(App());
        if (!window)
            continue;
        // Counted only after a window was really made, so a failed type uses up no number. The
        // count is not lowered when windows go, which keeps later numbers distinct.
        mUntitledCount++;
        char name[300];
        // With a manager named "Main" and two windows made before, this gives "Untitled Main 3". A
        // long manager name is cut so that the text fits in 299 characters and its terminator.
        std::snprintf(name, sizeof name, "Untitled %s %d", mName ? mName : "", int(mUntitledCount));
        window->SetName(name);
        mWindowInstances.AddItem(window);
    }
}

boost::shared_ptr<ZWindow> ZWindowManager::Window(int index) const
{
    // An index outside the list gives an empty pointer instead of reading past the end. Loops over
    // the windows rely on this when a message handler shortens the list during the walk.
    if (index < 0 || index >= NumWindows())
        return boost::shared_ptr<ZWindow>();
    return mWindowInstances.ItemAt(index);
}

// Answers for the application's window manager, not for the one it is called on, so a manager
// nested inside a window gives the same result as the top one.
boost::shared_ptr<ZWindow> ZWindowManager::FirstWindow()
{
    ZApp* app = App();
    if (!app)
        return boost::shared_ptr<ZWindow>();
    app->DocumentManager();
    ZWindowManager* top = app->WindowManager();
    if (!top || top->NumWindows() < 1)
        return boost::shared_ptr<ZWindow>();
    return top->Window(0);
}

// Wraps at both ends, which lets callers pass the current index plus or minus one. With 3 windows,
// 3 becomes 0 and -1 becomes 2. With an empty list the result can be 0 or -1, neither of which
// names a window, so code that reads the current window checks the range first.
void ZWindowManager::SetCurrentWindow(int index)
{
    const int n = int(NumWindows());
    if (index >= n)
        mCurrentIndex = 0;
    else if (index < 0)
        mCurrentIndex = n - 1;
    else
        mCurrentIndex = index;
}

void ZWindowManager::CloseCurrentWindow()
{
    if (mCurrentIndex < 0 || mCurrentIndex >= NumWindows())
        return;
    // This reference keeps the window alive while it is taken out of the list; without other
    // owners it is destroyed when the method returns. No message is sent to the window here.
    boost::shared_ptr<ZWindow> window = Window(mCurrentIndex);
    mWindowInstances.RemoveItem(window);
    // The window before the closed one becomes current: with A, B, C and B current, index 1 turns
    // into 0 and A is next. When the first window goes, index 0 stays and now means its successor.
    if (mCurrentIndex > 0)
        SetCurrentWindow(mCurrentIndex - 1);
    else
        SetCurrentWindow(mCurrentIndex);
}

// Collects depth first: the results from the managers inside a window come before the window
// itself. The list is returned by value and holds shared references, so it stays usable when
// windows are closed afterwards.
ZList<boost::shared_ptr<ZWindow>> ZWindowManager::GetToolWindowList(bool withMDIFrames)
{
    ZList<boost::shared_ptr<ZWindow>> list;
    for (long i = 0; i < NumWindows(); i++)
    {
        boost::shared_ptr<ZWindow> w = Window(int(i));
        if (!w)
            continue;
        for (long m = 0; m < w->NumWindowManagers(); m++)
        {
            ZList<boost::shared_ptr<ZWindow>> inner = w->WindowManager(int(m))->GetToolWindowList(withMDIFrames);
            inner.ForEach([&](const boost::shared_ptr<ZWindow>& t) {
                list.AddItem(t);
                return true;
            });
        }
        if (withMDIFrames && w->IsMDIFrameWindow())
            list.AddItem(w);
        if (w->IsToolWindow())
            list.AddItem(w);
    }
    return list;
}

// Goes down the whole tree, since each window's own managers repeat this for their windows.
void ZWindowManager::Invalidate()
{
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
        {
            w->Invalidate();
            for (long m = 0; m < w->NumWindowManagers(); m++)
                w->WindowManager(int(m))->Invalidate();
        }
}

// The menu is passed down to the managers that exist now; one that joins later does not receive it
// from this call. The destructor does not delete the menu.
void ZWindowManager::SetMenu(ZMenu* menu)
{
    mMenu = menu;
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
            for (long m = 0; m < w->NumWindowManagers(); m++)
                w->WindowManager(int(m))->SetMenu(menu);
}

// The depth is used as the width of an empty string, so it prints that many spaces, and each
// nested level is indented by one more. An asterisk marks the current window of each manager.
void ZWindowManager::PrintWindows(int depth)
{
    ZPRINT("%*sWindow manager %s\n", depth, "", mName ? mName : "");
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
        {
            const ZRect b = w->Bounds();
            ZPRINT("%*s%c%ld %s (%d, %d, %d, %d)\n", depth, "", i == mCurrentIndex ? '*' : ' ', i,
                   w->mName ? w->mName : "", b.left, b.top, b.right, b.bottom);
            for (long m = 0; m < w->NumWindowManagers(); m++)
                w->WindowManager(int(m))->PrintWindows(depth + 1);
        }
}

// Reaches the windows of this manager but not the managers inside them. The count is read again on
// each pass and the window is held by a shared pointer, because handling the message may change
// the list.
void ZWindowManager::PostMessageToWindows(boost::shared_ptr<ZMessage> message)
{
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
            w->HandleZMessage(message);
}

// Despite its name this skips the windows themselves and delivers only to the managers inside
// them. A message meant for both needs PostMessageToWindows as well, as ZPREFSCHANGED shows.
void ZWindowManager::PostMessageToAll(boost::shared_ptr<ZMessage> message)
{
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
            ToOwnManagers(message, w);
}

// Hands the message to the managers inside the current window, not to that window. It is the way
// down for messages this level did not take; with no current window, or one without managers, the
// message ends here.
void ZWindowManager::PostMessageToCurrent(boost::shared_ptr<ZMessage> message)
{
    if (NumWindows() < 1 || mCurrentIndex < 0 || mCurrentIndex >= NumWindows())
        return;
    if (boost::shared_ptr<ZWindow> w = Window(mCurrentIndex))
        ToOwnManagers(message, w);
}

// The recursive step of the dispatch: each nested manager runs its own HandleZMessage and may pass
// the message further down in turn.
void ZWindowManager::ToOwnManagers(const boost::shared_ptr<ZMessage>& message,
                                   const boost::shared_ptr<ZWindow>& window)
{
    for (long m = 0; m < window->NumWindowManagers(); m++)
        window->WindowManager(int(m))->HandleZMessage(message);
}

// Throws when the resource is absent, too large or fails its checksum. Returns false when the
// resource holds no matching dialog, so that the caller can offer the request elsewhere. Returns
// true once the dialog has run.
bool ZWindowManager::ShowDialog(boost::shared_ptr<ZString> dialogName, boost::shared_ptr<ZString> sourceXML,
                                WindowRef sysParent)
{
    ZApp* app = App();
    // Without an application or a source name the resource stays null and the next test throws, so
    // app can be used below without another check.
    std::unique_ptr<ZResource> resource(app && sourceXML ? app->GetAppResource(*sourceXML) : nullptr);
    if (!resource)
        ZTHROW(-1, "Application failed to load XML setup resource.");
    // The size is narrowed to int for the checksum and the parser; a larger value would not
    // survive that conversion.
    if (resource->GetSize() > static_cast<unsigned long>(INT_MAX))
        ZTHROW(-1, "Application failed to load XML setup resource.");
    const char* data = static_cast<const char*>(resource->GetData());
    const int size = int(resource->GetSize());
    // Checked before the data is parsed, so a resource that fails is not turned into a document at
    // all.
    if (!ZXMLDocument::Checksum(data, size))
        ZTHROW(4, "XML setup file does not contain a valid signature.");
    std::unique_ptr<ZXMLDocument> document(new ZXMLDocument(data, size));
    boost::shared_ptr<ZXMLElement> type = document->GetChildElement("windowtype", 0);
    if (!type)
        return false;
    // The name in the file must equal the requested one; a source that describes a different
    // dialog is declined before any object is made.
    const char* name = type->GetValue("name");
    if (!name || !dialogName || !dialogName->IsEqual(name))
        return false;
    const char* className = type->GetValue("class");
    if (!className)
        return false;
    const std::string classCopy(className);
    boost::shared_ptr<ZObject> object = app->ClassRegistry()->ClassInstance(classCopy.c_str(), type);
    boost::shared_ptr<ZWindow> dialog = boost::dynamic_pointer_cast<ZWindow>(object);
    // Only a dialog class can be run; anything else is not the dialog asked for.
    auto* modal = dynamic_cast<ZModalDialog*>(dialog.get());
    if (!dialog || !modal)
        return false;
    if (mParentWindow)
        dialog->SetParent(mParentWindow);
    // The order matters: the parent is set first, then the system window is created, then shown,
    // and only then is the dialog run. The dialog is not added to the window list; the local
    // pointer holds it until Run has returned.
    dialog->CreateSysWindow(mParentWindow, nullptr);
    dialog->Show();
    modal->Run(sysParent);
    return true;
}

// ---- Message handling ----

bool ZWindowManager::IsNamed(const boost::shared_ptr<ZString>& name) const
{
    // A manager without a name answers to no name, so named commands pass through it to the
    // managers further down.
    return name && mName && name->IsEqual(mName);
}

void ZWindowManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    const unsigned long code = static_cast<unsigned long>(message->what);
    switch (code)
    {
    case ZPREFSCHANGED:
        // The two calls complement each other: the first reaches the windows here, the second the
        // managers inside them, which repeat both for their level.
        PostMessageToWindows(message);
        PostMessageToAll(message);
        break;
    case ZDOCUMENTCHANGED:
        DocumentChanged(message);
        break;
    case ZDOCUMENTCLOSED:
        DocumentClosed(message);
        break;
    case ZDOCUMENTNEW:
        DocumentNew(message);
        break;
    case ZMODALENABLE:
    case ZMODALDISABLE:
        for (long i = 0; i < NumWindows(); i++)
            if (boost::shared_ptr<ZWindow> w = Window(int(i)))
            {
                // Nested managers come first, so inner windows change their modal state before the
                // window that contains them.
                ToOwnManagers(message, w);
                w->HandleZMessage(message);
            }
        break;
    case ZSHOW:
        ShowWindows(message);
        break;
    case ZWINFORCEREDRAW:
        for (long i = 0; i < NumWindows(); i++)
            if (boost::shared_ptr<ZWindow> w = Window(int(i)))
                w->Redraw();
        break;
    case ZWINNEW:
        WindowNew(message);
        break;
    case ZWINMINIMIZE:
    case ZWINRESTORE:
        for (long i = 0; i < NumWindows(); i++)
            if (boost::shared_ptr<ZWindow> w = Window(int(i)))
            {
                // The window header documents both calls as throwing ZException -2 on this
                // platform. Nothing here catches it, so the first window found ends the loop and
                // the exception leaves the dispatcher.
                if (code == ZWINMINIMIZE)
                    w->Minimize();
                else
                    w->Restore();
            }
        break;
    case ZWINNEXT:
    case ZWINPREV:
    case ZWINTILEH:
    case ZWINTILEV:
    case ZWINCASCADE:
        NamedManagerCommand(message);
        break;
    case ZWINTOOLACTIVATE:
    case ZWINTOOLDEACTIVATE:
        for (long i = 0; i < NumWindows(); i++)
            if (boost::shared_ptr<ZWindow> w = Window(int(i)); w && w->IsToolWindow())
                w->SetTopMost(code == ZWINTOOLACTIVATE);
        break;
    case ZWINHALFNORMALSIZE:
    case ZWINDOUBLENORMALSIZE:
    case ZWINNORMALSIZE:
        SizePreset(message);
        break;
    case ZSHOWDIALOG:
        ShowDialogMessage(message);
        break;
    case ZENABLE:
    case ZDISABLE:
    {
        boost::shared_ptr<ZDocument> held;
        ZDocument* document = RequireDocumentItem(message, "Document", "Couldn't find Document in message", held);
        for (long i = 0; i < NumWindows(); i++)
            if (boost::shared_ptr<ZWindow> w = Window(int(i)))
            {
                // Passed down regardless of the document, since a window deeper in the tree may
                // belong to it even when this one does not. The window itself gets the message
                // only when its document is the same object.
                ToOwnManagers(message, w);
                if (w->Document() == document)
                    w->HandleZMessage(message);
            }
        break;
    }
    case ZSHOWSYSDIALOG:
        PostMessageToCurrent(message);
        break;
    default:
        // Any code without a case of its own goes to each window of this manager, and each window
        // does its own dispatch from there.
        PostMessageToWindows(message);
        break;
    }
}

// Makes one window for each pair of an accepting map and a type named by that map. If two maps
// accept the document and each names one type, two windows open; the search does not stop at the
// first.
void ZWindowManager::DocumentNew(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZDocument> held;
    ZDocument* document = RequireDocumentItem(message, "Document", "Couldn't find NewDocument in message", held);
    if (!document)
        return;
    const long maps = mDocumentMaps.CountItems();
    const long types = mWindowTypes.CountItems();
    for (long m = 0; m < maps; m++)
    {
        ZDocumentMap* map = mDocumentMaps.ItemAt(m);
        if (!map->Accepts(document))
            continue;
        for (long t = 0; t < types; t++)
        {
            ZWindowType* type = mWindowTypes.ItemAt(t);
            if (!SameText(type->mName, map->mWinName))
                continue;
            boost::shared_ptr<ZWindow> window = type->CreateInstance(App());
            if (!window)
                continue;
            // The system window is created before the message is handled, so the new window has it
            // by then. A child window in a manager without a parent window gets none here, which
            // is why the hiding branch below asks for SysWindow() first.
            if (mParentWindow)
            {
                window->SetParent(mParentWindow);
                window->CreateSysWindow(mParentWindow, nullptr);
            }
            else if (!window->IsChild())
                window->CreateSysWindow(nullptr, nullptr);
            window->HandleZMessage(message);
            mWindowInstances.AddItem(window);
            // The document is set only after the window has handled the message, so during that
            // handling Document() does not yet give the new one unless the window set it itself.
            window->SetDocument(document);
            if (map->mShow)
                window->Show();
            else if (window->SysWindow())
                window->Hide();
        }
    }
    // Sent on even when windows were opened here, unlike in DocumentChanged and WindowNew, so
    // managers inside the current window can open their own windows for the same document.
    PostMessageToCurrent(message);
}

// Reuses existing windows instead of making new ones: a window whose own document maps accept the
// document is switched to it. Only when no window took it does the message go down to the managers
// inside the current window.
void ZWindowManager::DocumentChanged(const boost::shared_ptr<ZMessage>& message)
{
    const auto document =
        RequireItem<boost::shared_ptr<ZDocument>>(message, "NewDocument", "Couldn't find NewDocument in msg");
    bool taken = false;
    if (document)
    {
        // The count is fixed before handlers run. Should the list shrink meanwhile, Window() gives
        // an empty pointer for the missing positions and the test below skips them.
        const long n = NumWindows();
        for (long i = 0; i < n; i++)
        {
            boost::shared_ptr<ZWindow> w = Window(int(i));
            if (!w)
                continue;
            for (long m = 0; m < w->NumDocumentMaps(); m++)
            {
                ZDocumentMap* map = w->DocumentMap(int(m));
                if (!map->Accepts(document.get()))
                    continue;
                // Set before the message is delivered, so the window already sees the new document
                // while it handles the change.
                w->SetDocument(document.get());
                if (map->mShow)
                    w->Show();
                else if (w->SysWindow())
                    w->Hide();
                w->HandleZMessage(message);
                taken = true;
            }
        }
    }
    if (!taken)
        PostMessageToCurrent(message);
}

void ZWindowManager::DocumentClosed(const boost::shared_ptr<ZMessage>& message)
{
    // This local reference is declared before the snapshot and therefore released after it.
    // Windows destroyed with the snapshot still find the document existing, although they keep
    // only a plain pointer to it.
    const auto document =
        RequireItem<boost::shared_ptr<ZDocument>>(message, "CloseDocument", "Couldn't find CloseDocument in message");
    // A snapshot of the windows: removing one does not disturb the walk.
    std::vector<boost::shared_ptr<ZWindow>> windows;
    mWindowInstances.ForEach([&](const boost::shared_ptr<ZWindow>& w) {
        windows.push_back(w);
        return true;
    });
    for (const auto& w : windows)
    {
        // Every window's managers are told, whether or not the window itself shows the document,
        // because inner windows may show it.
        ToOwnManagers(message, w);
        if (document && w->Document() == document.get())
        {
            w->HandleZMessage(message);
            // Tool windows receive the message but stay in the list; other windows of the document
            // lose this manager's reference.
            if (!w->IsToolWindow())
                mWindowInstances.RemoveItem(w);
        }
    }
    // The current index stays in range when windows went.
    if (mCurrentIndex >= NumWindows())
        SetCurrentWindow(mCurrentIndex);
}

// Opens every type with the requested name and passes the message down only when none was opened.
// The window may be placed in a system window supplied by the message.
void ZWindowManager::WindowNew(const boost::shared_ptr<ZMessage>& message)
{
    const auto document =
        RequireItem<boost::shared_ptr<ZDocument>>(message, "Document", "Couldn't find NewDocument in message");
    const auto name =
        RequireItem<boost::shared_ptr<ZString>>(message, "WindowName", "Couldn't find WindowName in message");
    WindowRef sysParent = nullptr;
    // The item is optional, so its presence is remembered separately. When present, the new window
    // adopts that system window instead of being created under the parent window.
    const bool hasSysParent = message->FindObject("SysParent", sysParent);
    bool opened = false;
    for (long t = 0; t < mWindowTypes.CountItems(); t++)
    {
        ZWindowType* type = mWindowTypes.ItemAt(t);
        Zboost_char_array bytes(name ? *name : ZString());
        if (!bytes.get() || !SameText(bytes.get(), type->mName))
            continue;
        boost::shared_ptr<ZWindow> window = type->CreateInstance(App());
        if (!window)
            continue;
        if (mParentWindow)
            window->SetParent(mParentWindow);
        if (hasSysParent)
            window->CreateSysWindow(nullptr, sysParent);
        else
            window->CreateSysWindow(mParentWindow, nullptr);
        // A type marked hidden="true" gets its system window and is listed, but stays unseen until
        // something else shows it, such as ZSHOW.
        if (!(type->mXML && type->mXML->IsValue("hidden", "true")))
            window->Show();
        mWindowInstances.AddItem(window);
        window->SetDocument(document.get());
        // Show attaches the views on its first call, but a hidden window has not been shown, so it
        // depends on this call to attach them. For a window already shown, the views are not
        // attached a second time.
        window->Attach();
        opened = true;
    }
    if (!opened)
        PostMessageToCurrent(message);
}

// One of the two items is enough. A window is matched by name first and by title only when the
// name does not fit, so it is shown at most once per message at this level.
void ZWindowManager::ShowWindows(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZString> name, title;
    const bool hasName = message->FindObject("WindowName", name);
    const bool hasTitle = message->FindObject("WindowTitle", title);
    if (!hasName && !hasTitle)
        ZTHROW(-1, "Couldn't find WindowName or WindowTitle in message");
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
        {
            ToOwnManagers(message, w);
            if (hasName && NameIs(*w, name))
                w->Show();
            else if (hasTitle && title && title->IsEqual(w->Title()))
                w->Show();
        }
}

// Here "WindowName" is compared with the name of the manager, not of a window. A manager with
// another name passes the command on towards the managers inside its current window.
void ZWindowManager::NamedManagerCommand(const boost::shared_ptr<ZMessage>& message)
{
    const auto name =
        RequireItem<boost::shared_ptr<ZString>>(message, "WindowName", "Couldn't find WindowName in message");
    if (!IsNamed(name))
    {
        PostMessageToCurrent(message);
        return;
    }
    switch (message->what)
    {
    case ZWINNEXT:
        // Only the index changes; no window is raised or activated here. With 3 windows and index
        // 2, the step forward wraps to 0, and from 0 the step back gives 2.
        SetCurrentWindow(mCurrentIndex + 1);
        break;
    case ZWINPREV:
        SetCurrentWindow(mCurrentIndex - 1);
        break;
    default:
        // With an empty list no index can be brought into range, so there would be no window to
        // call.
        if (NumWindows() > 0)
        {
            // A stale index is brought back into range before a window is read at it.
            if (mCurrentIndex < 0 || mCurrentIndex >= NumWindows())
                SetCurrentWindow(mCurrentIndex);
            boost::shared_ptr<ZWindow> w = Window(mCurrentIndex);
            if (message->what == ZWINTILEH)
                w->TileChildWindows(true);
            else if (message->what == ZWINTILEV)
                w->TileChildWindows(false);
            else
                w->CascadeChildWindows();
        }
        break;
    }
}

void ZWindowManager::SizePreset(const boost::shared_ptr<ZMessage>& message)
{
    const auto name =
        RequireItem<boost::shared_ptr<ZString>>(message, "WindowName", "Couldn't find WindowName in message");
    for (long i = 0; i < NumWindows(); i++)
        if (boost::shared_ptr<ZWindow> w = Window(int(i)))
        {
            ToOwnManagers(message, w);
            if (!NameIs(*w, name))
                continue;
            // The presets start from the normal size, not the present one, so repeating a command
            // does not compound. A normal size of 401 by 300 gives 200 by 150 for half, with the
            // odd pixel dropped, and 802 by 600 for double.
            long width = w->NormalWidth(), height = w->NormalHeight();
            if (message->what == ZWINHALFNORMALSIZE)
            {
                width /= 2;
                height /= 2;
            }
            else if (message->what == ZWINDOUBLENORMALSIZE)
            {
                width *= 2;
                height *= 2;
            }
            w->Resize(width, height);
            // Marks the whole content for drawing after the size has changed, so the area is taken
            // from the new size.
            w->Invalidate();
        }
}

void ZWindowManager::ShowDialogMessage(const boost::shared_ptr<ZMessage>& message)
{
    const auto dialog =
        RequireItem<boost::shared_ptr<ZString>>(message, "DialogName", "Couldn't find DialogName in message");
    const auto source =
        RequireItem<boost::shared_ptr<ZString>>(message, "SourceXML", "Couldn't find SourceXML in message");
    const auto parent = RequireItem<WindowRef>(message, "CmdWindow", "Couldn't find CmdWindow in message");
    // False means that the source did not hold the named dialog, and the request goes down to the
    // managers inside the current window. A resource that cannot be loaded throws instead and is
    // not passed on.
    if (!ShowDialog(dialog, source, parent))
        PostMessageToCurrent(message);
}

} // namespace orvel
