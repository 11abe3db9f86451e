#pragma once
// The plug-in's document class: a plug-in audio document with the factory presets of its setup
// (the programs the host sees: their number, names and program changes) and four preset memories,
// A to D, that save and recall the whole document state; after a recall the optional discrete
// elements "PresetAActive" to "PresetDActive" show which memory was recalled last.
// Thread: messages on the thread that drains the application's queue; the host calls NumPresets,
// GetPresetName, ActivatePreset, SavePreset and LoadPreset on its own thread.

#include "tessel/documents/ZPluginAudioDocument.h"

#include <vector>

namespace orvel
{

class ZPluginPresetsAudioDocument : public ZPluginAudioDocument
{
public:
    ZPluginPresetsAudioDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZPluginPresetsAudioDocument() override;

    bool IsA(const char* className) override;
    // PLUGINSAVETOPRESETA .. PLUGINRECALLPRESETD; everything else to the plug-in audio document.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SetNewDocumentState() override;
    // Takes a <preset> (version "1.0" and a <document> child, else an alert and no change) or, as a
    // host chunk may hold, a bare <document>. Throws ZException -1 for no element.
    void LoadPreset(boost::shared_ptr<ZXMLElement> preset) override;
    // The number of factory presets, but at least 1.
    virtual long NumPresets() const;
    // The factory preset's "name"; "Init" past the list.
    virtual ZString GetPresetName(unsigned long index) const;
    // Loads factory preset index; nothing past the list.
    virtual void ActivatePreset(unsigned long index);

    // memory 0 .. 3 is A .. D; others are ignored.
    void SaveToPresetMemory(int memory);
    void RecallFromPresetMemory(int memory);

private:
    std::vector<boost::shared_ptr<ZXMLElement>> mPresetMemories;
    std::vector<boost::shared_ptr<ZXMLElement>> mPresets;
};

} // namespace orvel
