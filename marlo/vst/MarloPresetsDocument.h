#pragma once
// Marlo's document until the framework's plug-in presets document is part of the build: the output
// network built from the document's XML ("networks"/"network" of type "output", or a "bay" child),
// whose element group is the document's element tree, and the stored presets. It saves its state as
// preset XML ("preset" holding "document" holding "elements") and loads that text back, refusing a
// preset of another version or without a document with a ZException instead of an alert.
// Thread: the thread that created the plug-in; the network then runs on the signal looper's thread.

#include "tessel/common/ZString.h"

#include <boost/shared_ptr.hpp>
#include <vector>

namespace orvel
{

class ZElement;
class ZLooper;
class ZMessage;
class ZSignalBay;
class ZSignalLooper;
class ZXMLElement;

class MarloPresetsDocument
{
public:
    // Throws ZException -1 "Plugin Document does not contain a Bay." without a network.
    MarloPresetsDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~MarloPresetsDocument();
    MarloPresetsDocument(const MarloPresetsDocument&) = delete;
    MarloPresetsDocument& operator=(const MarloPresetsDocument&) = delete;

    // Puts the network into the looper and feeds the looper's output bay from it; Detach undoes it.
    void Attach(ZSignalLooper* looper);
    void Detach();

    const ZString& Name() const { return mName; }
    boost::shared_ptr<ZSignalBay> Network() const { return mNetwork; }
    // The root of the document's elements: the network's element group.
    boost::shared_ptr<ZElement> Elements() const;
    long Latency() const;
    void HandleZMessage(boost::shared_ptr<ZMessage> message);

    long CountStoredPresets() const { return long(mPresets.size()); }
    ZString PresetName(unsigned long index) const;
    void ActivatePreset(unsigned long index);
    void SavePreset(boost::shared_ptr<ZXMLElement> element) const;
    void LoadPreset(boost::shared_ptr<ZXMLElement> element);

private:
    ZString mName;
    boost::shared_ptr<ZSignalBay> mNetwork;
    std::vector<boost::shared_ptr<ZXMLElement>> mPresets;
    ZSignalLooper* mLooper = nullptr;
};

} // namespace orvel
