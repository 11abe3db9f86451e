#pragma once
// A document that owns a processing graph: an input and an output signal-bay network built from its
// <networks>, and the "audioformat" element. It writes itself as the <document> element of preset
// XML and applies such an element back to its output bay and its elements; it answers the preset
// file commands, undo and redo, defaults, reset and the change of the current document.
// Thread: the thread that drains the application's queue; a plug-in host calls LoadPreset,
// SavePreset and Latency on its own thread.

#include "tessel/documents/ZDocument.h"

#include <string>

namespace platform::toolbox
{
struct Window;
}

namespace orvel
{

class ZAudioFormatElement;
class ZBay;
class ZSignalBay;

class ZAudioDocument : public ZDocument
{
public:
    // Builds the document part, then one signal bay per <network> of type "input" or "output" (a
    // later one of a type replaces the earlier), each initialised, bound to the document and its
    // element added as a child, then the "audioformat" element, which presets never hold.
    ZAudioDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZAudioDocument() override;

    bool IsA(const char* className) override;
    // <document name class="ZAudioDocumentClass">, then <networks> (input before output) and
    // <elements> (the archivable direct children).
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZDOCUMENTCHANGED, ZPRESETSAVE, ZPRESETLOAD, ZUNDO, ZREDO, ZSETDEFAULTS and ZRESET.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    bool OpenDocument(boost::shared_ptr<ZFile> file) override;
    // Agrees unless the document has unsaved changes.
    bool AboutToClose() override;

    virtual boost::shared_ptr<ZSignalBay> GetInputSignalBay() const;
    virtual boost::shared_ptr<ZSignalBay> GetOutputSignalBay() const;
    // Always empty: no source bay is part of this system.
    virtual boost::shared_ptr<ZBay> GetSourceBay() const;
    // The output network's latency in frames; 0 without an output network.
    virtual long Latency() const;
    // Appends the document's <document> element to parent.
    virtual void SavePreset(boost::shared_ptr<ZXMLElement> parent);
    // Applies a <document> element (or the <document> of a <preset>) to the output bay and the
    // elements. Preset text is outside input: every value is checked before any is applied, and a
    // value that cannot be taken (a number that is not finite, a choice outside the list, a buffer
    // of another length, a range that overflows) refuses the whole preset with ZException -1.
    // Float values are clamped to their element's range.
    virtual void LoadPreset(boost::shared_ptr<ZXMLElement> document);

    boost::shared_ptr<ZAudioFormatElement> AudioFormat() const { return mAudioFormat; }

protected:
    // The preset commands' work, shared with the plug-in document: the save dialog offering one
    // "xml" type described as description, then the document's preset written to a temporary file
    // beside the chosen one and renamed over it. A failure shows the alert "Could not save preset".
    void SavePresetCommand(const boost::shared_ptr<ZMessage>& message, const char* description);
    void LoadPresetCommand(const boost::shared_ptr<ZMessage>& message);
    // Reads a <document> element: checks it whole, calls PresetChecked, then applies the bay state and
    // the elements.
    void ApplyDocumentElement(const boost::shared_ptr<ZXMLElement>& document);
    // Called by ApplyDocumentElement once `document` has passed the check and before any of it is
    // applied, for a subclass that takes more from a preset; does nothing here.
    virtual void PresetChecked(const boost::shared_ptr<ZXMLElement>& document);
    // The check alone: throws ZException -1 for the values ApplyDocumentElement refuses and
    // changes nothing, so that a subclass can refuse a preset before it applies parts of its own.
    void CheckDocumentElement(const boost::shared_ptr<ZXMLElement>& document);

private:
    // What a checked <document> element will load: the bay state, the elements with their entries,
    // and the float elements to clamp afterwards.
    struct PresetPlan;
    void CheckDocumentElement(const boost::shared_ptr<ZXMLElement>& document, PresetPlan& plan);

    boost::shared_ptr<ZAudioFormatElement> mAudioFormat;
    boost::shared_ptr<ZBay> mSourceBay;
    boost::shared_ptr<ZSignalBay> mInputSignalBay;
    boost::shared_ptr<ZSignalBay> mOutputSignalBay;
};

// The text of a tagless root element's children, as preset files and host chunks hold it.
std::string PresetText(const boost::shared_ptr<ZXMLElement>& root);

} // namespace orvel
