/*
 * Connects the document layer to the application layer in two ways: creators stored in the class
 * registry under text names, and two adapter objects installed behind abstract interfaces. The
 * adapters forward each call to the concrete manager classes, whose headers are included here, so
 * callers can work through the interfaces alone. Registration installs the adapters first and then
 * adds the creators, all bound to the registry's application.
 */
#include "tessel/documents/ZDocumentClasses.h"

#include "tessel/documents/ZAudioDocument.h"
#include "tessel/audio/ZAudioEdit.h"
#include "tessel/documents/ZAudioFormatElement.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/app/ZDocumentServices.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/documents/ZPasteDataManager.h"
#include "tessel/documents/ZPluginPresetsAudioDocument.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tessel/documents/ZPrefsDocument.h"
#include "tessel/core/ZXMLElement.h"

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
        // Any other value of "class" gets the plain manager, so a misspelled name raises no error
        // here. The caller receives an owning pointer and gives it back through Delete.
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
    // The overload follows the pointer's declared type, and the full class is known here, so the
    // matching destructor runs.
    void Delete(ZDocumentManager* manager) override { delete manager; }
    void Delete(ZPreferenceManager* manager) override { delete manager; }
    void Delete(ZPasteDataManager* manager) override { delete manager; }
    void HandleZMessage(ZDocumentManager* manager, boost::shared_ptr<ZMessage> message) override
    {
        manager->HandleZMessage(message);
    }
    void PostZMessage(ZDocumentManager* manager, boost::shared_ptr<ZMessage> message) override
    {
        manager->PostZMessage(message);
    }
    bool CloseAll(ZDocumentManager* manager) override
    {
        // Each successful close takes its document out of the list, which ends the loop in time.
        // The first refusal stops it: if the second of three documents refuses, one is gone, two
        // stay open and the result is false. An empty manager gives true.
        while (manager->NumDocuments() > 0)
            if (!manager->CloseCurrentDocument())
                return false;
        return true;
    }
    boost::shared_ptr<ZDocument> CurrentDocument(ZDocumentManager* manager) override
    {
        // Null when the manager has no documents, because Document() checks the index.
        return manager->Document(manager->CurrentIndex());
    }
};

// The crossfade settings new audio edits read from the preference manager.
class AudioEditPreferences : public ZAudioEditPreferences
{
public:
    bool FindBlend(ZPreferenceManager* manager, const char* name,
                   boost::shared_ptr<ZAudioBlend>& value) override
    {
        return manager->FindPreferenceObject(name, value);
    }
    bool FindBool(ZPreferenceManager* manager, const char* name, bool& value) override
    {
        return manager->FindPreferenceObject(name, value);
    }
};

} // namespace

void RegisterDocumentClasses(ZClassRegistry* registry)
{
    // Function-local statics outlive this call, so the installed pointers stay valid afterwards,
    // and a second registry installs the same objects again.
    static DocumentServices services;
    ZDocumentServices::Install(&services);
    static AudioEditPreferences audioEditPreferences;
    ZAudioEditPreferences::Install(&audioEditPreferences);
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZDocumentClass", new ZStandardCreator<ZDocument>(app));
    registry->AddClassWithCreator("ZAudioDocumentClass", new ZStandardCreator<ZAudioDocument>(app));
    registry->AddClassWithCreator("ZAudioFormatElementClass", new ZStandardCreator<ZAudioFormatElement>(app));
    registry->AddClassWithCreator("ZPrefsDocumentClass", new ZStandardCreator<ZPrefsDocument>(app));
}

void RegisterPluginDocumentClasses(ZClassRegistry* registry)
{
    // Adds the class only; the services and the preference lookup come from
    // RegisterDocumentClasses.
    registry->AddClassWithCreator("ZPluginPresetsAudioDocumentClass",
                                  new ZStandardCreator<ZPluginPresetsAudioDocument>(registry->App()));
}

} // namespace orvel
