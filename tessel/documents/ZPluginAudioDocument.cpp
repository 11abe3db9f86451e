#include "tessel/documents/ZPluginAudioDocument.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"

#include <cstring>

namespace orvel
{

ZPluginAudioDocument::ZPluginAudioDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZAudioDocument(xml, looper)
{
}

ZPluginAudioDocument::~ZPluginAudioDocument() = default;

bool ZPluginAudioDocument::IsA(const char* className)
{
    if (!className)
        return false;
    for (const char* name :
         {"ZPluginAudioDocumentClass", "ZAudioDocumentClass", "ZDocumentClass", "ZHandlerClass", "ZObject"})
        if (std::strcmp(className, name) == 0)
            return true;
    return false;
}

bool ZPluginAudioDocument::AboutToClose()
{
    return true;
}

bool ZPluginAudioDocument::OpenDocument(boost::shared_ptr<ZFile>)
{
    return true;
}

void ZPluginAudioDocument::SavePreset(boost::shared_ptr<ZXMLElement> target)
{
    boost::shared_ptr<ZXMLElement> preset(new ZXMLElement("preset"));
    preset->AddAttr("name", mName ? mName : "");
    preset->AddAttr("class", "ZPluginAudioDocumentClass");
    preset->AddAttr("version", "1.0");
    preset->AddChildElement(Extract(), 0);
    target->AddChildElement(preset, 0);
}

void ZPluginAudioDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZPRESETSAVE)
    {
        ZAudioDocument::HandleZMessage(message);
        return;
    }
    SavePresetCommand(message, "Plugin Preset");
}

} // namespace orvel
