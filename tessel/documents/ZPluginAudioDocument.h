#pragma once
// The audio document as a plug-in uses it: its presets are <preset> elements (the same text serves
// as preset file and as the host's chunk), it answers Save Preset with the "Plugin Preset" type,
// always agrees to close and accepts any file without reading it. A base only: the plug-in
// registers the presets document built on it.
// Thread: as the audio document; the host calls SavePreset on its own thread.

#include "tessel/documents/ZAudioDocument.h"

namespace orvel
{

class ZPluginAudioDocument : public virtual ZAudioDocument
{
public:
    // Builds the audio-document part only when it is the object being made; a derived class builds
    // that part itself.
    ZPluginAudioDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZPluginAudioDocument() override;

    bool IsA(const char* className) override;
    bool AboutToClose() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Appends <preset name class="ZPluginAudioDocumentClass" version="1.0"> holding the document.
    void SavePreset(boost::shared_ptr<ZXMLElement> target) override;
    bool OpenDocument(boost::shared_ptr<ZFile> file) override;
};

} // namespace orvel
