/*
 * Connects the document layer to the application. RegisterDocumentClasses installs one service
 * object, through which the layer makes, deletes and drives its managers, and then registers
 * creators for the document classes by name. The plug-in presets document has a registration call
 * of its own, which installs no services.
 */
#include "tessel/common/ZDocumentClasses.h"

#include "tessel/common/ZAudioDocument.h"
#include "tessel/common/ZAudioFormatElement.h"
#include "tessel/common/ZClassRegistry.h"
#include "tessel/common/ZDocument.h"
#include "tessel/common/ZDocumentServices.h"
#include "tessel/common/ZFileDocumentMgr.h"
#include "tessel/common/ZPasteDataManager.h"
#include "tessel/common/ZPluginPresetsAudioDocument.h"
#include "tessel/common/ZPreferenceManager.h"
#include "tessel/common/ZPrefsDocument.h"
#include "tessel/common/ZXMLElement.h"

namespace orvel
{

namespace
{

// What the application needs of the document layer's managers.
class DocumentServices : public ZDocumentServices
{
public:
    ZDocumentManager* MakeDocumentManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        // A class value that does not match falls back to the plain manager without any report.
        if (xml->IsValue("class", "ZFileDocumentManager"))
            return new ZFileDocumentManager(xml, app);
        return new ZDocumentManager(xml, app);
    }
    ZPreferenceManager* MakePreferenceManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        return new ZPreferenceManager(xml, AppAsLooper(app));
    }
    ZPasteDataManager* MakePasteDataManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        return new ZPasteDataManager(xml, AppAsLooper(app));
    }
    // The manager may be a ZFileDocumentManager made above, so this delete relies on
    // ZDocumentManager having a virtual destructor.
    void Delete(ZDocumentManager* manager) override { delete manager; }
    void Delete(ZPreferenceManager* manager) override { delete manager; }
    void Delete(ZPasteDataManager* manager) override { delete manager; }
    void HandleZMessage(ZDocumentManager* manager, boost::shared_ptr<ZMessage> message) override
    {
        manager->HandleZMessage(message);
    }
    bool CloseAll(ZDocumentManager* manager) override
    {
        // Ends when the count reaches zero or at the first close that is refused. Documents closed
        // before a refusal stay closed, and the rest stay open.
        while (manager->NumDocuments() > 0)
            if (!manager->CloseCurrentDocument())
                return false;
        return true;
    }
    boost::shared_ptr<ZDocument> CurrentDocument(ZDocumentManager* manager) override
    {
        return manager->Document(manager->CurrentIndex());
    }
};

} // namespace

void RegisterDocumentClasses(ZClassRegistry* registry)
{
    // Static because Install gets a bare address, so the object must outlive this call. A second
    // call hands over the same object.
    static DocumentServices services;
    ZDocumentServices::Install(&services);
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZDocumentClass", new ZStandardCreator<ZDocument>(app));
    registry->AddClassWithCreator("ZAudioDocumentClass", new ZStandardCreator<ZAudioDocument>(app));
    registry->AddClassWithCreator("ZAudioFormatElementClass", new ZStandardCreator<ZAudioFormatElement>(app));
    registry->AddClassWithCreator("ZPrefsDocumentClass", new ZStandardCreator<ZPrefsDocument>(app));
}

void RegisterPluginDocumentClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZPluginPresetsAudioDocumentClass",
                                  new ZStandardCreator<ZPluginPresetsAudioDocument>(registry->App()));
}

} // namespace orvel
