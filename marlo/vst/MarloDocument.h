#pragma once
// Marlo's document: the framework's plug-in presets document, whose float elements take the range a
// preset carries for them before its values are loaded. A band's Q range follows the band's filter
// type, so a saved Q is only meaningful in the range it was saved with.
// Thread: as the presets document.

#include "tessel/documents/ZPluginPresetsAudioDocument.h"

namespace orvel
{

class ZClassRegistry;
class ZElementNames;

class MarloDocument : public ZPluginPresetsAudioDocument
{
public:
    MarloDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);

    // Refuses a preset whose text is not whole (a chunk cut short), checks the preset's values as the
    // document's loader does (a refused preset throws ZException -1 and changes nothing), takes the ranges of
    // its float entries ("min" below "max", both finite), then loads the preset as the presets document does.
    void LoadPreset(boost::shared_ptr<ZXMLElement> preset) override;

protected:
    // Takes the ranges of the checked preset's float entries.
    void PresetChecked(const boost::shared_ptr<ZXMLElement>& document) override;

private:
    // Takes the min and max of each float entry (groups' entries too) as its element's range.
    void ApplyRanges(const boost::shared_ptr<ZXMLElement>& list, int depth);
    void ApplyRanges(const boost::shared_ptr<ZXMLElement>& list, int depth, ZElementNames& names);
};

// "MarloDocumentClass"
void RegisterMarloDocument(ZClassRegistry* registry);

} // namespace orvel
