#include "marlo/vst/MarloDocument.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <cmath>

namespace orvel
{

MarloDocument::MarloDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZAudioDocument(xml, looper), ZPluginPresetsAudioDocument(xml, looper)
{
}

void MarloDocument::ApplyRanges(const boost::shared_ptr<ZXMLElement>& list, int depth)
{
    // Groups nest their entries under "subelements"; the depth bound keeps hostile text from
    // exhausting the stack.
    if (!list || depth > 32)
        return;
    for (const boost::shared_ptr<ZXMLElement>& entry : list->ChildElements("element"))
    {
        ApplyRanges(entry->GetChildElement("subelements", 0), depth + 1);
        const char* name = entry->GetValue("name");
        if (!name || !entry->HasAttr("min") || !entry->HasAttr("max"))
            continue;
        const float min = entry->GetZFloat("min"), max = entry->GetZFloat("max");
        boost::shared_ptr<ZElement> target;
        if (std::isfinite(min) && std::isfinite(max) && min < max && GetElement(ZString(name), target) &&
            target && target->Type() == ZFLOAT)
            target->SetRange(min, max, true);
    }
}

void MarloDocument::LoadPreset(boost::shared_ptr<ZXMLElement> preset)
{
    // A host's chunk cut short still reads as far as it goes; a preset whose text ends before its
    // end tag, or inside one of its tags, is refused whole rather than half applied.
    if (preset && !preset->IsWhole())
        ZTHROW(-1, "Damaged preset: its text ends before the preset does.");
    boost::shared_ptr<ZXMLElement> document = preset;
    if (preset && preset->IsName("preset"))
        document = preset->IsValue("version", "1.0") ? preset->GetChildElement("document", 0) : nullptr;
    if (document)
    {
        // A preset that the document refuses must change nothing: its values are checked before
        // any range is taken.
        CheckDocumentElement(document);
        ApplyRanges(document->GetChildElement("elements", 0), 0);
    }
    ZPluginPresetsAudioDocument::LoadPreset(preset);
}

void RegisterMarloDocument(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("MarloDocumentClass", new ZStandardCreator<MarloDocument>(registry->App()));
}

} // namespace orvel
