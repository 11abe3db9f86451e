/*
 * Builds and tears down what the equaliser application runs on: the class registry, the audio
 * manager, the first document and the editor font. The constructor registers classes before the
 * setup resource is read; the two Add methods then put in the plug-in audio manager and create a
 * document, which MapDocumentElements needs. Teardown tests for zero and null members, so a
 * half-built application can be destroyed too.
 */
#include "marlo/vst/MarloPlugin.h"

#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalLooper.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/core/ZMessage.h"
#include "tessel/audiomgr/ZPluginAudioMgr.h"
#include "tessel/plugindocument/ZPluginDocument.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

namespace orvel
{

MarloPlugin::MarloPlugin()
{
    RegisterDocumentClasses(ClassRegistry());
    RegisterPluginDocumentClass(ClassRegistry());
    RegisterSignalBayClasses(ClassRegistry());
}

MarloPlugin::~MarloPlugin()
{
    // Still zero when Initialize never ran, as when the build failed before it.
    if (mFontContainer)
        UnloadFont(mFontContainer);
    mFontContainer = 0;
    // The document's network leaves the engine before the engine goes; the documents themselves go
    // with the application.
    if (mDocumentManager)
    {
        try
        {
            auto document = boost::dynamic_pointer_cast<ZAudioDocument>(CurrentDocument());
            if (boost::shared_ptr<ZSignalBay> network = document ? document->GetOutputSignalBay() : nullptr)
            {
                network->ClearAllRoutes();
                // The application itself becomes the network's looper, so the network does not
                // keep pointing at the engine deleted below.
                network->SetLooper(this);
            }
        }
        catch (const ZException&)
        {
            // No current document: nothing is bound to the engine.
        }
    }
    delete mAudioManager;
    mAudioManager = nullptr;
}

void MarloPlugin::Initialize()
{
    ZPlugin::Initialize();
    mFontContainer = LoadFont(ZString("Zeph 5pt.ttf"));
}

void MarloPlugin::AddAudioManager(boost::shared_ptr<ZXMLElement> element)
{
    ZPlugin::AddAudioManager(element);
    if (mAudioManager)
        delete mAudioManager;
    // Null while the new manager is constructed: if that throws, the destructor does not delete
    // the old one a second time.
    mAudioManager = nullptr;
    auto* manager = new ZPluginAudioManager(element, this);
    mAudioManager = manager;
    manager->SetAudioDriverConfig({}, {}, {}, 44100.0f, 2, 16, 44100.0f, 2, 16);
}

void MarloPlugin::AddDocumentManager(boost::shared_ptr<ZXMLElement> element)
{
    ZPlugin::AddDocumentManager(element);
    // The host sees one document from the start: a new one of the first type the setup names.
    boost::shared_ptr<ZXMLElement> types = element->GetChildElement("documenttypes", 0);
    boost::shared_ptr<ZXMLElement> type = types ? types->GetChildElement("doctype", 0) : nullptr;
    const char* name = type ? type->GetValue("name") : nullptr;
    if (!name)
        ZTHROW(-1, "The document manager names no document type.");
    boost::shared_ptr<ZMessage> message(new ZMessage(ZDOCUMENTNEW));
    message->AddObject("filename", boost::shared_ptr<ZString>(new ZString(name)));
    // Handled in this call instead of posted, so the document exists when this method returns.
    HandleZMessage(message);
}

void MarloPlugin::MapDocumentElements()
{
    ConstructElementMap(CurrentDocument());
}

} // namespace orvel
