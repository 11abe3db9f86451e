#pragma once
// The window layer's services to the application object: making, driving and deleting the window
// manager that the setup resource names. The window layer builds on the document and command layers,
// which build on this library, so the application reaches the manager through this interface, which
// the window layer installs when it registers its classes. Without it the application makes no
// window manager.
// Thread: installed before any application is built; then only read.

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZApp;
class ZMessage;
class ZWindowManager;
class ZXMLElement;

class ZWindowServices
{
public:
    virtual ~ZWindowServices() = default;
    // Throws ZException when the element cannot be made into a window manager.
    virtual ZWindowManager* MakeWindowManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;
    virtual void Delete(ZWindowManager* manager) = 0;
    virtual void HandleZMessage(ZWindowManager* manager, boost::shared_ptr<ZMessage> message) = 0;
    // The installed services; null while the window layer is not part of the program.
    static ZWindowServices* Installed();
    static void Install(ZWindowServices* services);
};

} // namespace orvel
