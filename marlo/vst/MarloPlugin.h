#pragma once
// The equaliser's application object: the framework's plug-in application that activates the
// editor font while it lives and installs no Apple-event handler. Its setup resource builds the
// plug-in audio manager (a host-driven signal looper) and the document manager, whose first document
// type it makes at once: the plug-in presets document with the equaliser network, which becomes the
// current document the VST effect object works on.
// Thread: the host thread that created the plug-in.

#include "tessel/plugin/ZPlugin.h"

namespace orvel
{

class MarloPlugin : public ZPlugin
{
public:
    // Registers the document and signal graph classes; the entry adds the equaliser's.
    MarloPlugin();
    ~MarloPlugin() override;

    // The queue timer, then the editor font "Zeph 5pt.ttf" from the bundle.
    void Initialize() override;
    long InstallAEHandler() override { return 0; }
    // Makes the plug-in audio manager and configures it (a later element replaces the manager).
    void AddAudioManager(boost::shared_ptr<ZXMLElement> element) override;
    // Builds the document manager, then a new document of its first document type.
    void AddDocumentManager(boost::shared_ptr<ZXMLElement> element) override;

    // Lists the current document's exposed float and discrete leaves as the host's parameters, in
    // document order; the application becomes a target of each.
    void MapDocumentElements();
    unsigned long FontContainer() const { return mFontContainer; }

private:
    unsigned long mFontContainer = 0;
};

} // namespace orvel
