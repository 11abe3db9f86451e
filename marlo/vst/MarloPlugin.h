#pragma once
// The equaliser's application object: the framework's plug-in application that activates the
// editor font while it lives, installs no Apple-event handler, and serves the VST effect object its
// audio engine and document. Until the framework's audio manager and document manager are part of the
// build it makes both itself from its setup resource: a host-driven signal looper at 44100 Hz with
// passes and blocks of 512 frames, and the plug-in presets document.
// Thread: the host thread that created the plug-in.

#include "marlo/vst/ZVSTPluginServices.h"
#include "tessel/common/ZPlugin.h"

#include <memory>

namespace orvel
{

class MarloPresetsDocument;

class MarloPlugin : public ZPlugin, public ZVSTPluginServices
{
public:
    // Registers the signal graph's classes; the entry adds the equaliser's.
    MarloPlugin();
    ~MarloPlugin() override;

    // The queue timer, then the editor font "Zeph 5pt.ttf" from the bundle.
    void Initialize() override;
    long InstallAEHandler() override { return 0; }
    void AddAudioManager(boost::shared_ptr<ZXMLElement> element) override;
    // Builds the first "document" of the manager element.
    void AddDocumentManager(boost::shared_ptr<ZXMLElement> element) override;

    // Lists the document's exposed float and discrete leaves as the host's parameters, in document
    // order; the application becomes a target of each.
    void MapDocumentElements();
    MarloPresetsDocument* Document() const { return mDocument.get(); }
    unsigned long FontContainer() const { return mFontContainer; }

    // ZVSTPluginServices
    ZSignalLooper* SignalLooper() override { return mLooper.get(); }
    boost::shared_ptr<ZSignalBay> OutputSignalBay() override;
    long DocumentLatency() override;
    void HandleDocumentMessage(boost::shared_ptr<ZMessage> message) override;
    bool HasPresets() override { return mDocument != nullptr; }
    long NumPresets() override;
    ZString GetPresetName(unsigned long index) override;
    void ActivatePreset(unsigned long index) override;
    void SavePreset(boost::shared_ptr<ZXMLElement> element) override;
    void LoadPreset(boost::shared_ptr<ZXMLElement> element) override;

private:
    void AttachIfReady();

    unsigned long mFontContainer = 0;
    std::unique_ptr<ZSignalLooper> mLooper;
    std::unique_ptr<MarloPresetsDocument> mDocument;
};

} // namespace orvel
