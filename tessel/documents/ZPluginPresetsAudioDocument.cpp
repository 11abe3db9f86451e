#include "tessel/documents/ZPluginPresetsAudioDocument.h"

#include "tessel/core/ZAlert.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <cstring>

namespace orvel
{

namespace
{

constexpr int kMemoryCount = 4;
const char* const kActiveNames[kMemoryCount] = {"PresetAActive", "PresetBActive", "PresetCActive",
                                                "PresetDActive"};

void CannotLoad(const char* text)
{
    ZAlert::ShowAlert(kZAlertError, false, ZString("Could not load preset"), ZString(text));
}

} // namespace

ZPluginPresetsAudioDocument::ZPluginPresetsAudioDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZAudioDocument(xml, looper), ZPluginAudioDocument(xml, looper), mPresetMemories(kMemoryCount)
{
    if (auto presets = xml->GetChildElement("presets", 0))
        for (long i = 0; i < presets->NumChildElements("preset"); i++)
            mPresets.push_back(presets->GetChildElement("preset", int(i)));
}

ZPluginPresetsAudioDocument::~ZPluginPresetsAudioDocument()
{
    mPresets.clear();
    mPresetMemories.clear();
}

bool ZPluginPresetsAudioDocument::IsA(const char* className)
{
    if (!className)
        return false;
    for (const char* name : {"ZPluginPresetsAudioDocumentClass", "ZAudioDocumentClass", "ZDocumentClass",
                             "ZHandlerClass", "ZObject"})
        if (std::strcmp(className, name) == 0)
            return true;
    return false;
}

void ZPluginPresetsAudioDocument::SetNewDocumentState() {}

void ZPluginPresetsAudioDocument::LoadPreset(boost::shared_ptr<ZXMLElement> preset)
{
    if (!preset)
        ZTHROW(-1, "Malformed Preset file");
    // A host chunk may hold the document alone, without the wrapper that carries the version.
    if (preset->IsName("document"))
    {
        ApplyDocumentElement(preset);
        return;
    }
    const char* version = preset->GetValue("version");
    if (!version || std::strcmp(version, "1.0") != 0)
    {
        CannotLoad("Incorrect Preset version.");
        return;
    }
    auto document = preset->GetChildElement("document", 0);
    if (!document)
    {
        CannotLoad("Corrupted Preset file.");
        return;
    }
    ApplyDocumentElement(document);
}

long ZPluginPresetsAudioDocument::NumPresets() const
{
    return mPresets.empty() ? 1 : long(mPresets.size());
}

ZString ZPluginPresetsAudioDocument::GetPresetName(unsigned long index) const
{
    if (index >= mPresets.size())
        return ZString("Init");
    const char* name = mPresets[index]->GetValue("name");
    return ZString(name ? name : "");
}

void ZPluginPresetsAudioDocument::ActivatePreset(unsigned long index)
{
    if (index >= mPresets.size())
        return;
    LoadPreset(mPresets[index]);
}

void ZPluginPresetsAudioDocument::SaveToPresetMemory(int memory)
{
    if (unsigned(memory) >= unsigned(kMemoryCount))
        return;
    boost::shared_ptr<ZXMLElement> saved(new ZXMLElement());
    SavePreset(saved);
    mPresetMemories[size_t(memory)] = saved;
}

void ZPluginPresetsAudioDocument::RecallFromPresetMemory(int memory)
{
    if (unsigned(memory) >= unsigned(kMemoryCount) || !mPresetMemories[size_t(memory)])
        return;
    // The memory holds the text of one <preset>, read back as a document of its own.
    const boost::shared_ptr<ZXMLElement>& saved = mPresetMemories[size_t(memory)];
    ZXMLDocument text(saved->mText, int(saved->mLength));
    auto preset = text.GetChildElement("preset", 0);
    if (!preset)
        return;
    LoadPreset(preset);
    for (int k = 0; k < kMemoryCount; k++)
    {
        boost::shared_ptr<ZElement> flag;
        if (GetElement(ZString(kActiveNames[k]), flag))
            flag->SetDiscrete(k == memory ? 1 : 0, false, nullptr);
    }
}

void ZPluginPresetsAudioDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case PLUGINSAVETOPRESETA:
    case PLUGINSAVETOPRESETB:
    case PLUGINSAVETOPRESETC:
    case PLUGINSAVETOPRESETD:
        SaveToPresetMemory(int(message->what - PLUGINSAVETOPRESETA) / 2);
        break;
    case PLUGINRECALLPRESETA:
    case PLUGINRECALLPRESETB:
    case PLUGINRECALLPRESETC:
    case PLUGINRECALLPRESETD:
        RecallFromPresetMemory(int(message->what - PLUGINRECALLPRESETA) / 2);
        break;
    default:
        ZPluginAudioDocument::HandleZMessage(message);
    }
}

} // namespace orvel
