#include "marlo/vst/MarloDocument.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/elements/ZElement.h"
#include "tessel/elements/ZElementLoading.h"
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
    ZElementNames names(*this);
    ApplyRanges(list, depth, names);
}

void MarloDocument::ApplyRanges(const boost::shared_ptr<ZXMLElement>& list, int depth, ZElementNames& names)
{
    // Groups nest their entries under "subelements"; the depth bound keeps hostile text from
    // exhausting the stack.
    if (!list || depth > 32)
        return;
    for (const boost::shared_ptr<ZXMLElement>& entry : list->ChildElements("element"))
    {
        ApplyRanges(entry->GetChildElement("subelements", 0), depth + 1, names);
        const char* name = entry->GetValue("name");
        const char* minText = entry->GetValue("min");
        const char* maxText = entry->GetValue("max");
        if (!name || !minText || !maxText)
            continue;
        const float min = ZXMLElement::ReadZFloat(minText), max = ZXMLElement::ReadZFloat(maxText);
        boost::shared_ptr<ZElement> target;
        if (std::isfinite(min) && std::isfinite(max) && min < max && names.Find(name, target) && target &&
            target->Type() == ZFLOAT)
            target->SetRange(min, max, true);
    }
}

void MarloDocument::LoadPreset(boost::shared_ptr<ZXMLElement> preset)
{
    // A host's chunk cut short still reads as far as it goes; a preset whose text ends before its
    // end tag, or inside one of its tags, is refused whole rather than half applied.
    if (preset && !preset->IsWhole())
        ZTHROW(-1, "Damaged preset: its text ends before the preset does.");
    ZPluginPresetsAudioDocument::LoadPreset(preset);
}

void MarloDocument::PresetChecked(const boost::shared_ptr<ZXMLElement>& document)
{
    // A preset that the document refuses must change nothing: the ranges are taken once its values
    // have passed the check, before they are loaded.
    ApplyRanges(document->GetChildElement("elements", 0), 0);
}

void RegisterMarloDocument(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("MarloDocumentClass", new ZStandardCreator<MarloDocument>(registry->App()));
}

} // namespace orvel
