#pragma once
// What the VST effect object asks of the plug-in application beyond its public element map: the
// signal looper the host's audio runs through, and the current document's output network, latency,
// messages, presets and preset text. The plug-in application answers from its audio engine and its
// current document.
// Thread: the thread that created the plug-in, except SignalLooper, which the effect reads once per
// re-initialisation and then uses on the audio thread.

#include "tessel/common/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZMessage;
class ZSignalBay;
class ZSignalLooper;
class ZXMLElement;

class ZVSTPluginServices
{
public:
    virtual ~ZVSTPluginServices() = default;

    // The application owns the looper; it lives as long as the application.
    virtual ZSignalLooper* SignalLooper() = 0;
    virtual boost::shared_ptr<ZSignalBay> OutputSignalBay() = 0;
    // The output network's latency in frames.
    virtual long DocumentLatency() = 0;
    // ZRESET and the MIDI messages, handled at once on the calling thread.
    virtual void HandleDocumentMessage(boost::shared_ptr<ZMessage> message) = 0;

    // False when the document keeps no presets: the effect then has one program it names itself.
    virtual bool HasPresets() = 0;
    // The stored presets, at least 1.
    virtual long NumPresets() = 0;
    // "Init" at or beyond the stored presets.
    virtual ZString GetPresetName(unsigned long index) = 0;
    // Loads stored preset `index`; does nothing beyond the stored presets.
    virtual void ActivatePreset(unsigned long index) = 0;
    // Appends the document's state as preset XML to the element's text.
    virtual void SavePreset(boost::shared_ptr<ZXMLElement> element) = 0;
    // Loads a "preset" element (or a bare "document" element). Throws ZException, showing nothing,
    // when it refuses the element.
    virtual void LoadPreset(boost::shared_ptr<ZXMLElement> element) = 0;
};

} // namespace orvel
