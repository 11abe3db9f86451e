#pragma once
// The document layer's services to the application object: making, driving and deleting the
// document manager, the preference manager and the paste history that the setup resource names.
// The document layer builds on the signal graph, which builds on this library, so the application
// reaches those classes through this interface; the document layer installs it when it registers
// its classes. Without it the application makes none of these managers.
// Thread: installed before any application is built; then only read.

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZApp;
class ZDocument;
class ZDocumentManager;
class ZMessage;
class ZPasteDataManager;
class ZPreferenceManager;
class ZXMLElement;

class ZDocumentServices
{
public:
    virtual ~ZDocumentServices() = default;

    // Each throws ZException when the element cannot be made into its manager.
    virtual ZDocumentManager* MakeDocumentManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;
    virtual ZPreferenceManager* MakePreferenceManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;
    virtual ZPasteDataManager* MakePasteDataManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;
    virtual void Delete(ZDocumentManager* manager) = 0;
    virtual void Delete(ZPreferenceManager* manager) = 0;
    virtual void Delete(ZPasteDataManager* manager) = 0;

    virtual void HandleZMessage(ZDocumentManager* manager, boost::shared_ptr<ZMessage> message) = 0;
    // Queues the message for the manager's looper (ZHandler::PostZMessage).
    virtual void PostZMessage(ZDocumentManager* manager, boost::shared_ptr<ZMessage> message) = 0;
    // Closes the current document while there are documents; false at the first refusal.
    virtual bool CloseAll(ZDocumentManager* manager) = 0;
    virtual boost::shared_ptr<ZDocument> CurrentDocument(ZDocumentManager* manager) = 0;

    // The installed services; null while the document layer is not part of the program.
    static ZDocumentServices* Installed();
    static void Install(ZDocumentServices* services);
};

} // namespace orvel
