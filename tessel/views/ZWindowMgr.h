#pragma once
// Window types, document maps and the window manager. A window type names a window class and keeps
// the <windowtype> element every window of the type is built from; a document map says which window
// type opens for which documents and whether it is shown. A window manager knows one level of the
// application's window tree: its types and maps, the windows it opened and the current one; windows
// own further managers for their child windows. The manager opens, retargets and closes windows as
// documents come and go, runs dialogs described in XML setup resources, and hands messages down its
// tree by direct calls.
// Thread: the user-interface thread. The three lists take their locks only to append and remove.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace platform::toolbox
{
struct Window;
}
typedef platform::toolbox::Window* WindowRef;

namespace orvel
{

class ZApp;
class ZClassRegistry;
class ZDocument;
class ZMenu;
class ZWindow;

class ZWindowType
{
public:
    // An element with another tag name leaves the type empty.
    explicit ZWindowType(boost::shared_ptr<ZXMLElement> element);
    ~ZWindowType();
    ZWindowType(const ZWindowType&) = delete;
    ZWindowType& operator=(const ZWindowType&) = delete;

    // A new window of the type's class built from its element; empty for a type without "class".
    // The registry's exception for an unregistered class passes.
    boost::shared_ptr<ZWindow> CreateInstance(ZApp* app);

    char* mName = nullptr;
    char* mClass = nullptr;
    boost::shared_ptr<ZXMLElement> mXML;
};

class ZDocumentMap
{
public:
    ZDocumentMap() = default;
    explicit ZDocumentMap(boost::shared_ptr<ZXMLElement> element);
    ~ZDocumentMap();
    ZDocumentMap(const ZDocumentMap&) = delete;
    ZDocumentMap& operator=(const ZDocumentMap&) = delete;

    // Whether the map fits a document: its type string and its class, where the map names them.
    bool Accepts(ZDocument* document) const;

    char* mDocName = nullptr;
    char* mDocClass = nullptr;
    char* mWinName = nullptr;
    int32_t mMatchDocName = 0;
    int32_t mMatchDocClass = 0;
    int32_t mShow = 0;
};

// A window class that runs application-modally; ShowDialog runs windows of such classes.
class ZModalDialog
{
public:
    virtual ~ZModalDialog() = default;
    virtual long Run(WindowRef parent) = 0;
};

class ZWindowManager : public ZHandler
{
public:
    ZWindowManager(boost::shared_ptr<ZXMLElement> element, ZApp* app);
    ~ZWindowManager() override;

    // The manager has no XML writer: both throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Builds and runs the dialog named dialogName from the setup resource sourceXML: false when the
    // resource's first <windowtype> is not that dialog or its class is no dialog. Throws ZException -1
    // for a missing resource and 4 for one without a valid signature.
    virtual bool ShowDialog(boost::shared_ptr<ZString> dialogName, boost::shared_ptr<ZString> sourceXML,
                            WindowRef sysParent);
    virtual ZList<boost::shared_ptr<ZWindow>> GetToolWindowList(bool withMDIFrames);

    void AddDocumentMapTypes(boost::shared_ptr<ZXMLElement> element);
    void AddWindowTypes(boost::shared_ptr<ZXMLElement> element);
    void NewWindow(const char* typeName);
    long NumWindows() const { return mWindowInstances.CountItems(); }
    boost::shared_ptr<ZWindow> Window(int index) const;
    boost::shared_ptr<ZWindow> FirstWindow();
    void SetCurrentWindow(int index);
    int CurrentIndex() const { return mCurrentIndex; }
    void PrevWindow() { SetCurrentWindow(mCurrentIndex - 1); }
    void NextWindow() { SetCurrentWindow(mCurrentIndex + 1); }
    void CloseCurrentWindow();
    void Invalidate();
    void SetMenu(ZMenu* menu);
    ZMenu* Menu() const { return mMenu; }
    void PrintWindows(int depth);
    void PostMessageToWindows(boost::shared_ptr<ZMessage> message);
    void PostMessageToAll(boost::shared_ptr<ZMessage> message);
    void PostMessageToCurrent(boost::shared_ptr<ZMessage> message);
    void SetParentWindow(ZWindow* window) { mParentWindow = window; }
    ZWindow* ParentWindow() const { return mParentWindow; }
    long NumDocumentMaps() const { return mDocumentMaps.CountItems(); }
    ZDocumentMap* DocumentMap(int i) const { return mDocumentMaps.ItemAt(i); }
    long NumWindowTypes() const { return mWindowTypes.CountItems(); }
    ZWindowType* WindowType(int i) const { return mWindowTypes.ItemAt(i); }

private:
    void DocumentNew(const boost::shared_ptr<ZMessage>& message);
    void DocumentChanged(const boost::shared_ptr<ZMessage>& message);
    void DocumentClosed(const boost::shared_ptr<ZMessage>& message);
    void WindowNew(const boost::shared_ptr<ZMessage>& message);
    void ShowWindows(const boost::shared_ptr<ZMessage>& message);
    void NamedManagerCommand(const boost::shared_ptr<ZMessage>& message);
    void SizePreset(const boost::shared_ptr<ZMessage>& message);
    void ShowDialogMessage(const boost::shared_ptr<ZMessage>& message);
    // Each window's own managers handle the message, window by window.
    void ToOwnManagers(const boost::shared_ptr<ZMessage>& message, const boost::shared_ptr<ZWindow>& window);
    bool IsNamed(const boost::shared_ptr<ZString>& name) const;

    int32_t mUntitledCount = 0;
    ZList<ZDocumentMap*> mDocumentMaps{"document maps"};
    ZList<ZWindowType*> mWindowTypes{"window types"};
    ZList<boost::shared_ptr<ZWindow>> mWindowInstances{"window instances"};
    int32_t mCurrentIndex = 0;
    ZMenu* mMenu = nullptr;
    ZWindow* mParentWindow = nullptr;
};

// Registers the window and view classes with an application's class registry under their registry
// names, in the framework's order, and installs the services through which the application makes
// its window manager.
void RegisterViewClasses(ZClassRegistry* registry);

} // namespace orvel
