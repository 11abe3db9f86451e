// The window layer's classes in the class registry, and the services through which the application
// makes its window manager.

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/app/ZWindowServices.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZMsgWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "tessel/views/macos/ZCarbonPane.h"

namespace orvel
{

namespace
{

class WindowServices : public ZWindowServices
{
public:
    ZWindowManager* MakeWindowManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        return new ZWindowManager(xml, app);
    }
    void Delete(ZWindowManager* manager) override { delete manager; }
    void HandleZMessage(ZWindowManager* manager, boost::shared_ptr<ZMessage> message) override
    {
        manager->HandleZMessage(message);
    }
};

} // namespace

void RegisterViewClasses(ZClassRegistry* registry)
{
    static WindowServices services;
    ZWindowServices::Install(&services);
    ZApp* app = registry->App();
    // In the framework's order of registry names.
    registry->AddClassWithCreator("ZWindowClass", new ZStandardCreator<ZWindow>(app));
    registry->AddClassWithCreator("ZCarbonPaneClass", new ZStandardCreator<ZCarbonPane>(app));
    registry->AddClassWithCreator("ZMsgWindowClass", new ZStandardCreator<ZMsgWindow>(app));
    registry->AddClassWithCreator("ZViewClass", new ZStandardCreator<ZView>(app));
}

} // namespace orvel
