#pragma once
// The command layer's services to the application object: making and deleting the command list the
// setup resource names, running start-up commands, building the system menu bar and bringing its
// menus up to date when one opens. The command list is a document, and documents build on the signal
// graph above this library, so the application reaches the command layer through this interface,
// which the layer installs (InstallCommandServices). Without it the application makes no command list
// and no menu bar.
// Thread: installed before any application is built; then only read.

#include <boost/shared_ptr.hpp>

struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;

namespace orvel
{

class ZApp;
class ZCommandList;
class ZMenu;
class ZString;
class ZToolbar;
class ZXMLElement;

class ZCommandServices
{
public:
    virtual ~ZCommandServices() = default;

    // Throws ZException when the element cannot be made into a command list.
    virtual ZCommandList* MakeCommandList(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;
    virtual void Delete(ZCommandList* commands) = 0;
    // Dispatches the command of that name; false when the list has none.
    virtual bool RunCommand(ZCommandList* commands, const ZString& name) = 0;
    // ZApp::CreateSysMenuBar, which the command layer builds.
    virtual void CreateSysMenuBar(ZApp* app, boost::shared_ptr<ZXMLElement> menubar) = 0;
    // ZMenu::InitMenu on the menu bar's root.
    virtual void InitMenu(ZMenu* root, MenuRef menu, long position) = 0;
    // The toolbar model built from the setup's <toolbarmanager>, with the application as looper.
    virtual boost::shared_ptr<ZToolbar> MakeToolbar(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;

    // The installed services; null while the command layer is not part of the program.
    static ZCommandServices* Installed();
    static void Install(ZCommandServices* services);
};

// Installs the command layer's services (defined with ZApp::CreateSysMenuBar, in tessel/macos).
void InstallCommandServices();

} // namespace orvel
