#pragma once
// The framework's simplest plug-in document: a document that owns one root signal bay, built from
// its "bay" child on the audio manager's signal looper, and forwards the bay's channels, ports,
// presets, latency and processing. Any application's setup can name it as "ZPluginDocumentClass".
// Thread: built and configured on the thread that drains the application's queue; Process on the
// thread that drives the signal graph.

#include "tessel/documents/ZDocument.h"

#include <cstdint>

namespace orvel
{

class ZClassRegistry;
class ZSignalBay;
class ZSignalPort;

class ZPluginDocument : public ZDocument
{
public:
    // Throws ZException -1 "Plugin Document does not contain a Bay." without a "bay" child, and -1
    // when the application has no audio manager with a signal looper to bind the bay to.
    ZPluginDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZPluginDocument() override;

    // <plugindoc name class="ZPluginDocumentClass"> holding the root bay's own XML, and nothing else.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // The bay's element tree first, then the document's own.
    bool GetElement(const ZString& name, boost::shared_ptr<ZElement>& out) override;

    virtual int32_t InputChannels();
    virtual int32_t OutputChannels();
    virtual int32_t ControlImports();
    virtual int32_t NumPresets();
    virtual unsigned long Latency();
    // Throws ZException -1 "Signal Bay could not be Initialized." when the bay refuses.
    virtual void Init();
    virtual void SetSampleRate(float rate);
    // Throws ZException -1 "Unable to change the buffer size." when the bay refuses the new size
    // (which it keeps).
    virtual void SetBufferSize(uint32_t frames);
    // Hands the "presets" of the element's first "bay" child to the bay's preset loader; an element
    // without either changes nothing.
    virtual void LoadSettings(boost::shared_ptr<ZXMLElement> settings);
    virtual void Reset();
    // Asks the bay for that many frames at position 0.
    virtual void Process(uint32_t frames);
    virtual ZSignalPort* GetControlImport(long index);
    virtual ZSignalPort* GetAudioImport(long index);
    virtual ZSignalPort* GetAudioExport(long index);

    boost::shared_ptr<ZSignalBay> Bay() const { return mBay; }

private:
    boost::shared_ptr<ZSignalBay> mBay;
};

// Registers "ZPluginDocumentClass" with an application's class registry.
void RegisterPluginDocumentClass(ZClassRegistry* registry);

} // namespace orvel
